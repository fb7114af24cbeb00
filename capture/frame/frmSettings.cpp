/*
 * Edits the e-mail notification and audio cart range settings in a modal dialog. The constructor
 * builds the controls and fills them from the cSettings object it holds by reference, which must
 * outlive the dialog. That object stays unchanged until OK passes its checks; then the fields are
 * copied over and written out together. The news database may be null: when present it supplies
 * range numbers that have not been saved and the mail server for the test message. Each way out
 * hides the dialog, and Cancelled tells which kind it was.
 */
#include "capture/frame/frmSettings.h"

#include "capture/frame/cEmail.h"
#include "capture/frame/cSettings.h"
#include "common/DebugLog.h"
#include "common/FormFunctions.h"
#include "common/TextFunctions.h"
#include "common/uHoverButton.h"
#include "common/uListSettings.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/prompt/iPrompter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <initializer_list>

using platform::PromptButtons;
using platform::PromptIcon;

namespace {

const QString kGroupKey = QStringLiteral("TextCapture");
// The item is added and read back under this one key, so loadValues and cmdOK_Click must keep
// using the same constant.
const QString kCorruptedKey = QStringLiteral("CorruptedStories.Enabled");

void settingsWarning(QWidget *parent, const QString &text, PromptIcon icon = PromptIcon::Exclamation)
{
    platform::Prompter().show(text, PromptButtons::Ok, icon, {}, parent);
}

// What a range box holds as a cart number: its leading digits, 0 without any.
qint32 cartNumber(const QLineEdit *box)
{
    return qint32(TextFunctions::RoundHalfEven(TextFunctions::LeadingNumber(box->text())));
}

// Spaces alone count as no text.
bool hasText(const QString &text)
{
    return !TextFunctions::TrimSpaces(text).isEmpty();
}

} // namespace

