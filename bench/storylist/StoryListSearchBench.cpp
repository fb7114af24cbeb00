// The story list's search through its index, beside the engine's own client on the same statement: SQLite's
// C interface on a handle of its own (the engine's built-in LIKE, its FTS5), PostgreSQL through bare libpq
// with a cursor (DECLARE, then FETCH 50); and beside the plain scan that a search was before the index, through
// the product and through the engine's own client. The stories are the main benchmark's (every other one
// mentions the council), put in before the index existed, so that the index is built as for a database made
// before: its time, and the event loop's longest wait meanwhile.
#include "bench/storylist/StoryListSearchBench.h"

#include "bench/BenchNewsDatabase.h"

#include "bench/BenchServer.h"
#include "controls/storylist/StoryListQuery.h"
#include "newsdb/StorySearchIndex.h"
#include "newsdb/cNewsDB.h"
#include "platform/databases/DatabaseList.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

// Kept odd so that median() lands on a true middle pass.
constexpr int kPasses = 3;
// The FETCH 50 in throughLibpq spells this number out again; change both together, or the libpq
// first-rows time covers a different number of rows than the others.
constexpr int kFirstRows = 50;

struct Search
{
    const char *label;
    const char *text;
};
// With 10000 stories these find 5000 rows (each odd number), one row and none. "number 4242 of"
// needs more than 4242 stories, since numbering starts at 0; the word after the number keeps 42420
// from matching.
const Search kSearches[] = {
    {"common", "council"},
    {"one story", "number 4242 of"},
    {"no match", "no such words"},
};

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes its own copy because it sorts. With an even count it gives the upper of the two middle
// values: {1, 2, 3, 4} gives 3. An empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The first rows and the whole read of one statement, in ms, and its rows.
struct Timing
{
    double firstMs = 0;
    double allMs = 0;
    int rows = 0;
};

// The two times are taken separately, so they may come from different passes: (10, 200), (30,
// 100), (20, 300) give 20 and 200. The row count is the last pass's.
Timing medianOf(const std::vector<Timing> &passes)
{
    std::vector<double> first, all;
    for (const Timing &t : passes) {
        first.push_back(t.firstMs);
        all.push_back(t.allMs);
    }
    return {median(first), median(all), passes.empty() ? 0 : passes.back().rows};
}

// The list's search statement, as the list builds it (narrowed through the index when asked).
std::optional<cNewsDB::DisplayListStatement> statementOf(cNewsDB &news, const QString &text, bool narrowed)
{
    StoryListQuery::Choice choice;
    choice.itemType = nitStory;
    choice.searchBoxText = text;
    choice.fieldMask = 3;
    choice.nowUtc = QDateTime::currentDateTimeUtc();
    // This callback is the only place where the index enters the statement; the plain variant is
    // built from the same choice without it. It holds news by reference, so it must not outlive
    // this call.
    if (narrowed)
        choice.narrowSearch = [&news](const QStringList &columns, const QString &searched) {
            return news.SearchIndex().narrowing(columns, searched);
        };
    const StoryListQuery query = StoryListQuery::build(choice);
    return news.StoriesDisplayStatement(query.where, query.order, query.outerWhere, query.values());
}

// Through the product: the statement built (the index asked) and read as the list's reader reads it.
std::optional<Timing> throughProduct(cNewsDB &news, platform::DbConnection &reader, const QString &text, bool narrowed)
{
    Timing timing;
    // The clock starts before the statement is built, so the product's time includes asking the
    // index. The engine's own clients are handed a finished statement and do not pay for that.
    const auto start = std::chrono::steady_clock::now();
    const auto statement = statementOf(news, text, narrowed);
    if (!statement)
        return std::nullopt;
    auto rs = reader.queryStreaming(statement->sql, statement->values);
    if (!rs)
        return std::nullopt;
    for (; !rs->eof(); rs->moveNext()) {
        // Two values are taken from each row so that rows are really read and not just counted;
        // throughSqlite reads the same two columns.
        rs->value(0);
        rs->value(5);
        if (++timing.rows == kFirstRows)
            timing.firstMs = msSince(start);
    }
    timing.allMs = msSince(start);
    // A result of fewer than 50 rows never reaches the stamp in the loop, so its first rows are
    // complete only when the whole read is. One matching story therefore reports the same figure
    // twice.
    if (timing.rows < kFirstRows)
        timing.firstMs = timing.allMs;
    return timing;
}

