#include "platform/sql/PgBoundStatements.h"

#include "platform/sql/DbDialect.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>

#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

namespace platform {

namespace {

PGconn *sessionOf(const QSqlDatabase &database)
{
    const QSqlDriver *driver = database.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// The statement with its ? marks numbered, as Qt's driver numbers them (a mark inside '...' is text).
QByteArray numberedMarks(const QString &sql, int *marks)
{
    QString text;
    text.reserve(sql.size() + 64);
    bool quoted = false;
    *marks = 0;
    for (const QChar c : sql) {
        if (c == u'?' && !quoted) {
            text += u'$';
            text += QString::number(++*marks);
            continue;
        }
        if (c == u'\'')
            quoted = !quoted;
        text += c;
    }
    return text.toUtf8();
}

// Where a value's text is kept while it is sent.
struct Parameter
{
    QByteArray text;
    std::array<char, 32> number;
};

// A value's text as the server reads a parameter, as Qt's driver would have written it, in *text (null for
// Null); false for a value of another type. Every value passes here: the common types are read in place.
bool parameterOf(const QVariant &value, Parameter &kept, const char **text)
{
    *text = nullptr;
    if (value.isNull())
        return true;
    const void *data = value.constData();
    const auto number = [&](auto n) {
        char *end = std::to_chars(kept.number.data(), kept.number.data() + kept.number.size() - 1, n).ptr;
        *end = 0;
        *text = kept.number.data();
        return true;
    };
    switch (value.typeId()) {
    case QMetaType::QString: {
        // Qt binds a null QString as Null; the original platform stored it as the empty text.
        const QString &string = *static_cast<const QString *>(data);
        kept.text = string.toUtf8();
        *text = string.isNull() ? "" : kept.text.constData();
        return true;
    }
    case QMetaType::Int: return number(*static_cast<const int *>(data));
    case QMetaType::Short: return number(*static_cast<const short *>(data));
    case QMetaType::Long: return number(*static_cast<const long *>(data));
    case QMetaType::LongLong: return number(*static_cast<const qlonglong *>(data));
    case QMetaType::UInt: return number(*static_cast<const uint *>(data));
    case QMetaType::UShort: return number(*static_cast<const ushort *>(data));
    case QMetaType::ULong: return number(*static_cast<const ulong *>(data));
    case QMetaType::ULongLong: return number(*static_cast<const qulonglong *>(data));
    case QMetaType::Double: {
        const double real = *static_cast<const double *>(data);
        if (std::isnan(real))
            *text = "NaN";
        else if (std::isinf(real))
            *text = real < 0 ? "-Infinity" : "Infinity";
        else
            return number(real);
        return true;
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::Bool:
        // As the system binds them: a date as its stored text, a Boolean as 1 or 0.
        return parameterOf(DbDialect::bindValue(value), kept, text);
    default:
        return false;
    }
}

struct ResultFree
{
    void operator()(PGresult *result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultFree>;

// The failure as Qt's driver reports it, so that its number, text and the lost connection read as before.
DbError errorOf(const QSqlDatabase &database, const DbDialect &dialect, PGconn *session, const PGresult *result,
                const char *what)
{
    QString message = QString::fromUtf8(PQerrorMessage(session));
    QString state;
    if (result) {
        state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        message += QLatin1Char('(') + state + QLatin1Char(')');
    }
    return dialect.errorOf(database, QSqlError(QLatin1String("QPSQL: ") + QLatin1String(what), message,
                                               QSqlError::StatementError, state));
}

} // namespace

PgBoundStatements::Outcome PgBoundStatements::run(const QSqlDatabase &database, const DbDialect &dialect,
                                                  const QString &sql, const QVariantList &values, Result *result,
                                                  DbError *error)
{
    PGconn *session = sessionOf(database);
    if (!session || values.isEmpty())
        return Outcome::NotTaken;
    std::vector<Parameter> kept(size_t(values.size()));
    std::vector<const char *> parameters(size_t(values.size()), nullptr);
    for (qsizetype i = 0; i < values.size(); ++i)
        if (!parameterOf(values.at(i), kept[size_t(i)], &parameters[size_t(i)]))
            return Outcome::NotTaken;

    Prepared unkept;
    const Prepared *statement = nullptr;
    if (const auto found = m_prepared.find(sql); found != m_prepared.end()) {
        statement = &found->second;
    } else {
        unkept.text = numberedMarks(sql, &unkept.marks);
        // Statements whose text differs at every call are sent unnamed rather than kept without end.
        if (unkept.marks == values.size() && m_prepared.size() < maxStatements) {
            unkept.name = "quensor_bound_" + QByteArray::number(++m_count);
            const ResultPtr prepared(
                PQprepare(session, unkept.name.constData(), unkept.text.constData(), unkept.marks, nullptr));
            if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
                *error = errorOf(database, dialect, session, prepared.get(), "Unable to prepare statement");
                return Outcome::Failed;
            }
            statement = &m_prepared.emplace(sql, std::move(unkept)).first->second;
        } else {
            statement = &unkept;
        }
    }
    if (statement->marks != values.size())
        return Outcome::NotTaken;
    const int count = int(values.size());
    const ResultPtr done(statement->name.isEmpty()
                             ? PQexecParams(session, statement->text.constData(), count, nullptr, parameters.data(),
                                            nullptr, nullptr, 0)
                             : PQexecPrepared(session, statement->name.constData(), count, parameters.data(),
                                              nullptr, nullptr, 0));
    const ExecStatusType status = done ? PQresultStatus(done.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        *error = errorOf(database, dialect, session, done.get(), "Unable to create query");
        return Outcome::Failed;
    }
    *result = {};
    if (status == PGRES_COMMAND_OK)
        result->rowsAffected = QByteArray(PQcmdTuples(done.get())).toLongLong();
    else if (PQntuples(done.get()) > 0 && PQnfields(done.get()) > 0 && !PQgetisnull(done.get(), 0, 0))
        result->firstNumber = QByteArray(PQgetvalue(done.get(), 0, 0)).toLongLong();
    return Outcome::Done;
}

} // namespace platform
