// The URL encoders and decoders of cWinINET.
#include "common/cWinINET.h"

#include "common/GeneralFunctions.h"
#include "platform/text/AnsiText.h"

namespace {

bool isAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// The byte of "%XY" at position percent, or -1 when the two characters after it are not hex digits.
int escapedByte(const QString &text, qsizetype percent)
{
    if (percent + 2 >= text.size())
        return -1;
    const int high = hexDigit(text[percent + 1]);
    const int low = hexDigit(text[percent + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

QString percentByte(int byte)
{
    return QLatin1Char('%') + GeneralFunctions::HexText(byte & 0xFF, 2);
}

} // namespace

QString cWinINET::URLEncode(const QString &SourceString, bool ReplaceSpaces)
{
    QString result;
    result.reserve(SourceString.size() * 3);
    for (const QChar character : SourceString) {
        if (character == QLatin1Char(' '))
            result += ReplaceSpaces ? QLatin1Char('+') : QLatin1Char(' ');
        else if (GeneralFunctions::IsPlainCharacter(character, 2))
            result += character;
        else
            result += QLatin1Char('%') + GeneralFunctions::HexText(platform::ansiCode(character), 2);
    }
    return result;
}

QString cWinINET::URLEncode2(const QString &sWork)
{
    QString result;
    result.reserve(sWork.size() * 3);
    for (const QChar character : sWork) {
        const char16_t c = character.unicode();
        if (isAsciiLetter(c) || (c >= u'0' && c <= u'9'))
            result += character;
        else if (c == u' ')
            result += QLatin1Char('+');
        else
            result += percentByte(platform::ansiCode(character));
    }
    return result;
}

QString cWinINET::URLEncodeB2(const QString &sWork)
{
    QString result;
    result.reserve(sWork.size() * 6);
    for (const QChar character : sWork) {
        const char16_t c = character.unicode();
        for (const int byte : {c & 0xFF, c >> 8}) {
            if (isAsciiLetter(char16_t(byte)))
                result += QChar(byte);
            else if (byte == 32)
                result += QLatin1Char('+');
            else
                result += percentByte(byte);
        }
    }
    return result;
}

QString cWinINET::URLDecodeB2(const QString &sWork)
{
    QByteArray bytes;
    bytes.reserve(sWork.size());
    for (qsizetype i = 0; i < sWork.size(); ++i) {
        const QChar character = sWork[i];
        if (character == QLatin1Char('%')) {
            if (const int byte = escapedByte(sWork, i); byte >= 0) {
                bytes += char(byte);
                i += 2;
                continue;
            }
        }
        bytes += character == QLatin1Char('+') ? ' ' : char(character.unicode() & 0xFF);
    }
    QString result;
    result.reserve(bytes.size() / 2 + 1);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        result += QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8)));
    if (bytes.size() % 2 == 1)
        result += QChar(char16_t(quint8(bytes.back())));
    return result;
}

QString cWinINET::URLDecode2(const QString &sWork)
{
    const QString text = QString(sWork).replace(QLatin1Char('+'), QLatin1Char(' '));
    if (!text.contains(QLatin1Char('%')))
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%')) {
            if (const int byte = escapedByte(text, i); byte >= 0) {
                result += platform::fromAnsi(QByteArray(1, char(byte)));
                i += 2;
                continue;
            }
        }
        // A malformed escape stays as it stands; scanning goes on right after its "%".
        result += text[i];
    }
    return result;
}
