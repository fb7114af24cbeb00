/*
 * Filters a text character by character into a form fit for a file name, and falls back to "_"
 * when a whole name leaves nothing usable.
 */
#include "newsmodel/BareFileName.h"

QString BareNamePart(const QString &text)
{
    QString bare;
    bare.reserve(text.size());
    for (const QChar c : text) {
        // Dropped before the dot test, so dots parted only by a control character still merge into
        // one.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            continue;
        if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
            bare += QLatin1Char('_');
            continue;
        }
        if (c == QLatin1Char('.') && bare.endsWith(QLatin1Char('.')))
            continue;
        bare += c;
    }
    return bare.trimmed();
}

QString BareFileName(const QString &name)
{
    const QString bare = BareNamePart(name);
    if (bare.isEmpty() || bare == QLatin1String("."))
        return QStringLiteral("_");
    return bare;
}
