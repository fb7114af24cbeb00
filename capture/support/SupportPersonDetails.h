#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

// The personal details that go with a support file: who sends it and how the support service reaches
// them. Kept in the user registry hive ("SOFTWARE\Quensor\Support\Person"), so each user states them once.
class SupportPersonDetails
{
public:
    SupportPersonDetails();

    QString Name;
    QString EMail;
    QString Telephone;
    QString Company;

    // A name and an e-mail address (with an "@" between text) are what the service needs.
    bool IsComplete() const;
    void Load();
    void Save() const;
    // Shows the details dialog (object name "frmSupportPersonDetails"); True, with the details saved, when
    // the user pressed OK. Modal is always used: the caller waits for the answer.
    bool Edit(bool modal, qint32 &backColour, QWidget *owner = nullptr);
};
