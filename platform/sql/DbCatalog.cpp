/*
 * Answers questions about the open database's schema and creates tables, columns and indexes by
 * handing the work to the connection's dialect. The find methods fetch the full list through the
 * dialect and search it by name. The create methods first check the description and report a bad
 * one through the connection's error, so the dialect is not reached with it.
 */
#include "platform/sql/DbCatalog.h"

#include "platform/sql/AdoType.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"

namespace platform {

// Only a reference is kept, so the connection must outlive the catalog.
DbCatalog::DbCatalog(DbConnection &connection)
    : m_connection(connection)
{
}

std::optional<QStringList> DbCatalog::tables() const
{
    return m_connection.dialect().tables(m_connection);
}

std::optional<QString> DbCatalog::findTable(const QString &name) const
{
    // A failed listing and an unknown name both end as nullopt here; a caller that must tell them
    // apart can call tables() itself.
    const auto names = tables();
    if (!names)
        return std::nullopt;
    for (const QString &table : *names)
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    return std::nullopt;
}

std::optional<std::vector<DbColumnInfo>> DbCatalog::columns(const QString &table) const
{
    return m_connection.dialect().columns(m_connection, table);
}

std::optional<DbColumnInfo> DbCatalog::findColumn(const QString &table, const QString &column) const
{
    const auto all = columns(table);
    if (!all)
        return std::nullopt;
    // The first match wins, and info.name carries the database's spelling, not the caller's.
    for (const DbColumnInfo &info : *all)
        if (info.name.compare(column, Qt::CaseInsensitive) == 0)
            return info;
    return std::nullopt;
}

std::optional<std::vector<DbIndexInfo>> DbCatalog::indexes(const QString &table) const
{
    return m_connection.dialect().indexes(m_connection, table);
}

std::optional<DbIndexInfo> DbCatalog::findIndex(const QString &table, const QString &index) const
{
    const auto all = indexes(table);
    if (!all)
        return std::nullopt;
    for (const DbIndexInfo &info : *all)
        if (info.name.compare(index, Qt::CaseInsensitive) == 0)
            return info;
    return std::nullopt;
}

bool DbCatalog::checkColumn(const DbColumnSpec &column) const
{
    if (column.name.trimmed().isEmpty()) {
        m_connection.setError(DbError::InvalidArgument, "A column has no name");
        return false;
    }
    // A spec whose type was left at its default of 0 is refused here, as 0 is adEmpty.
    if (!ado::isSupported(column.adoType)) {
        m_connection.setError(DbError::InvalidArgument, "The column '" + column.name + "' has the type "
                                  + QString::number(column.adoType) + ", which is not supported");
        return false;
    }
    return true;
}

bool DbCatalog::checkIndex(const DbIndexSpec &index) const
{
    if (index.name.trimmed().isEmpty() || index.columns.isEmpty()) {
        m_connection.setError(DbError::InvalidArgument, "An index needs a name and columns");
        return false;
    }
    return true;
}

bool DbCatalog::createTable(const DbTableSpec &table)
{
    if (table.name.trimmed().isEmpty() || table.columns.empty()) {
        m_connection.setError(DbError::InvalidArgument, "A table needs a name and columns");
        return false;
    }
    // Every column and index is checked before the dialect is called, so a bad last index stops
    // the table before any of it is made.
    for (const DbColumnSpec &column : table.columns)
        if (!checkColumn(column))
            return false;
    for (const DbIndexSpec &index : table.indexes)
        if (!checkIndex(index))
            return false;
    const bool ok = m_connection.dialect().createTable(m_connection, table);
    // Called whether or not the creation succeeded, and before the result is returned. addColumn
    // keeps the same order.
    m_connection.forgetSchema();
    return ok;
}

bool DbCatalog::addColumn(const QString &table, const DbColumnSpec &column)
{
    if (!checkColumn(column))
        return false;
    const bool ok = m_connection.dialect().addColumn(m_connection, table, column);
    m_connection.forgetSchema();
    return ok;
}

bool DbCatalog::createIndex(const QString &table, const DbIndexSpec &index)
{
    // Checks only that there is a name and at least one column; whether the table has those
    // columns is left to the dialect and the database.
    if (!checkIndex(index))
        return false;
    return m_connection.dialect().createIndex(m_connection, table, index);
}

} // namespace platform
