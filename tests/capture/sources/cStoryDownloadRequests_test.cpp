// The requests a story sends the web downloader, as a stand-in downloader receives them.
#include "StandInDownloader.h"

#include "capture/config/cSourceAudio.h"
#include "capture/frame/DownloadNames.h"
#include "capture/sources/cStoryDownloadRequests.h"
#include "common/ParameterText.h"
#include "common/SystemFunctions.h"
#include "TestHome.h"

#include <gtest/gtest.h>

namespace {

// These cases check what a story asks of the web downloader: first the names alone, then whole
// requests as a downloader of the test's own receives them. The kind of request follows from the
// start of the audio path: an HTTP path gives WEB requests, an FTP path gives FTP requests with a
// user name and password, and a local folder gives none. Each sending case waits for its
// downloader to be ready, sends, and then compares the requests received and the lines logged.
TEST(StoryDownloadRequestNames, SourceNamesAndLocalExtensions)
{
    // A slash is added only when neither side brings one, and a double one is kept: "news/" and
    // "/a.wav" give "news//a.wav".
    const std::tuple<const char *, const char *, const char *> joins[] = {
        {"ftp://host/news", "a.wav", "ftp://host/news/a.wav"},
        {"ftp://host/news/", "a.wav", "ftp://host/news/a.wav"},
        {"ftp://host/news/", "/a.wav", "ftp://host/news//a.wav"},
        {"ftp://host/news", "/a.wav", "ftp://host/news/a.wav"},
    };
    for (const auto &[path, name, joined] : joins)
        EXPECT_EQ(cStoryDownloadRequests::JoinedSourceName(QLatin1String(path), QLatin1String(name)),
                  QLatin1String(joined));

    // A remote name lends the local file at most a short plain extension.
    const std::pair<const char *, const char *> extensions[] = {
        {"clip.wav", "wav"},
        {"Pics/photo.JPEG", "JPEG"},
        {"GetAudio.aspx?f=a.mp3", "mp3"},
        {"evil.wav/../../etc", ""},
        {"x.a b", ""},
        {"x.verylongext", ""},
        {"noextension", ""},
        {"x.w\u00e4v", ""},
    };
    for (const auto &[name, extension] : extensions) {
        SCOPED_TRACE(name);
        // The extension is what follows the last dot, if it is short and plain.
        // "GetAudio.aspx?f=a.mp3" gives "mp3", while "evil.wav/../../etc" would give "/etc", whose
        // slash rules it out, so no path can get into the local name.
        EXPECT_EQ(safeDownloadExtension(QString::fromUtf8(name)), QLatin1String(extension));
    }
}

TEST(StoryDownloadRequestSending, RequestsArriveInOrderWithTheirPairs)
{
    StandInDownloader downloader;
    ASSERT_TRUE(downloader.ready());
    const QString temp = testsupport::makeScratchFolder("temp");
    cSourceAudio audio;
    // Only the audio rule is set. The image is still expected under "GetAttachment.aspx?f=", which
    // this case does not configure.
    audio.ModAudioFileFilename.SetRawPrefix(QStringLiteral("GetAudio.aspx?f="));
    audio.AudioPath = QStringLiteral("HTTP://127.0.0.1/media");
    QStringList log;
    const cStoryDownloadRequests requests(audio, temp, 77, [&log](const QString &line, qint32, qint32) { log << line; });

    requests.RequestImage(12, QStringLiteral("p.jpg"));
    requests.RequestAudio(12, QStringLiteral("a.mp3"));
    requests.SendConfirmation(QString());
    // The requests object was made before this change and must follow it: with a local folder as
    // path the next two calls send nothing, so five calls make three requests.
    audio.AudioPath = QStringLiteral("/srv/local/folder");
    requests.RequestImage(12, QStringLiteral("q.jpg"));
    requests.RequestAudio(12, QStringLiteral("b.mp3"));

    const QStringList got = downloader.requests();
    ASSERT_EQ(got.size(), 3);
    const QString prefix = temp + '/' + SystemFunctions::MachineName() + '-';
    struct Expected
    {
        const char *reference;
        const char *source;
        const char *extension;
    };
    const Expected expected[] = {
        {"WEBATTACH", "HTTP://127.0.0.1/media/GetAttachment.aspx?f=p.jpg", ".jpg"},
        {"WEBAUDIO", "HTTP://127.0.0.1/media/GetAudio.aspx?f=a.mp3", ".mp3"},
        {"NEWSMLCONFIRM", "", ""},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].reference);
        const QString &request = got.at(i);
        EXPECT_TRUE(request.startsWith(QStringLiteral("GET Reference=") + QLatin1String(expected[i].reference)));
        EXPECT_EQ(GetParameterValue(request, QStringLiteral("Type")), QStringLiteral("HTTP"));
        EXPECT_EQ(GetParameterValue(request, QStringLiteral("SourceFileName")), QLatin1String(expected[i].source));
        const QString destination = GetParameterValue(request, QStringLiteral("DestinationFileName"));
        EXPECT_TRUE(destination.startsWith(prefix)) << destination.toStdString();
        if (*expected[i].extension)
            EXPECT_TRUE(destination.endsWith(QLatin1String(expected[i].extension)));
        // A request only names its destination; making the file is left to the downloader.
        EXPECT_FALSE(QFileInfo::exists(destination));
    }
    EXPECT_EQ(GetParameterValue(got.at(0), QStringLiteral("StoryReference")), QStringLiteral("12"));
    EXPECT_FALSE(got.at(2).contains(QStringLiteral("StoryReference")));
    // Three requests leave two lines, and the image's comes first.
    EXPECT_EQ(log.size(), 2);
    EXPECT_TRUE(log.value(0).startsWith(QStringLiteral("Requesting image file via HTTP from Pagewick GET ")));
}

