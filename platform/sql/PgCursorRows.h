#pragma once

#include "platform/sql/DbDialect.h"
#include "platform/sql/DbError.h"
#include "platform/sql/PgLibpq.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

namespace platform {

// A statement's rows read from a cursor on the PostgreSQL server a piece at a time, through libpq on the Qt
// connection's own session: the first rows come as soon as the server has found them, whatever the whole
// result holds, and the server does no more than the pieces asked for. A cancel of the session
// (DbInterrupter) stops a piece under way; closing stops the rest. The cursor lives in a read-only
// transaction of its own (the plan not compiled just in time), ended at the close, or in the caller's
// transaction when one is open. Nothing else
// runs on the session while it is open.
class PgCursorRows
{
public:
    enum class Outcome { NotTaken, Done, Failed };
    // Declares the cursor over sql (engine SQL with ? marks) with values bound, and reads the first piece.
    // NotTaken, with nothing sent, when a value is of a type that does not go this way, the marks do not
    // match the values or the session is busy or failed: the caller reads it otherwise. Failed sets *error.
    // session lives as long as the connection's session: a cursor that outlives it reads nothing more.
    static Outcome open(const QSqlDatabase &database, std::weak_ptr<const void> session, const DbDialect &dialect,
                        const QString &sql, const QVariantList &values, std::unique_ptr<PgCursorRows> *rows,
                        DbError *error);
    ~PgCursorRows();
    PgCursorRows(const PgCursorRows &) = delete;
    PgCursorRows &operator=(const PgCursorRows &) = delete;

    QStringList fieldNames() const { return m_names; }
    std::vector<DbDialect::ColumnKind> columnKinds() const { return m_kinds; }

    // Moves to the next row, the first one at the first call, fetching the next piece when the one at hand
    // is read; false past the end or when a fetch failed (failed() then).
    bool next();
    bool failed() const { return m_failed; }
    // The current row is the last one at hand: the next move waits for the server.
    bool pieceEnds() const;
    // The current row's value as Qt's driver reads it, through the column's kind as the dialect reads it.
    QVariant value(int column) const;

    // Rows fetched at first and at most in one piece.
    static constexpr int kFirstPiece = 50;
    static constexpr int kLargestPiece = 2000;

private:
    PgCursorRows(PGconn *session, std::weak_ptr<const void> alive, QByteArray name, bool ownTransaction);
    bool sessionAlive() const { return m_session && !m_alive.expired(); }
    bool fetch();
    void close();

    PGconn *m_session;
    std::weak_ptr<const void> m_alive;
    QByteArray m_name;
    bool m_ownTransaction;
    pq::ResultPtr m_piece;
    int m_pieceRows = 0;
    int m_row = -1;
    int m_nextPiece = kFirstPiece;
    bool m_lastPiece = false;
    bool m_failed = false;
    QStringList m_names;
    std::vector<DbDialect::ColumnKind> m_kinds;
    std::vector<Oid> m_types;
};

} // namespace platform
