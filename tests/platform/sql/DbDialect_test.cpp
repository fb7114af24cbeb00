/*
 * Checks that statements written for SQL Server do the same work on SQLite and PostgreSQL. The
 * TEST cases need no database: they compare translated statements, escaped patterns and date texts
 * with exact expected values. The TEST_P cases send T-SQL through a scratch connection, so
 * translation, parameter binding and the reading of results are exercised together. Each of those
 * creates its tables, fills them and then checks what the engine returns.
 */
#include "SqlTestSupport.h"

#include "platform/sql/DbDialect.h"

#include <QDateTime>

using namespace platform;

// The comparison is exact, spaces included. Bracketed names keep their case for SQLite but become
// lower case for PostgreSQL, where quoted names are case-sensitive; unquoted names stay as
// written. STUFF vanishes from the aggregation because it only cut the leading comma: ",10,20"
// became "10,20", while group_concat and string_agg put separators between values only. DELETE TOP
// picks its rows through rowid or ctid, since PostgreSQL has no LIMIT on DELETE and SQLite has it
// only in special builds.
TEST(DbDialectTranslate, TurnsTheOriginalServersStatementsIntoEachEngines)
{
    // Two rules the cases pin down. A + becomes || only where an operand is visibly text, such as
    // a literal or a CAST to a character type, so a + b stays an addition. A LIKE without its own
    // ESCAPE gets ESCAPE '\', which makes the backslash special: '50[%] a\b' turns into '50\%
    // a\\b', with the literal backslash doubled so that it still matches itself. With ESCAPE '!'
    // already there, the pattern is left alone.
    struct Case {
        const char *name;
        const char *tsql;
        const char *sqlite;
        const char *postgres;
    } cases[] = {
        {"brackets and TOP", "SELECT TOP 1 [Reference] FROM [Stories] ORDER BY [Reference] DESC;",
         R"(SELECT "Reference" FROM "Stories" ORDER BY "Reference" DESC LIMIT 1;)",
         R"(SELECT "reference" FROM "stories" ORDER BY "reference" DESC LIMIT 1;)"},
        {"TOP in a sub-select",
         "SELECT (SELECT TOP 1 M.Number FROM M WHERE M.Id = X.Id ORDER BY M.Pos ) AS C FROM X",
         "SELECT (SELECT M.Number FROM M WHERE M.Id = X.Id ORDER BY M.Pos LIMIT 1 ) AS C FROM X",
         "SELECT (SELECT M.Number FROM M WHERE M.Id = X.Id ORDER BY M.Pos LIMIT 1 ) AS C FROM X"},
        {"the UTC clock and the local clock", "SELECT GETUTCDATE(), GetDate()",
         "SELECT strftime('%Y-%m-%d %H:%M:%f', 'now'), strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')",
         "SELECT (statement_timestamp() AT TIME ZONE 'UTC'), CAST(statement_timestamp() AS timestamp)"},
        {"ordered string aggregation",
         "SELECT STUFF((SELECT CAST(',' as varchar(max)) + A.HDReference FROM StoriesAudio A "
         "WHERE A.StoryReference = Stories.Reference ORDER BY A.Position FOR XML PATH('')), 1, 1, '') AS L FROM Stories",
         "SELECT (SELECT group_concat(agg_value, ',') FROM (SELECT A.HDReference AS agg_value FROM StoriesAudio A "
         "WHERE A.StoryReference = Stories.Reference ORDER BY A.Position)) AS L FROM Stories",
         "SELECT (SELECT CAST(string_agg(CAST(A.HDReference AS text), ',' ORDER BY A.Position) AS citext) "
         "FROM StoriesAudio A WHERE A.StoryReference = Stories.Reference) AS L FROM Stories"},
        {"a STUFF that is no aggregation stays", "SELECT STUFF('abc', 1, 1, '')", "SELECT STUFF('abc', 1, 1, '')",
         "SELECT STUFF('abc', 1, 1, '')"},
        {"NONCLUSTERED index with INCLUDE and options",
         "CREATE NONCLUSTERED INDEX Audio$AudioListDisplay ON [Audio] ([Created] DESC, [Category] ASC) "
         "INCLUDE ([Reference], [Title]) WITH (SORT_IN_TEMPDB = OFF, DROP_EXISTING = OFF, ONLINE = OFF) ON [PRIMARY]",
         R"(CREATE INDEX Audio$AudioListDisplay ON "Audio" ("Created" DESC, "Category" ASC))",
         R"(CREATE INDEX Audio$AudioListDisplay ON "audio" ("created" DESC, "category" ASC))"},
        {"index on a dbo table",
         "CREATE NONCLUSTERED INDEX [S$Pos] ON [dbo].[S] ([Ref] ASC, [position] ASC) INCLUDE ([File]) ON [PRIMARY]",
         R"(CREATE INDEX "S$Pos" ON "S" ("Ref" ASC, "position" ASC))",
         R"(CREATE INDEX "s$pos" ON "s" ("ref" ASC, "position" ASC))"},
        {"+ beside a text joins texts", "SELECT * FROM R WHERE (','+[HDReferences]+',' LIKE '%,123,%') AND a + b > 1",
         R"(SELECT * FROM R WHERE (','||"HDReferences"||',' LIKE '%,123,%' ESCAPE '\') AND a + b > 1)",
         R"(SELECT * FROM R WHERE (','||"hdreferences"||',' LIKE '%,123,%' ESCAPE '\') AND a + b > 1)"},
        {"LIKE keeps the original escapes", "SELECT 1 FROM T WHERE A LIKE '50[%] a\\b' OR A LIKE ? OR A LIKE ? ESCAPE '!'",
         R"(SELECT 1 FROM T WHERE A LIKE '50\% a\\b' ESCAPE '\' OR A LIKE ? ESCAPE '\' OR A LIKE ? ESCAPE '!')",
         R"(SELECT 1 FROM T WHERE A LIKE '50\% a\\b' ESCAPE '\' OR A LIKE ? ESCAPE '\' OR A LIKE ? ESCAPE '!')"},
        {"LIKE with a pattern built from parts", "SELECT 1 FROM T WHERE A LIKE '%' + ? + '[_]%' AND B = 1",
         R"(SELECT 1 FROM T WHERE A LIKE '%' || ? || '\_%' ESCAPE '\' AND B = 1)",
         R"(SELECT 1 FROM T WHERE A LIKE '%' || ? || '\_%' ESCAPE '\' AND B = 1)"},
        {"qualified columns to set", "UPDATE Description SET Description.LastAccessed = ?, Description.Software = ? "
                                     "WHERE (Description.SubType=0)",
         "UPDATE Description SET LastAccessed = ?, Software = ? WHERE (Description.SubType=0)",
         "UPDATE Description SET LastAccessed = ?, Software = ? WHERE (Description.SubType=0)"},
        {"limited delete with DATEADD", "DELETE TOP (500) FROM H WHERE At <= DATEADD(dy, -1, GETUTCDATE())",
         "DELETE FROM H WHERE rowid IN (SELECT rowid FROM H WHERE At <= strftime('%Y-%m-%d %H:%M:%f', "
         "strftime('%Y-%m-%d %H:%M:%f', 'now'), (-1) || ' days') LIMIT 500)",
         "DELETE FROM H WHERE ctid IN (SELECT ctid FROM H WHERE At <= (CAST((statement_timestamp() AT TIME ZONE "
         "'UTC') AS timestamp) + (-1) * INTERVAL '1 day') LIMIT 500)"},
        {"ISNULL, LEN, N'' and a date literal",
         "SELECT ISNULL([Title], N'') FROM S WHERE KillDate < '20240101 09:05:03' AND LEN(Title) > 0",
         R"(SELECT COALESCE("Title", '') FROM S WHERE KillDate < '2024-01-01 09:05:03.000' AND LENGTH(Title) > 0)",
         R"(SELECT COALESCE("title", '') FROM S WHERE KillDate < '2024-01-01 09:05:03.000' AND LENGTH(Title) > 0)"},
        {"CAST types", "SELECT CAST(x AS nvarchar(20)) + CAST(y AS varchar(max)), CAST(z AS datetime) FROM t",
         "SELECT CAST(x AS nvarchar(20)) || CAST(y AS TEXT), CAST(z AS TEXT) FROM t",
         "SELECT CAST(x AS varchar(20)) || CAST(y AS text), CAST(z AS timestamp(3)) FROM t"},
        {"text inside quotes is left alone", "SELECT '[x] TOP 1 GETDATE() + ?' FROM [T]",
         R"(SELECT '[x] TOP 1 GETDATE() + ?' FROM "T")", R"(SELECT '[x] TOP 1 GETDATE() + ?' FROM "t")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &[engine, expected] : {std::pair{DbEngine::SQLite, c.sqlite}, {DbEngine::PostgreSQL, c.postgres}}) {
            // The dialect is looked up by engine alone, so PostgreSQL's texts are checked without
            // a server.
            const DbDialect &dialect = DbDialect::forEngine(engine);
            const QString once = dialect.translate(c.tsql);
            EXPECT_EQ(text(once), std::string(expected)) << dialect.providerName().toStdString();
            // Translation must leave its own output unchanged, so a statement that passes through
            // twice stays correct. A second pass must not, for example, double the backslashes of
            // a\\b again or add another ESCAPE or LIMIT.
            EXPECT_EQ(dialect.translate(once), once) << "translated twice on " << dialect.providerName().toStdString();
        }
    }
}

