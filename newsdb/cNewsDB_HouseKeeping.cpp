// Housekeeping: purging the edit history of items that are gone, expiring and archiving the stories
// and expiring the bulletins that have passed the times of their categories. The run itself is a
// cHouseKeeping, which deletes on its own connection; this object starts it, archives what it finds,
// follows each deletion up (files, audio, ItemDeleted) and tells its progress.

#include "newsdb/cNewsDB.h"
#include "newsdb/cHouseKeeping.h"

#include "common/DebugLog.h"
#include "platform/sql/DbConnection.h"

bool cNewsDB::PerformHouseKeeping(bool SilentMode)
{
    WriteDebugLog(QStringLiteral("Start cNewsDB:PerformHouseKeeping"), dbmNormal, qnIndent);
    if (!m_context.connection || !m_context.connection->isOpen() || m_houseKeepingRun) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:PerformHouseKeeping - No connection or already running"), dbmNormal,
                      qnOutdent);
        return false;
    }
    cHouseKeeping::Hooks hooks;
    hooks.progress = [this](enNewsItemType type, qint16 category, const QString &action) {
        emit HouseKeepingCategory(type, category, action);
    };
    hooks.archive = [this, SilentMode](qint32 reference) {
        MoveItemToCategory(nitStory, reference, dscArchive, SilentMode);
    };
    hooks.editor = [this] { return historyEditor(); };
    hooks.deleted = [this, SilentMode](enNewsItemType type, qint32 reference, const QList<qint32> &unsharedAudio) {
        if (type != nitStory) {
            emit ItemDeleted(nitBulletin, reference);
            return;
        }
        QList<qint32> erased;
        for (const qint32 mediaID : unsharedAudio)
            if (CanAutoAlterAudio(mediaID))
                erased.append(mediaID);
        finishStoryDeletion(reference, erased, SilentMode);
    };
    hooks.databaseOpen = [this] { return m_context.connection && m_context.connection->isOpen(); };
    hooks.finished = [this](bool completed, const QString &why) {
        if (completed)
            m_itemsFiled.Note(nitStory, QDateTime::currentDateTime());
        endHouseKeeping(completed, why);
    };
    m_houseKeepingRun = std::make_shared<cHouseKeeping>(m_context.connection->connectText(), m_trees.StoryCategories(),
                                                        m_trees.BulletinCategories(), std::move(hooks));
    emit HouseKeepingStarted();
    // A handler of the start may have closed the database already, which ended the run.
    if (m_houseKeepingRun)
        m_houseKeepingRun->start();
    return true;
}

void cNewsDB::endHouseKeeping(bool completed, const QString &why)
{
    if (!m_houseKeepingRun)
        return;
    // The run may be the caller: it is stopped here and goes once its step has returned.
    m_houseKeepingRun->stop();
    m_houseKeepingRun.reset();
    if (completed)
        WriteDebugLog(QStringLiteral("Finish cNewsDB:PerformHouseKeeping"), dbmNormal, qnOutdent);
    else
        WriteDebugLog("Exit cNewsDB:PerformHouseKeeping - " + why, dbmNormal, qnOutdent);
    emit HouseKeepingFinished(completed);
}
