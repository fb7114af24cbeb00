// Files a batch of stories through cNewsDB::SaveStory and inserts the same rows plainly through the engine's
// own driver (one transaction per story: the Stories row, two destinations, two audio links and a history
// row), and prints both rates, on SQLite and, when $QUENSOR_TEST_PG names a server, on PostgreSQL (there also
// the processor time of the same rows through libpq alone, each value a parameter of its own); then
// files the batch again while a second connection holds a large recordset open with a page read. Each
// engine's line names the settings that decide how durable its commits are (SQLite's journal mode and
// synchronous level; PostgreSQL's fsync and synchronous_commit): scripts/bench runs on a durable server.
//
//   bench_stories [stories=500] [--log]
//   bench_stories instructions [stories=100]
//   bench_stories large [megabytes=32]
//
// "large" files one story whose body is as large as the feed limit (the RSS fetcher's MaxDownloadMB),
// ordinary paragraphs and then elements nested all the way down, through SaveStory on each engine: the
// whole save of a body set on a new story (as a feed item's is), beside HTML to plain text of the same
// body alone, against the goal of 2 seconds; then the same story saved apart (SaveStoryApart) while small
// stories are filed one after another through SaveStory on the same thread, as another source's are: the
// save's own time beside the longest that other source waited.
//
// "instructions" runs the same batches again under callgrind (valgrind must be installed) and prints the
// instructions a story this process spends in SaveStory beside the plain inserts, per engine: the figure
// that holds steady on a busy machine.
//
// --log keeps the library's debug log at its normal level; by default it is off, so that the figure is the
// filing. Everything is made in a temporary $QUENSOR_HOME and removed again (the PostgreSQL database too).
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(label)
#endif

#include <libpq-fe.h>

#include "bench/BenchHome.h"
#include "bench/BenchNewsDatabase.h"
#include "bench/BenchServer.h"
#include "common/HtmlToText.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/databases/DatabaseList.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"

