// Following the changes that the playout system reports: a media item saved, moved to another id or
// deleted updates the stories that link it and the news database's audio rows, and is announced.

#include "newsdb/MediaChanges.h"
#include "newsdb/NewsDBContext.h"
#include "newsdb/cNewsDB.h"

#include "common/DebugLog.h"
#include "common/TimeFunctions.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/playout/IAudioCallback.h"
#include "platform/sql/DbConnection.h"

MediaChanges::MediaChanges(NewsDBContext &context)
    : m_context(context)
{
}

void MediaChanges::Follow(qint32 EventReference, const QString &HDReference1, const QString &HDReference2)
{
    if (!m_context.connection || !m_context.connection->isOpen() || !m_context.settings->UpdateStoriesWithAudioChanges())
        return;
    switch (EventReference) {
    case IAudioCallback::aeMediaSaved: {
        const qint32 mediaID = HDReference1.trimmed().toInt();
        const std::shared_ptr<cNewsAudio> audio = m_context.db.GetAudio(mediaID);
        emit m_context.db.AudioSaved(mediaID, audio.get(), true);
        break;
    }
    case IAudioCallback::aeMediaMoved:
    case IAudioCallback::aeMediaDeleted: {
        QList<qint32> stories;
        if (!applyMediaChange(EventReference, HDReference1, HDReference2, stories)) {
            // The playout system's operation is done and stays done: the failure is only logged.
            WriteDebugLog("Exit cNewsDB:Callback - the change of media item " + HDReference1
                              + " was not applied: " + m_context.connection->lastError().description,
                          dbmNormal);
            return;
        }
        if (stories.isEmpty())
            return;
        const QDateTime now = QDateTime::currentDateTime();
        m_context.ItemsFiled().Note(nitStory, now);
        m_context.ItemsFiled().Note(nitAudio, now);
        for (const qint32 reference : stories)
            emit m_context.db.StorySaved(reference, nullptr, true);
        break;
    }
    default: break;
    }
}

bool MediaChanges::applyMediaChange(qint32 EventReference, const QString &oldId, const QString &newId,
                                    QList<qint32> &stories)
{
    // Links, story times and audio rows change together or not at all.
    return m_context.connection->runAtomically([&] {
        stories.clear();
        auto linked = m_context.connection->query(QStringLiteral("SELECT DISTINCT Stories.Reference FROM Stories LEFT OUTER JOIN "
                                                         "StoriesAudio ON Stories.Reference = StoriesAudio.StoryReference "
                                                         "WHERE (StoriesAudio.HDReference = ?)"),
                                          {oldId});
        if (!linked)
            return false;
        for (; !linked->eof(); linked->moveNext())
            stories.append(linked->value(0).toInt());
        linked->close();

        const bool moved = EventReference == IAudioCallback::aeMediaMoved;
        if (moved) {
            if (!m_context.connection->execute(QStringLiteral("UPDATE StoriesAudio SET HDReference=? WHERE HDReference=?"),
                                       {newId, oldId}))
                return false;
        } else if (!m_context.connection->execute(QStringLiteral("DELETE  FROM [StoriesAudio] WHERE [HDReference]=?"), {oldId})) {
            return false;
        }
        const QDateTime now = TimeFunctions::UtcNow();
        for (const qint32 reference : stories)
            if (!m_context.connection->execute(QStringLiteral("UPDATE Stories SET LastModified=? WHERE Reference=?"),
                                       {now, reference}))
                return false;
        if (!moved)
            return true;

        // The audio rows follow the item. A row still naming the new id describes an item that is no
        // longer there (the playout system moves only into a free id) and would block the move.
        auto oldRows = m_context.connection->query(QStringLiteral("SELECT COUNT(*) FROM [Audio] WHERE [HDReference]=?"), {oldId});
        if (!oldRows)
            return false;
        const bool hasOldRows = !oldRows->eof() && oldRows->value(0).toLongLong() > 0;
        oldRows->close();
        if (!hasOldRows)
            return true;
        return m_context.connection->execute(QStringLiteral("DELETE FROM [Audio] WHERE [HDReference]=?"), {newId})
            && m_context.connection->execute(QStringLiteral("UPDATE Audio SET LastModified=?, HDReference=? WHERE HDReference=?"),
                                     {now, newId, oldId});
    });
}
