#include "platform/sql/DbRowWriter.h"

#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"

namespace platform {

DbRowWriter::DbRowWriter(DbConnection &connection, const QString &table)
    : m_connection(connection), m_table(table)
{
}

int DbRowWriter::indexOf(const QString &column) const
{
    // Names of another length never match: most are passed over without folding their letters.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).size() == column.size() && m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DbRowWriter::setValue(const QString &column, const QVariant &value)
{
    const int i = indexOf(column);
    if (i >= 0) {
        m_values[i] = value;
        return;
    }
    m_columns << column;
    m_values << value;
    m_updateExpressions << QString();
    m_expressionValues << QVariantList();
}

void DbRowWriter::setUpdateExpression(const QString &column, const QString &expression, const QVariantList &values)
{
    if (indexOf(column) < 0)
        setValue(column, QVariant());
    const int i = indexOf(column);
    m_updateExpressions[i] = expression;
    m_expressionValues[i] = values;
}

QVariant DbRowWriter::value(const QString &column) const
{
    const int i = indexOf(column);
    return i >= 0 ? m_values.at(i) : QVariant();
}

void DbRowWriter::clear()
{
    m_columns.clear();
    m_values.clear();
    m_updateExpressions.clear();
    m_expressionValues.clear();
}

QString DbRowWriter::shape(QChar kind, const QString &extra) const
{
    qsizetype size = 3 + m_table.size() + extra.size();
    for (const QString &column : m_columns)
        size += column.size() + 1;
    QString key;
    key.reserve(size);
    key += kind;
    key += m_table;
    key += u'\x1f';
    key += extra;
    for (const QString &column : m_columns) {
        key += u'\x1f';
        key += column;
    }
    return key;
}

std::optional<qint64> DbRowWriter::insert()
{
    const DbDialect &dialect = m_connection.dialect();
    const QString identity = m_connection.identityColumn(m_table);
    const QString returning = identity.isEmpty() ? QString() : dialect.returningClause(identity);
    // A story's row has some forty columns, written at every save: its text is built once a connection.
    const QString sql = m_connection.rowStatement(shape(u'I', identity), [&] {
        QString text = QStringLiteral("INSERT INTO ") + dialect.quoteIdentifier(m_table);
        if (m_columns.isEmpty()) {
            text += u" DEFAULT VALUES";
        } else {
            QString marks;
            text += u" (";
            for (const QString &column : m_columns) {
                if (!marks.isEmpty()) {
                    text += u", ";
                    marks += u", ";
                }
                text += dialect.quoteIdentifier(column);
                marks += u'?';
            }
            text += QStringLiteral(") VALUES (") + marks + QLatin1Char(')');
        }
        return text + returning;
    });
    if (identity.isEmpty())
        return m_connection.executeNative(sql, m_values) ? std::optional<qint64>(0) : std::nullopt;

    if (!returning.isEmpty()) {
        auto rs = m_connection.queryNative(sql, m_values);
        if (!rs)
            return std::nullopt;
        return rs->eof() ? 0 : rs->value(0).toLongLong();
    }
    if (!m_connection.executeNative(sql, m_values))
        return std::nullopt;
    auto rs = m_connection.queryNative(dialect.lastInsertIdStatement());
    if (!rs)
        return std::nullopt;
    return rs->eof() ? 0 : rs->value(0).toLongLong();
}

std::optional<qint64> DbRowWriter::update(const QStringList &keyColumns, const QString &condition,
                                          const QVariantList &conditionValues)
{
    const DbDialect &dialect = m_connection.dialect();
    QStringList sets, conditions;
    QVariantList values, keyValues;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (keyColumns.contains(m_columns.at(i), Qt::CaseInsensitive))
            continue;
        if (m_updateExpressions.at(i).isEmpty()) {
            sets << dialect.quoteIdentifier(m_columns.at(i)) + " = ?";
            values << m_values.at(i);
        } else {
            sets << dialect.quoteIdentifier(m_columns.at(i)) + " = " + m_updateExpressions.at(i);
            values << m_expressionValues.at(i);
        }
    }
    for (const QString &key : keyColumns) {
        const int i = indexOf(key);
        if (i < 0) {
            m_connection.setError(DbError::InvalidArgument, "The key column '" + key + "' has no value to find the row by");
            return std::nullopt;
        }
        // A key that is Null finds the rows whose key is Null, as "= ?" never would.
        if (m_values.at(i).isNull()) {
            conditions << dialect.quoteIdentifier(key) + " IS NULL";
        } else {
            conditions << dialect.quoteIdentifier(key) + " = ?";
            keyValues << m_values.at(i);
        }
    }
    if (sets.isEmpty() || conditions.isEmpty()) {
        m_connection.setError(DbError::InvalidArgument, "An update needs key columns and a column to change");
        return std::nullopt;
    }
    if (!condition.isEmpty())
        conditions << "(" + condition + ")";
    return m_connection.executeNative("UPDATE " + dialect.quoteIdentifier(m_table) + " SET " + sets.join(", ")
                                          + " WHERE " + conditions.join(" AND "),
                                      values + keyValues + conditionValues);
}

std::optional<qint64> DbRowWriter::upsert(const QStringList &keyColumns)
{
    for (const QString &key : keyColumns)
        if (indexOf(key) < 0) {
            m_connection.setError(DbError::InvalidArgument, "The key column '" + key + "' has no value");
            return std::nullopt;
        }
    if (keyColumns.isEmpty()) {
        m_connection.setError(DbError::InvalidArgument, "An upsert needs key columns");
        return std::nullopt;
    }
    const QString sql = m_connection.rowStatement(shape(u'U', keyColumns.join(u'\x1f')), [&] {
        return m_connection.dialect().upsertStatement(m_table, m_columns, keyColumns);
    });
    return m_connection.executeNative(sql, m_values);
}

} // namespace platform
