#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "newsmodel/iNewsItem.h"

class PlayoutMediaItem;

// A news audio item: a thin wrapper around one playout media item (item type 42) that gives it the
// news item interface and tracks whether it was changed. It holds no media item until one is set or
// first asked for; Category and Reference read 0 until then. Edited(bool) is raised when the flag
// changes.
class cNewsAudio : public QObject, public iNewsItem
{
    Q_OBJECT
public:
    explicit cNewsAudio(QObject *parent = nullptr);
    ~cNewsAudio() override;

    bool Edited() const { return m_edited; }
    // Stores the flag and raises Edited(bool) only when it changes.
    void SetEdited(bool Edited);
    // The wrapped media item; a new, empty one is made and kept when none is held, so this never gives
    // nothing. Setting keeps the given object (which may be nothing) and is not an edit.
    std::shared_ptr<PlayoutMediaItem> MediaItem();
    void SetMediaItem(const std::shared_ptr<PlayoutMediaItem> &MediaItem) { m_mediaItem = MediaItem; }
    // The media item's category; writing another value marks the item edited.
    qint16 Category() const override;
    void SetCategory(qint16 Category) override;
    // The media item's number (its media id read as a number; 0 for an empty or unreadable id).
    qint32 Reference() const override;
    // For the core library only: changes the media id; another number marks the item edited.
    void SetReference(qint32 Reference);

    // iNewsItem members that are not properties above. Title reads and writes the media item's title
    // (not an edit); ResetDates zeroes its two stored times (not an edit).
    QString Title() const override;
    void SetTitle(const QString &Title) override;
    bool Locked() const override { return m_itemLocked; }
    void SetLocked(bool Locked) override { m_itemLocked = Locked; }
    enNewsItemType ItemType() const override { return nitAudio; }
    void ResetDates() override;
    void ClearReference() override;

signals:
    void Edited(bool Edited);

private:
    bool m_edited = false;
    bool m_itemLocked = false;
    std::shared_ptr<PlayoutMediaItem> m_mediaItem;
};
