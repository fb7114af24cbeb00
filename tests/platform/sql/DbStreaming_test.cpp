// A list's rows read as the engine finds them (queryStreaming): the same values as a whole read on both
// engines; on the server, pieces of a cursor, whose server work a cancel or a close ends, inside the
// caller's transaction or in a read-only one of its own.
#include "SqlTestSupport.h"
#include "WaitUntil.h"

#include "platform/sql/DbDialect.h"
#include "platform/sql/DbInterrupter.h"

#include <QDateTime>

#include <atomic>
#include <thread>

using namespace platform;

namespace {

class DbStreamingTest : public SqlEngineTest
{
};

// A slow statement on the server: each row after the first quick ones waits ms milliseconds, so that the
// whole result takes far longer than its first piece.
QString slowRows(int rows, int quick, int ms)
{
    return QStringLiteral("SELECT i FROM generate_series(1, %1) AS i "
                          "WHERE pg_sleep(CASE WHEN i > %2 THEN %3 ELSE 0 END) IS NOT NULL")
        .arg(rows)
        .arg(quick)
        .arg(ms / 1000.0);
}

// What a session of the server is doing: its state and the start of its statement.
QString activityOf(DbConnection &watcher, qint64 pid)
{
    auto rs = watcher.queryNative("SELECT state || ' ' || left(query, 5) FROM pg_stat_activity WHERE pid = ?", {pid});
    return rs && !rs->eof() ? rs->value(0).toString() : QString();
}

qint64 backendOf(DbConnection &connection)
{
    auto rs = connection.queryNative("SELECT pg_backend_pid()");
    return rs && !rs->eof() ? rs->value(0).toLongLong() : 0;
}

} // namespace

