// The Settings table, the last-access record and the engine test, on both engines.
#include "CommonDbTest.h"
#include "TestHome.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "platform/sql/AdoType.h"
#include "platform/sql/DbCatalog.h"

#include <QDate>

using namespace platform;

namespace {

// The Description table of an older or newer database: with or without its SubType column.
void makeDescription(DbConnection &connection, bool withSubType)
{
    // The tests' inserts name only Name and, where it exists, SubType, so the two LastAccessed
    // columns start out empty and hold a value only once UpdateLastAccessedADO has written them.
    DbTableSpec table{"Description", false, {{"Name", ado::adVarWChar, 50, true}}, {}};
    // SubType is the one difference between the two layouts. It decides whether an update that
    // filters on the sub-type can run at all.
    if (withSubType)
        table.columns.push_back({"SubType", ado::adInteger, 0, true});
    table.columns.push_back({"LastAccessed", ado::adDate, 0, true});
    table.columns.push_back({"LastAccessedSoftware", ado::adVarWChar, 100, true});
    // A failed ASSERT leaves only this helper. The calling test carries on, and its inserts then
    // fail against the table that was not made.
    ASSERT_TRUE(DbCatalog(connection).createTable(table)) << text(connection.lastError().description);
}

// Gives the item names in sorted order, so a comparison does not depend on the order in which rows
// were inserted. Values are not part of it; the tests read those back through
// ReadSettingFromTableADO.
QVariantList settingRows(DbConnection &connection)
{
    return columnValues(connection, "SELECT [Item] FROM [Settings] ORDER BY [Item]");
}

} // namespace

// Adds nothing to CommonDbTest but a suite name, under which its cases are instantiated per
// engine. The inherited SetUp clears the recorded message boxes before each case.
class SettingsTableTest : public CommonDbTest
{
};

TEST_P(SettingsTableTest, CreatesTheTableWithItsUniqueIndex)
{
    OPEN_SCRATCH(connection);
    // A null connection is answered with -1, which keeps it apart from the 0 of a table that is
    // there.
    EXPECT_EQ(CreateSettingsTableADO(nullptr), -1);
    ASSERT_EQ(CreateSettingsTableADO(&connection), 0);
    // A second call on a database that already has the table gives 0 again, so a caller may ask
    // for the table without first checking for it.
    EXPECT_EQ(CreateSettingsTableADO(&connection), 0);

    DbCatalog catalog(connection);
    const auto item = catalog.findColumn("Settings", "Item");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->adoType, ado::adVarWChar);
    EXPECT_EQ(item->size, 250);
    EXPECT_FALSE(item->nullable);
    EXPECT_TRUE(catalog.findColumn("Settings", "Value")->nullable);
    // Uniqueness of Item rests on the MainSettings index, which is unique without being the
    // primary key.
    const auto index = catalog.findIndex("Settings", "MainSettings");
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->unique);
    EXPECT_FALSE(index->primaryKey);
}