// The escape character here has to be the one translate() names in the ESCAPE '\' it adds after
// LIKE ?. If the two differed, a bound pattern would treat % and _ from a search text as
// wildcards.
TEST(DbDialectTranslate, EscapesLikePatterns)
{
    // The C++ literals double each backslash: the real input is the 7 characters 50%_a\b and the
    // result the 10 characters 50\%\_a\\b. The backslash itself is escaped too, or it would
    // swallow the character after it.
    EXPECT_EQ(DbDialect::escapeLike("50%_a\\b"), QString("50\\%\\_a\\\\b"));
    EXPECT_EQ(DbDialect::escapeLike("plain"), QString("plain"));
}

// Adds nothing to its base; its own name gives the engine tests below a suite that can be
// instantiated separately.
class DbDialectTest : public SqlEngineTest
{
};

// The statement that lists stories with their audio, as the story list runs it.
TEST(DbDialectDates, ReadsTheStoredFormsAndNothingElse)
{
    // Builds the expected values in UTC, so the results don't depend on the time zone of the
    // machine running the tests.
    const auto utc = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    // Fields need their full width, and an hour needs its minutes. A fraction is read as decimal
    // digits, not as a count of milliseconds: .5 is 500 ms, .12 is 120 ms and .123456 gives 123
    // ms. An offset is subtracted: 05:06:07+02 is 03:06:07, 05:06:07.25-05:30 is 10:36:07.250, and
    // 00:30+01 falls on the day before.
    struct Case
    {
        const char *text;
        QDateTime expected;   // invalid: no date
    } cases[] = {
        {"2026-03-04 05:06:07.089", utc(2026, 3, 4, 5, 6, 7, 89)},
        {"2026-03-04T05:06:07", utc(2026, 3, 4, 5, 6, 7)},
        {"2026-03-04 05:06", utc(2026, 3, 4, 5, 6)},
        {"2026-03-04", utc(2026, 3, 4)},
        {"  2026-03-04 05:06:07.5\r\n", utc(2026, 3, 4, 5, 6, 7, 500)},
        {"2026-03-04 05:06:07.12", utc(2026, 3, 4, 5, 6, 7, 120)},
        {"2026-03-04 05:06:07.123456", utc(2026, 3, 4, 5, 6, 7, 123)},
        {"1899-12-30 00:00:00", utc(1899, 12, 30)},
        // An offset names the instant, given in UTC.
        {"2026-03-04 05:06:07Z", utc(2026, 3, 4, 5, 6, 7)},
        {"2026-03-04 05:06:07+02", utc(2026, 3, 4, 3, 6, 7)},
        {"2026-03-04 05:06:07.25-05:30", utc(2026, 3, 4, 10, 36, 7, 250)},
        {"2026-03-04 05:06:07 +0130", utc(2026, 3, 4, 3, 36, 7)},
        {"2026-03-04 00:30:00+01", utc(2026, 3, 3, 23, 30)},
        {"2026-03-04Z", utc(2026, 3, 4)},
        {"2026-03-04 \t+01:00", utc(2026, 3, 3, 23)},
        // Not dates: the text stays text.
        {"", {}},
        {"2026-3-04", {}},
        {"2026-03-04 5:06", {}},
        {"2026-03-04 05", {}},
        {"2026-03-04 05:06:7", {}},
        {"2026-03-04 05:06:07.", {}},
        {"2026-03-04 05:06:07x", {}},
        {"2026-03-04 05:06:07+1", {}},
        {"2026-03-04 05:06:07+01:", {}},
        {"2026-03-04 05:06:07+01:3", {}},
        {"2026-03-04 05:06:07+01:300", {}},
        {"2026-03-04 05:06:07z", {}},
        {"2026-02-30", {}},
        {"2026-03-04 24:00:00", {}},
        {"2026-03-04 05:60", {}},
        {"2026/03/04", {}},
        {"Story number 12 of the day", {}},
        {"\u0662\u0660\u0662\u0666-03-04", {}},   // digits of another script
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Decoding as UTF-8 matters for the last case: its digits must arrive as real non-ASCII
        // digits, which a general Unicode digit test would accept.
        const QDateTime read = DbDialect::dateFromText(QString::fromUtf8(c.text));
        EXPECT_EQ(read.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(read, c.expected);
            // QDateTime's == compares instants, so a local time for the same moment would pass the
            // line above. This pins the result to UTC.
            EXPECT_EQ(read.timeSpec(), Qt::UTC);
        }
    }
    // What the data layer stores reads back as it was.
    const QDateTime stored = utc(2026, 10, 25, 1, 30, 0, 7);
    // The 7 ms must be stored as .007, because .7 would read back as 700 ms. On this date clocks
    // in much of Europe go back an hour, so a detour through local time could shift the value.
    EXPECT_EQ(DbDialect::dateFromText(DbDialect::dateText(stored)), stored);
}

