#pragma once

#include "platform/sql/DbDialect.h"

namespace platform {

// The embedded file engine. Dates are stored as the text "yyyy-MM-dd HH:mm:ss.zzz", so that they sort and
// compare as dates; text columns are declared COLLATE NOCASE, a collation that every connection replaces
// with one that folds the case of every letter (as does its like()), not only of A to Z; declared types keep their ADO names
// (NVARCHAR(250), BIT, DATETIME, ...), from which the catalog reads the ADO types back. An identity is the
// table's rowid (INTEGER PRIMARY KEY AUTOINCREMENT); as a primary key cannot be added to a table later,
// a primary-key index is a unique index marked as primary in its definition. The file runs in WAL
// journal mode with full synchronisation: readers never hold up the writer, nor the writer the readers,
// and a committed transaction survives a power cut.
class SqliteDialect : public DbDialect
{
public:
    DbEngine engine() const override { return DbEngine::SQLite; }
    QString providerName() const override { return "SQLite"; }

    QString quoteIdentifier(const QString &name) const override;
    QString utcNowExpression() const override;
    QString localNowExpression() const override;
    bool clockIsShared() const override { return false; }
    QString stringAggregate(const QString &expression, const QString &separator, const QString &fromClause,
                            const QString &orderBy) const override;
    QString databaseSizeStatement() const override;

    std::optional<std::vector<DbColumnInfo>> columns(DbConnection &connection,
                                                     const QString &table) const override;
    std::optional<std::vector<DbIndexInfo>> indexes(DbConnection &connection,
                                                    const QString &table) const override;
    bool createTable(DbConnection &connection, const DbTableSpec &table) const override;
    bool addColumn(DbConnection &connection, const QString &table, const DbColumnSpec &column) const override;
    bool createIndex(DbConnection &connection, const QString &table, const DbIndexSpec &index) const override;

    QString driverName() const override { return "QSQLITE"; }
    bool configure(QSqlDatabase &database, const DbConnectSettings &settings, QString *error) const override;
    bool prepareSession(DbConnection &connection) const override;
    DbError errorOf(const QSqlDatabase &database, const QSqlError &error) const override;
    bool failureEndsTransaction() const override { return false; }
    QString beginStatement() const override { return "BEGIN IMMEDIATE"; }
    QString skipLockedClause() const override { return {}; }
    QString matchingCatalog(const DbConnectSettings &) const override { return {}; }
    QString returningClause(const QString &) const override { return {}; }
    qint64 lastInsertId(DbConnection &connection) const override;
    QString rowKey() const override { return "rowid"; }
    Interruption interruption(DbConnection &connection) const override;
    bool lockWaitAsksClosing() const override { return true; }
    std::vector<ColumnKind> columnKinds(const QSqlQuery &query) const override;
    QVariant readValue(const QSqlQuery &query, int column, ColumnKind kind) const override;

    // The declared type of a column of an ADO type, and the ADO type and size of a declared type.
    static QString declaredType(const DbColumnSpec &column);
    // A text as LIKE compares it here, each character folded on its own (what search_fold gives in SQL).
    static QString searchFolded(const QString &text);
    static std::pair<int, int> adoTypeOf(const QString &declaredType);

protected:
    QString dateAdd(DateUnit unit, const QString &amount, const QString &date) const override;
    QString castType(const QString &tsqlType) const override;
    QString userTablesStatement() const override;

private:
    QString indexStatement(const QString &table, const DbIndexSpec &index) const;
    // WAL journal mode for the file, or a notice of why it stays in the old mode.
    void useSharedJournal(DbConnection &connection) const;
    // The NOCASE indexes of a file made before the full case folding, rebuilt once.
    void reorderFoldedIndexes(DbConnection &connection) const;
};

} // namespace platform