// Writes a run of values to one table and checks after each what is stored. A value equal to its
// default is kept as no row at all, so a later read falls back to whatever default its caller
// passes.
TEST_P(SettingsTableTest, WritingTheDefaultRemovesTheRow)
{
    OPEN_SCRATCH(connection);
    ASSERT_EQ(CreateSettingsTableADO(&connection), 0);

    struct Step
    {
        const char *name;
        const char *item;
        QVariant value;
        QVariant defaultValue;
        QVariantList rowsAfter;   // items present afterwards
        QVariant readBack;        // read with the default "(none)"
    };
    // The steps share one table and must stay in this order, as each starts from the rows the one
    // before left. Stories.Highlight, inserted by the Boolean step, therefore appears in every
    // later rowsAfter. Equality with the default looks past the integer width, so a qint64 9001
    // matches an int 9001 and leaves no row, but not past text against number: "5" with the
    // default 5 is stored.
    const Step steps[] = {
        {"a new item is inserted", "Stories.MaxImages", 12, 5, {"Stories.MaxImages"}, "12"},
        {"written again it is updated", "Stories.MaxImages", 20, 5, {"Stories.MaxImages"}, "20"},
        {"its default removes it", "Stories.MaxImages", 5, 5, {}, "(none)"},
        {"a Long over an Integer default", "Audio.CaptureRangeStart", qint64(9001), 9001, {}, "(none)"},
        {"an empty text over an empty default", "Email.Server", "", "", {}, "(none)"},
        {"a Boolean is stored as 1", "Stories.Highlight", true, false, {"Stories.Highlight"}, "1"},
        {"names are trimmed", "  Stories.MaxImages  ", 7, 5, {"Stories.Highlight", "Stories.MaxImages"}, "7"},
        {"the trimmed name finds the same row", "Stories.MaxImages ", 5, 5, {"Stories.Highlight"}, "(none)"},
        {"a text that only looks like the default number", "Stories.Count", "5", 5, {"Stories.Count", "Stories.Highlight"}, "5"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // The result is 0 whether the step inserts, updates or removes the row, so only the checks
        // below tell these apart.
        EXPECT_EQ(WriteSettingToTableADO(&connection, s.item, s.value, s.defaultValue), 0)
            << text(connection.lastError().description);
        EXPECT_EQ(settingRows(connection), s.rowsAfter);
        // The default "(none)" is no value the steps write, so getting it back means that the row
        // is missing. Both sides are compared as text because a number comes back as text: 12 is
        // read as "12".
        EXPECT_EQ(ReadSettingFromTableADO(&connection, s.item, "(none)").toString(), s.readBack.toString());
    }
    // Item names compare without regard to case, as on the original server.
    EXPECT_EQ(ReadSettingFromTableADO(&connection, "stories.highlight", 0).toString(), "1");
}

TEST_P(SettingsTableTest, NoConnectionNoNameOrNoTable)
{
    OPEN_SCRATCH(connection);
    DbConnection closed;
    // The cast gives both list elements the type DbConnection *. A bare nullptr beside &closed
    // would leave the loop without a single element type to deduce. The second connection exists
    // but was never opened.
    for (DbConnection *none : {static_cast<DbConnection *>(nullptr), &closed}) {
        EXPECT_FALSE(ReadSettingFromTableADO(none, "Stories.MaxImages", 5).isValid()) << "empty, not the default";
        EXPECT_EQ(WriteSettingToTableADO(none, "Stories.MaxImages", 6, 5), 0);
    }

    // Without the table: reads give the default, a value gives -1, the default the engine's error number.
    EXPECT_EQ(ReadSettingFromTableADO(&connection, "Stories.MaxImages", 5), QVariant(5));
    EXPECT_EQ(WriteSettingToTableADO(&connection, "Stories.MaxImages", 6, 5), -1);
    // The value equals the default, so this call takes the removing path, unlike the 6 above. The
    // engine's own number is left open; the test only rules out 0 and the -1 of a failed store.
    const qint32 deleteResult = WriteSettingToTableADO(&connection, "Stories.MaxImages", 5, 5);
    EXPECT_NE(deleteResult, 0);
    EXPECT_NE(deleteResult, -1);

    ASSERT_EQ(CreateSettingsTableADO(&connection), 0);
    // Names are trimmed, so three spaces count as no name. Reading then gives an invalid QVariant
    // instead of the default 5, and writing answers 0 without adding a row.
    for (const char *name : {"", "   "}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ReadSettingFromTableADO(&connection, name, 5).isValid());
        EXPECT_EQ(WriteSettingToTableADO(&connection, name, 6, 5), 0);
    }
    EXPECT_TRUE(settingRows(connection).isEmpty());

    // A stored Null reaches the caller as Null, not as the default.
    ASSERT_TRUE(connection.execute("INSERT INTO [Settings] ([Item], [Value]) VALUES ('Stories.Blank', NULL)"));
    // Passing "x" makes the two outcomes differ: had the default been returned, isNull would be
    // false.
    const QVariant blank = ReadSettingFromTableADO(&connection, "Stories.Blank", "x");
    EXPECT_TRUE(blank.isNull());
}

