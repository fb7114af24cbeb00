#include "platform/sql/SqliteDialect.h"

#include "platform/sql/AdoType.h"
#include "platform/sql/DbClosing.h"
#include "platform/sql/DbConnection.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <thread>

#include <sqlite3.h>

namespace platform {

namespace {

// Marks a unique index that stands for the primary key (SQLite cannot add one to an existing table).
const QString primaryKeyMark = QStringLiteral("/* primary key */");
const QString dateFormat = QStringLiteral("'%Y-%m-%d %H:%M:%f'");

// The file's user_version once its NOCASE indexes are ordered by the full case folding; files made
// before hold 0.
constexpr int foldedCaseVersion = 1;

// NOCASE for every letter: Qt's full case folding in place of SQLite's A to Z.
// Registered for UTF-8, the files' encoding, so that it replaces the built-in one (which SQLite would
// otherwise prefer for a UTF-8 file).
int foldedCompare(void *, int leftBytes, const void *left, int rightBytes, const void *right)
{
    const QString a = QString::fromUtf8(static_cast<const char *>(left), leftBytes);
    const QString b = QString::fromUtf8(static_cast<const char *>(right), rightBytes);
    return QString::compare(a, b, Qt::CaseInsensitive);
}

QString valueText(sqlite3_value *value)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
}

// A text's code points, each folded on its own: the one folding that both the search's LIKE and the
// search index's copy of the texts use.
QList<uint> foldedCodes(const QString &text)
{
    QList<uint> codes = text.toUcs4();
    for (uint &c : codes)
        c = QChar::toCaseFolded(c);
    return codes;
}

// A stored text's code points, each folded on its own as foldedCodes folds them, in a buffer the thread
// keeps: a search calls this for every row, and makes no allocation there once the buffer is large enough.
const std::vector<char32_t> &foldedText(sqlite3_value *value)
{
    thread_local std::vector<QChar> units;
    thread_local std::vector<char32_t> folded;
    const int bytes = sqlite3_value_bytes(value);
    const char *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    folded.resize(size_t(bytes));
    // Most stored texts are ASCII, whose only folding is A to Z.
    int i = 0;
    for (; i < bytes && static_cast<unsigned char>(text[i]) < 0x80; ++i)
        folded[size_t(i)] = char32_t(text[i] >= 'A' && text[i] <= 'Z' ? text[i] + ('a' - 'A') : text[i]);
    if (i == bytes)
        return folded;
    // UTF-8 gives at most one UTF-16 unit a byte; decoded as QString::fromUtf8 decodes it.
    units.resize(size_t(bytes) + 1);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QChar *end = decoder.appendToBuffer(units.data(), QByteArrayView(text, bytes));
    folded.clear();
    for (const QChar *c = units.data(); c < end; ++c) {
        char32_t code = c->unicode();
        if (c->isHighSurrogate() && c + 1 < end && (c + 1)->isLowSurrogate()) {
            code = QChar::surrogateToUcs4(*c, *(c + 1));
            ++c;
        } else if (c->isSurrogate()) {
            code = QChar::ReplacementCharacter;
        }
        folded.push_back(QChar::toCaseFolded(code));
    }
    return folded;
}

// A LIKE pattern under its escape (0 for none) as tokens: a character to match (folded), or one of the
// two wildcards, % any run and _ any one character.
struct LikePattern
{
    enum Kind { Literal, AnyOne, AnyRun };
    std::vector<std::pair<Kind, uint>> tokens;
    uint escape = 0;
    QByteArray text;   // the pattern as given, so that a pattern kept for a statement is only ever its own

    LikePattern(const QList<uint> &pattern, uint escapeCode) : escape(escapeCode)
    {
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const uint c = pattern.at(i);
            if (escape != 0 && c == escape && i + 1 < pattern.size())
                tokens.emplace_back(Literal, QChar::toCaseFolded(pattern.at(++i)));
            else if (c == '%')
                tokens.emplace_back(AnyRun, 0);
            else if (c == '_')
                tokens.emplace_back(AnyOne, 0);
            else
                tokens.emplace_back(Literal, QChar::toCaseFolded(c));
        }
    }

