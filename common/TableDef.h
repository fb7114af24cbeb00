#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace platform {
class DbConnection;
}

// One index of a table definition.
struct IndexDef
{
    static constexpr int MaxFields = 10;

    QString IndexName;
    qint16 NumberFields = 0;
    std::array<QString, MaxFields> FieldNames;
    // Made explicitly non-clustered; the engines here have no clustered indexes, so it changes nothing.
    bool NotClustered = false;
    // A later (not first) index is unique.
    bool Unique = false;
};

// The fixed-size description of one table, from which CreateTableADO creates or completes it. A new
// record is all zeros and empty texts; the Add... procedures fill it, and the caller sets TableName,
// AutoIncrementFirst, FirstIndexPrimary and FirstIndexUnique directly.
struct TableDef
{
    static constexpr int MaxFields = 100;
    static constexpr int MaxIndexes = 10;
    static constexpr int MaxSQL = 10;

    QString TableName;
    qint16 NumberFields = 0;
    bool AutoIncrementFirst = false;
    std::array<QString, MaxFields> FieldNames;
    std::array<qint32, MaxFields> FieldTypes{};     // ADO type numbers (platform/sql/AdoType.h)
    std::array<qint32, MaxFields> FieldSizes{};     // characters for text; 0 for the type's own size
    std::array<bool, MaxFields> FieldNullable{};
    qint16 NumberIndexes = 0;
    bool FirstIndexPrimary = false;
    bool FirstIndexUnique = false;
    std::array<IndexDef, MaxIndexes> Indexes;
    qint16 NumberSQL = 0;
    std::array<QString, MaxSQL> SQLStatements;
};

// Appends one column; returns the new column count, or 0 (the record unchanged) for an empty name, type 0
// or a record that already holds 100 columns.
qint16 AddFieldToTableDef(TableDef &definition, const QString &fieldName, qint32 fieldType, qint32 fieldSize,
                          bool nullable);
// Appends one index on the non-empty names of fields, in order, at most 10; returns the new index count, or
// 0 (unchanged) for an empty name, a list without a name in it, or a record that already holds 10 indexes.
qint16 AddIndexToTableDef(TableDef &definition, const QString &indexName, const QStringList &fields);
// The same, with the new index's Unique flag.
qint16 AddIndexToTableDefEx(TableDef &definition, const QString &indexName, bool unique, const QStringList &fields);
// Appends one extra statement (T-SQL, run through the dialect after the table is complete); returns the
// new count, or 0 for an empty text or a record that already holds 10 statements.
qint16 AddSQLToTableDef(TableDef &definition, const QString &statement);

// Creates the table of the definition on the open connection, or adds the columns and indexes that it
// lacks (recognised by name alone; nothing is changed or dropped). The first column is an identity when
// AutoIncrementFirst is set; columns not nullable, and every Boolean column after the first, are NOT NULL
// (one added to a populated table gets a default: 0, the empty text or the zero date); the first index is
// the primary key or unique as the flags say, later ones unique by their own flag. The extra statements
// run last; their failures are ignored.
// Returns 0 when the table is complete, -1 without an open connection, -2 for a definition without a name
// or columns (the database untouched), otherwise the error number of the first step that failed, after
// reporting it (not silent). A new table is made whole or not at all; columns or indexes added to an
// existing table before a failure stay.
qint32 CreateTableADO(platform::DbConnection *connection, const TableDef &definition);
