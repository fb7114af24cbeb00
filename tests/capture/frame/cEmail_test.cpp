// The notification mailer against a loopback SMTP server, and its message files.
#include "SmtpSink.h"

#include "capture/frame/cEmail.h"
#include "ScriptedPrompter.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

namespace {

using platform::Hive;
using platform::Registry;

// Sends mail through cEmail to loopback SMTP sinks and round-trips it through message files. Each
// send case starts from the same filled-in mail, changes only what it is about, then looks at both
// ends: the result and reason that SendEmail gives back, and the envelopes and messages the sink
// took in. The two constants name a registry value of the user hive that marks a server whose last
// send never returned. Cases plant that note or check that it is gone, and since it outlives a
// cEmail object, a case must not leave it behind.
const QString kNoteKey = QStringLiteral("SOFTWARE\\Quensor\\Utils");
const QString kNoteValue = QStringLiteral("SendingToSMTPServer");

// Gives a mail that is complete enough to send, so a refusal can be put down to the one thing a
// case changes afterwards. From carries a display name and To holds two addresses split by a
// semicolon, which makes the envelope checks prove that both are taken apart. TextBody stays
// unset.
void fill(cEmail &mail, const QString &server)
{
    mail.MailServer = server;
    mail.Message().From = QStringLiteral("Desk <desk@example.com>");
    mail.Message().To = QStringLiteral("editor@example.com; night@example.com");
    mail.Message().Subject = QStringLiteral("Notice");
    mail.Message().HTMLBody = QStringLiteral("<p>Body</p>");
}

TEST(cEmailSend, RefusalsComeBackWithTheirReasons)
{
    struct Case
    {
        const char *name;
        std::function<void(cEmail &)> change;
        const char *reason;
    };
    const Case cases[] = {
        {"no server", [](cEmail &m) { m.MailServer.clear(); }, "Mail Server not configured."},
        {"no sender", [](cEmail &m) { m.Message().From.clear(); }, "Email not configured correctly."},
        {"no recipient", [](cEmail &m) { m.Message().To.clear(); }, "Email not configured correctly."},
        {"no subject and no body",
         [](cEmail &m) {
             // Both have to go: a subject without a body is still sent, as the next case shows.
             m.Message().Subject.clear();
             m.Message().HTMLBody.clear();
         },
         "Email not configured correctly."},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        cEmail mail;
        fill(mail, QStringLiteral("127.0.0.1:1"));
        // Runs after fill, which would otherwise put the cleared field back.
        row.change(mail);
        QString reason;
        EXPECT_FALSE(mail.SendEmail(reason, true));
        // The reasons name the configuration, not a connection, so the fields must be checked
        // before the server is contacted.
        EXPECT_EQ(reason, QString::fromUtf8(row.reason));
    }
}

TEST(cEmailSend, SendsWithAndWithoutLogin)
{
    SmtpSink open(QStringLiteral("plain"));
    SmtpSink guarded(QStringLiteral("auth"), QStringLiteral("desk"), QStringLiteral("pa55"));
    ASSERT_GT(open.port(), 0);
    ASSERT_GT(guarded.port(), 0);

    // Only a subject, no body; a password without a user name is not used.
    cEmail anonymous;
    fill(anonymous, open.host());
    anonymous.Message().HTMLBody.clear();
    anonymous.Password = QStringLiteral("unused");
    QString reason;
    ASSERT_TRUE(anonymous.SendEmail(reason, true)) << reason.toStdString();
    // Stops here on a miss, because the envelope read next exists only if a mail arrived.
    // Envelopes and messages count from 1.
    ASSERT_EQ(open.count(), 1);
    EXPECT_FALSE(open.envelope(1).value(QStringLiteral("authenticated")).toBool());
    EXPECT_EQ(open.envelope(1).value(QStringLiteral("from")).toString(), QStringLiteral("desk@example.com"));
    // The single To text arrives as two separate recipients, in the order written.
    EXPECT_EQ(open.envelope(1).value(QStringLiteral("to")).toVariant().toStringList(),
              (QStringList{"editor@example.com", "night@example.com"}));

    // The same anonymous mail is refused where a login is required.
    anonymous.MailServer = guarded.host();
    EXPECT_FALSE(anonymous.SendEmail(reason, true));
    EXPECT_FALSE(reason.isEmpty());
    // The reason can reach the user, so it must not carry the password.
    EXPECT_FALSE(reason.contains(QStringLiteral("unused")));
    EXPECT_EQ(guarded.count(), 0);

    cEmail login;
    fill(login, guarded.host());
    login.UserName = QStringLiteral("desk");
    login.Password = QStringLiteral("pa55");
    // Non-ASCII texts and a subject that tries to add a header of its own.
    login.Message().Subject = QStringLiteral("Haber: İstanbul\r\nBcc: spy@example.com");
    login.Message().HTMLBody = QStringLiteral("<p>Çok güzel – ünlü</p>");
    ASSERT_TRUE(login.SendEmail(reason, true)) << reason.toStdString();
    ASSERT_EQ(guarded.count(), 1);
    EXPECT_TRUE(guarded.envelope(1).value(QStringLiteral("authenticated")).toBool());
    const QByteArray sent = guarded.message(1);
    // Looks for Bcc at the start of a line, where it would be a header. The same letters inside
    // the subject's own text do no harm.
    EXPECT_FALSE(sent.contains("\nBcc:"));
    // "=?" opens a MIME encoded word, the form a header needs for a letter such as İ.
    EXPECT_TRUE(sent.contains("=?"));
    // C3 is the first UTF-8 byte of both Ç (C3 87) and ü (C3 BC), so a body sent unencoded would
    // contain it.
    EXPECT_FALSE(sent.contains("\xC3"));   // every byte of the message is 7-bit

    // A wrong password fails and leaves no note behind. (The test server answers a failed login slowly: the
    // exchange is bounded by the send time-out.)
    login.Password = QStringLiteral("wrong");
    login.SendTimeout = 1;
    EXPECT_FALSE(login.SendEmail(reason, true));
    EXPECT_FALSE(reason.contains(QStringLiteral("wrong")));
    EXPECT_FALSE(Registry::valueExists(Hive::User, kNoteKey, kNoteValue));
    // Still the one mail from the successful login.
    EXPECT_EQ(guarded.count(), 1);
}

TEST(cEmailSend, AServerThatHungLastTimeIsOnlyUsedWhenTheUserAgrees)
{
    SmtpSink sink(QStringLiteral("plain"));
    ASSERT_GT(sink.port(), 0);
    cEmail mail;
    fill(mail, sink.host());
    // Plants the note by hand, as a send that never returned would leave it. It is stored in upper
    // case and must still match, so letters in a host name compare without regard to case.
    ASSERT_TRUE(Registry::writeText(Hive::User, kNoteKey, kNoteValue, sink.host().toUpper()));
    auto &prompts = testsupport::prompts();
    prompts.clear();

    // Queued beforehand, because the question is asked and answered inside SendEmail.
    prompts.queueAnswer(platform::PromptAnswer::No);
    QString reason;
    EXPECT_FALSE(mail.SendEmail(reason, false));
    EXPECT_EQ(reason, QStringLiteral("User decided not to use the previously failed mail server '") + sink.host() + "'");
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_TRUE(prompts.shown().first().text.startsWith(QStringLiteral("The last time an email was being sent")));
    EXPECT_EQ(sink.count(), 0);

    // Silent sends do not ask; the note goes once the send returns.
    EXPECT_TRUE(mail.SendEmail(reason, true)) << reason.toStdString();
    // Still only the question from the first send, although the note was there again for the
    // silent one.
    EXPECT_EQ(prompts.shown().size(), 1);
    EXPECT_FALSE(Registry::valueExists(Hive::User, kNoteKey, kNoteValue));

    SmtpSink refusing(QStringLiteral("refuse"));
    mail.MailServer = refusing.host();
    EXPECT_FALSE(mail.SendEmail(reason, true));
    EXPECT_FALSE(reason.isEmpty());
    // A send that fails but returns must clear the note too, or the next send that may ask would
    // question a server that never hung.
    EXPECT_FALSE(Registry::valueExists(Hive::User, kNoteKey, kNoteValue));
}

// Enter on the question is No: an unanswered box sends nothing to the server that hung.
TEST(cEmailSend, TheFailedServerQuestionDefaultsToNo)
{
    SmtpSink sink(QStringLiteral("plain"));
    ASSERT_GT(sink.port(), 0);
    cEmail mail;
    fill(mail, sink.host());
    ASSERT_TRUE(Registry::writeText(Hive::User, kNoteKey, kNoteValue, sink.host()));
    auto &prompts = testsupport::prompts();
    prompts.clear();
    QString reason;
    // With no answer queued, the outcome rests on the question's default alone.
    EXPECT_FALSE(mail.SendEmail(reason, false));
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown().first().buttons, platform::PromptButtons::YesNo);
    EXPECT_EQ(prompts.shown().first().defaultAnswer, platform::PromptAnswer::No);
    EXPECT_EQ(sink.count(), 0);
    // Nothing was sent that would have cleared the planted note, so it is removed here before
    // another case can meet it.
    Registry::deleteValue(Hive::User, kNoteKey, kNoteValue);
}

