#include "SqlTestSupport.h"
#include "WaitUntil.h"

#include "platform/sql/DbClosing.h"
#include "platform/sql/DbDialect.h"
#include "platform/sql/DbTransaction.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sys/syscall.h>
#include <unistd.h>
#include <thread>

using namespace platform;
using testsupport::Engine;

namespace {

std::vector<DbColumnSpec> itemColumns()
{
    return {{"Id", ado::adInteger, 0, false}, {"Name", ado::adVarWChar, 50, true}, {"Note", ado::adLongVarWChar, 0, true}};
}

// Whether the thread is seen asleep in a system sleep call within the time: the engine's busy wait
// sleeps between its tries for a lock, so a writer seen there is waiting for another program.
bool waitUntilAsleep(pid_t thread, int milliseconds)
{
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/syscall";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream syscall(path);
        long number = -1;
        if (syscall >> number && (number == SYS_clock_nanosleep || number == SYS_nanosleep))
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

} // namespace

TEST(DbConnectionOpen, RefusesAnEmptyConnectionText)
{
    DbConnection connection;
    EXPECT_FALSE(connection.open(""));
    EXPECT_FALSE(connection.isOpen());
    EXPECT_NE(connection.lastError().number, 0);
    EXPECT_FALSE(connection.query("SELECT 1"));
    EXPECT_EQ(connection.lastError().number, DbError::ObjectClosed);
}

TEST(DbConnectionOpen, ServerThatDoesNotAnswerFailsWithTheTextMasked)
{
    // Nothing listens on port 1 of the loopback address: the server refuses at once.
    DbConnection connection;
    EXPECT_FALSE(connection.open(
        "Provider=PostgreSQL;Data Source=127.0.0.1:1;User ID=quensor;Password=TopSecret9;Initial Catalog=news"));
    const DbError error = connection.lastError();
    EXPECT_NE(error.number, 0);
    EXPECT_FALSE(error.connectionLost);
    EXPECT_TRUE(error.description.contains("********")) << text(error.description);
    EXPECT_FALSE(error.description.contains("TopSecret9")) << text(error.description);
    EXPECT_FALSE(connection.maskedConnectText().contains("TopSecret9"));
}

TEST(DbConnectionOpen, SqliteFolderMustExist)
{
    DbConnection connection;
    const QString folder = QDir::tempPath() + "/quensor-no-such-folder/deeper";
    EXPECT_FALSE(connection.open("Provider=SQLite;Data Source=" + folder + ";Initial Catalog=News"));
    EXPECT_NE(connection.lastError().number, 0);
    EXPECT_FALSE(QDir(folder).exists());
}

TEST(DbConnectionOpen, SqliteFileIsCreatedWhenMissing)
{
    QUENSOR_SCRATCH_DB(scratch, Engine::SQLite);
    ASSERT_FALSE(QFile::exists(scratch.sqliteFile()));
    DbConnection connection;
    ASSERT_TRUE(connection.open(scratch.connectText())) << text(connection.lastError().description);
    EXPECT_TRUE(QFile::exists(scratch.sqliteFile()));
}

TEST(DbConnectionOpen, LostServerConnectionIsToldApartAndReopens)
{
    QUENSOR_SCRATCH_DB(scratch, Engine::PostgreSQL);
    DbConnection connection, admin;
    ASSERT_TRUE(connection.open(scratch.connectText())) << text(connection.lastError().description);
    ASSERT_TRUE(admin.open(scratch.connectText())) << text(admin.lastError().description);
    const QVariantList pid = columnValues(connection, "SELECT pg_backend_pid()");
    ASSERT_EQ(pid.size(), 1);
    ASSERT_TRUE(admin.query("SELECT pg_terminate_backend(?)", {pid.first()}));

    EXPECT_FALSE(connection.query("SELECT 1"));
    EXPECT_TRUE(connection.isConnectionLost()) << text(connection.lastError().description);
    EXPECT_NE(connection.lastError().number, 0);

    // An ordinary failure is not a lost connection.
    ASSERT_TRUE(connection.reopen()) << text(connection.lastError().description);
    EXPECT_FALSE(connection.query("SELECT * FROM [NoSuchTable]"));
    EXPECT_FALSE(connection.isConnectionLost());
    EXPECT_EQ(columnValues(connection, "SELECT 1").value(0).toInt(), 1);
}

TEST(DbConnectionOpen, TwoProgramsMakingTheTextExtensionAtOnceBothOpen)
{
    QUENSOR_SCRATCH_DB(scratch, Engine::PostgreSQL);
    DbConnection first, watcher;
    ASSERT_TRUE(first.open(scratch.connectText())) << text(first.lastError().description);
    // Opened while the extension is there: opening later would itself wait for the first program.
    ASSERT_TRUE(watcher.open(scratch.connectText())) << text(watcher.lastError().description);
    // Back to a database without the extension, then one program makes it and has not committed yet.
    ASSERT_TRUE(first.executeNative("DROP EXTENSION citext"));
    ASSERT_TRUE(first.beginTransaction());
    ASSERT_TRUE(first.executeNative("CREATE EXTENSION citext"));

    bool secondOpened = false;
    QString secondError;
    std::thread second([&] {
        DbConnection connection;
        secondOpened = connection.open(scratch.connectText());
        secondError = connection.lastError().description;
    });
    // The second program's own CREATE waits for the first one's and is then refused with a duplicate key.
    // The first commits only once the second is seen waiting on its lock: committing earlier would let
    // the second find the extension made and never meet the race.
    const auto secondWaits = [&] {
        auto waiting = watcher.queryNative("SELECT 1 FROM pg_stat_activity WHERE datname = current_database() "
                                           "AND wait_event_type = 'Lock'");
        return waiting && !waiting->eof();
    };
    EXPECT_TRUE(testsupport::waitUntil(secondWaits, 60000)) << "the second program never waited for the first";
    EXPECT_TRUE(first.commitTransaction());
    second.join();
    EXPECT_TRUE(secondOpened) << text(secondError);
}

TEST(DbConnectionOpen, ServerDatabaseIsFoundWithoutRegardToCase)
{
    QUENSOR_SCRATCH_DB(scratch, Engine::PostgreSQL);
    for (const QString &asked : {scratch.name().toUpper(), scratch.name().left(3).toUpper() + scratch.name().mid(3)}) {
        DbConnection connection;
        ASSERT_TRUE(connection.open(scratch.serverText() + ";Initial Catalog=" + asked))
            << text(asked) << ": " << text(connection.lastError().description);
        EXPECT_EQ(columnValues(connection, "SELECT current_database()"), QVariantList{scratch.name()});
    }
    // A name that matches no database still fails.
    DbConnection missing;
    EXPECT_FALSE(missing.open(scratch.serverText() + ";Initial Catalog=" + scratch.name() + "_not_there"));
}

// An expression's value on SQLite has no declared type: a text is a date only in the exact stored form.
TEST(DbConnectionSqlite, AnExpressionsTextIsADateOnlyInTheStoredForm)
{
    QUENSOR_SCRATCH_DB(scratch, Engine::SQLite);
    DbConnection connection;
    ASSERT_TRUE(connection.open(scratch.connectText())) << text(connection.lastError().description);
    const struct
    {
        const char *value;
        bool date;
    } cases[] = {
        {"2026-03-04 05:06:07.089", true},  {"2026-03-04 05:06:07.089\n", true}, {"2026-03-04 05:06:07", false},
        {"2026-03-04", false},              {"2026-03-04T05:06:07.089", false},  {" 2026-03-04 05:06:07.089", false},
        {"2026-03-04 05:06:07.0891", false}, {"Story of 2026-03-04 05:06", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const QVariantList read = columnValues(connection, "SELECT ?", {QString::fromLatin1(c.value)});
        ASSERT_EQ(read.size(), 1);
        if (c.date) {
            ASSERT_EQ(read[0].typeId(), QMetaType::QDateTime);
            EXPECT_EQ(read[0].toDateTime(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC));
        } else {
            EXPECT_EQ(read[0].typeId(), QMetaType::QString);
            EXPECT_EQ(read[0].toString(), QString::fromLatin1(c.value));
        }
    }
}

// What the engine cannot wait for, nothing waits for: a connection whose recordset still holds an older
// view of the file cannot write once another program has written (waiting would never end, since the
// view is this thread's own), and its write fails at once rather than blocking the caller for the busy
// time-out. Once the recordset is closed the write goes through. A write that only meets another
// program's lock waits for it inside the engine.
TEST(DbConnectionBusy, AWriteBehindAnOpenReadFailsAtOnceAndAnotherProgramsLockIsWaitedFor)
{
    QUENSOR_SCRATCH_DB(scratch, Engine::SQLite);
    DbConnection connection;
    ASSERT_TRUE(connection.open(scratch.connectText())) << text(connection.lastError().description);
    ASSERT_TRUE(connection.executeNative("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)"));
    ASSERT_TRUE(connection.executeNative("INSERT INTO items (name) VALUES ('a'), ('b'), ('c')"));

    const auto otherProgram = [&](const QString &script) {
        QProcess python;
        python.start("python3", {"-c", script, scratch.sqliteFile()});
        return python.waitForFinished(60000) && python.exitCode() == 0;
    };
    std::optional<DbRecordset> open = connection.queryNative("SELECT id FROM items ORDER BY id");
    ASSERT_TRUE(open && !open->eof());
    ASSERT_TRUE(otherProgram("import sqlite3, sys\n"
                             "db = sqlite3.connect(sys.argv[1])\n"
                             "db.execute(\"INSERT INTO items (name) VALUES ('other')\")\n"
                             "db.commit()\n"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(connection.executeNative("INSERT INTO items (name) VALUES ('behind')"));
    EXPECT_LT(clock.elapsed(), DbDialect::busyTimeoutMs) << "the write waited for what nobody could give it";
    open.reset();
    EXPECT_TRUE(connection.executeNative("INSERT INTO items (name) VALUES ('after')")) << text(connection.lastError().description);

    // Another program holds the write lock until this write is seen waiting in the engine's busy wait
    // (the window thread asleep in a system sleep call), then lets go: the engine waits and goes on.
    const QString release = scratch.sqliteFile() + ".release";
    QProcess holder;
    holder.start("python3", {"-c",
                             "import os, sqlite3, sys, time\n"
                             "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                             "db.execute('BEGIN IMMEDIATE')\n"
                             "db.execute(\"INSERT INTO items (name) VALUES ('held')\")\n"
                             "print('holding', flush=True)\n"
                             "deadline = time.time() + 60\n"
                             "while not os.path.exists(sys.argv[2]) and time.time() < deadline:\n"
                             "    time.sleep(0.005)\n"
                             "db.execute('COMMIT')\n",
                             scratch.sqliteFile(), release});
    ASSERT_TRUE(holder.waitForReadyRead(60000));
    ASSERT_TRUE(holder.readLine().startsWith("holding"));
    std::atomic<bool> sawWait{false};
    std::thread watcher([&, writer = gettid(), releaseFile = release.toStdString()] {
        sawWait = waitUntilAsleep(writer, 60000);
        ::close(::open(releaseFile.c_str(), O_CREAT | O_WRONLY, 0644));
    });
    EXPECT_TRUE(connection.beginTransaction()) << text(connection.lastError().description);
    EXPECT_TRUE(connection.executeNative("INSERT INTO items (name) VALUES ('waited')"));
    EXPECT_TRUE(connection.commitTransaction()) << text(connection.lastError().description);
    watcher.join();
    EXPECT_TRUE(sawWait) << "the write never waited for the other program's lock";
    ASSERT_TRUE(holder.waitForFinished(60000));
    EXPECT_EQ(columnValues(connection, "SELECT name FROM items ORDER BY id"),
              (QVariantList{"a", "b", "c", "other", "after", "held", "waited"}));
}

class DbConnectionTest : public SqlEngineTest
{
};

TEST_P(DbConnectionTest, OpensClosesAndReopens)
{
    OPEN_SCRATCH(connection);
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(text(connection.provider()), testsupport::engineName(GetParam()));
    ASSERT_TRUE(makeTable(connection, "Items", itemColumns()));
    ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id]) VALUES (?)", {7}));

    connection.close();
    EXPECT_FALSE(connection.isOpen());
    EXPECT_FALSE(connection.execute("DELETE FROM [Items]"));
    EXPECT_EQ(connection.lastError().number, DbError::ObjectClosed);

    ASSERT_TRUE(connection.reopen()) << text(connection.lastError().description);
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Items]"), QVariantList{7});
}

TEST_P(DbConnectionTest, ExecutesWithParametersAndCountsRows)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Items", itemColumns()));
    for (int id = 1; id <= 3; ++id)
        ASSERT_EQ(connection.execute("INSERT INTO [Items] ([Id],[Name]) VALUES (?,?)", {id, QString("n%1").arg(id)}),
                  1);
    EXPECT_EQ(connection.execute("UPDATE [Items] SET [Note]=? WHERE [Id]>?", {"later", 1}), 2);
    EXPECT_EQ(connection.execute("UPDATE [Items] SET [Note]=? WHERE [Id]>?", {"none", 99}), 0);
    // A statement that changes nothing after one that did counts nothing.
    EXPECT_EQ(connection.execute("SELECT COUNT(*) FROM [Items]"), 0);
    EXPECT_EQ(connection.execute("DELETE FROM [Items] WHERE [Name]=?", {"n1"}), 1);

