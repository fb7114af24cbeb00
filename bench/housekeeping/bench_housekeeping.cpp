// Housekeeping in a database of many stories, on SQLite and, when $QUENSOR_TEST_PG names a server, on
// PostgreSQL: 2,000 of the stories are past their category's kill time and 2,000 rows of edit history
// belong to stories deleted two days ago. Printed:
//  - the expiry query of that category through the data layer, beside the same statement (as the dialect
//    turns it into the engine's SQL, its values bound) through the engine's own client (libpq, the
//    sqlite3 C API), the median of five alternated passes;
//  - the purge of that edit history (the gone items read, then their rows a few hundred a statement) the
//    same way, the median of three alternated passes, the rows put back before each;
//  - a whole housekeeping run beside a filing source that saves a story every 20 ms on the window thread
//    (a capture program's stand-in): the event loop's longest wait during the run, beside its longest
//    wait while the source files alone, and the stories filed a second in both.
//
//   bench_housekeeping [stories...]     (default: 10000 100000 1000000)
//
// Everything is made in a temporary $QUENSOR_HOME and removed again (the PostgreSQL databases too).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QThread>
#include <QTimer>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/BenchNewsDatabase.h"
#include "bench/BenchFigures.h"
#include "bench/BenchHome.h"
#include "bench/BenchServer.h"
#include "newsdb/cHouseKeeping.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/databases/DatabaseList.h"
#include "platform/sql/DbConnectText.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"