TEST(cEmailFiles, SavedMessagesLoadBack)
{
    const QString folder = testsupport::makeScratchFolder(QStringLiteral("mailfiles"));
    // Neither level below the scratch folder is created here, so SaveToFile has to make them.
    const QString file = folder + QStringLiteral("/new/folder/notice.eml");
    cEmail mail;
    fill(mail, QStringLiteral("127.0.0.1"));
    // The letters ş and ğ exist in ISO-8859-9 but not in Latin-1, so a mix-up of the two character
    // sets would show in the comparison after loading.
    mail.Message().Subject = QStringLiteral("Güneş doğdu");
    mail.Message().TextBody = QStringLiteral("Şimdi haberler");
    ASSERT_TRUE(mail.SaveToFile(file));

    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QStringDecoder turkish("ISO-8859-9");
    const QString text = turkish.decode(saved.readAll());
    EXPECT_FALSE(turkish.hasError());
    EXPECT_TRUE(text.contains(QStringLiteral("MIME-Version: 1.0")));

    cEmail loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file));
    EXPECT_EQ(loaded.Message().Subject, mail.Message().Subject);
    EXPECT_EQ(loaded.Message().TextBody, mail.Message().TextBody);
    EXPECT_EQ(loaded.Message().HTMLBody, mail.Message().HTMLBody);
    // Checks for the address only, which leaves the layout of the address list free to change on
    // its way through the headers.
    EXPECT_TRUE(loaded.Message().To.contains(QStringLiteral("night@example.com")));
    EXPECT_TRUE(loaded.Message().From.contains(QStringLiteral("desk@example.com")));

    // A missing file keeps the message; a file that is no message leaves it empty.
    EXPECT_FALSE(loaded.LoadFromFile(folder + QStringLiteral("/missing.eml")));
    EXPECT_EQ(loaded.Message().Subject, mail.Message().Subject);
    const QString junk = folder + QStringLiteral("/junk.eml");
    {
        // The inner block ends this QFile's life, which flushes and closes it before LoadFromFile
        // reads the junk.
        QFile out(junk);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("just some text\n");
    }
    EXPECT_FALSE(loaded.LoadFromFile(junk));
    EXPECT_TRUE(loaded.Message().Subject.isEmpty());
}

} // namespace