// Years outside four digits and invalid values must match Qt's formatting as well, whatever Qt
// makes of them.
TEST(DbDialectDates, StoredTextIsQtsFormOfTheWallClock)
{
    const struct Case {
        const char *name;
        // Only the date and time fields count, not the instant: the local 10:20:30.400 is written
        // as it stands, without conversion to UTC.
        QDateTime value;
    } cases[] = {
        {"an ordinary moment", QDateTime(QDate(2026, 12, 17), QTime(20, 41, 5, 123), Qt::UTC)},
        {"midnight, no milliseconds", QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC)},
        {"the last millisecond of a year", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)},
        {"single digits everywhere", QDateTime(QDate(2001, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)},
        {"the zero date", QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)},
        {"the first year", QDateTime(QDate(1, 1, 1), QTime(12, 0), Qt::UTC)},
        {"a year of three digits", QDateTime(QDate(999, 6, 15), QTime(8, 30, 0, 50), Qt::UTC)},
        {"the last year of four digits", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)},
        {"a year of five digits", QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)},
        {"before the first year", QDateTime(QDate(-5, 3, 1), QTime(1, 2, 3), Qt::UTC)},
        {"a local time keeps its own fields", QDateTime(QDate(2026, 3, 29), QTime(10, 20, 30, 400), Qt::LocalTime)},
        {"no date at all", QDateTime()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // For an invalid value both toString calls give an empty string, so the expected text is a
        // single space, not an empty one.
        EXPECT_EQ(DbDialect::dateText(c.value),
                  c.value.date().toString("yyyy-MM-dd") + " " + c.value.time().toString("HH:mm:ss.zzz"));
    }
}

