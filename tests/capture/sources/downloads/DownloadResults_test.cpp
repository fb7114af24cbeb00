// A source's download results alone, without a runner or window: which answers of the web downloader it
// takes in, which it refuses, and what it does with the local files they name before any story is filed.
#include <gtest/gtest.h>

#include "../FakeSourceContext.h"
#include "TestHome.h"

#include "capture/frame/DownloadNames.h"
#include "capture/sources/SourceSetAside.h"
#include "capture/sources/StoryFileContent.h"
#include "capture/sources/downloads/DownloadResults.h"
#include "common/GeneralFunctions.h"

#include <QFile>

namespace {

// The other checks of the source, as the results see them: what they were told is kept.
class RecordingChecks : public iDownloadChecks
{
public:
    void IndexDownloaded(const QString &indexFile) override { indexes << indexFile; }
    // No scan runs in these tests, so the count stands still.
    qint64 FtpStoryScans() const override { return 1; }
    void DeleteFTPSourceFile(const QString &FileName) override { deleted << FileName; }

    QStringList indexes;
    QStringList deleted;
};

// Drives DownloadResults directly with hand-made answers; the effects are read from the fake
// source, the recording checks and the files on disk.
class DownloadResultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source.tempFolder = testsupport::makeScratchFolder("Temp");
        source.slotFile = testsupport::makeScratchFolder("slot") + "/Settings.ini";
    }

    // A file the source asked the downloader to write from remote, written as the downloader would.
    QString askedFor(const QString &remote, const QByteArray &bytes)
    {
        // The request is noted under the local file name together with the remote one, since an
        // answer is later matched against both.
        const QString destination = localDownloadName(source.tempFolder, "txt");
        results.NoteDownloadRequest(destination, remote);
        // EXPECT is used because gtest's ASSERT macros return without a value and so do not
        // compile in a function returning a QString.
        EXPECT_TRUE(testsupport::writeFile(destination, bytes));
        return destination;
    }

    // Builds an answer in the downloader's form: the word GOT, followed by the named parameters
    // that AddParameter appends.
    static QString answer(const QString &reference, const QString &remote, const QString &destination)
    {
        QString message = QStringLiteral("GOT");
        message = GeneralFunctions::AddParameter(message, "Reference", reference);
        message = GeneralFunctions::AddParameter(message, "SourceFileName", remote);
        message = GeneralFunctions::AddParameter(message, "DestinationFileName", destination);
        return message;
    }

    FakeSourceContext source;
    RecordingChecks checks;
    // Order matters in these declarations: members are built from top to bottom, and the results
    // take references to the three objects above them.
    SourceSetAside setAside{source};
    DownloadResults results{source, checks, setAside};
};

const QByteArray kStory = "Council approves the new bridge after a long debate in the chamber.\r\n";
const QString kRemote = "http://127.0.0.1:9/news/a.txt";

TEST_F(DownloadResultsTest, EachKindOfAnswerIsTakenInOrRefusedByItsReference)
{
    struct Case
    {
        const char *what;
        const char *reference;
        QByteArray bytes;
        bool asked;
        bool configured;
        bool fileStays;
        bool indexQueued;
        bool stamped;
        // The last log line tells which way out was taken. Three rows share the ordinary
        // "Finished" line, so the fate of the file and the queued index must tell those apart.
        const char *lastLine;
    };
    const Case cases[] = {
        {"a story never asked for", "WEBSTORY", kStory, false, true, true, false, false,
         "Exit as the result names a file this source did not ask for"},
        {"a web index", "WEBINDEX", "index", true, true, true, true, false, "Finished uHWndGrab1_CopyDataReceivedEx"},
        {"a NewsML confirmation", "NEWSMLCONFIRM", "ok", true, true, false, false, false,
         "Finished uHWndGrab1_CopyDataReceivedEx"},
        {"an empty story", "WEBSTORY", "", true, true, false, false, true, "Exit as destination file is empty"},
        {"an unknown reference", "WEBPAGE", kStory, true, true, true, false, false,
         "Finished uHWndGrab1_CopyDataReceivedEx"},
        {"a source without settings", "WEBSTORY", kStory, true, false, true, false, false,
         "Finished uHWndGrab1_CopyDataReceivedEx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        source.configured = c.configured;
        // The fixture lives through all rows, so the records are emptied here; otherwise the index
        // queued by the second row would still be counted in the third.
        source.log.clear();
        source.stamps.clear();
        checks.indexes.clear();
        // A row that was not asked for keeps this name and writes the file without noting a
        // request, so the missing request is the only reason to refuse it.
        QString file = localDownloadName(source.tempFolder, "txt");
        if (c.asked)
            file = askedFor(kRemote, c.bytes);
        else
            ASSERT_TRUE(testsupport::writeFile(file, c.bytes));
        results.HandleDownloadResult(answer(c.reference, kRemote, file));
        EXPECT_EQ(QFile::exists(file), c.fileStays);
        EXPECT_EQ(checks.indexes, c.indexQueued ? QStringList{file} : QStringList());
        EXPECT_EQ(source.stamps, c.stamped ? QList<bool>{true} : QList<bool>());
        ASSERT_FALSE(source.log.isEmpty());
        EXPECT_EQ(source.log.first(), "Starting uHWndGrab1_CopyDataReceivedEx");
        EXPECT_EQ(source.log.last(), c.lastLine);
        // No row gets as far as filing: each answer is refused, handled as another kind, or
        // stopped by its empty file or the lack of settings.
        EXPECT_TRUE(source.processed.isEmpty());
        QFile::remove(file);
    }
}

TEST_F(DownloadResultsTest, AnAnswerIsTakenInOnceAndItsRequestForgotten)
{
    const QString file = askedFor(kRemote, "index");
    results.HandleDownloadResult(answer("WEBINDEX", kRemote, file));
    // The same answer again. A web index stays on disk after the first one, so the refusal comes
    // from the used-up request and not from a missing file.
    results.HandleDownloadResult(answer("WEBINDEX", kRemote, file));
    EXPECT_EQ(checks.indexes, QStringList{file});
    EXPECT_EQ(source.log.last(), "Exit as the result names a file this source did not ask for");
    EXPECT_EQ(results.RequestedDownloads().Count(), 0);
}

TEST_F(DownloadResultsTest, AStoryWaitsToBeAskedForAgainWhileNoDatabaseCanSayWhetherItWasFiled)
{
    const QString file = askedFor(kRemote, kStory);
    results.HandleDownloadResult(answer("WEBSTORY", kRemote, file));
    EXPECT_TRUE(source.processed.isEmpty());
    // The local copy goes, but the remote name is neither recorded as processed nor set aside, and
    // no deletion is asked of the server. That leaves the way open for the story to be downloaded
    // again at a later check.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(source.config.TextConfiguration().AlreadyProcessedStory(kRemote));
    EXPECT_FALSE(setAside.List().Contains(kRemote));
    EXPECT_TRUE(checks.deleted.isEmpty());
    EXPECT_TRUE(source.recent.isEmpty());
}

} // namespace
