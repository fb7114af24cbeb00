/*
 * Checks how a row writer turns values set by column name into inserts, updates and upserts. Apart
 * from the name matching, which needs no database, a test fills a writer with setValue, calls a
 * writing method, then compares its result and mostly also the rows read back. That result is
 * either empty, which means failure, or a number, so a held 0 is still a success and differs from
 * an empty result.
 */
#include "SqlTestSupport.h"

#include "platform/sql/DbDialect.h"
#include "platform/sql/DbRowWriter.h"

#include <QDateTime>

using namespace platform;

namespace {

// The true after the columns makes the first one, Reference, the identity, so tests leave it out
// of an insert and expect 1, 2 and so on from a fresh table.
bool makeBulletins(DbConnection &connection)
{
    return makeTable(connection, "Bulletins",
                     {{"Reference", ado::adInteger, 0, false}, {"Title", ado::adVarWChar, 254, true},
                      {"Created", ado::adDBTimeStamp, 0, true}, {"Locked", ado::adSmallInt, 0, true}},
                     true, {{"Bulletins$Main", {"Reference"}, true, true}});
}

} // namespace

TEST(DbRowWriterNames, AColumnSetAgainIsTheSameColumnExactlyWhereQtsComparisonSaysSo)
{
    // The pairs aim at shortcuts in a name lookup: equal length and ends with another middle, a
    // name that begins another, a letter whose other case has a different UTF-8 length, and
    // surrogate pairs that fold only as whole code points.
    const struct Case {
        const char *name;
        QString first;
        QString second;
    } cases[] = {
        {"the same name", "Title", "Title"},
        {"other letter case", "WebBodyShort", "WEBBODYSHORT"},
        {"case at the ends only", "title", "TitlE"},
        {"same length and ends, other middle", "WebTitleSoundEx", "WebBodyXSoundEx"},
        {"a prefix", "Body", "BodyShort"},
        {"accented letters in other case", QString::fromUtf8("Ämter"), QString::fromUtf8("äMTER")},
        {"the Kelvin sign folds to k", QString::fromUtf8("\u212Aey"), "key"},
        {"letters outside the basic plane in other case", QString::fromUtf8("\U00010400x\U00010401"),
         QString::fromUtf8("\U00010428X\U00010429")},
        {"one letter", "a", "A"},
        {"an empty name", "", ""},
    };
    // Setting and reading values stays within the row, so the connection is never opened.
    DbConnection unopened;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbRowWriter row(unopened, "Stories");
        // Other columns go in first, so the lookup has to pass over names that do not match.
        for (const char *filler : {"Reference", "Category", "Priority"})
            row.setValue(filler, 0);
        row.setValue(c.first, 1);
        row.setValue(c.second, 2);
        // Qt's own comparison decides the expectation. For title and TitlE the second set replaces
        // the first and both names read 2; for Body and BodyShort they stay apart and read 1 and
        // 2.
        const bool same = c.first.compare(c.second, Qt::CaseInsensitive) == 0;
        EXPECT_EQ(row.value(c.first).toInt(), same ? 2 : 1);
        EXPECT_EQ(row.value(c.second).toInt(), 2);
        EXPECT_EQ(row.value("PRIORITY").toInt(), 0);
    }
}

// The empty class gives these cases a suite name of their own; the engine comes from the base
// class through GetParam, which OPEN_SCRATCH uses.
class DbRowWriterTest : public SqlEngineTest
{
};

TEST_P(DbRowWriterTest, InsertGivesTheIdentityTheDatabaseMade)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeBulletins(connection));
    const QDateTime created(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    DbRowWriter row(connection, "bulletins");
    row.setValue("Title", "Morning");
    row.setValue("created", created);
    row.setValue("Locked", true);
    EXPECT_EQ(row.insert(), 1) << text(connection.lastError().description);
    // The writer keeps its values after an insert, so Created and Locked go into the second row as
    // well, as the read below confirms.
    row.setValue("TITLE", "Evening");   // the same field, set again
    EXPECT_EQ(row.insert(), 2);

    auto rs = connection.query("SELECT * FROM [Bulletins] WHERE [Reference]=?", {2});
    ASSERT_TRUE(rs && !rs->eof());
    EXPECT_EQ(rs->value("Title").toString(), QString("Evening"));
    EXPECT_EQ(rs->value("Created").toDateTime(), created);
    EXPECT_EQ(rs->value("Locked").toInt(), 1);

    ASSERT_TRUE(makeTable(connection, "Plain", {{"A", ado::adInteger, 0, true}}));
    DbRowWriter plain(connection, "Plain");
    plain.setValue("A", 5);
    EXPECT_EQ(plain.insert(), 0);   // no identity to give back

    // An unknown column is refused only when the statement is made or run, not by setValue, and
    // the connection then carries the error.
    DbRowWriter wrong(connection, "Bulletins");
    wrong.setValue("NoSuchColumn", 1);
    EXPECT_FALSE(wrong.insert());
    EXPECT_NE(connection.lastError().number, 0);
}