// Covers the aggregation rewrite on real rows, where order and NULL depend on the engine and not
// just on the text of the statement.
TEST_P(DbDialectTest, AggregatedListKeepsItsOrderAndIsNullWhenEmpty)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Stories", {{"Reference", ado::adInteger, 0, false},
                                                  {"Title", ado::adVarWChar, 254, true}}, true));
    ASSERT_TRUE(makeTable(connection, "StoriesAudio", {{"StoryReference", ado::adInteger, 0, false},
                                                       {"Position", ado::adSmallInt, 0, false},
                                                       {"HDReference", ado::adVarWChar, 254, false}}));
    // The inserts give no Reference, so the table must number its rows itself. The links below
    // count on "with audio" being story 1.
    for (const char *title : {"with audio", "without audio"})
        ASSERT_TRUE(connection.execute("INSERT INTO [Stories] ([Title]) VALUES (?)", {title}));
    // Inserted in the order 3, 1, 2, so a lost ORDER BY could show up as "30,10,20". Story 2 gets
    // no links.
    const QVariantList links[] = {{1, 3, "30"}, {1, 1, "10"}, {1, 2, "20"}};
    for (const QVariantList &link : links)
        ASSERT_TRUE(connection.execute(
            "INSERT INTO [StoriesAudio] ([StoryReference],[Position],[HDReference]) VALUES (?,?,?)", link));

    // The uneven spacing and the mix of A and a are part of the test: the rewrite must still
    // recognise the aggregation. The text has no ORDER BY of its own at the end and no semicolon,
    // so it can be extended or wrapped as a sub-select. In the wrapped query the list becomes
    // ',10,20,30,', which contains ',20,'; the outer commas keep 20 from matching inside 120.
    const QString display =
        "SELECT [Reference],[Title],STUFF(    (      SELECT CAST(',' as varchar(max)) + A.HDReference      "
        "FROM StoriesAudio A      WHERE a.StoryReference = Stories.Reference      ORDER BY A.Position      "
        "FOR XML PATH('')    ), 1, 1, '') AS HDReferences FROM Stories";
    auto rs = connection.query(display + " ORDER BY [Reference]");
    ASSERT_TRUE(rs) << text(connection.lastError().description);
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value("HDReferences").toString(), QString("10,20,30"));
    ASSERT_TRUE(rs->moveNext());
    // Aggregating no rows gives NULL on both engines, as the T-SQL form does, so a story without
    // audio must not come back as an empty string.
    EXPECT_TRUE(rs->value("HDReferences").isNull());

    // A condition on the list stands outside it.
    EXPECT_EQ(columnValues(connection, "SELECT * FROM (" + display + ") AS RES WHERE (','+[HDReferences]+',' LIKE '%,20,%')"),
              QVariantList{1});
}

