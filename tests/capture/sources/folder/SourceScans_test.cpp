// Story and audio folder scans of a source: folder trees written by the test and trees on a loopback
// FTP server, files taken once and remembered across restarts, files still being written left for the
// next tick, linked audio (the polling timers that start the scans: ../polling/SourcePolling_test.cpp).
#include "../CheckStops.h"
#include "../SourceDownloadFixture.h"
#include "../SourceLocalScanTest.h"

#include "LoopbackServer.h"
#include "capture/sources/folder/SourceFolderChecks.h"
#include "platform/registry/Registry.h"
#include "shared/cFTP.h"
#include "tests/audio/AudioTestFiles.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <map>

using capturetest::SourceLocalScanTest;
using capturetest::debugLog;
using capturetest::occurrences;
using capturetest::tickAndWait;
using capturetest::writeSourceSlot;

namespace {

// Holds an advisory lock on a file, as a program that is still writing it does.
class HeldOpen
{
public:
    // The file must exist before: without O_CREAT a missing one is not made, the descriptor stays
    // negative and no lock is held. The lock call waits until the lock is free.
    explicit HeldOpen(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~HeldOpen() { release(); }
    // Closing the descriptor gives up the lock, as no other descriptor shares this opening of the
    // file. Setting it to -1 lets the destructor run after an explicit release without closing a
    // number that may by then belong to another file.
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    // Negative while nothing is held. The class declares no copy rules, so an object must not be
    // copied: both copies would close the same descriptor.
    int m_fd;
};

// The scan only lists, the tick files what it finds and remembers it, and a restart then has to
// read that memory back from disk.
TEST_F(SourceLocalScanTest, NewFilesAreTakenOnceAndRememberedAcrossRestarts)
{
    configure();
    write("AP0001.txt");
    write("Sub/AP0002.TXT");
    write("ap0003.txt");
    write("Archive/AP0004.txt");
    write("Sub/archive/AP0005.txt");
    write("Sub/Deeper/AP0006.txt");
    cSourceRunner *source = start();
    ASSERT_TRUE(source);
    // Left out are ap0003.txt, whose prefix is in small letters, and the files under Archive and
    // archive, at the top and one level down. The extension .TXT in capitals does not keep a file
    // out.
    EXPECT_EQ(scan(*source), QStringList({"AP0001.txt", "Sub/AP0002.TXT", "Sub/Deeper/AP0006.txt"}));

    tickAndWait(*source, &SourcePolling::tmrCheckStoryIndex_Timer);
    EXPECT_EQ(program.recentCount(source), 3);
    // The three files still lie in the folder, so an empty list here comes from the processed
    // list, not from files that went away.
    EXPECT_TRUE(scan(*source).isEmpty());
    ASSERT_TRUE(program.stop());

    source = start();
    ASSERT_TRUE(source);
    EXPECT_TRUE(scan(*source).isEmpty());
    // A file written again is new again.
    QFile rewritten(wire + "/AP0001.txt");
    ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
    // Only the time changes, not the text. The key of a processed file starts with its write time,
    // so an hour's difference gives a key that the list does not hold.
    ASSERT_TRUE(rewritten.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    rewritten.close();
    EXPECT_EQ(scan(*source), QStringList({"AP0001.txt"}));
}

// Keys in local time would change with the zone or the season, and files already taken would look
// new.
TEST_F(SourceLocalScanTest, KeysHoldTheWriteTimeInUtcWhateverTheZone)
{
    configure();
    const QString path = write("AP0001.txt");
    // Half an hour after the clocks go forward in London. The same moment reads 02:30 there and
    // 21:30 on 28 March in New York, so a key built from local time would differ in both zones.
    const QDateTime written(QDate(2026, 3, 29), QTime(1, 30, 0), Qt::UTC);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    file.close();
    const QString expected = "2026-03-29T01:30:00$" + path;
    for (const char *zone : {"UTC", "Europe/London", "America/New_York"}) {
        SCOPED_TRACE(zone);
        // The C library keeps the zone it has read, so tzset must follow each change of TZ for the
        // new zone to count.
        qputenv("TZ", zone);
        tzset();
        EXPECT_EQ(SourceFolderChecks::GetProcessedFileKey(path), expected);
    }
    // A missing file has no write time; its key is the bare path, without a time or the dollar
    // sign.
    EXPECT_EQ(SourceFolderChecks::GetProcessedFileKey(wire + "/missing.txt"), wire + "/missing.txt");
}

TEST_F(SourceLocalScanTest, FileStillBeingWrittenWaitsForTheNextTick)
{
    configure();
    const QString busy = write("AP0001.txt");
    cSourceRunner *source = start();
    ASSERT_TRUE(source);
    // The lock is held in the test's own process, yet it still counts against the program: flock
    // locks belong to one opening of a file, and another opening is refused even in the same
    // process.
    HeldOpen writer(busy);
    tickAndWait(*source, &SourcePolling::tmrCheckStoryIndex_Timer);
    EXPECT_EQ(program.recentCount(source), 0);
    // Being passed over must leave no key behind, or the file would never be taken once its writer
    // is done.
    EXPECT_FALSE(source->SourceConfig()->TextConfiguration().AlreadyProcessedStory(SourceFolderChecks::GetProcessedFileKey(busy)));
    writer.release();
    // Without this the second tick would come before the check interval is over and would end
    // without looking at the folder.
    source->SourceConfig()->TextConfiguration().StoryCheckInterval = 0;
    tickAndWait(*source, &SourcePolling::tmrCheckStoryIndex_Timer);
    EXPECT_EQ(program.recentCount(source), 1);
}

TEST_F(SourceLocalScanTest, EveryLinkedAudioFileOfAStoryIsImported)
{
    configure([&](cSourceConfig &config) {
        config.AutoAssignAudioToStories = true;
        config.TextConfiguration().StoryLinkedAudioExtensions = "wav,mp3";
        config.AudioConfiguration().AudioPath = sound;
    });
    write("AP0001.txt");
    ASSERT_TRUE(audiotest::writeTone(sound + "/AP0001.wav", 44100, 2, {{1.0, 30}}));
    ASSERT_TRUE(audiotest::encodeFile(sound + "/AP0001.mp3", "mp3", "libmp3lame", 44100, 1,
                                      audiotest::makeSignal(44100, 1, {{1.0, 30}})));
    cSourceRunner *source = start();
    ASSERT_TRUE(source);
    tickAndWait(*source, &SourcePolling::tmrCheckStoryIndex_Timer);
    // One story and its two audio files: 1 + 2 = 3. The two cart lines in the news log confirm
    // that both audio files were imported and not merely listed.
    EXPECT_EQ(program.recentCount(source), 3);
    EXPECT_EQ(occurrences(capturetest::newsLog(), "Added Cart "), 2);
    // Linked audio goes on the audio list, not the story list, so that a scan of the audio folder
    // does not take it a second time.
    for (const char *file : {"/AP0001.wav", "/AP0001.mp3"})
        EXPECT_TRUE(source->SourceConfig()->AudioConfiguration().AlreadyProcessedAudio(
            SourceFolderChecks::GetProcessedFileKey(sound + file)))
            << file;
}

// A locked file between two finished ones must hold up neither of them, and must not be remembered
// itself.
TEST_F(SourceLocalScanTest, AudioFolderTakesWhatIsCompleteAndLeavesTheRest)
{
    configure([&](cSourceConfig &config) {
        config.TextConfiguration().SourceType = 0;
        config.AudioConfiguration().SourceType = 2;
        config.AudioConfiguration().AudioPath = sound;
        config.AudioConfiguration().AudioCheckInterval = 60;
    });
    for (const char *name : {"/one.wav", "/two.wav", "/three.wav"})
        ASSERT_TRUE(audiotest::writeTone(sound + name, 44100, 1, {{1.0, 30}}));
    cSourceRunner *source = start();
    ASSERT_TRUE(source);
    HeldOpen writer(sound + "/two.wav");
    tickAndWait(*source, &SourcePolling::tmrScanAudioFiles_Timer);
    const cSourceAudio &audio = source->SourceConfig()->AudioConfiguration();
    for (const auto &[name, taken] : {std::pair("/one.wav", true), std::pair("/two.wav", false), std::pair("/three.wav", true)})
        EXPECT_EQ(audio.AlreadyProcessedAudio(SourceFolderChecks::GetProcessedFileKey(sound + name)), taken) << name;
    // The timer keeps its short period of 2000 ms although the check interval is set to 60. Ticks
    // therefore come more often than scans, and the tick itself decides whether enough time has
    // passed.
    EXPECT_EQ(source->Polling().AudioTimer().interval(), 2000);
    // The next scan waits for the check interval.
    writer.release();
    tickAndWait(*source, &SourcePolling::tmrScanAudioFiles_Timer);
    // The lock is gone by now, so only the interval can have kept two.wav out; the log line below
    // confirms that this was the reason.
    EXPECT_FALSE(audio.AlreadyProcessedAudio(SourceFolderChecks::GetProcessedFileKey(sound + "/two.wav")));
    EXPECT_EQ(occurrences(debugLog(), "S01-Exit ScanAudioFiles_Timer as not waited long enough"), 1);
}

// Story and audio folders on a loopback FTP server, fetched through the stand-in downloader.
class SourceFtpScanTest : public FtpStorySourceFixture
{
protected:
    // A fatal failure in the base class's SetUp returns only from that function, so it has to be
    // asked for here before the source is used.
    void SetUp() override
    {
        FtpStorySourceFixture::SetUp();
        if (HasFatalFailure())
            return;
        text().ModStoryFileFilename.SetRawSuffix(".TXT");
        // Reading the requests also empties them, so what the set-up caused does not show up in a
        // test's own list.
        downloader.requests();
    }

    // The failed assertion leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. Audio names get the story text too: in these tests the files are
    // listed by name and their content is not played.
    void remote(const QString &path) { ASSERT_TRUE(testsupport::writeFile(root + path, capturetest::kScanStory)); }

    // Each request as "REFERENCE source [+ linked source]".
    QStringList requests()
    {
        QStringList lines;
        for (const QString &request : downloader.requests()) {
            QString line = pairOf(request, "Reference") + " " + pairOf(request, "SourceFileName");
            if (!pairOf(request, "LinkedSourceFileName").isEmpty())
                line += " + " + pairOf(request, "LinkedSourceFileName");
            lines << line;
        }
        // Sorted, so that tests compare which files were asked for and not the order in which the
        // server listed them.
        lines.sort();
        return lines;
    }

};

TEST_F(SourceFtpScanTest, StoriesWithEveryLinkedAudioFileAndWholeNames)
{
    source->SourceConfig()->AutoAssignAudioToStories = true;
    text().StoryLinkedAudioExtensions = "wav,mp3";
    for (const char *path : {"/news/A.TXT", "/news/A.wav", "/news/a.mp3", "/news/B:1.txt", "/news/notes.doc", "/news/sub/C.TXT"})
        ASSERT_NO_FATAL_FAILURE(remote(path));
    listRemoteFilesOnce();
    source->Polling().tmrCheckStoryIndex_Timer();
    // The first linked file, A.wav, travels in its story's request, and the second, a.mp3, gets a
    // request of its own; its small letter does not part it from A.TXT. The colon in B:1.txt
    // survives whole, and notes.doc fails the suffix filter.
    EXPECT_EQ(requests(), QStringList({"FTPAUDIO " + host + "/news/a.mp3",
                                       "FTPSTORY " + host + "/news/A.TXT + " + host + "/news/A.wav",
                                       "FTPSTORY " + host + "/news/B:1.txt", "FTPSTORY " + host + "/news/sub/C.TXT"}));
    EXPECT_FALSE(debugLog().contains("s3cret"));

}

// Both files are asked for, but only A is answered, so the next check must tell a filed file from
// one merely requested.
TEST_F(SourceFtpScanTest, FileFetchedAndFiledIsNotAskedForAgain)
{
    ASSERT_NO_FATAL_FAILURE(remote("/news/A.TXT"));
    ASSERT_NO_FATAL_FAILURE(remote("/news/B.TXT"));
    listRemoteFilesOnce();
    source->Polling().tmrCheckStoryIndex_Timer();
    QString destination;
    for (const QString &request : downloader.requests())
        if (pairOf(request, "SourceFileName") == host + "/news/A.TXT")
            destination = pairOf(request, "DestinationFileName");
    ASSERT_FALSE(destination.isEmpty());

    // The downloader reports the listing's time, as the scan reads it.
    const QString time = remoteTimes("/news").value("/news/A.TXT");
    // The test plays the downloader: the bytes must lie at the destination named in the request
    // before the result is sent, because the source files the story from there.
    ASSERT_TRUE(testsupport::writeFile(destination, capturetest::kScanStory));
    answer("FTPSTORY", host + "/news/A.TXT", destination, {{"SourceFileLastWriteTime", time}});
    EXPECT_EQ(recentTitles().size(), 1);

    text().StoryCheckInterval = 0;   // the result put the next check an interval away
    source->Polling().tmrCheckStoryIndex_Timer();
    // B was asked for and never arrived, so it is asked for again; a request alone does not mark a
    // file as taken.
    EXPECT_EQ(requests(), QStringList({"FTPSTORY " + host + "/news/B.TXT"}));
}

// The story login is set to another name, so a request that borrowed it would show in the Username
// check.
TEST_F(SourceFtpScanTest, AudioFolderIsAskedForWithTheAudioLogin)
{
    for (const char *path : {"/media/a.wav", "/media/b.mp3", "/media/sub/c.wav"})
        ASSERT_NO_FATAL_FAILURE(remote(path));
    audio().SourceType = 2;
    audio().AudioPath = QStringLiteral("FTP://localhost:%1/media").arg(server->port());
    audio().FTPUsername = "editor";
    audio().FTPPassword = "s3cret";
    audio().FTPPassiveMode = true;
    audio().ModAudioFileFilename.SetRawSuffix(".WAV");
    text().FTPUsername = "stories";
    listRemoteFilesOnce(true);
    source->Polling().tmrScanAudioFiles_Timer();
    const QString audioHost = QStringLiteral("localhost:%1").arg(server->port());
    const QStringList sent = downloader.requests();
    QStringList lines;
    for (const QString &request : sent) {
        lines << pairOf(request, "Reference") + " " + pairOf(request, "SourceFileName");
        EXPECT_EQ(pairOf(request, "Username"), "editor");
        // The local copy keeps the ending of the remote name. The filter .WAV accepts .wav, so
        // b.mp3 is the only one of the three left out.
        EXPECT_TRUE(pairOf(request, "DestinationFileName").endsWith(".wav"));
    }
    lines.sort();
    EXPECT_EQ(lines, QStringList({"FTPAUDIO " + audioHost + "/media/a.wav", "FTPAUDIO " + audioHost + "/media/sub/c.wav"}));
    // No download has been answered, yet the round is over: it ends when its requests are sent,
    // and the time of the check is noted then.
    EXPECT_EQ(source->Polling().AudioTimer().property("Tag").toString(), "0");
    EXPECT_GT(source->Polling().LastAudioCheck(), 0);
}

// Each round stops a check after its first twenty requests, with one of them filed, then counts
// what the next check asks for. Requests left unanswered must come again; filed files must not.
TEST_F(SourceFtpScanTest, ACloseARemovalOrNewSettingsDuringTheRequestsLeaveTheRestForTheNextCheck)
{
    // With twenty requests a step, 45 files need three steps of 20, 20 and 5, so a check stopped
    // after its first step has work left.
    constexpr int kFiles = 45;   // more than one step's twenty requests
    for (int n = 1; n <= kFiles; ++n)
        ASSERT_NO_FATAL_FAILURE(remote(QStringLiteral("/news/S%1.TXT").arg(n, 2, 10, QChar('0'))));
    // The settings as the slot's file holds them, so that a reload or a restart keeps the FTP folder.
    const QString storyPath = text().StoryPath;
    capturetest::writeSourceSlot(1, [&](cSourceConfig &config) {
        capturetest::storyFolderSource(testsupport::homeDir() + "/Wire")(config);
        config.TextConfiguration().StoryPath = storyPath;
        config.TextConfiguration().FTPUsername = "editor";
        config.TextConfiguration().FTPPassword = "s3cret";
        config.TextConfiguration().FTPPassiveMode = true;
        config.TextConfiguration().ModStoryFileFilename.SetRawSuffix(".TXT");
    });
    ASSERT_TRUE(source->LoadSettings());
    // The listing's time of each file, as the downloader reports it with its result.
    const QHash<QString, QString> times = remoteTimes("/news");
    // The download requests the downloader received since the last call.
    const auto gets = [&] {
        QStringList sent;
        for (const QString &request : downloader.requests())
            if (request.startsWith("GET "))
                sent << request;
        return sent;
    };
    int filed = 0;
    // A file is asked for once two listings agree on it: the first check only lists.
    listRemoteFilesOnce();
    for (const auto &[what, stop] : capturetest::kCheckStops) {
        SCOPED_TRACE(what);
        // Throws away what earlier checks or the restart sent, so that the count of 20 covers this
        // check alone.
        gets();
        text().StoryCheckInterval = 0;
        source->Polling().tmrCheckStoryIndex_Timer();
        // The timer's call returns after the first step with the others still queued; without them
        // there would be nothing to stop.
        ASSERT_TRUE(source->StepsPending());
        const QStringList sent = gets();
        ASSERT_EQ(sent.size(), 20);
        // One of them arrives and is filed before the stop.
        const QString remoteName = pairOf(sent[0], "SourceFileName");
        const QString destination = pairOf(sent[0], "DestinationFileName");
        ASSERT_TRUE(testsupport::writeFile(destination, capturetest::kScanStory));
        answer("FTPSTORY", remoteName, destination,
               {{"SourceFileLastWriteTime", times.value("/news/" + remoteName.section('/', -1))}});
        ++filed;

        ASSERT_NO_FATAL_FAILURE(capturetest::stopCheck(program, *source, stop));
        if (stop == capturetest::CheckStop::saveSettings)
            EXPECT_FALSE(source->StepsPending());
        // The condition is never true, so this waits the full 500 ms and gives a queued step the
        // time to show itself.
        capturetest::waitFor([] { return false; }, 500);
        EXPECT_TRUE(gets().isEmpty()) << "the stopped round went on";
        if (stop != capturetest::CheckStop::saveSettings) {
            program.stop();
            ASSERT_TRUE(program.start());
            // The runner from before the stop is gone, so its pointer must be replaced before
            // anything below uses it.
            source = program.source(1);
            ASSERT_TRUE(source);
            listRemoteFilesOnce();   // a new runner has seen no listing yet
        }
        // The next check asks for every file not filed yet, once.
        gets();
        text().StoryCheckInterval = 0;
        source->Polling().tmrCheckStoryIndex_Timer();
        ASSERT_TRUE(capturetest::waitFor([&] { return !source->StepsPending(); }));
        QStringList asked;
        for (const QString &request : gets())
            asked << pairOf(request, "SourceFileName");
        // One more file is filed in each round: 45 - 1 = 44 in the first, 45 - 2 = 43 in the
        // second. The other 19 requests of the stopped step are part of that number.
        EXPECT_EQ(asked.size(), kFiles - filed);
        EXPECT_FALSE(asked.contains(remoteName));
        // A set drops repeats, so equal sizes mean that no file was asked for twice.
        EXPECT_EQ(QSet<QString>(asked.begin(), asked.end()).size(), asked.size());
    }
}

TEST_F(SourceFtpScanTest, NewSettingsUseTheDownloaderAlreadyRunning)
{
    // A downloader started again would leave a mark beside the test's own.
    const QString folder = testsupport::makeScratchFolder("pagewick");
    const QString program = folder + "/Pagewick";
    // In the script $0 is its own path, so a start leaves Pagewick.started beside it, the file
    // looked for below.
    ASSERT_TRUE(testsupport::writeFile(program, "#!/bin/sh\ntouch \"$0.started\"\n"));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    platform::Registry::writeText(platform::Hive::Machine, QStringLiteral("Software\\Quensor\\Utils\\Pagewick v4"),
                                  QStringLiteral("AppLocation"), program);
    capturetest::writeSourceSlot(1, [&](cSourceConfig &config) {
        capturetest::storyFolderSource(testsupport::homeDir() + "/Wire")(config);
        config.TextConfiguration().StoryPath = "FTP://" + host + "/news";
    });
    ASSERT_TRUE(source->LoadSettings());
    capturetest::waitFor([] { return false; }, 1500);
    EXPECT_FALSE(QFile::exists(program + ".started"));
    // Shows that the reload did reach the search for the downloader; without this, a missing mark
    // could also mean that nothing was tried.
    EXPECT_TRUE(debugLog().contains("S01-Looking for Quensor Pagewick"));
}

TEST_F(SourceFtpScanTest, FolderWalkEndsAtItsLimit)
{
    for (const char *path : {"/news/d1/X.TXT", "/news/d2/X.TXT", "/news/d3/X.TXT", "/news/d4/X.TXT"})
        ASSERT_NO_FATAL_FAILURE(remote(path));
    // The start folder counts: /news and two of its four subfolders make three, which leaves two
    // files to ask for. Only their number is tested, as the order of the walk is not fixed here.
    source->Folders().SetMostFtpFolders(3);
    listRemoteFilesOnce();
    source->Polling().tmrCheckStoryIndex_Timer();
    EXPECT_EQ(requests().size(), 2);
    EXPECT_TRUE(debugLog().contains("S01-Stopped the folder walk after 3 folders"));
}

} // namespace