namespace {

using bench::loadAverage;

constexpr int kExpired = 2000;       // stories past their time, every other story of the expiring category
constexpr int kGoneHistory = 2000;   // history rows of stories deleted two days ago
constexpr qint16 kExpiring = 301;    // the category that expires after 48 hours
constexpr qint16 kKept = 302;        // the category that keeps its stories (the filing source files here)
constexpr int kFilingMs = 20;        // the filing source's pace: 50 stories a second

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The longest time the event loop went without turning while it is watched: a timer that ticks every
// 5 ms records the longest gap between its ticks.
class LoopWatch
{
public:
    LoopWatch()
    {
        m_clock.start();
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_tick.start(5);
    }
    double longestMs() const { return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6; }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// A date as an engine's own SQL writes it.
QString dateLiteral(platform::DbEngine engine, const QDateTime &utc)
{
    const QString text = "'" + platform::DbDialect::dateText(utc) + "'";
    return engine == platform::DbEngine::PostgreSQL ? "CAST(" + text + " AS TIMESTAMP)" : text;
}

// The stories, their history and the categories, made by the engine itself from a series.
bool addRows(platform::DbConnection &connection, int count, QString *error)
{
    const platform::DbEngine engine = connection.engine();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString old = dateLiteral(engine, now.addSecs(-50 * 3600));
    const QString recent = dateLiteral(engine, now.addSecs(-3600));
    const QString series = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + QString::number(count) + ") ";
    const QStringList statements = {
        QStringLiteral("UPDATE storycategories SET killhours = 0, endhours = 0"),
        QStringLiteral("UPDATE bulletincategories SET killhours = 0, endhours = 0"),
        QString("INSERT INTO storycategories (itemnumber, parentitemnumber, sortkey, description, killhours, endhours) "
                "VALUES (%1, 0, %1, 'Expiring', 48, 0), (%2, 0, %2, 'Kept', 0, 0)").arg(kExpiring).arg(kKept),
        series + "INSERT INTO stories (guid, title, body, category, priority, flags, created, lastmodified, author) "
                 "SELECT 'bench-' || i, 'Story number ' || i, '<p>The council met on Tuesday.</p>', "
                 "CASE WHEN i % 2 = 0 THEN " + QString::number(kExpiring) + " ELSE " + QString::number(kKept) + " END, 1, 0, "
                 "CASE WHEN i % 2 = 0 AND i <= " + QString::number(2 * kExpired) + " THEN " + old + " ELSE " + recent + " END, "
                 + recent + ", 'Bench' FROM n",
        series + "INSERT INTO edithistory (itemtype, itemreference, actiondate, loginname, computername, notes) "
                 "SELECT 41, i, " + recent + ", 'bench', 'bench', 'Story Saved' FROM n",
    };
    for (const QString &statement : statements) {
        if (!connection.executeNative(statement)) {
            *error = connection.lastError().description;
            return false;
        }
    }
    // The statistics a server keeps of its tables, and the bulk rows written out of the log, as a database
    // in use for months has them: the first checkpoint after the load would otherwise fall in a run.
    if (engine == platform::DbEngine::PostgreSQL) {
        connection.executeNative(QStringLiteral("ANALYZE"));
        connection.executeNative(QStringLiteral("CHECKPOINT"));
    } else {
        connection.queryNative(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    return true;
}

// Edit history of stories deleted two days ago, for a purge to find.
bool addGoneHistory(platform::DbConnection &connection, QString *error)
{
    const QString twoDays = dateLiteral(connection.engine(), QDateTime::currentDateTimeUtc().addDays(-2));
    const bool added = connection.executeNative(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + QString::number(kGoneHistory)
        + ") INSERT INTO edithistory (itemtype, itemreference, actiondate, notes) SELECT 41, 100000000 + i, " + twoDays
        + ", 'Story Deleted' FROM n").has_value();
    if (!added)
        *error = connection.lastError().description;
    return added;
}

// The engine's own client on the same database, running a statement as the dialect writes it.
class EngineClient
{
public:
    EngineClient(const QString &connectText, const QString &sqliteFile)
    {
        const std::optional<platform::DbConnectSettings> settings = platform::DbConnectText::parse(connectText);
        if (!settings)
            return;
        if (settings->engine == platform::DbEngine::SQLite) {
            if (sqlite3_open_v2(QFile::encodeName(sqliteFile).constData(), &m_sqlite, SQLITE_OPEN_READWRITE, nullptr)
                == SQLITE_OK)
                sqlite3_busy_timeout(m_sqlite, platform::DbDialect::busyTimeoutMs);
            return;
        }
        const QByteArray conninfo = ("host=" + settings->host + " port=" + QString::number(settings->port) + " user="
                                     + settings->user + " password=" + settings->password + " dbname=" + settings->catalog)
                                        .toUtf8();
        m_pg = PQconnectdb(conninfo.constData());
    }
    ~EngineClient()
    {
        if (m_sqlite)
            sqlite3_close(m_sqlite);
        if (m_pg)
            PQfinish(m_pg);
    }
    EngineClient(const EngineClient &) = delete;
    EngineClient &operator=(const EngineClient &) = delete;

    // The rows the statement gave (or changed); -1 when it failed. The first column of the rows goes to
    // references when one is given.
    qint64 run(const QString &sql, const QVariantList &values, QList<qint32> *references = nullptr)
    {
        QStringList texts;
        for (const QVariant &value : values) {
            const QVariant bound = platform::DbDialect::bindValue(value);
            texts << (value.metaType().id() == QMetaType::QDateTime ? platform::DbDialect::dateText(value.toDateTime())
                                                                    : bound.toString());
        }
        return m_sqlite ? runSqlite(sql, texts, references) : runPostgres(sql, texts, references);
    }

private:
    qint64 runSqlite(const QString &sql, const QStringList &texts, QList<qint32> *references)
    {
        sqlite3_stmt *statement = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_sqlite, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
            return -1;
        std::vector<QByteArray> kept;
        for (int i = 0; i < texts.size(); ++i) {
            kept.push_back(texts[i].toUtf8());
            bool number = false;
            const qint64 value = texts[i].toLongLong(&number);
            if (number)
                sqlite3_bind_int64(statement, i + 1, value);
            else
                sqlite3_bind_text(statement, i + 1, kept.back().constData(), int(kept.back().size()), SQLITE_STATIC);
        }
        qint64 rows = 0;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            ++rows;
            if (references)
                references->append(sqlite3_column_int(statement, 0));
        }
        const bool command = sqlite3_column_count(statement) == 0;
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE)
            return -1;
        return command ? sqlite3_changes64(m_sqlite) : rows;
    }

    qint64 runPostgres(const QString &sql, const QStringList &texts, QList<qint32> *references)
    {
        // The dialect's ? marks, numbered as libpq wants them (the statements hold no ? inside a text).
        QString numbered;
        int mark = 0;
        for (const QChar c : sql)
            numbered += c == QLatin1Char('?') ? "$" + QString::number(++mark) : QString(c);
        std::vector<QByteArray> kept;
        std::vector<const char *> pointers;
        for (const QString &text : texts)
            kept.push_back(text.toUtf8());
        for (const QByteArray &text : kept)
            pointers.push_back(text.constData());
        PGresult *result = PQexecParams(m_pg, numbered.toUtf8().constData(), int(pointers.size()), nullptr,
                                        pointers.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        const qint64 rows = status == PGRES_TUPLES_OK ? PQntuples(result)
                            : status == PGRES_COMMAND_OK ? QByteArray(PQcmdTuples(result)).toLongLong()
                                                         : -1;
        for (int row = 0; references && status == PGRES_TUPLES_OK && row < PQntuples(result); ++row)
            references->append(QByteArray(PQgetvalue(result, row, 0)).toInt());
        PQclear(result);
        return rows;
    }

    sqlite3 *m_sqlite = nullptr;
    PGconn *m_pg = nullptr;
};

// The purge of the stories' history as a run does it, each statement through query and execute (the data
// layer's or the engine client's); the rows deleted, -1 when a statement failed.
qint64 purge(const std::function<std::optional<QList<qint32>>(const cHouseKeeping::Statement &)> &query,
             const std::function<qint64(const cHouseKeeping::Statement &)> &execute)
{
    const std::optional<QList<qint32>> gone = query(cHouseKeeping::goneItemsQuery(nitStory));
    if (!gone)
        return -1;
    qint64 total = 0;
    for (qsizetype from = 0; from < gone->size(); from += cHouseKeeping::kReferencesABatch) {
        const cHouseKeeping::Statement batch = cHouseKeeping::purgeBatch(nitStory, gone->mid(from, cHouseKeeping::kReferencesABatch));
        for (;;) {
            const qint64 deleted = execute(batch);
            if (deleted < 0)
                return -1;
            total += deleted;
            if (deleted < cHouseKeeping::kPurgeRows)
                break;
        }
    }
    return total;
}

struct Result
{
    bool ok = false;
    QString error;
    double loadBefore = 0;
    double loadAfter = 0;
    double expiryMs = 0;
    double expiryClientMs = 0;
    qint64 expiryRows = 0;
    double purgeMs = 0;
    double purgeClientMs = 0;
    qint64 purgeRows = 0;
    double runSeconds = 0;
    double runLongestMs = 0;
    double runFiledPerSecond = 0;
    double runLongestSaveMs = 0;
    double aloneLongestMs = 0;
    double aloneFiledPerSecond = 0;
    double aloneLongestSaveMs = 0;
    qint64 expiredLeft = 0;
};

// Files a story every kFilingMs on the window thread, as a capture program's source does, until stopped.
class FilingSource
{
public:
    explicit FilingSource(cNewsDB &news) : m_news(news)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto story = m_news.GetNewStory();
            story->SetTitle(QStringLiteral("Filed beside housekeeping %1").arg(m_filed));
            story->SetBody(QStringLiteral("<p>Wire copy.</p>"));
            story->SetCategory(kKept);
            QElapsedTimer save;
            save.start();
            if (m_news.SaveStory(story.get(), false))
                ++m_filed;
            m_longestSaveMs = std::max(m_longestSaveMs, double(save.nsecsElapsed()) / 1e6);
        });
        m_clock.start();
        m_timer.start(kFilingMs);
    }
    double perSecond() const { return m_filed / (double(m_clock.elapsed()) / 1000.0); }
    // The longest a save of the source took (on the window thread, so part of the event loop's waits).
    double longestSaveMs() const { return m_longestSaveMs; }

private:
    cNewsDB &m_news;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_filed = 0;
    double m_longestSaveMs = 0;
};

