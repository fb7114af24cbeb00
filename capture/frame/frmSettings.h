#pragma once

#include <QDialog>

class cNewsDBSettings;
class cSettings;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class uHoverButton;
class uListSettings;

// The capture settings dialog: the profile's notification e-mails (switch, addresses, the events that
// send them) and its capture audio cart range, set by hand or worked out from the sources. OK validates
// and writes the profile's file; Cancel and the close box only hide the dialog with Cancelled set. A test
// mail goes through the open news database's mail server to the addresses in the boxes, saved or not.
class frmSettings : public QDialog
{
    Q_OBJECT
public:
    // database: the settings of the open news database, or nothing while none is open (the test button
    // is then hidden and the range boxes fall back to nothing).
    frmSettings(cSettings &settings, const cNewsDBSettings *database, QWidget *parent = nullptr);

    // False while shown and after OK; True after Cancel or the close box.
    bool Cancelled = false;

    QGroupBox *fraAudioCapture = nullptr;
    QRadioButton *optAudioCaptureManualRange = nullptr;
    QRadioButton *optAudioCaptureAutoRange = nullptr;
    QLineEdit *txtCaptureCartStart = nullptr;
    QLabel *lblAudioCaptEndCart = nullptr;
    QLineEdit *txtCaptureCartEnd = nullptr;
    QCheckBox *chkSendEmailNotifications = nullptr;
    QGroupBox *fraNotifications = nullptr;
    QLabel *lblDestinationEmailDesc = nullptr;
    QLineEdit *txtNotificationEmailAddress = nullptr;
    QLabel *lblSenderEmailAddressDesc = nullptr;
    QLineEdit *txtSenderEmailAddress = nullptr;
    QLabel *lblNotificationsDesc = nullptr;
    uListSettings *listNotifications = nullptr;
    uHoverButton *cmdTestEmail = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdTestEmail_Click();
    void chkSendEmailNotifications_Click();
    void optAudioCaptureRange_Click();

    // Escape cancels as the Cancel button does.
    void reject() override;

protected:
    // The close box cancels; the dialog itself is unloaded by its owner.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void loadValues();
    // The box's value, or the database setting while a database is open, as the range boxes show it.
    QString rangeText(qint32 saved, const QString &databaseSetting) const;
    bool databaseMailConfigured() const;
    void enableOK();

    cSettings &m_settings;
    const cNewsDBSettings *m_database;
};
