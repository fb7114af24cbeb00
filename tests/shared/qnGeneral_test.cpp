// The debug level switch and the command line text.
#include <gtest/gtest.h>

#include "common/GeneralFunctions.h"
#include "common/ParameterText.h"
#include "platform/registry/Registry.h"
#include "shared/qnGeneral.h"

using platform::Hive;
using platform::Registry;

namespace {

// A level once set stays, so both resets come before SetDebugMode; without them a case would see
// the level of the case before it.
int levelFor(const QStringList &arguments)
{
    ResetDebugMode();
    GeneralFunctions::SetDebugLevel(0);
    SetCommandLine(arguments);
    SetDebugMode();
    return GeneralFunctions::DebugLevel();
}

} // namespace

TEST(qnGeneralDebugMode, CommandLineWordsGiveTheirLevels)
{
    // Upper and lower case count alike. The bare switch gives 10, and so does the value 3, which
    // is not taken as level 3.
    const struct { QStringList arguments; int level; } cases[] = {
        {{"/DEBUG"}, 10},          {{"/debug=normal"}, 5}, {{"/DEBUG=MEDIUM"}, 5}, {{"/DEBUG=MAX"}, 10},
        {{"/DEBUG=NONE"}, 0},      {{"/Debug=off"}, 0},    {{"/DEBUG=3"}, 10},     {{"/SILENT", "/DEBUG=NORMAL"}, 5},
        {{"/NOPREVCHECK"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(levelFor(c.arguments), c.level);
    }
}

TEST(qnGeneralDebugMode, WithoutTheSwitchTheRegistryDecides)
{
    // The 5 differs from the 0 that levelFor sets first, so a pass shows the registry value was
    // read.
    Registry::writeNumber(Hive::Machine, "SOFTWARE\\Quensor", "DebugMode", 5);
    EXPECT_EQ(levelFor({}), 5);
}

TEST(qnGeneralDebugMode, ALevelOnceSetStays)
{
    EXPECT_EQ(levelFor({"/DEBUG=NORMAL"}), 5);
    // Not done through levelFor, whose resets would let MAX raise the level to 10.
    SetCommandLine({"/DEBUG=MAX"});
    SetDebugMode();
    EXPECT_EQ(GeneralFunctions::DebugLevel(), 5);
}

TEST(qnGeneralCommandLine, ValuesWithBlanksStayWhole)
{
    SetCommandLine({"/Profile=Late Shift", "/PLAYERS=4"});
    // Only the value with a blank gains quotes, and GetParameterValue takes them off again.
    EXPECT_EQ(CommandLine(), "/Profile=\"Late Shift\" /PLAYERS=4");
    EXPECT_EQ(GetParameterValue(CommandLine(), "/Profile"), "Late Shift");
}