    // The pattern matches the text, which comes folded (foldedText): greedy, going back to the last %
    // when the rest does not match.
    bool matches(const std::vector<char32_t> &folded) const
    {
        size_t p = 0, t = 0, star = size_t(-1), mark = 0;
        while (t < size_t(folded.size())) {
            if (p < tokens.size()
                && (tokens[p].first == AnyOne
                    || (tokens[p].first == Literal && tokens[p].second == folded[t]))) {
                ++p;
                ++t;
            } else if (p < tokens.size() && tokens[p].first == AnyRun) {
                star = p++;
                mark = t;
            } else if (star != size_t(-1)) {
                p = star + 1;
                t = ++mark;
            } else {
                return false;
            }
        }
        while (p < tokens.size() && tokens[p].first == AnyRun)
            ++p;
        return p == tokens.size();
    }
};

// like(pattern, text [, escape]): what "text LIKE pattern [ESCAPE escape]" calls. A statement's pattern is
// the same at every row (a bound value): its tokens are made once and kept with the statement.
void likeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return;   // Null, as the built-in gives
    uint escape = 0;
    if (argc == 3) {
        const QList<uint> codes = valueText(argv[2]).toUcs4();
        if (codes.size() != 1) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = codes.first();
    }
    const QByteArrayView given(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
    auto *pattern = static_cast<LikePattern *>(sqlite3_get_auxdata(context, 0));
    if (!pattern || pattern->escape != escape || pattern->text != given) {
        pattern = new LikePattern(valueText(argv[0]).toUcs4(), escape);
        pattern->text = given.toByteArray();
        sqlite3_set_auxdata(context, 0, pattern, [](void *made) { delete static_cast<LikePattern *>(made); });
        // SQLite may drop it at once (a pattern that is no constant): asked again then.
        pattern = static_cast<LikePattern *>(sqlite3_get_auxdata(context, 0));
    }
    const std::vector<char32_t> &folded = foldedText(argv[1]);
    const bool match = pattern ? pattern->matches(folded) : LikePattern(valueText(argv[0]).toUcs4(), escape).matches(folded);
    sqlite3_result_int(context, match ? 1 : 0);
}

// search_fold(text): the text as the search matches it, for the search index's copy of the texts.
void searchFoldFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    const std::vector<char32_t> &folded = foldedText(argv[0]);
    const QByteArray text = QString::fromUcs4(folded.data(), qsizetype(folded.size())).toUtf8();
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Waits for another program's write lock as the engine's own busy time-out does (short naps growing to a
// tenth of a second, up to busyTimeoutMs in all), looking between naps whether the program's end has
// begun: from then on it waits no more, and the statement fails as busy.
int waitForTheLock(void *, int count)
{
    static constexpr int naps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kinds = int(std::size(naps));
    int slept = 0;
    for (int i = 0; i < std::min(count, kinds); ++i)
        slept += naps[i];
    if (count > kinds)
        slept += (count - kinds) * naps[kinds - 1];
    if (DbClosing::Begun() || slept >= DbDialect::busyTimeoutMs)
        return 0;
    const int nap = std::min(naps[std::min(count, kinds - 1)], DbDialect::busyTimeoutMs - slept);
    for (int napped = 0; napped < nap && !DbClosing::Begun(); napped += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, nap - napped)));
    return DbClosing::Begun() ? 0 : 1;
}

sqlite3 *handleOf(const QSqlDatabase &database)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// The form the data layer stores a date in, "yyyy-MM-dd hh:mm:ss.zzz" (a final line break aside), told
// by hand: an expression column's every value is asked.
bool hasStoredDateForm(const QString &text)
{
    static constexpr char16_t form[] = u"0000-00-00 00:00:00.000";
    constexpr qsizetype length = std::size(form) - 1;
    if (text.size() != length && !(text.size() == length + 1 && text.back() == QLatin1Char('\n')))
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text.at(i).unicode();
        if (form[i] == u'0' ? c < u'0' || c > u'9' : c != form[i])
            return false;
    }
    return true;
}

} // namespace

QString SqliteDialect::searchFolded(const QString &text)
{
    const QList<uint> codes = foldedCodes(text);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codes.constData()), codes.size());
}

QString SqliteDialect::quoteIdentifier(const QString &name) const
{
    return doubleQuoted(name);
}

QString SqliteDialect::utcNowExpression() const
{
    return "strftime(" + dateFormat + ", 'now')";
}

QString SqliteDialect::localNowExpression() const
{
    return "strftime(" + dateFormat + ", 'now', 'localtime')";
}

