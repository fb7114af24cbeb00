// The capture settings dialog: what it shows, the checks of OK in their order, what it saves, the test
// mail to a loopback SMTP server, and cSettings::DisplaySettings around it.
#include "SmtpSink.h"

#include "capture/frame/cSettings.h"
#include "capture/frame/frmSettings.h"
#include "common/uHoverButton.h"
#include "common/uListSettings.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/ini/IniFile.h"
#include "ScriptedPrompter.h"
#include "tests/newsdb/NewsDbTestSupport.h"

#include "ScratchDatabase.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QJsonArray>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <optional>

using platform::PromptIcon;

namespace {

// Every read and write in these tests uses this one profile, so the file that saved() looks into
// is the one the dialog writes.
const QString kProfile = QStringLiteral("Newsroom");
// The message texts are compared whole with what the dialog shows, so a change of wording there
// has to be made here too.
const QString kRangeMessage = QStringLiteral("You must enter a valid Range to set as the Zephra News Capture cart range");
const QString kMissingAddress = QStringLiteral("You must specify a mail server, a destination email address, and an "
                                               "email address that this server can use to send the emails");
const QString kBadDestination = QStringLiteral("The Destination Email address is not valid");
const QString kBadSender = QStringLiteral("The Sending Email address is not valid");
const QString kNoDatabase = QStringLiteral("Information: After the News Database has been opened, you will need to "
                                           "configure an SMTP e-mail server or no emails will be sent.");
const QString kNoServer = QStringLiteral("Warning: You have not configured an SMTP e-mail server for this News "
                                         "Database so no emails will be sent");
const QString kNoServerForTest = QStringLiteral("You have not configured an SMTP e-mail server for this News Database "
                                                "so you cannot send a test message");
const QString kNoAddressesForTest =
    QStringLiteral("You must enter the the destination and the sending e-mail addresses to use");

// A message box reduced to the two things the tests judge, so that expected and actual boxes
// compare as plain lists.
struct Shown
{
    QString text;
    PromptIcon icon;
    bool operator==(const Shown &other) const { return text == other.text && icon == other.icon; }
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Shown. Without it
// a failed comparison would print raw bytes instead of the message.
void PrintTo(const Shown &shown, std::ostream *os)
{
    *os << '"' << shown.text.toStdString() << "\" icon " << int(shown.icon);
}

// Copies the prompter's records in their order. An empty result means that no box came up, which
// the cases express as {}.
std::vector<Shown> shownBoxes()
{
    std::vector<Shown> boxes;
    for (const platform::PromptRecord &record : testsupport::prompts().shown())
        boxes.push_back({record.text, record.icon});
    return boxes;
}

// Both helpers only pair a text with an icon, so that the case tables show at a glance whether a
// box warns or merely informs.
Shown warning(const QString &text)
{
    return {text, PromptIcon::Exclamation};
}

Shown information(const QString &text)
{
    return {text, PromptIcon::Information};
}

// Each test gets its own settings object, read from the profile before the test body runs. Tests
// change its fields in memory and hand it to a dialog, which takes its first values from those
// fields.
class SettingsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The prompter is shared by all tests, so boxes left from an earlier one would otherwise
        // be counted here.
        testsupport::prompts().clear();
        settings.ReadSettings(kProfile);
    }