frmSettings::frmSettings(cSettings &settings, const cNewsDBSettings *database, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_database(database)
{
    setWindowTitle(QStringLiteral("Capture Program Settings"));
    setModal(true);
    // The controls must exist before loadValues fills them.
    buildControls();
    loadValues();
}

void frmSettings::buildControls()
{
    // A child of the dialog and not of the group box: the group is disabled when this is cleared,
    // and inside it the box could not be ticked again.
    chkSendEmailNotifications = new QCheckBox(QStringLiteral("Send E-Mail Notifications when problems occur:"), this);
    fraNotifications = new QGroupBox(this);
    lblDestinationEmailDesc = new QLabel(QStringLiteral("Destination e-mail address:"), fraNotifications);
    txtNotificationEmailAddress = new QLineEdit(fraNotifications);
    lblSenderEmailAddressDesc = new QLabel(QStringLiteral("Sending e-mail address:"), fraNotifications);
    txtSenderEmailAddress = new QLineEdit(fraNotifications);
    lblNotificationsDesc = new QLabel(QStringLiteral("E-Mails will be sent when:"), fraNotifications);
    listNotifications = new uListSettings(fraNotifications);
    listNotifications->setFixedHeight(90);
    cmdTestEmail = new uHoverButton(QStringLiteral(" Send Test"), fraNotifications);
    // A caption without a picture would read as a label while the pointer is elsewhere.
    cmdTestEmail->setAutoRaise(false);

    auto *notifications = new QGridLayout(fraNotifications);
    notifications->addWidget(lblDestinationEmailDesc, 0, 0);
    notifications->addWidget(txtNotificationEmailAddress, 0, 1);
    notifications->addWidget(lblSenderEmailAddressDesc, 1, 0);
    notifications->addWidget(txtSenderEmailAddress, 1, 1);
    notifications->addWidget(lblNotificationsDesc, 2, 0, 1, 2);
    notifications->addWidget(listNotifications, 3, 0, 1, 2);
    notifications->addWidget(cmdTestEmail, 4, 1, Qt::AlignRight);

    fraAudioCapture = new QGroupBox(QStringLiteral(" Audio Capture Settings:"), this);
    optAudioCaptureManualRange =
        new QRadioButton(QStringLiteral("Manually set the Capture audio range information to:"), fraAudioCapture);
    txtCaptureCartStart = new QLineEdit(fraAudioCapture);
    lblAudioCaptEndCart = new QLabel(QStringLiteral("to"), fraAudioCapture);
    txtCaptureCartEnd = new QLineEdit(fraAudioCapture);
    optAudioCaptureAutoRange = new QRadioButton(
        QStringLiteral("Automatically update the Capture audio range information in the Database"), fraAudioCapture);
    auto *range = new QHBoxLayout;
    range->addSpacing(20);
    range->addWidget(txtCaptureCartStart);
    range->addWidget(lblAudioCaptEndCart);
    range->addWidget(txtCaptureCartEnd);
    range->addStretch();
    auto *audio = new QVBoxLayout(fraAudioCapture);
    audio->addWidget(optAudioCaptureManualRange);
    audio->addLayout(range);
    audio->addWidget(optAudioCaptureAutoRange);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdOK->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(chkSendEmailNotifications);
    layout->addWidget(fraNotifications);
    layout->addWidget(fraAudioCapture);
    layout->addLayout(buttons);

    for (QLineEdit *box : {txtCaptureCartStart, txtCaptureCartEnd}) {
        FormFunctions::SetKeyFilter(box, 1);
        box->setFixedWidth(80);
    }
    for (QLineEdit *box : {txtCaptureCartStart, txtCaptureCartEnd, txtNotificationEmailAddress, txtSenderEmailAddress}) {
        box->installEventFilter(this);
        // textEdited comes only from the user's typing, so the setText calls in loadValues do not
        // raise it.
        connect(box, &QLineEdit::textEdited, this, &frmSettings::enableOK);
    }
    // clicked is not emitted by setChecked(), which is why loadValues calls these handlers itself
    // after setting the boxes.
    connect(chkSendEmailNotifications, &QCheckBox::clicked, this, &frmSettings::chkSendEmailNotifications_Click);
    connect(optAudioCaptureManualRange, &QRadioButton::clicked, this, &frmSettings::optAudioCaptureRange_Click);
    connect(optAudioCaptureAutoRange, &QRadioButton::clicked, this, &frmSettings::optAudioCaptureRange_Click);
    connect(listNotifications, &uListSettings::ItemChanged, this, &frmSettings::enableOK);
    connect(cmdTestEmail, &uHoverButton::clicked, this, &frmSettings::cmdTestEmail_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmSettings::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSettings::cmdCancel_Click);
}

void frmSettings::loadValues()
{
    Cancelled = false;
    // With no address there is no one to notify: a box ticked over two empty addresses could not be saved.
    chkSendEmailNotifications->setChecked(m_settings.EmailNotificationsEnabled
                                          && (hasText(m_settings.EmailNotifyTo) || hasText(m_settings.EmailNotifyFrom)));
    // Brings the notification controls in line with the box just set. It also enables OK, which
    // the end of this method undoes. One saved address is enough to keep the box ticked; OK then
    // asks for the other.
    chkSendEmailNotifications_Click();
    txtSenderEmailAddress->setText(m_settings.EmailNotifyFrom);
    txtNotificationEmailAddress->setText(m_settings.EmailNotifyTo);

    listNotifications->Clear();
    QTreeWidgetItem *group = listNotifications->AddGroup(kGroupKey, QStringLiteral("When capturing text:"));
    listNotifications->AddItem(group, kCorruptedKey, QStringLiteral("Several corrupted stories are received"),
                               m_settings.NotifyCorruptedStoriesEnabled);
    listNotifications->expandAll();

    // A test message needs the database's mail server, so without a database the button is not
    // offered.
    cmdTestEmail->setVisible(m_database != nullptr);
    (m_settings.AudioCaptureManualRange ? optAudioCaptureManualRange : optAudioCaptureAutoRange)->setChecked(true);
    optAudioCaptureRange_Click();
    // The boxes are filled in automatic mode too, though they are disabled there.
    txtCaptureCartStart->setText(rangeText(m_settings.AudioCaptureStartCartRange, QStringLiteral("Audio.CaptureRangeStart")));
    txtCaptureCartEnd->setText(rangeText(m_settings.AudioCaptureEndCartRange, QStringLiteral("Audio.CaptureRangeEnd")));
    // Only a change the user makes is worth saving.
    cmdOK->setEnabled(false);
}

// A saved number of 1 or more wins; 0 or less counts as not saved and falls back on the database's
// own setting. A saved 7000 shows as 7000, while a saved 0 with 5000 in the database shows as
// 5000. Without a database the box stays empty, which cartNumber reads as 0.
QString frmSettings::rangeText(qint32 saved, const QString &databaseSetting) const
{
    if (saved >= 1)
        return QString::number(saved);
    return m_database ? m_database->DatabaseSetting(databaseSetting, QString()).toString() : QString();
}

// The null test comes first, so a true result also tells the caller that m_database can be used.
bool frmSettings::databaseMailConfigured() const
{
    return m_database && m_database->EmailEnabled() && !m_database->EmailServer().isEmpty();
}

void frmSettings::enableOK()
{
    cmdOK->setEnabled(true);
}

// Runs every check before the first assignment: a failed one warns and returns with the dialog
// still open and m_settings as it was.
void frmSettings::cmdOK_Click()
{
    const bool manual = optAudioCaptureManualRange->isChecked();
    const qint32 start = cartNumber(txtCaptureCartStart);
    const qint32 end = cartNumber(txtCaptureCartEnd);
    // Checked only for a manual range. An empty box counts as 0 and is refused. Equal ends are a
    // valid range of one cart: 5000 to 5000 passes, 5000 to 4999 does not.
    if (manual && (start == 0 || end == 0 || end < start)) {
        settingsWarning(this, QStringLiteral("You must enter a valid Range to set as the Zephra News Capture cart range"));
        return;
    }
    // The addresses are checked only when notifications are on; with the box cleared they are
    // saved as typed, even if empty.
    const bool notify = chkSendEmailNotifications->isChecked();
    if (notify) {
        const QString to = txtNotificationEmailAddress->text();
        const QString from = txtSenderEmailAddress->text();
        if (!hasText(to) || !hasText(from)) {
            settingsWarning(this, QStringLiteral("You must specify a mail server, a destination email address, and an "
                                                 "email address that this server can use to send the emails"));
            return;
        }
        if (!to.contains(QLatin1Char('@'))) {
            settingsWarning(this, QStringLiteral("The Destination Email address is not valid"));
            return;
        }
        if (!from.contains(QLatin1Char('@'))) {
            settingsWarning(this, QStringLiteral("The Sending Email address is not valid"));
            return;
        }
        // A missing database or mail server only brings up a message. There is no return here, so
        // the settings are saved all the same and can be in place before the server is configured.
        if (!m_database) {
            settingsWarning(this,
                            QStringLiteral("Information: After the News Database has been opened, you will need to "
                                           "configure an SMTP e-mail server or no emails will be sent."),
                            PromptIcon::Information);
        } else if (!databaseMailConfigured()) {
            settingsWarning(this, QStringLiteral("Warning: You have not configured an SMTP e-mail server for this News "
                                                 "Database so no emails will be sent"));
        }
    }

    m_settings.EmailNotificationsEnabled = notify;
    m_settings.EmailNotifyFrom = txtSenderEmailAddress->text();
    m_settings.EmailNotifyTo = txtNotificationEmailAddress->text();
    m_settings.NotifyCorruptedStoriesEnabled = listNotifications->Value(kCorruptedKey);
    // The range is stored in automatic mode as well, including numbers that were filled in from
    // the database. An empty box is stored as 0, which rangeText takes as not saved the next time.
    m_settings.AudioCaptureManualRange = manual;
    m_settings.AudioCaptureStartCartRange = start;
    m_settings.AudioCaptureEndCartRange = end;
    m_settings.WriteSettings({});
    // Hiding ends a modal exec() without setting an accepted result, so Cancelled, still false
    // from loadValues, is what marks this as OK.
    hide();
}

void frmSettings::cmdCancel_Click()
{
    Cancelled = true;
    hide();
}

// QDialog calls this for Escape, and closeEvent calls it for the title bar's close box, so both
// count as a cancel just as the button does. The button itself calls only cmdCancel_Click.
void frmSettings::reject()
{
    cmdCancel_Click();
    QDialog::reject();
}

void frmSettings::closeEvent(QCloseEvent *event)
{
    // Spontaneous means the close came from the window system. It is ignored as a close and turned
    // into a cancel; a close() made by the program takes QDialog's usual way.
    if (event->spontaneous()) {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

// Sends to and from the addresses now in the boxes, saved or not, so they can be tried before OK
// is pressed. The mail server details come from the database, not from this dialog.
void frmSettings::cmdTestEmail_Click()
{
    // Also guards the uses of m_database further down, which have no null test of their own.
    if (!databaseMailConfigured()) {
        settingsWarning(this, QStringLiteral("You have not configured an SMTP e-mail server for this News Database so "
                                             "you cannot send a test message"));
        return;
    }
    const QString to = txtNotificationEmailAddress->text();
    const QString from = txtSenderEmailAddress->text();
    if (to.isEmpty() || from.isEmpty()) {
        settingsWarning(this, QStringLiteral("You must enter the the destination and the sending e-mail addresses to use"));
        return;
    }
    // Disabled for the length of the attempt, so that a second click cannot start another one. The
    // block below ends the mailer's life before the button is enabled again.
    cmdTestEmail->setEnabled(false);
    {
        cEmail mailer;
        mailer.MailServer = m_database->EmailServer();
        // The user name and password are filled in only when the database says the server wants a
        // login; otherwise the mailer keeps its defaults.
        if (m_database->EmailServerLogin()) {
            mailer.UserName = m_database->EmailUserName();
            mailer.Password = m_database->EmailPassword();
        }
        EmailMessage &message = mailer.Message();
        // The mailer takes the envelope's sender from From: without it every test mail would be refused.
        message.From = from;
        message.Sender = from;
        message.To = to;
        message.Subject = QStringLiteral("Test e-mail from Zephra News Capture");
        message.TextBody = QStringLiteral("This is a test email from Zephra News Capture");
        QString reason;
        // On failure the text left in reason is both logged and shown to the user.
        if (mailer.SendEmail(reason, false)) {
            settingsWarning(this, QStringLiteral("Your test e-mail was sent successfully!"), PromptIcon::Information);
        } else {
            WriteDebugLog(QStringLiteral("Test e-mail failed: ") + reason, dbmNormal);
            settingsWarning(this, reason);
        }
    }
    cmdTestEmail->setEnabled(true);
}

// Runs on a click and once from loadValues. The two address boxes go through EnableControl, while
// the other widgets are simply enabled or disabled.
void frmSettings::chkSendEmailNotifications_Click()
{
    const bool on = chkSendEmailNotifications->isChecked();
    for (QWidget *widget : std::initializer_list<QWidget *>{fraNotifications, lblDestinationEmailDesc,
                                                             lblSenderEmailAddressDesc, lblNotificationsDesc,
                                                             listNotifications, cmdTestEmail})
        widget->setEnabled(on);
    FormFunctions::EnableControl(txtNotificationEmailAddress, on);
    FormFunctions::EnableControl(txtSenderEmailAddress, on);
    enableOK();
}

// The range boxes and the label between them are enabled only for a manual range. Both radio
// buttons lead here, so the state is read from the manual one, whichever was clicked.
void frmSettings::optAudioCaptureRange_Click()
{
    const bool manual = optAudioCaptureManualRange->isChecked();
    lblAudioCaptEndCart->setEnabled(manual);
    FormFunctions::EnableControl(txtCaptureCartStart, manual);
    FormFunctions::EnableControl(txtCaptureCartEnd, manual);
}

// Installed on the four text boxes: gaining the focus selects the box's text, so typing replaces
// it. The event is then passed to the base class, so the box still handles the focus itself.
bool frmSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        FormFunctions::SelectAllOnFocus(qobject_cast<QWidget *>(watched));
    return QDialog::eventFilter(watched, event);
}