TEST_P(DbRowWriterTest, UpdateChangesOnlyTheRowOfItsKey)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeBulletins(connection));
    for (const char *title : {"one", "two"}) {
        DbRowWriter row(connection, "Bulletins");
        row.setValue("Title", title);
        ASSERT_TRUE(row.insert());
    }
    DbRowWriter change(connection, "Bulletins");
    // Reference serves as the key here: update finds the row by it and changes the other columns
    // set. The null variant stands for a database Null in Locked.
    change.setValue("Reference", 2);
    change.setValue("Title", "two, changed");
    change.setValue("Locked", QVariant());
    EXPECT_EQ(change.update({"Reference"}), 1);
    EXPECT_EQ(columnValues(connection, "SELECT [Title] FROM [Bulletins] ORDER BY [Reference]"),
              (QVariantList{"one", "two, changed"}));

    // No row has this key. The statement itself succeeds, so the result holds 0 instead of being
    // empty.
    change.setValue("Reference", 99);
    EXPECT_EQ(change.update({"Reference"}), 0);

    // A key column that was never given a value makes update fail with InvalidArgument, as there
    // is nothing to pick the row by.
    DbRowWriter keyless(connection, "Bulletins");
    keyless.setValue("Title", "x");
    EXPECT_FALSE(keyless.update({"Reference"}));
    EXPECT_EQ(connection.lastError().number, DbError::InvalidArgument);
}

// A column with an update expression: an insert writes its value, an update the expression over the
// stored row, its own values bound between the other columns'.
TEST_P(DbRowWriterTest, AnUpdateExpressionWorksOnTheStoredValue)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeBulletins(connection));
    const QString locked = connection.dialect().quoteIdentifier("Locked");
    DbRowWriter row(connection, "Bulletins");
    row.setValue("Title", "Morning");
    row.setValue("Locked", 4);
    // The two values differ so that a swapped binding shows: with 4 stored, 1 + 4 * 10 gives 41,
    // while the other order would give 10 + 4 * 1 = 14.
    row.setUpdateExpression("Locked", "? + COALESCE(" + locked + ", 0) * ?", {1, 10});
    ASSERT_EQ(row.insert(), 1) << text(connection.lastError().description);
    EXPECT_EQ(columnValues(connection, "SELECT [Locked] FROM [Bulletins]"), QVariantList{4});

    row.setValue("Reference", 1);
    row.setValue("Title", "Evening");
    // The extra condition is tested against the stored title, still Morning, while the same
    // statement sets it to Evening. If the values were bound out of order, no row would match and
    // the count would not be 1.
    EXPECT_EQ(row.update({"Reference"}, connection.dialect().quoteIdentifier("Title") + " = ?", {"Morning"}), 1) << text(connection.lastError().description);
    EXPECT_EQ(columnValues(connection, "SELECT [Title] FROM [Bulletins]"), QVariantList{"Evening"});
    EXPECT_EQ(columnValues(connection, "SELECT [Locked] FROM [Bulletins]"), QVariantList{41});
}

