// The locks of stories and bulletins: each belongs to its holder (a desk's login and computer) and to
// that holder's session, and is changed by one conditional statement, so of two desks at once one wins.

#include "newsdb/ItemLocks.h"
#include "newsdb/NewsDBContext.h"
#include "newsdb/cNewsDB.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/DebugLog.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/sql/DbConnection.h"

namespace {

// A lock's statements, one each, so that of two desks at once exactly one changes the row: taking it
// where nobody holds it (binds the holder, the holder's session, the reference), taking over one whose
// session is gone (the holder, the session, the reference, the gone session), taking it off where this
// desk holds it or nobody is named (the reference, the holder) or where its session is gone (the
// reference, the gone session), and reading its holder and session (the reference). They are the only
// writers of the lock: a save keeps it as stored, so LastModified stays and no open copy goes stale.
struct LockStatements
{
    QString take;
    QString takeOver;
    QString release;
    QString releaseGone;
    QString holder;
};

LockStatements lockStatements(enNewsItemType type)
{
    if (type == nitStory) {
        const QString bit = QString::number(sfLocked);
        return {"UPDATE [Stories] SET [Flags]=ISNULL([Flags],0)+" + bit + ",[LockedBy]=?,[LockSession]=? "
                "WHERE [Reference]=? AND (ISNULL([Flags],0) & " + bit + ")=0",
                "UPDATE [Stories] SET [LockedBy]=?,[LockSession]=? "
                "WHERE [Reference]=? AND ([Flags] & " + bit + ")<>0 AND [LockSession]=?",
                "UPDATE [Stories] SET [Flags]=[Flags]-" + bit + ",[LockedBy]=NULL,[LockSession]=NULL "
                "WHERE [Reference]=? AND ([Flags] & " + bit + ")<>0 AND ([LockedBy] IS NULL OR [LockedBy]=?)",
                "UPDATE [Stories] SET [Flags]=[Flags]-" + bit + ",[LockedBy]=NULL,[LockSession]=NULL "
                "WHERE [Reference]=? AND ([Flags] & " + bit + ")<>0 AND [LockSession]=?",
                "SELECT [LockedBy],[LockSession] FROM [Stories] WHERE [Reference]=? AND ([Flags] & " + bit + ")<>0"};
    }
    return {QStringLiteral("UPDATE [Bulletins] SET [Locked]=1,[LockedBy]=?,[LockSession]=? "
                           "WHERE [Reference]=? AND ([Locked] IS NULL OR [Locked]=0)"),
            QStringLiteral("UPDATE [Bulletins] SET [LockedBy]=?,[LockSession]=? "
                           "WHERE [Reference]=? AND [Locked]<>0 AND [LockSession]=?"),
            QStringLiteral("UPDATE [Bulletins] SET [Locked]=0,[LockedBy]=NULL,[LockSession]=NULL "
                           "WHERE [Reference]=? AND [Locked]<>0 AND ([LockedBy] IS NULL OR [LockedBy]=?)"),
            QStringLiteral("UPDATE [Bulletins] SET [Locked]=0,[LockedBy]=NULL,[LockSession]=NULL "
                           "WHERE [Reference]=? AND [Locked]<>0 AND [LockSession]=?"),
            QStringLiteral("SELECT [LockedBy],[LockSession] FROM [Bulletins] WHERE [Reference]=? AND [Locked]<>0")};
}

} // namespace

ItemLocks::ItemLocks(NewsDBContext &context)
    : m_context(context)
{
}

QString ItemLocks::LockHolderName() const
{
    return (m_context.currentUser ? m_context.currentUser->LoginName() : m_context.workstationUserName) + QLatin1Char('@') + m_context.computerName;
}

QString ItemLocks::LockHolder(enNewsItemType NewsItemType, qint32 ItemReference)
{
    if (!m_context.connection || !m_context.connection->isOpen() || (NewsItemType != nitStory && NewsItemType != nitBulletin))
        return {};
    auto rs = m_context.connection->query(lockStatements(NewsItemType).holder, {ItemReference});
    if (!rs || rs->eof())
        return {};
    return rs->value(0).toString();
}

