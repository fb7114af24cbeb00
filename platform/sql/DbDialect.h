#pragma once

#include "platform/sql/DbCatalogTypes.h"
#include "platform/sql/DbConnectText.h"
#include "platform/sql/DbError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

namespace platform {

class DbConnection;
class DbRecordset;

// Everything that differs between the engines. Callers write their statements once, in the T-SQL the
// system was written for, and translate() turns them into what the engine runs; the builders give the
// statements that have no common T-SQL form. One stateless instance per engine (forEngine()).
class DbDialect
{
public:
    virtual ~DbDialect() = default;

    static const DbDialect &forEngine(DbEngine engine);

    virtual DbEngine engine() const = 0;
    // "SQLite" or "PostgreSQL": the provider name of a connection text.
    virtual QString providerName() const = 0;

    // --- statements ---------------------------------------------------------------------------------
    // A name as the engine's quoted identifier. On PostgreSQL the name is lower-cased, so that it matches
    // however a statement spells it (as bare names fold to lower case there).
    virtual QString quoteIdentifier(const QString &name) const = 0;

    // Turns a T-SQL statement into the engine's SQL: [brackets] and "quotes" into the engine's quoting;
    // the dbo schema dropped; SELECT TOP n (and DELETE TOP (n)) into LIMIT n; GETUTCDATE() and GETDATE()
    // into the engine's clock; DATEADD; ISNULL into COALESCE; LEN into LENGTH; the STUFF((SELECT ',' + x
    // ... FOR XML PATH('')),1,1,'') list into ordered string aggregation; + beside a text into ||;
    // CAST types; LIKE 'pattern' without ESCAPE keeps its T-SQL meaning ([%] and [_] escapes, a
    // backslash is plain) under ESCAPE '\', and LIKE ? gets ESCAPE '\'; the 'yyyymmdd hh:mm:ss' date
    // literals into the stored form; UPDATE T SET T.col = into SET col =; CREATE [NON]CLUSTERED INDEX
    // ... INCLUDE (...) WITH (...) ON [PRIMARY] into a plain CREATE INDEX. Anything else passes as it
    // stands. Translating a translated statement changes nothing more.
    QString translate(const QString &tsql) const;

    // The expression of the engine's current UTC time and local time (as date values).
    virtual QString utcNowExpression() const = 0;
    virtual QString localNowExpression() const = 0;
    // True when that clock is one for every program on the database (a server's); false when it is the
    // program's own (a file's engine runs in each program).
    virtual bool clockIsShared() const = 0;

    // The date expression date moved by amount units. unit is a T-SQL date part (year, quarter, month,
    // dayofyear, day, week, hour, minute, second, millisecond and their short forms); empty when unknown.
    QString dateAddExpression(const QString &unit, const QString &amount, const QString &date) const;

    // A scalar sub-select giving the values of expression over the rows of fromClause (tables, joins and
    // WHERE, without the word FROM), in orderBy order when given, joined by separator (an SQL text literal
    // such as "','"), Null when there are none. The T-SQL STUFF(... FOR XML PATH('')) form translates
    // into this.
    virtual QString stringAggregate(const QString &expression, const QString &separator,
                                    const QString &fromClause, const QString &orderBy) const = 0;

    // INSERT INTO table (columns) VALUES (?, ...) ON CONFLICT (keyColumns) DO UPDATE SET the other
    // columns; a unique index on keyColumns must exist. Parameters in the order of columns.
    QString upsertStatement(const QString &table, const QStringList &columns,
                            const QStringList &keyColumns) const;

    // A statement giving one row with one column, the size of the database in bytes.
    virtual QString databaseSizeStatement() const = 0;

    // value with \, % and _ escaped, for a LIKE pattern under ESCAPE '\' (which translate() adds after
    // LIKE ?): "[Title] LIKE ?" with "%" + escapeLike(text) + "%" finds text anywhere, literally.
    static QString escapeLike(const QString &value);

    // A value as it is bound: a date as its wall-clock text "yyyy-MM-dd HH:mm:ss.zzz" (never shifted
    // between time zones, never locale text), a Boolean as 1 or 0, a null text as the empty text (only
    // an invalid QVariant binds Null).
    static QVariant bindValue(const QVariant &value);
    // The stored text of a date value, and back (marked as UTC, so that no local time gap can make it
    // invalid); an invalid QDateTime when text is no date.
    static QString dateText(const QDateTime &value);
    static QDateTime dateFromText(const QString &text);
    // The zero date of the system (30 December 1899, 00:00).
    static QDateTime zeroDate();

    // --- catalog ------------------------------------------------------------------------------------
    // User tables only; names as the engine holds them. nullopt when the catalog could not be read.
    std::optional<QStringList> tables(DbConnection &connection) const;
    // The columns of a table found by name without regard to case, in column order; nullopt on failure
    // or when there is no such table.
    virtual std::optional<std::vector<DbColumnInfo>> columns(DbConnection &connection,
                                                             const QString &table) const = 0;
    virtual std::optional<std::vector<DbIndexInfo>> indexes(DbConnection &connection,
                                                            const QString &table) const = 0;
    // Creates a table with its columns and indexes, all or nothing.
    virtual bool createTable(DbConnection &connection, const DbTableSpec &table) const = 0;
    // Adds a column at the end of a table. A NOT NULL column gets a default (0, the empty text, the zero
    // date) so that the rows already there can take it.
    virtual bool addColumn(DbConnection &connection, const QString &table,
                           const DbColumnSpec &column) const = 0;
    virtual bool createIndex(DbConnection &connection, const QString &table,
                             const DbIndexSpec &index) const = 0;

