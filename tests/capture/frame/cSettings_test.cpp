// The capture profile's settings file and the one INI writer of the capture program.
#include <gtest/gtest.h>

#include "TestHome.h"

#include "capture/frame/cSettings.h"
#include "platform/ini/IniFile.h"

#include <QFile>

using platform::IniFile;

namespace {

// Checks how cSettings reads and writes a profile's INI file, and when WriteINIValue stores a key
// or removes it. Cases plant raw text with IniFile and read it through cSettings, or write through
// cSettings and inspect the raw keys, so an error made alike in reading and writing cannot cancel
// out. ReadSettings comes first, since it sets the file that a later WriteSettings without a name
// goes to. This helper takes the path from cSettings itself, so both routes reach the same file.
QString settingsFile(const QString &profile)
{
    return cSettings::ProfileSettingsFile(profile);
}

} // namespace

TEST(cSettingsFile, MissingFileReadsAsTheDefaults)
{
    cSettings settings;
    // A missing file is no failure: the read succeeds and the defaults stand.
    ASSERT_TRUE(settings.ReadSettings("Morning"));
    EXPECT_EQ(settings.INIFile, testsupport::homeDir() + "/Corvane/Zephra News QX/CaptureQX/Profiles/Morning/Settings.ini");
    EXPECT_EQ(settings.NumberSources(), 1);
    EXPECT_TRUE(settings.EmailNotificationsEnabled);
    EXPECT_TRUE(settings.EmailNotifyFrom.isEmpty());
    EXPECT_TRUE(settings.EmailNotifyTo.isEmpty());
    EXPECT_TRUE(settings.NotifyCorruptedStoriesEnabled);
    EXPECT_EQ(settings.NotifyCorruptedStoriesThreshold, 10);
    EXPECT_FALSE(settings.AudioCaptureManualRange);
    EXPECT_EQ(settings.AudioCaptureStartCartRange, 0);
    EXPECT_EQ(settings.AudioCaptureEndCartRange, 0);
}

TEST(cSettingsFile, EmptyProfileNameTouchesNothing)
{
    cSettings settings;
    EXPECT_FALSE(settings.ReadSettings(""));
    EXPECT_FALSE(settings.WriteSettings(""));
    // Neither refused call may leave a path behind that a later write could use.
    EXPECT_TRUE(settings.INIFile.isEmpty());
}

TEST(cSettingsFile, NumberOfSourcesOutsideOneToTenIsIgnored)
{
    // A count out of range falls back to 1 and is not clamped: "11" gives 1, not 10. "10" is the
    // highest accepted, and text that is no number counts as out of range.
    const struct { const char *stored; int expected; } cases[] = {
        {"0", 1}, {"11", 1}, {"10", 10}, {"3", 3}, {"-2", 1}, {"70000", 1}, {"word", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(IniFile::writeText(settingsFile("P"), "Sources", "NumberSources", c.stored));
        // A new object for each row, so the fallback seen is the default and not the count of the
        // row before.
        cSettings settings;
        settings.ReadSettings("P");
        EXPECT_EQ(settings.NumberSources(), c.expected);
    }
}

TEST(cSettingsFile, WritingRemovesOnlyTheKeysAtTheirDefault)
{
    cSettings settings;
    settings.ReadSettings("P");
    // 1 is the default count, as the empty text below is for the recipient, so these two keys must
    // be absent after the write while the changed values are stored.
    settings.SetNumberSources(1);
    settings.EmailNotificationsEnabled = false;
    settings.EmailNotifyTo = "";
    settings.EmailNotifyFrom = "desk@example.com";
    settings.NotifyCorruptedStoriesThreshold = 4;
    settings.AudioCaptureManualRange = true;
    settings.AudioCaptureStartCartRange = 3001;
    settings.AudioCaptureEndCartRange = 3100;
    ASSERT_TRUE(settings.WriteSettings());
    const QString file = settingsFile("P");
    EXPECT_FALSE(IniFile::keyExists(file, "Sources", "NumberSources"));
    // Switches are stored as "0" and "1".
    EXPECT_EQ(IniFile::readText(file, "Email", "NotificationsEnabled"), "0");
    EXPECT_FALSE(IniFile::keyExists(file, "Email", "NotificationsTo"));
    EXPECT_EQ(IniFile::readText(file, "Email", "NotificationsFrom"), "desk@example.com");
    EXPECT_EQ(IniFile::readText(file, "CorruptedStories", "NotifyThreshold"), "4");
    EXPECT_EQ(IniFile::readText(file, "AudioCapture", "ManualRange"), "1");

    // A key removed at its default comes back once the value differs again.
    settings.SetNumberSources(2);
    ASSERT_TRUE(settings.WriteSettings());
    EXPECT_EQ(IniFile::readText(file, "Sources", "NumberSources"), "2");

    // Read into a second object, so the values can only come from the file.
    cSettings again;
    again.ReadSettings("P");
    EXPECT_EQ(again.NumberSources(), 2);
    EXPECT_FALSE(again.EmailNotificationsEnabled);
    EXPECT_EQ(again.AudioCaptureStartCartRange, 3001);
    EXPECT_EQ(again.AudioCaptureEndCartRange, 3100);
}

TEST(cSettingsFile, SourceSlotFilesHaveTwoDigitNumbers)
{
    cSettings settings;
    settings.ReadSettings("P");
    const QString folder = testsupport::homeDir() + "/Corvane/Zephra News QX/CaptureQX/Profiles/P";
    // The slot number is padded to two digits: 3 becomes 03, while 10 stays as it is.
    EXPECT_EQ(settings.SourceIniFile(3), folder + "/Source03/Settings.ini");
    EXPECT_EQ(settings.SourceIniFile(10), folder + "/Source10/Settings.ini");
}

TEST(cSettingsFile, WriteINIValueComparesWithTheDefaultExactly)
{
    const QString file = testsupport::homeDir() + "/write.ini";
    // "Yes" against "yes" is kept because case counts; a value equal to its default is removed,
    // even when both are empty.
    const struct { const char *value; const char *defaultValue; bool kept; } cases[] = {
        {"Yes", "yes", true}, {"yes", "yes", false}, {"", "", false}, {"1", "", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.value) + "/" + c.defaultValue);
        // Seeds the key so that a removal can be seen; without it, an absent key could merely mean
        // that nothing was written.
        IniFile::writeText(file, "S", "K", "before");
        WriteINIValue("S", "K", c.value, file, c.defaultValue);
        EXPECT_EQ(IniFile::keyExists(file, "S", "K"), c.kept);
        if (c.kept)
            EXPECT_EQ(IniFile::readText(file, "S", "K"), c.value);
    }
    // Removing a key that is not there succeeds and leaves it absent.
    IniFile::deleteKey(file, "S", "Absent");
    // The value equals its default, so this call takes the removing path, where 1 means success.
    EXPECT_EQ(WriteINIValue("S", "Absent", "x", file, "x"), 1);
    EXPECT_FALSE(IniFile::keyExists(file, "S", "Absent"));
}
