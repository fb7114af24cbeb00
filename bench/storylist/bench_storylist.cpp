// Fills the story list from a database of many stories, unsearched and with a Title+Body search, and
// reads the same recordset through the data layer alone (every column the rows show), and prints both
// rates (the median of three passes), and the same read on a thread at the list's reader's nice value (on
// a busy machine that priority alone slows a read), on SQLite and, when $QUENSOR_TEST_PG names a server, on
// PostgreSQL; and the time from the click to the first 50 rows painted on screen, beside reading the
// first 50 rows of the recordset alone; and the event loop's longest wait during each fill (the list reads
// on a thread of its own: the window never waits for the engine), with a search that finds nothing, which
// scans the whole table, beside the window thread's own processor time in its longest event (what the
// code holds the loop for; on a busy machine the wait adds the time the thread waited for a processor), and
// the kernel's count of that wait: the thread running, waiting for a processor, blocked. Beside them, the resident memory a row takes: at its peak during the unsearched
// fill, beside the peak of the bare read of the same recordset, and what the list keeps once filled; and
// a change of the list's date order once every story is listed, with the event loop's longest wait
// during it. At every size, the first 50 rows in the grid, unsearched and searched, beside the engine's
// own client on the same statement (libpq through a cursor, DECLARE then FETCH 50; the SQLite C interface
// stepping it), and at the end each size's first rows beside those at the smallest size.
//
//   bench_storylist [stories...]      (default: 100000; "10000 100000 1000000" the sizes of a newsroom's
//                                      months; the whole fills are measured up to 100,000 stories)
//   bench_storylist search [stories...]  the search part alone (StoryListSearchBench; default 10000 1000000)
//
// Everything is made in a temporary $QUENSOR_HOME and removed again (the PostgreSQL database too).
#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <QToolButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/BenchNewsDatabase.h"
#include "bench/BenchFigures.h"
#include "bench/BenchHome.h"
#include "bench/BenchServer.h"
#include "bench/storylist/StoryListSearchBench.h"
#include "controls/storylist/StoryListQuery.h"
#include "controls/storylist/StoryListReader.h"
#include "controls/storylist/uStoryList.h"
#include "newsdb/StorySearchIndex.h"
#include "newsdb/cNewsDB.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/databases/DatabaseList.h"
#include "platform/sql/DbConnectText.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"

#include <QSqlDriver>

#include <libpq-fe.h>
#include <map>
#include <sqlite3.h>

namespace {

using bench::dropServerDatabase;
using bench::loadAverage;

constexpr int kPasses = 3;
constexpr int kFirstRows = 50;
// The whole fills (every row into the grid, three passes of each search) are measured up to this size.
constexpr int kLargestWholeFill = 100000;

// The window thread's time as the kernel keeps it: on a processor, and runnable but waiting for one (in
// nanoseconds). The rest of a stretch of wall-clock time the thread was blocked: on a lock, a read, a sleep.
struct ThreadTimes
{
    qint64 running = 0;
    qint64 queued = 0;
    static ThreadTimes now()
    {
        ThreadTimes times;
        std::ifstream("/proc/thread-self/schedstat") >> times.running >> times.queued;
        return times;
    }
};

// The longest time the event loop went without turning while it is watched: a timer that ticks every
// 5 ms records the longest gap between its ticks, and what the thread did meanwhile.
class LoopWatch
{
public:
    LoopWatch()
    {
        m_clock.start();
        m_lastTimes = ThreadTimes::now();
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const ThreadTimes times = ThreadTimes::now();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestRunning = times.running - m_lastTimes.running;
                m_longestQueued = times.queued - m_lastTimes.queued;
            }
            m_last = now;
            m_lastTimes = times;
        });
        m_tick.start(5);
    }
    double longestMs() const { return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6; }
    // Of the longest gap: on a processor, waiting for one, and blocked.
    double runningMs() const { return double(m_longestRunning) / 1e6; }
    double queuedMs() const { return double(m_longestQueued) / 1e6; }
    double blockedMs() const { return std::max(0.0, double(m_longest - m_longestRunning - m_longestQueued) / 1e6); }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    ThreadTimes m_lastTimes;
    qint64 m_longestRunning = 0;
    qint64 m_longestQueued = 0;
};

// What the window thread did in the event loop's longest wait of a fill.
struct LongestWait
{
    double ms = 0;
    double runningMs = 0;
    double queuedMs = 0;
    double blockedMs = 0;
    void note(const LoopWatch &loop)
    {
        if (loop.longestMs() <= ms)
            return;
        ms = loop.longestMs();
        runningMs = loop.runningMs();
        queuedMs = loop.queuedMs();
        blockedMs = loop.blockedMs();
    }
};

