/*
 * Keeps the entries in a QList and maps the callers' 1-based positions onto its 0-based indexes. A
 * changing method checks its input, changes the list and only then emits Changed, so a listener
 * sees the finished state and a refused call emits nothing.
 */
#include "platform/playout/HDItemList.h"

#include "platform/playout/PlayoutMediaItem.h"

HDItemList::HDItemList(QObject *parent)
    : QObject(parent)
{
}

HDItemList::~HDItemList() = default;

int HDItemList::Add(const std::shared_ptr<PlayoutMediaItem> &item, qint32 segment, qint32 startOffset,
                    const QString &note, float gap, bool raiseChanged, bool atFront)
{
    if (!item)
        return 0;
    HDItemEntry entry{item, segment, startOffset, note, gap};
    int position = 1;
    if (atFront) {
        m_entries.prepend(entry);
    } else {
        m_entries.append(entry);
        // Read after the append, so a third entry returns 3.
        position = Count();
    }
    if (raiseChanged)
        emit Changed();
    return position;
}

HDItemEntry HDItemList::Item(int position) const
{
    return inRange(position) ? m_entries.at(position - 1) : HDItemEntry{};
}

bool HDItemList::SetItemMedia(int position, const std::shared_ptr<PlayoutMediaItem> &item, bool raiseChanged)
{
    if (!inRange(position) || !item)
        return false;
    // Only the media item is exchanged; segment, offset, note and gap stay.
    m_entries[position - 1].MediaItem = item;
    if (raiseChanged)
        emit Changed();
    return true;
}

bool HDItemList::Remove(int position, bool raiseChanged)
{
    if (!inRange(position))
        return false;
    m_entries.removeAt(position - 1);
    if (raiseChanged)
        emit Changed();
    return true;
}

void HDItemList::Clear(bool raiseChanged)
{
    // Clearing an empty list changes nothing, so Changed stays quiet.
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    if (raiseChanged)
        emit Changed();
}

float HDItemList::TotalLength() const
{
    // Summed as double and narrowed once, to keep rounding small. Gaps and start offsets are not
    // counted.
    double total = 0;
    for (const HDItemEntry &entry : m_entries) {
        if (entry.MediaItem)
            total += entry.MediaItem->Length(1);
    }
    return float(total);
}
