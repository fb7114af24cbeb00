// A source's mailbox alone, without a runner, window or news database, against a small POP3 server of
// the test's own on 127.0.0.1: the check a story check waits for ends it once, a refused log-on shows on
// the lamp, a mail no database can take stays on the server, and a stop ends the check for good.
#include <gtest/gtest.h>

#include "../FakeSourceContext.h"
#include "../Pop3TestServer.h"
#include "TestHome.h"

#include "capture/sources/mail/SourceMailbox.h"
#include "capture/sources/mail/uPop3.h"

#include <QFile>

namespace {

// Drives a mailbox through mail checks and reads the outcome from three places: the fake source it
// was given (status bar, lamp, log), the generations its signal reports, and the mail files left
// in the spool folder. SetUp starts the server on that folder and writes the account into the
// source's configuration. A check runs on after the call that starts it, so the tests wait for the
// signal or for an idle control before they judge. The mailbox is built on the source, which is
// therefore declared ahead of it and outlives it.
class SourceMailboxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        spool = testsupport::makeScratchFolder("spool");
        server = pop3test::startPop3Server(spool, "desk", "secret");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on without a
        // port.
        ASSERT_GT(server->port(), 0) << server->errors().toStdString();
        source.slotFile = testsupport::makeScratchFolder("slot") + "/Settings.ini";
        cSourceText &text = source.config.TextConfiguration();
        text.SourceType = 3;
        text.EMailServer = QStringLiteral("127.0.0.1:%1").arg(server->port());
        text.EMailUsername = "desk";
        text.EMailPassword = "secret";
        QObject::connect(&mailbox, &SourceMailbox::storyCheckOver, &mailbox,
                         [this](quint64 generation) { over << generation; });
    }

    QString spool;
    std::unique_ptr<testsupport::LoopbackServer> server;
    FakeSourceContext source;
    SourceMailbox mailbox{source};
    QList<quint64> over;
};

TEST_F(SourceMailboxTest, AStoryCheckEndsWithItsMailCheckOnce)
{
    struct Case
    {
        const char *what;
        QString password;
        QByteArray mail;   // none when empty
        const char *statusBar;
        qint32 lamp;
        bool mailStays;
    };
    const Case cases[] = {
        {"an empty mailbox", "secret", {}, "", -1, false},
        {"a refused log-on", "wrong", pop3test::plainMail("Harbour", "The harbour reopens."),
         "Email Login failed:", iStoryHost::ledRed, true},
        {"a mail no database can take", "secret", pop3test::plainMail("Harbour", "The harbour reopens."),
         "Last processed email - 'Harbour'", -1, true},
    };
    quint64 generation = 7;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        over.clear();
        // -1 marks a lamp nobody has set, so a -1 in the table means the check left the lamp
        // alone.
        source.lamp = -1;
        source.log.clear();
        for (const QString &name : pop3test::spoolMails(spool))
            QFile::remove(spool + '/' + name);
        if (!c.mail.isEmpty())
            pop3test::addMail(spool, "mail-1", c.mail);
        source.config.TextConfiguration().EMailPassword = c.password;

        // Each case gets a number of its own (8, 9, 10), so an end reported for an earlier case
        // cannot pass for this one.
        ++generation;
        ASSERT_FALSE(mailbox.CheckForStoryCheck(generation));
        EXPECT_EQ(source.statusBar, "Checking email...");
        ASSERT_TRUE(testsupport::waitUntil([&] { return !over.isEmpty(); }, 60000));
        // The whole list is compared, so a second report that has arrived by now fails as well as
        // a wrong number.
        EXPECT_EQ(over, QList<quint64>{generation});
        EXPECT_FALSE(mailbox.Busy());
        // Every string starts with an empty one, so startsWith would prove nothing for the case
        // that expects an empty status bar.
        if (*c.statusBar == 0)
            EXPECT_TRUE(source.statusBar.isEmpty()) << source.statusBar.toStdString();
        else
            EXPECT_TRUE(source.statusBar.startsWith(c.statusBar)) << source.statusBar.toStdString();
        EXPECT_EQ(source.lamp, c.lamp);
        EXPECT_EQ(pop3test::spoolMails(spool).contains("mail-1"), c.mailStays);
        EXPECT_FALSE(source.processingNow);
    }
    // The log is cleared at the start of each case, so this line must come from the last one.
    EXPECT_TRUE(source.log.contains("Email was not filed, so it stays on the mail server: mail-1"));
}

TEST_F(SourceMailboxTest, AStoppedCheckEndsNoStoryCheck)
{
    EXPECT_FALSE(mailbox.Stop());
    ASSERT_FALSE(mailbox.CheckForStoryCheck(3));
    EXPECT_TRUE(mailbox.Busy());
    EXPECT_TRUE(mailbox.Stop());
    // The list is judged only once the control is idle; sooner, a late report could still be on
    // its way.
    ASSERT_TRUE(pop3test::waitForIdle(mailbox.Control()));
    EXPECT_TRUE(over.isEmpty());
    EXPECT_TRUE(source.log.contains(
        "The mail check in progress ends here; the mails not filed yet wait for the next check"));
}

TEST_F(SourceMailboxTest, TheDeliveredMailsAreListedBesideTheSlotFile)
{
    mailbox.Check();
    ASSERT_TRUE(pop3test::waitForIdle(mailbox.Control()));
    // Taking off the four characters of ".ini" turns Settings.ini into Settings-Mail.txt in the
    // same folder.
    EXPECT_EQ(mailbox.Control().HandledListFile(), source.slotFile.chopped(4) + "-Mail.txt");
    // For a source that is not configured, Check must leave the mailbox idle.
    source.configured = false;
    mailbox.Check();
    EXPECT_FALSE(mailbox.Busy());
}

} // namespace