    // A value is never part of the statement: quotes and markers in it stay data.
    const QString tricky = "x'); DELETE FROM Items; -- ? :name";
    ASSERT_EQ(connection.execute("INSERT INTO [Items] ([Id],[Name]) VALUES (?,?)", {9, tricky}), 1);
    EXPECT_EQ(columnValues(connection, "SELECT [Name] FROM [Items] WHERE [Id]=?", {9}), QVariantList{tricky});
    EXPECT_EQ(columnValues(connection, "SELECT COUNT(*) FROM [Items]").value(0).toInt(), 3);

    // A misspelt name fails; it is never taken for a text.
    EXPECT_FALSE(connection.query("SELECT [Id] FROM [Items] WHERE [Nmae]='Name'"));
    EXPECT_FALSE(connection.execute("INSERT INTO [NoSuchTable] ([Id]) VALUES (?)", {1}));
    EXPECT_NE(connection.lastError().number, 0);
    EXPECT_FALSE(connection.lastError().description.isEmpty());
}

TEST_P(DbConnectionTest, RecordsetMovesForwardAndGivesNullAsNull)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Items", itemColumns()));
    ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id],[Name],[Note]) VALUES (?,?,?)", {1, "one", QVariant()}));
    ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id],[Name],[Note]) VALUES (?,?,?)", {2, "two", "note"}));

    auto rs = connection.query("SELECT [Id], [Name], [Note] FROM [Items] ORDER BY [Id]");
    ASSERT_TRUE(rs) << text(connection.lastError().description);
    EXPECT_TRUE(rs->isOpen());
    EXPECT_EQ(rs->fieldCount(), 3);
    EXPECT_EQ(rs->fieldIndex("NAME"), 1);
    EXPECT_EQ(rs->fieldNames().value(2).toLower(), QString("note"));
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value("id").toInt(), 1);
    EXPECT_EQ(rs->value(1).toString(), QString("one"));
    EXPECT_TRUE(rs->value("Note").isNull());
    EXPECT_FALSE(rs->value("Note").isValid());
    EXPECT_FALSE(rs->value("NoSuchField").isValid());
    EXPECT_TRUE(rs->moveNext());
    EXPECT_EQ(rs->value("ID").toInt(), 2);
    EXPECT_EQ(rs->value("note").toString(), QString("note"));
    EXPECT_FALSE(rs->moveNext());
    EXPECT_TRUE(rs->eof());
    EXPECT_FALSE(rs->value(0).isValid());
    rs->close();
    EXPECT_FALSE(rs->isOpen());

    auto empty = connection.query("SELECT [Id] FROM [Items] WHERE [Id] > ?", {5});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->eof());
    EXPECT_EQ(empty->fieldCount(), 1);
}

