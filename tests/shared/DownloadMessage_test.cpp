// The web downloader's request and result as both programs write and read them: the texts on the wire,
// their round trip, and values from outside that must not supply or break a pair.
#include <gtest/gtest.h>

#include "shared/DownloadMessage.h"

namespace {

using Pair = DownloadMessage::Pair;

// Sets every field that expectSame compares, and no two text fields share a value, so a pair that
// is read into the wrong field shows up as a difference. A field added to the message has to be
// set here too, or the round trip would compare only its default.
DownloadMessage everyField()
{
    DownloadMessage message;
    message.Type = QStringLiteral("FTP");
    message.Reference = QStringLiteral("FTPSTORY");
    message.StoryReference = 42;
    message.SourceFileSize = 1234;
    // The blank in the name forces quotes around this value on the wire, while DestinationFileName
    // has no blank and goes out bare. Both forms are therefore covered by one message.
    message.SourceFileName = QStringLiteral("host:2121/news/a b.txt");
    message.DestinationFileName = QStringLiteral("/tmp/T/pc-1.txt");
    message.SourceFileLastWriteTime = QStringLiteral("30000000$-5");
    message.LinkedSourceFileSize = 99;
    message.LinkedSourceFileName = QStringLiteral("host:2121/news/a b.wav");
    message.LinkedDestinationFileName = QStringLiteral("/tmp/T/pc-2.wav");
    message.LinkedSourceFileLastWriteTime = QStringLiteral("1$2");
    message.Username = QStringLiteral("editor");
    message.Password = QStringLiteral("p w");
    message.PassiveMode = true;
    return message;
}

// The checks are EXPECT, so one run reports every field that differs instead of stopping at the
// first. A field left out of this list could get lost in the round trip without any test failing.
void expectSame(const DownloadMessage &read, const DownloadMessage &sent)
{
    EXPECT_EQ(read.Type, sent.Type);
    EXPECT_EQ(read.Reference, sent.Reference);
    EXPECT_EQ(read.StoryReference, sent.StoryReference);
    EXPECT_EQ(read.SourceFileSize, sent.SourceFileSize);
    EXPECT_EQ(read.SourceFileName, sent.SourceFileName);
    EXPECT_EQ(read.DestinationFileName, sent.DestinationFileName);
    EXPECT_EQ(read.SourceFileLastWriteTime, sent.SourceFileLastWriteTime);
    EXPECT_EQ(read.LinkedSourceFileSize, sent.LinkedSourceFileSize);
    EXPECT_EQ(read.LinkedSourceFileName, sent.LinkedSourceFileName);
    EXPECT_EQ(read.LinkedDestinationFileName, sent.LinkedDestinationFileName);
    EXPECT_EQ(read.LinkedSourceFileLastWriteTime, sent.LinkedSourceFileLastWriteTime);
    EXPECT_EQ(read.Username, sent.Username);
    EXPECT_EQ(read.Password, sent.Password);
    EXPECT_EQ(read.PassiveMode, sent.PassiveMode);
}

// Each requester's pairs in its own order, as the downloader has always been sent them.
TEST(DownloadMessage, RequestsGoInTheOrderTheirPairsAreNamed)
{
    DownloadMessage web;
    web.Reference = QStringLiteral("WEBINDEX");
    web.Type = QStringLiteral("HTTP");
    web.SourceFileName = QStringLiteral("http://news.example/index.txt");
    web.DestinationFileName = QStringLiteral("/tmp/T/pc-1.tmp");
    // A copy of the web request, so the two rows differ only in their reference, their story
    // number and the order of their pairs.
    DownloadMessage feed = web;
    feed.Reference = QStringLiteral("3");
    feed.StoryReference = 17;
    const DownloadMessage ftp = everyField();
    struct Case
    {
        const char *name;
        // A reference to one of the messages built above, which stay alive until the loop has
        // ended. The two ftp rows share one message and differ only in the pairs asked for and in
        // the password switch.
        const DownloadMessage &message;
        // The order of this list is the order on the wire: the web row starts with Reference, the
        // feed row with Type.
        QList<Pair> pairs;
        // When false, the Password pair is left out even though the list names it. The log row
        // asks for Username, Password and PassiveMode and gets "Username=editor PassiveMode=1".
        bool withPassword;
        QString text;
    };
    const Case cases[] = {
        {"web", web, {Pair::Reference, Pair::Type, Pair::SourceFileName, Pair::DestinationFileName}, true,
         "GET Reference=WEBINDEX Type=HTTP SourceFileName=http://news.example/index.txt "
         "DestinationFileName=/tmp/T/pc-1.tmp"},
        {"feed", feed,
         {Pair::Type, Pair::Reference, Pair::StoryReference, Pair::SourceFileName, Pair::DestinationFileName}, true,
         "GET Type=HTTP Reference=3 StoryReference=17 SourceFileName=http://news.example/index.txt "
         "DestinationFileName=/tmp/T/pc-1.tmp"},
        {"ftp", ftp,
         {Pair::Reference, Pair::Type, Pair::SourceFileName, Pair::DestinationFileName, Pair::StoryReference,
          Pair::LinkedSourceFileName, Pair::LinkedDestinationFileName, Pair::Username, Pair::Password,
          Pair::PassiveMode},
         true,
         "GET Reference=FTPSTORY Type=FTP SourceFileName=\"host:2121/news/a b.txt\" "
         "DestinationFileName=/tmp/T/pc-1.txt StoryReference=42 LinkedSourceFileName=\"host:2121/news/a b.wav\" "
         "LinkedDestinationFileName=/tmp/T/pc-2.wav Username=editor Password=\"p w\" PassiveMode=1"},
        {"ftp for the log", ftp,
         {Pair::Reference, Pair::Type, Pair::Username, Pair::Password, Pair::PassiveMode}, false,
         "GET Reference=FTPSTORY Type=FTP Username=editor PassiveMode=1"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The whole text is compared, so the order, the quoting and the single blanks between
        // pairs all count.
        EXPECT_EQ(row.message.RequestText(row.pairs, row.withPassword), row.text);
        EXPECT_TRUE(DownloadMessage::IsRequest(row.text));
    }
}

// ResultText takes no list of pairs: its order is fixed, and the flag adds the four linked pairs
// at the end. Username, Password and PassiveMode are set in this message but appear in neither
// text, so a result does not hand the login back.
TEST(DownloadMessage, ResultsCarryTheLinkedPairsOnlyWhenFetched)
{
    DownloadMessage result = everyField();
    EXPECT_EQ(result.ResultText(false),
              "GOT Type=FTP Reference=FTPSTORY StoryReference=42 SourceFileSize=1234 "
              "SourceFileName=\"host:2121/news/a b.txt\" DestinationFileName=/tmp/T/pc-1.txt "
              "SourceFileLastWriteTime=30000000$-5");
    // A story number of 0 drops its pair altogether instead of sending StoryReference=0: the text
    // goes straight from Reference to SourceFileSize.
    result.StoryReference = 0;
    EXPECT_EQ(result.ResultText(true),
              "GOT Type=FTP Reference=FTPSTORY SourceFileSize=1234 SourceFileName=\"host:2121/news/a b.txt\" "
              "DestinationFileName=/tmp/T/pc-1.txt SourceFileLastWriteTime=30000000$-5 LinkedSourceFileSize=99 "
              "LinkedSourceFileName=\"host:2121/news/a b.wav\" LinkedDestinationFileName=/tmp/T/pc-2.wav "
              "LinkedSourceFileLastWriteTime=1$2");
    EXPECT_FALSE(DownloadMessage::IsRequest(result.ResultText(true)));
}

TEST(DownloadMessage, EveryFieldRoundTrips)
{
    const DownloadMessage sent = everyField();
    // RequestText sends only what is named, so this list has to name every pair for the comparison
    // to reach every field. The password switch is left at its default, which must let the
    // password through.
    const QList<Pair> all{Pair::Type, Pair::Reference, Pair::StoryReference, Pair::SourceFileSize,
                          Pair::SourceFileName, Pair::DestinationFileName, Pair::SourceFileLastWriteTime,
                          Pair::LinkedSourceFileSize, Pair::LinkedSourceFileName, Pair::LinkedDestinationFileName,
                          Pair::LinkedSourceFileLastWriteTime, Pair::Username, Pair::Password, Pair::PassiveMode};
    {
        SCOPED_TRACE("request");
        expectSame(DownloadMessage::Read(sent.RequestText(all)), sent);
    }
    {
        SCOPED_TRACE("result");
        DownloadMessage fetched = sent;
        // A result does not carry the login or the transfer mode, so these fields are put back to
        // their empty values before sent and read are compared.
        fetched.Username.clear();
        fetched.Password.clear();
        fetched.PassiveMode = false;
        expectSame(DownloadMessage::Read(fetched.ResultText(true)), fetched);
    }
}

// A remote file name or a reference comes from outside: whatever it holds, the other pairs read as sent.
TEST(DownloadMessage, HostileValuesNeitherSupplyNorBreakAPair)
{
    struct Case
    {
        const char *name;
        QString source;
        // What the receiver gets, which differs from the source where that holds quotes: each one
        // travels as {0x22} and is not turned back on reading.
        QString readBack;
    };
    // Quotes enclose values that hold blanks, so a raw quote inside one could end it early and let
    // the rest pass for a pair of its own. With the replacement, a"b arrives as a{0x22}b, and a
    // DestinationFileName= inside the source stays part of the source.
    const Case cases[] = {
        {"key inside", "http://x/a DestinationFileName=/etc/passwd", "http://x/a DestinationFileName=/etc/passwd"},
        {"quotes", "http://x/\"a\" b.txt", "http://x/{0x22}a{0x22} b.txt"},
        {"lone quote", "http://x/a\"b", "http://x/a{0x22}b"},
        {"quoted pair inside", "\" DestinationFileName=/etc/passwd \"", "{0x22} DestinationFileName=/etc/passwd {0x22}"},
        {"result words", "GOT Type=FTP", "GOT Type=FTP"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        DownloadMessage sent;
        sent.Type = QStringLiteral("HTTP");
        sent.Reference = QStringLiteral("WEBSTORY");
        sent.SourceFileName = row.source;
        sent.DestinationFileName = QStringLiteral("/tmp/T/pc-1.txt");
        // Username is named but empty, and it must still read as empty after the odd source name.
        const QString request = sent.RequestText({Pair::Reference, Pair::Type, Pair::SourceFileName,
                                                  Pair::DestinationFileName, Pair::Username});
        EXPECT_TRUE(DownloadMessage::IsRequest(request));
        const DownloadMessage read = DownloadMessage::Read(request);
        EXPECT_EQ(read.SourceFileName, row.readBack);
        EXPECT_EQ(read.DestinationFileName, "/tmp/T/pc-1.txt");
        EXPECT_EQ(read.Type, "HTTP");
        EXPECT_EQ(read.Reference, "WEBSTORY");
        EXPECT_EQ(read.Username, "");
        // Sends the values that were read out once more, this time as a result. The {0x22} must
        // pass through unchanged, so the second trip may not escape it again.
        const DownloadMessage result = DownloadMessage::Read(read.ResultText(false));
        EXPECT_EQ(result.SourceFileName, row.readBack);
        EXPECT_EQ(result.DestinationFileName, "/tmp/T/pc-1.txt");
    }
}

TEST(DownloadMessage, MissingPairsReadEmpty)
{
    // A missing pair, an empty value and a number that cannot be read all give the default. Here
    // abc is no number, and 99999999999 is beyond 32 bits, so both fields read as if they had not
    // been sent.
    const QString texts[] = {"", "GET", "GOT", "GET Type=", "GOT StoryReference=abc SourceFileSize=99999999999"};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const DownloadMessage read = DownloadMessage::Read(text);
        expectSame(read, DownloadMessage());
    }
}

} // namespace
