// The mail control against a real POP3 server: a private dovecot on a loopback port (PrivateDovecot.h).
#include "capture/sources/mail/cMailMessage.h"
#include "capture/sources/mail/uPop3.h"

#include "../Pop3TestServer.h"
#include "PrivateDovecot.h"
#include "TestHome.h"

#include <gtest/gtest.h>

namespace {

// Delivers mails into a private server's mailbox, runs checks on it, and compares what the control
// handed over with what is left on the server. The entries pile up in one list across the checks,
// so the expected sizes are running totals until the list is cleared for the wrong password. Each
// check uses a new control, and the handled-list file is what one passes on to the next. The steps
// build on each other: each expects the mailbox as the step before left it.
struct Delivered
{
    QString subject;
    qsizetype attachments;
};

} // namespace

TEST(uPop3Dovecot, MailsAreFetchedUntilHandledOnceAndDeletedFromARealServer)
{
    PrivateDovecot server;
    // Where this gives false the test ends here, with nothing checked.
    if (!requireDovecot(server))
        return;
    ASSERT_TRUE(server.deliver("1.desk", "From: Desk <desk@example.org>\nSubject: Morning briefing\n"
                                         "Date: Tue, 15 Dec 2026 06:00:00 +0000\n\nThe day's first items.\n"));
    ASSERT_TRUE(server.deliver(
        "2.desk", "From: Desk <desk@example.org>\nSubject: =?utf-8?Q?Stra=C3=9Fe_gesperrt?=\nMIME-Version: 1.0\n"
                  "Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain\n\nRoad closed.\n"
                  "--B\nContent-Type: audio/mpeg\nContent-Disposition: attachment; filename=\"report.mp3\"\n"
                  "Content-Transfer-Encoding: base64\n\n"
                  + QByteArray("ID3 stand-in frames").toBase64() + "\n--B--\n"));

    const QString listFile = testsupport::makeScratchFolder("slot") + "/Source01-Mail.txt";
    QList<Delivered> delivered;
    QStringList failures;
    // The check below captures this by reference, so changing it between two calls changes the
    // handler's answer.
    bool refuse = false;
    auto check = [&] {
        uPop3 control;
        control.SetMailbox(server.server(), kDovecotUser, kDovecotPassword);
        control.SetHandledListFile(listFile);
        control.SetConnectTimeout(5);
        QObject::connect(&control, &uPop3::LoginFailed, [&](const QString &reason) { failures << reason; });
        QObject::connect(&control, &uPop3::NewEmail, [&](cMailMessage *message, const QString &, bool &handled) {
            delivered.append({message ? message->Subject : QStringLiteral("<none>"),
                              message ? message->Attachments.size() : -1});
            // The flag is the handler's answer to the control: a mail left unhandled stays on the
            // server.
            handled = !refuse;
        });
        EXPECT_TRUE(pop3test::checkToTheEnd(control));
    };

    check();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(" / ").toStdString() << server.log().toStdString();
    ASSERT_EQ(delivered.size(), 2) << server.log().toStdString();
    EXPECT_EQ(delivered[0].subject, "Morning briefing");
    EXPECT_EQ(delivered[0].attachments, 0);
    // In the encoded subject =C3=9F is the UTF-8 form of ß and the underscore stands for a blank.
    EXPECT_EQ(delivered[1].subject, QString::fromUtf8("Straße gesperrt"));
    EXPECT_EQ(delivered[1].attachments, 1);
    EXPECT_EQ(server.mailsInMailbox(), 0);

    // A new mail and a second check (a control of its own, as after a restart): only the new one comes.
    ASSERT_TRUE(server.deliver("3.desk", "From: Desk <desk@example.org>\nSubject: Late news\n\nAfter the first check.\n"));
    check();
    // Two from the first check and one new; a repeated delivery would make it more.
    ASSERT_EQ(delivered.size(), 3);
    EXPECT_EQ(delivered[2].subject, "Late news");

    // A mail its handler cannot file (the news database refusing it) stays and is fetched again at the
    // next check, where it is handled once and deleted.
    ASSERT_TRUE(server.deliver("5.desk", "From: Desk <desk@example.org>\nSubject: Refused first\n\nTaken later.\n"));
    refuse = true;
    check();
    ASSERT_EQ(delivered.size(), 4);
    EXPECT_EQ(delivered[3].subject, "Refused first");
    EXPECT_EQ(server.mailsInMailbox(), 1);
    refuse = false;
    // The first of these two checks delivers the mail again, now handled, as entry five. The
    // second must add nothing, so the total stays at five.
    check();
    check();
    ASSERT_EQ(delivered.size(), 5);
    EXPECT_EQ(delivered[4].subject, "Refused first");
    EXPECT_EQ(server.mailsInMailbox(), 0);

    // A wrong password is refused by the server and reported.
    delivered.clear();
    ASSERT_TRUE(server.deliver("4.desk", "Subject: Kept\n\nNot fetched.\n"));
    {
        uPop3 control;
        control.SetMailbox(server.server(), kDovecotUser, QStringLiteral("wrong"));
        control.SetConnectTimeout(5);
        QStringList refused;
        QObject::connect(&control, &uPop3::LoginFailed, [&](const QString &reason) { refused << reason; });
        // An empty entry is enough here, since any delivery at all breaks the expectation of an
        // empty list.
        QObject::connect(&control, &uPop3::NewEmail, [&](cMailMessage *, const QString &, bool &) { delivered.append(Delivered{}); });
        EXPECT_TRUE(pop3test::checkToTheEnd(control));
        EXPECT_EQ(refused.size(), 1);
    }
    EXPECT_TRUE(delivered.isEmpty());
    // The mailbox was empty before this step, so the one mail left is the one just delivered,
    // untouched by the refused log-on.
    EXPECT_EQ(server.mailsInMailbox(), 1);
}
