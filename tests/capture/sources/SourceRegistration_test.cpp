// A source's row in the Sources table of the news database, on both engines, with the capture program
// run without any window: one row across restarts, and a database that refuses it.
#include <gtest/gtest.h>

#include "../../newsdb/NewsDbTestSupport.h"
#include "../CaptureProgramRun.h"
#include "../StationEngineTest.h"
#include "HeadlessSources.h"

#include "common/SystemFunctions.h"

using namespace capturetest;
using newsdbtest::InputBoxAnswerer;

namespace {

// A station with one story folder source, on the embedded news database or on the server's scratch one.
class SourceRegistrationTest : public StationEngineTest
{
protected:
    void SetUp() override
    {
        StationEngineTest::SetUp();
        if (database.isEmpty())
            return;
        configuration = writeSourceSlot(1, storyFolderSource(testsupport::homeDir() + "/Wire"));
    }

    QString configuration;   // the source's configuration file
    InputBoxAnswerer answerer;
    HeadlessSources program;
};

} // namespace

TEST_P(SourceRegistrationTest, OneSourcesRowAcrossRestarts)
{
    qint32 reference = 0;
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(program.start());
        cSourceRunner *source = program.source(1);
        ASSERT_TRUE(source && source->SourceConfig());
        if (run == 1)
            reference = source->SourceConfig()->SourceDBReference;
        EXPECT_GT(reference, 0);
        EXPECT_EQ(source->SourceConfig()->SourceDBReference, reference);
        EXPECT_EQ(sourceRows(database), 1);
        ASSERT_TRUE(program.stop());
    }

    platform::DbConnection connection;
    ASSERT_TRUE(connection.open(database));
    auto rows = connection.query("SELECT [ItemNumber],[Name],[CaptureNetworkName],[ConfigurationFile],[LastUsed] FROM [Sources]");
    ASSERT_TRUE(rows && !rows->eof());
    EXPECT_EQ(rows->value("ItemNumber").toInt(), reference);
    EXPECT_EQ(rows->value("Name").toString(), "Test Source 1");
    EXPECT_EQ(rows->value("CaptureNetworkName").toString(), SystemFunctions::MachineName());
    EXPECT_EQ(rows->value("ConfigurationFile").toString(), configuration.right(250));
    EXPECT_FALSE(rows->value("LastUsed").isNull());
}

TEST_P(SourceRegistrationTest, DatabaseErrorLeavesTheLampRedAndTheSourceStopped)
{
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.stop());
    {
        // The table goes; a second start does not validate the database, so it stays gone.
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(database));
        ASSERT_TRUE(connection.execute("DROP TABLE [Sources]"));
    }
    cSettings settings;
    settings.ReadSettings(kProfile);
    const QString slotFile = settings.SourceIniFile(1);
    platform::IniFile::writeText(slotFile, "Serial", "CapturePort", "/dev/ttyS7");
    platform::IniFile::writeText(slotFile, "Serial", "BouncePort", "/dev/ttyS8");
    platform::IniFile::writeInt(slotFile, "Audio", "SoundCard", 2);
    platform::IniFile::writeInt(slotFile, "Audio", "CaptureCartStart", 7001);

    cSourceRunner *source = startedSource(program);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Status().Lamp(), cSourceRunner::ledRed);
    EXPECT_EQ(source->Status().LampText(), "The source could not be registered in the News Database");
    EXPECT_FALSE(source->Polling().StoryTimer().isActive());
    EXPECT_TRUE(debugLog().contains("S01-Couldn't read the Sources table"));
    EXPECT_TRUE(debugLog().contains("S01-Not started: the source is not registered"));
    EXPECT_TRUE(program.program().bFullyLoaded);
    EXPECT_TRUE(program.stop());
    // The close saved the slot's own settings back, not blanks.
    EXPECT_EQ(platform::IniFile::readText(slotFile, "Serial", "CapturePort"), "/dev/ttyS7");
    EXPECT_EQ(platform::IniFile::readText(slotFile, "Serial", "BouncePort"), "/dev/ttyS8");
    EXPECT_EQ(platform::IniFile::readInt(slotFile, "Audio", "SoundCard", 0), 2);
    EXPECT_EQ(platform::IniFile::readInt(slotFile, "Audio", "CaptureCartStart", 0), 7001);
}

INSTANTIATE_ON_ENGINES(SourceRegistrationTest);
