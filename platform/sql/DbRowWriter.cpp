/*
 * Builds and runs INSERT, UPDATE and upsert statements for one row out of columns set by name.
 * m_columns, m_columnKeys and m_values are parallel lists: an index means the same column in each,
 * and an update expression refers to its column by that index. Values are bound by position, so
 * the text of a statement must name the columns in the order of the lists. insert() and upsert()
 * get their text from the connection under the key that shape() makes, while update() builds its
 * text at each call.
 */
#include "platform/sql/DbRowWriter.h"

#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"

namespace platform {

namespace {

// The columns a row of this schema has at most, more or less: room for them is made once.
constexpr qsizetype kRowColumns = 48;

// A column name's length and its first and last characters folded as a comparison without regard to
// case folds them: names whose keys differ never match, and most are told apart by the key alone.
quint64 columnKey(const QString &column)
{
    const qsizetype size = column.size();
    if (size == 0)
        return 0;
    char32_t first = column.front().unicode(), last = column.back().unicode();
    // A character beyond U+FFFF takes two QChars, and folding needs the whole code point: half a
    // pair folds to itself, so two spellings that match could get different keys.
    if (size > 1 && QChar::isHighSurrogate(first) && column.at(1).isLowSurrogate())
        first = QChar::surrogateToUcs4(column.at(0), column.at(1));
    if (size > 1 && QChar::isLowSurrogate(last) && column.at(size - 2).isHighSurrogate())
        last = QChar::surrogateToUcs4(column.at(size - 2), column.at(size - 1));
    // Column names are ASCII as a rule: their letters fold without the table.
    const auto folded = [](char32_t c) -> quint64 {
        if (c < 128)
            return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
        return QChar::toCaseFolded(c);
    };
    // A code point fits in 21 bits, so the three parts do not overlap: "ID" gives 105 | 100 << 21
    // | 2 << 42, and "id" gives the same.
    return folded(first) | folded(last) << 21 | quint64(size) << 42;
}

} // namespace

DbRowWriter::DbRowWriter(DbConnection &connection, const QString &table)
    : m_connection(connection), m_table(table)
{
}

int DbRowWriter::indexOf(const QString &column) const
{
    // Comparing keys is one integer test; the name must still be compared after it, as "Note" and
    // "Nape" share a key.
    const quint64 key = columnKey(column);
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columnKeys.at(i) == key && m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const DbRowWriter::UpdateExpression *DbRowWriter::updateExpression(int column) const
{
    // The pointer returned leads into the vector, so it holds only until an expression is added or
    // the writer is cleared.
    for (const UpdateExpression &expression : m_updateExpressions)
        if (expression.column == column)
            return &expression;
    return nullptr;
}

void DbRowWriter::setValue(const QString &column, const QVariant &value)
{
    const int i = indexOf(column);
    if (i >= 0) {
        // The column keeps its place and its first spelling, so shape() gives the same key as
        // before. An update expression on the column stays too.
        m_values[i] = value;
        return;
    }
    if (m_columns.isEmpty()) {
        m_columns.reserve(kRowColumns);
        m_columnKeys.reserve(kRowColumns);
        m_values.reserve(kRowColumns);
    }
    m_columns << column;
    m_columnKeys << columnKey(column);
    m_values << value;
}

void DbRowWriter::setUpdateExpression(const QString &column, const QString &expression, const QVariantList &values)
{
    // An expression is tied to a column's index, so the column must be in the lists first. Until
    // setValue() gives it a value, an insert writes Null for it.
    if (indexOf(column) < 0)
        setValue(column, QVariant());
    const int i = indexOf(column);
    for (UpdateExpression &kept : m_updateExpressions)
        if (kept.column == i) {
            kept.expression = expression;
            kept.values = values;
            return;
        }
    m_updateExpressions.push_back({i, expression, values});
}

QVariant DbRowWriter::value(const QString &column) const
{
    const int i = indexOf(column);
    return i >= 0 ? m_values.at(i) : QVariant();
}

void DbRowWriter::clear()
{
    m_columns.clear();
    m_columnKeys.clear();
    m_values.clear();
    m_updateExpressions.clear();
}

QString DbRowWriter::shape(QChar kind, const QString &extra) const
{
    qsizetype size = 3 + m_table.size() + extra.size();
    for (const QString &column : m_columns)
        size += column.size() + 1;
    QString key;
    key.reserve(size);
    // Table T with extra Id and columns A and B gives "IT", "Id", "A", "B" joined by U+001F, which
    // keeps columns AB, C apart from A, BC. Order counts: the same columns set in another order
    // make another key, because their marks then take the values in another order.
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
        // An empty pair of parentheses is no valid column list, so a row with nothing set takes
        // this form.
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

    // With a returning clause the INSERT itself yields a row holding the identity, so it is run as
    // a query; otherwise the same connection is asked for it straight after the insert.
    if (!returning.isEmpty())
        return m_connection.queryNativeNumber(sql, m_values);
    if (!m_connection.executeNative(sql, m_values))
        return std::nullopt;
    return dialect.lastInsertId(m_connection);
}

std::optional<qint64> DbRowWriter::update(const QStringList &keyColumns, const QString &condition,
                                          const QVariantList &conditionValues)
{
    const DbDialect &dialect = m_connection.dialect();
    QStringList sets, conditions;
    QVariantList values, keyValues;
    // With Id = 5 and Name = 'x' set and Id as the key, this gives SET Name = ? WHERE Id = ?
    // (names quoted) and the values 'x', 5. Key columns are left out of SET.
    for (int i = 0; i < m_columns.size(); ++i) {
        if (keyColumns.contains(m_columns.at(i), Qt::CaseInsensitive))
            continue;
        if (const UpdateExpression *expression = updateExpression(i)) {
            sets << dialect.quoteIdentifier(m_columns.at(i)) + " = " + expression->expression;
            values << expression->values;
        } else {
            sets << dialect.quoteIdentifier(m_columns.at(i)) + " = ?";
            values << m_values.at(i);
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
    // Without key columns the statement could reach every row of the table, and without a column
    // to change it would have an empty SET.
    if (sets.isEmpty() || conditions.isEmpty()) {
        m_connection.setError(DbError::InvalidArgument, "An update needs key columns and a column to change");
        return std::nullopt;
    }
    // The parentheses keep an OR inside condition from undoing the key match, since AND binds
    // tighter.
    if (!condition.isEmpty())
        conditions << "(" + condition + ")";
    // The values follow the marks in the text: SET first, then the keys that are not Null, then
    // the condition's own.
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
    // The key columns are part of the shape because the same row upserted on another key needs
    // another text. Update expressions play no part here.
    const QString sql = m_connection.rowStatement(shape(u'U', keyColumns.join(u'\x1f')), [&] {
        return m_connection.dialect().upsertStatement(m_table, m_columns, keyColumns);
    });
    return m_connection.executeNative(sql, m_values);
}

} // namespace platform