namespace {

using bench::dropServerDatabase;

struct Result
{
    bool ok = false;
    double saveRate = 0;
    double plainRate = 0;
    double readerRate = 0;
    double saveCpuMs = 0;    // this process's processor time a story, through SaveStory
    double plainCpuMs = 0;   // and through the plain inserts
    double libpqCpuMs = 0;   // and through libpq alone (PostgreSQL)
    QString journal;   // the durability settings the engine ran with
    QString error;
};

QString storyBody(int n)
{
    QString body;
    for (int p = 0; p < 6; ++p)
        body += QStringLiteral("<p><font face=\"Tahoma\">Paragraph %1 of story %2: the council met on Tuesday and "
                               "agreed the budget for the coming year after a long debate.</font></p>")
                    .arg(p + 1)
                    .arg(n);
    return body;
}

std::shared_ptr<cNewsStory> makeStory(cNewsDB &news, int n)
{
    auto story = news.GetNewStory();
    story->SetTitle(QStringLiteral("Council agrees budget %1").arg(n));
    story->SetBody(storyBody(n));
    story->SetWebTitle(story->Title());
    story->SetCategory(200);
    story->SetPriority(qint16(n % 3));
    story->SetStartDate(QDateTime::currentDateTime());
    story->AddDestinationByNumber(1);
    story->AddDestinationByNumber(2);
    for (const int id : {9000 + n % 50, 9500 + n % 50}) {
        auto item = std::make_shared<PlayoutMediaItem>();
        item->SetMediaId(QString::number(id));
        story->HDItems()->Add(item);
    }
    return story;
}

// The processor time this process has used, in milliseconds (the server's own is not in it).
double processCpuMs()
{
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The Stories columns a save writes, and a story's values for them as the plain inserts bind them.
const QStringList &storyColumns()
{
    static const QStringList columns = {
        "Title", "TitleSoundEx", "Category", "Type", "Priority", "OutCue", "Cut", "OriginalAudioFile", "Created",
        "LastModified", "StartDate", "EndDate", "KillDate", "ExternalReference", "GUID", "SourceReference", "Author",
        "ApprovedBy", "Used", "Hyperlink", "Body", "BodySoundEx", "BodyShort", "DABBody", "WebTitle",
        "WebTitleSoundEx", "WebSubTitle", "WebSubTitleSoundEx", "WebBody", "WebBodySoundEx", "WebBodyShort",
        "WebBodyShortSoundEx", "Flags", "HasHighlightWords", "Notes", "NotesSoundEx"};
    return columns;
}

QVariant storedDate(const QDateTime &value)
{
    return platform::DbDialect::bindValue(value.toUTC());
}

QVariantList storyValues(const cNewsStory &story, const QDateTime &now)
{
    const auto date = storedDate;
    return {story.Title(), "", story.Category(), qint32(story.StoryType()),
            story.Priority(), story.OutCue(), story.Cut(), story.OriginalAudioFile(),
            date(now), date(now), date(story.StartDate()), QVariant(), QVariant(),
            story.ExternalReference(), story.GUID(), story.SourceReference(),
            story.Author(), story.ApprovedBy(), story.Used(), story.Hyperlink(),
            story.Body(), "", story.BodyShort(), story.DABBody(), story.WebTitle(), "",
            story.WebSubTitle(), "", story.WebBody(), "", story.WebBodyShort(), "",
            story.flags(), 0, story.Notes(), ""};
}

// The same rows as a save writes, through the driver alone: prepared once, bound per story.
bool insertPlainly(QSqlDatabase database, bool postgres, const std::vector<std::shared_ptr<cNewsStory>> &stories,
                   QString *error)
{
    const QStringList &columns = storyColumns();
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << "?";
    QSqlQuery storyRow(database), destination(database), link(database), history(database);
    const bool prepared =
        storyRow.prepare("INSERT INTO stories (" + columns.join(',') + ") VALUES (" + marks.join(',') + ")"
                         + (postgres ? " RETURNING reference" : ""))
        && destination.prepare("INSERT INTO storydestinations (storyreference,destinationitemnumber,datesent,status) "
                               "VALUES (?,?,?,?)")
        && link.prepare("INSERT INTO storiesaudio (storyreference,hdreference,position) VALUES (?,?,?)")
        && history.prepare("INSERT INTO edithistory (itemtype,itemreference,actiondate,loginname,computername,notes) "
                           "VALUES (?,?,?,?,?,?)");
    if (!prepared) {
        *error = storyRow.lastError().text() + destination.lastError().text() + link.lastError().text()
            + history.lastError().text();
        return false;
    }
    const auto date = storedDate;
    for (const auto &story : stories) {
        const QDateTime now = QDateTime::currentDateTime();
        if (!database.transaction()) {
            *error = database.lastError().text();
            return false;
        }
        const QVariantList values = storyValues(*story, now);
        for (int i = 0; i < values.size(); ++i)
            storyRow.bindValue(i, values.at(i));
        bool ok = storyRow.exec();
        qint64 reference = 0;
        if (ok)
            reference = postgres ? (storyRow.next() ? storyRow.value(0).toLongLong() : 0)
                                 : storyRow.lastInsertId().toLongLong();
        storyRow.finish();
        for (qint16 i = 1; ok && i <= story->NumberDestinations(); ++i) {
            destination.bindValue(0, reference);
            destination.bindValue(1, i);
            destination.bindValue(2, QVariant());
            destination.bindValue(3, 0);
            ok = destination.exec();
        }
        for (int i = 1; ok && i <= story->HDItems()->Count(); ++i) {
            link.bindValue(0, reference);
            link.bindValue(1, story->HDItems()->Item(i).MediaItem->MediaId());
            link.bindValue(2, i);
            ok = link.exec();
        }
        if (ok) {
            for (const QVariant &value : {QVariant(41), QVariant(reference), date(now), QVariant("bench"),
                                          QVariant("bench"), QVariant("Story Saved")})
                history.addBindValue(value);
            ok = history.exec();
        }
        if (!ok || reference <= 0 || !database.commit()) {
            *error = storyRow.lastError().text() + destination.lastError().text() + link.lastError().text()
                + history.lastError().text() + database.lastError().text();
            database.rollback();
            return false;
        }
    }
    return true;
}

// The same rows through libpq on the driver's own session, each value a parameter of its own: the engine's
// client library with nothing between (PostgreSQL only). Prepared once, bound per story.
bool insertThroughLibpq(QSqlDatabase database, const std::vector<std::shared_ptr<cNewsStory>> &stories,
                        QString *error)
{
    const QVariant handle = database.driver()->handle();
    PGconn *session = qstrcmp(handle.typeName(), "pg_conn*") == 0 ? *static_cast<PGconn *const *>(handle.constData())
                                                                  : nullptr;
    if (!session) {
        *error = QStringLiteral("no libpq session");
        return false;
    }
    static int batch = 0;
    const QByteArray prefix = "bench_" + QByteArray::number(++batch) + "_";
    QString marks;
    for (int i = 1; i <= storyColumns().size(); ++i)
        marks += (i > 1 ? QStringLiteral(",$") : QStringLiteral("$")) + QString::number(i);
    const std::pair<const char *, QByteArray> statements[] = {
        {"story", ("INSERT INTO stories (" + storyColumns().join(',') + ") VALUES (" + marks + ") RETURNING reference")
                      .toUtf8()},
        {"destination", "INSERT INTO storydestinations (storyreference,destinationitemnumber,datesent,status) "
                        "VALUES ($1,$2,$3,$4)"},
        {"link", "INSERT INTO storiesaudio (storyreference,hdreference,position) VALUES ($1,$2,$3)"},
        {"history", "INSERT INTO edithistory (itemtype,itemreference,actiondate,loginname,computername,notes) "
                    "VALUES ($1,$2,$3,$4,$5,$6)"}};
    const auto failed = [&](PGresult *result) {
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        const bool bad = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
        if (bad)
            *error = QString::fromUtf8(PQerrorMessage(session));
        return bad;
    };
    for (const auto &[name, sql] : statements) {
        PGresult *prepared = PQprepare(session, prefix + name, sql.constData(), 0, nullptr);
        const bool bad = failed(prepared);
        PQclear(prepared);
        if (bad)
            return false;
    }
    // Runs the named statement with values; the first column of its first row, or 0.
    const auto run = [&](const char *name, const QVariantList &values, qint64 *first) {
        std::vector<QByteArray> texts;
        std::vector<const char *> pointers;
        texts.reserve(size_t(values.size()));
        for (const QVariant &given : values) {
            const QVariant value = platform::DbDialect::bindValue(given);
            texts.push_back(value.isNull() ? QByteArray() : value.toString().toUtf8());
        }
        for (size_t i = 0; i < texts.size(); ++i)
            pointers.push_back(values.at(qsizetype(i)).isNull() ? nullptr : texts[i].constData());
        PGresult *result = PQexecPrepared(session, prefix + name, int(values.size()), pointers.data(), nullptr,
                                          nullptr, 0);
        const bool bad = failed(result);
        if (!bad && first)
            *first = PQntuples(result) > 0 ? QByteArray(PQgetvalue(result, 0, 0)).toLongLong() : 0;
        PQclear(result);
        return !bad;
    };
    const auto plain = [&](const char *sql) {
        PGresult *result = PQexec(session, sql);
        const bool bad = failed(result);
        PQclear(result);
        return !bad;
    };
    for (const auto &story : stories) {
        const QDateTime now = QDateTime::currentDateTime();
        qint64 reference = 0;
        bool ok = plain("BEGIN") && run("story", storyValues(*story, now), &reference) && reference > 0;
        for (qint16 i = 1; ok && i <= story->NumberDestinations(); ++i)
            ok = run("destination", {reference, i, QVariant(), 0}, nullptr);
        for (int i = 1; ok && i <= story->HDItems()->Count(); ++i)
            ok = run("link", {reference, story->HDItems()->Item(i).MediaItem->MediaId(), i}, nullptr);
        ok = ok && run("history", {41, reference, storedDate(now), "bench", "bench", "Story Saved"}, nullptr)
            && plain("COMMIT");
        if (!ok) {
            plain("ROLLBACK");
            return false;
        }
    }
    return true;
}

// The connection text of the news database name on the server (or in the folder) of serverText.
QString connectTextOf(const QString &serverText, const QString &name)
{
    return serverText + ";Initial Catalog=" + name;
}

// What the engine ran with that decides how durable a commit is, as the engine reports it.
QString durabilitySettings(platform::DbConnection &connection, bool postgres)
{
    const auto setting = [&](const QString &statement) {
        auto rs = connection.queryNative(statement);
        return rs && !rs->eof() ? rs->value(0).toString() : QStringLiteral("unknown");
    };
    if (postgres)
        return "fsync " + setting("SHOW fsync") + ", synchronous_commit " + setting("SHOW synchronous_commit");
    static const char *const levels[] = {"OFF", "NORMAL", "FULL", "EXTRA"};
    const QString level = setting("PRAGMA synchronous");
    bool number = false;
    const int index = level.toInt(&number);
    return "journal_mode " + setting("PRAGMA journal_mode") + ", synchronous "
           + (number && index >= 0 && index < 4 ? QString::fromLatin1(levels[index]) : level);
}

// Under callgrind started with collection off, only the work between a section's start and end is counted,
// and each section's count is written to a file of its own, named by its label (a no-op otherwise).
class CountedSection
{
public:
    explicit CountedSection(QByteArray label) : m_label(std::move(label)) { CALLGRIND_TOGGLE_COLLECT; }
    ~CountedSection()
    {
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(m_label.constData());
    }
    CountedSection(const CountedSection &) = delete;
    CountedSection &operator=(const CountedSection &) = delete;

private:
    QByteArray m_label;
};

Result run(const QString &serverText, const QString &location, const QString &name, int count)
{
    Result result;
    cNewsDB news;
    result.error = bench::openNewDatabase(news, serverText, location, name);
    if (!result.error.isEmpty())
        return result;

    std::vector<std::shared_ptr<cNewsStory>> stories;
    for (int n = 0; n < count; ++n)
        stories.push_back(makeStory(news, n));
    const bool postgres = news.ADOConnection()->engine() == platform::DbEngine::PostgreSQL;
    const QByteArray engine = postgres ? "PostgreSQL" : "SQLite";
    auto start = std::chrono::steady_clock::now();
    double cpu = processCpuMs();
    {
        const CountedSection counted(engine + " save");
        for (const auto &story : stories) {
            if (const StoryOutcome saved = news.SaveStory(story.get(), false); !saved) {
                result.error = "SaveStory failed: " + saved.reason;
                return result;
            }
        }
    }
    result.saveRate = count / secondsSince(start);
    result.saveCpuMs = (processCpuMs() - cpu) / count;

    start = std::chrono::steady_clock::now();
    cpu = processCpuMs();
    {
        const CountedSection counted(engine + " plain");
        if (!insertPlainly(news.ADOConnection()->database(), postgres, stories, &result.error))
            return result;
    }
    result.plainRate = count / secondsSince(start);
    result.plainCpuMs = (processCpuMs() - cpu) / count;
    if (postgres) {
        cpu = processCpuMs();
        const CountedSection counted(engine + " libpq");
        if (!insertThroughLibpq(news.ADOConnection()->database(), stories, &result.error))
            return result;
        result.libpqCpuMs = (processCpuMs() - cpu) / count;
    }

    // A second desktop's story list, filling: a large recordset with its first page read and held.
    platform::DbConnection reader;
    if (!reader.open(connectTextOf(serverText, name))) {
        result.error = "the reader did not open: " + reader.lastError().description;
        return result;
    }
    auto page = reader.query("SELECT [Reference],[Body] FROM [Stories] ORDER BY [Reference]");
    for (int i = 0; page && i < 50 && !page->eof(); ++i)
        page->moveNext();
    if (!page || page->eof()) {
        result.error = "the reader read no page: " + reader.lastError().description;
        return result;
    }
    std::vector<std::shared_ptr<cNewsStory>> more;
    for (int n = 0; n < count; ++n)
        more.push_back(makeStory(news, count + n));
    start = std::chrono::steady_clock::now();
    for (const auto &story : more) {
        if (const StoryOutcome saved = news.SaveStory(story.get(), false); !saved) {
            result.error = "SaveStory beside a reader failed: " + saved.reason;
            return result;
        }
    }
    result.readerRate = count / secondsSince(start);
    page.reset();
    reader.close();

    result.journal = durabilitySettings(*news.ADOConnection(), postgres);

    auto rows = news.ADOConnection()->query("SELECT COUNT(*) FROM [Stories]");
    const qint64 stored = rows && !rows->eof() ? rows->value(0).toLongLong() : -1;
    const int batches = postgres ? 4 : 3;   // and the welcome story
    if (stored != batches * qint64(count) + 1) {
        result.error = QStringLiteral("%1 stories stored, %2 expected").arg(stored).arg(batches * count + 1);
        return result;
    }
    rows.reset();
    news.CloseNewsDatabase();
    result.ok = true;
    return result;
}

// A body of about megabytes of UTF-8: paragraphs of wire copy, or elements nested to the bottom.
QString largeBody(bool nested, int megabytes)
{
    const qsizetype size = qsizetype(megabytes) * 1024 * 1024;
    QString body;
    body.reserve(size + 1024);
    if (nested) {
        const QString open = QStringLiteral("<div>"), close = QStringLiteral("</div>");
        const qsizetype levels = (size - 64) / (open.size() + close.size());
        for (qsizetype i = 0; i < levels; ++i)
            body += open;
        body += QLatin1String("The bottom of the story.");
        for (qsizetype i = 0; i < levels; ++i)
            body += close;
        return body;
    }
    for (int n = 0; body.size() < size; ++n)
        body += QStringLiteral("<p><font face=\"Tahoma\">Paragraph %1: the council met on Tuesday and agreed the "
                               "budget for the coming year after a long debate.</font></p>")
                    .arg(n);
    return body;
}

struct LargeResult
{
    bool ok = false;
    double saveSeconds = 0;    // the body set on a new story and the story saved
    double plainSeconds = 0;   // the same row inserted plainly through the driver
    double apartSeconds = 0;   // the same story saved apart, on a writer connection of its own
    int otherStories = 0;      // small stories filed meanwhile on this thread, one after another
    qint64 otherLongestMs = 0; // the longest wait between two of them
    int otherBusy = 0;         // of them, refused as busy while the writer held SQLite's lock (kept to try again)
    QString error;
};

// The story saved apart while another source files small stories on this thread, one after another:
// how long the save takes, and the longest the other source waited meanwhile.
bool saveApartBesideOthers(cNewsDB &news, const QString &body, LargeResult &result)
{
    auto story = news.GetNewStory();
    story->SetTitle(QStringLiteral("A feed item at the limit, saved apart"));
    story->SetBody(body);
    story->SetWebBody(story->Body());
    QEventLoop loop;
    StoryOutcome saved;
    const auto start = std::chrono::steady_clock::now();
    if (!news.SaveStoryApart(story, true, QString(), [&](StoryOutcome outcome) {
            saved = outcome;
            result.apartSeconds = secondsSince(start);
            loop.quit();
        })) {
        result.error = QStringLiteral("SaveStoryApart did not take the story");
        return false;
    }
    QElapsedTimer sinceOther;
    sinceOther.start();
    QTimer other;
    other.setInterval(0);
    QObject::connect(&other, &QTimer::timeout, [&] {
        auto small = news.GetNewStory();
        small->SetTitle(QStringLiteral("Another source's story"));
        small->SetBody(QStringLiteral("<p>A short story from another source.</p>"));
        if (news.SaveStory(small.get(), true).databaseRefusal() == cNewsDB::kBusySavingApart)
            ++result.otherBusy;
        result.otherLongestMs = std::max(result.otherLongestMs, sinceOther.elapsed());
        sinceOther.start();
        ++result.otherStories;
    });
    other.start();
    loop.exec();
    if (!saved) {
        result.error = "SaveStoryApart failed: " + saved.reason;
        return false;
    }
    return true;
}

LargeResult fileLarge(const QString &serverText, const QString &location, const QString &name, const QString &body)
{
    LargeResult result;
    cNewsDB news;
    result.error = bench::openNewDatabase(news, serverText, location, name);
    if (!result.error.isEmpty())
        return result;
    const auto start = std::chrono::steady_clock::now();
    auto story = news.GetNewStory();
    story->SetTitle(QStringLiteral("A feed item at the limit"));
    story->SetBody(body);
    story->SetWebBody(story->Body());
    const StoryOutcome saved = news.SaveStory(story.get(), true);
    result.saveSeconds = secondsSince(start);
    if (!saved) {
        result.error = "SaveStory failed: " + saved.reason;
        return result;
    }
    auto rows = news.ADOConnection()->query("SELECT [Body] FROM [Stories] WHERE [Reference]=?", {story->Reference()});
    if (!rows || rows->eof() || rows->value(0).toString().size() != body.size()) {
        result.error = QStringLiteral("the body was not stored whole");
        return result;
    }
    rows.reset();
    const bool postgres = news.ADOConnection()->engine() == platform::DbEngine::PostgreSQL;
    const auto plainStart = std::chrono::steady_clock::now();
    if (!insertPlainly(news.ADOConnection()->database(), postgres, {story}, &result.error))
        return result;
    result.plainSeconds = secondsSince(plainStart);
    if (!saveApartBesideOthers(news, body, result))
        return result;
    news.CloseNewsDatabase();
    result.ok = true;
    return result;
}

void print(const char *engine, const Result &result)
{
    if (!result.ok) {
        std::printf("  %-10s failed: %s\n", engine, qPrintable(result.error));
        return;
    }
    std::printf("  %-10s SaveStory %8.0f stories/s   plain inserts %8.0f stories/s   (SaveStory takes %.1fx the time; "
                "%s)\n",
                engine, result.saveRate, result.plainRate, result.plainRate / result.saveRate,
                qPrintable(result.journal));
    std::printf("  %-10s processor time a story in this process: SaveStory %.2f ms, plain inserts %.2f ms "
                "(SaveStory takes %.2fx)\n",
                "", result.saveCpuMs, result.plainCpuMs, result.saveCpuMs / result.plainCpuMs);
    if (result.libpqCpuMs > 0)
        std::printf("  %-10s the same rows through libpq alone, values bound: %.2f ms (SaveStory takes %.2fx)\n", "",
                    result.libpqCpuMs, result.saveCpuMs / result.libpqCpuMs);
    std::printf("  %-10s SaveStory %8.0f stories/s   while a second connection holds a page of a recordset open\n",
                "", result.readerRate);
}

int runLarge(const QString &home, int megabytes)
{
    const QString pgServer = qEnvironmentVariable("QUENSOR_TEST_PG");
    bool failed = false;
    std::printf("one story with a body of %d MB, the whole save beside HTML to plain text alone (goal: 2 s)\n",
                megabytes);
    for (const bool nested : {false, true}) {
        const QString body = largeBody(nested, megabytes);
        const auto start = std::chrono::steady_clock::now();
        const qsizetype text = HtmlToPlainText(body).size();
        const double convert = secondsSince(start);
        std::printf("  %s, %lld characters: HTML to plain text %.2f s (%lld characters of text)\n",
                    nested ? "nested elements" : "paragraphs", qlonglong(body.size()), convert, qlonglong(text));
        const auto report = [&](const char *engine, const LargeResult &result) {
            if (!result.ok) {
                std::printf("    %-10s failed: %s\n", engine, qPrintable(result.error));
                failed = true;
                return;
            }
            std::printf("    %-10s SaveStory %.2f s, %.2f of HTML to plain text alone; the row inserted plainly "
                        "%.2f s (SaveStory takes %.2fx); %s\n",
                        engine, result.saveSeconds, result.saveSeconds / convert, result.plainSeconds,
                        result.saveSeconds / result.plainSeconds, result.saveSeconds <= 2.0 ? "within 2 s" : "over 2 s");
            std::printf("    %-10s saved apart %.2f s while another source tried %d stories on the program's thread "
                        "(%d of them refused as busy, to be tried again), the longest it waited %lld ms (SaveStory "
                        "%.2f s held it whole)\n",
                        "", result.apartSeconds, result.otherStories, result.otherBusy, qlonglong(result.otherLongestMs),
                        result.saveSeconds);
        };
        const QString tag = nested ? QStringLiteral("Nested") : QStringLiteral("Paragraphs");
        report("SQLite", fileLarge("Provider=SQLite;Data Source=" + home, home + "/sqlite" + tag, "BenchLarge" + tag, body));
        if (!pgServer.isEmpty()) {
            const QString name = QStringLiteral("bench_large_%1_%2").arg(tag.toLower()).arg(QCoreApplication::applicationPid());
            const LargeResult postgres = fileLarge(pgServer, home + "/postgres" + tag, name, body);
            dropServerDatabase(pgServer, name);
            report("PostgreSQL", postgres);
        }
    }
    return failed ? 1 : 0;
}

// Runs this benchmark again under callgrind with count stories and prints, per engine, the instructions a
// story of SaveStory beside the plain inserts'.
int countInstructions(const QString &home, int count)
{
    const QString prefix = home + QStringLiteral("/callgrind.out");
    QProcess valgrind;
    valgrind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    valgrind.start(QStringLiteral("valgrind"),
                   {QStringLiteral("--tool=callgrind"), QStringLiteral("--collect-atstart=no"),
                    QStringLiteral("--callgrind-out-file=") + prefix, QCoreApplication::applicationFilePath(),
                    QString::number(count)});
    if (!valgrind.waitForStarted() || !valgrind.waitForFinished(-1) || valgrind.exitCode() != 0) {
        std::printf("the run under callgrind failed (is valgrind installed?)\n");
        return 1;
    }
    std::printf("%s", valgrind.readAllStandardOutput().constData());
    // Each section's file names its label and gives its total.
    QHash<QString, double> perStory;
    static const QRegularExpression label(QStringLiteral("^desc: Trigger: Client Request: (.+)$"),
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression totals(QStringLiteral("^(?:totals|summary): (\\d+)"),
                                           QRegularExpression::MultilineOption);
    for (const QFileInfo &file : QDir(home).entryInfoList({QStringLiteral("callgrind.out.*")}, QDir::Files)) {
        QFile dump(file.filePath());
        if (!dump.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(dump.readAll());
        const auto name = label.match(text), total = totals.match(text);
        if (name.hasMatch() && total.hasMatch())
            perStory.insert(name.captured(1).trimmed(), total.captured(1).toDouble() / count);
    }
    std::printf("instructions a story in this process, under callgrind (%d stories):\n", count);
    bool failed = false;
    for (const char *engine : {"SQLite", "PostgreSQL"}) {
        const QString save = QString::fromLatin1(engine) + QStringLiteral(" save");
        const QString plain = QString::fromLatin1(engine) + QStringLiteral(" plain");
        if (!perStory.contains(save) || !perStory.contains(plain)) {
            std::printf("  %-10s not counted\n", engine);
            failed |= QByteArray(engine) == "SQLite" || !qEnvironmentVariableIsEmpty("QUENSOR_TEST_PG");
            continue;
        }
        std::printf("  %-10s SaveStory %9.0f, plain inserts %9.0f (SaveStory takes %.2fx)\n", engine,
                    perStory.value(save), perStory.value(plain), perStory.value(save) / perStory.value(plain));
        const QString libpq = QString::fromLatin1(engine) + QStringLiteral(" libpq");
        if (perStory.contains(libpq))
            std::printf("  %-10s the same rows through libpq alone %9.0f (SaveStory takes %.2fx)\n", "",
                        perStory.value(libpq), perStory.value(save) / perStory.value(libpq));
    }
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bench::BenchHome home("stories");
    if (!home.isValid())
        return 1;
    QApplication app(argc, argv);

    if (app.arguments().value(1) == QLatin1String("instructions"))
        return countInstructions(home.path(), qMax(1, app.arguments().value(2, QStringLiteral("100")).toInt()));
    if (app.arguments().value(1) == QLatin1String("large")) {
        {
            cNewsDB level;
            level.SetDebugMode(0);
        }
        return runLarge(home.path(), qMax(1, app.arguments().value(2, QStringLiteral("32")).toInt()));
    }
    int count = 500;
    bool log = false;
    for (const QString &argument : app.arguments().mid(1)) {
        if (argument == QLatin1String("--log"))
            log = true;
        else
            count = qMax(1, argument.toInt());
    }
    {
        cNewsDB level;
        level.SetDebugMode(log ? 5 : 0);
    }

    std::printf("%d stories of %.1f KB of HTML, each with 2 destinations, 2 audio links and a history row, "
                "one transaction per story%s\n",
                count, storyBody(0).toUtf8().size() / 1024.0, log ? ", debug log on" : "");
    bool failed = false;

    const QString sqliteServer = "Provider=SQLite;Data Source=" + home.path();
    const Result sqlite = run(sqliteServer, home.path() + "/sqlite", "BenchStories", count);
    print("SQLite", sqlite);
    failed |= !sqlite.ok;

    const QString pgServer = qEnvironmentVariable("QUENSOR_TEST_PG");
    if (pgServer.isEmpty()) {
        std::printf("  PostgreSQL skipped: $QUENSOR_TEST_PG names no server\n");
    } else {
        const QString name = QStringLiteral("bench_stories_%1").arg(QCoreApplication::applicationPid());
        const Result postgres = run(pgServer, home.path() + "/postgres", name, count);
        dropServerDatabase(pgServer, name);
        print("PostgreSQL", postgres);
        failed |= !postgres.ok;
    }
    return failed ? 1 : 0;
}