// Values pass through the product's own bind conversion first, so that the bare clients search
// with the same text the product would send.
QByteArray valueText(const QVariant &given)
{
    const QVariant value = platform::DbDialect::bindValue(given);
    return value.toString().toUtf8();
}

// SQLite's own interface on a handle of its own: the statement as the engine runs it, its built-in LIKE.
std::optional<Timing> throughSqlite(const QString &file, const QString &sql, const QVariantList &values)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it has to be closed all
        // the same; closing a null one does nothing.
        sqlite3_close(db);
        return std::nullopt;
    }
    Timing timing;
    // Opening the file is left out of the time; preparing and binding are in it.
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt *statement = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK;
    std::vector<QByteArray> texts;
    // SQLite numbers its parameters from 1, hence i + 1. Integers are bound as integers because
    // SQLite does not treat the text '5' and the number 5 as equal where no column affinity
    // converts them. The first failed bind ends the loop.
    for (qsizetype i = 0; ok && i < values.size(); ++i) {
        if (values.at(i).typeId() == QMetaType::Int || values.at(i).typeId() == QMetaType::Short) {
            ok = sqlite3_bind_int(statement, int(i + 1), values.at(i).toInt()) == SQLITE_OK;
        } else {
            texts.push_back(valueText(values.at(i)));
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the growth of texts cannot
            // disturb a value already bound.
            ok = sqlite3_bind_text(statement, int(i + 1), texts.back().constData(), int(texts.back().size()),
                                   SQLITE_TRANSIENT) == SQLITE_OK;
        }
    }
    int step = SQLITE_ROW;
    while (ok && (step = sqlite3_step(statement)) == SQLITE_ROW) {
        sqlite3_column_int(statement, 0);
        sqlite3_column_text(statement, 5);
        if (++timing.rows == kFirstRows)
            timing.firstMs = msSince(start);
    }
    // Only SQLITE_DONE counts as a full read. An error halfway also ends the loop, and without
    // this check it would pass for a shorter result.
    ok = ok && step == SQLITE_DONE;
    timing.allMs = msSince(start);
    if (timing.rows < kFirstRows)
        timing.firstMs = timing.allMs;
    // The message has to be read before the statement and the handle are released below.
    if (!ok)
        std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
    // The statement goes first: sqlite3_close refuses to close a handle that still has an open
    // statement. Finalizing a null one, after a failed prepare, does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok ? std::optional<Timing>(timing) : std::nullopt;
}

