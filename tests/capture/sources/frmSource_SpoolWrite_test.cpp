// A wire source whose news database refuses stories while its spool cannot be written either (the disk
// full): the stories that came meanwhile are held, not dropped, and filed once and in order when the disk
// and the database take them again.
#include <gtest/gtest.h>

#include "../../newsdb/NewsDbTestSupport.h"
#include "../CaptureProgramRun.h"
#include "ScratchDatabase.h"
#include "WireTestPeers.h"

#include "platform/prompt/PromptService.h"
#include "platform/sql/DbConnection.h"

#include <QDir>
#include <QFile>

using namespace capturetest;
using testsupport::Engine;

namespace {

class frmSourceSpoolWriteTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        platform::PromptService::instance().clear();
        m_scratch = std::make_unique<testsupport::ScratchDatabase>(GetParam());
        database = stationNewsDatabase(*m_scratch);
        if (database.isEmpty())
            return;
        ASSERT_TRUE(pair.make());
        writeSourceSlot(1, wireStories, pair.nearEnd);
    }

    void refuse(bool refused)
    {
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(database));
        if (refused)
            newsdbtest::refuseRows(connection, "Stories", "INSERT", "1=1");
        else
            newsdbtest::acceptRows(connection, "Stories", "INSERT");
    }

    // Declared first, so it goes last: after the program has closed the database.
    std::unique_ptr<testsupport::ScratchDatabase> m_scratch;
    QString database;
    newsdbtest::InputBoxAnswerer answerer;
    TerminalPair pair {"spoolwrite"};
    CaptureProgram program;
};

} // namespace

TEST_P(frmSourceSpoolWriteTest, StoriesTheSpoolCannotBeWrittenForAreHeldAndFiledInOrderLater)
{
    if (database.isEmpty())
        return;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.beginSources());
    frmSource *source = program.source(1);
    ASSERT_TRUE(source);

    // The spool's folder cannot be made: a plain file stands in its place, as a full disk refuses it.
    const QString spool = source->Runner().SpoolFolder();
    QDir(spool).removeRecursively();
    ASSERT_TRUE(testsupport::writeFile(spool, "not a folder"));
    ASSERT_NO_FATAL_FAILURE(refuse(true));
    ASSERT_TRUE(pair.write(wireStory(1) + wireStory(2) + wireStory(3)));
    ASSERT_TRUE(waitFor([] { return debugLog().contains("A wire story could not be kept for the News Database"); }, 20000));
    EXPECT_EQ(source->StatusLamp(), cSourceRunner::ledRed);
    EXPECT_TRUE(filedWireStories(database).isEmpty());

    ASSERT_TRUE(QFile::remove(spool));
    ASSERT_NO_FATAL_FAILURE(refuse(false));
    ASSERT_TRUE(waitFor([&] { return filedWireStories(database).size() >= 3; }, 20000))
        << debugLog().right(3000).toStdString();
    // Another story behind them goes in too, once.
    ASSERT_TRUE(pair.write(wireStory(4)));
    ASSERT_TRUE(waitFor([&] { return filedWireStories(database).size() >= 4; }, 20000));
    EXPECT_EQ(filedWireStories(database), (QList<int>{1, 2, 3, 4}));
    ASSERT_TRUE(waitFor([&] { return source->StatusLamp() == cSourceRunner::ledGreen; }));
}

INSTANTIATE_TEST_SUITE_P(Engines, frmSourceSpoolWriteTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);