TEST_P(DbStreamingTest, AStreamingReadGivesTheValuesAndRowsOfAWholeRead)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Kinds", {{"Id", ado::adInteger, 0, false},
                                                {"Name", ado::adVarWChar, 250, true},
                                                {"Note", ado::adLongVarWChar, 0, true},
                                                {"At", ado::adDBTimeStamp, 0, true},
                                                {"Small", ado::adSmallInt, 0, true},
                                                {"Big", ado::adBigInt, 0, true},
                                                {"Ratio", ado::adDouble, 0, true},
                                                {"Flag", ado::adBoolean, 0, true}}));
    // More rows than any one piece of a server's cursor, each column's values and Null among them.
    constexpr int kRows = 5000;
    const QDateTime at(QDate(2024, 3, 31), QTime(2, 30, 5, 123), Qt::UTC);
    ASSERT_TRUE(connection.beginTransaction());
    for (int id = 1; id <= kRows; ++id) {
        const bool null = id % 7 == 0;
        const QVariantList values = {id,
                                     null ? QVariant() : QVariant(QStringLiteral("Zürich %1 'quoted' ?").arg(id)),
                                     null ? QVariant() : QVariant(QStringLiteral("line\r\n").repeated(id % 5)),
                                     null ? QVariant() : QVariant(at.addSecs(id)),
                                     null ? QVariant() : QVariant::fromValue(qint16(-id % 30000)),
                                     null ? QVariant() : QVariant(qint64(id) << 33),
                                     null ? QVariant() : QVariant(id / 8.0),
                                     null ? QVariant() : QVariant(id % 2 == 0)};
        ASSERT_TRUE(connection.execute("INSERT INTO [Kinds] ([Id],[Name],[Note],[At],[Small],[Big],[Ratio],[Flag]) "
                                       "VALUES (?,?,?,?,?,?,?,?)",
                                       values))
            << text(connection.lastError().description);
    }
    ASSERT_TRUE(connection.commitTransaction());

    struct Case
    {
        const char *what;
        QString sql;
        QVariantList values;
    };
    const Case cases[] = {
        {"every row and column", "SELECT * FROM [Kinds] ORDER BY [Id] DESC", {}},
        {"bound values and a pattern", "SELECT [Id],[Name],[At] FROM [Kinds] WHERE [Name] LIKE ? AND [Id]>? ORDER BY [Id]",
         {QStringLiteral("%zürich 1%"), 10}},
        {"nothing found", "SELECT [Id],[Name] FROM [Kinds] WHERE [Name]=?", {QStringLiteral("no such name")}},
        {"computed columns", "SELECT [Id], [Id]*2 AS [Twice], [Name] + '!' AS [Said], COUNT(*) OVER () AS [Rows] "
                             "FROM [Kinds] WHERE [Id]<=? ORDER BY [Id]",
         {3000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto whole = connection.query(c.sql, c.values);
        ASSERT_TRUE(whole) << text(connection.lastError().description);
        const QStringList names = whole->fieldNames();
        std::vector<QVariantList> expected;
        for (; !whole->eof(); whole->moveNext()) {
            QVariantList row;
            for (int column = 0; column < whole->fieldCount(); ++column)
                row << whole->value(column);
            expected.push_back(row);
        }
        whole.reset();

        auto streamed = connection.queryStreaming(c.sql, c.values);
        ASSERT_TRUE(streamed) << text(connection.lastError().description);
        EXPECT_EQ(streamed->fieldNames(), names);
        size_t row = 0;
        int pieceEnds = 0;
        for (; !streamed->eof(); streamed->moveNext(), ++row) {
            ASSERT_LT(row, expected.size());
            pieceEnds += streamed->pieceEnds() ? 1 : 0;
            for (int column = 0; column < streamed->fieldCount(); ++column) {
                const QVariant value = streamed->value(column);
                const QVariant &want = expected[row].at(column);
                ASSERT_EQ(value.isNull(), want.isNull()) << "row " << row << " column " << column;
                ASSERT_EQ(value.typeId(), want.typeId()) << "row " << row << " column " << column;
                ASSERT_TRUE(value == want) << "row " << row << " column " << column << ": "
                                           << text(value.toString()) << " read, " << text(want.toString()) << " whole";
            }
        }
        EXPECT_FALSE(streamed->failed());
        EXPECT_EQ(row, expected.size());
        if (GetParam() == testsupport::Engine::PostgreSQL && expected.size() > 50) {
            // The server hands the rows over in pieces, the first of 50.
            EXPECT_GE(pieceEnds, 2);
        } else if (GetParam() == testsupport::Engine::SQLite) {
            EXPECT_EQ(pieceEnds, 0) << "each step is its own row";
        }
    }
    // The connection goes on as before.
    EXPECT_EQ(columnValues(connection, "SELECT COUNT(*) FROM [Kinds]").value(0).toInt(), kRows);
}

TEST_P(DbStreamingTest, AStreamingRecordsetOutlivingItsConnectionReadsNothing)
{
    QUENSOR_SCRATCH_DB(scratch, GetParam());
    DbRecordset rs;
    {
        DbConnection connection;
        ASSERT_TRUE(connection.open(scratch.connectText())) << text(connection.lastError().description);
        ASSERT_TRUE(makeTable(connection, "Items", {{"Id", ado::adInteger, 0, false}}));
        for (int id = 1; id <= 300; ++id)
            ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id]) VALUES (?)", {id}));
        auto opened = connection.queryStreaming("SELECT [Id] FROM [Items] ORDER BY [Id]");
        ASSERT_TRUE(opened);
        rs = std::move(*opened);
    }
    // Whatever it still gives, it must not crash.
    while (rs.moveNext())
        rs.value(0);
    rs.close();
    EXPECT_TRUE(rs.eof());
}