// Bare libpq with a cursor on the same statement: its first 50 rows, then the rest.
std::optional<Timing> throughLibpq(PGconn *session, const QString &sql, const QVariantList &values)
{
    // PostgreSQL wants numbered parameters, so each ? outside single quotes becomes $1, $2 and so
    // on: a = ? AND b = '?' AND c = ? turns into a = $1 AND b = '?' AND c = $2. A doubled quote
    // inside a literal flips the flag twice and so leaves it right.
    QString numbered;
    int marks = 0;
    bool quoted = false;
    for (const QChar c : sql) {
        if (c == u'?' && !quoted) {
            numbered += QStringLiteral("$") + QString::number(++marks);
            continue;
        }
        if (c == u'\'')
            quoted = !quoted;
        numbered += c;
    }
    // texts owns the bytes that pointers refers to, so it is filled completely first and must live
    // until the DECLARE has been sent.
    std::vector<QByteArray> texts;
    std::vector<const char *> pointers;
    for (const QVariant &value : values)
        texts.push_back(valueText(value));
    for (const QByteArray &text : texts)
        pointers.push_back(text.constData());
    // Runs one command and frees its result on success and failure alike. Parameters go as text
    // with no types given, which leaves the server to infer them. A failed result has no tuples,
    // so *rows becomes 0.
    const auto command = [&](const QByteArray &text, int params, int *rows) {
        PGresult *result = PQexecParams(session, text.constData(), params, nullptr, params ? pointers.data() : nullptr,
                                        nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!ok)
            std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(session));
        if (rows)
            *rows = PQntuples(result);
        PQclear(result);
        return ok;
    };
    Timing timing;
    const auto start = std::chrono::steady_clock::now();
    int first = 0;
    int rest = 0;
    // A cursor declared without WITH HOLD lives only inside a transaction, hence the BEGIN. The
    // chain stops at the first command that fails. The parameters belong to the DECLARE alone; the
    // fetches carry none.
    const bool ok = command("BEGIN", 0, nullptr)
        && command(("DECLARE bench_search NO SCROLL CURSOR FOR " + numbered).toUtf8(), int(values.size()), nullptr)
        && command("FETCH 50 FROM bench_search", 0, &first);
    timing.firstMs = msSince(start);
    // The cursor stands after the first 50 rows, so this fetches only what is left: for 5000
    // matches 50 and then 4950, for a single match 1 and then 0.
    const bool done = ok && command("FETCH ALL FROM bench_search", 0, &rest);
    timing.allMs = msSince(start);
    // Sent after a failure too, where the server rolls back instead. Either way the cursor is
    // closed and its name is free for the next pass, and the borrowed session is left outside a
    // transaction.
    command("COMMIT", 0, nullptr);
    timing.rows = first + rest;
    return done ? std::optional<Timing>(timing) : std::nullopt;
}

// The stories, made by the engine itself in one statement: the main benchmark's titles and bodies.
bool addStories(platform::DbConnection &connection, int count)
{
    // Both variants number the stories from 0 to count - 1 and follow the same rules. Story 4242
    // is even, so it has the weather body; it divides by 3, so its category is 201; it is dated
    // 42420 seconds back.
    const bool sqlite = connection.engine() == platform::DbEngine::SQLite;
    const QString rows = sqlite
        ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                         "INSERT INTO Stories (GUID, Title, Body, Category, Created, LastModified, Author) "
                         "SELECT lower(hex(randomblob(16))), 'Story number ' || i || ' of the day', "
                         "CASE WHEN i % 2 = 1 THEN '<p>The council met on Tuesday.</p>' ELSE '<p>The weather stays fine.</p>' END, "
                         "CASE WHEN i % 3 <> 0 THEN 101 ELSE 201 END, "
                         "strftime('%Y-%m-%d %H:%M:%f', 'now', '-' || (i * 10) || ' seconds'), "
                         "strftime('%Y-%m-%d %H:%M:%f', 'now', '-' || (i * 10) || ' seconds'), 'Bench' FROM n")
        : QStringLiteral("INSERT INTO stories (guid, title, body, category, created, lastmodified, author) "
                         "SELECT md5(i::text), 'Story number ' || i || ' of the day', "
                         "CASE WHEN i % 2 = 1 THEN '<p>The council met on Tuesday.</p>' ELSE '<p>The weather stays fine.</p>' END, "
                         "CASE WHEN i % 3 <> 0 THEN 101 ELSE 201 END, "
                         "localtimestamp - i * interval '10 seconds', localtimestamp - i * interval '10 seconds', 'Bench' "
                         "FROM generate_series(0, CAST(? AS integer) - 1) AS i");
    // The statistics are gathered after the rows are in, so that the engine's planner sees the
    // filled table and not an empty one.
    return connection.runAtomically([&] { return connection.executeNative(rows, {count}).has_value(); })
        && connection.executeNative(sqlite ? QStringLiteral("ANALYZE") : QStringLiteral("ANALYZE stories")).has_value();
}

