#include "capture/config/TextProcedures.h"

#include "platform/text/AnsiText.h"

#include <QStringList>

namespace {

int hexDigitValue(QChar character)
{
    const char16_t c = character.unicode();
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isUpperHexDigit(QChar character)
{
    const char16_t c = character.unicode();
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The first character of a word, keeping a surrogate pair whole.
qsizetype firstCharacterLength(const QString &word)
{
    if (word.size() >= 2 && word.at(0).isHighSurrogate() && word.at(1).isLowSurrogate())
        return 2;
    return word.isEmpty() ? 0 : 1;
}

} // namespace

QString DecodeHexEscapes(const QString &text)
{
    QString result = text;
    qsizetype brace = result.indexOf(QLatin1Char('{'));
    while (brace >= 0) {
        const bool escape = brace + 3 < result.size() && isUpperHexDigit(result.at(brace + 1))
                            && result.at(brace + 3) == QLatin1Char('}');
        if (escape) {
            int code = hexDigitValue(result.at(brace + 1));
            const int second = hexDigitValue(result.at(brace + 2));
            if (second >= 0)
                code = code * 16 + second;
            result.replace(brace, 4, platform::fromAnsi(QByteArray(1, static_cast<char>(code))));
        } else {
            result.remove(brace, 4);
        }
        // Everything before the brace holds no "{", so searching on from it is the same as starting over.
        brace = result.indexOf(QLatin1Char('{'), brace);
    }
    return result;
}

QString ProperCase(const QString &text)
{
    if (text.isEmpty())
        return text;
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words) {
        const qsizetype first = firstCharacterLength(word);
        word = word.left(first).toUpper() + word.mid(first).toLower();
    }
    return words.join(QLatin1Char(' '));
}
