// A mail source in the running capture program, on the embedded news database and on the server's: mails
// from a loopback POP3 server become stories with their bodies, dates, audio carts and attachments; each
// is filed once across checks and a restart; a mail that cannot be read is logged and left on the server.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/audio/AudioTestFiles.h"
#include "tests/newsdb/NewsDbTestSupport.h"
#include "../CheckStops.h"
#include "EventLoopWatchdog.h"
#include "../HeadlessSources.h"
#include "../LargeStoryPeers.h"
#include "../MailSourceStation.h"
#include "../StoryFileBytes.h"
#include "PrivateDovecot.h"

#include "capture/sources/mail/cMailMessage.h"
#include "common/FileFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QImage>
#include <QThread>

#include <iostream>

using namespace capturetest;

namespace {

QByteArray mailHead(const QByteArray &subject, const QByteArray &contentType)
{
    return "From: Desk <desk@example.org>\r\nTo: news@example.org\r\nSubject: " + subject
           + "\r\nDate: Tue, 15 Dec 2026 10:30:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: " + contentType
           + "\r\n\r\n";
}

QByteArray multipart(const QByteArray &subject, const QByteArray &text, const QByteArray &attachments)
{
    return mailHead(subject, "multipart/mixed; boundary=\"XX\"") + "--XX\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
           + text + "\r\n" + attachments + "--XX--\r\n";
}

// Every file below the folder, by its path.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    return files;
}

class SourceMailTest : public MailSourceStation<HeadlessSources>
{
protected:
    // An HTML mail whose body is saved apart: paragraphs to the file limit; with attachments (parts of
    // attachmentPart), the HTML is the first part of a mixed mail.
    void addLargeHtmlMail(const QString &uniqueId, const QByteArray &attachments = {})
    {
        QByteArray html = "<html><body>";
        for (const QByteArray &line : largeStoryText("").split('\n'))
            html += "<p>" + line.trimmed() + "</p>\r\n";
        html += "</body></html>\r\n";
        if (attachments.isEmpty()) {
            pop3test::addMail(spool, uniqueId, mailHead("Large mail", "text/html; charset=utf-8") + html);
            return;
        }
        pop3test::addMail(spool, uniqueId,
                          mailHead("Large mail", "multipart/mixed; boundary=\"XX\"")
                              + "--XX\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html + attachments + "--XX--\r\n");
    }

    // A large mail with a sound and a picture attached.
    void addLargeMailWithAudio(const QString &uniqueId)
    {
        const QString mp3 = testsupport::makeScratchFolder("audio") + "/report.mp3";
        ASSERT_TRUE(audiotest::encodeFile(mp3, "mp3", "libmp3lame", 44100, 1, audiotest::makeSignal(44100, 1, {{2.0, 30}})));
        addLargeHtmlMail(uniqueId, pop3test::attachmentPart("audio/mpeg", "report.mp3", testsupport::readFile(mp3))
                                       + pop3test::attachmentPart("image/jpeg", "harbour.jpg", pictureBytes("JPG", QSize(32, 24), Qt::darkBlue)));
    }

    // The large mail filed once with its cart linked (imported once) and its picture attached, and gone
    // from the server.
    void expectLargeMailFiledWithItsAttachments()
    {
        EXPECT_EQ(storiesTitled(database, "Large mail"), 1);
        const std::vector<Filed> stories = filed();
        const auto large = std::find_if(stories.begin(), stories.end(), [](const Filed &s) { return s.title == "Large mail"; });
        ASSERT_NE(large, stories.end());
        const std::shared_ptr<cNewsStory> story = program.program().NewsDatabase()->GetStory(large->reference);
        ASSERT_TRUE(story);
        EXPECT_GE(story->Body().size(), kLargeBytes);
        ASSERT_EQ(story->HDItems()->Count(), 1);
        EXPECT_GT(story->HDItems()->Item(1).MediaItem->MediaId().toInt(), 0);
        EXPECT_EQ(occurrences(debugLog(), "Starting ProcessAudio"), 1) << "the sound is imported once";
        ASSERT_EQ(story->NumberAttachments(), 1);
        EXPECT_EQ(story->AttachmentFileName(1), "harbour.jpg");
        EXPECT_TRUE(QFile::exists(story->AttachmentFullFileName(1)));
        EXPECT_TRUE(pop3test::spoolMails(spool).isEmpty());
    }
};

} // namespace

