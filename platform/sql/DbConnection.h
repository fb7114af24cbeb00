#pragma once

#include "platform/sql/DbConnectText.h"
#include "platform/sql/DbError.h"
#include "platform/sql/DbRecordset.h"

#include <QHash>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

class QSqlDatabase;

namespace platform {

class DbDialect;

// A connection to a news or playout database on SQLite or PostgreSQL, as the connection text says
// (DbConnectText). Statements are written in T-SQL and translated by the engine's dialect; every value
// enters as a bound ? parameter. Failures are results, with the reason in lastError(), whose description
// never holds the password. One Qt connection of its own per object, removed when it goes; one thread.
class DbConnection
{
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    // Opens the database the text names (a SQLite file is created when missing; its folder must exist;
    // a PostgreSQL server that does not answer fails within about 5 seconds). An open connection is
    // closed first.
    bool open(const QString &connectText);
    void close();
    // Closes and opens again with the same text, for a connection that was lost.
    bool reopen();
    bool isOpen() const { return m_open; }

    // "SQLite" or "PostgreSQL" once a text was opened; empty before.
    QString provider() const;
    DbEngine engine() const;
    const DbDialect &dialect() const;
    // The connection text last opened, with its password masked.
    QString maskedConnectText() const;

    // Runs a T-SQL statement (translated). query() gives the recordset of a statement that gives rows, or a
    // closed recordset with rowsAffected() for a command; execute() gives the rows changed (0 for a
    // statement that changes none). nullopt on failure.
    std::optional<DbRecordset> query(const QString &sql, const QVariantList &params = {});
    std::optional<qint64> execute(const QString &sql, const QVariantList &params = {});
    // The same for a statement already in the engine's SQL (the dialect's builders), not translated.
    std::optional<DbRecordset> queryNative(const QString &sql, const QVariantList &params = {});
    std::optional<qint64> executeNative(const QString &sql, const QVariantList &params = {});

    // The size of the database in bytes.
    std::optional<qint64> databaseSize();

    // One transaction at a time; a second begin fails. A failing statement inside one leaves it going.
    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();
    bool inTransaction() const { return m_inTransaction; }
    // Runs work as one unit (a transaction, or a savepoint inside the caller's): all of it or nothing.
    bool runAtomically(const std::function<bool()> &work);

    const DbError &lastError() const { return m_error; }
    // True when the last failure was the loss of the connection itself: reopen() it.
    bool isConnectionLost() const { return m_error.connectionLost; }
    void clearError() { m_error = {}; }
    void setError(int number, const QString &description);
    void setError(const DbError &error) { fail(error); }

    // The identity column of a table (cached until a statement changes the schema); empty when none.
    QString identityColumn(const QString &table);
    void forgetSchema() { m_identity.clear(); }

    // The Qt connection beneath, for the dialects.
    QSqlDatabase database() const;

private:
    std::optional<DbRecordset> run(const QString &sql, const QVariantList &params, bool translate);
    bool runPlain(const QString &sql);
    void fail(const DbError &error);

    QString m_name;
    QString m_connectText;
    std::optional<DbConnectSettings> m_settings;
    const DbDialect *m_dialect;
    bool m_open = false;
    bool m_inTransaction = false;
    DbError m_error;
    QHash<QString, QString> m_identity;
};

} // namespace platform
