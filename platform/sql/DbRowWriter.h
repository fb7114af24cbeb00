#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

namespace platform {

class DbConnection;

// The fields of one row of one table, set by name and then written: as a new row (insert, which gives
// the identity the database made), over the rows whose key columns hold the key values set (update), or
// either (upsert, on a unique index over the key columns). Column names come from code, never from
// outside; values are bound. Failures give nullopt and the connection's last error.
class DbRowWriter
{
public:
    DbRowWriter(DbConnection &connection, const QString &table);

    // Setting a column again replaces its value; names match without regard to case.
    void setValue(const QString &column, const QVariant &value);
    // An update sets the column to expression instead (the engine's own SQL over the row as stored, its ?
    // bound to values in order); an insert still writes the column's value.
    void setUpdateExpression(const QString &column, const QString &expression, const QVariantList &values = {});
    QVariant value(const QString &column) const;
    void clear();

    // The identity of the new row; 0 for a table without an identity column.
    std::optional<qint64> insert();
    // The rows changed; the key columns must have values, and at least one other column. condition, in
    // the engine's SQL with its own ? values, narrows the rows further (a row stamp that must still hold).
    std::optional<qint64> update(const QStringList &keyColumns, const QString &condition = {},
                                 const QVariantList &conditionValues = {});
    // The rows written (1).
    std::optional<qint64> upsert(const QStringList &keyColumns);

private:
    struct UpdateExpression
    {
        int column;
        QString expression;
        QVariantList values;
    };

    int indexOf(const QString &column) const;
    const UpdateExpression *updateExpression(int column) const;
    // What names the shape of a statement over these columns: kind, table, the extra names, the columns.
    QString shape(QChar kind, const QString &extra) const;

    DbConnection &m_connection;
    QString m_table;
    QStringList m_columns;
    QList<quint64> m_columnKeys;   // by column: its length and end letters folded, compared before the name
    QVariantList m_values;
    std::vector<UpdateExpression> m_updateExpressions;   // only the columns that have one
};

} // namespace platform
