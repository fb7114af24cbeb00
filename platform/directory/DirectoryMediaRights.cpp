/*
 * Checks media ids against a user's ranges and converts those ranges to text and back.
 */
#include "platform/directory/DirectoryMediaRights.h"

#include <QStringList>

bool DirectoryMediaRights::CanEditMedia(qint32 MediaID) const
{
    if (m_ranges.isEmpty())
        return true;
    for (const auto &range : m_ranges) {
        if (MediaID >= range.first && MediaID <= range.second)
            return true;
    }
    return false;
}

QString DirectoryMediaRights::RangesText() const
{
    QStringList parts;
    for (const auto &range : m_ranges)
        parts.append(QString::number(range.first) + "-" + QString::number(range.second));
    return parts.join(',');
}

bool DirectoryMediaRights::SetRangesText(const QString &RangesText)
{
    // Collected apart and assigned at the end, so a bad pair leaves the old ranges intact. Empty
    // text gives no ranges, which allows every id.
    QList<QPair<qint32, qint32>> ranges;
    for (const QString &part : RangesText.split(',', Qt::SkipEmptyParts)) {
        // Exactly two whole numbers around one dash (media ids are never negative).
        const QStringList ends = part.trimmed().split('-');
        bool firstOk = false;
        bool lastOk = false;
        // value() yields an empty string for a missing end, so "100" fails to convert here instead
        // of reading out of bounds.
        const qint32 first = ends.value(0).trimmed().toInt(&firstOk);
        const qint32 last = ends.value(1).trimmed().toInt(&lastOk);
        if (ends.size() != 2 || !firstOk || !lastOk)
            return false;
        // CanEditMedia needs the lower end first: "199-100" is kept as 100 to 199.
        ranges.append({qMin(first, last), qMax(first, last)});
    }
    m_ranges = ranges;
    return true;
}

void DirectoryMediaRights::AddRange(qint32 First, qint32 Last)
{
    m_ranges.append({qMin(First, Last), qMax(First, Last)});
}
