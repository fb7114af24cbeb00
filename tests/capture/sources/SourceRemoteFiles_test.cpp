// Story files from web and FTP servers, fetched by the real web downloader while the source polls on its
// own timers, on the embedded news database and on the server's: an index whose first links are dead still
// files the good names behind them, each name asked as the server spells it; an FTP file that another
// process is still uploading is fetched only once it is whole, filed once, and only then deleted.
#include <gtest/gtest.h>

#include "SourceDownloadFixture.h"

#include "../../newsdb/NewsDbTestSupport.h"
#include "../StationEngineTest.h"
#include "ChildProgram.h"
#include "LoopbackServer.h"
#include "ScratchDatabase.h"

#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/registry/Registry.h"
#include "platform/sql/DbConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <map>

using namespace capturetest;

namespace {

class SourceRemoteFilesTest : public StationEngineTest
{
protected:
    void SetUp() override
    {
        StationEngineTest::SetUp();
    }

    void TearDown() override
    {
        program.stop();
        if (!m_downloader.program().isEmpty()) {
            EXPECT_TRUE(testsupport::stopProgram(m_downloader));
        }
    }

    // The web downloader as a station runs it, beside the capture program, but starting each request a
    // tenth of the product's second after the one before: the cases wait for the answers they need.
    bool startDownloader()
    {
        platform::Registry::writeNumber(platform::Hive::Machine, QStringLiteral("SOFTWARE\\Quensor\\Utils\\Pagewick4"),
                                        QStringLiteral("RunnerIntervalMs"), 100);
        m_downloader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_downloader.start(QCoreApplication::applicationDirPath() + "/QNPagewick4", {"/NoMinimise"});
        return m_downloader.waitForStarted(10000)
               && waitFor([] { return platform::findWindow("Quensor Pagewick v4") != 0; }, 20000);
    }

    // The source's settings: the first line of a story file is its story's title, the file its body.
    static void titleFromFirstLine(cSourceText &text)
    {
        text.StoryCheckInterval = 1;
        text.Title.Start = 1;
        text.Title.SetRawSuffix(QStringLiteral("{0D}{0A}"));
        text.Body.Start = 1;
    }

    // Each filed story's body by its title (one entry per story: a title filed twice counts twice), beside
    // the stories a new news database starts with.
    std::multimap<QString, QString> filedStories()
    {
        std::multimap<QString, QString> stories;
        platform::DbConnection connection;
        cNewsDB *news = program.program().NewsDatabase();
        if (!news || !connection.open(database))
            return stories;
        for (auto rows = connection.query("SELECT [Reference], [Title] FROM [Stories]"); rows && !rows->eof();
             rows->moveNext()) {
            const auto story = news->GetStory(rows->value("Reference").toInt());
            stories.emplace(rows->value("Title").toString(), story ? story->Body() : QString());
        }
        return stories;
    }

    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
    QProcess m_downloader;
};

TEST_P(SourceRemoteFilesTest, AnIndexWithTenDeadLinksAheadFilesItsGoodNamesWithinAFewPolls)
{
    if (database.isEmpty())
        return;
    const QString served = testsupport::makeScratchFolder("web");
    testsupport::LoopbackServer http({"-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", served, "0"},
                                     "port (\\d+)");
    ASSERT_NE(http.port(), 0) << http.errors().toStdString();
    const QString web = QStringLiteral("http://127.0.0.1:%1/").arg(http.port());
    // The index is UTF-8 with its mark; ten links lead nowhere, and the good names behind them hold a
    // space written as "%20", capitals and a letter outside ASCII.
    QByteArray page = "\xEF\xBB\xBF<html><body>\n";
    for (int n = 1; n <= 10; ++n)
        page += "<a href=\"gone" + QByteArray::number(n) + ".txt\">Gone " + QByteArray::number(n) + "</a>\n";
    page += "<a href=\"with%20space.txt\">1</a>\n<a href=\"Upper_Case.TXT\">2</a>\n<a href=\"Caf\xC3\xA9.txt\">3</a>\n";
    ASSERT_TRUE(testsupport::writeFile(served + "/index.html", page));
    ASSERT_TRUE(testsupport::writeFile(served + "/with space.txt", "Ferry timetable changes\r\nFrom Monday.\r\n"));
    ASSERT_TRUE(testsupport::writeFile(served + "/Upper_Case.TXT", "Harbour wall repaired\r\nBy the council.\r\n"));
    ASSERT_TRUE(testsupport::writeFile(served + "/Caf\xC3\xA9.txt", "Caf\xC3\xA9 owner in Z\xC3\xBCrich wins\r\nA prize.\r\n"));

    // The product's polling tick: at a quicker one the copies of the index come in faster than the
    // second a copy waits before it is read, and each newer one takes the place of the one waiting.
    writeSourceSlot(1, [&](cSourceConfig &config) {
        cSourceText &text = config.TextConfiguration();
        text.SourceType = 1;
        text.StoryIndexFilename = web + "index.html";
        text.StoryIndexStoryFilename.SetRawPrefix("href=\"");
        text.StoryIndexStoryFilename.SetRawSuffix("\"");
        text.ModStoryFileFilename.SetRawPrefix(web);
        titleFromFirstLine(text);
        // Audio from links in the stories: ten story files are asked for a pass.
        config.AudioConfiguration().SourceType = 5;
    });
    ASSERT_TRUE(startDownloader());
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.beginSources());