TEST_P(DbDialectTest, ClockAndDateArithmeticWorkOnStoredDates)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "EditHistory", {{"Reference", ado::adInteger, 0, false},
                                                      {"ActionDate", ado::adDBTimeStamp, 0, true}}, true));
    // One reading of the clock serves all rows, so their ages differ by exact hours.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime nowWall(now.date(), now.time(), Qt::UTC);
    // No age lies near the limits of 2 hours and 1 day used below, so a few minutes between this
    // clock and the engine's change no count.
    for (int hoursAgo : {1, 30, 50, 72, 100})
        ASSERT_TRUE(connection.execute("INSERT INTO [EditHistory] ([ActionDate]) VALUES (?)",
                                       {nowWall.addSecs(-3600 * hoursAgo)}));

    const QVariantList clock = columnValues(connection, "SELECT GETUTCDATE()");
    ASSERT_EQ(clock.size(), 1);
    // On SQLite the translated clock is strftime text, so a QDateTime here also shows that the
    // text was turned back into a date on reading.
    ASSERT_EQ(clock[0].typeId(), QMetaType::QDateTime);
    // The engine's UTC clock, not its local one: within minutes of this machine's UTC time.
    EXPECT_LT(qAbs(clock[0].toDateTime().secsTo(nowWall)), 600);

    // SQLite compares texts here. That orders by time only while stored dates have the same
    // fixed-width layout, largest unit first, as the strftime result.
    const QString older = "[ActionDate] <= DATEADD(dy, -1, GETUTCDATE())";
    // The rows of 30, 50, 72 and 100 hours ago qualify. value(0) yields 0 for an empty list, so a
    // failed query fails the check instead of crashing.
    EXPECT_EQ(columnValues(connection, "SELECT COUNT(*) FROM [EditHistory] WHERE " + older).value(0).toInt(), 4);
    // Here the date is a bound parameter inside DATEADD instead of the engine's clock. Only the
    // row of one hour ago is newer than two hours.
    EXPECT_EQ(columnValues(connection, "SELECT COUNT(*) FROM [EditHistory] WHERE [ActionDate] > DATEADD(hour, -2, ?)",
                           {nowWall})
                  .value(0)
                  .toInt(),
              1);
    // Deleting in batches: at most the limit each time, until none is left.
    EXPECT_EQ(connection.execute("DELETE TOP (3) FROM [EditHistory] WHERE " + older), 3);
    // Four rows qualify, so the batches delete 3, then 1, then 0; a caller can stop at the first
    // 0.
    EXPECT_EQ(connection.execute("DELETE TOP (3) FROM [EditHistory] WHERE " + older), 1);
    EXPECT_EQ(connection.execute("DELETE TOP (3) FROM [EditHistory] WHERE " + older), 0);
    // The row of one hour ago must survive, which shows that the condition moved into the
    // sub-select along with the limit.
    EXPECT_EQ(columnValues(connection, "SELECT COUNT(*) FROM [EditHistory]").value(0).toInt(), 1);
}