QString SqliteDialect::dateAdd(DateUnit unit, const QString &amount, const QString &date) const
{
    QString modifier;
    switch (unit) {
    case DateUnit::Year: modifier = "(" + amount + ") || ' years'"; break;
    case DateUnit::Quarter: modifier = "((" + amount + ") * 3) || ' months'"; break;
    case DateUnit::Month: modifier = "(" + amount + ") || ' months'"; break;
    case DateUnit::Day: modifier = "(" + amount + ") || ' days'"; break;
    case DateUnit::Week: modifier = "((" + amount + ") * 7) || ' days'"; break;
    case DateUnit::Hour: modifier = "(" + amount + ") || ' hours'"; break;
    case DateUnit::Minute: modifier = "(" + amount + ") || ' minutes'"; break;
    case DateUnit::Second: modifier = "(" + amount + ") || ' seconds'"; break;
    case DateUnit::Millisecond: modifier = "((" + amount + ") / 1000.0) || ' seconds'"; break;
    }
    return "strftime(" + dateFormat + ", " + date + ", " + modifier + ")";
}

QString SqliteDialect::castType(const QString &tsqlType) const
{
    switch (castKind(tsqlType)) {
    // Dates are text here: a numeric cast would keep only the year.
    case CastKind::LongText:
    case CastKind::Date:
        return "TEXT";
    case CastKind::SmallWhole: return "INTEGER";
    case CastKind::Double: return "REAL";
    case CastKind::Other: break;
    }
    return tsqlType;
}

QString SqliteDialect::stringAggregate(const QString &expression, const QString &separator,
                                       const QString &fromClause, const QString &orderBy) const
{
    // group_concat takes the rows in the order of the sub-select that feeds it.
    return "(SELECT group_concat(agg_value, " + separator + ") FROM (SELECT " + expression
        + " AS agg_value FROM " + fromClause + (orderBy.isEmpty() ? QString() : " ORDER BY " + orderBy) + "))";
}

QString SqliteDialect::databaseSizeStatement() const
{
    return "SELECT page_count * page_size AS size_bytes FROM pragma_page_count(), pragma_page_size()";
}

// --- types --------------------------------------------------------------------------------------------

QString SqliteDialect::declaredType(const DbColumnSpec &column)
{
    const QString size = column.size > 0 ? "(" + QString::number(column.size) + ")" : QString();
    switch (column.adoType) {
    case ado::adSmallInt: return "SMALLINT";
    case ado::adInteger: return "INTEGER";
    case ado::adSingle: return "REAL";
    case ado::adDouble: return "DOUBLE";
    case ado::adCurrency: return "MONEY";
    case ado::adDate: return "DATE";
    case ado::adBoolean: return "BIT";
    case ado::adUnsignedTinyInt: return "TINYINT";
    case ado::adBigInt: return "BIGINT";
    case ado::adGUID: return "UNIQUEIDENTIFIER COLLATE NOCASE";
    case ado::adBinary: return "BINARY" + size;
    case ado::adChar: return "CHAR" + size + " COLLATE NOCASE";
    case ado::adWChar: return "NCHAR" + size + " COLLATE NOCASE";
    case ado::adNumeric: return "NUMERIC";
    case ado::adDBTimeStamp: return "DATETIME";
    case ado::adVarChar: return "VARCHAR" + size + " COLLATE NOCASE";
    case ado::adLongVarChar: return "TEXT COLLATE NOCASE";
    case ado::adVarWChar: return "NVARCHAR" + size + " COLLATE NOCASE";
    case ado::adLongVarWChar: return "NTEXT COLLATE NOCASE";
    case ado::adVarBinary: return "VARBINARY" + size;
    case ado::adLongVarBinary: return "BLOB";
    default: return {};
    }
}

