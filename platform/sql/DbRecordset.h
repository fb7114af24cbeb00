#pragma once

#include "platform/sql/DbDialect.h"

#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;

namespace platform {

class PgCursorRows;

// A forward-only recordset: the rows of one statement, positioned on the first row when it opens.
// Fields are found by name without regard to case, or by index from 0. A Null field is a null QVariant;
// a date comes as a QDateTime holding the stored wall-clock value marked as UTC (callers convert
// between UTC and local time themselves); whole numbers come as integers, Booleans stored as bits as 1 and
// 0. Reading a field at the end, or one that is not there, gives a null QVariant.
class DbRecordset
{
public:
    DbRecordset();
    DbRecordset(DbRecordset &&other) noexcept;
    DbRecordset &operator=(DbRecordset &&other) noexcept;
    ~DbRecordset();

    // True while it holds the rows of a statement that gives rows (a command gives a closed recordset).
    bool isOpen() const;
    // True past the last row (at once for an empty or closed recordset).
    bool eof() const;
    // Moves to the next row; false when that is past the end.
    bool moveNext();
    // True when the rows ended on a failure (a statement interrupted, a connection lost) rather than at
    // their end: a forward-only reading meets it only as it goes.
    bool failed() const { return m_failed; }
    // The current row is the last one the engine has handed over so far: the next move waits for it (rows
    // read from a server's cursor a piece at a time). False where the rows come one by one.
    bool pieceEnds() const;

    int fieldCount() const;
    QStringList fieldNames() const;
    QString fieldName(int index) const;
    int fieldIndex(const QString &name) const;   // -1 when there is no such field
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }

    QVariant value(int index) const;
    QVariant value(const QString &name) const;

    // Rows changed by the statement (a command); -1 for a statement that gives rows.
    qint64 rowsAffected() const { return m_rowsAffected; }

    void close();

private:
    friend class DbConnection;
    // recycle takes the statement back when the rows are read or the recordset goes (a prepared statement
    // kept by its connection for the next call).
    using Recycler = std::function<void(std::unique_ptr<QSqlQuery>)>;
    DbRecordset(std::unique_ptr<QSqlQuery> query, const DbDialect &dialect, qint64 rowsAffected,
                Recycler recycle = {});
    DbRecordset(std::unique_ptr<PgCursorRows> cursor, const DbDialect &dialect);
    void release();
    void step();

    std::unique_ptr<QSqlQuery> m_query;
    // Or, for rows read from a server's cursor, the cursor.
    std::unique_ptr<PgCursorRows> m_cursor;
    const DbDialect *m_dialect = nullptr;
    QStringList m_names;
    std::vector<DbDialect::ColumnKind> m_kinds;
    bool m_eof = true;
    bool m_failed = false;
    qint64 m_rowsAffected = -1;
    Recycler m_recycle;
};

} // namespace platform