TEST_P(DbDialectTest, OriginalIndexStatementMakesAnIndexFoundByName)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "StoryAttachments", {{"Reference", ado::adInteger, 0, false},
                                                           {"StoryReference", ado::adInteger, 0, false},
                                                           {"Position", ado::adInteger, 0, false},
                                                           {"ImageFilename", ado::adVarWChar, 254, true}}, true));
    // [position] differs in case from the column created as Position, and INCLUDE, WITH and ON
    // [PRIMARY] have to be dropped for either engine to accept the statement.
    const QString statement =
        "CREATE NONCLUSTERED INDEX [StoryAttachments$StoryReferencePosition] ON [dbo].[StoryAttachments] "
        "([StoryReference] ASC, [position] ASC) INCLUDE ([ImageFilename]) "
        "WITH (SORT_IN_TEMPDB = OFF, DROP_EXISTING = OFF, ONLINE = OFF) ON [PRIMARY]";
    ASSERT_TRUE(connection.execute(statement)) << text(connection.lastError().description);
    // The translated name is lower case on PostgreSQL but keeps its capitals on SQLite, so the
    // lookup has to find both from the same arguments.
    const auto index = DbCatalog(connection).findIndex("storyattachments", "StoryAttachments$StoryReferencePosition");
    ASSERT_TRUE(index);
    // Lower-cased because the engines may report names in different case. ImageFilename must be
    // absent: INCLUDE columns don't become key columns.
    EXPECT_EQ(index->columns.join(",").toLower(), QString("storyreference,position"));
    EXPECT_FALSE(index->unique);
    // Run again, as every validation does: it fails, and the failure is only a result.
    EXPECT_FALSE(connection.execute(statement));
    // The translation adds no IF NOT EXISTS, so the repeat reaches the engine as a plain CREATE
    // INDEX, and its error number must remain readable afterwards.
    EXPECT_NE(connection.lastError().number, 0);
}

// TEST_P bodies run only through an instantiation; without this line the database tests above
// would run on no engine.
INSTANTIATE_FOR_ENGINES(DbDialectTest);