TEST_P(SourceMailTest, EachMailIsFiledOnceWithItsBodyAudioAndAttachments)
{
    const QString mp3 = testsupport::makeScratchFolder("audio") + "/bulletin.mp3";
    ASSERT_TRUE(audiotest::encodeFile(mp3, "mp3", "libmp3lame", 44100, 1, audiotest::makeSignal(44100, 1, {{2.0, 30}})));
    const QByteArray picture = pictureBytes("JPG", QSize(32, 24), Qt::darkBlue);
    ASSERT_FALSE(picture.isEmpty());
    const QString outside = testsupport::homeDir() + "/outside.txt";

    struct Mail
    {
        const char *id;
        QByteArray mime;
        QString title;        // empty: no story
        QString bodyPart;     // a part of the filed body
        int carts;
        QStringList attachments;
    };
    const Mail mails[] = {
        {"m1-plain", pop3test::plainMail("River level rising", "The river rose a metre overnight."), "River level rising",
         "The river rose a metre overnight.", 0, {}},
        {"m2-html",
         mailHead("Council vote", "multipart/alternative; boundary=\"XX\"")
             + "--XX\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlain alternative\r\n"
               "--XX\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
               "<html><body><p>The council <b>voted</b> for the bridge.</p></body></html>\r\n--XX--\r\n",
         "Council vote", "The council <b>voted</b>", 0, {}},
        {"m3-audio",
         multipart("Bulletin with audio", "Audio and a photo attached.",
                   pop3test::attachmentPart("audio/mpeg", "bulletin.mp3", testsupport::readFile(mp3))
                       + pop3test::attachmentPart("image/jpeg", "harbour.jpg", picture)),
         "Bulletin with audio", "Audio and a photo attached.", 1, {"harbour.jpg"}},
        {"m4-encoded", pop3test::plainMail("=?utf-8?B?" + QByteArray("Überschwemmung im Tal").toBase64() + "?=", "The valley is under water."),
         QString::fromUtf8("Überschwemmung im Tal"), "The valley is under water.", 0, {}},
        {"m5-names",
         multipart("Hostile names", "Two files with paths in their names.",
                   pop3test::attachmentPart("text/plain", "../../x", "climbing out")
                       + pop3test::attachmentPart("text/plain", outside.toUtf8(), "absolute")),
         "Hostile names", "Two files with paths", 0, {"x", "outside.txt"}},
        {"m6-broken", "\r\n\r\nno headers at all\r\n", {}, {}, 0, {}},
    };
    for (const Mail &mail : mails)
        pop3test::addMail(spool, mail.id, mail.mime);

    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    m_before = filed().size();
    EXPECT_TRUE(checkMailbox(*source));
    ASSERT_TRUE(waitFor([&] { return filed().size() >= 5; }));

    const std::vector<Filed> stories = filed();
    ASSERT_EQ(stories.size(), 5u);
    cNewsDB *news = program.program().NewsDatabase();
    size_t next = 0;
    for (const Mail &mail : mails) {
        if (mail.title.isEmpty())
            continue;
        SCOPED_TRACE(mail.id);
        const Filed &row = stories[next++];
        EXPECT_TRUE(row.title.contains(mail.title)) << row.title.toStdString();
        std::shared_ptr<cNewsStory> story = news->GetStory(row.reference);
        ASSERT_TRUE(story);
        EXPECT_EQ(story->StoryType(), stEmail);
        EXPECT_TRUE(story->Body().contains(mail.bodyPart)) << story->Body().toStdString();
        // The HTML body is the story when there is one; the plain one only stands in for it.
        EXPECT_FALSE(story->Body().contains("Plain alternative"));
        // The mail's own date stays with the story; the story is created when it is captured.
        EXPECT_EQ(story->StartDate().toUTC(), QDateTime(QDate(2026, 12, 15), QTime(10, 30), Qt::UTC));
        EXPECT_LT(std::abs(story->Created().secsTo(QDateTime::currentDateTime())), 600);
        EXPECT_EQ(story->HDItems()->Count(), mail.carts);
        if (mail.carts > 0)
            EXPECT_GT(story->HDItems()->Item(1).MediaItem->MediaId().toInt(), 0);
        QStringList names;
        for (qint16 i = 1; i <= story->NumberAttachments(); ++i) {
            names << story->AttachmentFileName(i);
            EXPECT_TRUE(QFile::exists(story->AttachmentFullFileName(i)));
            EXPECT_TRUE(story->AttachmentFullFileName(i).startsWith(story->AttachmentFolder() + "/"));
        }
        EXPECT_EQ(names, mail.attachments);
    }
    // The hostile names wrote nothing outside the attachment folder.
    EXPECT_EQ(testsupport::readFile(outside), QByteArray());
    for (const QString &path : filesBelow(testsupport::homeDir()))
        EXPECT_NE(QFileInfo(path).fileName(), "x") << path.toStdString();

    // The filed mails went from the server; the unreadable one stays for a person to look at.
    EXPECT_EQ(pop3test::spoolMails(spool), QStringList{"m6-broken"});
    EXPECT_EQ(occurrences(debugLog(), "Exit as no Message Object"), 1);

    // The server lists the filed mails again (a deletion it did not carry out): a second check, and a
    // check after a restart, file nothing more and do not hand over the unreadable mail again.
    for (const Mail &mail : mails)
        pop3test::addMail(spool, mail.id, mail.mime);
    EXPECT_TRUE(checkMailbox(*source));
    EXPECT_EQ(filed().size(), 5u);
    ASSERT_TRUE(program.stop());
    source = startProgram();
    ASSERT_TRUE(source);
    EXPECT_TRUE(checkMailbox(*source));
    EXPECT_EQ(filed().size(), 5u);
    EXPECT_EQ(occurrences(debugLog(), "Exit as no Message Object"), 1);
    EXPECT_EQ(pop3test::spoolMails(spool).size(), 6);
}