std::optional<qint64> ItemLocks::changeLock(enNewsItemType NewsItemType, qint32 ItemReference, bool Locked)
{
    const LockStatements statements = lockStatements(NewsItemType);
    const QString holder = LockHolderName();
    const QString item = (NewsItemType == nitStory ? "Story " : "Bulletin ") + QString::number(ItemReference);
    m_lockTakenFrom.clear();
    const std::optional<QString> session = m_lockSession.token(*m_context.connection);
    if (!session)
        return std::nullopt;
    const auto changed = Locked ? m_context.connection->execute(statements.take, {holder, *session, ItemReference})
                                : m_context.connection->execute(statements.release, {ItemReference, holder});
    if (!changed || *changed > 0)
        return changed;
    // Nothing changed: not locked (or locked already, for a lock), or held by another desk. A lock whose
    // holder's session has ended is this desk's to take over or take off, in one statement that changes
    // the row only while that ended session still holds it.
    auto rs = m_context.connection->query(statements.holder, {ItemReference});
    if (!rs)
        return std::nullopt;
    if (rs->eof())
        return qint64(0);
    const QString previous = rs->value(0).toString();
    const QString held = rs->value(1).toString();
    rs->close();
    if (!held.isEmpty() && held != *session && m_lockSession.isGone(*m_context.connection, held)) {
        const auto taken = Locked ? m_context.connection->execute(statements.takeOver, {holder, *session, ItemReference, held})
                                  : m_context.connection->execute(statements.releaseGone, {ItemReference, held});
        if (taken && *taken > 0) {
            m_lockTakenFrom = previous.isEmpty() ? QStringLiteral("someone") : previous;
            const QString line = "Lock of " + m_lockTakenFrom + ", whose program has ended, "
                                 + (Locked ? "taken by " : "taken off by ") + holder + ": " + item;
            WriteDebugLog(line, dbmNormal);
            m_context.db.AppendToLog(line);
        }
        return taken;
    }
    if (!Locked && !previous.isEmpty() && previous != holder) {
        const QString line = "Lock not taken off, held by " + previous + ": " + item;
        WriteDebugLog(line, dbmNormal);
        m_context.db.AppendToLog(line);
    }
    return qint64(0);
}

bool ItemLocks::SetBulletinLock(qint32 BulletinReference, bool Locked)
{
    WriteDebugLog(QStringLiteral("Start cNewsDB:SetBulletinLocked"), dbmMax, qnIndent);
    if (!m_context.connection || !m_context.connection->isOpen()) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:SetBulletinLocked - No NewsADO Object"), dbmMax, qnOutdent);
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const auto changed = changeLock(nitBulletin, BulletinReference, Locked);
    if (!changed) {
        ReportDbError("Locking Bulletin reference " + QString::number(BulletinReference), *m_context.connection, m_context.silentMode);
        WriteDebugLog(QStringLiteral("Exit cNewsDB:SetBulletinLocked - Error Locking bulletin"), dbmMax, qnOutdent);
        return false;
    }
    if (*changed > 0)
        m_context.ItemsFiled().Note(nitBulletin, now);
    WriteDebugLog(QStringLiteral("Finish cNewsDB:SetBulletinLocked"), dbmMax, qnOutdent);
    return *changed > 0;
}

bool ItemLocks::SetStoryLock(qint32 StoryReference, bool Locked)
{
    WriteDebugLog("Start cNewsDB:SetStoryLock " + QString::number(StoryReference) + (Locked ? " on" : " off"), dbmMax,
                  qnIndent);
    if (!m_context.connection || !m_context.connection->isOpen() || StoryReference <= 0) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:SetStoryLock - No NewsADO Object or no story"), dbmMax, qnOutdent);
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const auto changed = changeLock(nitStory, StoryReference, Locked);
    if (!changed) {
        ReportDbError((Locked ? "Locking Story reference " : "Unlocking Story reference ") + QString::number(StoryReference),
                      *m_context.connection, m_context.silentMode);
        WriteDebugLog(QStringLiteral("Exit cNewsDB:SetStoryLock - Error changing the lock"), dbmMax, qnOutdent);
        return false;
    }
    if (*changed > 0) {
        m_context.ItemsFiled().Note(nitStory, now);
        emit m_context.db.StorySaved(StoryReference, nullptr, true);
    }
    WriteDebugLog(QStringLiteral("Finish cNewsDB:SetStoryLock"), dbmMax, qnOutdent);
    return *changed > 0;
}

bool ItemLocks::IsNewsItemLocked(enNewsItemType NewsItemType, qint32 ItemReference)
{
    WriteDebugLog("Start cNewsDB:IsNewsItemLocked " + QString::number(NewsItemType) + "," + QString::number(ItemReference),
                  dbmMax, qnIndent);
    if (!m_context.connection || !m_context.connection->isOpen()) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:IsNewsItemLocked - No NewsADO Object"), dbmMax, qnOutdent);
        return false;
    }
    // A story's lock lives in its flags and an audio item has none: only bulletins are looked up.
    bool locked = false;
    if (NewsItemType == nitBulletin) {
        WriteDebugLog("Bulletin Reference " + QString::number(ItemReference), dbmMax);
        auto rs = m_context.connection->query(QStringLiteral("Select [Locked] From Bulletins WHERE Reference=?"), {ItemReference});
        if (!rs || rs->eof()) {
            WriteDebugLog(QStringLiteral("Bulletin Not Found"), dbmMax);
        } else {
            locked = !rs->value(0).isNull() && rs->value(0).toInt() != 0;
            WriteDebugLog(QStringLiteral("Bulletin Found: Lock=") + (locked ? "True" : "False"), dbmMax);
        }
    }
    WriteDebugLog(QStringLiteral("Finish cNewsDB:IsNewsItemLocked"), dbmMax, qnOutdent);
    return locked;
}
