// Deleting a story for good, and changing a story's priority without a story object.

#include "newsdb/cNewsDB.h"
#include "newsdb/DeletedRows.h"

#include "common/ADO_DatabaseFunctions.h"
#include "platform/directory/DirectoryUser.h"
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
    const std::optional<QList<qint32>> linked = DeletedRows::deleteStory(*m_context.connection, Reference, historyEditor(),
                                                                              m_itemsFiled.ChangeMarks());
    m_itemsFiled.RetryHeld();
    if (!linked) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:DeleteStory - ") + m_context.connection->lastError().description, dbmMax,
                      qnOutdent);
        return false;
    }
    QList<qint32> unsharedAudio;
    for (const qint32 mediaID : *linked)
        if (CanAutoAlterAudio(mediaID))
            unsharedAudio.append(mediaID);

    finishStoryDeletion(Reference, unsharedAudio, SilentMode);
    WriteDebugLog(QStringLiteral("Finish cNewsDB:DeleteStory"), dbmMax, qnOutdent);
    return true;
}

void cNewsDB::finishStoryDeletion(qint32 Reference, const QList<qint32> &unsharedAudio, bool SilentMode)
{
    // The story's files are exactly those named "<Reference>-..." in the story files folder.
    const QDir folder(m_context.StoryFilesFolder());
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
}

DeletedRows::Editor cNewsDB::historyEditor() const
{
    return {m_context.currentUser ? m_context.currentUser->LoginName() : m_context.workstationUserName,
            m_context.computerName};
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
