// The capture program, run without any window, closes while a wire story is arriving over a
// pseudo-terminal fed by a writer process: the part read so far stays in the raw line journal, not filed,
// and the next start goes on with it, so the story is filed once and whole; when what comes after the
// restart begins a new story instead, the part is filed as it stood, as on a line that never stopped, and
// the new story whole. A part that an older version kept as the open story's copy goes on with the next
// bytes as well.
#include <gtest/gtest.h>

#include "tests/capture/CaptureProgramRun.h"
#include "tests/capture/StationEngineTest.h"
#include "../HeadlessSources.h"
#include "ScratchDatabase.h"
#include "../WireTestPeers.h"

#include "platform/sql/DbConnection.h"

#include <QFile>

using namespace capturetest;

namespace {

struct FiledStory
{
    QString title;
    QString body;
    QString notes;
};

QList<FiledStory> filedStories(const QString &database)
{
    QList<FiledStory> stories;
    platform::DbConnection connection;
    if (!connection.open(database))
        return stories;
    auto rows = connection.query("SELECT [Title], [Body], [Notes] FROM [Stories] ORDER BY [Reference]");
    for (; rows && !rows->eof(); rows->moveNext())
        if (rows->value(0).toString().startsWith("WIRE STORY "))
            stories << FiledStory{rows->value(0).toString(), rows->value(1).toString(), rows->value(2).toString()};
    return stories;
}

class WireOpenStoryTest : public OneWireSource<HeadlessSources>
{
protected:
    WireOpenStoryTest()
        : OneWireSource("openstory")
    {
    }
};

} // namespace

TEST_P(WireOpenStoryTest, AStoryArrivingAtACloseIsFiledOnceAfterTheRestart)
{
    if (database.isEmpty())
        return;
    struct Case
    {
        const char *name;
        QByteArray afterRestart;
        bool continued;    // the part read before the close and the bytes after the restart make one story
        bool olderCopy;    // the part was kept by an older version, as the open story's own copy
    };
    // The older version's copy first, as it would be found: before the journal holds anything.
    const Case cases[] = {
        {"an older version kept the part", "and the bridge stayed shut until noon.\r\nNNNN\r\n", true, true},
        {"the rest of the story comes", "and the bridge stayed shut until noon.\r\nNNNN\r\n", true, false},
        {"a new story begins", "ZCZC WIRE STORY 2\r\nA fresh story of its own, whole.\r\nNNNN\r\n", false, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        cSourceRunner *source = startProgram();
        ASSERT_TRUE(source);
        {
            platform::DbConnection connection;
            ASSERT_TRUE(connection.open(database));
            ASSERT_TRUE(connection.executeNative("DELETE FROM stories").has_value());
        }
        const QString journal = source->Spool().JournalFile();
        const QString olderCopy = source->Spool().OpenStoryFile();
        if (row.olderCopy) {
            ASSERT_TRUE(program.stop());
            ASSERT_TRUE(testsupport::writeFile(olderCopy, "WIRE STORY 1\r\nThe river rose overnight "));
        } else {
            const int taken = occurrences(debugLog(), "Serial Data - Add Buffer");
            ASSERT_TRUE(pair.write("ZCZC WIRE STORY 1\r\nThe river rose overnight "));
            ASSERT_TRUE(waitFor([&] { return occurrences(debugLog(), "Serial Data - Add Buffer") > taken; }, 20000));
            // The program object's close, which File > Exit, SIGTERM and SIGHUP all come to.
            ASSERT_TRUE(program.stop());
            EXPECT_TRUE(filedStories(database).isEmpty()) << "the part read so far was filed at the close";
            EXPECT_TRUE(QFile::exists(journal));
        }

        source = startProgram();
        ASSERT_TRUE(source);
        EXPECT_FALSE(QFile::exists(olderCopy));
        ASSERT_TRUE(pair.write(row.afterRestart));
        const int expected = row.continued ? 1 : 2;
        ASSERT_TRUE(waitFor([&] { return filedStories(database).size() >= expected; }, 20000));
        ASSERT_TRUE(program.stop());
        const QList<FiledStory> filed = filedStories(database);
        ASSERT_EQ(filed.size(), expected);
        EXPECT_EQ(filed.at(0).title, "WIRE STORY 1");
        EXPECT_FALSE(filed.at(0).notes.contains("Cut")) << filed.at(0).notes.toStdString();
        if (row.continued) {
            EXPECT_EQ(filed.at(0).body, "The river rose overnight and the bridge stayed shut until noon.");
        } else {
            // As on a line that never stopped: the new story's start ends the one before it.
            EXPECT_EQ(filed.at(0).body, "The river rose overnight");
            EXPECT_EQ(filed.at(1).title, "WIRE STORY 2");
            EXPECT_EQ(filed.at(1).body, "A fresh story of its own, whole.");
            EXPECT_FALSE(filed.at(1).notes.contains("Cut"));
        }
    }
}

INSTANTIATE_ON_ENGINES(WireOpenStoryTest);
