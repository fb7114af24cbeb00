/*
 * Reads the rows of a statement forward from one of two sources, a QSqlQuery or a PgCursorRows,
 * behind one set of calls. The constructors take the names and column kinds first and then call
 * step(), so the first row is current before the caller asks for it. step() moves the source on
 * and sets m_eof and m_failed; release() ends the reading and hands a query back through
 * m_recycle.
 */
#include "platform/sql/DbRecordset.h"

#include "platform/sql/PgCursorRows.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace platform {

DbRecordset::DbRecordset() = default;
DbRecordset::DbRecordset(DbRecordset &&other) noexcept = default;

DbRecordset &DbRecordset::operator=(DbRecordset &&other) noexcept
{
    if (this != &other) {
        // The statement held so far goes back to its own recycler before m_recycle is replaced by
        // the other's.
        release();
        m_query = std::move(other.m_query);
        m_cursor = std::move(other.m_cursor);
        m_dialect = other.m_dialect;
        m_names = std::move(other.m_names);
        m_kinds = std::move(other.m_kinds);
        m_eof = other.m_eof;
        m_failed = other.m_failed;
        m_rowsAffected = other.m_rowsAffected;
        m_recycle = std::move(other.m_recycle);
        other.m_eof = true;
    }
    return *this;
}

DbRecordset::~DbRecordset()
{
    release();
}

DbRecordset::DbRecordset(std::unique_ptr<QSqlQuery> query, const DbDialect &dialect, qint64 rowsAffected,
                         Recycler recycle)
    : m_query(std::move(query)), m_dialect(&dialect), m_rowsAffected(rowsAffected), m_recycle(std::move(recycle))
{
    // A command has no rows to read, so its statement is given back at once; m_eof keeps its
    // initial true and isOpen() is false.
    if (!m_query->isSelect()) {
        release();
        return;
    }
    const QSqlRecord record = m_query->record();
    for (int i = 0; i < record.count(); ++i)
        m_names << record.fieldName(i);
    m_kinds = m_dialect->columnKinds(*m_query);
    // value() indexes m_kinds by field without a check of its own, so there must be a kind for
    // each name; fields the dialect gave none are Plain.
    m_kinds.resize(size_t(m_names.size()), DbDialect::ColumnKind::Plain);
    step();
}

DbRecordset::DbRecordset(std::unique_ptr<PgCursorRows> cursor, const DbDialect &dialect)
    : m_cursor(std::move(cursor)), m_dialect(&dialect)
{
    m_names = m_cursor->fieldNames();
    m_kinds = m_cursor->columnKinds();
    step();
}

bool DbRecordset::isOpen() const
{
    return m_query != nullptr || m_cursor != nullptr;
}

bool DbRecordset::pieceEnds() const
{
    return m_cursor && !m_eof && m_cursor->pieceEnds();
}

bool DbRecordset::eof() const
{
    return m_eof;
}

bool DbRecordset::moveNext()
{
    if (m_eof || !isOpen())
        return false;
    step();
    return !m_eof;
}

void DbRecordset::step()
{
    if (m_cursor) {
        m_eof = !m_cursor->next();
        m_failed = m_eof && m_cursor->failed();
        return;
    }
    m_eof = !m_query->next();
    // next() returns false both at the end and on an error; the query's last error tells them
    // apart.
    if (m_eof && m_query->lastError().type() != QSqlError::NoError)
        m_failed = true;
}

int DbRecordset::fieldCount() const
{
    return int(m_names.size());
}

QStringList DbRecordset::fieldNames() const
{
    return m_names;
}

QString DbRecordset::fieldName(int index) const
{
    return m_names.value(index);
}

int DbRecordset::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant DbRecordset::value(int index) const
{
    if (m_eof || !isOpen() || index < 0 || index >= m_names.size())
        return QVariant();
    if (m_cursor)
        return m_cursor->value(index);
    return m_dialect->readValue(*m_query, index, m_kinds[size_t(index)]);
}

QVariant DbRecordset::value(const QString &name) const
{
    return value(fieldIndex(name));
}

void DbRecordset::close()
{
    // m_failed is left alone, so failed() still answers after closing.
    release();
    m_eof = true;
}

void DbRecordset::release()
{
    // Moving the query into the recycler leaves m_query null; the reset below matters for a query
    // without a recycler.
    if (m_query && m_recycle)
        m_recycle(std::move(m_query));
    m_query.reset();
    m_cursor.reset();
    m_recycle = nullptr;
}

} // namespace platform
