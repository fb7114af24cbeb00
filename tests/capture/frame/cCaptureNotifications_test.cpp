// The corrupted-story and Twitter failure notices, mailed to a loopback SMTP server.
#include "SmtpSink.h"

#include "capture/frame/cCaptureNotifications.h"
#include "capture/frame/cEmail.h"
#include "capture/frame/cSettings.h"
#include "common/DebugLog.h"
#include "newsmodel/NewsDateText.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <QDirIterator>

namespace {

using platform::Hive;
using platform::Registry;

// Drives cCaptureNotifications through real registry values, log files and SMTP exchanges, so the
// tests check what is stored and sent rather than the object's own state. SetUp prepares the
// shared settings and database objects, and each test then points the database at an SmtpSink
// before it reports anything. A report builds a story and hands it to a new notifier, which leaves
// its waiting list in the registry. The tests read that list back, search the debug log and decode
// the mails the sink received.
class CaptureNotificationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the assignments below, which replace whatever the profile supplied. The
        // same profile name forms the registry key that list() reads, so the two must stay alike.
        settings.ReadSettings(QStringLiteral("Newsroom"));
        settings.EmailNotificationsEnabled = true;
        settings.NotifyCorruptedStoriesEnabled = true;
        settings.NotifyCorruptedStoriesThreshold = 3;
        settings.EmailNotifyFrom = QStringLiteral("capture@example.com");
        settings.EmailNotifyTo = QStringLiteral("editor@example.com");
        database.SetEmailEnabled(true);
    }

    // Each report comes from a new object, as after a restart of the program: the list lives on.
    void report(const QString &title, const QString &reason = QStringLiteral("No story body"))
    {
        cNewsStory story;
        story.SetTitle(title);
        story.SetCreated(QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
        story.SetCorruptedReason(reason);
        cCaptureNotifications(settings, database).CorruptedStoryReceived(QStringLiteral("Wire"), story);
    }

    // Reads the stored value directly, without a notifier, so it shows what the next new object
    // will find.
    QStringList list() const
    {
        return Registry::readList(Hive::Machine, cCaptureNotifications::NotificationsKey(QStringLiteral("Newsroom")),
                                  QStringLiteral("CorruptedStories.List"));
    }

    // Joins every file in the log folder, in whatever order the iterator gives them. Callers can
    // therefore test only that a text is present, not which entry came first.
    static QByteArray debugLog()
    {
        QByteArray all;
        for (QDirIterator it(DebugLogFolderPath(), QDir::Files); it.hasNext();) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    // The HTML part of a received message, decoded.
    static QString htmlOf(const QByteArray &message, const QString &folder)
    {
        // cEmail parses a message from a file, so the received bytes are written out first. The
        // file is closed before loading because QFile buffers its writes and the end of the mail
        // could otherwise be absent.
        const QString file = folder + QStringLiteral("/received.eml");
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(message);
        out.close();
        cEmail mail;
        mail.LoadFromFile(file);
        return mail.Message().HTMLBody;
    }

    cSettings settings;
    cNewsDBSettings database;
};

TEST_F(CaptureNotificationsTest, CorruptedStoriesAreCountedAcrossRestartsAndMailedOnceAtTheThreshold)
{
    SmtpSink sink(QStringLiteral("plain"));
    ASSERT_GT(sink.port(), 0);
    database.SetEmailServer(sink.host());

    // With a threshold of 3, the third report still only fills the list. The fourth sends one mail
    // holding all four stories and empties the list.
    for (int i = 1; i <= 3; ++i)
        report(QStringLiteral("Story %1").arg(i));
    EXPECT_EQ(sink.count(), 0);
    EXPECT_EQ(list().size(), 3);
    // The explicit empty reason overrides the helper's default, and the title carries markup
    // characters to test the escaping.
    report(QStringLiteral("<b>Tom & Jerry</b>"), QString());
    ASSERT_EQ(sink.count(), 1);
    EXPECT_TRUE(list().isEmpty());

    const QByteArray log = debugLog();
    // The four reports log the counts 0, 1, 2 and 3, so the fourth logs 3 even though its own
    // story is in the mail too.
    for (int n = 0; n <= 3; ++n)
        EXPECT_TRUE(log.contains(QByteArray::number(n) + " Corrupted Stories in list"));
    EXPECT_TRUE(log.contains("Corrupted Notification Email Sent OK"));

    const QByteArray message = sink.message(1);
    EXPECT_TRUE(message.contains("Subject: Zephra News Capture Notification - Several corrupted stories received"));
    EXPECT_TRUE(message.contains("capture@example.com"));
    const QString html = htmlOf(message, testsupport::makeScratchFolder(QStringLiteral("received")));
    const QString date = GeneralDateText(QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<html><font face='Arial'>This is an automatic email")));
    EXPECT_TRUE(html.contains(QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;") + date.toHtmlEscaped()
                              + QStringLiteral(" - Story 1 From Wire (Reason: No story body)<br>")));
    // The title is text in the mail, not markup; a story without a reason has no reason part.
    EXPECT_TRUE(html.contains(QStringLiteral(" - &lt;b&gt;Tom &amp; Jerry&lt;/b&gt; From Wire<br></font></html>")));
    // Four of the eight breaks end the four story lines; the other four belong to the surrounding
    // text.
    EXPECT_EQ(html.count(QStringLiteral("<br>")), 2 + 2 + 4);
}

TEST_F(CaptureNotificationsTest, ARefusedSendKeepsTheListForTheNextOne)
{
    SmtpSink refusing(QStringLiteral("refuse"));
    SmtpSink guarded(QStringLiteral("auth"), QStringLiteral("desk"), QStringLiteral("pa55"));
    ASSERT_GT(refusing.port(), 0);
    ASSERT_GT(guarded.port(), 0);
    database.SetEmailServer(refusing.host());
    // The fourth report reaches the sending step and is refused, so all four stories must still be
    // stored.
    for (int i = 1; i <= 4; ++i)
        report(QStringLiteral("Story %1").arg(i));
    EXPECT_EQ(list().size(), 4);
    EXPECT_TRUE(debugLog().contains("Failed sending Corrupted Notification Email - Reason: "));

    database.SetEmailServer(guarded.host());
    database.SetEmailServerLogin(true);
    database.SetEmailUserName(QStringLiteral("desk"));
    database.SetEmailPassword(QStringLiteral("pa55"));
    // One more report is enough to try again, since the list is already past the threshold. The
    // mail then holds the four kept stories and the new one, counted below by the indent that
    // opens each story line.
    report(QStringLiteral("Story 5"));
    ASSERT_EQ(guarded.count(), 1);
    EXPECT_TRUE(guarded.envelope(1).value(QStringLiteral("authenticated")).toBool());
    EXPECT_TRUE(list().isEmpty());
    const QString html = htmlOf(guarded.message(1), testsupport::makeScratchFolder(QStringLiteral("received")));
    EXPECT_EQ(html.count(QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;")), 5);
    // The login has just used the password, so this checks that it was not written to the log.
    EXPECT_FALSE(debugLog().contains("pa55"));
}

TEST_F(CaptureNotificationsTest, WithTheNoticeOffTheListIsEmptiedAtTheThresholdWithoutAMail)
{
    SmtpSink sink(QStringLiteral("plain"));
    database.SetEmailServer(sink.host());
    // Only this notice is switched off; e-mail notifications as a whole stay enabled from SetUp.
    // The fourth report still clears the list, so stories do not pile up while nobody is being
    // told.
    settings.NotifyCorruptedStoriesEnabled = false;
    for (int i = 1; i <= 4; ++i)
        report(QStringLiteral("Story %1").arg(i));
    EXPECT_TRUE(list().isEmpty());
    EXPECT_EQ(sink.count(), 0);
}

TEST_F(CaptureNotificationsTest, TwitterFailuresAreMailedAtMostOnceInTheGap)
{
    SmtpSink sink(QStringLiteral("plain"));
    ASSERT_GT(sink.port(), 0);
    database.SetEmailServer(sink.host());
    const QString key = cCaptureNotifications::NotificationsKey(QStringLiteral("Newsroom"));
    // Each call makes a new notifier, so the gap between mails can only be kept through the stored
    // time. The {0x22} marks must arrive in the mail as double quotes.
    const auto failure = [&] { cCaptureNotifications(settings, database).SendChirpmoleFailureEmail(QStringLiteral("Login {0x22}lost{0x22}")); };

    failure();
    ASSERT_EQ(sink.count(), 1);
    EXPECT_TRUE(Registry::valueExists(Hive::Machine, key, QStringLiteral("ChirpmoleLastFailEmail")));
    EXPECT_TRUE(htmlOf(sink.message(1), testsupport::makeScratchFolder(QStringLiteral("r"))).contains(QStringLiteral("Login \"lost\"")));
    failure();
    EXPECT_EQ(sink.count(), 1);

    // A gap of zero hours makes the next failure due at once, although the last mail went out
    // moments ago. This setting is in the user hive, while the time of the last mail is in the
    // machine hive.
    Registry::writeText(Hive::User, QStringLiteral("Software\\Corvane\\Zephra News v4.5\\CaptureQX\\Twitter"),
                        QStringLiteral("FailureEmailFrequencyHours"), QStringLiteral("0"));
    failure();
    EXPECT_EQ(sink.count(), 2);

    // A failed send leaves the time of the last one as it was.
    const QString before = Registry::readText(Hive::Machine, key, QStringLiteral("ChirpmoleLastFailEmail"));
    // Puts a recognisable text in place of the stored time, so any rewrite by the refused send
    // would show.
    Registry::writeText(Hive::Machine, key, QStringLiteral("ChirpmoleLastFailEmail"), QStringLiteral("earlier"));
    SmtpSink refusing(QStringLiteral("refuse"));
    database.SetEmailServer(refusing.host());
    failure();
    EXPECT_EQ(Registry::readText(Hive::Machine, key, QStringLiteral("ChirpmoleLastFailEmail")), QStringLiteral("earlier"));
    EXPECT_FALSE(before.isEmpty());
}

} // namespace
