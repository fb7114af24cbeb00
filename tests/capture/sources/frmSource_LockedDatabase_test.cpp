// A wire source in the running capture program while another connection holds the news database locked
// (SQLite: a write transaction; PostgreSQL: the story table locked): a writer process feeds 2,000 stories
// through a pseudo-terminal at a steady 60 KB/s, never meeting a full line, because the port is read
// whatever the database does; once the lock is gone every story is filed once, in the order it came, and
// a story folder source of the same program takes its file while that backlog is being filed.
#include <gtest/gtest.h>

#include "../CaptureProgramRun.h"
#include "ScratchDatabase.h"
#include "WireTestPeers.h"

#include "platform/sql/DbConnection.h"

#include <QFile>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <thread>

using namespace capturetest;
using testsupport::Engine;

namespace {

constexpr int kStories = 2000;

// Writes the stories at a steady rate into a non-blocking descriptor and counts every write that found
// the line full; the count goes into the result file once everything is written.
const char *const kPacedWriter = R"(
import os, select, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
count, rate, result = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
body = b"The river rose overnight and roads along the valley were closed while crews worked through the night."
full, sent, start = 0, 0, time.monotonic()
for number in range(1, count + 1):
    data = b"ZCZC WIRE STORY %d\r\n%s\r\nNNNN\r\n" % (number, body)
    while data:
        try:
            written = os.write(fd, data)
            data = data[written:]
            sent += written
        except BlockingIOError:
            full += 1
            select.select([], [fd], [], 0.1)
    ahead = sent / rate - (time.monotonic() - start)
    if ahead > 0:
        time.sleep(ahead)
with open(result + ".part", "w") as out:
    out.write(str(full))
os.rename(result + ".part", result)
)";

// The stories filed by the wire source, or by the folder source (titled "FOLDER STORY").
qint64 storyCount(const QString &database, bool folder = false)
{
    platform::DbConnection connection;
    if (!connection.open(database))
        return -1;
    auto rows = connection.query(QString("SELECT COUNT(*) FROM [Stories] WHERE [Title] ") + (folder ? "=" : "<>")
                                 + " 'FOLDER STORY'");
    return rows && !rows->eof() ? rows->value(0).toLongLong() : -1;
}

class frmSourceLockedDatabaseTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<testsupport::ScratchDatabase>(GetParam());
        database = stationNewsDatabase(*m_scratch);
        if (database.isEmpty())
            return;
        ASSERT_TRUE(pair.make());
        writeProfileSources(2);
        writeSourceSlot(1, wireStories, pair.nearEnd);
        writeSourceSlot(2, [this](cSourceConfig &config) {
            storyFolderSource(folder)(config);
            config.TextConfiguration().Title.Start = 1;
            config.TextConfiguration().Title.SetRawSuffix("{0D}{0A}");
        });
        moveBouncePort();
    }

    std::unique_ptr<testsupport::ScratchDatabase> m_scratch;
    QString database;
    TerminalPair pair {"locked"};
    const QString folder = testsupport::homeDir() + "/locked-folder";
    CaptureProgram program;
};

} // namespace

TEST_P(frmSourceLockedDatabaseTest, ThePortIsReadWhileTheDatabaseIsLockedAndEveryStoryFiledOnceAfter)
{
    if (database.isEmpty())
        return;
    ASSERT_TRUE(program.start() && program.beginSources());
    frmSource *source = program.source(1);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->qnCommCapture->IsOpen());

    // The lock is held from a thread of its own until the writer has written everything: the program's
    // thread may be waiting for the database all that time.
    const QString result = testsupport::homeDir() + "/locked-writer.result";
    QFile::remove(result);
    std::atomic<bool> locked = false;
    std::atomic<bool> released = false;
    const QString connectText = database;
    const bool sqlite = GetParam() == Engine::SQLite;
    std::thread holder([&] {
        platform::DbConnection connection;
        if (connection.open(connectText)) {
            const bool held = sqlite ? connection.executeNative("BEGIN IMMEDIATE").has_value()
                                     : connection.executeNative("BEGIN").has_value()
                                           && connection.executeNative("LOCK TABLE stories IN EXCLUSIVE MODE").has_value();
            locked = held;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (held && !QFile::exists(result) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            connection.executeNative("ROLLBACK");
        }
        released = true;
    });
    ASSERT_TRUE(waitFor([&] { return locked || released; }, 20000));
    ASSERT_TRUE(locked) << "the lock could not be taken";

    QProcess writer;
    writer.start("python3", {"-c", kPacedWriter, pair.farEnd, QString::number(kStories), "60000", result});
    ASSERT_TRUE(writer.waitForStarted(5000));
    // Bounded by the writer's own pace (300 KB at 60 KB/s) with room for a loaded machine.
    const bool written = waitFor([&] { return QFile::exists(result); }, 60000);
    holder.join();
    writer.waitForFinished(10000);
    ASSERT_TRUE(written) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(readAll(result), "0") << "writes that found the line full while the database was locked";

    // The backlog is filed a slice at a time: once its filing has begun, the folder source's story comes
    // in between, not after it.
    ASSERT_TRUE(waitFor([&] { return storyCount(database) >= 1; }, 30000));
    QFile story(folder + "/folder.txt");
    ASSERT_TRUE(story.open(QIODevice::WriteOnly));
    story.write("FOLDER STORY\r\nA story from the folder source, long enough to be filed.\r\n");
    story.close();
    ASSERT_TRUE(waitFor([&] { return storyCount(database, true) == 1; }, 30000));
    EXPECT_LT(storyCount(database), kStories) << "the folder source waited for the whole backlog";

    ASSERT_TRUE(waitFor([&] { return storyCount(database) >= kStories && source->SpooledStoryCount() == 0; }, 90000))
        << storyCount(database) << " filed, " << source->SpooledStoryCount() << " waiting";
    QList<int> expected;
    for (int number = 1; number <= kStories; ++number)
        expected << number;
    EXPECT_EQ(filedWireStories(database), expected);
}

INSTANTIATE_TEST_SUITE_P(Engines, frmSourceLockedDatabaseTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);