TEST_P(SourceMailTest, MailsWrittenYearsAgoLiveTheirKeepTimeFromTheirCaptureWithTheirOwnDate)
{
    const QByteArray old = pop3test::plainMail("Archive letter", "Written long before it reached the desk.")
                               .replace("Tue, 15 Dec 2026 10:30:00 +0000", "Tue, 10 Mar 2015 09:00:00 +0000");
    pop3test::addMail(spool, "o1-old", old);
    pop3test::addMail(spool, "o2-new", pop3test::plainMail("Fresh letter", "Written this week."));
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    m_before = filed().size();
    EXPECT_TRUE(checkMailbox(*source));
    ASSERT_TRUE(waitFor([&] { return filed().size() >= 2; }));
    EXPECT_TRUE(pop3test::spoolMails(spool).isEmpty()) << "filed, so gone from the server";

    // Every story category keeps its stories two days; housekeeping runs at once.
    cNewsDB *news = program.program().NewsDatabase();
    {
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(database));
        ASSERT_TRUE(connection.execute("UPDATE [StoryCategories] SET [KillHours]=48, [EndHours]=0"));
    }
    news->UpdateCategoryTree();
    ASSERT_TRUE(news->PerformHouseKeeping(true));
    ASSERT_TRUE(newsdbtest::waitForHouseKeeping(*news));

    const std::vector<Filed> stories = filed();
    ASSERT_EQ(stories.size(), 2u) << "housekeeping took a story filed a moment ago";
    const struct
    {
        const char *title;
        QDateTime own;
    } expected[] = {{"Archive letter", QDateTime(QDate(2015, 3, 10), QTime(9, 0), Qt::UTC)},
                    {"Fresh letter", QDateTime(QDate(2026, 12, 15), QTime(10, 30), Qt::UTC)}};
    for (size_t i = 0; i < stories.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_TRUE(stories[i].title.contains(expected[i].title)) << stories[i].title.toStdString();
        const std::shared_ptr<cNewsStory> story = news->GetStory(stories[i].reference);
        ASSERT_TRUE(story);
        EXPECT_EQ(story->StartDate().toUTC(), expected[i].own);
        EXPECT_LT(std::abs(story->Created().secsTo(QDateTime::currentDateTime())), 600);
    }
}

TEST_P(SourceMailTest, TheDebugLogIndentsEachMailAsTheOneBefore)
{
    pop3test::addMail(spool, "d1", pop3test::plainMail("First report", "The first of the reports."));
    pop3test::addMail(spool, "d2-broken", "\r\n\r\nno headers at all\r\n");
    pop3test::addMail(spool, "d3", pop3test::plainMail("Third report", "The third of the reports."));
    pop3test::addMail(spool, "d4", pop3test::plainMail("Fourth report", "The fourth of the reports."));
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    EXPECT_TRUE(checkMailbox(*source));
    // The spaces between the object counts and the text, four to a step.
    QList<qsizetype> steps;
    for (const QString &line : debugLog().split("\r\n")) {
        const qsizetype counts = line.indexOf(" U:    0");
        if (counts < 0 || !line.contains("S01-Started ctlPop3_NewEmail"))
            continue;
        const qsizetype text = line.indexOf("S01-", counts);
        steps << (text - (counts + 8) - 1) / 4;
    }
    ASSERT_EQ(steps.size(), 4) << debugLog().right(3000).toStdString();
    for (const qsizetype step : steps)
        EXPECT_EQ(step, steps.first()) << debugLog().right(3000).toStdString();
}

