// A folder check in queued steps, on the embedded news database and on the server's: the program closed,
// the source removed or its settings saved in the middle of a check of many files loses nothing and
// files nothing twice; a file that another process is still writing is never taken, a finished one
// beside it is taken in the same check.
#include <gtest/gtest.h>

#include "tests/newsdb/NewsDbTestSupport.h"
#include "tests/capture/StationEngineTest.h"
#include "../CheckStops.h"
#include "../HeadlessSources.h"
#include "ScratchDatabase.h"
#include "../StoryFolderStation.h"

#include "capture/sources/folder/SourceFolderChecks.h"
#include "platform/sql/DbConnection.h"

#include <QProcess>

#include <map>

using namespace capturetest;

namespace {

QByteArray storyText(int number)
{
    return "Council item " + QByteArray::number(number)
           + " approves the new bridge after a long debate in the chamber.\r\nThe vote was close.\r\n";
}

class SourceCheckStepsTest : public StationEngineTest
{
protected:
    void SetUp() override
    {
        StationEngineTest::SetUp();
        if (database.isEmpty())
            return;
        wire = testsupport::makeScratchFolder("Wire");
        writeSourceSlot(1, [&](cSourceConfig &config) {
            storyFolderSource(wire)(config);
            config.TextConfiguration().StoryCheckInterval = 3600;
            // The first line of a file is its story's title.
            config.TextConfiguration().Title.Start = 1;
            config.TextConfiguration().Title.SetRawSuffix(QStringLiteral("{0D}{0A}"));
        });
    }

    cSourceRunner *start()
    {
        EXPECT_TRUE(program.start());
        cSourceRunner *source = program.source(1);
        EXPECT_TRUE(source && source->SourceConfig());
        return source;
    }

    // How many stories of the database name each council item.
    std::map<int, int> filedItems()
    {
        std::map<int, int> items;
        platform::DbConnection connection;
        if (!connection.open(database))
            return items;
        auto rows = connection.query("SELECT [Title] FROM [Stories]");
        for (; rows && !rows->eof(); rows->moveNext()) {
            const QString title = rows->value("Title").toString();
            if (title.startsWith("Council item "))
                ++items[title.section(' ', 2, 2).toInt()];
        }
        return items;
    }

    QString wire;
    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
};

TEST_P(SourceCheckStepsTest, CloseRemovalOrNewSettingsInTheMiddleOfACheckLoseNothingAndFileNothingTwice)
{
    if (database.isEmpty())
        return;
    constexpr int kFiles = 60;
    constexpr int kSettleMs = 250;
    shortenPolling(200, kSettleMs);
    int round = 0;
    for (const auto &[what, stop] : kCheckStops) {
        SCOPED_TRACE(what);
        ++round;
        for (int n = 1; n <= kFiles; ++n)
            ASSERT_TRUE(testsupport::writeFile(wire + QStringLiteral("/r%1-%2.txt").arg(round).arg(n, 3, 10, QChar('0')),
                                               storyText(round * 1000 + n)));
        cSourceRunner *source = start();
        ASSERT_TRUE(source);
        source->Polling().tmrCheckStoryIndex_Timer();
        ASSERT_TRUE(waitFor([&] { return program.recentCount(source) >= 3; }, 60000));
        ASSERT_TRUE(source->StepsPending()) << "the check ended before it could be stopped";

        ASSERT_NO_FATAL_FAILURE(stopCheck(program, *source, stop));
        if (stop == CheckStop::removeSource)
            EXPECT_FALSE(program.source(1));
        if (stop == CheckStop::saveSettings) {
            EXPECT_FALSE(source->StepsPending());
            EXPECT_EQ(source->Polling().StoryTimer().property("Tag").toString(), "0");
        }
        // Whatever was queued for the stopped check (a settle pause, then a step a file) does nothing now.
        waitFor([] { return false; }, 4 * kSettleMs);
        std::map<int, int> items = filedItems();
        int taken = 0;
        for (int n = 1; n <= kFiles; ++n)
            taken += items.count(round * 1000 + n) ? 1 : 0;
        EXPECT_GE(taken, 3);
        EXPECT_LT(taken, kFiles);

        // The next start (or the next check with the new settings) takes the rest.
        if (stop == CheckStop::saveSettings) {
            ASSERT_TRUE(checkStoriesNow(*source));
            ASSERT_TRUE(program.stop());
        } else {
            if (stop == CheckStop::removeSource)
                ASSERT_TRUE(program.stop());
            source = start();
            ASSERT_TRUE(source);
            ASSERT_TRUE(checkStoriesNow(*source));
            ASSERT_TRUE(program.stop());
        }
        items = filedItems();
        for (int n = 1; n <= kFiles; ++n)
            EXPECT_EQ(items[round * 1000 + n], 1) << "item " << n;
    }
}

// A writer in another process: it holds the file locked (flock or a POSIX record lock) or keeps
// appending to it, and prints "ready" once it does; it stops when the test closes its input.
const char *kWriter = R"(
import fcntl, os, select, sys, time
path, how = sys.argv[1], sys.argv[2]
f = open(path, 'a')
if how == 'flock':
    fcntl.flock(f, fcntl.LOCK_EX)
elif how == 'record':
    fcntl.lockf(f, fcntl.LOCK_EX)
print('ready', flush=True)
while True:
    if select.select([sys.stdin], [], [], 0.1)[0] and not sys.stdin.read(1):
        break
    if how == 'grow':
        f.write('More of the story arrives line by line.\r\n')
        f.flush()
)";

TEST_P(SourceCheckStepsTest, AFileStillBeingWrittenIsNeverTakenAndAFinishedOneIsTakenInTheSameCheck)
{
    if (database.isEmpty())
        return;
    const std::pair<const char *, const char *> writers[] = {
        {"held with flock", "flock"},
        {"held with a POSIX record lock", "record"},
        {"still growing, without a lock", "grow"},
    };
    cSourceRunner *source = start();
    ASSERT_TRUE(source);
    int number = 0;
    for (const auto &[what, how] : writers) {
        SCOPED_TRACE(what);
        const int busyItem = ++number;
        const int doneItem = ++number;
        const QString busy = wire + QStringLiteral("/busy-%1.txt").arg(busyItem);
        ASSERT_TRUE(testsupport::writeFile(busy, storyText(busyItem)));
        ASSERT_TRUE(testsupport::writeFile(wire + QStringLiteral("/done-%1.txt").arg(doneItem), storyText(doneItem)));
        QProcess writer;
        writer.start("python3", {"-c", kWriter, busy, how});
        ASSERT_TRUE(writer.waitForReadyRead(10000)) << writer.readAllStandardError().toStdString();
        ASSERT_EQ(writer.readLine().trimmed(), "ready");

        ASSERT_TRUE(checkStoriesNow(*source));
        std::map<int, int> items = filedItems();
        EXPECT_EQ(items[doneItem], 1);
        EXPECT_EQ(items.count(busyItem), 0u);
        EXPECT_FALSE(source->SourceConfig()->TextConfiguration().AlreadyProcessedStory(SourceFolderChecks::GetProcessedFileKey(busy)));

        writer.closeWriteChannel();
        ASSERT_TRUE(writer.waitForFinished(10000));
        ASSERT_TRUE(checkStoriesNow(*source));
        items = filedItems();
        EXPECT_EQ(items[busyItem], 1);
        EXPECT_EQ(items[doneItem], 1);
    }
}

INSTANTIATE_ON_ENGINES(SourceCheckStepsTest);

} // namespace