// The database as it was before the index: the index, and what keeps it, gone.
bool dropIndex(platform::DbConnection &connection)
{
    // The triggers go before the tables they serve. Nothing says IF EXISTS, so a database opened
    // without its index fails here instead of giving figures for a case that was never set up.
    const QStringList statements = connection.engine() == platform::DbEngine::SQLite
        ? QStringList{"DROP TRIGGER StoriesSearch_Insert", "DROP TRIGGER StoriesSearch_Update",
                      "DROP TRIGGER StoriesSearch_Delete", "DROP TABLE StoriesSearch", "DROP TABLE StoriesSearchBuild"}
        : QStringList{"DROP INDEX stories_search"};
    for (const QString &statement : statements)
        if (!connection.executeNative(statement))
            return false;
    return true;
}

// Measures one engine at one size: make the database, strip its index, fill it, reopen it and time
// the rebuild, then run each search four ways. False means a step failed or the four ways
// disagreed on the rows; a missed goal is only printed.
bool run(const char *engine, const QString &serverText, const QString &location, const QString &name, int count)
{
    const auto fail = [engine](const QString &why) {
        std::printf("  %-10s failed: %s\n", engine, qPrintable(why));
        return false;
    };
    cNewsDB news;
    if (const QString error = bench::openNewDatabase(news, serverText, location, name); !error.isEmpty())
        return fail(error);
    const auto made = std::chrono::steady_clock::now();
    // The order matters: with the index already gone, the stories go in without being indexed,
    // which leaves the whole build to the reopening below.
    if (!dropIndex(*news.ADOConnection()) || !addStories(*news.ADOConnection(), count))
        return fail(news.ADOConnection()->lastError().description);
    std::printf("  %-10s %d stories put in by the engine in %.1f s\n", engine, count, msSince(made) / 1000);
    news.CloseNewsDatabase();

    // The opening sets the index up and builds it in the background; the event loop is watched meanwhile.
    const auto opening = std::chrono::steady_clock::now();
    if (news.OpenNewsDatabase(location, serverText, name, natCapture) != 0)
        return fail(QStringLiteral("the news database did not open again"));
    const double openMs = msSince(opening);
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    // Each tick records the gap since the one before. Ticks at 5, 10 and 130 ms give a longest
    // wait of 120 ms, and an idle loop still shows about 5 ms, the timer's own interval.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(5);
    while (!news.SearchIndex().complete()) {
        QTimer::singleShot(50, [] {});
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // A build that has stopped without completing would keep this loop turning for ever.
        // Completeness is asked again because the build may have finished during the events just
        // handled.
        if (!news.SearchIndex().building() && !news.SearchIndex().complete())
            return fail(QStringLiteral("the index was not built"));
    }
    tick.stop();
    std::printf("  %-10s the index built in the background in %.1f s (the opening took %.0f ms); the event loop's "
                "longest wait meanwhile %lld ms (goal under 100 ms)\n",
                engine, msSince(opening) / 1000, openMs, static_cast<long long>(longest));

    // A connection apart from the news database's own, opened once, so that its opening is in none
    // of the search times.
    platform::DbConnection reader;
    if (!reader.open(news.ADOConnection()->connectText()))
        return fail(reader.lastError().description);
    const bool sqlite = reader.engine() == platform::DbEngine::SQLite;
    PGconn *session = nullptr;
    if (!sqlite) {
        const QVariant handle = news.ADOConnection()->database().driver()->handle();
        // The driver's handle is a variant holding a PGconn pointer, so its data is the address of
        // that pointer. The session still belongs to the news database: it must not be finished
        // here, nor used after the closing below.
        session = *static_cast<PGconn *const *>(handle.constData());
    }
    const QString file = sqlite ? news.ADOConnection()->database().databaseName() : QString();
    // The bare clients get the SQL after the product's dialect has translated it, since they speak
    // to the engine directly.
    const auto own = [&](const cNewsDB::DisplayListStatement &statement) {
        const QString sql = reader.dialect().translate(statement.sql);
        return sqlite ? throughSqlite(file, sql, statement.values) : throughLibpq(session, sql, statement.values);
    };
    for (const Search &search : kSearches) {
        const QString text = QString::fromUtf8(search.text);
        std::vector<Timing> product, engineSame, productPlain, enginePlain;
        // The four ways take turns within each pass, so that a change in the machine's load or
        // caches during the run touches them all and not just one.
        for (int pass = 0; pass < kPasses; ++pass) {
            const auto narrowedStatement = statementOf(news, text, true);
            const auto plainStatement = statementOf(news, text, false);
            const auto a = throughProduct(news, reader, text, true);
            const auto b = narrowedStatement ? own(*narrowedStatement) : std::nullopt;
            const auto c = throughProduct(news, reader, text, false);
            const auto d = plainStatement ? own(*plainStatement) : std::nullopt;
            if (!a || !b || !c || !d)
                return fail(QStringLiteral("the search \"%1\" failed: %2").arg(text, reader.lastError().description));
            // This also checks the index: a narrowed search that loses or adds rows against the
            // plain scan ends the run. Only the counts are compared, not which stories were found.
            if (a->rows != b->rows || a->rows != c->rows || a->rows != d->rows)
                return fail(QStringLiteral("the search \"%1\" gave %2 rows through the index, %3 by the engine, %4 "
                                           "plainly, %5 plainly by the engine")
                                .arg(text).arg(a->rows).arg(b->rows).arg(c->rows).arg(d->rows));
            product.push_back(*a);
            engineSame.push_back(*b);
            productPlain.push_back(*c);
            enginePlain.push_back(*d);
        }
        const Timing p = medianOf(product), e = medianOf(engineSame), pp = medianOf(productPlain), ep = medianOf(enginePlain);
        // Equal SQL for both variants means the index did not narrow this search, and the line
        // printed then says "plainly".
        const bool narrowed = statementOf(news, text, true)->sql != statementOf(news, text, false)->sql;
        std::printf("  %-10s search %-11s \"%s\" %7d rows (%s): first %d rows %.1f ms, all %.1f ms   the engine's own "
                    "client on the same statement %.1f / %.1f ms (%.2fx / %.2fx)   the plain scan: product %.1f / %.1f "
                    "ms, engine %.1f / %.1f ms   (median of %d; goals: first rows within 100 ms or 1.5x the "
                    "engine's, no match within 500 ms)\n",
                    engine, search.label, search.text, p.rows, narrowed ? "through the index" : "plainly", kFirstRows,
                    p.firstMs, p.allMs, e.firstMs, e.allMs, e.firstMs > 0 ? p.firstMs / e.firstMs : 0,
                    e.allMs > 0 ? p.allMs / e.allMs : 0, pp.firstMs, pp.allMs, ep.firstMs, ep.allMs, kPasses);
    }
    news.CloseNewsDatabase();
    return true;
}

} // namespace