struct Figures
{
    int rows = 0;
    double listRate = 0;    // of the median pass
    double readRate = 0;
    double ratio = 0;       // median of the passes
    // The bare read at the list's reader's nice value, and the list's rate against it (median).
    double nicedReadRate = 0;
    double nicedRatio = 0;
    // The processor time of the fill (every thread of the process) and of the bare read, which a busy
    // machine inflates far less than the wall clock: the median of the passes, and of their ratios.
    double listCpuSeconds = 0;
    double windowCpuSeconds = 0;   // of it, the window thread's own (median)
    double readCpuSeconds = 0;
    double cpuRatio = 0;
    double firstSeconds = 0;         // the first rows painted, median
    double firstWrittenSeconds = 0;  // the first rows in the grid, median
    double firstReadSeconds = 0;   // the first rows read alone, median
    double firstRatio = 0;
    LongestWait longestWait;         // the event loop's longest wait during a fill, the worst pass
    double longestOwnMs = 0;         // the window thread's own processor time in its longest event then
    QString longestOwnEvent;         // which event that was
    // Resident bytes a row: at the peak of the fill, at the peak of the bare read, kept by the list.
    double listPeak = 0;
    double readPeak = 0;
    double listKept = 0;
    // The other date order chosen once the list is filled: how long until it is shown, and the event
    // loop's longest wait meanwhile, the worst pass.
    double sortSeconds = 0;
    LongestWait sortLongestWait;
    double sortLongestOwnMs = 0;
    QString sortLongestOwnEvent;
};

// Resident memory in bytes: now, and at its peak since the last resetPeak (the kernel's high-water
// mark, which writing 5 to clear_refs sets back to the present).
qint64 residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    qint64 size = 0;
    qint64 resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

qint64 peakBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    return 0;
}

// The allocator hands freed memory back first, so that each figure starts from what is in use.
qint64 settledBytes()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return residentBytes();
}

// The first rows of a list, and of the same statement through the engine's own client: medians, in seconds.
struct FirstRows
{
    double list = 0;
    double engine = 0;
    double engineNoJit = 0;   // the server's cursor without the just-in-time compiler, as the list reads it
    int rows = 0;   // rows the engine gave of the first 50
};