TEST_P(DbConnectionTest, RecordsetOutlivingItsConnectionReadsNothing)
{
    QUENSOR_SCRATCH_DB(scratch, GetParam());
    DbRecordset rs;
    {
        DbConnection connection;
        ASSERT_TRUE(connection.open(scratch.connectText())) << text(connection.lastError().description);
        ASSERT_TRUE(makeTable(connection, "Items", itemColumns()));
        for (int id = 1; id <= 3; ++id)
            ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id]) VALUES (?)", {id}));
        auto opened = connection.query("SELECT [Id] FROM [Items] ORDER BY [Id]");
        ASSERT_TRUE(opened);
        rs = std::move(*opened);
    }
    // Whatever it still gives, it must not crash.
    while (rs.moveNext())
        rs.value(0);
    rs.close();
    EXPECT_TRUE(rs.eof());
}

TEST_P(DbConnectionTest, TextRoundTripsWithoutLoss)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Items", itemColumns()));
    const QString texts[] = {"Zürich – Ærø “quoted” 東京", "O'Brien \\ back [bracket] 100%", "", QString()};
    int id = 0;
    for (const QString &value : texts)
        ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id],[Note]) VALUES (?,?)", {++id, value}));
    ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id],[Note]) VALUES (?,?)", {++id, QVariant()}));

    const QVariantList read = columnValues(connection, "SELECT [Note] FROM [Items] ORDER BY [Id]");
    ASSERT_EQ(read.size(), 5);
    EXPECT_EQ(read[0].toString(), texts[0]);
    EXPECT_EQ(read[1].toString(), texts[1]);
    // An empty text, even a null QString, is stored as the empty text; only an invalid QVariant is Null.
    EXPECT_FALSE(read[2].isNull());
    EXPECT_FALSE(read[3].isNull());
    EXPECT_EQ(read[3].toString(), QString(""));
    EXPECT_TRUE(read[4].isNull());
}