TEST_P(SourceMailTest, AMailTheDatabaseRefusesStaysOnTheServerAndIsFiledOnceItTakesIt)
{
    pop3test::addMail(spool, "r1-refused", pop3test::plainMail("Refused report", "The database will not take this one."));
    pop3test::addMail(spool, "r2-filed", pop3test::plainMail("Filed report", "This one is filed as usual."));
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    m_before = filed().size();
    {
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(database));
        newsdbtest::refuseRows(connection, "Stories", "INSERT", "NEW.title LIKE '%Refused%'");
    }
    EXPECT_TRUE(checkMailbox(*source));
    ASSERT_TRUE(waitFor([&] { return filed().size() >= 1; }));

    const std::vector<Filed> stories = filed();
    ASSERT_EQ(stories.size(), 1u);
    EXPECT_TRUE(stories[0].title.contains("Filed report"));
    EXPECT_EQ(pop3test::spoolMails(spool), QStringList{"r1-refused"});
    EXPECT_EQ(occurrences(debugLog(), "Email was not filed, so it stays on the mail server: r1-refused"), 1);

    // Once the database takes it, the next check files it, and later checks never again.
    {
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(database));
        newsdbtest::acceptRows(connection, "Stories", "INSERT");
    }
    for (int check = 0; check < 2; ++check) {
        EXPECT_TRUE(checkMailbox(*source));
        ASSERT_TRUE(waitFor([&] { return source->Mailbox().Control().Activity() == 0 && filed().size() >= 2; }));
    }
    const std::vector<Filed> later = filed();
    ASSERT_EQ(later.size(), 2u);
    EXPECT_TRUE(later[1].title.contains("Refused report"));
    EXPECT_TRUE(pop3test::spoolMails(spool).isEmpty());
}

TEST_P(SourceMailTest, AMailFiledBeforeItsIdWasNotedIsOnlyMarkedHandled)
{
    const QByteArray mime = pop3test::plainMail("Ferry cancelled", "The morning ferry does not sail today.");
    pop3test::addMail(spool, "k1-kept", mime);
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    m_before = filed().size();
    EXPECT_TRUE(checkMailbox(*source));
    ASSERT_TRUE(waitFor([&] { return source->Mailbox().Control().Activity() == 0 && filed().size() == 1; }));
    const QString handledList = FileFunctions::PathWithoutExtension(source->SlotFile()) + "-Mail.txt";
    ASSERT_TRUE(program.stop());

    // As after a kill between the story's save and the note of the mail's id: the mail is still on the
    // server and its id is not remembered.
    pop3test::addMail(spool, "k1-kept", mime);
    ASSERT_TRUE(QFile::remove(handledList));
    source = startProgram();
    ASSERT_TRUE(source);
    EXPECT_TRUE(checkMailbox(*source));
    ASSERT_TRUE(waitFor([&] { return source->Mailbox().Control().Activity() == 0 && pop3test::spoolMails(spool).isEmpty(); }));
    EXPECT_EQ(filed().size(), 1u);
    EXPECT_EQ(occurrences(debugLog(), "Email filed before, now marked handled: k1-kept"), 1);
}

// A loopback proxy in front of a POP3 server that hands on the server's answers slowly, a small piece at a
// time, once a session has asked for its second mail: a check is still in the middle of that transfer
// when the test stops it, while the log-on, the listing and the first mail pass at once.
const char *kSlowProxy = R"(
import socket, sys, threading, time
target = int(sys.argv[1])
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)
def pipe(source, sink, session, answers):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            if not answers:
                # Counted before the command goes on, so the answer to it is already slowed.
                session["asked"] += data.upper().count(b"RETR ")
                sink.sendall(data)
            elif session["asked"] < 2:
                sink.sendall(data)
            else:
                for at in range(0, len(data), 64):
                    time.sleep(0.15)
                    sink.sendall(data[at:at + 64])
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
while True:
    client, _ = listener.accept()
    server = socket.create_connection(("127.0.0.1", target))
    session = {"asked": 0}
    threading.Thread(target=pipe, args=(client, server, session, False), daemon=True).start()
    threading.Thread(target=pipe, args=(server, client, session, True), daemon=True).start()
)";

