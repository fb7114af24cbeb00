/*
 * Checks the file-backed registry: texts, numbers and lists written under a hive, key and value
 * name must read back unchanged, and absent ones must give the caller's default. Key paths and
 * value names are matched without regard to case, and deleting a key takes its sub-keys along.
 * Each hive is an ini file below the home folder named by an environment variable, which is looked
 * up again on later calls, so switching it switches the whole store.
 */
#include "platform/registry/Registry.h"

#include "TestHome.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <limits>

using platform::Hive;
using platform::Registry;

namespace {
const QString kKey = QStringLiteral("SOFTWARE\\Quensor\\News");
}

TEST(Registry, TextsComeBackAsWritten)
{
    // These are texts an ini file could easily spoil: outer blanks, quotes, line breaks,
    // backslashes, an equals sign, comment characters and a section header.
    const char *texts[] = {
        "plain", "", "C:\\DebugFiles\\", "  blanks at both ends  ", "\"quoted\"", "'single'", "\"half",
        "two\r\nlines", "tab\tand \\n as text", "caf\xC3\xA9", "a=b;c # d", "[not a section]",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const QString value = QString::fromUtf8(text);
        ASSERT_TRUE(Registry::writeText(Hive::User, kKey, "Value", value));
        // The default is a marker that differs from every text, so a lost empty value cannot pass
        // for one that was read.
        EXPECT_EQ(Registry::readText(Hive::User, kKey, "Value", "<default>"), value);
    }
}

TEST(Registry, NumbersComeBackAsWritten)
{
    // The two limits check that the full 64-bit range survives without passing through a narrower
    // or floating type.
    for (qint64 number : {qint64(0), qint64(-5), qint64(60), std::numeric_limits<qint64>::max(),
                          std::numeric_limits<qint64>::min()}) {
        SCOPED_TRACE(number);
        ASSERT_TRUE(Registry::writeNumber(Hive::Machine, kKey, "Number", number));
        EXPECT_EQ(Registry::readNumber(Hive::Machine, kKey, "Number", 42), number);
        // A number is also readable as text, in plain decimal form: -5 comes back as "-5".
        EXPECT_EQ(Registry::readText(Hive::Machine, kKey, "Number"), QString::number(number));
    }
    ASSERT_TRUE(Registry::writeText(Hive::Machine, kKey, "Text", "not a number"));
    // A text that does not parse as a number counts as missing, so the default 42 is returned
    // rather than 0.
    EXPECT_EQ(Registry::readNumber(Hive::Machine, kKey, "Text", 42), 42);
}

TEST(Registry, ListsComeBackAsWritten)
{
    // The empty middle item and the blanks around the last one must survive, so the list has to
    // keep three items.
    const QStringList lines = {"first story", "", "  third  "};
    ASSERT_TRUE(Registry::writeList(Hive::Machine, kKey, "CorruptedStories.List", lines));
    EXPECT_EQ(Registry::readList(Hive::Machine, kKey, "CorruptedStories.List"), lines);
    EXPECT_EQ(Registry::readList(Hive::Machine, kKey, "Missing", {"d"}), QStringList({"d"}));
    // An item holding a line break is refused outright, not written in altered form.
    EXPECT_FALSE(Registry::writeList(Hive::Machine, kKey, "Bad", {"a\nb"}));
}

TEST(Registry, MissingReadsAsDefault)
{
    // No hive file at all yet.
    EXPECT_EQ(Registry::readText(Hive::Machine, "SOFTWARE\\Quensor", "DebugPath", "d"), "d");
    EXPECT_EQ(Registry::readNumber(Hive::Machine, "SOFTWARE\\Quensor", "DebugMode", 5), 5);
    EXPECT_FALSE(Registry::keyExists(Hive::Machine, "SOFTWARE\\Quensor"));

    // From here the hive and key exist, so the defaults below come from a missing value and a
    // missing key rather than a missing file.
    ASSERT_TRUE(Registry::writeText(Hive::Machine, "SOFTWARE\\Quensor", "Other", "x"));
    EXPECT_EQ(Registry::readText(Hive::Machine, "SOFTWARE\\Quensor", "DebugPath", "d"), "d");
    EXPECT_EQ(Registry::readText(Hive::Machine, "SOFTWARE\\Elsewhere", "Other", "d"), "d");
    EXPECT_FALSE(Registry::valueExists(Hive::Machine, "SOFTWARE\\Quensor", "DebugPath"));
}

