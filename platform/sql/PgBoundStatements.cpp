#include "platform/sql/PgBoundStatements.h"

#include "platform/sql/DbDialect.h"

#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>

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

// A value's text as the server reads a parameter, as Qt's driver would have written it; false for a
// value of another type. Null is told apart by the caller.
bool parameterText(const QVariant &value, QByteArray *text)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        *text = static_cast<const QString *>(value.constData())->toUtf8();
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        *text = QByteArray::number(value.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        *text = QByteArray::number(value.toULongLong());
        return true;
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (std::isnan(number))
            *text = "NaN";
        else if (std::isinf(number))
            *text = number < 0 ? "-Infinity" : "Infinity";
        else
            *text = QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
        return true;
    }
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
    std::vector<QByteArray> texts(size_t(values.size()));
    std::vector<const char *> parameters(size_t(values.size()), nullptr);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant bound = DbDialect::bindValue(values.at(i));
        if (bound.isNull())
            continue;
        if (!parameterText(bound, &texts[size_t(i)]))
            return Outcome::NotTaken;
        parameters[size_t(i)] = texts[size_t(i)].constData();
    }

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

void PgBoundStatements::clear()
{
    m_prepared.clear();
}

} // namespace platform