std::pair<int, int> SqliteDialect::adoTypeOf(const QString &declared)
{
    static const QRegularExpression pattern("^\\s*([A-Za-z][A-Za-z ]*?)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*\\d+\\s*)?\\))?\\s*$");
    const auto m = pattern.match(declared);
    const QString base = m.hasMatch() ? m.captured(1).toUpper() : declared.trimmed().toUpper();
    const int size = m.hasMatch() ? m.captured(2).toInt() : 0;
    static const QHash<QString, int> known{
        {"SMALLINT", ado::adSmallInt},  {"INTEGER", ado::adInteger},     {"INT", ado::adInteger},
        {"REAL", ado::adSingle},        {"DOUBLE", ado::adDouble},       {"DOUBLE PRECISION", ado::adDouble},
        {"FLOAT", ado::adDouble},       {"MONEY", ado::adCurrency},      {"DATE", ado::adDate},
        {"BIT", ado::adBoolean},        {"BOOLEAN", ado::adBoolean},     {"TINYINT", ado::adUnsignedTinyInt},
        {"BIGINT", ado::adBigInt},      {"UNIQUEIDENTIFIER", ado::adGUID}, {"BINARY", ado::adBinary},
        {"CHAR", ado::adChar},          {"NCHAR", ado::adWChar},         {"NUMERIC", ado::adNumeric},
        {"DECIMAL", ado::adNumeric},    {"DATETIME", ado::adDBTimeStamp}, {"TIMESTAMP", ado::adDBTimeStamp},
        {"VARCHAR", ado::adVarChar},    {"TEXT", ado::adLongVarChar},    {"NVARCHAR", ado::adVarWChar},
        {"NTEXT", ado::adLongVarWChar}, {"VARBINARY", ado::adVarBinary}, {"BLOB", ado::adLongVarBinary},
        {"IMAGE", ado::adLongVarBinary},
    };
    if (const auto it = known.constFind(base); it != known.constEnd())
        return {it.value(), ado::hasSize(it.value()) ? size : 0};
    // A type of some other making: SQLite's own affinity rules.
    if (base.contains("INT"))
        return {ado::adInteger, 0};
    if (base.contains("CHAR") || base.contains("CLOB") || base.contains("TEXT"))
        return size > 0 ? std::pair{ado::adVarWChar, size} : std::pair{ado::adLongVarWChar, 0};
    if (base.isEmpty() || base.contains("BLOB"))
        return {ado::adLongVarBinary, 0};
    if (base.contains("REAL") || base.contains("FLOA") || base.contains("DOUB"))
        return {ado::adDouble, 0};
    return {ado::adNumeric, 0};
}

// --- catalog ------------------------------------------------------------------------------------------

QString SqliteDialect::userTablesStatement() const
{
    return "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
           "ORDER BY name";
}

std::optional<std::vector<DbColumnInfo>> SqliteDialect::columns(DbConnection &connection,
                                                                const QString &table) const
{
    auto rs = tableCatalog(connection, table,
                           "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?) ORDER BY cid");
    if (!rs)
        return std::nullopt;
    std::vector<DbColumnInfo> columns;
    int keyColumns = 0;
    std::vector<bool> inKey;
    for (; !rs->eof(); rs->moveNext()) {
        DbColumnInfo column;
        column.name = rs->value(0).toString();
        column.nativeType = rs->value(1).toString();
        const auto [type, size] = adoTypeOf(column.nativeType);
        column.adoType = type;
        column.size = size;
        column.nullable = rs->value(2).toInt() == 0;
        inKey.push_back(rs->value(3).toInt() > 0);
        keyColumns += inKey.back() ? 1 : 0;
        columns.push_back(column);
    }
    // Only an INTEGER PRIMARY KEY of its own is the rowid, whose values the engine makes.
    for (size_t i = 0; i < columns.size(); ++i)
        if (inKey[i] && keyColumns == 1 && columns[i].nativeType.trimmed().toUpper() == "INTEGER") {
            columns[i].identity = true;
            columns[i].nullable = false;
        }
    return columns;
}

