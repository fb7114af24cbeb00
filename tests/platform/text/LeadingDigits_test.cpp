#include "common/TextFunctions.h"
#include "platform/text/LeadingDigits.h"

#include <gtest/gtest.h>

// The two readings of a number at a text's start, side by side: the leading digits (the integer profile
// read, a source's category lines) stop at the decimal point, the leading number rounds it half to even.
TEST(LeadingDigits, StopAtTheFirstCharacterThatIsNoDigitWhereTheLeadingNumberRounds)
{
    struct Case
    {
        const char *text;
        qint64 digits;
        qint64 whole;
    };
    const Case cases[] = {
        {"42", 42, 42},
        {"  \t-7", -7, -7},
        {"+5", 5, 5},
        {"12.7", 12, 13},
        {"12.5", 12, 12},
        {"13.5", 13, 14},
        {"12abc", 12, 12},
        {"1e3", 1, 1000},
        {" 4 2", 4, 42},
        {"&HFF", 0, 255},
        {"", 0, 0},
        {"abc", 0, 0},
        {"- 3", 0, -3},
        {"\xd9\xa3", 0, 0},   // an Arabic-Indic three is no digit of either
        {"99999999999999999999", std::numeric_limits<qint64>::max(), 0},
        {"-99999999999999999999", -std::numeric_limits<qint64>::max(), 0},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text);
        const QString text = QString::fromUtf8(row.text);
        EXPECT_EQ(platform::leadingDigits(text), row.digits);
        EXPECT_EQ(TextFunctions::WholeLeadingNumber(text), row.whole);
    }
}
