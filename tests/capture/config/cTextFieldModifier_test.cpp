/*
 * Checks a pair of markers, a prefix and a suffix, that can be put around a value, compared with
 * its two ends, or kept in a configuration file. The markers are set in raw form, where a code in
 * braces such as {5B} stands for one character, and are used in decoded form. The file holds the
 * raw form, so a round trip has to restore both.
 */
#include "capture/config/cTextFieldModifier.h"

#include "platform/ini/IniFile.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

namespace {

cTextFieldModifier modifier(const QString &rawPrefix, const QString &rawSuffix)
{
    cTextFieldModifier m;
    m.SetRawPrefix(rawPrefix);
    m.SetRawSuffix(rawSuffix);
    return m;
}

} // namespace

TEST(cTextFieldModifier, ProcessFieldPutsTheDecodedMarkersAround)
{
    EXPECT_EQ(modifier("[", "]").ProcessField("Story"), "[Story]");
    EXPECT_EQ(modifier({}, {}).ProcessField("Story"), "Story");
    // The codes are hexadecimal: {3E} is ">", {20} a blank, and {0D}{0A} a carriage return and
    // line feed.
    EXPECT_EQ(modifier("{3E}{20}", "{0D}{0A}").ProcessField("Title"), "> Title\r\n");
}

TEST(cTextFieldModifier, MatchesFieldComparesBothEndsWithoutCase)
{
    struct Case
    {
        QString prefix;
        QString suffix;
        QString value;
        bool matches;
    };
    const Case cases[] = {
        {"news", ".txt", "NEWS_0001.TXT", true},
        {"news", ".doc", "NEWS_0001.TXT", false},
        {{}, {}, "anything", true},
        {{}, ".wav", "cut.WAV", true},
        {"ab", "bc", "abc", true},   // the markers may overlap
        {"abc", {}, "ab", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(modifier(c.prefix, c.suffix).MatchesField(c.value), c.matches);
    }
}

TEST(cTextFieldModifier, ConfigFileKeysRoundTripRawAndDeleteWhenEmpty)
{
    const QString file = testsupport::makeScratchFolder("modifier") + "/Source.ini";
    // The field name becomes the start of the key, giving StoryTitle.Prefix.
    ASSERT_TRUE(modifier("{5B}", "]").WriteToConfigFile(file, "StoryModifiers", "StoryTitle"));
    EXPECT_EQ(platform::IniFile::readText(file, "StoryModifiers", "StoryTitle.Prefix"), "{5B}");

    cTextFieldModifier read;
    read.ReadFromConfigFile(file, "StoryModifiers", "StoryTitle");
    EXPECT_EQ(read.RawPrefix(), "{5B}");
    EXPECT_EQ(read.Prefix(), "[");
    EXPECT_EQ(read.Suffix(), "]");

    // Writing an empty prefix over the stored one has to delete its key, not just skip it, or the
    // old marker would come back on the next read.
    ASSERT_TRUE(modifier({}, "]").WriteToConfigFile(file, "StoryModifiers", "StoryTitle"));
    EXPECT_FALSE(platform::IniFile::keyExists(file, "StoryModifiers", "StoryTitle.Prefix"));

    // An absent key leaves the marker as it was; missing names read and write nothing.
    read.ReadFromConfigFile(file, "StoryModifiers", "StoryTitle");
    EXPECT_EQ(read.RawPrefix(), "{5B}");
    EXPECT_FALSE(read.WriteToConfigFile(file, {}, "StoryTitle"));
}
