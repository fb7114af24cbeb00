#pragma once

#include <QString>
#include <QtGlobal>

// The description of one import into a cart (PlaySysAudio::ImportAudioFile), filled in by the caller:
// the cart, the file to import, the item's title, collection, item type and category, and the two
// import switches. A new description imports nothing: no cart, no file, both switches off.
class AudioFile
{
public:
    qint32 MediaId() const { return m_mediaId; }
    void SetMediaId(qint32 mediaId) { m_mediaId = mediaId; }
    // The audio file to import (any format the audio conversion reads).
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &fileName) { m_fileName = fileName; }
    QString Title() const { return m_title; }
    void SetTitle(const QString &title) { m_title = title; }
    // The collection the item is filed under; this engine keeps no collections, so it is not stored.
    QString Collection() const { return m_collection; }
    void SetCollection(const QString &collection) { m_collection = collection; }
    // What the item is; 42 (NewsAudio) marks news audio.
    static constexpr qint32 NewsAudio = 42;
    qint32 ItemType() const { return m_itemType; }
    void SetItemType(qint32 itemType) { m_itemType = itemType; }
    qint16 Category() const { return m_category; }
    void SetCategory(qint16 category) { m_category = category; }
    // Asks for a preview copy for remote listening; this engine has no remote players and makes none.
    bool CreateRemotePreview() const { return m_createRemotePreview; }
    void SetCreateRemotePreview(bool create) { m_createRemotePreview = create; }
    // Allows the import to replace an item already in the cart (its audio and its details); without it
    // an occupied cart refuses the import.
    bool ReplaceExisting() const { return m_replaceExisting; }
    void SetReplaceExisting(bool replace) { m_replaceExisting = replace; }

private:
    qint32 m_mediaId = 0;
    QString m_fileName;
    QString m_title;
    QString m_collection;
    qint32 m_itemType = 0;
    qint16 m_category = 0;
    bool m_createRemotePreview = false;
    bool m_replaceExisting = false;
};
