// Mails as they come from a mailbox, read into the message the mail handlers file: bodies, encoded
// subjects, dates, attachments and the names they are filed under.
#include "../Pop3TestServer.h"

#include "capture/sources/mail/cMailMessage.h"

#include <gtest/gtest.h>

namespace {

// Builds raw mail text and checks what cMailMessage::FromMime makes of it. Here the caller's
// parts, each opening with its own --XX line, are put between fixed headers and the closing --XX--
// line, so a test varies just the subject and the parts. FromMime gives back a message, or nothing
// when the text holds no headers, which is why the tests assert the result before they look into
// it. Its second argument is the time of receipt, left empty where a test does not look at it.
QByteArray multipartMail(const QByteArray &subject, const QByteArray &parts)
{
    return "From: =?utf-8?Q?J=C3=BCrgen?= <desk@example.org>\r\nSubject: " + subject
           + "\r\nDate: Tue, 15 Dec 2026 10:30:00 +0100\r\nMIME-Version: 1.0\r\n"
             "Content-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n"
           + parts + "--XX--\r\n";
}

TEST(cMailMessageTest, BodiesSubjectsSenderAndDates)
{
    const QByteArray html = multipartMail("=?iso-8859-1?Q?Gr=FC=DFe?=",
                                          "--XX\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain text\r\n"
                                          "--XX\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>html text</p>\r\n");
    auto mail = cMailMessage::FromMime(html, {});
    ASSERT_TRUE(mail);
    // The bytes FC and DF of the Latin-1 subject become ü and ß. The literal is split before the
    // "e" because e is a hex digit and would otherwise be read into the \x9f escape.
    EXPECT_EQ(mail->Subject, QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e"));
    EXPECT_TRUE(mail->From.contains(QString::fromUtf8("J\xc3\xbcrgen")));
    EXPECT_TRUE(mail->HTMLBody.contains("<p>html text</p>"));
    EXPECT_TRUE(mail->TextBody.contains("plain text"));
    // 10:30 at +0100 is 9:30 UTC.
    EXPECT_EQ(mail->SentOn, QDateTime(QDate(2026, 12, 15), QTime(9, 30), Qt::UTC));
    EXPECT_TRUE(mail->Attachments.isEmpty());

    // No date: the time of receipt stands in.
    const QDateTime fetched(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    auto undated = cMailMessage::FromMime("Subject: s\r\n\r\nbody\r\n", fetched);
    ASSERT_TRUE(undated);
    EXPECT_FALSE(undated->SentOn.isValid());
    EXPECT_EQ(undated->ReceivedTime, fetched);
    EXPECT_TRUE(undated->HTMLBody.isEmpty());
    EXPECT_TRUE(undated->TextBody.contains("body"));

    EXPECT_FALSE(cMailMessage::FromMime("\r\n\r\nno headers\r\n", fetched));
}

TEST(cMailMessageTest, BlankLinesAheadOfTheHeadersArePassedOver)
{
    const QByteArray mail = "From: desk@example.org\r\nSubject: Council vote\r\n\r\nThe council voted.\r\n";
    struct Case { const char *name; QByteArray lead; };
    const Case cases[] = {
        {"a line of blanks", "                    \r\n"},
        {"an empty line", "\r\n"},
        {"several, with tabs and bare line feeds", "  \t \n\r\n \r\n"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // A blank line normally ends the headers, so if the lead were not passed over, From and
        // Subject would count as body text and the subject would be lost.
        auto message = cMailMessage::FromMime(row.lead + mail, {});
        ASSERT_TRUE(message);
        EXPECT_EQ(message->Subject, "Council vote");
        EXPECT_TRUE(message->TextBody.contains("The council voted."));
    }
    EXPECT_FALSE(cMailMessage::FromMime("  \r\n\r\n", {})) << "blanks alone are no mail";
}

TEST(cMailMessageTest, AttachmentsAreDecodedAndFiledUnderBareNames)
{
    // The length is given because the data holds a zero byte, at which a plain literal would be
    // cut off. The 17 bytes are the 16 written characters and the literal's closing zero; a larger
    // number would read past its end.
    const QByteArray audio("ID3\x03\x00 mp3 frames", 17);
    const QByteArray parts = "--XX\r\nContent-Type: text/plain\r\n\r\nstory\r\n"
                             + pop3test::attachmentPart("audio/mpeg", "news.mp3", audio)
                             + pop3test::attachmentPart("image/jpeg", "photo.jpg", "\xff\xd8\xff jpeg")
                             + pop3test::attachmentPart("application/octet-stream", "../../etc/cron.d/evil", "x")
                             + pop3test::attachmentPart("application/octet-stream", "C:\\\\Users\\\\ed\\\\notes.txt", "y")
                             + "--XX\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                             + QByteArray("png").toBase64() + "\r\n";
    auto mail = cMailMessage::FromMime(multipartMail("With files", parts), {});
    ASSERT_TRUE(mail);
    // Six parts go in, but the text/plain one is the body, so five attachments remain, in the
    // order of the mail.
    ASSERT_EQ(mail->Attachments.size(), 5);
    EXPECT_EQ(mail->Attachments[0].Data, audio);
    struct Expected
    {
        const char *bare;
    } expected[] = {{"news.mp3"}, {"photo.jpg"}, {"evil"}, {"notes.txt"}};
    // Folders are cut off at both kinds of separator: "../../etc/cron.d/evil" gives "evil", and
    // the backslash path gives "notes.txt". The loop stops at four because the fifth attachment
    // has no name.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mail->Attachments[i].BareName(), QString::fromUtf8(expected[i].bare)) << i;
    // A part without a name is still listed, with no name: the handlers leave it.
    EXPECT_TRUE(mail->Attachments[4].FileName.isEmpty());
}

} // namespace