TEST_P(SourceMailTest, ACloseARemovalOrNewSettingsDuringAMailTransferLoseNothingAndFileNothingTwice)
{
    if (database.isEmpty())
        return;
    PrivateDovecot dovecot;
    if (!requireDovecot(dovecot))
        return;
    auto proxy = std::make_unique<testsupport::LoopbackServer>(
        QStringList{QStringLiteral("-u"), QStringLiteral("-c"), QString::fromUtf8(kSlowProxy),
                    dovecot.server().section(':', -1)},
        QStringLiteral("^(\\d+)"));
    ASSERT_GT(proxy->port(), 0) << proxy->errors().toStdString();
    writeSourceSlot(1, [&](cSourceConfig &config) {
        cSourceText &text = config.TextConfiguration();
        text.SourceType = 3;
        text.EMailServer = "127.0.0.1:" + QString::number(proxy->port());
        text.EMailUsername = kDovecotUser;
        text.EMailPassword = kDovecotPassword;
        text.StoryCheckInterval = 3600;
        text.Body.Start = 1;
    });
    QStringList subjects;
    int delivered = 0;
    ASSERT_TRUE(startProgram());
    m_before = filed().size();
    for (const auto &[what, stop] : kCheckStops) {
        SCOPED_TRACE(what);
        for (int n = 1; n <= 3; ++n) {
            const QByteArray subject = QByteArray("Harbour report ") + QByteArray::number(++delivered);
            subjects << QString::fromLatin1(subject);
            ASSERT_TRUE(dovecot.deliver(QString::number(delivered) + ".desk",
                                        pop3test::plainMail(subject, "Boats stay in port while the storm passes.")));
        }
        cSourceRunner *source = program.source(1);
        ASSERT_TRUE(source);
        // Stopped as the check asks for its second mail, which the slow peer is still sending.
        bool firstDone = false;
        QObject::connect(&source->Mailbox().Control(), &uPop3::Progress, source,
                         [&](qint32 mailNumber, qint32, const QString &, qint64, bool) { firstDone = mailNumber >= 1; });
        const size_t before = filed().size();
        source->Mailbox().Check();
        ASSERT_TRUE(waitFor([&] { return firstDone; }, 60000)) << dovecot.log().toStdString();
        // The program stays responsive meanwhile: the transfer waits on its own thread.
        EXPECT_NE(source->Mailbox().Control().Activity(), 0);
        ASSERT_NO_FATAL_FAILURE(stopCheck(program, *source, stop));
        if (stop == CheckStop::removeSource) {
            waitFor([] { return false; }, 200);
            ASSERT_TRUE(program.stop());
        }
        if (stop == CheckStop::saveSettings)
            EXPECT_TRUE(pop3test::waitForIdle(source->Mailbox().Control()));
        // The first mail was filed before the stop; the one in transfer was not.
        EXPECT_EQ(filed().size(), before + 1);
        if (stop != CheckStop::saveSettings) {
            source = startProgram();
            ASSERT_TRUE(source);
        }
        // The next check files what the stopped one left, once.
        ASSERT_TRUE(checkMailbox(*source));
    }
    QStringList titles;
    for (const Filed &story : filed())
        titles << story.title;
    titles.sort();
    subjects.sort();
    EXPECT_EQ(titles, subjects);
    // A runner that goes breaks its transfer off, and the server then keeps that session's deletions
    // undone: at most one filed mail of each such row stays, remembered and never fetched again.
    EXPECT_LE(dovecot.mailsInMailbox(), 2);
}

