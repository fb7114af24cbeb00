#pragma once

#include <QString>
#include <optional>

#include "newsdb/cLockSession.h"
#include "newsmodel/NewsEnums.h"

class NewsDBContext;

// The locks of stored stories and bulletins (cNewsDB's SetStoryLock, SetBulletinLock, LockHolder and
// their kin, whose contracts it tells): the session this program's locks belong to and the holder of the
// last lock taken over.
class ItemLocks
{
public:
    explicit ItemLocks(NewsDBContext &context);

    bool SetBulletinLock(qint32 BulletinReference, bool Locked);
    bool SetStoryLock(qint32 StoryReference, bool Locked);
    QString LockHolder(enNewsItemType NewsItemType, qint32 ItemReference);
    QString LockHolderName() const;
    QString LockTakenFrom() const { return m_lockTakenFrom; }
    bool IsNewsItemLocked(enNewsItemType NewsItemType, qint32 ItemReference);

private:
    // Takes a story's or a bulletin's lock for this desk (a lock whose holder's session has ended is taken
    // over), or takes off this desk's (or a holderless) lock; the rows changed, nothing when a statement
    // failed. A lock another live desk holds is left on, and logged when this desk tried to take it off.
    std::optional<qint64> changeLock(enNewsItemType NewsItemType, qint32 ItemReference, bool Locked);

    NewsDBContext &m_context;
    cLockSession m_lockSession;
    QString m_lockTakenFrom;
};
