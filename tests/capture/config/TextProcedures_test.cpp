/*
 * Pins down how characters written as two hex digits in braces are decoded, and how blanks at the
 * ends of a text are put into that form. The decoder cases fix what happens to malformed, cut-off
 * and nested groups. The encoder is then checked against the decoder, so that a stored text still
 * decodes to what its source meant.
 */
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
    // A brace claims itself and the next three characters, whatever they are, and a decoded
    // character is looked at again. So a 7B escape followed by a 41 escape first becomes an open
    // brace; that brace then claims the second brace, the 4 and the 1 as a malformed group, and
    // only the last closing brace is left. The result is in the ANSI code page, where 80 is the
    // euro sign.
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
        {"decoded brace begins the next escape", QStringLiteral("{7B}41}z"), QStringLiteral("Az")},
        {"decoded brace before a brace", QStringLiteral("{7B}{41}"), QStringLiteral("}")},
        {"many escapes", QStringLiteral("{20}").repeated(100000) + QStringLiteral("x"),
         QString(100000, QLatin1Char(' ')) + QStringLiteral("x")},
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

TEST(EscapeEdgeBlanks, EscapesOnlyTheBlanksAtEitherEnd)
{
    struct Case { const char *raw; const char *stored; };
    // Blanks are tabs and spaces here. A text of one blank is escaped once, not once from each
    // end, and blanks between other characters stay.
    const Case cases[] = {
        {"By ", "By{20}"},   {" ", "{20}"},         {"\t> ", "{09}>{20}"}, {"a b", "a b"},
        {"", ""},            {"{20}x", "{20}x"},     {"  two  ", "{20}{20}two{20}{20}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        const QString stored = EscapeEdgeBlanks(QString::fromUtf8(c.raw));
        EXPECT_EQ(stored.toStdString(), c.stored);
        // Both sides are decoded because the raw text may already hold escapes: a leading 20
        // escape is stored unchanged yet decodes to a space, so it would not equal its raw form.
        EXPECT_EQ(DecodeHexEscapes(stored), DecodeHexEscapes(QString::fromUtf8(c.raw)));
    }
}