    // Types into a box as the user does, so that its change handler runs.
    static void type(QLineEdit *box, const QString &text)
    {
        // The old text is deleted first, so the box holds just the typed characters afterwards.
        // The box must be enabled, or the keys do not reach it.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }

    // Reads the profile's file directly instead of asking a settings object, so it tells what was
    // written and not what is held in memory. A key that is not in the file comes back as "?".
    static QString saved(const QString &section, const QString &key)
    {
        return platform::IniFile::readText(cSettings::ProfileSettingsFile(kProfile), section, key, QStringLiteral("?"));
    }

    // The dialog writes its results back into the object it was given, so that object must outlive
    // the dialog.
    cSettings settings;
};

TEST_F(SettingsDialogTest, LoadShowsTheProfileAndStartsWithOKDisabled)
{
    // These values are never written to the file: the dialog has to show the object's fields. The
    // addresses are filled although the notifications are off, to show that the boxes are greyed
    // but not emptied.
    settings.EmailNotificationsEnabled = false;
    settings.EmailNotifyFrom = QStringLiteral("capture@example.com");
    settings.EmailNotifyTo = QStringLiteral("desk@example.com");
    settings.NotifyCorruptedStoriesEnabled = true;
    settings.AudioCaptureManualRange = true;
    settings.AudioCaptureStartCartRange = 7001;
    settings.AudioCaptureEndCartRange = 7099;
    frmSettings dialog(settings, nullptr);
    EXPECT_FALSE(dialog.Cancelled);
    EXPECT_FALSE(dialog.chkSendEmailNotifications->isChecked());
    EXPECT_FALSE(dialog.txtSenderEmailAddress->isEnabled());
    EXPECT_FALSE(dialog.listNotifications->isEnabled());
    EXPECT_EQ(dialog.txtSenderEmailAddress->text(), "capture@example.com");
    EXPECT_EQ(dialog.txtNotificationEmailAddress->text(), "desk@example.com");
    EXPECT_EQ(dialog.listNotifications->GroupKey(1), "TextCapture");
    EXPECT_TRUE(dialog.listNotifications->Value(QStringLiteral("CorruptedStories.Enabled")));
    EXPECT_TRUE(dialog.optAudioCaptureManualRange->isChecked());
    EXPECT_TRUE(dialog.txtCaptureCartStart->isEnabled());
    EXPECT_EQ(dialog.txtCaptureCartStart->text(), "7001");
    EXPECT_EQ(dialog.txtCaptureCartEnd->text(), "7099");
    // The button is hidden because no database was passed. isHidden() is asked since the dialog
    // has not been shown, and isVisible() would be false for every button.
    EXPECT_TRUE(dialog.cmdTestEmail->isHidden());
    EXPECT_FALSE(dialog.cmdOK->isEnabled());

    // Switching the range options alone is no change; ticking the notifications, typing or a list item is.
    dialog.optAudioCaptureAutoRange->click();
    EXPECT_FALSE(dialog.txtCaptureCartStart->isEnabled());
    EXPECT_FALSE(dialog.lblAudioCaptEndCart->isEnabled());
    EXPECT_FALSE(dialog.cmdOK->isEnabled());
    dialog.chkSendEmailNotifications->click();
    EXPECT_TRUE(dialog.txtSenderEmailAddress->isEnabled());
    EXPECT_TRUE(dialog.cmdTestEmail->isEnabled());
    EXPECT_TRUE(dialog.cmdOK->isEnabled());

    // Each change is tried on a dialog of its own, so one that enables OK cannot cover for another
    // that fails to.
    for (const std::function<void(frmSettings &)> &change : std::vector<std::function<void(frmSettings &)>>{
             [](frmSettings &d) { type(d.txtCaptureCartEnd, QStringLiteral("7100")); },
             [](frmSettings &d) { type(d.txtNotificationEmailAddress, QStringLiteral("x@y")); },
             [](frmSettings &d) { d.listNotifications->SetValue(QStringLiteral("CorruptedStories.Enabled"), false); }}) {
        frmSettings fresh(settings, nullptr);
        // Ticking the box enables the address box and the list for the changes that need them. It
        // enables OK as well, so OK is switched off again before the change under test.
        fresh.chkSendEmailNotifications->click();
        fresh.cmdOK->setEnabled(false);
        change(fresh);
        EXPECT_TRUE(fresh.cmdOK->isEnabled());
    }
}

// A fresh profile has the notifications on and no address: the box a user sees is not ticked over two
// empty addresses (OK would refuse it), and the test button looks like one.
TEST_F(SettingsDialogTest, NotificationsWithoutAnAddressOpenUnticked)
{
    struct Case
    {
        const char *to;
        const char *from;
        bool ticked;
    };
    // One address of the two is enough to keep the tick; only the pair of empty ones opens
    // unticked.
    const Case cases[] = {{"", "", false}, {"desk@example.com", "", true}, {"", "capture@example.com", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.to) + "|" + c.from);
        // The setting is on in every case, so a missing tick can come from the addresses alone.
        settings.EmailNotificationsEnabled = true;
        settings.EmailNotifyTo = QString::fromLatin1(c.to);
        settings.EmailNotifyFrom = QString::fromLatin1(c.from);
        frmSettings dialog(settings, nullptr);
        EXPECT_EQ(dialog.chkSendEmailNotifications->isChecked(), c.ticked);
        EXPECT_EQ(dialog.txtNotificationEmailAddress->isEnabled(), c.ticked);
        EXPECT_FALSE(dialog.cmdTestEmail->autoRaise()) << "drawn as a button, not a flat caption";
    }
}

