/*
 * Writes the SQL of the PostgreSQL engine, reads its catalog, and sets up, interrupts and reads
 * its Qt connections. configure fills in a connection before it is opened; prepareSession must
 * then run on the open session, as reading dates, limiting lock waits and writing string literals
 * rest on its settings. engineType maps several ADO types to one engine type, so createTable and
 * addColumn record the ADO type through describeColumn, and columns prefers that record to the
 * guess of adoTypeOf. columnKinds decides how readValue takes the values of a result column.
 */
#include "platform/sql/PostgresDialect.h"

#include "platform/sql/AdoType.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/PgLibpq.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>

namespace platform {

namespace {

// The pattern in columns() spells this prefix out again, so the two must change together, and
// columns already described keep the old one.
const QString commentPrefix = QStringLiteral("ado:");

// SQLSTATE is five digits and capital letters: read as a number in base 36 it is never 0 for a failure.
int numberOfState(const QString &state)
{
    bool ok = false;
    // Five base 36 digits reach at most 60466175, which fits an int. For example 23505 becomes
    // 3505685, while 00000 or a state of another length gives Unspecified.
    const int number = state.size() == 5 ? state.toInt(&ok, 36) : 0;
    return ok && number != 0 ? number : int(DbError::Unspecified);
}

// The cast is unchecked, so T must be the type that typeName names. The name compared is the one
// the Qt driver registers for its handle, pg_conn* or pg_result*, not the libpq typedef.
template <class T> T *handleOf(const QVariant &handle, const char *typeName)
{
    if (!handle.isValid() || qstrcmp(handle.typeName(), typeName) != 0)
        return nullptr;
    return *static_cast<T *const *>(handle.constData());
}

} // namespace

QString PostgresDialect::quoteIdentifier(const QString &name) const
{
    return doubleQuoted(name.toLower());
}

// AT TIME ZONE turns the zoned time into a plain timestamp in UTC. statement_timestamp stands
// still within one statement but moves on between the statements of a transaction, where now()
// would stay at the transaction's start.
QString PostgresDialect::utcNowExpression() const
{
    // The time of the statement, as the original server's clock functions give it.
    return "(statement_timestamp() AT TIME ZONE 'UTC')";
}

QString PostgresDialect::localNowExpression() const
{
    // The cast drops the zone after converting to the session's TimeZone setting, so local means
    // the session's zone.
    return "CAST(statement_timestamp() AS timestamp)";
}

QString PostgresDialect::dateAdd(DateUnit unit, const QString &amount, const QString &date) const
{
    QString step;
    switch (unit) {
    case DateUnit::Year: step = "1 year"; break;
    case DateUnit::Quarter: step = "3 months"; break;
    case DateUnit::Month: step = "1 month"; break;
    case DateUnit::Day: step = "1 day"; break;
    case DateUnit::Week: step = "7 days"; break;
    case DateUnit::Hour: step = "1 hour"; break;
    case DateUnit::Minute: step = "1 minute"; break;
    case DateUnit::Second: step = "1 second"; break;
    case DateUnit::Millisecond: step = "1 millisecond"; break;
    }
    // The amount is in parentheses so that an expression such as n - 1 is multiplied as a whole.
    // Two quarters become (2) * INTERVAL '3 months', six months. The server keeps month steps
    // within the month: 31 January plus one month is the last day of February.
    return "(CAST(" + date + " AS timestamp) + (" + amount + ") * INTERVAL '" + step + "')";
}

QString PostgresDialect::castType(const QString &tsqlType) const
{
    switch (castKind(tsqlType)) {
    case CastKind::LongText: return "text";
    case CastKind::Date: return "timestamp(3)";
    case CastKind::SmallWhole: return "smallint";
    case CastKind::Double: return "double precision";
    case CastKind::Other: break;
    }
    const QString type = tsqlType.simplified().toLower();
    // Dropping the first letter gives the engine's name and keeps the length: nvarchar(50) becomes
    // varchar(50), and nchar(10) becomes char(10). Other types pass on as they were spelt.
    if (type.startsWith("nvarchar") || type.startsWith("nchar"))
        return type.mid(1);
    return tsqlType;
}

// The separator and the order go in as SQL, so a literal separator must come already quoted. The
// order stands inside string_agg, where it sorts the joined values; over no rows the result is
// Null, not an empty text.
QString PostgresDialect::stringAggregate(const QString &expression, const QString &separator,
                                         const QString &fromClause, const QString &orderBy) const
{
    // citext again, so that the list compares as the text columns do.
    return "(SELECT CAST(string_agg(CAST(" + expression + " AS text), " + separator
        + (orderBy.isEmpty() ? QString() : " ORDER BY " + orderBy) + ") AS citext) FROM " + fromClause + ")";
}

QString PostgresDialect::databaseSizeStatement() const
{
    return "SELECT pg_database_size(current_database()) AS size_bytes";
}

QString PostgresDialect::returningClause(const QString &identityColumn) const
{
    // The new key comes back as a row of the INSERT itself, since lastInsertId of this dialect
    // gives only 0. The leading space lets the clause be appended to a statement as it is.
    return " RETURNING " + quoteIdentifier(identityColumn);
}

// --- types --------------------------------------------------------------------------------------------

QString PostgresDialect::engineType(int adoType)
{
    switch (adoType) {
    case ado::adSmallInt:
    // Booleans and tiny integers share smallint with adSmallInt, so the engine type alone cannot
    // tell them apart later; adoTypeOf reads int2 as adSmallInt.
    case ado::adBoolean:
    case ado::adUnsignedTinyInt:
        return "smallint";
    case ado::adInteger: return "integer";
    case ado::adSingle: return "real";
    case ado::adDouble: return "double precision";
    case ado::adCurrency: return "numeric(19,4)";
    case ado::adDate:
    case ado::adDBTimeStamp:
        return "timestamp(3)";
    case ado::adBigInt: return "bigint";
    case ado::adNumeric: return "numeric";
    case ado::adBinary:
    case ado::adVarBinary:
    case ado::adLongVarBinary:
        return "bytea";
    default:
        // Text of every length becomes citext, which carries no size. A type that is neither
        // listed nor text gives an empty QString.
        return ado::isText(adoType) ? QString("citext") : QString();
    }
}

std::pair<int, int> PostgresDialect::adoTypeOf(const QString &typeName, int typeModifier)
{
    static const QHash<QString, int> known{
        {"int2", ado::adSmallInt},     {"int4", ado::adInteger},        {"int8", ado::adBigInt},
        {"float4", ado::adSingle},     {"float8", ado::adDouble},       {"numeric", ado::adNumeric},
        {"money", ado::adCurrency},    {"bool", ado::adBoolean},        {"date", ado::adDate},
        {"timestamp", ado::adDBTimeStamp}, {"timestamptz", ado::adDBTimeStamp}, {"uuid", ado::adGUID},
        {"text", ado::adLongVarWChar}, {"citext", ado::adLongVarWChar}, {"bytea", ado::adLongVarBinary},
    };
    if (const auto it = known.constFind(typeName); it != known.constEnd())
        return {it.value(), 0};
    // The type modifier of varchar and bpchar is the declared length plus 4, so varchar(250)
    // arrives as 254. Without a length it is -1, and varchar then counts as long text with size 0.
    if (typeName == "varchar")
        return typeModifier > 4 ? std::pair{ado::adVarWChar, typeModifier - 4} : std::pair{ado::adLongVarWChar, 0};
    if (typeName == "bpchar")
        return {ado::adWChar, typeModifier > 4 ? typeModifier - 4 : 1};
    return {ado::adLongVarWChar, 0};
}

// --- catalog ------------------------------------------------------------------------------------------

QString PostgresDialect::userTablesStatement() const
{
    // Kind r is an ordinary table and p a partitioned one, so views, indexes and sequences stay
    // out. current_schema() is the first existing schema of the search path, the one where an
    // unqualified CREATE TABLE puts its table.
    return "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
           "WHERE c.relkind IN ('r', 'p') AND n.nspname = current_schema() ORDER BY c.relname";
}

std::optional<std::vector<DbColumnInfo>> PostgresDialect::columns(DbConnection &connection,
                                                                  const QString &table) const
{
    // The reads below go by position, so the select list and the value() numbers must change
    // together. Numbers above 0 leave out system columns, and attisdropped leaves out dropped
    // ones, which keep their row in pg_attribute. The cast to name cuts a long table name to the
    // length the server stores.
    auto rs = tableCatalog(connection, table,
        "SELECT a.attname, t.typname, a.atttypmod, a.attnotnull, CAST(a.attidentity AS text), "
        "pg_get_expr(d.adbin, d.adrelid), col_description(c.oid, a.attnum), format_type(a.atttypid, a.atttypmod) "
        "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_type t ON t.oid = a.atttypid "
        "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "WHERE n.nspname = current_schema() AND c.relname = CAST(? AS name) AND a.attnum > 0 "
        "AND NOT a.attisdropped ORDER BY a.attnum");
    if (!rs)
        return std::nullopt;
    static const QRegularExpression recorded("^ado:(\\d+):(\\d+)$");
    std::vector<DbColumnInfo> columns;
    for (; !rs->eof(); rs->moveNext()) {
        DbColumnInfo column;
        column.name = rs->value(0).toString();
        column.nativeType = rs->value(7).toString();
        const auto m = recorded.match(rs->value(6).toString());
        // A comment of the exact form wins: ado:202:250 gives type 202 and size 250. A column with
        // no comment, or one with other words in it, is typed from its engine type.
        if (m.hasMatch()) {
            column.adoType = m.captured(1).toInt();
            column.size = m.captured(2).toInt();
        } else {
            const auto [type, size] = adoTypeOf(rs->value(1).toString(), rs->value(2).toInt());
            column.adoType = type;
            column.size = size;
        }
        column.nullable = rs->value(3).toInt() == 0;
        const QString identity = rs->value(4).toString();
        // attidentity is a for GENERATED ALWAYS and d for BY DEFAULT. A serial column has neither,
        // and shows itself by a default that draws from a sequence.
        column.identity = identity == "a" || identity == "d" || rs->value(5).toString().startsWith("nextval(");
        columns.push_back(column);
    }
    return columns;
}

std::optional<std::vector<DbIndexInfo>> PostgresDialect::indexes(DbConnection &connection,
                                                                 const QString &table) const
{
    // unnest gives one row for each position of the index, and its ordinal keeps the key order.
    // Positions past indnkeyatts are INCLUDE columns, which are not part of the key. An expression
    // has attnum 0 and matches no attribute, so the LEFT JOIN keeps its row with a Null name.
    auto rs = tableCatalog(connection, table,
        "SELECT i.relname, x.indisprimary, x.indisunique, a.attname "
        "FROM pg_index x JOIN pg_class c ON c.oid = x.indrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_class i ON i.oid = x.indexrelid "
        "CROSS JOIN LATERAL unnest(CAST(x.indkey AS int2[])) WITH ORDINALITY AS k(attnum, ord) "
        "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum "
        "WHERE n.nspname = current_schema() AND c.relname = CAST(? AS name) AND k.ord <= x.indnkeyatts "
        "ORDER BY i.oid, k.ord");
    if (!rs)
        return std::nullopt;
    std::vector<DbIndexInfo> indexes;
    for (; !rs->eof(); rs->moveNext()) {
        const QString indexName = rs->value(0).toString();
        // Rows of one index follow each other because the query sorts by the index's oid first, so
        // a change of name starts a new entry. Without that order one index would be split into
        // several.
        if (indexes.empty() || indexes.back().name != indexName) {
            DbIndexInfo index;
            index.name = indexName;
            index.primaryKey = rs->value(1).toInt() != 0;
            index.unique = rs->value(2).toInt() != 0 || index.primaryKey;
            indexes.push_back(index);
        }
        // An index made only of expressions is still listed, with no columns.
        if (!rs->value(3).isNull())
            indexes.back().columns << rs->value(3).toString();
    }
    return indexes;
}

bool PostgresDialect::describeColumn(DbConnection &connection, const QString &table,
                                     const DbColumnSpec &column) const
{
    // Built from two numbers: nothing from outside enters the statement.
    const QString comment = commentPrefix + QString::number(column.adoType) + ":"
        + QString::number(ado::hasSize(column.adoType) ? column.size : 0);
    // COMMENT takes no bound parameters, so the text is written into the statement. A type without
    // a size is recorded with 0.
    return connection
        .executeNative("COMMENT ON COLUMN " + quoteIdentifier(table) + "." + quoteIdentifier(column.name) + " IS '"
                       + comment + "'")
        .has_value();
}

QString PostgresDialect::indexStatement(const QString &table, const DbIndexSpec &index) const
{
    // The key is added as a constraint, not as a unique index, so that the catalog marks it
    // indisprimary, which indexes() reports, and the server makes its columns NOT NULL.
    if (index.primaryKey)
        return "ALTER TABLE " + quoteIdentifier(table) + " ADD CONSTRAINT " + quoteIdentifier(index.name)
            + " PRIMARY KEY (" + quoteList(index.columns) + ")";
    return QString("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " + quoteIdentifier(index.name) + " ON "
        + quoteIdentifier(table) + " (" + quoteList(index.columns) + ")";
}

bool PostgresDialect::createTable(DbConnection &connection, const DbTableSpec &table) const
{
    QStringList definitions;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const DbColumnSpec &column = table.columns[i];
        if (i == 0 && table.identityFirst) {
            // The server allows an identity only on smallint, integer and bigint, so a first
            // column of another type becomes integer. BY DEFAULT still lets an INSERT give the key
            // itself.
            const bool whole = column.adoType == ado::adSmallInt || column.adoType == ado::adBigInt;
            definitions << quoteIdentifier(column.name) + " " + (whole ? engineType(column.adoType) : "integer")
                    + " GENERATED BY DEFAULT AS IDENTITY NOT NULL";
        } else {
            definitions << quoteIdentifier(column.name) + " " + engineType(column.adoType)
                    + (column.nullable ? QString() : " NOT NULL");
        }
    }
    // Comments and indexes need the table to exist, so it is made first. The first step that fails
    // returns false to runAtomically, and the later ones are not tried.
    return connection.runAtomically([&] {
        if (!connection.executeNative("CREATE TABLE " + quoteIdentifier(table.name) + " ("
                                      + definitions.join(", ") + ")"))
            return false;
        for (size_t i = 0; i < table.columns.size(); ++i) {
            DbColumnSpec column = table.columns[i];
            // The comment must record the type the column was really made with, so the same switch
            // to integer as in the definition is made on this copy.
            if (i == 0 && table.identityFirst && column.adoType != ado::adSmallInt && column.adoType != ado::adBigInt)
                column.adoType = ado::adInteger;
            if (!describeColumn(connection, table.name, column))
                return false;
        }
        for (const DbIndexSpec &index : table.indexes)
            if (!connection.executeNative(indexStatement(table.name, index)))
                return false;
        return true;
    });
}

bool PostgresDialect::addColumn(DbConnection &connection, const QString &table, const DbColumnSpec &column) const
{
    QString definition = quoteIdentifier(column.name) + " " + engineType(column.adoType);
    // Rows already in the table need a value for the new column: the server refuses NOT NULL
    // without a default when there are any. The default stays on the column afterwards.
    if (!column.nullable)
        definition += " NOT NULL DEFAULT " + addedColumnDefault(column.adoType, "''");
    return connection.runAtomically([&] {
        return connection.executeNative("ALTER TABLE " + quoteIdentifier(table) + " ADD COLUMN " + definition)
            && describeColumn(connection, table, column);
    });
}

bool PostgresDialect::createIndex(DbConnection &connection, const QString &table, const DbIndexSpec &index) const
{
    return connection.executeNative(indexStatement(table, index)).has_value();
}

// --- connection ---------------------------------------------------------------------------------------

bool PostgresDialect::configure(QSqlDatabase &database, const DbConnectSettings &settings, QString *) const
{
    database.setHostName(settings.host);
    database.setPort(settings.port);
    database.setUserName(settings.user);
    database.setPassword(settings.password);
    database.setDatabaseName(settings.catalog);
    // A server that does not answer fails the opening within seconds instead of hanging the program.
    database.setConnectOptions("connect_timeout=5");
    return true;
}

// Finds the stored spelling of a database name asked for in any case. The result is empty when no
// name matches, when the server cannot be asked, and for postgres itself, which is the database
// the question would be put to.
QString PostgresDialect::matchingCatalog(const DbConnectSettings &settings) const
{
    if (settings.catalog.compare("postgres", Qt::CaseInsensitive) == 0)
        return {};
    // The server's maintenance database lists the others; a name spelt as asked comes first.
    static std::atomic<quint64> counter = 0;
    // Qt replaces a connection that is added again under the same name, so each call takes a new
    // number; the atomic counter keeps calls on different threads apart.
    const QString name = QString("quensor-catalog-%1").arg(++counter);
    QString found;
    {
        QSqlDatabase server = QSqlDatabase::addDatabase(driverName(), name);
        DbConnectSettings maintenance = settings;
        maintenance.catalog = "postgres";
        QString why;
        if (configure(server, maintenance, &why) && server.open()) {
            QSqlQuery query(server);
            if (query.prepare("SELECT datname FROM pg_database WHERE lower(datname) = lower(?) "
                              "ORDER BY datname = ? DESC, datname LIMIT 1")) {
                // The name is bound twice, once for the match and once for the order. True sorts
                // after false, hence DESC: with sales and Sales both present, asking for Sales
                // finds Sales.
                query.addBindValue(settings.catalog);
                query.addBindValue(settings.catalog);
                if (query.exec() && query.next())
                    found = query.value(0).toString();
            }
        }
        server.close();
    }
    // The connection is removed only after the block above has destroyed the query and the
    // QSqlDatabase copy; Qt warns that a connection is still in use when either is alive.
    QSqlDatabase::removeDatabase(name);
    return found;
}

// SET holds for one session, so a newly opened connection needs all of this again. With
// standard_conforming_strings on, a backslash in '...' is an ordinary character and only quotes
// need doubling, which is how sqlStringLiteral writes a text.
bool PostgresDialect::prepareSession(DbConnection &connection) const
{
    // Dates are read from their text, which must be the ISO form; notices only clutter the client's output.
    if (!connection.executeNative("SET DateStyle = 'ISO, YMD'") || !connection.executeNative("SET client_min_messages = warning")
        || !connection.executeNative("SET standard_conforming_strings = on")
        // A row or table another session holds is waited for as long as SQLite waits for its write lock,
        // never for ever: the statement then fails as busy.
        || !connection.executeNative("SET lock_timeout = " + QString::number(busyTimeoutMs)))
        return false;
    auto present = connection.queryNative("SELECT 1 FROM pg_extension WHERE extname = 'citext'");
    if (!present)
        return false;
    if (present->eof() && !connection.executeNative("CREATE EXTENSION IF NOT EXISTS citext")) {
        // The failure is kept before another statement runs on the connection, so that the report
        // below gives the reason CREATE EXTENSION failed.
        const DbError error = connection.lastError();
        // Two programs opening a fresh database at once both try to make it, and the server refuses the
        // slower one with a duplicate key: the extension is there all the same.
        auto madeMeanwhile = connection.queryNative("SELECT 1 FROM pg_extension WHERE extname = 'citext'");
        if (madeMeanwhile && !madeMeanwhile->eof())
            return true;
        connection.setError(error.number,
                            "The database has no citext extension for its text columns, and it could not be "
                            "made: " + error.description);
        return false;
    }
    return true;
}

// Replaces the limit set by prepareSession for the rest of the session. The number is in
// milliseconds; 0 would switch the limit off and wait without end.
void PostgresDialect::waitForNoLock(DbConnection &connection) const
{
    // A statement that meets another session's lock fails at once, as a busy refusal does.
    connection.executeNative("SET lock_timeout = 50");
}

// Gives the means to stop a running statement from outside it. The cancel request is libpq's own
// copy of the server's address and key, freed with the last copy of the function that shares it.
// shutdown leaves the descriptor open for libpq to close, and sever holds only its number, so it
// must not be called once the session is closed.
DbDialect::Interruption PostgresDialect::interruption(DbConnection &connection) const
{
    const QSqlDatabase database = connection.database();
    PGconn *server = database.driver() ? handleOf<PGconn>(database.driver()->handle(), "pg_conn*") : nullptr;
    if (!server)
        return {};
    Interruption result;
    // The cancel request goes to the server on a connection of its own and waits for its answer; the
    // statement then fails with the server's "canceling statement" error.
    const std::shared_ptr<PGcancel> request(PQgetCancel(server), PQfreeCancel);
    if (request)
        result.cancel = [request] {
            char error[256];
            PQcancel(request.get(), error, int(sizeof error));
        };
    // A read waiting on a server that no longer answers returns at once once its socket is shut.
    if (const int socket = PQsocket(server); socket >= 0)
        result.sever = [socket] { ::shutdown(socket, SHUT_RDWR); };
    result.cancelWaits = true;
    return result;
}

DbError PostgresDialect::errorOf(const QSqlDatabase &database, const QSqlError &error) const
{
    DbError result;
    result.nativeCode = error.nativeErrorCode();
    result.number = numberOfState(result.nativeCode);
    result.description = error.text().trimmed();
    if (result.description.isEmpty())
        result.description = "The database server reported a failure";
    const PGconn *connection = database.driver() ? handleOf<PGconn>(database.driver()->handle(), "pg_conn*") : nullptr;
    // Class 08 is the connection failures, and 57P covers a server shutting down, crashed or not
    // yet ready. A cancelled statement is 57014, which does not start with 57P, so it leaves the
    // connection counted as alive. A lost connection is tested first and overrides the number of
    // the state.
    result.connectionLost = !database.isOpen() || !connection || PQstatus(connection) == CONNECTION_BAD
        || result.nativeCode.startsWith("08") || result.nativeCode.startsWith("57P");
    if (result.connectionLost) {
        result.number = DbError::ConnectionLost;
    } else if (result.nativeCode == "55P03") {
        // lock_not_available: the session's lock_timeout ran out.
        result.number = DbError::Busy;
        result.description = busyDescription(result.description);
    }
    return result;
}

// --- reading values -----------------------------------------------------------------------------------

std::vector<DbDialect::ColumnKind> PostgresDialect::columnKinds(const QSqlQuery &query) const
{
    const QSqlRecord record = query.record();
    std::vector<ColumnKind> kinds(size_t(record.count()), ColumnKind::Plain);
    // The driver puts the column type's OID in the field's typeID, which columnKindOf compares
    // with the numbers in pq::oid.
    for (int i = 0; i < record.count(); ++i)
        kinds[size_t(i)] = pq::columnKindOf(Oid(record.field(i).typeID()));
    return kinds;
}

QVariant PostgresDialect::readValue(const QSqlQuery &query, int column, ColumnKind kind) const
{
    if (kind == ColumnKind::Date) {
        // The driver would read the value as local time, which a gap of daylight saving time can make
        // invalid: the stored text is taken as it stands.
        const PGresult *result = query.result() ? handleOf<PGresult>(query.result()->handle(), "pg_result*") : nullptr;
        // A forward-only query holds one row at a time, the driver's single-row mode.
        const int row = query.isForwardOnly() ? 0 : query.at();
        // at() is negative when the query stands on no row. Then, or without a result handle, the
        // date is read through the driver below.
        if (result && row >= 0 && row < PQntuples(result) && column < PQnfields(result)) {
            if (PQgetisnull(result, row, column))
                return QVariant();
            const QString text = QString::fromUtf8(PQgetvalue(result, row, column));
            const QDateTime date = dateFromText(text);
            // A stored text that gives no valid date is handed on as text, so the value is not
            // lost.
            return date.isValid() ? QVariant(date) : QVariant(text);
        }
    }
    const QVariant value = query.value(column);
    // The driver's Null carries the column's type; a plain QVariant() makes it the same as the
    // Null of the date branch.
    if (value.isNull())
        return QVariant();
    if (kind == ColumnKind::Boolean)
        return QVariant(value.toBool() ? 1 : 0);
    return value;
}

} // namespace platform
