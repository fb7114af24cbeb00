#include "AnsiText.h"

namespace platform {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; every other byte is the Latin-1 character of the same number.
// The five bytes Windows-1252 leaves undefined keep their own number, as Windows maps them.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QChar charOf(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(kHighControls[byte - 0x80]);
    return QChar(byte);
}

} // namespace

unsigned char ansiCode(QChar character)
{
    const char16_t code = character.unicode();
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<unsigned char>(code);
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == code)
            return static_cast<unsigned char>(0x80 + i);
    }
    return '?';
}

// Both ways a character a byte, written in place: an append a character cost several times as much on a
// story of many megabytes.
QString fromAnsi(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char byte : bytes)
        *out++ = charOf(static_cast<unsigned char>(byte));
    return text;
}

QByteArray toAnsi(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (QChar character : text) {
        const char16_t code = character.unicode();
        *out++ = static_cast<char>(code < 0x80 ? code : ansiCode(character));
    }
    return bytes;
}

} // namespace platform