    const QString cafe = QString::fromUtf8("Caf\xC3\xA9 owner in Z\xC3\xBCrich wins");
    const auto filedAll = [&] {
        const auto stories = filedStories();
        return stories.count("Ferry timetable changes") && stories.count("Harbour wall repaired") && stories.count(cafe);
    };
    ASSERT_TRUE(waitFor(filedAll, 90000)) << debugLog().right(4000).toStdString();
    const int passes = occurrences(debugLog(), "S01-Starting ProcessIndexFile");
    EXPECT_LE(passes, 4) << "the dead links held the good names";
    const auto stories = filedStories();
    for (const QString &title : {QString("Ferry timetable changes"), QString("Harbour wall repaired"), cafe})
        EXPECT_EQ(stories.count(title), 1u) << title.toStdString();
    const QString log = debugLog();
    EXPECT_TRUE(log.contains("SourceFileName=" + web + "with%20space.txt"));
    EXPECT_TRUE(log.contains("SourceFileName=" + web + "Caf%C3%A9.txt"));
    EXPECT_FALSE(log.contains(web + "with space.txt")) << "asked with a raw space";
    EXPECT_FALSE(log.contains(web + "upper_case.txt")) << "asked in lower case";
}

TEST_P(SourceRemoteFilesTest, AFileStillUploadingIsFetchedWholeFiledOnceAndOnlyThenDeleted)
{
    if (database.isEmpty())
        return;
    const QString root = testsupport::makeScratchFolder("ftproot");
    ASSERT_TRUE(QDir().mkpath(root + "/news"));
    const auto server = testsupport::startFtpServer(root, "editor", "s3cret");
    ASSERT_NE(server->port(), 0) << server->errors().toStdString();

    // The product's tick: see the upload below.
    shortenPolling(2000);
    writeSourceSlot(1, [&](cSourceConfig &config) {
        cSourceText &text = config.TextConfiguration();
        text.SourceType = 2;
        text.StoryPath = QStringLiteral("ftp://127.0.0.1:%1/news").arg(server->port());
        text.FTPUsername = "editor";
        text.FTPPassword = "s3cret";
        text.FTPPassiveMode = true;
        text.DeleteAfterImport = true;
        titleFromFirstLine(text);
    });
    ASSERT_TRUE(startDownloader());
    ASSERT_TRUE(program.start());

    // About 64 KB, uploaded by another process 4 KB at a time over some four seconds. Two listings that
    // agree let a file be fetched, so the polling tick (which parts two listings at the least) stays
    // eight times the uploader's pause between pieces: with a shorter tick, a loaded machine that held
    // the uploader for three quarters of a second had its file fetched at 32 KB.
    QByteArray story = "Slow upload arrives whole\r\n";
    for (int line = 1; line <= 1000; ++line)
        story += "Line " + QByteArray::number(line).rightJustified(4, '0') + " of the story, sent a piece at a time.\r\n";
    story += "END OF STORY\r\n";
    const QString source = testsupport::makeScratchFolder("upload") + "/story.txt";
    ASSERT_TRUE(testsupport::writeFile(source, story));
    QProcess uploader;
    uploader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    uploader.start(testsupport::systemPython(),
                   {"-c", "import ftplib, sys, time\n"
                          "data = open(sys.argv[2], 'rb').read()\n"
                          "class Slow:\n"
                          "    at = 0\n"
                          "    def read(self, size):\n"
                          "        if self.at:\n"
                          "            time.sleep(0.25)\n"
                          "        piece = data[self.at:self.at + 4096]\n"
                          "        self.at += len(piece)\n"
                          "        return piece\n"
                          "ftp = ftplib.FTP()\n"
                          "ftp.connect('127.0.0.1', int(sys.argv[1]))\n"
                          "ftp.login('editor', 's3cret')\n"
                          "ftp.storbinary('STOR news/slow.txt', Slow(), 4096)\n"
                          "ftp.quit()\n",
                    QString::number(server->port()), source});
    const auto stopUploader = qScopeGuard([&] {
        if (uploader.state() != QProcess::NotRunning) {
            uploader.kill();
            uploader.waitForFinished(5000);
        }
    });
    const QString uploaded = root + "/news/slow.txt";
    ASSERT_TRUE(waitFor([&] { return QFile::exists(uploaded); }, 20000));

    const QString scans = "S01-Starting ScanFTPDirectoryForFiles";
    ASSERT_TRUE(program.beginSources());
    // The first check lists the file while it grows.
    ASSERT_TRUE(waitFor([&] { return occurrences(debugLog(), scans) > 0; }, 20000));
    EXPECT_EQ(uploader.state(), QProcess::Running) << "the upload ended before the first check";

    // Deleted from the server only once its story was filed.
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(uploaded); }, 90000)) << debugLog().right(4000).toStdString();
    const QString title = "Slow upload arrives whole";
    EXPECT_EQ(filedStories().count(title), 1u);
    ASSERT_TRUE(uploader.state() == QProcess::NotRunning || uploader.waitForFinished(10000));
    EXPECT_EQ(uploader.exitCode(), 0);
    // Two checks more file nothing again.
    const int checks = occurrences(debugLog(), scans);
    ASSERT_TRUE(waitFor([&] { return occurrences(debugLog(), scans) >= checks + 2; }, 30000));
    const auto stories = filedStories();
    ASSERT_EQ(stories.count(title), 1u);
    const QString body = stories.find(title)->second;
    EXPECT_TRUE(body.contains("Line 0001 of the story")) << body.left(200).toStdString();
    EXPECT_TRUE(body.contains("Line 1000 of the story")) << body.right(200).toStdString();
    EXPECT_TRUE(body.contains("END OF STORY")) << "filed from part of the file: " << body.size() << " characters";
    EXPECT_FALSE(debugLog().contains("s3cret"));
}