TEST_P(DbConnectionTest, TextComparesWithoutRegardToCase)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Items", itemColumns()));
    int id = 0;
    for (const char *name : {"cherry", "Banana", "apple", "50% off", "500 off"})
        ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id],[Name]) VALUES (?,?)", {++id, name}));

    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Items] WHERE [Name]='BANANA'"), QVariantList{2});
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Items] WHERE [Name]=?", {"APPLE"}), QVariantList{3});
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Items] WHERE [Name] LIKE 'CH%'"), QVariantList{1});
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Items] WHERE [Name] LIKE ?", {"%NAN%"}), QVariantList{2});
    EXPECT_EQ(columnValues(connection, "SELECT [Name] FROM [Items] WHERE [Id] <= 3 ORDER BY [Name]"),
              (QVariantList{"apple", "Banana", "cherry"}));
    // A % that is data: escaped for a bound pattern, or in the original server's [%] form in the text.
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Items] WHERE [Name] LIKE ?",
                           {DbDialect::escapeLike("50%") + "%"}),
              QVariantList{4});
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Items] WHERE [Name] LIKE '50[%]%'"), QVariantList{4});
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Items] WHERE [Name] LIKE ? + '[%]%'", {"50"}), QVariantList{4});
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Items] WHERE [Name] LIKE '50%' ORDER BY [Id]"),
              (QVariantList{4, 5}));
}