// On the server: the first rows come while the rest are not yet made, and the close of the recordset
// ends the server's work and the cursor's own transaction.
TEST(DbStreamingServer, TheFirstRowsComeAPieceAtATimeAndTheCloseEndsTheServersWork)
{
    QUENSOR_SCRATCH_DB(scratch, testsupport::Engine::PostgreSQL);
    DbConnection reader;
    DbConnection watcher;
    ASSERT_TRUE(reader.open(scratch.connectText()) && watcher.open(scratch.connectText()));
    const qint64 pid = backendOf(reader);
    ASSERT_GT(pid, 0);
    // The whole result would take an hour to make; its first piece takes a moment.
    auto rs = reader.queryStreaming(slowRows(3600 * 1000, 0, 1));
    ASSERT_TRUE(rs) << text(reader.lastError().description);
    int read = 0;
    for (; !rs->eof() && !rs->pieceEnds(); rs->moveNext())
        ++read;
    EXPECT_EQ(read + 1, 50);
    EXPECT_EQ(rs->value(0).toInt(), 50);
    // Between two pieces the server does nothing for the read: it waits in the cursor's transaction.
    EXPECT_EQ(activityOf(watcher, pid), QStringLiteral("idle in transaction FETCH"));
    rs->close();
    EXPECT_EQ(activityOf(watcher, pid).section(' ', 0, 0), QStringLiteral("idle"));
    EXPECT_FALSE(reader.inTransaction());
    EXPECT_EQ(columnValues(reader, "SELECT COUNT(*) FROM generate_series(1, 3)").value(0).toInt(), 3);
}

TEST(DbStreamingServer, ACancelEndsThePieceUnderWayAndTheConnectionGoesOn)
{
    QUENSOR_SCRATCH_DB(scratch, testsupport::Engine::PostgreSQL);
    DbConnection watcher;
    ASSERT_TRUE(watcher.open(scratch.connectText()));
    std::atomic<qint64> pid = 0;
    std::atomic<DbInterrupter *> interrupter = nullptr;
    std::atomic<bool> stopped = false;
    std::atomic<bool> failed = false;
    std::atomic<bool> goesOn = false;
    std::thread thread([&] {
        DbConnection reader;
        if (!reader.open(scratch.connectText()))
            return;
        DbInterrupter stopper(reader);
        pid = backendOf(reader);
        // The first piece comes at once; the second alone would take some minutes.
        auto rs = reader.queryStreaming(slowRows(3600, 50, 1000));
        if (!rs)
            return;
        interrupter = &stopper;
        while (rs->moveNext()) {
        }
        failed = rs->failed();
        rs.reset();
        stopped = true;
        goesOn = columnValues(reader, "SELECT COUNT(*) FROM generate_series(1, 3)").value(0).toInt() == 3
            && !reader.inTransaction();
        stopper.detach();
    });
    // The first piece is there; the next one runs on the server.
    const bool fetching = testsupport::waitUntil(
        [&] { return interrupter.load() && activityOf(watcher, pid) == QStringLiteral("active FETCH"); }, 600000);
    EXPECT_TRUE(fetching) << text(activityOf(watcher, pid));
    if (interrupter.load())
        interrupter.load()->interrupt();
    thread.join();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(failed) << "the rows broke off";
    EXPECT_TRUE(goesOn);
    EXPECT_TRUE(testsupport::waitUntil([&] { return activityOf(watcher, pid).isEmpty(); }, 60000));
}

TEST(DbStreamingServer, InsideTheCallersTransactionTheReadSeesItsRowsAndLeavesItGoing)
{
    QUENSOR_SCRATCH_DB(scratch, testsupport::Engine::PostgreSQL);
    DbConnection connection;
    ASSERT_TRUE(connection.open(scratch.connectText()));
    ASSERT_TRUE(makeTable(connection, "Items", {{"Id", ado::adInteger, 0, false}}));
    ASSERT_TRUE(connection.beginTransaction());
    for (int id = 1; id <= 120; ++id)
        ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id]) VALUES (?)", {id}));
    {
        auto rs = connection.queryStreaming("SELECT [Id] FROM [Items] WHERE [Id]>? ORDER BY [Id]", {0});
        ASSERT_TRUE(rs) << text(connection.lastError().description);
        ASSERT_FALSE(rs->eof());
        EXPECT_EQ(rs->value(0).toInt(), 1);
        // Closed before its end: the cursor alone goes.
    }
    EXPECT_TRUE(connection.inTransaction());
    ASSERT_TRUE(connection.execute("INSERT INTO [Items] ([Id]) VALUES (?)", {121}));
    ASSERT_TRUE(connection.commitTransaction()) << text(connection.lastError().description);
    EXPECT_EQ(columnValues(connection, "SELECT COUNT(*) FROM [Items]").value(0).toInt(), 121);
}

INSTANTIATE_FOR_ENGINES(DbStreamingTest);
