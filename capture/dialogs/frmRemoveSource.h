#pragma once

#include <QDialog>

class frmMain;
class QComboBox;
class QLabel;
class QPushButton;

// Asks which capture source slot to take out of the program, and has the program object take it out.
// Slots keep their numbers (each has its own folder and slot file), so only the last of two or more slots
// really goes; removing any other slot, or the only one, leaves the slot in place and empties the
// configuration file name that it runs.
class frmRemoveSource : public QDialog
{
    Q_OBJECT

public:
    explicit frmRemoveSource(frmMain &main, QWidget *parent = nullptr);

    QLabel *lblRemoveSourceDesc = nullptr;
    // One entry per source window, in slot order: "n:" and the window's source name, with the slot
    // number as the entry's data.
    QComboBox *comboSources = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void Form_Load();
    void cmdOK_Click();

    frmMain &m_main;
};