TEST_P(DbConnectionTest, DatesKeepTheirWallClockAndCompare)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Events", {{"Id", ado::adInteger, 0, false},
                                                 {"At", ado::adDBTimeStamp, 0, true},
                                                 {"Day", ado::adDate, 0, true}}));
    const QDateTime zero = DbDialect::zeroDate();
    const QDateTime early(QDate(1960, 5, 4), QTime(13, 14, 15, 678), Qt::UTC);
    // 02:30 on the last Sunday of March does not exist in central European local time.
    const QDateTime gap(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC);
    const QDateTime local(QDate(2024, 7, 1), QTime(12, 0), Qt::LocalTime);
    const QVariant values[] = {zero, early, gap, local, QVariant()};
    int id = 0;
    for (const QVariant &value : values)
        ASSERT_TRUE(connection.execute("INSERT INTO [Events] ([Id],[At],[Day]) VALUES (?,?,?)", {++id, value, value}))
            << text(connection.lastError().description);

    auto rs = connection.query("SELECT [At], [Day] FROM [Events] ORDER BY [Id]");
    ASSERT_TRUE(rs);
    for (const QVariant &value : values) {
        ASSERT_FALSE(rs->eof());
        for (int column = 0; column < 2; ++column) {
            SCOPED_TRACE(text(value.toDateTime().toString(Qt::ISODateWithMs)) + " column " + std::to_string(column));
            const QVariant read = rs->value(column);
            if (value.isNull()) {
                EXPECT_TRUE(read.isNull());
                continue;
            }
            ASSERT_EQ(read.typeId(), QMetaType::QDateTime);
            const QDateTime date = read.toDateTime();
            EXPECT_EQ(date.timeSpec(), Qt::UTC);
            // The stored wall clock, whatever time zone the bound value was marked with.
            EXPECT_EQ(date.date(), value.toDateTime().date());
            EXPECT_EQ(date.time(), value.toDateTime().time());
        }
        rs->moveNext();
    }

    // The zero date is a date like any other, apart from Null; comparisons are by date, not by text.
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Events] WHERE [At]=?", {zero}), QVariantList{1});
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Events] WHERE [At] IS NULL"), QVariantList{5});
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Events] WHERE [At] < ? ORDER BY [At]",
                           {QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)}),
              (QVariantList{1, 2}));
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Events] WHERE [At] < '19700101 00:00:00' ORDER BY [At]"),
              (QVariantList{1, 2}));
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Events] WHERE [At] IS NOT NULL ORDER BY [At] DESC"),
              (QVariantList{4, 3, 2, 1}));
    const QVariantList latest = columnValues(connection, "SELECT MAX([At]) FROM [Events]");
    ASSERT_EQ(latest.size(), 1);
    EXPECT_EQ(latest[0].toDateTime(), QDateTime(local.date(), local.time(), Qt::UTC));
}

TEST_P(DbConnectionTest, BooleansAreStoredAsOneAndZero)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Flags", {{"Id", ado::adInteger, 0, false}, {"On", ado::adBoolean, 0, false}}));
    ASSERT_TRUE(connection.execute("INSERT INTO [Flags] ([Id],[On]) VALUES (?,?)", {1, true}))
        << text(connection.lastError().description);
    ASSERT_TRUE(connection.execute("INSERT INTO [Flags] ([Id],[On]) VALUES (?,?)", {2, false}));
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Flags] WHERE [On]=?", {true}), QVariantList{1});
    const QVariantList read = columnValues(connection, "SELECT [On] FROM [Flags] ORDER BY [Id]");
    ASSERT_EQ(read.size(), 2);
    EXPECT_NE(read[0].typeId(), QMetaType::Bool);
    EXPECT_EQ(read[0].toInt(), 1);
    EXPECT_EQ(read[1].toInt(), 0);
}

TEST_P(DbConnectionTest, RolledBackTransactionLeavesNothingBehind)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Items", itemColumns()));
    {
        DbTransaction transaction(connection);
        ASSERT_TRUE(transaction.isActive());
        EXPECT_FALSE(connection.beginTransaction());   // one at a time
        ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id]) VALUES (?)", {1}));
        ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id]) VALUES (?)", {2}));
        // leaves the scope without commit
    }
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(columnValues(connection, "SELECT COUNT(*) FROM [Items]").value(0).toInt(), 0);

    ASSERT_TRUE(connection.beginTransaction());
    ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id]) VALUES (?)", {3}));
    ASSERT_TRUE(connection.rollbackTransaction());
    EXPECT_EQ(columnValues(connection, "SELECT COUNT(*) FROM [Items]").value(0).toInt(), 0);

    DbTransaction kept(connection);
    ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id]) VALUES (?)", {4}));
    ASSERT_TRUE(kept.commit());
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Items]"), QVariantList{4});
}

