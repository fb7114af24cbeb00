#include "common/HtmlToText.h"

#include <QTextDocument>

namespace {

// Control characters would be collapsed or dropped by the HTML reader, so they travel through it as
// private-use characters and come back afterwards. CR and LF are HTML white space and collapse.
constexpr char16_t kShelter = 0xE000;

bool sheltered(char16_t c)
{
    return c < 0x20 && c != u'\r' && c != u'\n';
}

} // namespace

QString HtmlToPlainText(const QString &html)
{
    QString guarded = html;
    for (QChar &c : guarded) {
        if (sheltered(c.unicode()))
            c = QChar(char16_t(kShelter + c.unicode()));
    }
    QTextDocument document;
    document.setHtml(guarded);
    QString text = document.toPlainText();
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u >= kShelter && u < kShelter + 0x20 && sheltered(char16_t(u - kShelter)))
            c = QChar(char16_t(u - kShelter));
    }
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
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
