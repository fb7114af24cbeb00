/*
 * Checks that file bytes become the right text without being told their encoding. Each case hands
 * raw bytes to fromFileText, which goes by a leading mark if there is one, and otherwise reads
 * valid UTF-8 as such and anything else as ANSI.
 */
#include "platform/text/FileText.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace platform;

namespace {

const QString kStory = QString::fromUtf8("Caf\u00e9 owner in Z\u00fcrich wins \u20ac5,000 prize\r\n\u0141\u00f3d\u017a");

QByteArray encoded(QStringEncoder::Encoding encoding, const QString &text, bool withMark)
{
    QStringEncoder encoder(encoding, withMark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    return encoder.encode(text);
}

} // namespace

TEST(FileText, ReadsEachEncodingAndDropsTheMark)
{
    struct Case { const char *name; QByteArray bytes; QString text; };
    const QString western = QString::fromUtf8("Caf\u00e9 \u20ac5 \u201cquoted\u201d");
    // Where the telling byte stands matters: one case has it at offset 10, another as the 17th and
    // last byte, so a check that stops early would miss it. In the last case 0xEF could begin a
    // three-byte UTF-8 sequence, but the plain v after it rules that out.
    const Case cases[] = {
        {"utf-8 with mark", encoded(QStringEncoder::Utf8, kStory, true), kStory},
        {"utf-8 without mark", encoded(QStringEncoder::Utf8, kStory, false), kStory},
        {"utf-16 le", encoded(QStringEncoder::Utf16LE, kStory, true), kStory},
        {"utf-16 be", encoded(QStringEncoder::Utf16BE, kStory, true), kStory},
        {"windows-1252", QByteArray("Caf\xE9 \x80" "5 \x93quoted\x94"), western},
        {"ascii", QByteArray("Plain text\r\n"), QStringLiteral("Plain text\r\n")},
        {"ascii of many words", QByteArray("Plain text of more than one word\r\n"),
         QStringLiteral("Plain text of more than one word\r\n")},
        {"windows-1252 in a later word", QByteArray("0123456789\xE9" "abcdefgh"), QString::fromUtf8("0123456789\u00e9abcdefgh")},
        {"windows-1252 in the last bytes", QByteArray("0123456789abcdef\x80"), QString::fromUtf8("0123456789abcdef\u20ac")},
        {"empty", QByteArray(), QString()},
        {"mark only", QByteArray("\xEF\xBB\xBF"), QString()},
        // A UTF-8 sequence cut short is not UTF-8: every byte stays its ANSI character.
        {"broken utf-8", QByteArray("Z\xC3\xBC" "rich \xC3"), QString::fromUtf8("Z\u00c3\u00bcrich \u00c3")},
        {"ansi looks like a lead byte", QByteArray("na\xEFve"), QString::fromUtf8("na\u00efve")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = fromFileText(c.bytes);
        EXPECT_EQ(text, c.text);
        EXPECT_FALSE(text.startsWith(QChar(0xFEFF)));
    }
}
