// Deleting a story for good, and changing a story's priority without a story object.

#include "newsdb/cNewsDB.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/TimeFunctions.h"
#include "platform/category/CategoryItem.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/sql/DbConnection.h"

#include <QDir>

bool cNewsDB::DeleteStory(qint32 Reference, bool CheckAudio, bool TriggerAudioCallbacks, bool SilentMode)
{
    // The linked audio is handled the same way whatever the caller asks: only what no other story links
    // and what the system may alter goes with the story.
    Q_UNUSED(CheckAudio)
    Q_UNUSED(TriggerAudioCallbacks)
    WriteDebugLog(QStringLiteral("Start cNewsDB:DeleteStory"), dbmMax, qnIndent);
    if (!m_context.connection || !m_context.connection->isOpen()) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:DeleteStory - No NewsADO Connection"), dbmMax, qnOutdent);
        return false;
    }
    if (!m_context.databaseInfo) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:DeleteStory - No DBInfo"), dbmMax, qnOutdent);
        return false;
    }
    if (m_context.databaseInfo->DatabaseName().isEmpty()) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:DeleteStory - No DBInfo.DBName"), dbmMax, qnOutdent);
        return false;
    }
    if (Reference <= 0) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:DeleteStory - No Reference"), dbmMax, qnOutdent);
        return false;
    }

    // The rows go together, or none of them; the media items to erase are chosen from the links as they
    // stood, and erased (in the playout system's own database) once the rows are gone.
    QList<qint32> unsharedAudio;
    const bool deleted = m_context.connection->runAtomically([&] {
        const QVariantList reference{Reference};
        for (const char *statement : {"DELETE FROM [Stories] WHERE [Reference]=?",
                                      "DELETE FROM [StoryDestinations] WHERE [StoryReference]=?",
                                      "DELETE FROM [StoryAttachments] WHERE [StoryReference]=?"})
            if (!m_context.connection->execute(QString::fromLatin1(statement), reference))
                return false;
        auto links = m_context.connection->query(QStringLiteral("SELECT HDReference from StoriesAudio WHERE StoryReference=?"),
                                         reference);
        if (!links)
            return false;
        QStringList mediaIds;
        for (; !links->eof(); links->moveNext())
            mediaIds.append(links->value(0).toString());
        links->close();
        for (const QString &mediaId : mediaIds) {
            const qint32 number = mediaId.toInt();
            if (!CanAutoAlterAudio(number))
                continue;
            auto others = m_context.connection->query(QStringLiteral("SELECT COUNT([StoryReference]) FROM [StoriesAudio] "
                                                             "WHERE [StoryReference]<>? AND [HDReference]=?"),
                                              {Reference, mediaId});
            if (others && !others->eof() && others->value(0).toLongLong() == 0 && !unsharedAudio.contains(number))
                unsharedAudio.append(number);
        }
        if (!m_context.connection->execute(QStringLiteral("DELETE FROM [StoriesAudio] WHERE [StoryReference]=?"), reference))
            return false;
        // The lists of other programs see the story go at their next look.
        return AddToEditHistory(nitStory, Reference, QDateTime::currentDateTime(), QString(),
                                QStringLiteral("Story Deleted"))
            && m_itemsFiled.MarkChanged(nitStory);
    });
    if (!deleted) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:DeleteStory - ") + m_context.connection->lastError().description, dbmMax,
                      qnOutdent);
        return false;
    }

    // The story's files are exactly those named "<Reference>-..." in the story files folder.
    const QDir folder(storyFilesFolder());
    const QString prefix = QString::number(Reference) + QLatin1Char('-');
    for (const QFileInfo &file :
         folder.entryInfoList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (file.fileName().startsWith(prefix) && isStoryFile(file.filePath(), Reference))
            FileFunctions::RemoveFile(file.filePath(), QString(), 0, false);
    }
    for (const qint32 mediaID : unsharedAudio)
        DeleteAudio(mediaID, false, false, SilentMode);

    WriteDebugLog(QStringLiteral("Raising Story Deleted Event"), dbmMax);
    emit ItemDeleted(nitStory, Reference);
    WriteDebugLog(QStringLiteral("Finish cNewsDB:DeleteStory"), dbmMax, qnOutdent);
    return true;
}

bool cNewsDB::ChangeStoryPriority(qint32 Reference, qint16 NewPriority)
{
    if (!m_context.connection || !m_context.connection->isOpen() || Reference <= 0 || !m_trees.StoryPriorities()
        || !m_trees.StoryPriorities()->FindItem(NewPriority))
        return false;
    // LastModified moves on with the priority: a desk's copy read before it would otherwise put the old
    // priority back unseen when saved.
    const QDateTime now = QDateTime::currentDateTime();
    const auto changed = m_context.connection->execute(
        QStringLiteral("UPDATE [Stories] SET [Priority] = ?,[LastModified]=? WHERE [Reference]=?"),
        {NewPriority, TimeFunctions::LocalToUtc(now), Reference});
    if (!changed) {
        ReportDbError(QStringLiteral("changing the Priority of Story Reference ") + QString::number(Reference),
                      *m_context.connection, m_context.silentMode);
        return false;
    }
    // A story that is not there has not changed: nobody is told it did.
    if (*changed == 0)
        return false;
    m_itemsFiled.Note(nitStory, now);
    emit StorySaved(Reference, nullptr, true);
    return true;
}
