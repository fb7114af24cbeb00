#include "capture/config/TextProcedures.h"

#include "platform/text/AnsiText.h"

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
