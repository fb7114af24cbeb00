#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Which playout media ids a directory user may change. A user without ranges may change every id; a
// user with ranges only the ids within one of them (both ends included).
class DirectoryMediaRights
{
public:
    bool CanEditMedia(qint32 MediaID) const;

    // The ranges as text, "start-end" pairs separated by commas ("9001-9999,100-199"); "" for none. A
    // text that holds a pair which is not two whole numbers is refused (false, nothing changes).
    QString RangesText() const;
    bool SetRangesText(const QString &RangesText);
    void AddRange(qint32 First, qint32 Last);
    void ClearRanges() { m_ranges.clear(); }
    bool HasRanges() const { return !m_ranges.isEmpty(); }

private:
    QList<QPair<qint32, qint32>> m_ranges;
};
