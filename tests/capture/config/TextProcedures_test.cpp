#include "capture/config/TextProcedures.h"

#include <gtest/gtest.h>

TEST(DecodeHexEscapes, DecodesEscapesAndDropsMalformedGroups)
{
    struct Case
    {
        const char *name;
        QString raw;
        QString decoded;
    };
    const Case cases[] = {
        {"line break", QStringLiteral("{0D}{0A}"), QStringLiteral("\r\n")},
        {"letter", QStringLiteral("{41}"), QStringLiteral("A")},
        {"blank inside text", QStringLiteral("a{20}b"), QStringLiteral("a b")},
        {"second digit may be lower case", QStringLiteral("{0a}"), QStringLiteral("\n")},
        {"first digit must be upper case", QStringLiteral("x{a0}y"), QStringLiteral("xy")},
        {"second character no digit: first digit alone", QStringLiteral("{4G}"), QStringLiteral("\x04")},
        {"lone brace at the end", QStringLiteral("abc{"), QStringLiteral("abc")},
        {"short group at the end", QStringLiteral("abc{4"), QStringLiteral("abc")},
        {"decoded brace is examined again", QStringLiteral("{7B}"), QString()},
        {"malformed group takes three more characters", QStringLiteral("a{bcde"), QStringLiteral("ae")},
        {"ANSI code page above 127", QStringLiteral("{80}{E9}"), QString::fromUtf8("\u20AC\u00E9")},
        {"no brace", QStringLiteral("plain text"), QStringLiteral("plain text")},
        {"empty", QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeHexEscapes(c.raw), c.decoded);
    }
}
