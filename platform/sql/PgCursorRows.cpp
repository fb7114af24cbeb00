#include "platform/sql/PgCursorRows.h"

#include <QDateTime>
#include <QTime>

#include <atomic>

namespace platform {

namespace {

// A plain value as Qt's driver reads its type (numbers at low precision, as the data layer asks of it).
QVariant plainValue(Oid type, const char *text, int length)
{
    switch (type) {
    case pq::oid::int2:
    case pq::oid::int4:
    case pq::oid::oid: return QByteArray::fromRawData(text, length).toInt();
    case pq::oid::int8: {
        // As Qt's driver gives it: unsigned when it is not negative.
        const QByteArray number = QByteArray::fromRawData(text, length);
        return text[0] == '-' ? QVariant(number.toLongLong()) : QVariant(number.toULongLong());
    }
    case pq::oid::float4:
    case pq::oid::float8:
    case pq::oid::numeric: return QByteArray::fromRawData(text, length).toDouble();
    case pq::oid::boolean: return text[0] == 't';
    case pq::oid::time: return QTime::fromString(QString::fromLatin1(text, length), Qt::ISODateWithMs);
    case pq::oid::bytea: {
        size_t size = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        const QByteArray value(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return value;
    }
    default: return QString::fromUtf8(text, length);
    }
}

} // namespace

PgCursorRows::Outcome PgCursorRows::open(const QSqlDatabase &database, std::weak_ptr<const void> session,
                                         const DbDialect &dialect, const QString &sql, const QVariantList &values,
                                         std::unique_ptr<PgCursorRows> *rows, DbError *error)
{
    PGconn *server = pq::sessionOf(database);
    if (!server || session.expired() || PQstatus(server) != CONNECTION_OK)
        return Outcome::NotTaken;
    const PGTransactionStatusType state = PQtransactionStatus(server);
    if (state != PQTRANS_IDLE && state != PQTRANS_INTRANS)
        return Outcome::NotTaken;
    pq::Parameters parameters;
    if (!pq::parametersOf(values, parameters))
        return Outcome::NotTaken;
    int marks = 0;
    const QByteArray text = pq::numberedMarks(sql, &marks);
    if (marks != values.size())
        return Outcome::NotTaken;

    const bool ownTransaction = state == PQTRANS_IDLE;
    if (ownTransaction) {
        // Without the just-in-time compiler: it pays off only over a whole result, and the server's estimate
        // of a list's whole result grows with the table, so that at a few hundred thousand stories it
        // compiled the plan for longer than the first rows take to find. (A server before version 11 has
        // no such compiler.)
        const bool jit = PQserverVersion(server) >= 110000;
        const pq::ResultPtr begun(PQexec(server, jit ? "BEGIN READ ONLY; SET LOCAL jit = off" : "BEGIN READ ONLY"));
        if (!begun || PQresultStatus(begun.get()) != PGRES_COMMAND_OK) {
            *error = pq::errorOf(database, dialect, server, begun.get(), "Unable to begin transaction");
            return Outcome::Failed;
        }
    }
    static std::atomic<quint64> count = 0;
    QByteArray name = "quensor_rows_" + QByteArray::number(++count);
    // From here on the cursor's end (or its transaction's) is the object's business.
    std::unique_ptr<PgCursorRows> made(new PgCursorRows(server, std::move(session), name, ownTransaction));
    const QByteArray declare = "DECLARE " + name + " NO SCROLL CURSOR FOR " + text;
    const pq::ResultPtr declared(PQexecParams(server, declare.constData(), marks, nullptr, parameters.texts.data(),
                                              nullptr, nullptr, 0));
    if (!declared || PQresultStatus(declared.get()) != PGRES_COMMAND_OK) {
        *error = pq::errorOf(database, dialect, server, declared.get(), "Unable to create query");
        return Outcome::Failed;
    }
    if (!made->fetch()) {
        *error = pq::errorOf(database, dialect, server, made->m_piece.get(), "Unable to fetch row");
        return Outcome::Failed;
    }
    const int columns = PQnfields(made->m_piece.get());
    for (int column = 0; column < columns; ++column) {
        made->m_names << QString::fromUtf8(PQfname(made->m_piece.get(), column));
        const Oid type = PQftype(made->m_piece.get(), column);
        made->m_types.push_back(type);
        made->m_kinds.push_back(pq::columnKindOf(type));
    }
    *rows = std::move(made);
    return Outcome::Done;
}

PgCursorRows::PgCursorRows(PGconn *session, std::weak_ptr<const void> alive, QByteArray name, bool ownTransaction)
    : m_session(session), m_alive(std::move(alive)), m_name(std::move(name)), m_ownTransaction(ownTransaction)
{
}

PgCursorRows::~PgCursorRows()
{
    close();
}

bool PgCursorRows::fetch()
{
    m_piece.reset();
    m_row = -1;
    m_pieceRows = 0;
    if (!sessionAlive()) {
        m_failed = true;
        m_lastPiece = true;
        return false;
    }
    const QByteArray statement = "FETCH " + QByteArray::number(m_nextPiece) + " FROM " + m_name;
    m_piece.reset(PQexec(m_session, statement.constData()));
    if (!m_piece || PQresultStatus(m_piece.get()) != PGRES_TUPLES_OK) {
        m_failed = true;
        m_lastPiece = true;
        return false;
    }
    m_pieceRows = PQntuples(m_piece.get());
    m_lastPiece = m_pieceRows < m_nextPiece;
    // Larger pieces after the first: fewer round trips once the first rows are shown.
    m_nextPiece = std::min(m_nextPiece * 4, kLargestPiece);
    return true;
}

bool PgCursorRows::next()
{
    if (m_failed)
        return false;
    if (m_row + 1 < m_pieceRows) {
        ++m_row;
        return true;
    }
    if (m_lastPiece || !fetch())
        return false;
    if (m_pieceRows == 0)
        return false;
    m_row = 0;
    return true;
}

bool PgCursorRows::pieceEnds() const
{
    return m_row + 1 >= m_pieceRows && !m_lastPiece;
}

QVariant PgCursorRows::value(int column) const
{
    if (!m_piece || m_row < 0 || m_row >= m_pieceRows || column < 0 || column >= int(m_types.size()))
        return QVariant();
    if (PQgetisnull(m_piece.get(), m_row, column))
        return QVariant();
    const char *text = PQgetvalue(m_piece.get(), m_row, column);
    const int length = PQgetlength(m_piece.get(), m_row, column);
    switch (m_kinds[size_t(column)]) {
    case DbDialect::ColumnKind::Date: {
        const QString stored = QString::fromLatin1(text, length);
        const QDateTime date = DbDialect::dateFromText(stored);
        return date.isValid() ? QVariant(date) : QVariant(stored);
    }
    case DbDialect::ColumnKind::Boolean: return QVariant(text[0] == 't' ? 1 : 0);
    default: return plainValue(m_types[size_t(column)], text, length);
    }
}

void PgCursorRows::close()
{
    m_piece.reset();
    if (!sessionAlive() || PQstatus(m_session) != CONNECTION_OK)
        return;
    // A read-only transaction of its own ends with the cursor (a failed piece left it to be rolled back);
    // in the caller's, the cursor alone goes, unless the failure ended that transaction already.
    const QByteArray statement = m_ownTransaction ? QByteArray("ROLLBACK") : "CLOSE " + m_name;
    if (m_ownTransaction || PQtransactionStatus(m_session) == PQTRANS_INTRANS)
        pq::ResultPtr(PQexec(m_session, statement.constData()));
    m_session = nullptr;
}

} // namespace platform
