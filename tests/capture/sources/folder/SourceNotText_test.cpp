// Files that are not text in a story folder without a file-name filter, local or on a loopback FTP server:
// each is set aside at once with one log line and never filed as a story; a story in UTF-16 with its mark
// is filed; audio that goes with a story leaves the server only once it is in a cart.
#include "../SourceDownloadFixture.h"

#include "../StoryFileBytes.h"

#include "capture/sources/StoryFileContent.h"
#include "common/FileFunctions.h"
#include "platform/sql/DbConnection.h"
#include "shared/cFTP.h"
#include "tests/audio/AudioTestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>

using capturetest::debugLog;
using capturetest::occurrences;
using capturetest::waitFor;

namespace {

const QByteArray kStory = "Bridge reopens\r\nThe council approves the repairs after a long debate in the chamber.\r\n";

class SourceNotTextTest : public SourceDownloadFixture
{
protected:
    // Every story's title, as filed.
    QStringList titles()
    {
        QStringList found;
        const auto connection = database().ADOConnection();
        auto rows = connection ? connection->query("SELECT [Title] FROM [Stories] ORDER BY [Reference]") : std::nullopt;
        for (; rows && !rows->eof(); rows->moveNext())
            found << rows->value(0).toString();
        return found;
    }

    // A check of the story folder and its queued steps.
    bool checkNow()
    {
        text().StoryCheckInterval = 0;
        source->Polling().tmrCheckStoryIndex_Timer();
        return waitFor([this] { return !source->StepsPending(); }, 60000);
    }

    // The first line of every story file is its title, taken up to the line feed.
    void titleToTheLineFeed()
    {
        text().Title.Start = 1;
        text().Title.SetRawSuffix(QStringLiteral("{0A}"));
        text().Body.Start = 1;
    }
};

} // namespace

TEST_F(SourceNotTextTest, ALocalStoryFolderFilesItsStoriesAndSetsAsideWhatIsNotText)
{
    const QString wire = text().StoryPath;
    ASSERT_FALSE(wire.isEmpty());
    titleToTheLineFeed();
    // The audio folder is the story folder, and its MP3 goes with the story of its name.
    source->SourceConfig()->AutoAssignAudioToStories = true;
    text().StoryLinkedAudioExtensions = "mp3";
    audio().AudioPath = wire;
    ASSERT_TRUE(testsupport::writeFile(wire + "/bridge.txt", kStory));
    ASSERT_TRUE(audiotest::encodeFile(wire + "/bridge.mp3", "mp3", "libmp3lame", 44100, 1,
                                      audiotest::makeSignal(44100, 1, {{1.0, 30}})));
    ASSERT_TRUE(testsupport::writeFile(wire + "/photo.jpg", capturetest::pictureBytes("JPG", QSize(16, 16), Qt::darkGreen)));
    const QString utf16Title = QString::fromUtf8("Z\xC3\xBCrich floods");
    ASSERT_TRUE(testsupport::writeFile(wire + "/wide.txt",
                                       capturetest::utf16Text(utf16Title + "\r\nThe river rose a metre overnight in the old town.\r\n", false)));
    const QStringList before = titles();

    const QString line = "Set aside (Not a text file (JPEG picture)): " + wire + "/photo.jpg";
    for (int check = 1; check <= 2; ++check) {
        SCOPED_TRACE(check);
        ASSERT_TRUE(checkNow());
        QStringList filed = titles().mid(before.size());
        filed.sort();
        EXPECT_EQ(filed, QStringList({"Bridge reopens", utf16Title})) << "the title keeps no carriage return";
        EXPECT_EQ(occurrences(debugLog(), line), 1);
    }
    const QString base = FileFunctions::PathWithoutExtension(source->SlotFile());
    EXPECT_FALSE(QFile::exists(wire + "/photo.jpg"));
    EXPECT_TRUE(QFile::exists(base + "-SetAside/photo.jpg"));
    EXPECT_TRUE(QFile::exists(wire + "/bridge.mp3")) << "the story's audio stays beside its story";
    EXPECT_TRUE(capturetest::readAll(base + "-SetAside.txt").contains("photo.jpg\tNot a text file (JPEG picture)"));
}