// The machine's load average over the last minute, as the kernel gives it.
struct Result
{
    bool ok = false;
    double loadBefore = 0;   // the load average when the engine's run began and when it ended
    double loadAfter = 0;
    Figures all;
    Figures searched;
    Figures nothing;
    bool whole = false;   // the whole fills were measured
    FirstRows firstAll;
    FirstRows firstSearched;
    QString error;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One bench story's column values, as the bulk fill writes them: every other one mentions the council.
struct BulkStory
{
    QByteArray guid, title, body, category, date;
    static BulkStory of(int n, const QDateTime &now)
    {
        return {QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8(),
                QStringLiteral("Story number %1 of the day").arg(n).toUtf8(),
                n % 2 ? QByteArrayLiteral("<p>The council met on Tuesday.</p>")
                      : QByteArrayLiteral("<p>The weather stays fine.</p>"),
                QByteArray::number(n % 3 ? 101 : 201),
                platform::DbDialect::bindValue(now.addSecs(-qint64(n) * 10)).toString().toUtf8()};
    }
};

template <class T> T *driverHandle(platform::DbConnection &connection, const char *typeName)
{
    const QVariant handle = connection.database().driver()->handle();
    return qstrcmp(handle.typeName(), typeName) == 0 ? *static_cast<T *const *>(handle.constData()) : nullptr;
}

// The stories in bulk through the product's own schema, in one transaction on the news database's own
// session: COPY on the server, one prepared insert stepped through the C interface on SQLite. Then the
// engine's statistics, as a database in use has them.
bool addStories(platform::DbConnection &connection, int count, QString *error)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (PGconn *server = driverHandle<PGconn>(connection, "pg_conn*")) {
        const auto command = [&](const char *sql, ExecStatusType wanted) {
            PGresult *result = PQexec(server, sql);
            const bool ok = PQresultStatus(result) == wanted;
            if (!ok)
                *error = QString::fromUtf8(PQerrorMessage(server));
            PQclear(result);
            return ok;
        };
        if (!command("BEGIN", PGRES_COMMAND_OK)
            || !command("COPY stories (guid, title, body, category, created, lastmodified, author) FROM STDIN",
                        PGRES_COPY_IN))
            return false;
        QByteArray lines;
        for (int n = 0; n < count; ++n) {
            const BulkStory story = BulkStory::of(n, now);
            lines += story.guid + '\t' + story.title + '\t' + story.body + '\t' + story.category + '\t' + story.date
                     + '\t' + story.date + "\tBench\n";
            if (lines.size() > (1 << 20) || n + 1 == count) {
                if (PQputCopyData(server, lines.constData(), int(lines.size())) != 1) {
                    *error = QString::fromUtf8(PQerrorMessage(server));
                    return false;
                }
                lines.clear();
            }
        }
        PQputCopyEnd(server, nullptr);
        bool copied = true;
        while (PGresult *result = PQgetResult(server)) {
            if (PQresultStatus(result) != PGRES_COMMAND_OK) {
                *error = QString::fromUtf8(PQerrorMessage(server));
                copied = false;
            }
            PQclear(result);
        }
        return copied && command("COMMIT", PGRES_COMMAND_OK) && command("ANALYZE stories", PGRES_COMMAND_OK);
    }
    sqlite3 *file = driverHandle<sqlite3>(connection, "sqlite3*");
    if (!file) {
        *error = QStringLiteral("no engine session beneath the news database's connection");
        return false;
    }
    sqlite3_stmt *insert = nullptr;
    const auto failed = [&] {
        *error = QString::fromUtf8(sqlite3_errmsg(file));
        sqlite3_finalize(insert);
        sqlite3_exec(file, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    if (sqlite3_exec(file, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(file,
                              "INSERT INTO Stories (GUID, Title, Body, Category, Created, LastModified, Author) "
                              "VALUES (?, ?, ?, ?, ?, ?, 'Bench')",
                              -1, &insert, nullptr)
               != SQLITE_OK)
        return failed();
    for (int n = 0; n < count; ++n) {
        const BulkStory story = BulkStory::of(n, now);
        const QByteArray *texts[] = {&story.guid, &story.title, &story.body, nullptr, &story.date, &story.date};
        for (int column = 0; column < 6; ++column) {
            if (texts[column])
                sqlite3_bind_text(insert, column + 1, texts[column]->constData(), int(texts[column]->size()),
                                  SQLITE_TRANSIENT);
            else
                sqlite3_bind_int(insert, column + 1, story.category.toInt());
        }
        if (sqlite3_step(insert) != SQLITE_DONE)
            return failed();
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    insert = nullptr;
    if (sqlite3_exec(file, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(file, "ANALYZE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed();
    return true;
}

// The recordset of a search read through the data layer alone, every column the rows show (the first
// limit rows, or all when 0), as the list's reader reads it: the connection's opening is not timed
// (the list keeps its reader's open); the count of rows, or -1 when the database refused.
std::optional<cNewsDB::DisplayListStatement> statementOf(cNewsDB &news, const QString &search)
{
    StoryListQuery::Choice choice;
    choice.itemType = nitStory;
    choice.searchBoxText = search;
    choice.fieldMask = 3;
    choice.nowUtc = QDateTime::currentDateTimeUtc();
    // Narrowed by the search index as the list's own statement is.
    choice.narrowSearch = [&news](const QStringList &columns, const QString &text) {
        return news.SearchIndex().narrowing(columns, text);
    };
    const StoryListQuery query = StoryListQuery::build(choice);
    return news.StoriesDisplayStatement(query.where, query.order, query.outerWhere, query.values());
}

int readStatement(platform::DbConnection &connection, const std::optional<cNewsDB::DisplayListStatement> &statement,
                  QString *error, int limit = 0, double *seconds = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    // As the list reads it: on a connection of its own, the rows as the engine gives them.
    if (!statement || (!connection.isOpen() && !connection.open(statement->connectText))) {
        *error = statement ? connection.lastError().description : QStringLiteral("no open news database");
        return -1;
    }
    std::optional<platform::DbRecordset> rs = connection.queryStreaming(statement->sql, statement->values);
    if (!rs) {
        *error = connection.lastError().description;
        return -1;
    }
    // The columns found once, as the list finds them, so that both read the values alone.
    static const char *const names[] = {"Reference", "Category", "Priority", "HasHighlightWords", "Flags", "Title",
                                        "Author", "ApprovedBy", "Used", "Created", "LastModified", "HDReferences"};
    std::vector<int> columns;
    for (const char *name : names)
        columns.push_back(rs->fieldIndex(QString::fromLatin1(name)));
    int read = 0;
    for (; !rs->eof() && (limit == 0 || read < limit); rs->moveNext()) {
        for (const int column : columns)
            rs->value(column);
        ++read;
    }
    // Timed before the rest of a result read in part is passed over.
    if (seconds)
        *seconds = secondsSince(start);
    return read;
}

int readAlone(cNewsDB &news, platform::DbConnection &connection, const QString &search, QString *error, int limit = 0,
              double *seconds = nullptr)
{
    return readStatement(connection, statementOf(news, search), error, limit, seconds);
}

// The same read on a thread of its own at the list's reader's nice value, on a connection opened there
// first (not timed): on a busy machine a lower priority alone makes a read slower, so this is the read
// the list's rate compares with like for like. The seconds it took, or -1.
double readAloneAtReaderNice(cNewsDB &news, const QString &search, int expected, QString *error)
{
    const auto statement = statementOf(news, search);
    double seconds = -1;
    std::thread reader([&] {
        setpriority(PRIO_PROCESS, pid_t(gettid()), StoryListReader::kNice);
        platform::DbConnection connection;
        if (!statement || !connection.open(statement->connectText)) {
            *error = statement ? connection.lastError().description : QStringLiteral("no open news database");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const int read = readStatement(connection, statement, error);
        if (read == expected)
            seconds = secondsSince(start);
        else if (read >= 0)
            *error = QStringLiteral("the list holds %1 rows, the read at the reader's nice value %2").arg(expected).arg(read);
    });
    reader.join();
    return seconds;
}

// Watches the grid during a fill: the first time its viewport paints with the first rows written anew.
class FirstRowsWatch : public QObject
{
public:
    FirstRowsWatch(QTableView *grid, std::chrono::steady_clock::time_point start)
        : m_grid(grid), m_start(start)
    {
        QAbstractItemModel *model = grid->model();
        m_connections << connect(model, &QAbstractItemModel::dataChanged, this,
                                 [this](const QModelIndex &, const QModelIndex &last) { written(last.row()); })
                      << connect(model, &QAbstractItemModel::rowsInserted, this,
                                 [this](const QModelIndex &, int, int last) { written(last); });
        grid->viewport()->installEventFilter(this);
    }
    ~FirstRowsWatch() override
    {
        for (const auto &connection : std::as_const(m_connections))
            disconnect(connection);
    }
    double seconds() const { return m_seconds; }
    double writtenSeconds() const { return m_writtenSeconds; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_written >= kFirstRows - 1 && m_seconds < 0)
            m_seconds = secondsSince(m_start);
        return false;
    }

private:
    void written(int last)
    {
        // Rows are written from the top: the highest row written so far tells how far the fill came.
        m_written = std::max(m_written, last);
        if (m_written >= kFirstRows - 1 && m_writtenSeconds < 0)
            m_writtenSeconds = secondsSince(m_start);
    }
    QTableView *m_grid;
    std::chrono::steady_clock::time_point m_start;
    QList<QMetaObject::Connection> m_connections;
    int m_written = -1;
    double m_seconds = -1;
    double m_writtenSeconds = -1;
};

// The window thread's own processor time in each event it handles, the longest while it is watched: the
// time the code holds the loop for, which waiting for a processor on a busy machine does not add to (the
// wall-clock wait beside it does). An event handled inside another counts as part of the outer one.
class EventTimes
{
public:
    EventTimes() { s_watch = this; }
    ~EventTimes() { s_watch = nullptr; }
    EventTimes(const EventTimes &) = delete;
    EventTimes &operator=(const EventTimes &) = delete;
    double longestMs() const { return double(m_longestNs) / 1e6; }
    const QString &longestEvent() const { return m_longestEvent; }

    // Called by the application around each event of the window thread.
    static void handled(QObject *receiver, QEvent::Type type, qint64 nanoseconds)
    {
        if (!s_watch || nanoseconds <= s_watch->m_longestNs)
            return;
        s_watch->m_longestNs = nanoseconds;
        s_watch->m_longestEvent = QStringLiteral("%1 to %2")
                                      .arg(eventName(type), QString::fromLatin1(receiver->metaObject()->className()));
    }

private:
    static QString eventName(QEvent::Type type)
    {
        switch (type) {
        case QEvent::Timer: return QStringLiteral("a timer");
        case QEvent::MetaCall: return QStringLiteral("a queued call");
        case QEvent::UpdateRequest: return QStringLiteral("a paint");
        case QEvent::LayoutRequest: return QStringLiteral("a layout");
        default: return QStringLiteral("event %1").arg(int(type));
        }
    }
    static inline EventTimes *s_watch = nullptr;
    qint64 m_longestNs = 0;
    QString m_longestEvent;
};

qint64 cpuNanoseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 threadNanoseconds()
{
    return cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID);
}

double processSeconds()
{
    return double(cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID)) / 1e9;
}

class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        thread_local int depth = 0;
        if (depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const QEvent::Type type = event->type();
        const qint64 start = threadNanoseconds();
        ++depth;
        const bool handledHere = QApplication::notify(receiver, event);
        --depth;
        EventTimes::handled(receiver, type, threadNanoseconds() - start);
        return handledHere;
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Fills of one search and the same recordset read alone, three passes; the fill runs in its queued
// steps until the Find button is back. An untimed read first brings the engine's caches to the same
// state for both.
bool measure(cNewsDB &news, uStoryList &list, DirectoryUser &user, const QString &search, Figures &figures,
             QString *error)
{
    platform::DbConnection connection;   // opened by the first, untimed read
    if (readAlone(news, connection, search, error) < 0)
        return false;
    auto *grid = list.findChild<QTableView *>(QStringLiteral("grdItems"));
    auto *find = list.findChild<QToolButton *>(QStringLiteral("hovFind"));
    std::vector<double> ratios;
    std::vector<double> listRates;
    std::vector<double> readRates;
    std::vector<double> firsts;
    std::vector<double> firstWritten;
    std::vector<double> firstReads;
    std::vector<double> sorts;
    std::vector<double> listCpu;
    std::vector<double> windowCpu;
    std::vector<double> readCpu;
    std::vector<double> cpuRatios;
    std::vector<double> nicedRates;
    std::vector<double> nicedRatios;
    for (int pass = 0; pass < kPasses; ++pass) {
        // Another search first, so that every pass writes over rows of another list.
        list.SetSearchText(search.isEmpty() ? QStringLiteral("weather") : QString());
        while (find->text() != QStringLiteral("Find"))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

        qint64 base = settledBytes();
        auto start = std::chrono::steady_clock::now();
        double listSeconds = 0;
        const double listCpuStart = processSeconds();
        const qint64 windowCpuStart = threadNanoseconds();
        {
            const FirstRowsWatch watch(grid, start);
            const LoopWatch loop;
            const EventTimes events;
            list.SetSearchText(search);
            while (find->text() != QStringLiteral("Find"))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            listSeconds = secondsSince(start);
            listCpu.push_back(processSeconds() - listCpuStart);
            windowCpu.push_back(double(threadNanoseconds() - windowCpuStart) / 1e9);
            figures.longestWait.note(loop);
            if (events.longestMs() > figures.longestOwnMs) {
                figures.longestOwnMs = events.longestMs();
                figures.longestOwnEvent = events.longestEvent();
            }
            // The last rows painted too, should the first ones have come in the last step.
            while (watch.seconds() < 0 && list.NumberItems() >= kFirstRows)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            firsts.push_back(watch.seconds());
            firstWritten.push_back(watch.writtenSeconds());
        }
        figures.rows = list.NumberItems();
        const qint64 listPeak = peakBytes() - base;
        const qint64 listKept = settledBytes() - base;

        // The other date order, shown in the list (sorted where it is, or read again in that order).
        if (search.isEmpty()) {
            const auto sortStart = std::chrono::steady_clock::now();
            const LoopWatch loop;
            const EventTimes events;
            UserPreferences &preferences = user.Preferences();
            preferences.SetStoriesListSortOrder(preferences.StoriesListSortOrder() == 1 ? 0 : 1);
            while (find->text() != QStringLiteral("Find"))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            sorts.push_back(secondsSince(sortStart));
            figures.sortLongestWait.note(loop);
            if (events.longestMs() > figures.sortLongestOwnMs) {
                figures.sortLongestOwnMs = events.longestMs();
                figures.sortLongestOwnEvent = events.longestEvent();
            }
            if (list.NumberItems() != figures.rows) {
                *error = QStringLiteral("the list holds %1 rows after the sort, %2 before").arg(list.NumberItems()).arg(figures.rows);
                return false;
            }
        }

        base = settledBytes();
        start = std::chrono::steady_clock::now();
        const double readCpuStart = processSeconds();
        const int read = readAlone(news, connection, search, error);
        if (read < 0)
            return false;
        const double readSeconds = secondsSince(start);
        readCpu.push_back(processSeconds() - readCpuStart);
        cpuRatios.push_back(listCpu.back() > 0 ? readCpu.back() / listCpu.back() : 0);
        const qint64 readPeak = peakBytes() - base;
        if (read != figures.rows) {
            *error = QStringLiteral("the list holds %1 rows, the recordset %2").arg(figures.rows).arg(read);
            return false;
        }
        const double nicedSeconds = readAloneAtReaderNice(news, search, read, error);
        if (nicedSeconds < 0)
            return false;
        nicedRates.push_back(read / nicedSeconds);
        nicedRatios.push_back(nicedSeconds / listSeconds);
        double firstRead = 0;
        if (readAlone(news, connection, search, error, kFirstRows, &firstRead) < 0)
            return false;
        firstReads.push_back(firstRead);
        listRates.push_back(figures.rows / listSeconds);
        readRates.push_back(read / readSeconds);
        ratios.push_back(readSeconds / listSeconds);
        if (pass == 0 && read > 0) {
            figures.listPeak = double(listPeak) / read;
            figures.readPeak = double(readPeak) / read;
            figures.listKept = double(listKept) / read;
        }
    }
    figures.ratio = median(ratios);
    figures.nicedReadRate = median(nicedRates);
    figures.nicedRatio = median(nicedRatios);
    figures.listCpuSeconds = median(listCpu);
    figures.windowCpuSeconds = median(windowCpu);
    figures.readCpuSeconds = median(readCpu);
    figures.cpuRatio = median(cpuRatios);
    figures.listRate = median(listRates);
    figures.readRate = median(readRates);
    figures.firstSeconds = median(firsts);
    figures.firstWrittenSeconds = median(firstWritten);
    figures.firstReadSeconds = median(firstReads);
    figures.sortSeconds = median(sorts);
    figures.firstRatio = figures.firstReadSeconds > 0 ? figures.firstWrittenSeconds / figures.firstReadSeconds : 0;
    return true;
}

// The same statement through the engine's own client, opened once (not timed), its first rows read as the
// list reads them (every column of each): libpq through a cursor on the server, the SQLite C interface
// stepping the statement on a file.
class EngineClient
{
public:
    explicit EngineClient(const cNewsDB::DisplayListStatement &statement)
        : m_values(statement.values)
    {
        QString why;
        const std::optional<platform::DbConnectSettings> settings = platform::DbConnectText::parse(statement.connectText, &why);
        if (!settings) {
            m_error = why;
            return;
        }
        m_sql = platform::DbDialect::forEngine(settings->engine).translate(statement.sql);
        if (settings->engine == platform::DbEngine::PostgreSQL) {
            const QByteArray options = QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
                                           .arg(settings->host)
                                           .arg(settings->port)
                                           .arg(settings->user, settings->password, settings->catalog.toLower())
                                           .toUtf8();
            m_server = PQconnectdb(options.constData());
            if (PQstatus(m_server) != CONNECTION_OK)
                m_error = QString::fromUtf8(PQerrorMessage(m_server));
        } else if (sqlite3_open_v2(settings->sqliteFile().toUtf8().constData(), &m_file, SQLITE_OPEN_READONLY, nullptr)
                   != SQLITE_OK) {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_file));
        }
    }
    ~EngineClient()
    {
        if (m_server)
            PQfinish(m_server);
        if (m_file)
            sqlite3_close(m_file);
    }
    EngineClient(const EngineClient &) = delete;
    EngineClient &operator=(const EngineClient &) = delete;
    const QString &error() const { return m_error; }

    bool server() const { return m_server != nullptr; }

    // The seconds to the first limit rows, and how many came; -1 seconds on a failure. On the server, with
    // or without its just-in-time compiler.
    double firstRows(int limit, int *rows, bool jit = true)
    {
        *rows = 0;
        std::vector<QByteArray> texts;
        for (const QVariant &value : m_values)
            texts.push_back(platform::DbDialect::bindValue(value).toString().toUtf8());
        return m_server ? cursorRows(texts, limit, rows, jit) : steppedRows(texts, limit, rows);
    }

private:
    double cursorRows(const std::vector<QByteArray> &texts, int limit, int *rows, bool jit)
    {
        QByteArray numbered;
        int marks = 0;
        bool quoted = false;
        for (const QChar c : m_sql) {
            if (c == u'\'')
                quoted = !quoted;
            if (c == u'?' && !quoted)
                numbered += "$" + QByteArray::number(++marks);
            else
                numbered += QString(c).toUtf8();
        }
        std::vector<const char *> parameters;
        for (const QByteArray &text : texts)
            parameters.push_back(text.constData());
        PQclear(PQexec(m_server, jit ? "BEGIN" : "BEGIN; SET LOCAL jit = off"));
        const auto start = std::chrono::steady_clock::now();
        PGresult *declared = PQexecParams(m_server, ("DECLARE bench NO SCROLL CURSOR FOR " + numbered).constData(),
                                          int(parameters.size()), nullptr, parameters.data(), nullptr, nullptr, 0);
        const bool ok = PQresultStatus(declared) == PGRES_COMMAND_OK;
        PQclear(declared);
        double seconds = -1;
        if (ok) {
            PGresult *fetched = PQexec(m_server, ("FETCH " + QByteArray::number(limit) + " FROM bench").constData());
            if (PQresultStatus(fetched) == PGRES_TUPLES_OK) {
                *rows = PQntuples(fetched);
                for (int row = 0; row < *rows; ++row)
                    for (int column = 0; column < PQnfields(fetched); ++column)
                        QString::fromUtf8(PQgetvalue(fetched, row, column));
                seconds = secondsSince(start);
            }
            PQclear(fetched);
        }
        if (seconds < 0)
            m_error = QString::fromUtf8(PQerrorMessage(m_server));
        PQclear(PQexec(m_server, "ROLLBACK"));
        return seconds;
    }

    double steppedRows(const std::vector<QByteArray> &texts, int limit, int *rows)
    {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt *statement = nullptr;
        const QByteArray sql = m_sql.toUtf8();
        if (sqlite3_prepare_v2(m_file, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_file));
            return -1;
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            bool whole = false;
            const qint64 number = m_values.at(qsizetype(i)).toLongLong(&whole);
            if (whole && m_values.at(qsizetype(i)).typeId() != QMetaType::QString)
                sqlite3_bind_int64(statement, int(i + 1), number);
            else
                sqlite3_bind_text(statement, int(i + 1), texts[i].constData(), int(texts[i].size()), SQLITE_STATIC);
        }
        while (*rows < limit && sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
            ++*rows;
        }
        const double seconds = secondsSince(start);
        sqlite3_finalize(statement);
        return seconds;
    }

    QVariantList m_values;
    QString m_sql;
    QString m_error;
    PGconn *m_server = nullptr;
    sqlite3 *m_file = nullptr;
};

// The first rows in the grid from the click (the rest of the fill is stopped as the Find button stops it),
// beside the engine's own client on the same statement, alternated, the median of five passes each.
bool measureFirstRows(cNewsDB &news, uStoryList &list, const QString &search, FirstRows &figures, QString *error)
{
    const auto statement = statementOf(news, search);
    if (!statement) {
        *error = QStringLiteral("no open news database");
        return false;
    }
    EngineClient engine(*statement);
    if (!engine.error().isEmpty()) {
        *error = engine.error();
        return false;
    }
    auto *grid = list.findChild<QTableView *>(QStringLiteral("grdItems"));
    auto *find = list.findChild<QToolButton *>(QStringLiteral("hovFind"));
    std::vector<double> lists;
    std::vector<double> engines;
    std::vector<double> enginesNoJit;
    for (int pass = 0; pass < 5; ++pass) {
        double seconds = -1;
        {
            const FirstRowsWatch watch(grid, std::chrono::steady_clock::now());
            list.SetSearchText(search);
            while (watch.writtenSeconds() < 0 && find->text() != QStringLiteral("Find"))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            seconds = watch.writtenSeconds();
        }
        if (find->text() != QStringLiteral("Find"))
            find->click();
        while (find->text() != QStringLiteral("Find"))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (seconds < 0) {
            *error = QStringLiteral("the list gave fewer than %1 rows").arg(kFirstRows);
            return false;
        }
        lists.push_back(seconds);
        const double engineSeconds = engine.firstRows(kFirstRows, &figures.rows);
        if (engineSeconds < 0) {
            *error = engine.error();
            return false;
        }
        engines.push_back(engineSeconds);
        if (engine.server())
            enginesNoJit.push_back(engine.firstRows(kFirstRows, &figures.rows, false));
    }
    figures.list = median(lists);
    figures.engine = median(engines);
    figures.engineNoJit = median(enginesNoJit);
    return true;
}

Result run(const QString &serverText, const QString &location, const QString &name, int count)
{
    Result result;
    result.loadBefore = loadAverage();
    cNewsDB news;
    result.error = bench::openNewDatabase(news, serverText, location, name);
    if (!result.error.isEmpty())
        return result;
    if (!addStories(*news.ADOConnection(), count, &result.error))
        return result;

    // A user, whose preferences hold the list's date order.
    const auto user = std::make_shared<DirectoryUser>();
    user->SetLoginName(QStringLiteral("bench"));
    news.SetCurrentUser(user);

    uStoryList list;
    // Tall enough to show the first rows measured; shown, so that they are painted.
    list.resize(1000, 1600);
    list.InitProperties();
    list.show();
    list.SetAutoUpdate(false);
    list.SetNewsDatabase(&news);
    auto *range = list.findChild<QComboBox *>(QStringLiteral("comboDateRange"));
    range->setCurrentIndex(range->findData(0));
    list.SetCategory(nitStory, 0, false);
    if (!measureFirstRows(news, list, QString(), result.firstAll, &result.error)
        || !measureFirstRows(news, list, QStringLiteral("council"), result.firstSearched, &result.error))
        return result;
    result.whole = count <= kLargestWholeFill;
    if (result.whole
        && (!measure(news, list, *user, QString(), result.all, &result.error)
            || !measure(news, list, *user, QStringLiteral("council"), result.searched, &result.error)
            || !measure(news, list, *user, QStringLiteral("no such words"), result.nothing, &result.error)))
        return result;
    list.SetNewsDatabase(nullptr);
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
    const auto printWait = [engine](const char *what, const LongestWait &wait) {
        std::printf("  %-10s %-18s in that wait the window thread ran %.1f ms, waited for a processor %.1f ms and was "
                    "blocked %.1f ms\n",
                    engine, what, wait.runningMs, wait.queuedMs, wait.blockedMs);
    };
    const auto line = [engine, printWait](const char *what, const Figures &figures) {
        std::printf("  %-10s %-18s %7d rows: list %9.0f rows/s   data layer alone %9.0f rows/s   (ratio %.2f, median of "
                    "%d; goal 0.7)\n",
                    engine, what, figures.rows, figures.listRate, figures.readRate, figures.ratio, kPasses);
        std::printf("  %-10s %-18s data layer alone on a thread at the list's reader's nice value (%d) %9.0f rows/s   "
                    "(ratio %.2f, median of %d; goal 0.7)\n",
                    engine, what, StoryListReader::kNice, figures.nicedReadRate, figures.nicedRatio, kPasses);
        std::printf("  %-10s %-18s processor time: list %.0f ms (every thread; the window thread %.0f ms)   data layer "
                    "alone %.0f ms   (ratio %.2f, median of %d)\n",
                    engine, what, figures.listCpuSeconds * 1000, figures.windowCpuSeconds * 1000,
                    figures.readCpuSeconds * 1000, figures.cpuRatio, kPasses);
        if (figures.rows >= kFirstRows)
            std::printf("  %-10s %-18s first %d rows in the grid %.1f ms (painted %.1f ms), read alone %.1f ms   (%.1fx; "
                        "goal within 100 ms, or the engine's own first rows)\n",
                        engine, what, kFirstRows, figures.firstWrittenSeconds * 1000, figures.firstSeconds * 1000,
                        figures.firstReadSeconds * 1000, figures.firstRatio);
        std::printf("  %-10s %-18s the event loop's longest wait during a fill %.0f ms (the worst of %d; goal under "
                    "100 ms); the window thread's own time in its longest event %.1f ms (%s)\n",
                    engine, what, figures.longestWait.ms, kPasses, figures.longestOwnMs,
                    qPrintable(figures.longestOwnEvent));
        printWait(what, figures.longestWait);
    };
    const auto firstLine = [engine](const char *what, const FirstRows &first) {
        const double goal = std::max(0.1, 1.5 * first.engine);
        std::printf("  %-10s %-18s first %d rows in the grid %.1f ms; the engine's own client (%s) %.1f ms for %d "
                    "rows   (%.2fx; goal within %.0f ms: 100 ms or 1.5x the engine's, whichever is more; %s)\n",
                    engine, what, kFirstRows, first.list * 1000,
                    qstrcmp(engine, "PostgreSQL") == 0 ? "libpq, DECLARE CURSOR and FETCH 50" : "sqlite3 stepping",
                    first.engine * 1000, first.rows, first.engine > 0 ? first.list / first.engine : 0, goal * 1000,
                    first.list <= goal ? "met" : "missed");
        if (first.engineNoJit > 0)
            std::printf("  %-10s %-18s the same cursor without the server's just-in-time compiler, as the list reads "
                        "it, %.1f ms   (%.2fx)\n",
                        engine, what, first.engineNoJit * 1000, first.list / first.engineNoJit);
    };
    firstLine("unsearched", result.firstAll);
    firstLine("Title+Body search", result.firstSearched);
    if (!result.whole) {
        std::printf("  %-10s whole fills measured up to %d stories\n", engine, kLargestWholeFill);
        return;
    }
    line("unsearched", result.all);
    std::printf("  %-10s %-18s the other date order shown in %.2f s (median of %d); the event loop's longest wait "
                "meanwhile %.0f ms (the worst; goal under 100 ms); the window thread's own time in its longest event "
                "%.1f ms (%s)\n",
                engine, "sort", result.all.sortSeconds, kPasses, result.all.sortLongestWait.ms,
                result.all.sortLongestOwnMs, qPrintable(result.all.sortLongestOwnEvent));
    printWait("sort", result.all.sortLongestWait);
    line("Title+Body search", result.searched);
    line("search, no match", result.nothing);
    const Figures &all = result.all;
    std::printf("  %-10s resident bytes a row (unsearched): fill peak %.0f, bare read peak %.0f, so %.0f beyond the "
                "recordset (goal under 1024); the filled list keeps %.0f\n",
                engine, all.listPeak, all.readPeak, all.listPeak - all.readPeak, all.listKept);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bench::BenchHome home("storylist");
    if (!home.isValid())
        return 1;
    TimedApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool searchPart = !arguments.isEmpty() && arguments.first() == QStringLiteral("search");
    if (searchPart)
        arguments.removeFirst();
    QList<int> counts;
    for (const QString &argument : std::as_const(arguments))
        counts << qMax(1, argument.toInt());
    if (searchPart) {
        cNewsDB level;
        level.SetDebugMode(0);
        return runStoryListSearchBench(home.path(), counts.isEmpty() ? QList<int>{10000, 1000000} : counts) ? 0 : 1;
    }
    if (counts.isEmpty())
        counts = {100000};
    {
        cNewsDB level;
        level.SetDebugMode(0);
    }
    bool failed = false;
    // The first rows at each size, by engine, for the comparison with the smallest size at the end.
    std::map<std::string, std::vector<std::pair<int, Result>>> firsts;
    for (const int count : std::as_const(counts)) {
        std::printf("%d stories, all listed; the search finds every other one\n", count);
        const Result sqlite = run("Provider=SQLite;Data Source=" + home.path(), home.path() + QStringLiteral("/sqlite%1").arg(count),
                                  QStringLiteral("BenchList%1").arg(count), count);
        print("SQLite", sqlite);
        failed |= !sqlite.ok;
        if (sqlite.ok)
            firsts["SQLite"].push_back({count, sqlite});

        const QString pgServer = qEnvironmentVariable("QUENSOR_TEST_PG");
        if (pgServer.isEmpty()) {
            std::printf("  PostgreSQL skipped: $QUENSOR_TEST_PG names no server\n");
        } else {
            const QString name = QStringLiteral("bench_storylist_%1_%2").arg(QCoreApplication::applicationPid()).arg(count);
            const Result postgres = run(pgServer, home.path() + QStringLiteral("/postgres%1").arg(count), name, count);
            dropServerDatabase(pgServer, name);
            print("PostgreSQL", postgres);
            failed |= !postgres.ok;
            if (postgres.ok)
                firsts["PostgreSQL"].push_back({count, postgres});
        }
    }
    for (const auto &[engine, sizes] : firsts) {
        if (sizes.size() < 2)
            continue;
        const auto &[smallest, base] = sizes.front();
        for (size_t i = 1; i < sizes.size(); ++i) {
            const auto &[count, result] = sizes[i];
            const auto compare = [&](const char *what, const FirstRows &first, const FirstRows &at) {
                const double ratio = at.list > 0 ? first.list / at.list : 0;
                std::printf("%-10s %-18s first %d rows at %d stories %.1f ms, at %d stories %.1f ms   (%.2fx; goal "
                            "within 2x, or within 100 ms: %s)\n",
                            engine.c_str(), what, kFirstRows, count, first.list * 1000, smallest, at.list * 1000, ratio,
                            ratio <= 2 || first.list <= 0.1 ? "met" : "missed");
            };
            compare("unsearched", result.firstAll, base.firstAll);
            compare("Title+Body search", result.firstSearched, base.firstSearched);
        }
    }
    return failed ? 1 : 0;
}