TEST_F(SettingsDialogTest, NumberBoxesTakeDigitsOnly)
{
    // The manual range enables the cart boxes; in a disabled one the typed keys would be lost and
    // the test would prove nothing.
    settings.AudioCaptureManualRange = true;
    frmSettings dialog(settings, nullptr);
    // The letter and the dash are dropped while typing goes on, so the 3 after the "a" still
    // arrives: "12a3-" leaves "123".
    type(dialog.txtCaptureCartStart, QStringLiteral("12a3-"));
    EXPECT_EQ(dialog.txtCaptureCartStart->text(), "123");
}

// The checks run in the order range, missing address, destination, sender, and the first that
// fails shows its warning and ends the attempt. The state of the mail server comes last and only
// informs: its box is shown, yet the settings are saved.
TEST_F(SettingsDialogTest, OKChecksInOrderAndSavesOnlyWhenEveryCheckPasses)
{
    // This one keeps its defaults and stands for an open database without a mail server; the other
    // needs both the switch and a server name to count as configured.
    cNewsDBSettings unconfigured;
    cNewsDBSettings configured;
    configured.SetEmailEnabled(true);
    configured.SetEmailServer(QStringLiteral("127.0.0.1:25"));
    enum class Database { None, WithoutServer, WithServer };
    // The saved range is compared only in cases that save; the zeros in the refused ones are
    // fillers.
    struct Case
    {
        const char *what;
        bool manual;
        QString start, end;
        bool notify;
        QString to, from;
        Database database;
        std::vector<Shown> shown;
        bool saved;
        qint32 savedStart, savedEnd;
    };
    const QString to = QStringLiteral("desk@example.com");
    const QString from = QStringLiteral("capture@example.com");
    // Several cases carry two mistakes to fix the order. With range 9 to 1 and no addresses only
    // the range is reported, and with "desk" and "capture", both lacking the @, only the
    // destination is. A range of 100 to 100 is valid, as the end may equal the start.
    const Case cases[] = {
        {"end below start", true, "100", "50", false, "", "", Database::None, {warning(kRangeMessage)}, false, 0, 0},
        {"start 0", true, "0", "100", false, "", "", Database::None, {warning(kRangeMessage)}, false, 0, 0},
        {"end 0", true, "100", "0", false, "", "", Database::None, {warning(kRangeMessage)}, false, 0, 0},
        {"empty boxes", true, "", "", false, "", "", Database::None, {warning(kRangeMessage)}, false, 0, 0},
        {"one-cart range", true, "100", "100", false, "", "", Database::None, {}, true, 100, 100},
        {"automatic range takes any boxes", false, "abc", "12x", false, "", "", Database::None, {}, true, 0, 12},
        {"the range is checked before the addresses", true, "9", "1", true, "", "", Database::None,
         {warning(kRangeMessage)}, false, 0, 0},
        {"destination of spaces", false, "", "", true, "   ", from, Database::None, {warning(kMissingAddress)}, false, 0, 0},
        {"sender empty", false, "", "", true, to, "", Database::None, {warning(kMissingAddress)}, false, 0, 0},
        {"destination without @", false, "", "", true, "desk", "capture", Database::None, {warning(kBadDestination)},
         false, 0, 0},
        {"sender without @", false, "", "", true, to, "capture", Database::None, {warning(kBadSender)}, false, 0, 0},
        {"no database open", false, "", "", true, to, from, Database::None, {information(kNoDatabase)}, true, 0, 0},
        {"database without a mail server", false, "", "", true, to, from, Database::WithoutServer,
         {warning(kNoServer)}, true, 0, 0},
        {"database with a mail server", false, "", "", true, to, from, Database::WithServer, {}, true, 0, 0},
        {"notifications off take any addresses", false, "", "", false, "  ", "nobody", Database::None, {}, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::prompts().clear();
        // A new object for each case, so nothing that an earlier case saved into memory carries
        // over.
        cSettings fresh;
        fresh.ReadSettings(kProfile);
        // The old address is a marker put into the file before the dialog opens. No case that
        // saves uses it, so finding it afterwards means that nothing was written.
        fresh.EmailNotifyTo = QStringLiteral("old@example.com");
        fresh.WriteSettings();
        // A null pointer stands for no open database, which the dialog answers with an information
        // box instead of the warning.
        const cNewsDBSettings *database = c.database == Database::None        ? nullptr
                                          : c.database == Database::WithServer ? &configured
                                                                               : &unconfigured;
        frmSettings dialog(fresh, database);
        // Shown so that isVisible() can later tell a dialog that closed after saving from one that
        // stayed open after a refusal.
        dialog.show();
        (c.manual ? dialog.optAudioCaptureManualRange : dialog.optAudioCaptureAutoRange)->click();
        // setChecked() sets the state whatever it was, where click() would flip it. It does not
        // emit clicked(), so the handler is called by hand.
        dialog.chkSendEmailNotifications->setChecked(c.notify);
        dialog.chkSendEmailNotifications_Click();
        // setText() gets past the filter on typed keys, which is how "abc" and "12x" can reach the
        // boxes at all.
        dialog.txtCaptureCartStart->setText(c.start);
        dialog.txtCaptureCartEnd->setText(c.end);
        dialog.txtNotificationEmailAddress->setText(c.to);
        dialog.txtSenderEmailAddress->setText(c.from);
        // Calling the handler runs the checks whether or not the button is enabled at this point.
        dialog.cmdOK_Click();

        EXPECT_EQ(shownBoxes(), c.shown);
        // A refusal is not a cancel: the flag stays false in both outcomes, and only the window's
        // visibility differs.
        EXPECT_FALSE(dialog.Cancelled);
        EXPECT_EQ(dialog.isVisible(), !c.saved);
        EXPECT_EQ(saved(QStringLiteral("Email"), QStringLiteral("NotificationsTo")) == "old@example.com", !c.saved);
        if (c.saved) {
            // After a save both the caller's object and the file must hold the new values, so the
            // fields are checked here and the range in the file below.
            EXPECT_EQ(fresh.EmailNotifyTo, c.to);
            EXPECT_EQ(fresh.EmailNotificationsEnabled, c.notify);
            EXPECT_EQ(fresh.EmailNotifyFrom, c.from);
            EXPECT_EQ(fresh.AudioCaptureManualRange, c.manual);
            // Text that does not start with a digit is stored as 0 and otherwise the leading
            // digits count, so "abc" and "12x" become 0 and 12. Empty boxes give 0 too.
            EXPECT_EQ(saved(QStringLiteral("AudioCapture"), QStringLiteral("StartCartRange")), QString::number(c.savedStart));
            EXPECT_EQ(saved(QStringLiteral("AudioCapture"), QStringLiteral("EndCartRange")), QString::number(c.savedEnd));
        }
    }
}

TEST_F(SettingsDialogTest, CancelAndTheCloseBoxKeepTheFile)
{
    // A file that cannot be opened reads as empty, here and at the end, so the comparison also
    // notices a profile that was not there before and has been written since.
    const QByteArray before = [] {
        QFile file(cSettings::ProfileSettingsFile(kProfile));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    for (const char *how : {"Cancel", "close box", "Escape"}) {
        SCOPED_TRACE(how);
        frmSettings dialog(settings, nullptr);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // There must be a pending change, or leaving the dialog would have nothing to discard and
        // the file would stay the same anyway.
        type(dialog.txtNotificationEmailAddress, QStringLiteral("changed@example.com"));
        // The conversion makes this a comparison of text; two const char pointers would be
        // compared by address.
        if (QByteArray(how) == "Cancel") {
            dialog.cmdCancel->click();
        } else if (QByteArray(how) == "Escape") {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            // Sending the event, unlike calling close(), does not hide the window by itself, so
            // the dialog's own handling has to do it.
            QCloseEvent event;
            QCoreApplication::sendEvent(&dialog, &event);   // as from the window manager
        }
        EXPECT_TRUE(dialog.Cancelled);
        EXPECT_FALSE(dialog.isVisible());
    }
    // Compared once after all three ways out, so a write by any one of them shows here.
    QFile file(cSettings::ProfileSettingsFile(kProfile));
    EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), before);
}

