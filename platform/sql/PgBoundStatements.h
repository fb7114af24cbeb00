#pragma once

#include "platform/sql/DbError.h"
#include "platform/sql/DbStatementCache.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <optional>
#include <unordered_map>

class QSqlDatabase;

namespace platform {

class DbDialect;

// Statements with values sent to PostgreSQL through libpq on the Qt connection's own session, each value a
// parameter of its own. Qt's driver writes the values into the statement's text as quoted literals: a
// large text is then escaped, copied and parsed again by the server. The server infers each parameter's
// type from the statement as it does for Qt's prepared statements, so the same values are stored. One per
// connection; its prepared statements live as long as the session.
class PgBoundStatements
{
public:
    struct Result
    {
        qint64 rowsAffected = 0;   // a command's count; 0 for a statement that gives rows
        qint64 firstNumber = 0;    // the first row's first column as a whole number; 0 when none
    };

    // Runs sql (engine SQL with ? marks) with values bound. NotTaken, with nothing sent, when a value is of
    // a type that does not go this way (bytes), the marks do not match the values or there is no session:
    // the caller runs it through Qt's driver as before. Failed sets *error as Qt's driver gives it.
    enum class Outcome { NotTaken, Done, Failed };
    Outcome run(const QSqlDatabase &database, const DbDialect &dialect, const QString &sql,
                const QVariantList &values, Result *result, DbError *error);

private:
    struct Prepared
    {
        QByteArray name;   // empty: not kept, sent unnamed each time
        QByteArray text;   // the statement with $1, $2, ... for its marks
        int marks = 0;
    };

    static constexpr size_t maxStatements = 128;
    std::unordered_map<QString, Prepared, DbStatementCache::TextEndsHash> m_prepared;
    quint64 m_count = 0;
};

} // namespace platform
