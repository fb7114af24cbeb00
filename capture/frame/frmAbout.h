#pragma once

#include <QDialog>

class QLabel;

// The capture program's about box: product, version with the program file's build date, the legal
// notice, a disclaimer, the support addresses (each opens on a click) and the system information tool.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    QString VersionText() const;
    // The support addresses: machine values "SOFTWARE\Quensor\Support" Website and Email.
    static QString SupportWebsite();
    static QString SupportEmail();
    // The address the e-mail link opens: "mailto:" + address, with the product and version as subject.
    QString SupportMailAddress() const;
    // Starts the system information tool named by the registry, or says it is unavailable.
    void StartSysInfo();

private:
    QLabel *lblVersion;
    QLabel *lblSupportWeb;
    QLabel *lblSupportEmail;
};
