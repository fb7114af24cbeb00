// The key=value text of the programs' messages: what it writes reads back, and outside text in a value
// can never supply a pair.
#include <gtest/gtest.h>

#include "common/GeneralFunctions.h"
#include "common/KeyValueText.h"
#include "common/ParameterText.h"

namespace {

// Both ways of building a message must give the same text, and both readers the same value, so the
// two can be mixed. The values are the awkward ones: quotes, blanks, an equals sign, nothing at
// all. The pair added after each shows that the value ends where it should.
TEST(KeyValueText, WritesWhatTheParameterTextWrites)
{
    const QString values[] = {"plain", "two words", "say \"hi\"", "", "a=b", "Other=1 Key=2", "{0x22}", "\"", "end "};
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        const QString text = KeyValueText(QStringLiteral("GET")).Add("Key", value).Add("After", "tail").Text();
        QString expected = GeneralFunctions::AddParameter(QStringLiteral("GET"), QStringLiteral("Key"), value);
        expected = GeneralFunctions::AddParameter(expected, QStringLiteral("After"), QStringLiteral("tail"));
        EXPECT_EQ(text, expected);
        EXPECT_EQ(KeyValueText(text).Value("After"), "tail");
        // The two readers are compared with each other and not with the value, because a quote
        // does not read back as it was written.
        EXPECT_EQ(KeyValueText(text).Value("Key"), GetParameterValue(text, QStringLiteral("Key")));
    }
}

TEST(KeyValueText, ValuesReadBackWithTheirQuotesEscaped)
{
    struct Case
    {
        const char *name;
        QString value;
        QString readBack;
    };
    // A quote is written as {0x22} and stays so on reading, so a lone quote comes back as six
    // characters. A blank or a whole pair inside a value comes back unchanged.
    const Case cases[] = {
        {"plain", "story.txt", "story.txt"},
        {"blank", "two words", "two words"},
        {"empty", "", ""},
        {"quote", "say \"hi\" now", "say {0x22}hi{0x22} now"},
        {"lone quote", "\"", "{0x22}"},
        {"pair inside", "x Next=evil y", "x Next=evil y"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The real Next follows the value, so a "Next=evil" that escaped from the value would
        // stand before it in the text.
        const KeyValueText text = KeyValueText().Add("Value", row.value).Add("Next", "real");
        EXPECT_EQ(text.Value("Value"), row.readBack);
        EXPECT_EQ(text.Value("Next"), "real");
    }
}

TEST(KeyValueText, KeysMatchWholeWordsInAnyCaseOutsideQuotes)
{
    // Three near misses surround the one match: Reference=9 is inside quotes, XReference is a
    // longer word, and only reference=3 is the key, whatever its case.
    const KeyValueText text(QStringLiteral("AddFeed Title=\"x Reference=9 y\" XReference=7 reference=3 Empty="));
    EXPECT_EQ(text.Value("Reference"), "3");
    EXPECT_EQ(text.Value("REFERENCE"), "3");
    EXPECT_EQ(text.Value("Title"), "x Reference=9 y");
    EXPECT_EQ(text.Value("Empty"), "");
    // A missing key and an empty value both read as empty text, so Value cannot tell them apart.
    EXPECT_EQ(text.Value("Missing"), "");
    EXPECT_EQ(text.Value("AddFeed"), "");
}

TEST(KeyValueText, NumbersAreTheLeadingValueWithinRange)
{
    struct Case
    {
        const char *value;
        qint32 number;
    };
    // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Reading stops at the
    // first character that is no part of a number, as in "12abc". A number outside qint32 gives 0
    // and not the nearest limit: 2147483647 is kept, one more is 0.
    const Case cases[] = {
        {"42", 42}, {"-7", -7}, {"12abc", 12}, {"2.6", 3}, {"2.5", 2}, {"3.5", 4}, {"", 0}, {"abc", 0},
        {"2147483647", 2147483647}, {"2147483648", 0}, {"-2147483649", 0}, {"99999999999", 0},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(KeyValueText().Add("N", QString::fromLatin1(row.value)).Number("N"), row.number);
    }
    EXPECT_EQ(KeyValueText(QStringLiteral("Other=5")).Number("N"), 0);
}

} // namespace
