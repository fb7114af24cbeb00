/*
 * Checks the conversion between ANSI bytes and QString in both directions, including the full byte
 * range and a character that has no byte.
 */
#include "platform/text/AnsiText.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(AnsiText, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = fromAnsi(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(toAnsi(text), all);
}

TEST(AnsiText, MapsTheWindowsCharacters)
{
    struct Case { unsigned char byte; char16_t character; };
    // Windows-1252 assigns no character to 0x81, so it maps to the control code of the same
    // number, which lets that byte round-trip too.
    const Case cases[] = {
        {0x80, 0x20AC}, {0x93, 0x201C}, {0x94, 0x201D}, {0x96, 0x2013}, {0x9F, 0x0178},
        {0x81, 0x0081}, {0xE9, 0x00E9}, {0x41, 'A'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(fromAnsi(QByteArray(1, char(c.byte))), QString(QChar(c.character)));
        EXPECT_EQ(ansiCode(QChar(c.character)), c.byte);
    }
}

TEST(AnsiText, UnmappableCharacterBecomesQuestionMark)
{
    EXPECT_EQ(toAnsi(QString::fromUtf8("a\u0416b")), QByteArray("a?b"));
}
