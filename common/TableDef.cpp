/*
 * Collects the description of a table in a fixed-size record and then makes the database match it.
 * The Add functions fill the next free slot of each array and move its counter; CreateTableADO
 * reads those counters, looks the table up by name and either creates it in one request or adds
 * what is lacking. Both paths turn record entries into column and index specs through the same two
 * helpers, so nullability and key rules agree between a new table and a completed one. A failing
 * step is reported at once and its number travels back unchanged to the caller.
 */
#include "common/TableDef.h"

#include "common/ADO_DatabaseFunctions.h"
#include "platform/sql/AdoType.h"
#include "platform/sql/DbCatalog.h"
#include "platform/sql/DbConnection.h"

#include <algorithm>
#include <optional>

using platform::DbCatalog;
using platform::DbColumnInfo;
using platform::DbColumnSpec;
using platform::DbConnection;
using platform::DbError;
using platform::DbIndexInfo;
using platform::DbIndexSpec;

qint16 AddFieldToTableDef(TableDef &definition, const QString &fieldName, qint32 fieldType, qint32 fieldSize,
                          bool nullable)
{
    // The counter doubles as the next free slot, and nothing is written before this test, so a
    // refusal leaves the record as it was.
    if (fieldName.isEmpty() || fieldType == 0 || definition.NumberFields >= TableDef::MaxFields)
        return 0;
    const int i = definition.NumberFields;
    definition.FieldNames[i] = fieldName;
    definition.FieldTypes[i] = fieldType;
    definition.FieldSizes[i] = fieldSize;
    definition.FieldNullable[i] = nullable;
    // The first field goes to slot 0 and gives 1, which leaves 0 free to mean refusal.
    return ++definition.NumberFields;
}

qint16 AddIndexToTableDef(TableDef &definition, const QString &indexName, const QStringList &fields)
{
    return AddIndexToTableDefEx(definition, indexName, false, fields);
}

qint16 AddIndexToTableDefEx(TableDef &definition, const QString &indexName, bool unique, const QStringList &fields)
{
    if (indexName.isEmpty() || definition.NumberIndexes >= TableDef::MaxIndexes)
        return 0;
    // Built as a local copy, so an index that turns out to have no columns never touches the
    // record.
    IndexDef index;
    index.IndexName = indexName;
    index.Unique = unique;
    for (const QString &field : fields) {
        // Empty names leave no gap: "A", "", "B" fill slots 0 and 1.
        if (field.isEmpty())
            continue;
        // Names after the tenth are dropped without a sign to the caller; the index is still added
        // with the first ten.
        if (index.NumberFields >= IndexDef::MaxFields)
            break;
        index.FieldNames[index.NumberFields++] = field;
    }
    // An index without a column could never be made; refusing it here keeps every later validation from
    // reporting the same failure.
    if (index.NumberFields == 0)
        return 0;
    definition.Indexes[definition.NumberIndexes] = index;
    return ++definition.NumberIndexes;
}

qint16 AddSQLToTableDef(TableDef &definition, const QString &statement)
{
    if (statement.isEmpty() || definition.NumberSQL >= TableDef::MaxSQL)
        return 0;
    definition.SQLStatements[definition.NumberSQL] = statement;
    return ++definition.NumberSQL;
}

