// Filing stories while other connections and programs read and write the same news database: no save
// waits on a reader, two writers both get through, and every story is stored whole. On both engines.
#include "StoryTestSupport.h"

#include "platform/sql/DbConnectText.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <thread>

using storytest::StoryDatabaseTest;
using testsupport::Engine;

namespace {

constexpr int storiesFiled = 200;
constexpr int storiesBefore = 300;
constexpr int pageSize = 50;

// The reader of the second process: reads a page, waits for a line on its input, reads the rest and
// prints how many rows it saw ("read N").
const char *const sqliteReader = R"(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rows = db.execute("SELECT Reference, Body FROM Stories ORDER BY Reference")
page = rows.fetchmany(%1)
print("reading", len(page), flush=True)
sys.stdin.readline()
print("read", len(page) + len(rows.fetchall()), flush=True)
)";

class FilingUnderLoadTest : public StoryDatabaseTest
{
protected:
    // Stories that were there before, each with a long body, so that the reader has pages to read.
    void fillStories(int count)
    {
        const QString body = "<p>" + QString(2000, QChar('x')) + "</p>";
        for (int i = 0; i < count; ++i)
            ASSERT_NE(save("Earlier story " + QString::number(i), body), 0) << sql().lastError().description.toStdString();
    }

    // Files stories with two destinations each; the references of those saved.
    std::vector<qint32> fileStories(int count, const QString &prefix)
    {
        std::vector<qint32> references;
        for (int i = 0; i < count; ++i) {
            auto story = newStory(prefix + QString::number(i), "<p>Wire copy " + QString::number(i) + "</p>");
            story->AddDestinationByNumber(1);
            story->AddDestinationByNumber(2);
            EXPECT_TRUE(news.SaveStory(story.get(), false)) << "story " << i << ": "
                                                            << sql().lastError().description.toStdString();
            if (story->Reference() > 0)
                references.push_back(story->Reference());
        }
        return references;
    }

    // Each story has its row, both destinations and its history row.
    void expectComplete(const std::vector<qint32> &references, const QString &prefix)
    {
        ASSERT_EQ(int(references.size()), storiesFiled);
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories] WHERE [Title] LIKE ?", {prefix + "%"}), storiesFiled);
        for (const qint32 reference : references) {
            EXPECT_EQ(count("SELECT COUNT(*) FROM [StoryDestinations] WHERE [StoryReference]=?", {reference}), 2)
                << reference;
            EXPECT_EQ(count("SELECT COUNT(*) FROM [EditHistory] WHERE [ItemType]=41 AND [ItemReference]=?", {reference}),
                      1)
                << reference;
        }
    }

    // A second program reading the database: python's own SQLite module, or psql inside a transaction
    // with a cursor. Started and waiting with its first page read.
    bool startReader(QProcess &reader, const testsupport::ScratchDatabase &db)
    {
        if (GetParam() == Engine::SQLite) {
            reader.start("python3", {"-c", QString(sqliteReader).arg(pageSize), db.sqliteFile()});
            if (!reader.waitForStarted(10000))
                return false;
            while (!reader.canReadLine())
                if (!reader.waitForReadyRead(10000))
                    return false;
            return reader.readLine().startsWith("reading");
        }
        const auto server = platform::DbConnectText::parse(db.connectText());
        if (!server)
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PGPASSWORD", server->password);
        environment.insert("PGAPPNAME", "quensor-reader");
        reader.setProcessEnvironment(environment);
        reader.start("psql", {"-X", "-q", "-At", "-h", server->host, "-p", QString::number(server->port), "-U",
                              server->user, "-d", server->catalog});
        if (!reader.waitForStarted(10000))
            return false;
        reader.write(QString("BEGIN ISOLATION LEVEL REPEATABLE READ;\n"
                             "DECLARE page CURSOR FOR SELECT reference, body FROM stories ORDER BY reference;\n"
                             "MOVE FORWARD %1 IN page;\n")
                         .arg(pageSize)
                         .toUtf8());
        // QProcess writes from the event loop, which this thread does not run while it waits.
        reader.waitForBytesWritten(10000);
        // Ready once its session waits inside the transaction with the cursor open.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (count("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name='quensor-reader' "
                      "AND state='idle in transaction' AND query LIKE 'MOVE%'")
                == 1)
                return true;
            QThread::msleep(50);
        }
        for (const QString &line : column("SELECT state || ' ' || query FROM pg_stat_activity WHERE application_name=?",
                                          {"quensor-reader"}))
            ADD_FAILURE() << "reader: " << line.toStdString();
        return false;
    }

    // Lets the reader read the rest; the number of rows it saw in all.
    int finishReader(QProcess &reader)
    {
        const bool sqlite = GetParam() == Engine::SQLite;
        reader.write(sqlite ? "\n" : "FETCH ALL FROM page;\nCOMMIT;\n");
        reader.waitForBytesWritten(10000);
        reader.closeWriteChannel();
        if (!reader.waitForFinished(20000))
            return -1;
        const QString output = QString::fromUtf8(reader.readAllStandardOutput());
        if (sqlite)
            return output.section(' ', 1).trimmed().toInt();
        // psql prints one line per row fetched.
        return pageSize + int(output.split('\n', Qt::SkipEmptyParts).size());
    }
};

} // namespace

