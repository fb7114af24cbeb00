// A wire source of the capture program, run without any window, while another connection holds the news database locked
// (SQLite: a write transaction; PostgreSQL: the story table locked): a writer process feeds 500 stories (300 KB)
// through a pseudo-terminal at a steady 60 KB/s, never held up by a full line, because the port is read
// whatever the database does; once the lock is gone every story is filed once, in the order it came, and
// a story folder source of the same program takes its file meanwhile.
#include <gtest/gtest.h>

#include "tests/capture/StationEngineTest.h"
#include "../HeadlessSources.h"

#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/sql/DbConnection.h"

#include <QFile>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <thread>

using namespace capturetest;
using testsupport::Engine;

namespace {

// 300 KB at the writer's pace, in stories of about 600 bytes: more than the pseudo-terminals and the
// relay between them hold, and written for longer than a filing waits for a busy database.
constexpr int kStories = 500;

// Writes the stories at a steady rate into a non-blocking descriptor and times how long the line stayed
// full, the longest wait in milliseconds, which goes into the result file once everything is written. A
// reader that waited for the database would leave the line full until the lock is gone, many seconds; a
// loaded machine's scheduling leaves it full for a moment now and then.
const char *const kPacedWriter = R"(
import os, select, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
count, rate, result = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
body = b"The river rose overnight and roads along the valley were closed while crews worked through the night. " * 5
longest, sent, start = 0.0, 0, time.monotonic()
full_since = None
for number in range(1, count + 1):
    data = b"ZCZC WIRE STORY %d\r\n%s\r\nNNNN\r\n" % (number, body)
    while data:
        try:
            written = os.write(fd, data)
            data = data[written:]
            sent += written
            if full_since is not None:
                longest = max(longest, time.monotonic() - full_since)
                full_since = None
        except BlockingIOError:
            if full_since is None:
                full_since = time.monotonic()
            select.select([], [fd], [], 0.1)
    ahead = sent / rate - (time.monotonic() - start)
    if ahead > 0:
        time.sleep(ahead)
with open(result + ".part", "w") as out:
    out.write(str(int(longest * 1000)))
os.rename(result + ".part", result)
)";

class SourceLockedDatabaseTest : public WireAndFolderStation<HeadlessSources>
{
protected:
    SourceLockedDatabaseTest()
        : WireAndFolderStation("locked")
    {
    }
};

} // namespace

TEST_P(SourceLockedDatabaseTest, ThePortIsReadWhileTheDatabaseIsLockedAndEveryStoryFiledOnceAfter)
{
    if (database.isEmpty())
        return;
    ASSERT_TRUE(program.start() && program.beginSources());
    cSourceRunner *source = program.source(1);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->Wire().CapturePort().IsOpen());
    // Counted as the program saves them: asking the database every turn would take the program's time.
    QList<int> saved;
    QObject::connect(program.program().NewsDatabase(), &cNewsDB::StorySaved, [&](qint32, cNewsStory *story, bool) {
        if (story && story->Title().startsWith("WIRE STORY "))
            saved << story->Title().mid(11).toInt();
        else if (story && story->Title() == "FOLDER STORY")
            saved << 0;
    });

    // The lock is held from a thread of its own until the writer has written everything: the program's
    // thread may be waiting for the database all that time.
    const QString result = testsupport::homeDir() + "/locked-writer.result";
    QFile::remove(result);
    DatabaseLockHolder holder(database, GetParam(), [result] { return QFile::exists(result); });
    ASSERT_TRUE(holder.Taken()) << "the lock could not be taken";

    QProcess writer;
    writer.start("python3", {"-c", kPacedWriter, pair.farEnd, QString::number(kStories), "60000", result});
    ASSERT_TRUE(writer.waitForStarted(5000));
    // Bounded by the writer's own pace (300 KB at 60 KB/s, five seconds) with room for a loaded machine.
    const bool written = waitFor([&] { return QFile::exists(result); }, 60000);
    holder.Release();
    writer.waitForFinished(10000);
    ASSERT_TRUE(written) << writer.readAllStandardError().toStdString();
    // The lock lasts as long as the writer writes (five seconds and more): a line full for two seconds is
    // a reader that stopped.
    EXPECT_LT(readAll(result).toInt(), 2000) << "the longest wait, in ms, on a full line while the database was locked";

    // The backlog is filed a slice at a time, so the folder source goes on taking its files meanwhile.
    // (Whether its story lands before the last of the backlog depends on how fast this machine files: it
    // is not asked.)
    ASSERT_TRUE(waitFor([&] { return !saved.isEmpty(); }, 30000));
    QFile story(folder + "/folder.txt");
    ASSERT_TRUE(story.open(QIODevice::WriteOnly));
    story.write("FOLDER STORY\r\nA story from the folder source, long enough to be filed.\r\n");
    story.close();
    ASSERT_TRUE(waitFor([&] { return saved.contains(0); }, 30000));
    saved.removeAll(0);

    // Room for a sanitized build on a loaded machine, which files only a few stories a second.
    ASSERT_TRUE(waitFor([&] { return saved.size() >= kStories && source->SpooledStoryCount() == 0; }, 240000))
        << saved.size() << " filed, " << source->SpooledStoryCount() << " waiting";
    QList<int> expected;
    for (int number = 1; number <= kStories; ++number)
        expected << number;
    const QList<int> stored = filedWireStories(database);
    EXPECT_EQ(stored.size(), kStories);
    for (qsizetype i = 0; i < std::min(stored.size(), expected.size()); ++i) {
        if (stored.at(i) != expected.at(i)) {
            ADD_FAILURE() << "story " << i + 1 << " filed is number " << stored.at(i) << "; the next ones "
                          << stored.mid(i, 8).size() << ": " << QStringList([&] {
                                 QStringList numbers;
                                 for (const int n : stored.mid(i, 8))
                                     numbers << QString::number(n);
                                 return numbers;
                             }()).join(',').toStdString();
            break;
        }
    }
}

INSTANTIATE_ON_ENGINES(SourceLockedDatabaseTest);
