// The download request and result messages, and the texts the downloader shows and logs of a request.
#include <gtest/gtest.h>

#include "common/ParameterText.h"
#include "downloader/DownloadMessages.h"

namespace {

TEST(DownloadMessagesRequest, ReadsEveryPairOfARequest)
{
    const QString text = QStringLiteral(
        "get Type=ftp Reference=\"idx 7\" StoryReference=42 SourceFileName=ftp://host/news/a.txt "
        "DestinationFileName=/tmp/T/a.txt LinkedSourceFileName=ftp://host/news/a.wav "
        "LinkedDestinationFileName=/tmp/T/a.wav Username=editor Password=pw PassiveMode=1");
    ASSERT_TRUE(IsDownloadRequest(text));
    const DownloadItem item = ReadDownloadRequest(text, 77);
    EXPECT_EQ(item.Type, "ftp");
    EXPECT_EQ(item.Reference, "idx 7");
    EXPECT_EQ(item.StoryReference, 42);
    EXPECT_EQ(item.SourceFileName, "ftp://host/news/a.txt");
    EXPECT_EQ(item.DestinationFileName, "/tmp/T/a.txt");
    EXPECT_EQ(item.LinkedSourceFileName, "ftp://host/news/a.wav");
    EXPECT_EQ(item.LinkedDestinationFileName, "/tmp/T/a.wav");
    EXPECT_EQ(item.Username, "editor");
    EXPECT_EQ(item.Password, "pw");
    EXPECT_TRUE(item.PassiveMode);
    EXPECT_EQ(item.RequesterWindow, 77);
    EXPECT_EQ(item.SourceFileSize, 0);
    EXPECT_TRUE(item.SourceFileLastWriteTime.isEmpty());
}

TEST(DownloadMessagesRequest, NumbersReadAsTheirLeadingValue)
{
    struct Case
    {
        const char *value;
        bool passive;
        qint32 storyReference;
    };
    const Case cases[] = {
        {"-1", true, -1}, {"1", true, 1}, {"0", false, 0}, {"", false, 0}, {"yes", false, 0},
        {"12abc", true, 12}, {"99999999999", true, 0},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.value);
        const QString value = QString::fromLatin1(row.value);
        const DownloadItem item = ReadDownloadRequest("GET Type=HTTP PassiveMode=" + value + " StoryReference=" + value, 1);
        EXPECT_EQ(item.PassiveMode, row.passive);
        EXPECT_EQ(item.StoryReference, row.storyReference);
    }
}

TEST(DownloadMessagesRequest, OnlyGetIsARequestAndQuotedTextSuppliesNoPair)
{
    EXPECT_TRUE(IsDownloadRequest("GET"));
    EXPECT_TRUE(IsDownloadRequest("Get Type=HTTP"));
    EXPECT_FALSE(IsDownloadRequest("GOT Type=HTTP"));
    EXPECT_FALSE(IsDownloadRequest("GETX Type=HTTP"));
    EXPECT_FALSE(IsDownloadRequest(""));
    // A reference that came from outside cannot name another destination.
    const DownloadItem item =
        ReadDownloadRequest("GET Reference=\"x DestinationFileName=/etc/passwd\" DestinationFileName=/tmp/a", 1);
    EXPECT_EQ(item.DestinationFileName, "/tmp/a");
}

TEST(DownloadMessagesResult, CarriesThePairsInOrder)
{
    DownloadItem item;
    item.Type = "FTP";
    item.Reference = "story 1";
    item.StoryReference = 0;
    item.SourceFileSize = 12;
    item.SourceFileName = "127.0.0.1:2121/news/a.txt";
    item.DestinationFileName = "/tmp/T/a.txt";
    item.SourceFileLastWriteTime = "30000000$-5";
    item.LinkedSourceFileSize = 3;
    item.LinkedSourceFileName = "127.0.0.1:2121/news/a.wav";
    item.LinkedDestinationFileName = "/tmp/T/a.wav";
    item.LinkedSourceFileLastWriteTime = "1$2";
    EXPECT_EQ(BuildDownloadResult(item, false),
              "GOT Type=FTP Reference=\"story 1\" SourceFileSize=12 SourceFileName=127.0.0.1:2121/news/a.txt "
              "DestinationFileName=/tmp/T/a.txt SourceFileLastWriteTime=30000000$-5");
    item.StoryReference = 9;
    const QString linked = BuildDownloadResult(item, true);
    EXPECT_EQ(linked,
              "GOT Type=FTP Reference=\"story 1\" StoryReference=9 SourceFileSize=12 "
              "SourceFileName=127.0.0.1:2121/news/a.txt DestinationFileName=/tmp/T/a.txt "
              "SourceFileLastWriteTime=30000000$-5 LinkedSourceFileSize=3 LinkedSourceFileName=127.0.0.1:2121/news/a.wav "
              "LinkedDestinationFileName=/tmp/T/a.wav LinkedSourceFileLastWriteTime=1$2");
    EXPECT_EQ(GetParameterValue(linked, "Reference"), "story 1");
}