TEST_P(DbConnectionTest, FailingStatementLeavesTheTransactionGoing)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Items", itemColumns(), false, {{"Items$Main", {"Id"}, true, true}}));
    DbTransaction transaction(connection);
    ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id],[Name]) VALUES (?,?)", {1, "first"}));
    // The insert of an existing key fails, and the caller goes on to update instead.
    EXPECT_FALSE(connection.tryExecute("INSERT INTO [Items] ([Id],[Name]) VALUES (?,?)", {1, "again"}));
    EXPECT_FALSE(connection.isConnectionLost());
    EXPECT_EQ(connection.execute("UPDATE [Items] SET [Name]=? WHERE [Id]=?", {"again", 1}), 1)
        << text(connection.lastError().description);
    ASSERT_TRUE(transaction.commit()) << text(connection.lastError().description);
    EXPECT_EQ(columnValues(connection, "SELECT [Name] FROM [Items]"), QVariantList{"again"});
}

TEST_P(DbConnectionTest, FailingStatementRollsTheWholeUnitBack)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Items", itemColumns(), false, {{"Items$Main", {"Id"}, true, true}}));
    ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id],[Name]) VALUES (?,?)", {1, "kept"}));
    const bool done = connection.runAtomically([&] {
        return connection.execute("INSERT INTO [Items] ([Id],[Name]) VALUES (?,?)", {2, "second"})
            && connection.execute("INSERT INTO [Items] ([Id],[Name]) VALUES (?,?)", {1, "clash"});
    });
    EXPECT_FALSE(done);
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_NE(connection.lastError().number, 0);
    EXPECT_EQ(columnValues(connection, "SELECT [Name] FROM [Items] ORDER BY [Id]"), QVariantList{"kept"});
    // The same statements run again, prepared once, give the same answers.
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(connection.execute("INSERT INTO [Items] ([Id],[Name]) VALUES (?,?)", {1, "clash"}));
        EXPECT_EQ(columnValues(connection, "SELECT [Name] FROM [Items] WHERE [Id]=?", {1}), QVariantList{"kept"});
    }
}

TEST_P(DbConnectionTest, StatementsAlikeButForTheirMiddleEachGiveTheirOwnRows)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Items", itemColumns(), false, {{"Items$Main", {"Id"}, true, true}}));
    for (const int id : {1, 2, 3})
        ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id],[Name]) VALUES (?,?)", {id, QString("item %1").arg(id)}));
    // Long texts of one length whose first and last stretches are the same, a statement and a command each.
    const QString head = "SELECT [Name] AS [TheNameOfTheItemAsItIsStoredInTheTable] FROM [Items] WHERE [Id]=";
    const QString tail = " AND [Name] IS NOT NULL AND [Name] <> 'never the name of any row at all'";
    const QString update = "UPDATE [Items] SET [Name]=[Name] WHERE [Name] <> 'never the name of any row' AND [Id]";
    const QString updateTail = " AND [Id] IS NOT NULL AND [Name] IS NOT NULL AND [Name] <> 'nor this one either'";
    for (int round = 0; round < 3; ++round)
        for (const int id : {1, 2, 3}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(columnValues(connection, head + QString::number(id) + tail, {}),
                      QVariantList{QString("item %1").arg(id)});
            EXPECT_EQ(connection.execute(update + (id == 3 ? ">" : "=") + QString::number(id == 3 ? 0 : id)
                                             + updateTail),
                      id == 3 ? 3 : 1);
        }
}