TEST_P(SourceMailTest, MailsWithoutABodyRuleOrWithBlanksAheadAreFiledAndShortOnesSetAside)
{
    writeMailSlot([](cSourceText &text) { text.MinimumStorySize = 20; });   // and no Body rule
    struct Mail
    {
        const char *id;
        QByteArray mime;
        const char *title;   // empty: set aside
        const char *bodyPart;
    };
    const Mail mails[] = {
        {"n1-no-rule", pop3test::plainMail("Bridge reopens", "The bridge reopened this morning after repairs."),
         "Bridge reopens", "The bridge reopened this morning"},
        {"n2-blanks-ahead", "                    \r\n" + pop3test::plainMail("Blanks ahead", "A mail that starts with a line of blanks."),
         "Blanks ahead", "starts with a line of blanks"},
        {"n3-short", pop3test::plainMail("Short", "ok"), "", ""},
        {"n4-unused-boundary",
         mailHead("Lost parts", "multipart/mixed; boundary=\"NEVER\"") + "--OTHER\r\nContent-Type: text/plain\r\n\r\nx\r\n",
         "", ""},
    };
    for (const Mail &mail : mails)
        pop3test::addMail(spool, mail.id, mail.mime);
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    m_before = filed().size();
    EXPECT_TRUE(checkMailbox(*source));
    ASSERT_TRUE(waitFor([&] { return filed().size() >= 2 && occurrences(debugLog(), "Email set aside") >= 2; }))
        << debugLog().right(3000).toStdString();

    const std::vector<Filed> stories = filed();
    ASSERT_EQ(stories.size(), 2u);
    cNewsDB *news = program.program().NewsDatabase();
    size_t next = 0;
    for (const Mail &mail : mails) {
        if (!*mail.title)
            continue;
        SCOPED_TRACE(mail.id);
        const std::shared_ptr<cNewsStory> story = news->GetStory(stories[next++].reference);
        ASSERT_TRUE(story);
        EXPECT_EQ(story->Title(), mail.title);
        EXPECT_TRUE(story->Body().contains(mail.bodyPart)) << story->Body().toStdString();
        EXPECT_TRUE(story->CorruptedReason().isEmpty()) << story->CorruptedReason().toStdString();
    }
    // The short and the broken mail stay on the server, each logged once, and are not fetched again.
    EXPECT_EQ(pop3test::spoolMails(spool), (QStringList{"n3-short", "n4-unused-boundary"}));
    EXPECT_EQ(occurrences(debugLog(), "Email set aside on the mail server (Text less than minimum size): n3-short"), 1);
    EXPECT_EQ(occurrences(debugLog(), "Exit as no Message Object"), 0);
    EXPECT_TRUE(checkMailbox(*source));
    EXPECT_EQ(occurrences(debugLog(), "Email set aside"), 2);
    EXPECT_EQ(filed().size(), 2u);
    EXPECT_EQ(pop3test::spoolMails(spool).size(), 2);
}

TEST_P(SourceMailTest, AMailOfANewsMLItemItsAgencyCancelledFilesNothingAndLeavesTheServer)
{
    writeMailSlot([](cSourceText &text) { text.TextFormat = 1; });
    const auto item = [](const QByteArray &status, const QByteArray &title) {
        return "<?xml version=\"1.0\"?>\n<newsItem standard=\"NewsML-G2\" guid=\"urn:test:" + title
               + "\"><itemMeta><itemClass qcode=\"ninat:text\"/><pubStatus qcode=\"" + status
               + "\"/></itemMeta><contentMeta><headline>" + title + "</headline></contentMeta><contentSet><inlineXML>"
                 "<nitf><body><body.content><p>The council met on Tuesday.</p></body.content></body></nitf>"
                 "</inlineXML></contentSet></newsItem>\n";
    };
    pop3test::addMail(spool, "m1-cancelled", pop3test::plainMail("Cancelled", item("stat:canceled", "Cancelled")));
    pop3test::addMail(spool, "m2-usable", pop3test::plainMail("Usable", item("stat:usable", "Usable")));
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    m_before = filed().size();
    EXPECT_TRUE(checkMailbox(*source));
    ASSERT_TRUE(waitFor([&] { return filed().size() >= 1 && pop3test::spoolMails(spool).isEmpty(); }))
        << debugLog().right(3000).toStdString();
    const std::vector<Filed> stories = filed();
    ASSERT_EQ(stories.size(), 1u);
    EXPECT_EQ(program.program().NewsDatabase()->GetStory(stories[0].reference)->Title(), "Usable");
    EXPECT_EQ(occurrences(debugLog(), "NewsML item canceled by its agency, nothing filed: m1-cancelled"), 1);
    EXPECT_EQ(occurrences(debugLog(), "Email set aside"), 0);
}