TEST(Registry, KeyPathsIgnoreCaseAndEmptyElements)
{
    // Written with a trailing backslash; the reads use other letter case, a leading backslash and
    // a doubled one, and must all reach the same key.
    ASSERT_TRUE(Registry::writeText(Hive::User, "Software\\Quensor\\Zephra News v4\\", "Name", "v"));
    for (const char *path : {"SOFTWARE\\QUENSOR\\zephra news v4", "\\Software\\\\Quensor\\Zephra News v4"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Registry::readText(Hive::User, path, "NAME"), "v");
    }
    // Parent keys exist through the keys below them, although no value was written in them
    // directly.
    EXPECT_TRUE(Registry::keyExists(Hive::User, "software"));
    EXPECT_TRUE(Registry::keyExists(Hive::User, "Software\\Quensor"));
    // Keys match by whole path element: "Quen" is only the beginning of "Quensor" and does not
    // exist.
    EXPECT_FALSE(Registry::keyExists(Hive::User, "Software\\Quen"));
}

TEST(Registry, DeletesValuesAndKeysWithTheirSubKeys)
{
    const Hive h = Hive::Machine;
    ASSERT_TRUE(Registry::writeText(h, "SOFTWARE\\Quensor", "Keep", "1"));
    ASSERT_TRUE(Registry::writeText(h, "SOFTWARE\\Quensor\\Utils", "Gone", "1"));
    ASSERT_TRUE(Registry::writeText(h, "SOFTWARE\\Quensor\\Utils\\Pagewick4", "Left", "10"));
    // Shares its first letters with Utils but is a sibling, so deleting Utils by plain text prefix
    // would wrongly remove it.
    ASSERT_TRUE(Registry::writeText(h, "SOFTWARE\\Quensor\\UtilsOther", "Stays", "1"));

    ASSERT_TRUE(Registry::deleteValue(h, "SOFTWARE\\Quensor", "Keep"));
    EXPECT_FALSE(Registry::valueExists(h, "SOFTWARE\\Quensor", "Keep"));
    // Deleting something already gone succeeds; the same holds for the key further down.
    EXPECT_TRUE(Registry::deleteValue(h, "SOFTWARE\\Quensor", "Keep"));

    ASSERT_TRUE(Registry::deleteKey(h, "software\\quensor\\utils"));
    EXPECT_FALSE(Registry::keyExists(h, "SOFTWARE\\Quensor\\Utils"));
    EXPECT_FALSE(Registry::keyExists(h, "SOFTWARE\\Quensor\\Utils\\Pagewick4"));
    EXPECT_EQ(Registry::readText(h, "SOFTWARE\\Quensor\\UtilsOther", "Stays"), "1");
    EXPECT_TRUE(Registry::deleteKey(h, "SOFTWARE\\Quensor\\Utils"));
    // An empty path stands for the top of the hive and is refused, so one call cannot wipe
    // everything.
    EXPECT_FALSE(Registry::deleteKey(h, ""));
    // Its only value was deleted above, but UtilsOther still lies beneath it and keeps the key in
    // existence.
    EXPECT_TRUE(Registry::keyExists(h, "SOFTWARE\\Quensor"));
}

