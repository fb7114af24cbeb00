#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class PlayoutMediaItem;

// One entry of an HDItemList: the media item first, then how the entry plays it.
struct HDItemEntry
{
    std::shared_ptr<PlayoutMediaItem> MediaItem;
    qint32 Segment = 1;       // which part of the item plays (the engine keeps one part, 1)
    qint32 StartOffset = 0;   // milliseconds into the part
    QString Note;
    float Gap = 0;            // seconds of silence after the entry
};

// A story's list of linked playout audio items. Positions count from 1; a position out of range gives
// an empty entry or nothing, never an error. Changed is raised, before the changing member returns, when
// the list or one of its entries changes (unless the caller asks for quiet).
class HDItemList : public QObject
{
    Q_OBJECT
public:
    explicit HDItemList(QObject *parent = nullptr);
    ~HDItemList() override;

    // Appends an entry for the media item (or puts it first when atFront); a null item is refused.
    // Returns the entry's position, 0 when refused.
    int Add(const std::shared_ptr<PlayoutMediaItem> &item, qint32 segment = 1, qint32 startOffset = 0,
            const QString &note = {}, float gap = 0, bool raiseChanged = true, bool atFront = false);
    int Count() const { return int(m_entries.size()); }
    // The entry at a position; an empty entry (no media item) when the position is out of range.
    HDItemEntry Item(int position) const;
    // Puts another media item into the entry at a position; false when the position is out of range
    // or the item is null.
    bool SetItemMedia(int position, const std::shared_ptr<PlayoutMediaItem> &item, bool raiseChanged = true);
    // Removes the entry at a position; false when out of range.
    bool Remove(int position, bool raiseChanged = true);
    void Clear(bool raiseChanged = true);
    // The summed playing length (Length(1)) of the entries' media items, in seconds.
    float TotalLength() const;

signals:
    void Changed();

private:
    bool inRange(int position) const { return position >= 1 && position <= Count(); }

    QList<HDItemEntry> m_entries;
};