// Runs the event loop for ms.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

Result run(const QString &serverText, const QString &location, const QString &name, int count)
{
    Result result;
    result.loadBefore = loadAverage();
    cNewsDB news;
    result.error = bench::openNewDatabase(news, serverText, location, name);
    if (!result.error.isEmpty())
        return result;
    platform::DbConnection &connection = *news.ADOConnection();
    if (!addRows(connection, count, &result.error))
        return result;
    news.UpdateCategoryTree();

    // The data layer on a connection of its own, as the run has it, and the engine's client.
    platform::DbConnection layer;
    if (!layer.open(connection.connectText())) {
        result.error = layer.lastError().description;
        return result;
    }
    EngineClient client(connection.connectText(), connection.database().databaseName());
    const auto layerQuery = [&layer](const cHouseKeeping::Statement &statement) -> std::optional<QList<qint32>> {
        auto rs = layer.query(statement.sql, statement.values);
        if (!rs)
            return std::nullopt;
        QList<qint32> references;
        for (; !rs->eof(); rs->moveNext())
            references.append(rs->value(0).toInt());
        return references;
    };
    const auto layerExecute = [&layer](const cHouseKeeping::Statement &statement) {
        return layer.execute(statement.sql, statement.values).value_or(-1);
    };
    const auto native = [&layer](const cHouseKeeping::Statement &statement) {
        return layer.dialect().translate(statement.sql);
    };
    const auto clientQuery = [&](const cHouseKeeping::Statement &statement) -> std::optional<QList<qint32>> {
        QList<qint32> references;
        if (client.run(native(statement), statement.values, &references) < 0)
            return std::nullopt;
        return references;
    };
    const auto clientExecute = [&](const cHouseKeeping::Statement &statement) {
        return client.run(native(statement), statement.values);
    };

    // The expiry query, alternated.
    const cHouseKeeping::Statement expiry = cHouseKeeping::expiryQuery(nitStory, kExpiring, false, 48,
                                                                       QDateTime::currentDateTimeUtc());
    std::vector<double> layerTimes;
    std::vector<double> clientTimes;
    for (int pass = 0; pass < 5; ++pass) {
        layerTimes.push_back(bench::medianMs(1, [&] { result.expiryRows = layerQuery(expiry).value_or(QList<qint32>{}).size(); }));
        clientTimes.push_back(bench::medianMs(1, [&] { clientQuery(expiry); }));
    }
    result.expiryMs = median(layerTimes);
    result.expiryClientMs = median(clientTimes);

    // The purge, alternated, its rows put back before each pass.
    layerTimes.clear();
    clientTimes.clear();
    qint64 clientRows = 0;
    for (int pass = 0; pass < 3; ++pass) {
        if (!addGoneHistory(connection, &result.error))
            return result;
        layerTimes.push_back(bench::medianMs(1, [&] { result.purgeRows = purge(layerQuery, layerExecute); }));
        if (!addGoneHistory(connection, &result.error))
            return result;
        clientTimes.push_back(bench::medianMs(1, [&] { clientRows = purge(clientQuery, clientExecute); }));
    }
    if (clientRows != result.purgeRows) {
        result.error = QStringLiteral("the client's purge deleted %1 rows, the data layer's %2").arg(clientRows).arg(result.purgeRows);
        return result;
    }
    result.purgeMs = median(layerTimes);
    result.purgeClientMs = median(clientTimes);
    if (result.purgeRows < 0) {
        result.error = QStringLiteral("the purge failed: ") + layer.lastError().description;
        return result;
    }

    // The filing source alone, then beside a whole run (its purge finds the gone history again).
    {
        LoopWatch loop;
        FilingSource source(news);
        runFor(3000);
        result.aloneLongestMs = loop.longestMs();
        result.aloneFiledPerSecond = source.perSecond();
        result.aloneLongestSaveMs = source.longestSaveMs();
    }
    if (!addGoneHistory(connection, &result.error))
        return result;
    {
        LoopWatch loop;
        FilingSource source(news);
        QEventLoop finished;
        QObject::connect(&news, &cNewsDB::HouseKeepingFinished, &finished, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        if (!news.PerformHouseKeeping(true)) {
            result.error = QStringLiteral("housekeeping did not start");
            return result;
        }
        finished.exec();
        result.runSeconds = double(clock.elapsed()) / 1000.0;
        result.runLongestMs = loop.longestMs();
        result.runFiledPerSecond = source.perSecond();
        result.runLongestSaveMs = source.longestSaveMs();
    }
    auto left = layer.query(QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Category]=? AND [Created]<?"),
                            {kExpiring, QDateTime::currentDateTimeUtc().addSecs(-48 * 3600)});
    result.expiredLeft = left && !left->eof() ? left->value(0).toLongLong() : -1;
    layer.close();
    news.CloseNewsDatabase();
    result.loadAfter = loadAverage();
    result.ok = true;
    return result;
}

