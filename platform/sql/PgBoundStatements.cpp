/*
 * Sends a statement with its values over the connection's libpq session and turns the reply into a
 * row count or one number. A text seen before goes by its prepared name; a new one is prepared and
 * kept while there is room, and otherwise sent unnamed in one call. Each check that can decline
 * comes before anything is sent, so the caller can still run the statement another way.
 */
#include "platform/sql/PgBoundStatements.h"

#include "platform/sql/DbDialect.h"
#include "platform/sql/PgLibpq.h"

#include <QSqlDatabase>

namespace platform {

PgBoundStatements::Outcome PgBoundStatements::run(const QSqlDatabase &database, const DbDialect &dialect,
                                                  const QString &sql, const QVariantList &values, Result *result,
                                                  DbError *error)
{
    PGconn *session = pq::sessionOf(database);
    if (!session || values.isEmpty())
        return Outcome::NotTaken;
    pq::Parameters parameters;
    if (!pq::parametersOf(values, parameters))
        return Outcome::NotTaken;

    Prepared unkept;
    const Prepared *statement = nullptr;
    if (const auto found = m_prepared.find(sql); found != m_prepared.end()) {
        statement = &found->second;
    } else {
        // When the count of marks differs from the values, nothing is prepared and the check after
        // this block declines.
        unkept.text = pq::numberedMarks(sql, &unkept.marks);
        // Statements whose text differs at every call are sent unnamed rather than kept without end.
        if (unkept.marks == values.size() && m_prepared.size() < maxStatements) {
            // The count rises even if the prepare fails, so a name is not tried twice: the first
            // is quensor_bound_1, the next quensor_bound_2.
            unkept.name = "quensor_bound_" + QByteArray::number(++m_count);
            const pq::ResultPtr prepared(
                PQprepare(session, unkept.name.constData(), unkept.text.constData(), unkept.marks, nullptr));
            if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
                *error = pq::errorOf(database, dialect, session, prepared.get(), "Unable to prepare statement");
                return Outcome::Failed;
            }
            // Kept only once the server has accepted it; the pointer now refers to the map's own
            // entry, as unkept has been moved from.
            statement = &m_prepared.emplace(sql, std::move(unkept)).first->second;
        } else {
            statement = &unkept;
        }
    }
    if (statement->marks != values.size())
        return Outcome::NotTaken;
    const int count = int(values.size());
    const pq::ResultPtr done(statement->name.isEmpty()
                                 ? PQexecParams(session, statement->text.constData(), count, nullptr,
                                                parameters.texts.data(), nullptr, nullptr, 0)
                                 : PQexecPrepared(session, statement->name.constData(), count,
                                                  parameters.texts.data(), nullptr, nullptr, 0));
    // libpq can return no result at all, which counts as a fatal error here.
    const ExecStatusType status = done ? PQresultStatus(done.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        *error = pq::errorOf(database, dialect, session, done.get(), "Unable to create query");
        return Outcome::Failed;
    }
    *result = {};
    // PQcmdTuples gives text, "3" for an UPDATE of three rows and "" for a command without a
    // count, which reads as 0.
    if (status == PGRES_COMMAND_OK)
        result->rowsAffected = QByteArray(PQcmdTuples(done.get())).toLongLong();
    else if (PQntuples(done.get()) > 0 && PQnfields(done.get()) > 0 && !PQgetisnull(done.get(), 0, 0))
        result->firstNumber = QByteArray(PQgetvalue(done.get(), 0, 0)).toLongLong();
    return Outcome::Done;
}

} // namespace platform