// Values bound as parameters of their own (execute) and as the Qt driver binds them (query): each stored
// alike, and as it was given.
TEST_P(DbConnectionTest, EachValueIsStoredAlikeHoweverItIsBound)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Kinds", {{"Id", ado::adInteger, 0, false},
                                                {"Name", ado::adVarWChar, 250, true},
                                                {"Note", ado::adLongVarWChar, 0, true},
                                                {"At", ado::adDBTimeStamp, 0, true},
                                                {"Small", ado::adSmallInt, 0, true},
                                                {"Big", ado::adBigInt, 0, true},
                                                {"Ratio", ado::adDouble, 0, true}}));
    QString large;
    for (int i = 0; large.size() < 3 * 1024 * 1024; ++i)
        large += QString("Line %1: O'Brien \\ said \"?\" – Zürich 東京 😀\r\n").arg(i);
    struct Case
    {
        const char *what;
        const char *column;
        QVariant value;
        QVariant stored;
    };
    const QDateTime gap(QDate(2024, 3, 31), QTime(2, 30, 5, 123), Qt::UTC);
    const QDateTime local(QDate(2025, 10, 26), QTime(2, 59, 59, 999), Qt::LocalTime);
    const Case cases[] = {
        {"quotes", "Name", QString("O'Brien said \"no\" ''"), QString("O'Brien said \"no\" ''")},
        {"backslashes", "Note", QString("C:\\news\\n \\' \\\\ E'\\x41'"), QString("C:\\news\\n \\' \\\\ E'\\x41'")},
        {"control characters", "Note", QString("a\x01\x07\t\r\n\x1b\x1f z"), QString("a\x01\x07\t\r\n\x1b\x1f z")},
        {"marks in a value", "Name", QString("? $1 :name %s"), QString("? $1 :name %s")},
        {"empty text", "Name", QString(""), QString("")},
        {"null text", "Note", QString(), QString("")},
        {"Null", "Note", QVariant(), QVariant()},
        {"non-ASCII", "Name", QString("Zürich – Ærø “quoted” 東京 😀"), QString("Zürich – Ærø “quoted” 東京 😀")},
        {"large text", "Note", large, large},
        {"date", "At", gap, gap},
        {"local date", "At", local, QDateTime(local.date(), local.time(), Qt::UTC)},
        {"zero date", "At", DbDialect::zeroDate(), DbDialect::zeroDate()},
        {"no date", "At", QDateTime(), QVariant()},
        {"small whole number", "Small", QVariant::fromValue(qint16(-32768)), -32768},
        {"Boolean", "Small", true, 1},
        {"large whole number", "Big", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
        {"unsigned whole number", "Big", 4000000000u, Q_INT64_C(4000000000)},
        {"double", "Ratio", 0.1, 0.1},
        {"tiny double", "Ratio", -2.5e-300, -2.5e-300},
        {"whole double", "Ratio", 1e15, 1e15},
    };
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString insert = QString("INSERT INTO [Kinds] ([Id],[%1]) VALUES (?,?)").arg(c.column);
        ASSERT_EQ(connection.execute(insert, {++id, c.value}), 1) << text(connection.lastError().description);
        ASSERT_TRUE(connection.query(insert, {++id, c.value})) << text(connection.lastError().description);
        const QVariantList read =
            columnValues(connection, QString("SELECT [%1] FROM [Kinds] WHERE [Id] IN (?,?) ORDER BY [Id]").arg(c.column),
                         {id - 1, id});
        ASSERT_EQ(read.size(), 2);
        EXPECT_EQ(read[0].isNull(), read[1].isNull());
        EXPECT_EQ(read[0].isNull(), c.stored.isNull());
        if (c.stored.isNull())
            continue;
        switch (c.stored.typeId()) {
        case QMetaType::QDateTime:
            EXPECT_EQ(read[0].toDateTime(), c.stored.toDateTime());
            EXPECT_EQ(read[1].toDateTime(), c.stored.toDateTime());
            break;
        case QMetaType::Double:
            EXPECT_EQ(read[0].toDouble(), c.stored.toDouble());
            EXPECT_EQ(read[1].toDouble(), c.stored.toDouble());
            break;
        case QMetaType::QString:
            EXPECT_TRUE(read[0].toString() == c.stored.toString()) << text(read[0].toString().left(200));
            EXPECT_TRUE(read[1].toString() == c.stored.toString()) << text(read[1].toString().left(200));
            break;
        default:
            EXPECT_EQ(read[0].toLongLong(), c.stored.toLongLong());
            EXPECT_EQ(read[1].toLongLong(), c.stored.toLongLong());
        }
    }
    // The identity an insert gives back, on each engine's way of giving it.
    ASSERT_TRUE(makeTable(connection, "Numbered", {{"Reference", ado::adInteger, 0, false},
                                                   {"Name", ado::adVarWChar, 50, true}}, true));
    const QString returning = connection.dialect().returningClause("Reference");
    for (const int expected : {1, 2}) {
        const auto made = connection.queryNativeNumber("INSERT INTO numbered (name) VALUES (?)" + returning, {"row"});
        ASSERT_TRUE(made) << text(connection.lastError().description);
        EXPECT_EQ(returning.isEmpty() ? connection.dialect().lastInsertId(connection) : *made, expected);
    }
}