std::optional<std::vector<DbIndexInfo>> SqliteDialect::indexes(DbConnection &connection,
                                                               const QString &table) const
{
    auto rs = tableCatalog(connection, table,
        "SELECT il.name, il.\"unique\", il.origin, m.sql FROM pragma_index_list(?) il "
        "LEFT JOIN sqlite_master m ON m.type = 'index' AND m.name = il.name ORDER BY il.seq DESC");
    if (!rs)
        return std::nullopt;
    std::vector<DbIndexInfo> indexes;
    for (; !rs->eof(); rs->moveNext()) {
        DbIndexInfo index;
        index.name = rs->value(0).toString();
        index.primaryKey = rs->value(2).toString() == "pk" || rs->value(3).toString().contains(primaryKeyMark);
        index.unique = rs->value(1).toInt() != 0 || index.primaryKey;
        indexes.push_back(index);
    }
    for (DbIndexInfo &index : indexes) {
        auto keys = connection.queryNative("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {index.name});
        if (!keys)
            return std::nullopt;
        for (; !keys->eof(); keys->moveNext())
            index.columns << keys->value(0).toString();
    }
    return indexes;
}

QString SqliteDialect::indexStatement(const QString &table, const DbIndexSpec &index) const
{
    const bool unique = index.unique || index.primaryKey;
    return QString("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + quoteIdentifier(index.name) + " ON "
        + quoteIdentifier(table) + " " + (index.primaryKey ? primaryKeyMark + " " : QString()) + "("
        + quoteList(index.columns) + ")";
}

bool SqliteDialect::createTable(DbConnection &connection, const DbTableSpec &table) const
{
    QStringList definitions;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const DbColumnSpec &column = table.columns[i];
        if (i == 0 && table.identityFirst)
            definitions << quoteIdentifier(column.name) + " INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL";
        else
            definitions << quoteIdentifier(column.name) + " " + declaredType(column)
                    + (column.nullable ? QString() : " NOT NULL");
    }
    return connection.runAtomically([&] {
        if (!connection.executeNative("CREATE TABLE " + quoteIdentifier(table.name) + " ("
                                      + definitions.join(", ") + ")"))
            return false;
        for (const DbIndexSpec &index : table.indexes)
            if (!connection.executeNative(indexStatement(table.name, index)))
                return false;
        return true;
    });
}

bool SqliteDialect::addColumn(DbConnection &connection, const QString &table, const DbColumnSpec &column) const
{
    QString definition = quoteIdentifier(column.name) + " " + declaredType(column);
    if (!column.nullable)
        definition += " NOT NULL DEFAULT " + addedColumnDefault(column.adoType, "X''");
    return connection.executeNative("ALTER TABLE " + quoteIdentifier(table) + " ADD COLUMN " + definition)
        .has_value();
}

bool SqliteDialect::createIndex(DbConnection &connection, const QString &table, const DbIndexSpec &index) const
{
    return connection.executeNative(indexStatement(table, index)).has_value();
}

// --- connection ---------------------------------------------------------------------------------------

bool SqliteDialect::configure(QSqlDatabase &database, const DbConnectSettings &settings, QString *error) const
{
    if (!QDir(settings.folder).exists()) {
        *error = "The folder '" + settings.folder + "' does not exist";
        return false;
    }
    database.setDatabaseName(settings.sqliteFile());
    // Other programs of the newsroom write the same file: wait for their locks instead of failing.
    database.setConnectOptions("QSQLITE_BUSY_TIMEOUT=" + QString::number(busyTimeoutMs));
    return true;
}

bool SqliteDialect::prepareSession(DbConnection &connection) const
{
    sqlite3 *db = handleOf(connection.database());
    if (!db) {
        connection.setError(DbError::ProviderNotFound, "The SQLite driver gave no handle to its database");
        return false;
    }
    // Other programs of the newsroom write the same file: their locks are waited for, but not by a
    // program that is ending.
    sqlite3_busy_handler(db, waitForTheLock, nullptr);
    // A double-quoted name that names no column would otherwise be taken as a text: a misspelt [Name]
    // must fail, not compare with the text "Name".
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Text compares and matches as on the server, for every letter. The columns keep their declared
    // NOCASE, so that files made before read the same.
    if (sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, foldedCompare, nullptr) != SQLITE_OK
        || sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction,
                                      nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function_v2(db, "like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction,
                                      nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function_v2(db, "search_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      searchFoldFunction, nullptr, nullptr, nullptr) != SQLITE_OK) {
        connection.setError(DbError::Unspecified, "The text comparison could not be set up: "
                                + QString::fromUtf8(sqlite3_errmsg(db)));
        return false;
    }
    // SQLite reads the file only at the first statement: a file that is no database fails here.
    if (!connection.executeNative("SELECT count(*) FROM sqlite_master"))
        return false;
    useSharedJournal(connection);
    if (!connection.executeNative("PRAGMA synchronous = FULL"))
        return false;
    reorderFoldedIndexes(connection);
    return true;
}

void SqliteDialect::useSharedJournal(DbConnection &connection) const
{
    // Reported once per file and program: every connection to it meets the same.
    // Connections open on more than one thread.
    static std::mutex guard;
    static QSet<QString> reported;
    const QString file = connection.database().databaseName();
    const auto report = [&](const QString &why) {
        {
            const std::lock_guard lock(guard);
            if (reported.contains(file))
                return;
            reported.insert(file);
        }
        connection.addNotice("The database file " + file + " is used in the rollback journal mode, where a "
                             "reader holds up the writer: " + why);
    };
    auto mode = connection.queryNative("PRAGMA journal_mode = WAL");
    if (!mode) {
        report(connection.lastError().description);
        connection.clearError();
        return;
    }
    const QString now = mode->eof() ? QString() : mode->value(0).toString().toLower();
    mode->close();
    if (now == "wal")
        return;
    report("the file system cannot keep the WAL journal beside it (journal mode " + now + ")");
}

void SqliteDialect::reorderFoldedIndexes(DbConnection &connection) const
{
    const auto version = [&]() -> int {
        auto rs = connection.queryNative("PRAGMA user_version");
        return rs && !rs->eof() ? rs->value(0).toInt() : -1;
    };
    if (version() >= foldedCaseVersion)
        return;
    // A file made before ordered its NOCASE indexes by A to Z alone: rebuilt once, by the first
    // connection that takes the write lock.
    const bool done = connection.runAtomically([&] {
        if (version() >= foldedCaseVersion)
            return true;
        return connection.executeNative("REINDEX NOCASE")
            && connection.executeNative("PRAGMA user_version = " + QString::number(foldedCaseVersion));
    });
    if (!done) {
        // Two rows that only the full folding makes equal stop a unique index: the file opens as it
        // is, and is tried again at the next opening.
        connection.addNotice("The indexes of " + connection.database().databaseName()
                             + " could not be rebuilt for the letter case of every language: "
                             + connection.lastError().description);
        connection.clearError();
    }
}

qint64 SqliteDialect::lastInsertId(DbConnection &connection) const
{
    // Asked of the handle: a SELECT of it would be one statement more at every insert.
    sqlite3 *db = handleOf(connection.database());
    return db ? sqlite3_last_insert_rowid(db) : 0;
}

DbDialect::Interruption SqliteDialect::interruption(DbConnection &connection) const
{
    sqlite3 *db = handleOf(connection.database());
    if (!db)
        return {};
    // The engine looks at the flag between the steps of a statement, a scan included: it ends at once.
    const auto stop = [db] { sqlite3_interrupt(db); };
    return {stop, stop, false};
}

DbError SqliteDialect::errorOf(const QSqlDatabase &database, const QSqlError &error) const
{
    DbError result;
    result.nativeCode = error.nativeErrorCode();
    bool ok = false;
    const int code = result.nativeCode.toInt(&ok);
    result.number = ok && code != 0 ? code : int(DbError::Unspecified);
    result.description = error.text().trimmed();
    if (result.description.isEmpty())
        result.description = "The database engine reported a failure";
    const int primary = code & 0xff;
    result.connectionLost = !database.isOpen() || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN;
    // The busy time-out ran out while another connection held the write lock.
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        result.number = DbError::Busy;
        result.description = busyDescription(result.description);
    }
    return result;
}

// --- reading values -----------------------------------------------------------------------------------

std::vector<DbDialect::ColumnKind> SqliteDialect::columnKinds(const QSqlQuery &query) const
{
    const int count = query.record().count();
    std::vector<ColumnKind> kinds(size_t(count), ColumnKind::Plain);
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return kinds;
    sqlite3_stmt *statement = *static_cast<sqlite3_stmt *const *>(handle.constData());
    if (!statement)
        return kinds;
    for (int i = 0; i < count && i < sqlite3_column_count(statement); ++i) {
        const char *declared = sqlite3_column_decltype(statement, i);
        if (!declared) {
            // An expression: its values say what they are.
            kinds[size_t(i)] = ColumnKind::MaybeDate;
            continue;
        }
        const QString type = QString::fromUtf8(declared).toUpper();
        if (type.startsWith("DATE") || type.startsWith("TIMESTAMP") || type == "SMALLDATETIME")
            kinds[size_t(i)] = ColumnKind::Date;
    }
    return kinds;
}

QVariant SqliteDialect::readValue(const QSqlQuery &query, int column, ColumnKind kind) const
{
    const QVariant value = query.value(column);
    if (value.isNull())
        return QVariant();
    if (value.typeId() != QMetaType::QString || kind == ColumnKind::Plain || kind == ColumnKind::Boolean)
        return value;
    const QString text = value.toString();
    // Only the exact stored form counts, so that a text that merely looks like a date stays text.
    if (kind == ColumnKind::MaybeDate && !hasStoredDateForm(text))
        return value;
    const QDateTime date = dateFromText(text);
    return date.isValid() ? QVariant(date) : value;
}

} // namespace platform