TEST_P(DbRowWriterTest, UpsertInsertsOnceAndThenUpdates)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Settings",
                          {{"Item", ado::adVarWChar, 250, false}, {"Value", ado::adLongVarWChar, 0, true}}, false,
                          {{"MainSettings", {"Item"}, false, true}}));
    // The first pass finds no row and inserts, the second meets the same Item and updates; both
    // report one row.
    for (const char *value : {"first", "second"}) {
        DbRowWriter row(connection, "Settings");
        row.setValue("Item", "Audio.CaptureRangeStart");
        row.setValue("Value", value);
        EXPECT_EQ(row.upsert({"Item"}), 1) << text(connection.lastError().description);
    }
    // The builder's statement, bound by the caller, behaves the same.
    const QString statement = connection.dialect().upsertStatement("Settings", {"Item", "Value"}, {"Item"});
    // The key is written in small letters here and must still meet the stored one. Were it taken
    // as new, the read below would give two values instead of one.
    EXPECT_EQ(connection.executeNative(statement, {"audio.capturerangestart", "third"}), 1)
        << text(connection.lastError().description);
    EXPECT_EQ(columnValues(connection, "SELECT [Value] FROM [Settings]"), QVariantList{"third"});
}

// Each shape of row keeps its own statement on the connection: rows of one table written in turn with other
// columns, another order, the same columns again, and the table made anew without its identity, each store
// their own values.
TEST_P(DbRowWriterTest, RowsOfEveryShapeStoreTheirOwnColumns)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeBulletins(connection));
    struct Case
    {
        const char *name;
        QStringList columns;
        QVariantList values;
        // A Null Locked reads back as empty text, hence "one/" for a row that set the title alone.
        QString stored;   // Title/Locked as read back
    };
    const Case cases[] = {
        {"title alone", {"Title"}, {"one"}, "one/"},
        {"title and lock", {"Title", "Locked"}, {"two", 2}, "two/2"},
        {"the other order", {"Locked", "Title"}, {3, "three"}, "three/3"},
        {"in other letters", {"LOCKED", "title"}, {4, "four"}, "four/4"},
        {"title alone again", {"Title"}, {"five"}, "five/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbRowWriter row(connection, "Bulletins");
        for (int i = 0; i < c.columns.size(); ++i)
            row.setValue(c.columns.at(i), c.values.at(i));
        const auto reference = row.insert();
        ASSERT_TRUE(reference && *reference > 0) << text(connection.lastError().description);
        // The columns are read in a fixed order whatever order they were set in. If the row that
        // sets Locked first reused the earlier statement by position, 3 would land in Title.
        auto rs = connection.query("SELECT [Title],[Locked] FROM [Bulletins] WHERE [Reference]=?", {*reference});
        ASSERT_TRUE(rs && !rs->eof());
        EXPECT_EQ(rs->value("Title").toString() + "/" + rs->value("Locked").toString(), c.stored);
    }

    // The same table made again without an identity column: its rows give none back.
    ASSERT_TRUE(connection.execute("DROP TABLE [Bulletins]"));
    ASSERT_TRUE(makeTable(connection, "Bulletins", {{"Title", ado::adVarWChar, 254, true}}));
    // This row has the same shape as the first case above, but a statement kept from then that
    // still asked for Reference would fail on the new table.
    DbRowWriter plain(connection, "Bulletins");
    plain.setValue("Title", "six");
    EXPECT_EQ(plain.insert(), 0) << text(connection.lastError().description);
    EXPECT_EQ(columnValues(connection, "SELECT [Title] FROM [Bulletins]"), QVariantList{"six"});

    // Upserts over other key columns, and with no column left to change.
    ASSERT_TRUE(makeTable(connection, "Pairs",
                          {{"A", ado::adInteger, 0, false}, {"B", ado::adInteger, 0, false}, {"C", ado::adInteger, 0, true}},
                          false, {{"Pairs$AB", {"A", "B"}, false, true}}));
    for (const int c : {1, 2}) {
        DbRowWriter row(connection, "Pairs");
        row.setValue("A", 1);
        row.setValue("B", 2);
        row.setValue("C", c);
        EXPECT_EQ(row.upsert({"A", "B"}), 1) << text(connection.lastError().description);
    }
    // With A and B both keys there is nothing to update on the existing pair. The upsert must
    // still succeed and leave C at the 2 written by the second pass.
    DbRowWriter keysOnly(connection, "Pairs");
    keysOnly.setValue("A", 1);
    keysOnly.setValue("B", 2);
    EXPECT_TRUE(keysOnly.upsert({"A", "B"})) << text(connection.lastError().description);
    EXPECT_EQ(columnValues(connection, "SELECT [C] FROM [Pairs]"), QVariantList{2});
}

// The TEST_P cases run only through this line, once for each engine; the plain TEST on names runs
// once.
INSTANTIATE_FOR_ENGINES(DbRowWriterTest);