// A failure reads the same whichever way the values went: number, engine code, text and a unit to roll back.
TEST_P(DbConnectionTest, AFailureReadsAlikeHoweverTheValuesAreBound)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Items", itemColumns(), false, {{"Items$Main", {"Id"}, true, true}}));
    ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id],[Name]) VALUES (?,?)", {1, "kept"}));
    const QString clash = "INSERT INTO [Items] ([Id],[Name]) VALUES (?,?)";
    EXPECT_FALSE(connection.query(clash, {1, "again"}));
    const DbError literal = connection.lastError();
    EXPECT_FALSE(connection.execute(clash, {1, "again"}));
    const DbError bound = connection.lastError();
    EXPECT_NE(bound.number, 0);
    EXPECT_EQ(bound.number, literal.number);
    EXPECT_EQ(text(bound.nativeCode), text(literal.nativeCode));
    EXPECT_EQ(text(bound.description), text(literal.description));
    EXPECT_FALSE(bound.connectionLost);

    // A statement the engine refuses outright: the same number, code and message (the statement the
    // server quotes beneath it is the one it was sent).
    EXPECT_FALSE(connection.query("INSERT INTO [NoSuchTable] ([Id]) VALUES (?)", {1}));
    const DbError missingLiteral = connection.lastError();
    EXPECT_FALSE(connection.execute("INSERT INTO [NoSuchTable] ([Id]) VALUES (?)", {1}));
    EXPECT_EQ(connection.lastError().number, missingLiteral.number);
    EXPECT_EQ(text(connection.lastError().nativeCode), text(missingLiteral.nativeCode));
    EXPECT_EQ(text(connection.lastError().description.section('\n', 0, 0)),
              text(missingLiteral.description.section('\n', 0, 0)));
    // A mark inside a quoted text is text.
    EXPECT_EQ(connection.execute("INSERT INTO [Items] ([Id],[Name]) VALUES (?,'what?')", {3}), 1)
        << text(connection.lastError().description);
    EXPECT_EQ(columnValues(connection, "SELECT [Name] FROM [Items] WHERE [Id]=?", {3}), QVariantList{"what?"});

    // Inside a unit the failure leaves it to be rolled back, and nothing of it stays.
    EXPECT_FALSE(connection.runAtomically([&] {
        return connection.execute("INSERT INTO [Items] ([Id],[Name]) VALUES (?,?)", {4, "gone"})
            && connection.execute(clash, {1, "clash"});
    }));
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Items] ORDER BY [Id]"), (QVariantList{1, 3}));
}

// Statements whose text differs at every call still run, once more than the connection keeps and after a
// reopen (a new session, where the statements kept before are gone).
TEST_P(DbConnectionTest, StatementsOfEveryTextRunBeyondThoseKeptAndAfterAReopen)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Items", itemColumns()));
    for (int round = 0; round < 2; ++round) {
        for (int id = 1; id <= 300; ++id) {
            SCOPED_TRACE(id);
            const QString insert = QString("INSERT INTO [Items] ([Id],[Name]) VALUES (%1,?)").arg(id);
            ASSERT_EQ(connection.execute(insert, {QString("n%1").arg(id)}), 1) << text(connection.lastError().description);
        }
        EXPECT_EQ(connection.execute("DELETE FROM [Items] WHERE [Id] <= ?", {300}), 300);
        ASSERT_TRUE(connection.reopen()) << text(connection.lastError().description);
    }
}

TEST_P(DbConnectionTest, ReportsTheDatabaseSize)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Items", itemColumns()));
    const auto size = connection.databaseSize();
    ASSERT_TRUE(size) << text(connection.lastError().description);
    EXPECT_GT(*size, 0);
}

INSTANTIATE_FOR_ENGINES(DbConnectionTest);

// Once the program's end has begun, a statement that starts inside a transaction after the statements
// under way were stopped meets another session's row lock and fails at once as busy, rather than waiting
// out the lock time-out. The end cannot be undone in a process, so the case runs in a child of its own.
TEST(DbConnectionClosing, AStatementInATransactionAfterTheEndBeganWaitsForNoLock)
{
    QUENSOR_SCRATCH_DB(scratch, Engine::PostgreSQL);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [&] {
        DbConnection holder;
        DbConnection program;
        if (!holder.open(scratch.connectText()) || !program.open(scratch.connectText()))
            std::_Exit(2);
        if (!holder.executeNative("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)")
            || !holder.executeNative("INSERT INTO items VALUES (1, 'a'), (2, 'b')"))
            std::_Exit(3);
        // A third session's long statement shows when the end's stop of the statements under way has
        // come; a connection opened and closed after that waits for the stop's pass to be over.
        std::thread sleeping([&] {
            DbConnection sleeper;   // a connection belongs to the thread that opens it
            if (sleeper.open(scratch.connectText()))
                (void)sleeper.queryNative("SELECT pg_sleep(60)");
        });
        const QString sleeps = "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND datname = current_database()";
        if (!testsupport::waitUntil([&] { return columnValues(holder, sleeps) == QVariantList{1}; }, 60000))
            std::_Exit(9);
        if (!holder.beginTransaction() || !holder.executeNative("UPDATE items SET name = 'held' WHERE id = 1"))
            std::_Exit(4);
        if (!program.beginTransaction() || !program.executeNative("UPDATE items SET name = 'mine' WHERE id = 2"))
            std::_Exit(5);
        platform::DbClosing::Begin();
        sleeping.join();
        {
            DbConnection passOver;
            (void)passOver.open(scratch.connectText());
        }
        QElapsedTimer clock;
        clock.start();
        if (program.executeNative("UPDATE items SET name = 'mine' WHERE id = 1"))
            std::_Exit(6);
        if (program.lastError().number != DbError::Busy) {
            std::fprintf(stderr, "refused as: %s\n", qPrintable(program.lastError().description));
            std::_Exit(7);
        }
        std::_Exit(clock.elapsed() < DbDialect::busyTimeoutMs / 2 ? 0 : 8);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "")
        << "exit 6: the write went through; 7: it failed other than as busy; 8: it waited for the lock";
}