// An HTML mail nesting 20,000 elements, from the POP3 server's process, is filed with the plain mail
// after it while the program's loop keeps turning.
TEST_P(SourceMailTest, AnHtmlMailOfDeeplyNestedMarkupIsFiledWithoutHoldingTheProgram)
{
    writeMailSlot([](cSourceText &text) {
        text.Body.Start = 1;
        text.ForceNormalFont = true;
    });
    const QByteArray deep = "<html><body><p>" + QByteArray("<div>").repeated(20000) + "At the bottom"
                            + QByteArray("</div>").repeated(20000) + "</p></body></html>";
    pop3test::addMail(spool, "d1-deep", mailHead("Deep mail", "text/html; charset=utf-8") + deep + "\r\n");
    pop3test::addMail(spool, "d2-plain", pop3test::plainMail("Plain mail", "The bridge reopened this morning."));
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    m_before = filed().size();
    {
        // Old readers held the loop three times for a quarter of a minute each over such a mail.
        testsupport::EventLoopWatchdog watchdog(std::chrono::seconds(20));
        source->Mailbox().Check();
        ASSERT_TRUE(waitFor([&] { return filed().size() >= 2; }, 120000)) << debugLog().right(3000).toStdString();
    }
    // Markup this dense is saved apart, so the plain mail's story may be stored first.
    std::vector<Filed> stories = filed();
    ASSERT_EQ(stories.size(), 2u);
    std::sort(stories.begin(), stories.end(), [](const Filed &a, const Filed &b) { return a.title < b.title; });
    EXPECT_EQ(stories[0].title, "Deep mail");
    EXPECT_EQ(stories[1].title, "Plain mail");
    const std::shared_ptr<cNewsStory> story = program.program().NewsDatabase()->GetStory(stories[0].reference);
    ASSERT_TRUE(story);
    EXPECT_TRUE(story->Body().contains("<div><div>At the bottom</div></div>")) << story->Body().left(200).toStdString();
}

TEST_P(SourceMailTest, ALargeHtmlMailIsSavedApartAndLeavesTheServerOnlyOnceFiled)
{
    if (database.isEmpty())
        return;
    platform::DbConnection holder;
    ASSERT_TRUE(holdLargeInserts(holder, database, GetParam()));
    addLargeHtmlMail("l1-large");
    pop3test::addMail(spool, "l2-small", pop3test::plainMail("Small mail", "The bridge reopened this morning."));
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    cNewsDB *news = program.program().NewsDatabase();
    ASSERT_TRUE(news);
    TurnsWhileSavingApart turns(*news);
    QElapsedTimer saving;
    source->Mailbox().Check();
    ASSERT_TRUE(waitFor([&] { return news->SavingApart(); }, 60000)) << debugLog().right(3000).toStdString();
    saving.start();
    if (GetParam() == testsupport::Engine::PostgreSQL) {
        // Held in its insert: the next mail is filed and the check ends meanwhile, the large one left on
        // the server.
        ASSERT_TRUE(waitFor([&] { return storiesTitled(database, "Small mail") == 1; }, 60000));
        ASSERT_TRUE(pop3test::waitForIdle(source->Mailbox().Control()));
        EXPECT_TRUE(news->SavingApart());
        EXPECT_EQ(pop3test::spoolMails(spool), QStringList{"l1-large"});
        // A check while it is still being saved leaves it there and files it no second time.
        ASSERT_TRUE(checkMailbox(*source));
        EXPECT_EQ(pop3test::spoolMails(spool), QStringList{"l1-large"});
        letLargeInsertsGo(holder);
    }
    ASSERT_TRUE(waitFor([&] { return !news->SavingApart(); }, 120000));
    std::cout << "large mail saved apart in " << saving.elapsed() << " ms; the event loop's longest wait "
              << turns.longestMs() << " ms over " << turns.turns() << " turns (" << turns.longestAnyMs()
              << " ms from the check on)\n";
    EXPECT_EQ(storiesTitled(database, "Large mail"), 1);
    ASSERT_TRUE(pop3test::waitForIdle(source->Mailbox().Control()));
    // The check after its filing finds it filed and lets it go.
    ASSERT_TRUE(checkMailbox(*source));
    EXPECT_TRUE(pop3test::spoolMails(spool).isEmpty());
    EXPECT_EQ(storiesTitled(database, "Large mail"), 1);
    EXPECT_EQ(storiesTitled(database, "Small mail"), 1);
    const std::vector<Filed> stories = filed();
    const auto large = std::find_if(stories.begin(), stories.end(), [](const Filed &s) { return s.title == "Large mail"; });
    ASSERT_NE(large, stories.end());
    const std::shared_ptr<cNewsStory> story = news->GetStory(large->reference);
    ASSERT_TRUE(story);
    EXPECT_GE(story->Body().size(), kLargeBytes);
}