void print(const char *engine, const Result &result)
{
    if (!result.ok) {
        std::printf("  %-10s failed: %s\n", engine, qPrintable(result.error));
        return;
    }
    std::printf("  %-10s load average %.1f at the start, %.1f at the end (%d processors)\n", engine, result.loadBefore,
                result.loadAfter, QThread::idealThreadCount());
    std::printf("  %-10s expiry query      %lld rows: data layer %8.1f ms   engine's own client %8.1f ms   (%.2fx, median "
                "of 5)\n",
                engine, result.expiryRows, result.expiryMs, result.expiryClientMs,
                result.expiryClientMs > 0 ? result.expiryMs / result.expiryClientMs : 0.0);
    std::printf("  %-10s edit-history purge %lld rows: data layer %8.1f ms   engine's own client %8.1f ms   (%.2fx, "
                "median of 3; on the run's own thread)\n",
                engine, result.purgeRows, result.purgeMs, result.purgeClientMs,
                result.purgeClientMs > 0 ? result.purgeMs / result.purgeClientMs : 0.0);
    std::printf("  %-10s housekeeping run   %.1f s beside a filing source: the event loop's longest wait %.0f ms "
                "(goal under 100 ms), %.1f stories filed a second, the source's longest save %.0f ms; the source "
                "alone %.0f ms, %.1f a second, its longest save %.0f ms; %lld expired stories left\n",
                engine, result.runSeconds, result.runLongestMs, result.runFiledPerSecond, result.runLongestSaveMs,
                result.aloneLongestMs, result.aloneFiledPerSecond, result.aloneLongestSaveMs, result.expiredLeft);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bench::BenchHome home("housekeeping");
    if (!home.isValid())
        return 1;
    QApplication app(argc, argv);
    QList<int> counts;
    for (const QString &argument : app.arguments().mid(1))
        counts << qMax(2 * kExpired, argument.toInt());
    if (counts.isEmpty())
        counts = {10000, 100000, 1000000};
    {
        cNewsDB level;
        level.SetDebugMode(0);
    }
    bool failed = false;
    for (const int count : std::as_const(counts)) {
        std::printf("%d stories, %d of them expired, %d rows of history of stories deleted two days ago\n", count,
                    kExpired, kGoneHistory);
        std::fflush(stdout);
        const Result sqlite = run("Provider=SQLite;Data Source=" + home.path(),
                                  home.path() + QStringLiteral("/sqlite%1").arg(count),
                                  QStringLiteral("BenchHousekeeping%1").arg(count), count);
        print("SQLite", sqlite);
        failed |= !sqlite.ok;
        std::fflush(stdout);

        const QString pgServer = qEnvironmentVariable("QUENSOR_TEST_PG");
        if (pgServer.isEmpty()) {
            std::printf("  PostgreSQL skipped: $QUENSOR_TEST_PG names no server\n");
        } else {
            const QString name = QStringLiteral("bench_housekeeping_%1_%2").arg(QCoreApplication::applicationPid()).arg(count);
            const Result postgres = run(pgServer, home.path() + QStringLiteral("/postgres%1").arg(count), name, count);
            bench::dropServerDatabase(pgServer, name);
            print("PostgreSQL", postgres);
            failed |= !postgres.ok;
        }
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
