// Following the changes that the playout system reports: a media item saved, moved to another id or
// deleted updates the stories that link it and the news database's audio rows, and is announced.

#include "newsdb/cNewsDB.h"

#include "common/DebugLog.h"
#include "common/TimeFunctions.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/sql/DbConnection.h"

void cNewsDB::Callback(qint32 EventReference, const QString &HDReference1, const QString &HDReference2,
                       const QString &OtherInformation1, bool &Cancel)
{
    Q_UNUSED(OtherInformation1)
    Q_UNUSED(Cancel)
    if (!m_context.connection || !m_context.connection->isOpen() || !m_context.settings->UpdateStoriesWithAudioChanges())
        return;
    switch (EventReference) {
    case aeMediaSaved: {
        const qint32 mediaID = HDReference1.trimmed().toInt();
        const std::shared_ptr<cNewsAudio> audio = GetAudio(mediaID);
        emit AudioSaved(mediaID, audio.get(), true);
        break;
    }
    case aeMediaMoved:
    case aeMediaDeleted: {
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
        m_itemsFiled.Note(nitStory, now);
        m_itemsFiled.Note(nitAudio, now);
        for (const qint32 reference : stories)
            emit StorySaved(reference, nullptr, true);
        break;
    }
    default: break;
    }
}

bool cNewsDB::applyMediaChange(qint32 EventReference, const QString &oldId, const QString &newId,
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

        const bool moved = EventReference == aeMediaMoved;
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

void cNewsDB::HardDiskItemsFound(HDItemList *clsHDItems, bool &StopSearching)
{
    Q_UNUSED(clsHDItems)
    Q_UNUSED(StopSearching)
}

void cNewsDB::Progress(qint32 EventReference, const QString &Caption, qint16 PercentProgress, bool &Cancel)
{
    Q_UNUSED(EventReference)
    Q_UNUSED(Caption)
    Q_UNUSED(PercentProgress)
    Q_UNUSED(Cancel)
}

void cNewsDB::ProgressStart(qint32 EventReference, const QString &Caption, bool UsesProgress, bool &Cancel)
{
    Q_UNUSED(EventReference)
    Q_UNUSED(Caption)
    Q_UNUSED(UsesProgress)
    Q_UNUSED(Cancel)
}

void cNewsDB::ProgressEnd(qint32 EventReference, const QString &Caption, bool UsedProgress)
{
    Q_UNUSED(EventReference)
    Q_UNUSED(Caption)
    Q_UNUSED(UsedProgress)
}
