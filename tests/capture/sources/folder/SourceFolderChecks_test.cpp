// A source's folder checks alone, without a runner, window or news database, on a folder of the test's own:
// a check goes on in steps on the source's scheduler and ends once, a file whose size changed between its
// two looks is left for a later check, nothing is filed while the database cannot be asked, and a stop
// ends the check before its first file.
#include <gtest/gtest.h>

#include "../FakeSourceContext.h"
#include "TestHome.h"
#include "WaitUntil.h"

#include "capture/sources/SourceSetAside.h"
#include "capture/sources/downloads/DownloadResults.h"
#include "capture/sources/folder/SourceFolderChecks.h"

#include <QFile>

namespace {

// The results' view of the source's other checks; a folder check asks nothing of them.
class NoChecks : public iDownloadChecks
{
public:
    void IndexDownloaded(const QString &) override {}
    qint64 FtpStoryScans() const override { return 0; }
    void DeleteFTPSourceFile(const QString &) override {}
};

class SourceFolderChecksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::makeScratchFolder("stories");
        source.tempFolder = testsupport::makeScratchFolder("Temp");
        source.slotFile = testsupport::makeScratchFolder("slot") + "/Settings.ini";
        cSourceText &text = source.config.TextConfiguration();
        text.SourceType = 2;
        text.StoryPath = folder;
        text.ModStoryFileFilename.SetRawPrefix("AP");
        checks.SetSettleMs(50);
        QObject::connect(&checks, &SourceFolderChecks::storyCheckOver, &checks, [this] { ++over; });
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + '/' + name;
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    }

    QString folder;
    FakeSourceContext source;
    NoChecks otherChecks;
    SourceSetAside setAside{source};
    DownloadResults downloads{source, otherChecks, setAside};
    SourceFolderChecks checks{source, setAside, downloads};
    int over = 0;
};

TEST_F(SourceFolderChecksTest, ACheckEndsOnceAndLeavesWhatItCannotTakeYet)
{
    const QString finished = write("AP0001.txt", "HARBOUR REOPENS\nThe harbour reopens at noon.\n");
    const QString growing = write("AP0002.txt", "COUNCIL MEETS\nThe council");
    const QString other = write("RT0003.txt", "Not this source's file.\n");

    ASSERT_FALSE(checks.CheckStoryFolder()) << "the check took its files at once";
    EXPECT_TRUE(checks.Pending());
    // Written to between the check's two looks at it: still being written.
    QFile file(growing);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(" meets tonight.\n");
    file.close();

    ASSERT_TRUE(testsupport::waitUntil([&] { return over > 0; }, 60000));
    EXPECT_EQ(over, 1);
    EXPECT_FALSE(checks.Pending());
    EXPECT_FALSE(source.processingNow);
    EXPECT_TRUE(source.statusBar.isEmpty()) << source.statusBar.toStdString();
    EXPECT_EQ(source.caption, folder);
    struct Expected
    {
        const char *line;
        QString path;
        bool logged;
    };
    const Expected lines[] = {
        {"Left for a later check, the News Database could not be asked: ", finished, true},
        {"Left for a later check, still being written: ", growing, true},
        {"Left for a later check, the News Database could not be asked: ", growing, false},
        {"Left for a later check, the News Database could not be asked: ", other, false},
    };
    for (const Expected &expected : lines) {
        SCOPED_TRACE(expected.line + expected.path.toStdString());
        EXPECT_EQ(source.log.contains(expected.line + expected.path), expected.logged);
    }
    EXPECT_TRUE(source.processed.isEmpty());
    EXPECT_TRUE(QFile::exists(finished));
    EXPECT_FALSE(source.config.TextConfiguration().AlreadyProcessedStory(SourceFolderChecks::GetProcessedFileKey(finished)));
}

TEST_F(SourceFolderChecksTest, AStoppedCheckTakesNoFileAndEndsNoStoryCheck)
{
    const QString path = write("AP0001.txt", "HARBOUR REOPENS\nThe harbour reopens at noon.\n");
    ASSERT_FALSE(checks.CheckStoryFolder());
    ASSERT_TRUE(source.steps.isPending());
    // As the runner stops its checks: the part first, then the steps it queued.
    checks.Stop();
    source.steps.stop();
    EXPECT_FALSE(checks.Pending());
    EXPECT_FALSE(source.steps.isPending());
    EXPECT_TRUE(source.log.contains("Finished CheckStoryIndex_Timer - stopped"));
    EXPECT_FALSE(source.log.contains("Left for a later check, the News Database could not be asked: " + path));
    EXPECT_EQ(over, 0);
    EXPECT_FALSE(checks.TakeStoryRelist());
}

} // namespace