TEST_F(SettingsDialogTest, TestMailGoesThroughTheDatabasesMailServer)
{
    // Three servers for the whole test: one that takes mail as it comes, one that wants a login
    // and one that refuses. Cases share them, so their counts grow from case to case.
    SmtpSink plain(QStringLiteral("plain"));
    SmtpSink login(QStringLiteral("auth"), QStringLiteral("capture"), QStringLiteral("s3cret"));
    SmtpSink refusing(QStringLiteral("refuse"));
    struct Case
    {
        const char *what;
        SmtpSink *sink;   // nothing: no server configured
        bool emailEnabled;
        bool login;
        QString to, from;
        std::optional<Shown> shown;   // nothing: a warning with the mailer's reason
    };
    const QString to = QStringLiteral("desk@example.com");
    const QString from = QStringLiteral("capture@example.com");
    const Shown sent = information(QStringLiteral("Your test e-mail was sent successfully!"));
    // Here only an empty address is turned down beforehand. Spaces go on to the mailer and fail
    // there, whereas OK treats them as a missing address.
    const Case cases[] = {
        {"mail switched off in the database", &plain, false, false, to, from, warning(kNoServerForTest)},
        {"no server named", nullptr, true, false, to, from, warning(kNoServerForTest)},
        {"no sending address", &plain, true, false, to, "", warning(kNoAddressesForTest)},
        {"no destination", &plain, true, false, "", from, warning(kNoAddressesForTest)},
        {"sent", &plain, true, false, to, from, sent},
        {"sent after logging in", &login, true, true, to, from, sent},
        {"refused by the server", &refusing, true, false, to, from, std::nullopt},
        {"spaces are tried as an address", &plain, true, false, "   ", from, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::prompts().clear();
        cNewsDBSettings database;
        database.SetEmailEnabled(c.emailEnabled);
        // Without a sink the server name is empty, which must give the same answer as mail
        // switched off in the database.
        database.SetEmailServer(c.sink ? c.sink->host() : QString());
        database.SetEmailServerLogin(c.login);
        // The name and password are set in every case, so only the login flag decides whether they
        // are used.
        database.SetEmailUserName(QStringLiteral("capture"));
        database.SetEmailPassword(QStringLiteral("s3cret"));
        // The count so far is kept because an earlier case may already have sent mail to the same
        // sink.
        const int before = c.sink ? c.sink->count() : 0;

        frmSettings dialog(settings, &database);
        EXPECT_FALSE(dialog.cmdTestEmail->isHidden());
        // The button can be clicked only while the notifications are ticked, and setChecked() does
        // not run the handler that enables it.
        dialog.chkSendEmailNotifications->setChecked(true);
        dialog.chkSendEmailNotifications_Click();
        dialog.txtNotificationEmailAddress->setText(c.to);
        dialog.txtSenderEmailAddress->setText(c.from);
        dialog.cmdTestEmail->click();

        const std::vector<Shown> shown = shownBoxes();
        // The result box must already be there when click() returns. The assertion also guards the
        // reads of shown[0] below.
        ASSERT_EQ(shown.size(), 1u);
        if (c.shown) {
            EXPECT_EQ(shown[0], *c.shown);
        } else {
            // The mailer's reason can vary, so only its form is checked: a warning that is not
            // empty. That it is not the missing-address text shows that the attempt got past that
            // check.
            EXPECT_EQ(shown[0].icon, PromptIcon::Exclamation);
            EXPECT_NE(shown[0].text, kNoAddressesForTest);
            EXPECT_FALSE(shown[0].text.isEmpty());
        }
        // The button has to be ready for another try, whether the mail went out, failed or was
        // never attempted.
        EXPECT_TRUE(dialog.cmdTestEmail->isEnabled());
        if (c.sink) {
            // An empty optional equals no Shown value, so a refused case expects no new mail just
            // as the other failures do.
            EXPECT_EQ(c.sink->count() - before, c.shown == sent ? 1 : 0);
        }
        if (c.shown == sent) {
            // Messages are numbered from 1, so the count is the number of the newest one. The sink
            // is not null here, as the case without one expects a warning.
            const QByteArray mail = c.sink->message(c.sink->count());
            EXPECT_TRUE(mail.contains("Subject: Test e-mail from Zephra News Capture")) << mail.toStdString();
            EXPECT_TRUE(mail.contains("This is a test email from Zephra News Capture"));
            EXPECT_EQ(c.sink->envelope(c.sink->count()).value("to").toArray().first().toString(), to);
        }
        // The test mail never saves anything.
        EXPECT_EQ(saved(QStringLiteral("Email"), QStringLiteral("NotificationsTo")), "?");
    }
}

// Stands outside the fixture because it needs a real news database, whose settings supply the
// automatic range; it therefore clears the prompter itself.
TEST(SettingsDialogDatabase, EmptySavedRangeShowsTheDatabasesAutomaticRange)
{
    QUENSOR_SCRATCH_DB(db, testsupport::Engine::SQLite);
    cNewsDB news;
    newsdbtest::InputBoxAnswerer answerer;
    ASSERT_EQ(news.OpenNewsDatabase(testsupport::makeScratchFolder("news"), db.serverText(), db.name(), natCapture), 0);
    news.Settings()->SetDatabaseSetting(QStringLiteral("Audio.CaptureRangeStart"), 0, 5001);
    news.Settings()->SetDatabaseSetting(QStringLiteral("Audio.CaptureRangeEnd"), 0, 5040);
    testsupport::prompts().clear();

    cSettings settings;
    settings.ReadSettings(kProfile);
    // A saved 0 counts as not set and takes the database's value, each box on its own: the start
    // becomes 5001, while the end keeps its saved 6000 and not the database's 5040.
    settings.AudioCaptureStartCartRange = 0;
    settings.AudioCaptureEndCartRange = 6000;
    frmSettings dialog(settings, news.Settings());
    EXPECT_EQ(dialog.txtCaptureCartStart->text(), "5001");
    EXPECT_EQ(dialog.txtCaptureCartEnd->text(), "6000");
    // With no database there is nothing to fall back on, and the unset start is shown as an empty
    // box instead of "0".
    frmSettings closed(settings, nullptr);
    EXPECT_EQ(closed.txtCaptureCartStart->text(), "");
}

TEST(SettingsDialogDisplay, DisplaySettingsWritesOnlyAfterOK)
{
    struct Case
    {
        const char *what;
        bool ok;
    };
    for (const Case &c : {Case{"OK", true}, Case{"Cancel", false}}) {
        SCOPED_TRACE(c.what);
        testsupport::prompts().clear();
        // Without the file at the start, its mere existence afterwards tells whether anything was
        // written. Reading the settings must not create it, or the Cancel case would fail.
        QFile::remove(cSettings::ProfileSettingsFile(kProfile));
        cSettings settings;
        settings.ReadSettings(kProfile);
        // Queued before the call because DisplaySettings returns only once its dialog is closed:
        // the timer fires inside the dialog's own event loop. The captured case outlives that
        // call.
        QTimer::singleShot(0, [&c] {
            auto *dialog = qobject_cast<frmSettings *>(QApplication::activeModalWidget());
            // A failed assertion leaves only this lambda, not the test around it.
            ASSERT_TRUE(dialog);
            dialog->txtNotificationEmailAddress->setText(QStringLiteral("desk@example.com"));
            dialog->txtSenderEmailAddress->setText(QStringLiteral("capture@example.com"));
            if (c.ok)
                dialog->cmdOK_Click();
            else
                dialog->cmdCancel_Click();
        });
        // The result, the file and the object in memory must agree: after Cancel the call gives
        // false, no file appears and the address typed into the dialog has not reached the
        // settings.
        EXPECT_EQ(settings.DisplaySettings(nullptr), c.ok);
        EXPECT_EQ(QFile::exists(cSettings::ProfileSettingsFile(kProfile)), c.ok);
        EXPECT_EQ(settings.EmailNotifyTo, c.ok ? "desk@example.com" : "");
    }
}

} // namespace