TEST_P(SettingsTableTest, APasswordItemLogsOnlyItsName)
{
    OPEN_SCRATCH(connection);
    ASSERT_EQ(CreateSettingsTableADO(&connection), 0);
    // A fresh folder keeps the log to what this case writes. Path and level must both be set
    // before the first write, or its lines would be missing from the file read below.
    const QString folder = testsupport::makeScratchFolder("log");
    GeneralFunctions::SetDebugPath(folder + "/");
    GeneralFunctions::SetDebugLevel(dbmMax);

    EXPECT_EQ(WriteSettingToTableADO(&connection, "Email.Password", "s3cret-word", "default-secret"), 0);
    EXPECT_EQ(WriteSettingToTableADO(&connection, "Email.Server", "mail.example", ""), 0);
    // The level is set without an object and outlasts the case, so it goes back to normal as soon
    // as the logged calls are done.
    GeneralFunctions::SetDebugLevel(dbmNormal);

    const QString log = QString::fromUtf8(testsupport::readFile(
        folder + "/" + DebugModuleName() + "." + QDate::currentDate().toString("yyyyMMdd") + ".log"));
    // The line end straight after the closing quote is the point of this check: it shows that
    // neither value nor default follows the name of a password item.
    EXPECT_TRUE(log.contains("Start ADO_DatabaseFunctions:WriteSettingToTableADO Name='Email.Password'\r\n"))
        << text(log);
    EXPECT_FALSE(log.contains("s3cret-word"));
    EXPECT_FALSE(log.contains("default-secret"));
    // An item that is no password has its value and default logged in full. The next two lines
    // show the order of a store: UPDATE first, and INSERT only when no row was updated.
    EXPECT_TRUE(log.contains("Name='Email.Server', Value='mail.example', Default=''"));
    EXPECT_TRUE(log.contains("No UPDATE, so INSERTing"));
    EXPECT_TRUE(log.contains("1 INSERTed"));
    // Leaving the password out of the log does not change what is stored; it reads back whole.
    EXPECT_EQ(ReadSettingFromTableADO(&connection, "Email.Password", "").toString(), "s3cret-word");
}

TEST_P(SettingsTableTest, EverOpenConnectionTakesTheServerPath)
{
    OPEN_SCRATCH(connection);
    DbConnection closed;
    // This holds for each engine the suite is instantiated with: being open decides the answer,
    // not the kind of engine.
    EXPECT_TRUE(IsSQLServerConnection(&connection));
    EXPECT_FALSE(IsSQLServerConnection(&closed));
    EXPECT_FALSE(IsSQLServerConnection(nullptr));
}

class LastAccessedTest : public CommonDbTest
{
};

// Three rows, named after their sub-types null, 0 and 2, show which ones a call touches. Sub-type
// 0 also takes in the rows whose SubType is Null, while 2 writes its own row alone.
TEST_P(LastAccessedTest, WritesTheRowsOfOneSubType)
{
    OPEN_SCRATCH(connection);
    makeDescription(connection, true);
    for (const QVariant &subType : {QVariant(), QVariant(0), QVariant(2)})
        ASSERT_TRUE(connection.execute("INSERT INTO [Description] ([Name], [SubType]) VALUES (?, ?)",
                                       {subType.isNull() ? "null" : subType.toString(), subType}));

    const QDateTime when(QDate(2024, 3, 9), QTime(14, 5, 6));
    EXPECT_TRUE(UpdateLastAccessedADO("server", scratch.serverText(), scratch.name(), when, "Desk v4.5.1", false, 0));
    // A different time and software name for the second call would show up in rows "0" and "null"
    // if it wrote more than sub-type 2.
    const QDateTime later = when.addDays(1);
    EXPECT_TRUE(UpdateLastAccessedADO("server", scratch.serverText(), scratch.name(), later, "Tool v1.0.0", false, 2));

    auto rows = connection.query("SELECT [Name], [LastAccessed], [LastAccessedSoftware] FROM [Description] ORDER BY [Name]");
    ASSERT_TRUE(rows);
    struct Expect
    {
        const char *name;
        QDateTime when;
        const char *software;
    };
    // Listed in the order the query sorts the names, digits before letters, because the loop walks
    // both side by side.
    const Expect expected[] = {{"0", when, "Desk v4.5.1"}, {"2", later, "Tool v1.0.0"}, {"null", when, "Desk v4.5.1"}};
    for (const Expect &e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_FALSE(rows->eof());
        EXPECT_EQ(rows->value(0).toString(), e.name);
        // Stored as a date value: the wall-clock time comes back as written.
        const QDateTime stored = rows->value(1).toDateTime();
        // Date and time are compared apart, so that the time zone a QDateTime carries plays no
        // part.
        EXPECT_EQ(stored.date(), e.when.date());
        EXPECT_EQ(stored.time(), e.when.time());
        EXPECT_EQ(rows->value(2).toString(), e.software);
        rows->moveNext();
    }
    EXPECT_TRUE(promptTexts().isEmpty());
}