TEST(Registry, EnumeratesDirectSubKeysAndValues)
{
    const Hive h = Hive::User;
    // Creates Morning, Sources and 1 in one write; enumeration must later list only the level
    // directly below the key asked for.
    ASSERT_TRUE(Registry::writeText(h, "SOFTWARE\\Quensor\\Profiles\\Morning\\Sources\\1", "File", "a.ini"));
    ASSERT_TRUE(Registry::writeText(h, "SOFTWARE\\Quensor\\Profiles\\Evening", "Name", "e"));
    ASSERT_TRUE(Registry::writeText(h, "SOFTWARE\\Quensor\\profiles\\MORNING", "Name", "m"));
    // Sources is now both a sub-key and a value of Morning, and each listing must report its own
    // kind only.
    ASSERT_TRUE(Registry::writeNumber(h, "SOFTWARE\\Quensor\\Profiles\\Morning", "Sources", 1));
    // Differs from the existing Name only in case, so it replaces "m" with "m2" and the first
    // spelling stays.
    ASSERT_TRUE(Registry::writeText(h, "SOFTWARE\\Quensor\\Profiles\\Morning", "name", "m2"));

    // Names come back in the order and spelling of their first write: MORNING was written later
    // and adds no entry.
    EXPECT_EQ(Registry::subKeys(h, "SOFTWARE\\Quensor\\Profiles"), QStringList({"Morning", "Evening"}));
    EXPECT_EQ(Registry::subKeys(h, "SOFTWARE\\Quensor\\Profiles\\Morning"), QStringList({"Sources"}));
    EXPECT_EQ(Registry::subKeys(h, ""), QStringList({"SOFTWARE"}));
    EXPECT_TRUE(Registry::subKeys(h, "SOFTWARE\\Quensor\\Profiles\\Evening").isEmpty());
    EXPECT_EQ(Registry::valueNames(h, "software\\quensor\\profiles\\morning"), QStringList({"Name", "Sources"}));
    EXPECT_EQ(Registry::readText(h, "SOFTWARE\\Quensor\\Profiles\\Morning", "Name"), "m2");
}

TEST(Registry, HivesAreApartAndFollowTheHomeFolder)
{
    // The same key and value name in both hives must hold separate texts.
    ASSERT_TRUE(Registry::writeText(Hive::Machine, "SOFTWARE\\Quensor", "DebugPath", "/machine/"));
    ASSERT_TRUE(Registry::writeText(Hive::User, "SOFTWARE\\Quensor", "DebugPath", "/user/"));
    EXPECT_EQ(Registry::readText(Hive::Machine, "SOFTWARE\\Quensor", "DebugPath"), "/machine/");
    EXPECT_EQ(Registry::readText(Hive::User, "SOFTWARE\\Quensor", "DebugPath"), "/user/");
    EXPECT_EQ(Registry::hiveFile(Hive::Machine), testsupport::homeDir() + "/registry/machine.ini");
    EXPECT_EQ(Registry::hiveFile(Hive::User), testsupport::homeDir() + "/registry/user.ini");

    // The old home is kept to be restored below. The checks in between are EXPECTs, because an
    // ASSERT would leave the test early with the other home still set.
    const QByteArray home = qgetenv("QUENSOR_HOME");
    const QString other = testsupport::makeScratchFolder("other-home");
    qputenv("QUENSOR_HOME", other.toUtf8());
    // The new home has no hive file yet, so the value written under the first home must not show
    // through.
    EXPECT_EQ(Registry::readText(Hive::Machine, "SOFTWARE\\Quensor", "DebugPath", "none"), "none");
    EXPECT_TRUE(Registry::writeNumber(Hive::Machine, "SOFTWARE\\Quensor", "DebugMode", 10));
    EXPECT_TRUE(QFileInfo::exists(other + "/registry/machine.ini"));
    qputenv("QUENSOR_HOME", home);
    // The number written under the other home must not have reached this one.
    EXPECT_FALSE(Registry::valueExists(Hive::Machine, "SOFTWARE\\Quensor", "DebugMode"));
}