namespace {

bool sameName(const QString &a, const QString &b)
{
    // Tables, columns and indexes are matched without regard to case, so an existing "ID"
    // satisfies a definition that says "Id" and is not added a second time.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

DbColumnSpec columnToMake(const TableDef &definition, int i)
{
    DbColumnSpec column;
    column.name = definition.FieldNames[i];
    column.adoType = definition.FieldTypes[i];
    column.size = definition.FieldSizes[i];
    // The first column has its own rule: being the identity forces NOT NULL, but a Boolean here
    // keeps its nullable flag, whereas Booleans in later places lose it.
    if (i == 0)
        column.nullable = !definition.AutoIncrementFirst && definition.FieldNullable[i];
    else
        column.nullable = definition.FieldNullable[i] && definition.FieldTypes[i] != platform::ado::adBoolean;
    return column;
}

DbIndexSpec indexToMake(const TableDef &definition, int i)
{
    const IndexDef &index = definition.Indexes[i];
    DbIndexSpec made;
    made.name = index.IndexName;
    // The second bound protects the array if a caller set the counter by hand.
    for (int f = 0; f < index.NumberFields && f < IndexDef::MaxFields; ++f)
        made.columns << index.FieldNames[f];
    // The first index ignores its own Unique flag and follows the flags of the whole definition. A
    // primary key counts as unique even when FirstIndexUnique is false.
    if (i == 0) {
        made.primaryKey = definition.FirstIndexPrimary;
        made.unique = definition.FirstIndexUnique || definition.FirstIndexPrimary;
    } else {
        made.unique = index.Unique;
    }
    return made;
}

QString fieldAction(const QString &field, const QString &table)
{
    return "adding the " + field + " field to " + table;
}

QString indexAction(const QString &index, const QString &table)
{
    return "adding the index " + index + " to the " + table + " table";
}

// Refuses what the data layer could never make, before any of it reaches the database, so the report
// names the column at fault.
qint32 refuseUnsupportedColumn(DbConnection &connection, const TableDef &definition, int i)
{
    if (platform::ado::isSupported(definition.FieldTypes[i]))
        return 0;
    // The error is set on the connection first because ReportDbError receives the connection, not
    // an error of its own.
    connection.setError(DbError::InvalidArgument, "The column type " + QString::number(definition.FieldTypes[i])
                                                      + " is not supported");
    return ReportDbError(fieldAction(definition.FieldNames[i], definition.TableName), connection, false);
}

qint32 createNewTable(DbConnection &connection, DbCatalog &catalog, const TableDef &definition, int fields,
                      int indexes)
{
    // Everything is gathered into one spec before the catalog is asked to create anything, so a
    // refused column type or index leaves the database untouched.
    platform::DbTableSpec table;
    table.name = definition.TableName;
    table.identityFirst = definition.AutoIncrementFirst;
    for (int i = 0; i < fields; ++i) {
        if (const qint32 refused = refuseUnsupportedColumn(connection, definition, i))
            return refused;
        table.columns.push_back(columnToMake(definition, i));
    }
    for (int i = 0; i < indexes; ++i) {
        DbIndexSpec index = indexToMake(definition, i);
        // The names are checked against the columns collected above, which must therefore be
        // complete by now. An unknown name is reported together with its index.
        for (const QString &column : index.columns) {
            const bool known = std::any_of(table.columns.begin(), table.columns.end(),
                                           [&](const DbColumnSpec &c) { return sameName(c.name, column); });
            if (!known) {
                connection.setError(DbError::ItemNotFound, "The index column '" + column + "' is not a field of the table");
                return ReportDbError(indexAction(index.name, definition.TableName), connection, false);
            }
        }
        table.indexes.push_back(std::move(index));
    }
    if (!catalog.createTable(table))
        return ReportDbError("adding the table " + definition.TableName + " to the Database", connection, false);
    return 0;
}

qint32 completeTable(DbConnection &connection, DbCatalog &catalog, const TableDef &definition,
                     const QString &table, int fields, int indexes)
{
    // The table parameter is the name as the database spells it and goes to the catalog;
    // definition.TableName appears only in the reports.
    const std::optional<std::vector<DbColumnInfo>> columns = catalog.columns(table);
    if (!columns)
        return ReportDbError(fieldAction(definition.FieldNames[0], definition.TableName), connection, false);
    for (int i = 0; i < fields; ++i) {
        const QString &name = definition.FieldNames[i];
        const bool present = std::any_of(columns->begin(), columns->end(),
                                         [&](const DbColumnInfo &c) { return sameName(c.name, name); });
        // Present columns are skipped before their type is looked at, so an unsupported type
        // matters only for a column that has to be added.
        if (present)
            continue;
        if (const qint32 refused = refuseUnsupportedColumn(connection, definition, i))
            return refused;
        // An identity column cannot be added to an existing table here; it comes as a plain NOT NULL one.
        if (!catalog.addColumn(table, columnToMake(definition, i)))
            return ReportDbError(fieldAction(name, definition.TableName), connection, false);
    }
    // Besides saving a catalog query, this makes sure that Indexes[0], named in the report below,
    // is a real entry.
    if (indexes == 0)
        return 0;
    const std::optional<std::vector<DbIndexInfo>> existing = catalog.indexes(table);
    if (!existing)
        return ReportDbError(indexAction(definition.Indexes[0].IndexName, definition.TableName), connection, false);
    // Indexes follow the columns because one of them may cover a column that was added just above.
    for (int i = 0; i < indexes; ++i) {
        const DbIndexSpec index = indexToMake(definition, i);
        const bool present = std::any_of(existing->begin(), existing->end(),
                                         [&](const DbIndexInfo &x) { return sameName(x.name, index.name); });
        if (present)
            continue;
        if (!catalog.createIndex(table, index))
            return ReportDbError(indexAction(index.name, definition.TableName), connection, false);
    }
    return 0;
}

} // namespace

qint32 CreateTableADO(DbConnection *connection, const TableDef &definition)
{
    if (!connection || !connection->isOpen())
        return -1;
    // The counters are public, so they are clamped to the array sizes before they drive a loop:
    // 120 fields become 100, a negative count becomes 0.
    const int fields = qBound(0, int(definition.NumberFields), TableDef::MaxFields);
    const int indexes = qBound(0, int(definition.NumberIndexes), TableDef::MaxIndexes);
    if (definition.TableName.isEmpty() || fields == 0)
        return -2;

    DbCatalog catalog(*connection);
    const std::optional<QStringList> tables = catalog.tables();
    // No list means that reading failed; an empty list is a valid answer and leads to a new table.
    if (!tables)
        return ReportDbError("creating the " + definition.TableName + " Table", *connection, false);
    // Keeps the database's own spelling of the name; still empty after the loop means the table
    // does not exist.
    QString existing;
    for (const QString &table : *tables)
        if (sameName(table, definition.TableName))
            existing = table;

    const qint32 result = existing.isEmpty()
        ? createNewTable(*connection, catalog, definition, fields, indexes)
        : completeTable(*connection, catalog, definition, existing, fields, indexes);
    if (result != 0)
        return result;

    // These run at every call that gets this far, also when the table was already complete.
    for (int i = 0; i < qBound(0, int(definition.NumberSQL), TableDef::MaxSQL); ++i)
        if (!definition.SQLStatements[i].isEmpty())
            connection->execute(definition.SQLStatements[i]);   // a statement the engine refuses is ignored
    // Removes what a refused statement left behind, so that a return of 0 does not come with an
    // old error on the connection.
    connection->clearError();
    return 0;
}