// For sub-type 0 the update that filters on the missing column fails and is tried again without
// the condition, so both rows are written and no message is shown.
TEST_P(LastAccessedTest, ATableWithoutSubTypeHasAllItsRowsWritten)
{
    OPEN_SCRATCH(connection);
    makeDescription(connection, false);
    ASSERT_TRUE(connection.execute("INSERT INTO [Description] ([Name]) VALUES ('a')"));
    ASSERT_TRUE(connection.execute("INSERT INTO [Description] ([Name]) VALUES ('b')"));

    EXPECT_TRUE(UpdateLastAccessedADO("server", scratch.serverText(), scratch.name(), QDateTime::currentDateTime(),
                                      "Desk v4.5.1", false, 0));
    // Both rows hold the same text, so the query needs no ORDER BY.
    EXPECT_EQ(columnValues(connection, "SELECT [LastAccessedSoftware] FROM [Description]"),
              (QVariantList{"Desk v4.5.1", "Desk v4.5.1"}));
    EXPECT_TRUE(promptTexts().isEmpty());

    // A sub-type of its own is not retried without its condition: the failure is reported.
    EXPECT_FALSE(UpdateLastAccessedADO("server", scratch.serverText(), scratch.name(), QDateTime::currentDateTime(),
                                       "Other", false, 3));
    // The size is asserted before the first text is read, as indexing an empty list is not
    // allowed. The earlier, successful call added no message.
    ASSERT_EQ(promptTexts().size(), 1);
    EXPECT_TRUE(promptTexts()[0].startsWith("There was a problem updating the Database Last Accessed Information "
                                            "(ADO) for SubType 3 in 'server/" + scratch.name() + "'"))
        << text(promptTexts()[0]);
}

TEST_P(LastAccessedTest, FailuresGiveFalse)
{
    // The test opens no connection of its own, since UpdateLastAccessedADO is given the connect
    // text. The new database has no tables.
    QUENSOR_SCRATCH_DB(scratch, GetParam());
    const QDateTime now = QDateTime::currentDateTime();
    // No connect text at all, or the old file database: nothing is tried.
    EXPECT_FALSE(UpdateLastAccessedADO("", "", scratch.name(), now, "Desk", false, 0));
    EXPECT_FALSE(UpdateLastAccessedADO(testsupport::homeDir(), "", "News", now, "Desk", false, 0));
    EXPECT_TRUE(promptTexts().isEmpty());

    // No Description table: both tries fail and the failure is reported, unless silent.
    EXPECT_FALSE(UpdateLastAccessedADO("server", scratch.serverText(), scratch.name(), now, "Desk", true, 0));
    // The silent flag, true in the call above, holds back the message only; the result is still
    // false.
    EXPECT_TRUE(promptTexts().isEmpty());
    EXPECT_FALSE(UpdateLastAccessedADO("server", scratch.serverText(), scratch.name(), now, "Desk", false, 0));
    // With the flag off the two failed tries give one message between them. For sub-type 0 its
    // text names no sub-type, unlike the one for sub-type 3.
    ASSERT_EQ(promptTexts().size(), 1);
    EXPECT_TRUE(promptTexts()[0].startsWith("There was a problem updating the Database Last Accessed Information "
                                            "(ADO) in 'server/" + scratch.name() + "'"))
        << text(promptTexts()[0]);

    // A database that cannot be opened.
    EXPECT_FALSE(UpdateLastAccessedADO("server", "Provider=Nothing;Data Source=x", scratch.name(), now, "Desk", false, 0));
}

// TEST_P cases do not run until their suite is instantiated, so a new fixture in this file needs a
// line here too.
INSTANTIATE_FOR_ENGINES(SettingsTableTest);
INSTANTIATE_FOR_ENGINES(LastAccessedTest);