TEST_P(SourceMailTest, ACloseDuringALargeMailSaveLeavesItOnTheServerAndFilesItOnce)
{
    if (database.isEmpty())
        return;
    platform::DbConnection holder;
    ASSERT_TRUE(holdLargeInserts(holder, database, GetParam()));
    addLargeHtmlMail("l1-large");
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    cNewsDB *news = program.program().NewsDatabase();
    ASSERT_TRUE(news);
    source->Mailbox().Check();
    ASSERT_TRUE(waitFor([&] { return news->SavingApart(); }, 60000)) << debugLog().right(3000).toStdString();
    ASSERT_TRUE(program.stop());
    ASSERT_NO_FATAL_FAILURE(letGoAndExpectFiledAtMostOnce(holder, database, "Large mail"));
    EXPECT_EQ(pop3test::spoolMails(spool), QStringList{"l1-large"}) << "a mail leaves the server only once filed";

    // The next start files it, or finds it filed, and lets it go.
    source = startProgram();
    ASSERT_TRUE(source);
    news = program.program().NewsDatabase();
    ASSERT_TRUE(checkMailbox(*source));
    ASSERT_TRUE(waitFor([&] { return !news->SavingApart(); }, 120000));
    ASSERT_TRUE(checkMailbox(*source));
    EXPECT_TRUE(pop3test::spoolMails(spool).isEmpty());
    EXPECT_EQ(storiesTitled(database, "Large mail"), 1);
    ASSERT_TRUE(program.stop());
}

TEST_P(SourceMailTest, ALargeMailsAudioAndPictureAreFiledWithItsStoryBeforeItLeavesTheServer)
{
    if (database.isEmpty())
        return;
    ASSERT_NO_FATAL_FAILURE(addLargeMailWithAudio("l1-large"));
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    cNewsDB *news = program.program().NewsDatabase();
    ASSERT_TRUE(checkMailbox(*source));
    // The story, then its update with the cart, each saved apart.
    ASSERT_TRUE(waitFor([&] { return !news->SavingApart() && storiesTitled(database, "Large mail") == 1; }, 120000));
    EXPECT_EQ(pop3test::spoolMails(spool), QStringList{"l1-large"});
    ASSERT_TRUE(checkMailbox(*source));
    ASSERT_NO_FATAL_FAILURE(expectLargeMailFiledWithItsAttachments());
    // Listed once: not again by the check that let it go.
    EXPECT_EQ(program.recentTitles(source).filter("Large mail").size(), 1);
    ASSERT_TRUE(program.stop());
}

TEST_P(SourceMailTest, ACloseBetweenALargeMailsCommitAndItsHandBackLosesNoAttachment)
{
    if (database.isEmpty())
        return;
    ASSERT_NO_FATAL_FAILURE(addLargeMailWithAudio("l1-large"));
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    m_before = filed().size();
    cNewsDB *news = program.program().NewsDatabase();
    source->Mailbox().Check();
    ASSERT_TRUE(waitFor([&] { return news->SavingApart(); }, 60000)) << debugLog().right(3000).toStdString();
    // The program's thread takes no event until the story's commit is seen from outside: its hand-back
    // waits queued, and the close comes before it.
    QElapsedTimer waited;
    waited.start();
    while (storiesTitled(database, "Large mail") < 1 && waited.elapsed() < 120000)
        QThread::msleep(2);
    ASSERT_EQ(storiesTitled(database, "Large mail"), 1);
    ASSERT_TRUE(program.stop());
    const std::vector<Filed> atClose = filed();
    ASSERT_EQ(atClose.size(), 1u);
    {
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(database));
        for (const char *table : {"StoriesAudio", "StoryAttachments"}) {
            auto rows = connection.query(QString("SELECT COUNT(*) FROM [%1] WHERE [StoryReference]=?").arg(table),
                                         {atClose[0].reference});
            ASSERT_TRUE(rows && !rows->eof());
            EXPECT_EQ(rows->value(0).toInt(), 0) << table << ": the close came after the attachments";
        }
    }
    EXPECT_EQ(pop3test::spoolMails(spool), QStringList{"l1-large"});

    // The next start's check finds the story filed without them and files them from the mail; the check
    // after that lets the mail go.
    source = startProgram();
    ASSERT_TRUE(source);
    news = program.program().NewsDatabase();
    ASSERT_TRUE(checkMailbox(*source));
    ASSERT_TRUE(waitFor([&] { return !news->SavingApart(); }, 120000));
    ASSERT_TRUE(checkMailbox(*source));
    ASSERT_NO_FATAL_FAILURE(expectLargeMailFiledWithItsAttachments());
    EXPECT_EQ(filed().size(), 1u);
    ASSERT_TRUE(program.stop());
}

INSTANTIATE_ON_ENGINES(SourceMailTest);
