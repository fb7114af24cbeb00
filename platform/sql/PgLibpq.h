#pragma once

#include "platform/sql/DbDialect.h"
#include "platform/sql/DbError.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <libpq-fe.h>

#include <array>
#include <memory>
#include <vector>

class QSqlDatabase;

namespace platform {

// What the data layer's own calls into libpq share: the Qt connection's session, its statements with
// numbered marks, its values as the server's parameters and its failures as Qt's driver reports them.
namespace pq {

// The server's numbers (OIDs) of the built-in types read other than as text.
namespace oid {
constexpr Oid boolean = 16;
constexpr Oid bytea = 17;
constexpr Oid int8 = 20;
constexpr Oid int2 = 21;
constexpr Oid int4 = 23;
constexpr Oid oid = 26;
constexpr Oid float4 = 700;
constexpr Oid float8 = 701;
constexpr Oid date = 1082;
constexpr Oid time = 1083;
constexpr Oid timestamp = 1114;
constexpr Oid timestampTz = 1184;
constexpr Oid numeric = 1700;
} // namespace oid

// How the dialect reads a column of the type: dates from their stored text, Booleans as 1 and 0.
inline DbDialect::ColumnKind columnKindOf(Oid type)
{
    if (type == oid::date || type == oid::timestamp || type == oid::timestampTz)
        return DbDialect::ColumnKind::Date;
    return type == oid::boolean ? DbDialect::ColumnKind::Boolean : DbDialect::ColumnKind::Plain;
}

// The libpq session beneath a Qt PostgreSQL connection; null when there is none.
PGconn *sessionOf(const QSqlDatabase &database);

// The statement with its ? marks numbered $1, $2, ..., as Qt's driver numbers them (a mark inside '...'
// is text), and the count of marks.
QByteArray numberedMarks(const QString &sql, int *marks);

// The values as the server reads parameters, as Qt's driver would have written them (null for Null);
// false when one is of a type that does not go this way (bytes). texts points into kept.
struct Parameters
{
    struct Kept
    {
        QByteArray text;
        std::array<char, 32> number;
    };
    std::vector<Kept> kept;
    std::vector<const char *> texts;
};
bool parametersOf(const QVariantList &values, Parameters &parameters);

struct ResultFree
{
    void operator()(PGresult *result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultFree>;

// The failure of a call as Qt's driver reports it, so that its number, text and the lost connection read
// as they do for the driver's own statements.
DbError errorOf(const QSqlDatabase &database, const DbDialect &dialect, PGconn *session, const PGresult *result,
                const char *what);

} // namespace pq
} // namespace platform
