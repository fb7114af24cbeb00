#pragma once

#include <QString>

#include <optional>

namespace platform {
class DbConnection;
}

// The session that a story's or a bulletin's lock belongs to, kept beside its holder's name (LockSession),
// so that a lock whose program has gone (killed, its computer switched off, its connection ended) is free
// to take again while a live holder's lock still refuses.
//
// On PostgreSQL the session is the holder's connection: it holds a session-level advisory lock of its own,
// which the server lets go with the session, and any other session sees in pg_locks whether it is still
// held. On SQLite it is the holder's process on its computer (its id, its start time and the computer's
// boot), told gone only on that same computer: a holder on another computer is taken to be alive.
class cLockSession
{
public:
    // The session of this program on the connection, as a lock stores it; nothing when the connection
    // cannot hold one (PostgreSQL's advisory lock was refused).
    std::optional<QString> token(platform::DbConnection &connection);
    // True only when the session a stored token names has certainly ended.
    bool isGone(platform::DbConnection &connection, const QString &token) const;

    // The first key of this suite's advisory locks; the second is the session's own.
    static constexpr int kAdvisoryClass = 0x4E4C4B31;

private:
    int m_key = 0;   // this program's advisory key, chosen at the first token
};