TEST(DownloadMessagesResult, LastWriteTimeIsTwoSignedHalves)
{
    EXPECT_EQ(LastWriteTimeText(0), "0$0");
    EXPECT_EQ(LastWriteTimeText((qint64(7) << 32) | 5), "7$5");
    EXPECT_EQ(LastWriteTimeText((qint64(30000000) << 32) | 0x80000000LL), "30000000$-2147483648");
    EXPECT_EQ(LastWriteTimeText((qint64(1) << 32) | 0xFFFFFFFFLL), "1$-1");
}

TEST(DownloadMessagesDisplay, PendingLinesAndCaptions)
{
    struct Case
    {
        const char *type;
        const char *source;
        const char *linked;
        const char *line;
        const char *caption;
    };
    const Case cases[] = {
        {"HTTP", "http://news.example/feeds/today/index.xml", "", "http://news.example/.../index.xml",
         " http://news.example/feeds/today/index.xml"},
        {"HTTP", "HTTP://news.example", "", "HTTP://news.example", " HTTP://news.example"},
        {"HTTP", "https://news.example/a/b.xml", "", "https://news.example/a/b.xml", " https://news.example/a/b.xml"},
        {"HTTP", "http://user:secret@news.example/a/b.xml", "", "http://news.example/.../b.xml",
         " http://news.example/a/b.xml"},
        {"FTP", "host/news/story.txt", "host/news/story.wav", "host/news/story.txt + .wav",
         " host/news/story.txt + .wav"},
        {"FTP", "host/news/story.txt", "host/audio/clip.mp3", "host/news/story.txt + clip.mp3",
         " host/news/story.txt + clip.mp3"},
        {"FTPDELETE", "host/news/story.txt", "", "Del:host/news/story.txt", " host/news/story.txt"},
        {"ftpdelete", "host/news/story.txt", "", "host/news/story.txt", " host/news/story.txt"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.source);
        DownloadItem item;
        item.Type = row.type;
        item.SourceFileName = row.source;
        item.LinkedSourceFileName = row.linked;
        EXPECT_EQ(PendingLine(item), row.line);
        EXPECT_EQ(CurrentDownloadCaption(item), row.caption);
    }
}

TEST(DownloadMessagesDisplay, LoggedTextsHoldNoSecret)
{
    EXPECT_EQ(AddressForLog("ftp://editor:pw@host/a.txt and http://u@h/x"), "ftp://host/a.txt and http://h/x");
    EXPECT_EQ(AddressForLog("line\r\nforged"), "line??forged");
    EXPECT_EQ(RequestTextForLog("GET Type=FTP Password=s3cret Username=editor"), "GET Type=FTP Password= Username=editor");
    EXPECT_EQ(RequestTextForLog("GET Password=\"with blank\" Type=FTP"), "GET Password= Type=FTP");
    EXPECT_EQ(RequestTextForLog("GET SourceFileName=https://u:p@h/x"), "GET SourceFileName=https://h/x");
}

// Remote names are outside text: whatever they hold, the password the downloader reads never reaches the log.
TEST(DownloadMessagesDisplay, APasswordIsLeftOutWhateverTheOtherValuesHold)
{
    struct Case
    {
        const char *name;
        QString request;
        QString logged;
    };
    const Case cases[] = {
        {"a quoted name ending in the key", "GET SourceFileName=\"h/a Password=\" Password=\"my secret\" Type=FTP",
         "GET SourceFileName=\"h/a Password=\" Password= Type=FTP"},
        {"a quoted name holding a whole pair", "GET SourceFileName=\"h/a Password=x y\" Password=top-secret",
         "GET SourceFileName=\"h/a Password=x y\" Password="},
        {"the key in another letter case", "GET PASSWORD=\"a b\" password=c",
         "GET PASSWORD= password="},
        {"a quote left open", "GET Type=FTP Password=\"never closed secret", "GET Type=FTP Password="},
        {"a key that only ends in Password", "GET OldPassword=kept Password=gone", "GET OldPassword=kept Password="},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const QString logged = RequestTextForLog(row.request);
        EXPECT_EQ(logged, row.logged);
        const QString read = GetParameterValue(row.request, "Password", "=", false, " ");
        if (!read.isEmpty()) {
            EXPECT_FALSE(logged.contains(read)) << read.toStdString();
        }
    }
}

} // namespace
