// The mail control against a small POP3 server of the test's own on 127.0.0.1: its states, refused and
// unreachable log-ons, and the rule that a mail is delivered once, whether or not its deletion worked
// and across a restart of the control.
#include "capture/sources/mail/cMailMessage.h"
#include "capture/sources/mail/uPop3.h"

#include "../Pop3TestServer.h"
#include "StallingServer.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QTcpServer>

namespace {

struct Delivery
{
    QString uniqueId;
    QString subject;   // "<none>" when no message came
};

// One control as a source window holds it, recording what it raises.
struct RecordingPop3
{
    uPop3 control;
    QList<qint32> states;
    QStringList loginFailures;
    QList<Delivery> deliveries;
    QStringList handle;   // the unique ids whose handler sets the flag
    QStringList hold;     // the unique ids whose handler holds the check
    QStringList progress; // the unique ids of the Progress events

    RecordingPop3(int port, const QString &password, const QString &listFile)
    {
        control.SetMailbox(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("desk"), password);
        control.SetHandledListFile(listFile);
        control.SetConnectTimeout(5);
        QObject::connect(&control, &uPop3::StateChanged, [this](qint32 state) { states << state; });
        QObject::connect(&control, &uPop3::LoginFailed, [this](const QString &reason) { loginFailures << reason; });
        QObject::connect(&control, &uPop3::NewEmail, [this](cMailMessage *message, const QString &id, bool &handled) {
            deliveries.append({id, message ? message->Subject : QStringLiteral("<none>")});
            handled = handle.contains(id);
            if (hold.contains(id))
                control.HoldCheck();
        });
        QObject::connect(&control, &uPop3::Progress,
                         [this](qint32, qint32, const QString &id, qint64, bool) { progress << id; });
    }
};

class uPop3Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        spool = testsupport::makeScratchFolder("spool");
        listFile = testsupport::makeScratchFolder("slot") + "/Source01-Mail.txt";
    }
    void start(bool refuseDeletions = false)
    {
        server = pop3test::startPop3Server(spool, "desk", "secret", refuseDeletions);
        ASSERT_GT(server->port(), 0) << server->errors().toStdString();
    }
    QString spool;
    QString listFile;
    std::unique_ptr<testsupport::LoopbackServer> server;
};

TEST_F(uPop3Test, StatesOfACheckFromConnectingToIdle)
{
    pop3test::addMail(spool, "m1", pop3test::plainMail("One", "Body"));
    ASSERT_NO_FATAL_FAILURE(start());
    RecordingPop3 pop(server->port(), "secret", listFile);
    EXPECT_TRUE(pop3test::checkToTheEnd(pop.control));
    EXPECT_EQ(pop.states, (QList<qint32>{11, 12, 21, 22, 29, 31, 41, 251, 0}));
    EXPECT_TRUE(pop.loginFailures.isEmpty());
    EXPECT_EQ(pop.control.Activity(), 0);
}

