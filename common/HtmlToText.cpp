#include "common/HtmlToText.h"

#include <QHash>
#include <QTextDocument>

#include <vector>

namespace {

// Control characters would be collapsed or dropped by the HTML reader, so each one travels through it
// as a private-use character that the text does not hold, and comes back afterwards; private-use
// characters of the text itself pass untouched. CR and LF are HTML white space and collapse.
bool sheltered(char32_t c)
{
    return c < 0x20 && c != u'\r' && c != u'\n';
}

bool isPrivateUse(char32_t c)
{
    return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

// The code point at i, which then moves past it (a surrogate pair counts as one).
char32_t nextCodePoint(const QString &text, qsizetype &i)
{
    const QChar c = text.at(i++);
    if (c.isHighSurrogate() && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i++));
    return c.unicode();
}

void append(QString &text, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        text += QChar(QChar::highSurrogate(c));
        text += QChar(QChar::lowSurrogate(c));
    } else {
        text += QChar(char16_t(c));
    }
}

} // namespace

QString HtmlToPlainText(const QString &html)
{
    bool anyControl = false;
    for (qsizetype i = 0; i < html.size() && !anyControl;)
        anyControl = sheltered(nextCodePoint(html, i));
    QHash<char32_t, char32_t> standIn;  // control -> private-use character
    QHash<char32_t, char32_t> original; // and back
    QString guarded;
    if (anyControl) {
        std::vector<bool> used(0x110000, false); // the private-use characters that the text holds
        for (qsizetype i = 0; i < html.size();) {
            const char32_t c = nextCodePoint(html, i);
            if (isPrivateUse(c))
                used[c] = true;
        }
        char32_t next = 0xE000;
        const auto freeCharacter = [&]() -> char32_t {
            while (next <= 0x10FFFD && (!isPrivateUse(next) || used[next]))
                ++next;
            return next <= 0x10FFFD ? next++ : 0;
        };
        guarded.reserve(html.size());
        for (qsizetype i = 0; i < html.size();) {
            const char32_t c = nextCodePoint(html, i);
            if (sheltered(c) && !standIn.contains(c)) {
                // A text that holds every private-use character leaves nothing to stand in: the control
                // then goes through the reader as it is.
                if (const char32_t free = freeCharacter()) {
                    standIn.insert(c, free);
                    original.insert(free, c);
                }
            }
            append(guarded, standIn.value(c, c));
        }
    }
    QTextDocument document;
    document.setHtml(anyControl ? guarded : html);
    const QString read = document.toPlainText();
    QString text;
    text.reserve(read.size());
    for (qsizetype i = 0; i < read.size();) {
        const char32_t c = nextCodePoint(read, i);
        if (c == u'\n')
            text += QLatin1String("\r\n");
        else
            append(text, original.value(c, c));
    }
    return text;
}

bool LooksLikeHtmlBody(const QString &body)
{
    static const char *const markers[] = {"<html>", "<body ", "<font ", "<p>", "<p "};
    for (const char *marker : markers) {
        if (body.contains(QLatin1String(marker), Qt::CaseInsensitive))
            return true;
    }
    return false;
}
