/*
 * Capitalises words and reads the number at the start of a text, each checked against a table of
 * inputs and results. The whole-number form is tested apart because it adds rounding and a limit
 * on size.
 */
#include "common/TextFunctions.h"

#include <gtest/gtest.h>

#include <utility>

TEST(TextFunctionsProperCase, CapitalisesEachWordBetweenSingleBlanks)
{
    struct Case
    {
        QString text;
        QString proper;
    };
    // Only a blank starts a new word: the letter after a tab or an apostrophe becomes small. Runs
    // of blanks keep their length.
    const Case cases[] = {
        {QStringLiteral("hello WORLD"), QStringLiteral("Hello World")},
        {QStringLiteral("hELLO  wORLD"), QStringLiteral("Hello  World")},
        {QStringLiteral("o'neil"), QStringLiteral("O'neil")},
        {QStringLiteral(" lead"), QStringLiteral(" Lead")},
        {QStringLiteral("tab\tsEPARATED"), QStringLiteral("Tab\tseparated")},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextFunctions::ProperCase(c.text), c.proper);
    }
}

TEST(TextFunctionsLeadingNumber, ReadsTheNumberTheLeadingCharactersSpell)
{
    // Reading stops at the first character that no longer fits, and what was read so far counts.
    // In "&O19" the 9 is not an octal digit, which leaves 1, and in "1e+" the exponent has no
    // digits and is dropped.
    const std::pair<const char *, double> cases[] = {
        {"12.5.3", 12.5},       // a second full stop ends the number
        {"12abc", 12},          {"  -7", -7},         {"+3", 3},
        {"\t\r\n 42", 42},      {"4 2px", 42},        // blanks inside the number are passed over
        {".5", 0.5},            {"-.25", -0.25},      {"5.", 5},
        {"1e3", 1000},          {"2.5D2", 250},       {"1e", 1},          {"1e+", 1},
        {"&HFF", 255},          {"&hff", 255},        {"&O17", 15},       {"&O19", 1},   {"&H", 0},
        {"", 0},                {"abc", 0},           {"-", 0},           {".", 0},      {"x1", 0},
        {"1e999", 0},           // no finite number: nothing read
        {"\xd9\xa3", 0},        // digits of other scripts are not read as numbers
    };
    for (const auto &[text, number] : cases) {
        SCOPED_TRACE(text);
        EXPECT_DOUBLE_EQ(TextFunctions::LeadingNumber(QString::fromUtf8(text)), number);
    }
}

TEST(TextFunctionsLeadingNumber, WholeNumberRoundsHalvesToEvenAndGivesZeroPast64Bits)
{
    // Exact halves go to the even neighbour, so 12.5 gives 12 and 13.5 gives 14, while 12.51 is
    // past the half and gives 13. 1e19 is more than a qint64 can hold and gives 0 instead of the
    // nearest limit.
    const std::pair<const char *, qint64> cases[] = {
        {"12.5", 12},   {"13.5", 14},   {"-2.5", -2},   {"12.51", 13},  {"7", 7},
        {"12.5.3", 12}, {"", 0},        {"1e19", 0},    {"-1e19", 0},   {"9007199254740992", 9007199254740992},
    };
    for (const auto &[text, number] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TextFunctions::WholeLeadingNumber(QString::fromUtf8(text)), number);
    }
}
