#pragma once

#include "platform/sql/DbConnectText.h"
#include "platform/sql/DbError.h"
#include "platform/sql/DbRecordset.h"
#include "platform/sql/PgBoundStatements.h"

#include <QHash>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class QSqlDatabase;
class QSqlQuery;

namespace platform {

class DbDialect;
class DbStatementCache;

// A connection to a news or playout database on SQLite or PostgreSQL, as the connection text says
// (DbConnectText). Statements are written in T-SQL and translated by the engine's dialect; every value
// enters as a bound ? parameter. Failures are results, with the reason in lastError(), whose description
// never holds the password. One Qt connection of its own per object, removed when it goes; one thread.
// A statement is translated and prepared once per connection and then only bound and run again.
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
    // The same, password and all: only for opening another connection to the same database, never for
    // a log or a window.
    QString connectText() const { return m_connectText; }

    // Runs a T-SQL statement (translated). query() gives the recordset of a statement that gives rows, or a
    // closed recordset with rowsAffected() for a command; execute() gives the rows changed (0 for a
    // statement that changes none). nullopt on failure.
    std::optional<DbRecordset> query(const QString &sql, const QVariantList &params = {});
    std::optional<qint64> execute(const QString &sql, const QVariantList &params = {});
    // The same for a statement already in the engine's SQL (the dialect's builders), not translated.
    std::optional<DbRecordset> queryNative(const QString &sql, const QVariantList &params = {});
    std::optional<qint64> executeNative(const QString &sql, const QVariantList &params = {});
    // An engine statement whose first row's first column is a whole number (an insert giving back its
    // identity): that number, 0 when it gives no row.
    std::optional<qint64> queryNativeNumber(const QString &sql, const QVariantList &params = {});
    // A T-SQL statement's rows as the engine finds them, a few at a time rather than the whole result first
    // (SQLite steps the statement; PostgreSQL reads a cursor a piece at a time, in a read-only transaction
    // of its own when none is open). A cancel (DbInterrupter) stops the piece under way, and closing the
    // recordset stops the rest of the server's work. Nothing else may run on the connection until the
    // recordset is closed, which it is before the connection: it is for a connection that reads one list.
    std::optional<DbRecordset> queryStreaming(const QString &sql, const QVariantList &params = {});

    // A statement that the caller expects may fail and goes on after (it changes nothing then). Inside a
    // transaction on an engine that ends the transaction at a failure, it runs within a savepoint of its
    // own. Every other failing statement inside a transaction leaves the unit to be rolled back.
    std::optional<qint64> tryExecute(const QString &sql, const QVariantList &params = {});

    // The size of the database in bytes.
    std::optional<qint64> databaseSize();

    // One transaction at a time; a second begin fails. After a failing statement (other than one of
    // tryExecute) the unit is to be rolled back: on PostgreSQL nothing else runs in it. Every statement,
    // begin and commit waits for another program's lock within the engine's busy time-out, and fails
    // then: nothing here waits on top of the engine.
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

    // The engine SQL that the row writer builds for a row of one shape (its kind, table and columns, said
    // by key): built by build the first time, then kept for the connection.
    QString rowStatement(const QString &key, const std::function<QString()> &build);

    // The identity column of a table (cached until a statement changes the schema); empty when none.
    QString identityColumn(const QString &table);
    void forgetSchema() { m_identity.clear(); }

    // What the opening found worth a line in the log (a file that cannot take the shared journal and was
    // opened in the old mode, say); empty when nothing. The dialects add to it while they prepare.
    QString notice() const { return m_notice; }
    void addNotice(const QString &text);

    // The Qt connection beneath, for the dialects.
    QSqlDatabase database() const;

private:
    std::optional<DbRecordset> run(const QString &sql, const QVariantList &params, bool translate,
                                   bool streaming = false);
    std::optional<DbRecordset> runOnce(const QString &text, const QVariantList &params, bool streaming);
    // A statement whose rows are not kept: its count and first number.
    std::optional<PgBoundStatements::Result> runCommand(const QString &sql, const QVariantList &params,
                                                        bool translate);
    QString translated(const QString &sql);
    bool runPlain(const QString &sql);
    // Once the program's end has begun, the session waits for no lock of another (DbClosing).
    void noWaitWhenClosing();
    void fail(const DbError &error);

    QString m_name;
    QString m_connectText;
    std::optional<DbConnectSettings> m_settings;
    const DbDialect *m_dialect;
    bool m_open = false;
    bool m_inTransaction = false;
    bool m_closingSession = false;
    bool m_makingNoWait = false;   // the no-wait setting's own statement is under way
    DbError m_error;
    QHash<QString, QString> m_identity;
    QHash<QString, QString> m_translations;
    QHash<QString, QString> m_rowStatements;
    std::shared_ptr<DbStatementCache> m_statements;
    // On PostgreSQL, the statements whose values go to the server as parameters of their own.
    std::unique_ptr<PgBoundStatements> m_bound;
    // Lives as long as the session: recordsets read from a server's cursor read no more once it is gone.
    std::shared_ptr<const bool> m_sessionAlive;
    QString m_notice;
};

} // namespace platform
