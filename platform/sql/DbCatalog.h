#pragma once

#include "platform/sql/DbCatalogTypes.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace platform {

class DbConnection;

// The tables, columns and indexes of the open database, and their making. Tables, columns and indexes are
// found by name without regard to case. Column types are ADO type numbers (platform/sql/AdoType.h) and
// read back as they were created, with their sizes. Failures give nullopt or false and the connection's
// last error.
class DbCatalog
{
public:
    explicit DbCatalog(DbConnection &connection);

    // The user tables (no internal or system tables).
    std::optional<QStringList> tables() const;
    // The table's name as the database holds it; nullopt when there is none (or the catalog failed).
    std::optional<QString> findTable(const QString &name) const;
    bool hasTable(const QString &name) const { return findTable(name).has_value(); }

    std::optional<std::vector<DbColumnInfo>> columns(const QString &table) const;
    std::optional<DbColumnInfo> findColumn(const QString &table, const QString &column) const;
    std::optional<std::vector<DbIndexInfo>> indexes(const QString &table) const;
    std::optional<DbIndexInfo> findIndex(const QString &table, const QString &index) const;

    // A new table with its columns (the first an identity when so described) and indexes; all of it
    // or nothing.
    bool createTable(const DbTableSpec &table);
    // A column at the end of an existing table; a NOT NULL one gets a default (0, the empty text, the zero
    // date 1899-12-30) that the rows already there take. SQLite cannot add an identity column.
    bool addColumn(const QString &table, const DbColumnSpec &column);
    // An index on an existing table: plain, unique or primary key.
    bool createIndex(const QString &table, const DbIndexSpec &index);

private:
    bool checkColumn(const DbColumnSpec &column) const;
    bool checkIndex(const DbIndexSpec &index) const;

    DbConnection &m_connection;
};

} // namespace platform
