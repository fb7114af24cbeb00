/*
 * Checks the general helpers for text, numbers, colours, dates and typed keys by comparing their
 * results with fixed expectations. Most are plain functions of their arguments. ScrambleText is
 * not: it also depends on a key in the machine's registry settings, so the test of that key takes
 * its result with the built-in key before it writes the setting.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"
#include "platform/registry/Registry.h"

// The one function works both ways: plain text comes out marked with "~QS1~", and marked text it
// produced comes out plain. The third password starts with the marker but was never scrambled, and
// it must still be scrambled, so the marker alone does not decide the direction.
TEST(GeneralFunctions, ScrambleTextRoundTrip)
{
    const QString passwords[] = {"secret", "pässwörd with spaces", "~QS1~looks stored", "x"};
    for (const QString &password : passwords) {
        SCOPED_TRACE(password.toStdString());
        const QString stored = GeneralFunctions::ScrambleText(password);
        EXPECT_NE(stored, password);
        EXPECT_TRUE(stored.startsWith("~QS1~"));
        // A text as short as "x" could turn up in the scrambled form by chance, so only longer
        // ones are looked for.
        if (password.size() > 3) {
            EXPECT_FALSE(stored.contains(password));
        }
        EXPECT_EQ(GeneralFunctions::ScrambleText(stored), password);
    }
    EXPECT_EQ(GeneralFunctions::ScrambleText(""), "");
}

TEST(GeneralFunctions, ScrambleKeyComesFromTheMachineSetting)
{
    const QString builtIn = GeneralFunctions::ScrambleText("secret");
    ASSERT_TRUE(platform::Registry::writeText(platform::Hive::Machine, "SOFTWARE\\Quensor", "ScrambleKey", "site key"));
    const QString site = GeneralFunctions::ScrambleText("secret");
    EXPECT_NE(site, builtIn);
    EXPECT_EQ(GeneralFunctions::ScrambleText(site), "secret");
    // With false the machine's key is passed over, and the result is the built-in one although the
    // setting is still there.
    EXPECT_EQ(GeneralFunctions::ScrambleText("secret", false), builtIn);
}

TEST(GeneralFunctions, TextToSeparator)
{
    struct Case
    {
        const char *text;
        int start;
        const char *separator;
        bool toEnd;
        bool ignoreCase;
        const char *expected;
        int found;
    };
    // Positions count from 1, and found is the separator's place or 0 for none. In "a=b=c" from 3
    // the search starts at "b" and meets the next "=" at 4, giving "b". Without a separator, toEnd
    // chooses between the rest of the text and nothing.
    const Case cases[] = {
        {"GET Reference=1", 1, " ", true, true, "GET", 4},
        {"GET", 1, " ", true, true, "GET", 0},
        {"GET", 1, " ", false, true, "", 0},
        {"a=b=c", 3, "=", true, true, "b", 4},
        {"oneXtwo", 1, "x", true, true, "one", 4},
        {"oneXtwo", 1, "x", true, false, "oneXtwo", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -1, so a call that left found unwritten would fail the check.
        int found = -1;
        EXPECT_EQ(GeneralFunctions::TextToSeparator(c.text, c.start, c.separator, &found, c.toEnd, c.ignoreCase),
                  c.expected);
        EXPECT_EQ(found, c.found);
    }
}

TEST(GeneralFunctions, SmallHelpers)
{
    EXPECT_EQ(GeneralFunctions::PadLeft("42", 5), "   42");
    // Text longer than the width is returned whole, never cut.
    EXPECT_EQ(GeneralFunctions::PadLeft("123456", 5), "123456");
    EXPECT_EQ(GeneralFunctions::HexText(10), "0A");
    EXPECT_EQ(GeneralFunctions::HexText(0x1234), "1234");
    EXPECT_EQ(GeneralFunctions::Clamp(-3, 0, 10), 0);
    EXPECT_EQ(GeneralFunctions::Clamp(30, 0, 10), 10);
    EXPECT_EQ(GeneralFunctions::CssColour(0x00336699), "#996633");   // stored as blue, green, red
    EXPECT_EQ(GeneralFunctions::WordCount("  two\twords\r\n"), 2);
    EXPECT_TRUE(GeneralFunctions::IsPlainCharacter('~'));
    EXPECT_FALSE(GeneralFunctions::IsPlainCharacter(' '));
    EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F-]{36}\\}$").match(GeneralFunctions::NewGuidText()).hasMatch());
}

TEST(GeneralFunctions, IsDateUnset)
{
    EXPECT_TRUE(GeneralFunctions::IsDateUnset(QDateTime()));
    EXPECT_TRUE(GeneralFunctions::IsDateUnset(TimeFunctions::ZeroDate()));
    // One second past the zero date already counts as a set date.
    EXPECT_FALSE(GeneralFunctions::IsDateUnset(TimeFunctions::ZeroDate().addSecs(1)));
    EXPECT_FALSE(GeneralFunctions::IsDateUnset(QDateTime(QDate(2024, 5, 1), QTime(9, 0))));
}

TEST(GeneralFunctions, KeyFilterModes)
{
    struct Case
    {
        char16_t character;
        int mode;
        bool kept;
    };
    // Mode 1 keeps digits and mode 2 letters and digits, accented letters included. Backspace
    // passes in both, as an editing key must. The full stop that modes 1 and 2 refuse passes in
    // mode 9.
    const Case cases[] = {
        {u'7', 1, true},  {u'a', 1, false}, {u'.', 1, false}, {u'-', 1, false}, {u' ', 1, false},
        {u'\b', 1, true}, {u'\r', 1, true}, {0x1B, 1, true},   {u'm', 2, true},  {u'3', 2, true},
        {u'É', 2, true},  {u'.', 2, false}, {u',', 2, false},  {u' ', 2, false}, {u'\b', 2, true},
        {u'@', 0, true},  {u'.', 9, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "character " << int(c.character) << " mode " << c.mode);
        // A kept character comes back as its own code and a refused one as 0.
        EXPECT_EQ(GeneralFunctions::KeyFilter(c.character, c.mode), c.kept ? int(c.character) : 0);
    }
}