TEST(StoryDownloadRequestSending, FtpRequestsLogNoPassword)
{
    StandInDownloader downloader;
    ASSERT_TRUE(downloader.ready());
    cSourceAudio audio;
    audio.AudioPath = QStringLiteral("FTP://127.0.0.1/news/");
    audio.FTPUsername = QStringLiteral("desk");
    // A blank and a quotation mark in the password would show a log that cuts it at the first of
    // either.
    audio.FTPPassword = QStringLiteral("pa ss\"word");
    QStringList log;
    const cStoryDownloadRequests requests(audio, testsupport::makeScratchFolder("temp"), 0,
                                          [&log](const QString &line, qint32, qint32) { log << line; });
    requests.RequestImage(5, QStringLiteral("/p.png"));
    requests.RequestAudio(5, QStringLiteral("a.wav"));

    const QStringList got = downloader.requests();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(GetParameterValue(got.at(0), QStringLiteral("Reference")), QStringLiteral("FTPATTACH"));
    // The path ends in a slash and the name begins with one; both stay in the source name.
    EXPECT_EQ(GetParameterValue(got.at(0), QStringLiteral("SourceFileName")), QStringLiteral("FTP://127.0.0.1/news//p.png"));
    EXPECT_EQ(GetParameterValue(got.at(1), QStringLiteral("Reference")), QStringLiteral("FTPAUDIO"));
    EXPECT_EQ(GetParameterValue(got.at(1), QStringLiteral("Username")), QStringLiteral("desk"));
    EXPECT_EQ(GetParameterValue(got.at(1), QStringLiteral("PassiveMode")), QStringLiteral("0"));
    // The downloader needs the password, so the request must carry it; only the log leaves it out.
    EXPECT_TRUE(got.at(1).contains(QStringLiteral("Password=")));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log.at(0).startsWith(QStringLiteral("Requesting image file via FTP from Pagewick ")));
    EXPECT_TRUE(log.at(1).startsWith(QStringLiteral("Requesting audio file via FTP from Pagewick ")));
    for (const QString &line : log) {
        EXPECT_TRUE(line.contains(QStringLiteral("Username=desk")));
        // The password stands between the user name and this pair in a request, so finding both
        // shows that it was taken out of the middle and the line was not just cut short.
        EXPECT_TRUE(line.contains(QStringLiteral("PassiveMode=0")));
        EXPECT_FALSE(line.contains(QStringLiteral("Password")));
        EXPECT_FALSE(line.contains(QStringLiteral("pa ss")));
    }
}

} // namespace