    // --- connection internals -----------------------------------------------------------------------
    // The Qt driver name, the options set before opening and the session set-up after it.
    virtual QString driverName() const = 0;
    virtual bool configure(QSqlDatabase &database, const DbConnectSettings &settings, QString *error) const = 0;
    virtual bool prepareSession(DbConnection &connection) const = 0;
    // The error of a failed call, numbered, with the lost connection told apart.
    virtual DbError errorOf(const QSqlDatabase &database, const QSqlError &error) const = 0;
    // True when the engine ends a transaction at its first failing statement (PostgreSQL): a statement
    // that may fail without ending the unit then needs a savepoint of its own (DbConnection::tryExecute).
    virtual bool failureEndsTransaction() const = 0;
    // The statement that begins a transaction. On SQLite it takes the write lock at once, so that a unit
    // that reads before it writes never meets a lock it cannot wait for.
    virtual QString beginStatement() const = 0;
    // The clause a SELECT of rows to change ends with so that it takes their row locks and passes over the
    // rows another unit holds rather than waiting for it (" FOR UPDATE SKIP LOCKED"); empty on an engine
    // whose writer holds the whole database anyway (SQLite), where no other unit can hold a row.
    virtual QString skipLockedClause() const = 0;
    // How long a connection waits for another program's lock (SQLite's write lock, a row or table another
    // PostgreSQL session holds) before the call fails as DbError::Busy (milliseconds).
    static constexpr int busyTimeoutMs = 5000;
    // The description of that failure, the engine's own words after it.
    static QString busyDescription(const QString &engineText);
    // The name of the server's database that matches settings.catalog without regard to case; empty when
    // there is none or the engine names its databases otherwise.
    virtual QString matchingCatalog(const DbConnectSettings &settings) const = 0;
    // The clause that an INSERT ends with to give back the identity column ("" when the engine gives it
    // through lastInsertId()).
    virtual QString returningClause(const QString &identityColumn) const = 0;
    // The identity that the last insert on the connection made, where the clause is ""; 0 when none.
    virtual qint64 lastInsertId(DbConnection &connection) const = 0;
    // The hidden row key used to delete a limited number of rows (rowid, ctid).
    virtual QString rowKey() const = 0;

    // How another thread stops a statement that runs on an open connection. cancel asks the engine to end
    // it (its statement then fails), and may wait on the server when cancelWaits says so; sever breaks
    // the connection itself at once. Both may be called from any thread while the connection is open,
    // and never after (DbInterrupter keeps to that).
    struct Interruption
    {
        std::function<void()> cancel;
        std::function<void()> sever;
        bool cancelWaits = false;
    };
    virtual Interruption interruption(DbConnection &connection) const = 0;
    // The program is ending (DbClosing): the session's statements wait for no other session's lock from
    // now on. Nothing where the engine's own lock wait already asks DbClosing (SQLite).
    virtual void waitForNoLock(DbConnection &) const {}
    // Whether the engine's own wait for another session's lock asks DbClosing (SQLite's busy wait): its
    // statements then need no stop when the end begins, and a statement that waits for no lock runs on.
    virtual bool lockWaitAsksClosing() const { return false; }

    // How the values of a result column are read back.
    enum class ColumnKind { Plain, Date, MaybeDate, Boolean };
    virtual std::vector<ColumnKind> columnKinds(const QSqlQuery &query) const = 0;
    virtual QVariant readValue(const QSqlQuery &query, int column, ColumnKind kind) const = 0;

protected:
    friend class DbTranslation;

    // Engine pieces of translate().
    enum class DateUnit { Year, Quarter, Month, Day, Week, Hour, Minute, Second, Millisecond };
    virtual QString dateAdd(DateUnit unit, const QString &amount, const QString &date) const = 0;
    // A CAST target type in the engine's words (text, timestamp, ...).
    virtual QString castType(const QString &tsqlType) const = 0;
    enum class CastKind { LongText, Date, SmallWhole, Double, Other };
    static CastKind castKind(const QString &tsqlType);

    // The statement that lists the names of the user tables.
    virtual QString userTablesStatement() const = 0;
    // The table's name as the database holds it, found without regard to case; empty, and the error
    // "no such table" set, when there is none.
    QString existingTable(DbConnection &connection, const QString &table) const;
    // The rows of a catalog statement about one table, its one mark bound to the table's name as the
    // database holds it; none when there is no such table (the error set) or the statement fails.
    std::optional<DbRecordset> tableCatalog(DbConnection &connection, const QString &table,
                                            const QString &statement) const;
    QString quoteList(const QStringList &names) const;
    // name between double quotes, a quote in it doubled: built in one pass, since every statement the
    // row writer makes quotes each of its columns.
    static QString doubleQuoted(QStringView name);
    // The default that a NOT NULL column added to a table with rows gets: 0, the empty text, the zero date.
    static QString addedColumnDefault(int adoType, const QString &emptyBinary);
};

} // namespace platform
