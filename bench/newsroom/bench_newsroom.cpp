// A newsroom of several desktops filing into one news database. Each writer is a process of its own (this
// program again, with --writer) that files its stories through cNewsDB::SaveStory as fast as it can, all
// writers starting at the same moment. On PostgreSQL (a durable server, $QUENSOR_TEST_PG) N writers file
// into one database, beside the same N writers each filing into a database of its own on the same server
// (what the server's commits allow), and beside one writer alone; the same processes filing bare single-row
// INSERT+COMMITs show what the server's durable commits themselves allow, and the server's transaction
// numbers give the durable commits a story costs. On SQLite two writers file into one file, beside one alone. Each ratio is the
// median of three passes.
//
//   bench_newsroom [writers=4] [stories=300]      stories: per writer and pass
//
// Everything is made in a temporary $QUENSOR_HOME and removed again (the PostgreSQL databases too).
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchHome.h"
#include "bench/BenchNewsDatabase.h"
#include "bench/BenchServer.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/databases/DatabaseList.h"
#include "platform/sql/DbConnection.h"

namespace {

struct Database
{
    QString serverText;   // the server (or folder) without the catalog
    QString location;     // the working folder
    QString name;
};

std::shared_ptr<cNewsStory> makeStory(cNewsDB &news, int writer, int n)
{
    auto story = news.GetNewStory();
    story->SetTitle(QStringLiteral("Desk %1 story %2: council agrees budget").arg(writer).arg(n));
    QString body;
    for (int p = 0; p < 6; ++p)
        body += QStringLiteral("<p>Paragraph %1: the council met on Tuesday and agreed the budget for the coming "
                               "year after a long debate.</p>")
                    .arg(p + 1);
    story->SetBody(body);
    story->SetCategory(200);
    story->AddDestinationByNumber(1);
    story->AddDestinationByNumber(2);
    return story;
}

// The writer process: opens the database, makes its stories, says "ready", waits for a line on its
// input, files them and says "filed COUNT FAILURES".
int runWriter(const Database &db, int writer, int count)
{
    cNewsDB news;
    news.SetSilentMode(true);
    news.SetDebugMode(0);
    if (news.OpenNewsDatabase(db.location, db.serverText, db.name, natCapture) != 0) {
        std::printf("failed to open\n");
        return 1;
    }
    std::vector<std::shared_ptr<cNewsStory>> stories;
    for (int n = 0; n < count; ++n)
        stories.push_back(makeStory(news, writer, n));
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    int failures = 0;
    for (const auto &story : stories)
        if (!news.SaveStory(story.get(), false))
            ++failures;
    news.CloseNewsDatabase();
    std::printf("filed %d %d\n", count - failures, failures);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

// The bare writer: the same process filing count single rows, each INSERT its own commit, into the plain
// table of the database (what the server and its disk allow, with nothing of the news database around it).
int runBareWriter(const Database &db, int writer, int count)
{
    platform::DbConnection connection;
    if (!connection.open(db.serverText + ";Initial Catalog=" + db.name)) {
        std::printf("failed to open\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    int failures = 0;
    for (int n = 0; n < count; ++n)
        if (!connection.execute(QStringLiteral("INSERT INTO [BenchRows] ([Writer],[Title]) VALUES (?,?)"),
                                {writer, QStringLiteral("Desk %1 story %2: council agrees budget").arg(writer).arg(n)}))
            ++failures;
    std::printf("filed %d %d\n", count - failures, failures);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

bool createDatabase(const Database &db, QString *error)
{
    // Opened once here, so that the tables are made before the writers start.
    cNewsDB news;
    *error = bench::openNewDatabase(news, db.serverText, db.location, db.name);
    news.CloseNewsDatabase();
    return error->isEmpty();
}

void dropDatabase(const Database &db)
{
    if (!db.serverText.startsWith(QLatin1String("Provider=PostgreSQL")))
        return;
    bench::dropServerDatabase(db.serverText, db.name);
}

// A number the database gives for a statement; -1 when it fails.
qint64 numberIn(const Database &db, const QString &statement)
{
    platform::DbConnection connection;
    if (!connection.open(db.serverText + ";Initial Catalog=" + db.name))
        return -1;
    auto rows = connection.queryNative(statement);
    return rows && !rows->eof() ? rows->value(0).toLongLong() : -1;
}

qint64 storiesIn(const Database &db)
{
    return numberIn(db, QStringLiteral("SELECT COUNT(*) FROM stories"));
}

// The server's next transaction number: every transaction that writes, and so every durable commit,
// takes one (a read-only one takes none), whichever database it writes to.
qint64 nextTransaction(const Database &db)
{
    return numberIn(db, QStringLiteral("SELECT pg_snapshot_xmax(pg_current_snapshot())::text::bigint"));
}

bool makeBareTable(const Database &db, QString *error)
{
    platform::DbConnection connection;
    if (!connection.open(db.serverText + ";Initial Catalog=" + db.name)
        || !connection.executeNative(QStringLiteral("CREATE TABLE benchrows (reference serial PRIMARY KEY, "
                                                    "writer integer, title text)"))) {
        *error = connection.lastError().description;
        return false;
    }
    return true;
}

// Writers started together on the databases given (one writer per entry); the stories filed per second
// by all of them, from the moment they were told to start to the moment the last one finished; 0 when a
// writer failed.
double fileTogether(const std::vector<Database> &databases, int count, QString *error, const char *mode = "--writer")
{
    std::vector<std::unique_ptr<QProcess>> writers;
    for (size_t i = 0; i < databases.size(); ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const Database &db = databases[i];
        process->start(QCoreApplication::applicationFilePath(),
                       {mode, db.serverText, db.location, db.name, QString::number(i + 1), QString::number(count)});
        writers.push_back(std::move(process));
    }
    for (auto &writer : writers) {
        while (!writer->canReadLine())
            if (!writer->waitForReadyRead(120000)) {
                *error = QStringLiteral("a writer did not start");
                return 0;
            }
        const QByteArray line = writer->readLine().trimmed();
        if (line != "ready") {
            *error = QStringLiteral("a writer said: ") + QString::fromUtf8(line);
            return 0;
        }
    }
    QElapsedTimer clock;
    clock.start();
    for (auto &writer : writers) {
        writer->write("go\n");
        writer->waitForBytesWritten(10000);
    }
    for (auto &writer : writers) {
        if (!writer->waitForFinished(600000) || writer->exitCode() != 0) {
            *error = QStringLiteral("a writer failed: ") + QString::fromUtf8(writer->readAllStandardOutput()).trimmed();
            return 0;
        }
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    return double(count) * double(writers.size()) / seconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Pass
{
    double one = 0;        // one writer alone
    double shared = 0;     // N writers, one database
    double separate = 0;   // N writers, a database each (PostgreSQL only)
    double bareOne = 0;    // one bare writer alone (PostgreSQL only)
    double bareShared = 0; // N bare writers, one database
    double commitsPerStory = 0;   // durable commits per story of the writer alone (PostgreSQL only)
};

// One pass on the engine of serverText: fresh databases, one writer alone, N on one database, N on N.
bool runPass(const QString &serverText, const QString &folder, int pass, int writers, int count, bool separate,
             Pass &result, QString *error)
{
    const auto database = [&](const QString &what) {
        const QString name = QStringLiteral("bench_newsroom_%1_%2_%3").arg(QCoreApplication::applicationPid()).arg(pass).arg(what);
        return Database{serverText, folder + "/" + name, name};
    };
    std::vector<Database> made;
    const auto make = [&](const Database &db) {
        made.push_back(db);
        return createDatabase(db, error);
    };
    bool ok = true;
    const Database alone = database("one");
    const Database shared = database("shared");
    ok = make(alone) && make(shared);
    const qint64 before = separate ? nextTransaction(alone) : 0;
    if (ok)
        ok = (result.one = fileTogether({alone}, count, error)) > 0;
    if (ok && separate) {
        // Less what opening the database costs, counted by a writer that files nothing.
        const qint64 filed = nextTransaction(alone);
        fileTogether({alone}, 0, error);
        const qint64 opening = nextTransaction(alone) - filed;
        result.commitsPerStory = double(filed - before - opening) / count;
    }
    if (ok)
        ok = (result.shared = fileTogether(std::vector<Database>(writers, shared), count, error)) > 0;
    if (ok) {
        // Every story of every writer once, and no other (the welcome story aside).
        const qint64 stored = storiesIn(shared);
        if (stored != qint64(writers) * count + 1) {
            *error = QStringLiteral("%1 stories in the shared database, %2 expected").arg(stored).arg(writers * count + 1);
            ok = false;
        }
    }
    if (ok && separate) {
        std::vector<Database> own;
        for (int i = 0; i < writers && ok; ++i) {
            own.push_back(database("own" + QString::number(i + 1)));
            ok = make(own.back());
        }
        if (ok)
            ok = (result.separate = fileTogether(own, count, error)) > 0;
    }
    if (ok && separate) {
        const Database bare = database("bare");
        ok = make(bare) && makeBareTable(bare, error);
        if (ok)
            ok = (result.bareOne = fileTogether({bare}, count, error, "--bare")) > 0;
        if (ok)
            ok = (result.bareShared = fileTogether(std::vector<Database>(writers, bare), count, error, "--bare")) > 0;
    }
    for (const Database &db : made)
        dropDatabase(db);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 7 && QByteArray(argv[1]) == "--writer") {
        QApplication app(argc, argv);
        const QStringList a = app.arguments();
        return runWriter(Database{a[2], a[3], a[4]}, a[5].toInt(), a[6].toInt());
    }
    if (argc == 7 && QByteArray(argv[1]) == "--bare") {
        QCoreApplication app(argc, argv);
        const QStringList a = app.arguments();
        return runBareWriter(Database{a[2], a[3], a[4]}, a[5].toInt(), a[6].toInt());
    }
    const bench::BenchHome home("newsroom");
    if (!home.isValid())
        return 1;
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const int writers = arguments.size() > 0 ? qMax(2, arguments[0].toInt()) : 4;
    const int count = arguments.size() > 1 ? qMax(10, arguments[1].toInt()) : 300;
    {
        cNewsDB level;
        level.SetDebugMode(0);
    }
    std::printf("%d stories a writer and pass, each with 2 destinations and a history row; median of 3 passes\n", count);
    bool failed = false;

    const QString pgServer = qEnvironmentVariable("QUENSOR_TEST_PG");
    if (pgServer.isEmpty()) {
        std::printf("  PostgreSQL skipped: $QUENSOR_TEST_PG names no server\n");
    } else {
        std::vector<double> shares, scales, bareScales, commits;
        for (int pass = 1; pass <= 3 && !failed; ++pass) {
            Pass result;
            QString error;
            if (!runPass(pgServer, home.path() + "/postgres", pass, writers, count, true, result, &error)) {
                std::printf("  PostgreSQL failed: %s\n", qPrintable(error));
                failed = true;
                break;
            }
            shares.push_back(result.shared / result.separate);
            scales.push_back(result.shared / result.one);
            bareScales.push_back(result.bareShared / result.bareOne);
            commits.push_back(result.commitsPerStory);
            std::printf("  PostgreSQL pass %d: one writer %.0f stories/s; %d writers on one database %.0f/s; "
                        "on %d databases %.0f/s; bare INSERT+COMMIT one writer %.0f rows/s, %d writers %.0f/s\n",
                        pass, result.one, writers, result.shared, writers, result.separate, result.bareOne, writers,
                        result.bareShared);
        }
        if (!failed) {
            std::printf("PostgreSQL shared database: %.2f of separate databases\n", median(shares));
            std::printf("PostgreSQL %d writers: %.2f times one writer\n", writers, median(scales));
            std::printf("PostgreSQL bare single-row INSERT+COMMIT, %d writers: %.2f times one writer "
                        "(what the server's durable commits allow on this disk)\n",
                        writers, median(bareScales));
            std::printf("PostgreSQL durable commits (transactions that write) per SaveStory: %.2f\n", median(commits));
        }
    }

    std::vector<double> sqliteShares;
    const QString sqliteServer = "Provider=SQLite;Data Source=" + home.path() + "/sqlite";
    QDir().mkpath(home.path() + "/sqlite");
    for (int pass = 1; pass <= 3 && !failed; ++pass) {
        Pass result;
        QString error;
        if (!runPass(sqliteServer, home.path() + "/sqlite", pass, 2, count, false, result, &error)) {
            std::printf("  SQLite failed: %s\n", qPrintable(error));
            failed = true;
            break;
        }
        sqliteShares.push_back(result.shared / result.one);
        std::printf("  SQLite pass %d: one writer %.0f stories/s; 2 writers on one file %.0f/s\n", pass, result.one,
                    result.shared);
    }
    if (!failed)
        std::printf("sqlite, 2 writers on one file: %.2f of one writer\n", median(sqliteShares));
    return failed ? 1 : 0;
}
