/*
 * Puts the news item interface over a shared media item that is made on first need. The plain
 * getters answer with defaults while there is none, whereas the setters and ResetDates go through
 * MediaItem() and so create one, even if the value turns out to be the same.
 */
#include "newsmodel/cNewsAudio.h"

#include "platform/playout/PlayoutMediaItem.h"

cNewsAudio::cNewsAudio(QObject *parent)
    : QObject(parent)
{
}

cNewsAudio::~cNewsAudio() = default;

void cNewsAudio::SetEdited(bool Edited)
{
    // Further changes to an item already marked edited send no signal until the flag is reset.
    if (Edited == m_edited)
        return;
    m_edited = Edited;
    // The parameter hides the signal of the same name, hence this->.
    emit this->Edited(Edited);
}

std::shared_ptr<PlayoutMediaItem> cNewsAudio::MediaItem()
{
    if (!m_mediaItem)
        m_mediaItem = std::make_shared<PlayoutMediaItem>();
    return m_mediaItem;
}

qint16 cNewsAudio::Category() const
{
    return m_mediaItem ? m_mediaItem->Category() : qint16(0);
}

void cNewsAudio::SetCategory(qint16 Category)
{
    const std::shared_ptr<PlayoutMediaItem> item = MediaItem();
    if (item->Category() == Category)
        return;
    item->SetCategory(Category);
    SetEdited(true);
}

qint32 cNewsAudio::Reference() const
{
    return m_mediaItem ? m_mediaItem->MediaNumber() : 0;
}

void cNewsAudio::SetReference(qint32 Reference)
{
    const std::shared_ptr<PlayoutMediaItem> item = MediaItem();
    // Compared as numbers, so an item whose id already reads as 0 keeps its id text when
    // ClearReference is called.
    if (item->MediaNumber() == Reference)
        return;
    item->SetMediaId(QString::number(Reference));
    SetEdited(true);
}

QString cNewsAudio::Title() const
{
    // Reading through MediaItem() would make an item; a title read of an empty wrapper is simply "".
    return m_mediaItem ? m_mediaItem->Title() : QString();
}

void cNewsAudio::SetTitle(const QString &Title)
{
    MediaItem()->SetTitle(Title);
}

void cNewsAudio::ResetDates()
{
    MediaItem()->ResetDates();
}

void cNewsAudio::ClearReference()
{
    SetReference(0);
}
