// The capture program's shared procedures that reach outside programs and the playout database: the web
// downloader's start (an empty program file is no program) and the adverts log naming read from the
// playout database's station settings, on either engine.
#include <gtest/gtest.h>

#include "ScratchDatabase.h"
#include "TestHome.h"

#include "capture/frame/CaptureUtilities.h"
#include "capture/frame/Vuver45_Common.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutDatabase.h"
#include "ScriptedPrompter.h"
#include "platform/registry/Registry.h"
#include "platform/sql/DbConnection.h"

using platform::Hive;
using platform::Registry;

namespace {

// The registry key under the machine hive where the test writes AppLocation, the value that tells
// StartPagewick which program to run.
const QString kPagewickKey = QStringLiteral("Software\\Quensor\\Utils\\Pagewick v4");

} // namespace

TEST(StartPagewick, AnEmptyOrMissingProgramCountsAsMissing)
{
    const QString folder = testsupport::makeScratchFolder("pagewick");
    // A file of zero bytes exists on disk, so this case fails if StartPagewick only checks that
    // the path exists.
    ASSERT_TRUE(testsupport::writeFile(folder + "/Empty", QByteArray()));
    struct Case
    {
        const char *what;
        QString program;
        bool started;
    };
    const Case cases[] = {
        {"missing", folder + "/Gone", false},
        {"empty file", folder + "/Empty", false},
        {"a program", QStringLiteral("/bin/true"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The prompts are shared by all the cases, so without this the second case would also
        // count the first one's message.
        testsupport::prompts().clear();
        Registry::writeText(Hive::Machine, kPagewickKey, QStringLiteral("AppLocation"), c.program);
        EXPECT_EQ(StartPagewick(nullptr), c.started);
        if (c.started) {
            EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
            continue;
        }
        // An assertion rather than an expectation, because first() on an empty list below is
        // undefined.
        ASSERT_EQ(testsupport::prompts().shown().size(), 1);
        EXPECT_EQ(testsupport::prompts().shown().first().text,
                  "The Quensor Pagewick could not be found in:\n\n'" + c.program + "'");
    }
    testsupport::prompts().clear();
}

class AdvertsLogSettingsTest : public ::testing::TestWithParam<testsupport::Engine>
{
protected:
    // The tool objects are program-wide. Releasing them lets the next engine's run begin with no
    // PlayoutGeneral, which the first check of the test relies on.
    void TearDown() override { ReleaseToolObjects(); }
};

TEST_P(AdvertsLogSettingsTest, TheStationsSettingsAreReadTrimmedWithTheirDefaults)
{
    // Must come before PlayoutGeneral is made: the two refusals are checked in turn, first with no
    // object, then with an object that has not connected.
    EXPECT_FALSE(LoadAdvertsLogSettings(0)) << "no playout engine";
    QUENSOR_SCRATCH_DB(playout, GetParam());
    Tool().PlayoutGeneral = std::make_unique<PlaySysGeneral>();
    EXPECT_FALSE(LoadAdvertsLogSettings(0)) << "no playout database connected";
    ASSERT_TRUE(Tool().PlayoutGeneral->ConnectWithText(playout.connectText())) << Tool().PlayoutGeneral->LastError().toStdString();

    platform::DbConnection &sql = Tool().PlayoutGeneral->GetPlayoutDatabase()->Connection();
    // A failed ASSERT inside a lambda leaves only the lambda, so each call is wrapped in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    const auto store = [&sql](int station, const QString &name, const QString &value) {
        ASSERT_TRUE(sql.execute("INSERT INTO [StationSettings] ([StationId],[SettingName],[SettingValue]) VALUES (?,?,?)",
                                {station, name, value})
                        .has_value())
            << sql.lastError().description.toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(store(0, "AdvertsLogs.Prefix", " ADV "));
    // Only blanks: trimmed to nothing, it counts as not set, so station 0 is expected to get the
    // default "Logs/Adverts".
    ASSERT_NO_FATAL_FAILURE(store(0, "AdvertsLogs.FilePath1", "   "));
    // The two literals join into "advertslogs.suffix", all in lower case, and station 0 must still
    // read ".txt": setting names match whatever their case, on either engine.
    ASSERT_NO_FATAL_FAILURE(store(0, "adverts" "logs.suffix", ".txt"));
    ASSERT_NO_FATAL_FAILURE(store(1, "AdvertsLogs.FilenameFormat", "yyyymmdd"));
    ASSERT_NO_FATAL_FAILURE(store(1, "AdvertsLogs.FilePath1", "/srv/adverts"));

    struct Case
    {
        int station;
        AdvertsLogSettings expected;
    };
    // Station 1 gets the default suffix ".log" and an empty prefix, not station 0's ".txt" and
    // "ADV", so stations do not inherit from station 0. Station 7 has no rows, yet loading
    // succeeds with every default; coming after station 1, it also shows that nothing stays from
    // the previous load.
    const Case cases[] = {
        {0, {"yymmdd", "ADV", ".txt", ".rec", "Logs/Adverts"}},
        {1, {"yyyymmdd", "", ".log", ".rec", "/srv/adverts"}},
        {7, {"yymmdd", "", ".log", ".rec", "Logs/Adverts"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.station);
        ASSERT_TRUE(LoadAdvertsLogSettings(c.station));
        const AdvertsLogSettings &read = AdvertsLogs();
        EXPECT_EQ(read.FilenameFormat, c.expected.FilenameFormat);
        EXPECT_EQ(read.Prefix, c.expected.Prefix);
        EXPECT_EQ(read.Suffix, c.expected.Suffix);
        EXPECT_EQ(read.RelatedSuffix, c.expected.RelatedSuffix);
        EXPECT_EQ(read.FilePath1, c.expected.FilePath1);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, AdvertsLogSettingsTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);