TEST_P(FilingUnderLoadTest, ConnectionReadingAPageHoldsUpNoSave)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    ASSERT_NO_FATAL_FAILURE(fillStories(storiesBefore));

    // A story list filling on a second desktop: a large recordset with its first page read.
    platform::DbConnection reader;
    ASSERT_TRUE(reader.open(db.connectText())) << reader.lastError().description.toStdString();
    auto page = reader.query("SELECT [Reference],[Body] FROM [Stories] ORDER BY [Reference]");
    ASSERT_TRUE(page);
    int seen = 0;
    for (; seen < pageSize && !page->eof(); page->moveNext())
        ++seen;

    const std::vector<qint32> references = fileStories(storiesFiled, "Filed ");
    expectComplete(references, "Filed ");

    // The reader goes on with what it began with.
    for (; !page->eof(); page->moveNext())
        ++seen;
    EXPECT_EQ(seen, storiesBefore);
}

TEST_P(FilingUnderLoadTest, ProgramReadingAPageHoldsUpNoSave)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    ASSERT_NO_FATAL_FAILURE(fillStories(storiesBefore));
    QProcess reader;
    ASSERT_TRUE(startReader(reader, db)) << reader.readAllStandardError().toStdString();

    const std::vector<qint32> references = fileStories(storiesFiled, "Filed ");
    expectComplete(references, "Filed ");
    EXPECT_EQ(finishReader(reader), storiesBefore) << reader.readAllStandardError().toStdString();
}

TEST_P(FilingUnderLoadTest, TwoWritersBothGetThrough)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));

    // A second writer on a connection of its own, holding its write lock a moment in every unit.
    std::atomic<int> written{0};
    std::atomic<bool> failed{false};
    std::string failure;
    std::thread other([&] {
        platform::DbConnection connection;
        if (!connection.open(db.connectText())) {
            failure = connection.lastError().description.toStdString();
            failed = true;
            return;
        }
        for (int i = 0; i < storiesFiled; ++i) {
            const bool ok = connection.runAtomically([&] {
                for (int row = 0; row < 2; ++row)
                    if (!connection.execute("INSERT INTO [EditHistory] (ItemType,ItemReference,ActionDate,LoginName,"
                                            "ComputerName,Notes) VALUES (99,?,?,'other','other','Other writer')",
                                            {i, QDateTime::currentDateTimeUtc()}))
                        return false;
                QThread::msleep(2);
                return true;
            });
            if (!ok) {
                failure = connection.lastError().description.toStdString();
                failed = true;
                return;
            }
            ++written;
        }
    });
    const std::vector<qint32> references = fileStories(storiesFiled, "Filed ");
    other.join();

    EXPECT_FALSE(failed) << failure;
    EXPECT_EQ(written, storiesFiled);
    expectComplete(references, "Filed ");
    EXPECT_EQ(count("SELECT COUNT(*) FROM [EditHistory] WHERE [ItemType]=99"), 2 * storiesFiled);
}

INSTANTIATE_TEST_SUITE_P(Engines, FilingUnderLoadTest, ::testing::ValuesIn(testsupport::allEngines()),
                         [](const auto &info) { return testsupport::engineParamName(info); });