TEST_F(uPop3Test, RefusedOrFailedLogOnIsReportedAndDeliversNothing)
{
    pop3test::addMail(spool, "m1", pop3test::plainMail("One", "Body"));
    ASSERT_NO_FATAL_FAILURE(start());
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();
    struct Case
    {
        const char *name;
        QString server;
        QString password;
    } cases[] = {
        {"wrong password", QStringLiteral("127.0.0.1:%1").arg(server->port()), "wrong"},
        {"nobody listening", QStringLiteral("127.0.0.1:%1").arg(closedPort), "secret"},
        {"no host name", QStringLiteral("bad host/name"), "secret"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPop3 pop(server->port(), c.password, listFile);
        pop.control.SetMailbox(c.server, QStringLiteral("desk"), c.password);
        EXPECT_TRUE(pop3test::checkToTheEnd(pop.control));
        EXPECT_EQ(pop.loginFailures.size(), 1);
        EXPECT_FALSE(pop.loginFailures.value(0).contains("secret"));
        EXPECT_TRUE(pop.deliveries.isEmpty());
        EXPECT_EQ(pop.control.Activity(), 0);
    }
    EXPECT_EQ(pop3test::spoolMails(spool), QStringList{"m1"});
}

TEST_F(uPop3Test, HandledMailsAreDeliveredOnceAndUnhandledOnesAgainAcrossChecksAndRestarts)
{
    for (bool refuseDeletions : {false, true}) {
        SCOPED_TRACE(refuseDeletions ? "server refuses deletions" : "server deletes");
        QDir(spool).removeRecursively();
        QDir().mkpath(spool);
        QFile::remove(listFile);
        pop3test::addMail(spool, "a1", pop3test::plainMail("Handled", "Body"));
        pop3test::addMail(spool, "b2", pop3test::plainMail("Not handled", "Body"));
        pop3test::addMail(spool, "c3", "\r\n\r\nno headers at all\r\n");
        ASSERT_NO_FATAL_FAILURE(start(refuseDeletions));
        QStringList delivered;
        for (int run = 0; run < 2; ++run) {   // the second control is the program started again
            RecordingPop3 pop(server->port(), "secret", listFile);
            pop.handle = QStringList{"a1", "c3"};
            EXPECT_TRUE(pop3test::checkToTheEnd(pop.control));
            EXPECT_TRUE(pop3test::checkToTheEnd(pop.control));
            for (const Delivery &d : pop.deliveries)
                delivered << d.uniqueId + "=" + d.subject;
        }
        // A mail its handler did not take comes again at every check; one that could not be read is set
        // aside after its first delivery.
        EXPECT_EQ(delivered, (QStringList{"a1=Handled", "b2=Not handled", "c3=<none>", "b2=Not handled",
                                          "b2=Not handled", "b2=Not handled"}));
        // Only a mail whose handler set the flag (and that could be read) leaves the server.
        EXPECT_EQ(pop3test::spoolMails(spool), refuseDeletions ? (QStringList{"a1", "b2", "c3"}) : (QStringList{"b2", "c3"}));
        server.reset();
    }
}

// A handler that holds the check (its mail is being finished apart): the next mail waits until it resumes
// the check, or the check is aborted, and the held mail stays on the server for the next check.
TEST_F(uPop3Test, AHeldCheckGoesOnToItsNextMailOnlyOnceResumedOrAborted)
{
    pop3test::addMail(spool, "a1", pop3test::plainMail("Held", "Body"));
    pop3test::addMail(spool, "b2", pop3test::plainMail("Next", "Body"));
    ASSERT_NO_FATAL_FAILURE(start());
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "resumed" : "aborted");
        QFile::remove(listFile);
        RecordingPop3 pop(server->port(), "secret", listFile);
        pop.hold = QStringList{"a1"};
        pop.control.Check();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !pop.deliveries.isEmpty(); }, 60000));
        // Held within the mail's own step: nothing of it or of the next mail has followed.
        EXPECT_TRUE(pop.progress.isEmpty());
        EXPECT_EQ(pop.control.Activity(), uPop3::psDownloading);
        if (resume)
            pop.control.Resume();
        else
            pop.control.Abort();
        ASSERT_TRUE(pop3test::waitForIdle(pop.control));
        QStringList delivered;
        for (const Delivery &d : pop.deliveries)
            delivered << d.uniqueId;
        EXPECT_EQ(delivered, resume ? (QStringList{"a1", "b2"}) : (QStringList{"a1"}));
        EXPECT_EQ(pop.progress, resume ? (QStringList{"a1", "b2"}) : (QStringList{"a1"}));
        EXPECT_EQ(pop3test::spoolMails(spool), (QStringList{"a1", "b2"}));
        // The held mail was not handled: the next check brings it again.
        pop.hold.clear();
        ASSERT_TRUE(pop3test::checkToTheEnd(pop.control));
        EXPECT_EQ(pop.deliveries.value(delivered.size()).uniqueId, "a1");
    }
}

TEST_F(uPop3Test, NewMailAfterAnEarlierCheckIsDeliveredAndTheListForgetsDeletedMails)
{
    pop3test::addMail(spool, "a1", pop3test::plainMail("First", "Body"));
    ASSERT_NO_FATAL_FAILURE(start());
    RecordingPop3 pop(server->port(), "secret", listFile);
    pop.handle = QStringList{"a1", "b2"};
    EXPECT_TRUE(pop3test::checkToTheEnd(pop.control));
    pop3test::addMail(spool, "b2", pop3test::plainMail("=?utf-8?B?SMOkbmdl?=", "Body"));
    EXPECT_TRUE(pop3test::checkToTheEnd(pop.control));
    EXPECT_TRUE(pop3test::checkToTheEnd(pop.control));
    ASSERT_EQ(pop.deliveries.size(), 2);
    EXPECT_EQ(pop.deliveries[1].subject, QString::fromUtf8("H\xc3\xa4nge"));
    EXPECT_TRUE(pop3test::spoolMails(spool).isEmpty());
    QFile list(listFile);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_FALSE(list.readAll().contains("a1"));
}

// The control's end while its listing waits on a server that has gone silent: the end returns, and the
// exchange, which may outlive the control, lets the connection go without reaching the control again.
TEST_F(uPop3Test, TheEndDuringAnExchangeWithASilentServerLetsTheConnectionGo)
{
    testsupport::StallingServer silent(testsupport::StallingServer::Protocol::Pop3);
    ASSERT_GT(silent.port(), 0) << silent.errors().toStdString();
    auto pop = std::make_unique<RecordingPop3>(silent.port(), "secret", listFile);
    pop->control.SetConnectTimeout(60);   // no time-out ends the exchange within the test
    pop->control.Check();
    ASSERT_TRUE(testsupport::waitUntil([&] { return silent.held(); }, 60000))
        << silent.errors().toStdString();
    EXPECT_NE(pop->control.Activity(), 0);
    pop.reset();
    EXPECT_TRUE(testsupport::waitUntil([&] { return silent.gone(); }, 60000));
    QCoreApplication::processEvents();   // what the exchange handed back goes nowhere
}

} // namespace