// The listing decision alone, through the stand-in downloader: what each check asks for while files on the
// server grow between the checks.
class SourceRemoteListingTest : public FtpStorySourceFixture
{
protected:
    void SetUp() override
    {
        FtpStorySourceFixture::SetUp();
        if (HasFatalFailure())
            return;
        source->SourceConfig()->AutoAssignAudioToStories = true;
        text().StoryLinkedAudioExtensions = "wav";
        text().ModStoryFileFilename.SetRawSuffix(".TXT");
        audio().AudioPath = "ftp://" + host + "/media";
        audio().FTPUsername = "editor";
        audio().FTPPassword = "s3cret";
        audio().FTPPassiveMode = true;
        downloader.requests();
    }

    void grow(const QString &path)
    {
        QFile file(root + path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write("More of it.\r\n"), 13);
    }

    // One check of the story (or audio) folder: its requests, each "path [+ linked path]", sorted. A story
    // check is followed by no audio scan.
    QStringList check(bool audioFolder)
    {
        audio().SourceType = audioFolder ? 2 : 0;
        checkOnce(audioFolder);
        QStringList lines;
        for (const QString &request : downloader.requests()) {
            QString line = pairOf(request, "SourceFileName").mid(host.size());
            if (!pairOf(request, "LinkedSourceFileName").isEmpty())
                line += " + " + pairOf(request, "LinkedSourceFileName").mid(host.size());
            lines << line;
        }
        lines.sort();
        return lines;
    }
};

TEST_F(SourceRemoteListingTest, AFileOrItsLinkedAudioThatGrewSinceTheLastCheckWaitsForTheNext)
{
    const QByteArray story = "Council approves the new bridge after a long debate in the chamber.\r\n";
    for (const char *path : {"/news/A.TXT", "/news/B.TXT", "/news/B.wav", "/news/C.TXT", "/media/d.wav", "/media/e.wav"})
        ASSERT_TRUE(testsupport::writeFile(root + path, story));
    struct Step
    {
        const char *what;
        bool audioFolder;
        std::vector<const char *> growBefore;
        QStringList expected;
    };
    const Step steps[] = {
        {"stories: the first listing", false, {}, {}},
        {"stories: A and B's audio grew", false, {"/news/A.TXT", "/news/B.wav"}, {"/news/C.TXT"}},
        // C is asked again: nothing answered for it.
        {"stories: nothing grew", false, {}, {"/news/A.TXT", "/news/B.TXT + /news/B.wav", "/news/C.TXT"}},
        {"audio: the first listing", true, {}, {}},
        {"audio: e grew", true, {"/media/e.wav"}, {"/media/d.wav"}},
        {"audio: nothing grew", true, {}, {"/media/d.wav", "/media/e.wav"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        for (const char *path : step.growBefore)
            ASSERT_NO_FATAL_FAILURE(grow(path));
        EXPECT_EQ(check(step.audioFolder), step.expected);
    }
}

INSTANTIATE_ON_ENGINES(SourceRemoteFilesTest);

} // namespace
