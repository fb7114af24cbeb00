#pragma once

#include "platform/sql/DbDialect.h"

namespace platform {

// The server engine. Names are lower case (quoted names are lower-cased, so they match however a
// statement spells them); text columns are citext (the extension is made when a database is opened
// without it); dates are timestamp(3) read back as their stored text; Booleans are smallint. The ADO type
// and size of each column the catalog made is kept in the column's comment ("ado:202:250"), since citext
// has no size; a column without one is typed from its engine type.
class PostgresDialect : public DbDialect
{
public:
    DbEngine engine() const override { return DbEngine::PostgreSQL; }
    QString providerName() const override { return "PostgreSQL"; }

    QString quoteIdentifier(const QString &name) const override;
    QString utcNowExpression() const override;
    QString localNowExpression() const override;
    bool clockIsShared() const override { return true; }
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

    QString driverName() const override { return "QPSQL"; }
    bool configure(QSqlDatabase &database, const DbConnectSettings &settings, QString *error) const override;
    bool prepareSession(DbConnection &connection) const override;
    DbError errorOf(const QSqlDatabase &database, const QSqlError &error) const override;
    bool failureEndsTransaction() const override { return true; }
    QString beginStatement() const override { return "BEGIN"; }
    QString skipLockedClause() const override { return " FOR UPDATE SKIP LOCKED"; }
    QString matchingCatalog(const DbConnectSettings &settings) const override;
    QString returningClause(const QString &identityColumn) const override;
    qint64 lastInsertId(DbConnection &) const override { return 0; }
    QString rowKey() const override { return "ctid"; }
    Interruption interruption(DbConnection &connection) const override;
    void waitForNoLock(DbConnection &connection) const override;
    std::vector<ColumnKind> columnKinds(const QSqlQuery &query) const override;
    QVariant readValue(const QSqlQuery &query, int column, ColumnKind kind) const override;

    // The engine type of an ADO type; the ADO type and size of an engine type (typname and typmod).
    static QString engineType(int adoType);
    static std::pair<int, int> adoTypeOf(const QString &typeName, int typeModifier);

protected:
    QString dateAdd(DateUnit unit, const QString &amount, const QString &date) const override;
    QString castType(const QString &tsqlType) const override;
    QString userTablesStatement() const override;

private:
    bool describeColumn(DbConnection &connection, const QString &table, const DbColumnSpec &column) const;
    QString indexStatement(const QString &table, const DbIndexSpec &index) const;
};

} // namespace platform