TEST_F(SourceNotTextTest, AnFtpStoryFolderSetsAsideItsAudioAndDeletesLinkedAudioOnlyOnceInACart)
{
    ASSERT_NO_FATAL_FAILURE(useFtpStoryServer());
    titleToTheLineFeed();
    text().DeleteAfterImport = true;
    source->SourceConfig()->AutoAssignAudioToStories = true;
    text().StoryLinkedAudioExtensions = "mp3";
    ASSERT_TRUE(QDir().mkpath(root + "/news"));
    const QString mp3 = testsupport::makeScratchFolder("encoded") + "/clip.mp3";
    ASSERT_TRUE(audiotest::encodeFile(mp3, "mp3", "libmp3lame", 44100, 1, audiotest::makeSignal(44100, 1, {{1.0, 30}})));
    ASSERT_TRUE(testsupport::writeFile(root + "/news/bridge.txt", kStory));
    // The story's MP3 is broken: its start is a tag, and nothing of the audio behind it came.
    ASSERT_TRUE(testsupport::writeFile(root + "/news/bridge.mp3", QByteArray("ID3\x04\0\0\0\0\0\x7F", 10) + QByteArray(60, '\0')));
    ASSERT_TRUE(QFile::copy(mp3, root + "/news/orphan.mp3"));
    const QStringList before = titles();
    const QHash<QString, QString> times = remoteTimes("/news");
    ASSERT_EQ(times.size(), 3);

    // The downloader's part: each file asked for is fetched from the server and its result sent.
    const auto answerRequests = [&] {
        QStringList asked;
        for (const QString &request : downloader.requests()) {
            const QString name = pairOf(request, "SourceFileName");
            const QString path = name.mid(host.size());
            asked << pairOf(request, "Reference") + " " + path;
            const QString copy = pairOf(request, "DestinationFileName");
            EXPECT_TRUE(QFile::copy(root + path, copy));
            Pairs more{{"SourceFileLastWriteTime", times.value(path)}};
            if (!pairOf(request, "StoryReference").isEmpty())
                more.push_back({"StoryReference", pairOf(request, "StoryReference")});
            const QString linked = pairOf(request, "LinkedSourceFileName");
            if (!linked.isEmpty()) {
                const QString linkedCopy = pairOf(request, "LinkedDestinationFileName");
                EXPECT_TRUE(QFile::copy(root + linked.mid(host.size()), linkedCopy));
                more.insert(more.end(), {{"LinkedSourceFileName", linked},
                                         {"LinkedDestinationFileName", linkedCopy},
                                         {"LinkedSourceFileLastWriteTime", times.value(linked.mid(host.size()))}});
            }
            answer(pairOf(request, "Reference"), name, copy, more);
        }
        asked.sort();
        return asked;
    };
    listRemoteFilesOnce();
    ASSERT_TRUE(checkNow());
    EXPECT_EQ(answerRequests(), QStringList({"FTPSTORY /news/bridge.txt", "FTPSTORY /news/orphan.mp3"}))
        << "the story's own audio is asked for with it, never as a story";
    // The story's audio is asked for again alone, until it is in a cart or set aside; the file set aside
    // is not asked for again.
    ASSERT_TRUE(checkNow());
    EXPECT_EQ(answerRequests(), QStringList({"FTPAUDIO /news/bridge.mp3"}));

    EXPECT_EQ(titles().mid(before.size()), QStringList({"Bridge reopens"}));
    EXPECT_FALSE(QFile::exists(root + "/news/bridge.txt")) << "the filed story left the server";
    EXPECT_TRUE(QFile::exists(root + "/news/bridge.mp3")) << "broken audio without a cart stays on the server";
    EXPECT_TRUE(QFile::exists(root + "/news/orphan.mp3")) << "what is set aside stays on the server";
    QFile encoded(mp3);
    ASSERT_TRUE(encoded.open(QIODevice::ReadOnly));
    const QString kind = notTextKind(encoded.readAll());
    ASSERT_FALSE(kind.isEmpty());
    EXPECT_EQ(occurrences(debugLog(), "Set aside (Not a text file (" + kind + ")): " + host + "/news/orphan.mp3"), 1);
}
