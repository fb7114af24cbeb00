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
    // One pass that writes what it keeps, so that the work grows with the text. A decoded "{" is not
    // written but held as pending: it then begins the next escape with the characters after it, just as
    // if the text had been rewritten and searched again from that brace.
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype i = 0;
    bool pendingBrace = false; // a "{" stands before text[i]
    while (i < size || pendingBrace) {
        if (!pendingBrace) {
            if (text.at(i) != QLatin1Char('{')) {
                result += text.at(i++);
                continue;
            }
            ++i;
        }
        pendingBrace = false;
        // The brace is followed by text[i], text[i + 1] and text[i + 2].
        const bool escape = i + 2 < size && isUpperHexDigit(text.at(i)) && text.at(i + 2) == QLatin1Char('}');
        if (!escape) {
            i = qMin(size, i + 3); // the brace and the three characters after it are removed
            continue;
        }
        int code = hexDigitValue(text.at(i));
        const int second = hexDigitValue(text.at(i + 1));
        if (second >= 0)
            code = code * 16 + second;
        i += 3;
        const QString decoded = platform::fromAnsi(QByteArray(1, static_cast<char>(code)));
        if (decoded == QLatin1String("{"))
            pendingBrace = true;
        else
            result += decoded;
    }
    return result;
}

QString EscapeEdgeBlanks(const QString &raw)
{
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    const auto escaped = [](QChar c) { return c == QLatin1Char(' ') ? QStringLiteral("{20}") : QStringLiteral("{09}"); };
    qsizetype start = 0;
    while (start < raw.size() && isBlank(raw.at(start)))
        ++start;
    qsizetype end = raw.size();
    while (end > start && isBlank(raw.at(end - 1)))
        --end;
    QString result;
    for (qsizetype i = 0; i < start; ++i)
        result += escaped(raw.at(i));
    result += QStringView(raw).mid(start, end - start);
    for (qsizetype i = end; i < raw.size(); ++i)
        result += escaped(raw.at(i));
    return result;
}