bool runStoryListSearchBench(const QString &home, const QList<int> &counts)
{
    bool ok = true;
    for (const int count : counts) {
        std::printf("%d stories, searched in Title+Body\n", count);
        // The count is part of the directory and database names, so each size starts with a new
        // database. With &= the run is carried out even after an earlier failure, and that failure
        // is still remembered.
        ok &= run("SQLite", "Provider=SQLite;Data Source=" + home, home + QStringLiteral("/search-sqlite%1").arg(count),
                  QStringLiteral("BenchSearch%1").arg(count), count);
        const QString pgServer = qEnvironmentVariable("QUENSOR_TEST_PG");
        // A missing server is no failure: the SQLite results alone decide what is returned.
        if (pgServer.isEmpty()) {
            std::printf("  PostgreSQL skipped: $QUENSOR_TEST_PG names no server\n");
            continue;
        }
        // The process id keeps two benchmarks running at once on the same server from sharing a
        // database.
        const QString name = QStringLiteral("bench_search_%1_%2").arg(QCoreApplication::applicationPid()).arg(count);
        ok &= run("PostgreSQL", pgServer, home + QStringLiteral("/search-postgres%1").arg(count), name, count);
        // Done whether or not the run succeeded, and only after it has returned, because
        // PostgreSQL refuses to drop a database that still has sessions.
        bench::dropServerDatabase(pgServer, name);
    }
    return ok;
}
