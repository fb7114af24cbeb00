// Opening, validating and closing news databases on both engines.
#include <gtest/gtest.h>

#include "FakeWindows.h"
#include "NewsDbTestSupport.h"
#include "ScratchDatabase.h"
#include "TestHome.h"

#include "dbsettings/cNewsDBWindows.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/category/CategoryItem.h"
#include "platform/databases/DatabaseList.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "ScriptedPrompter.h"
#include "platform/registry/Registry.h"
#include "platform/sql/DbCatalog.h"
#include "platform/sql/DbConnection.h"

#include <QDir>
#include <QFile>

using namespace newsdbtest;
using platform::DbCatalog;
using platform::DbConnection;
using testsupport::Engine;

namespace {

// The tables a completed database must hold, checked one by one in the first test. Description is
// not in the list; storedVersion() reads it instead.
const QStringList kAllTables = {"Settings",   "StoryCategories", "StoryPriorities", "AudioCategories",
                                "Stories",    "Audio",           "StoriesAudio",    "BulletinCategories",
                                "Bulletins",  "BulletinItems",   "EditHistory",     "Destinations",
                                "Sources",    "StoryDestinations", "SendTo",        "TwitterRSSFeeds",
                                "StoryAttachments"};

// Each TEST_P of this fixture runs once per engine. A test opens its database through `news` and
// then looks at the result through a connection of its own, so what cNewsDB reports is checked
// against what was really stored.
class OpenTest : public ::testing::TestWithParam<Engine>
{
protected:
    // The prompts and the windows of cNewsDB are shared by the whole process, and other tests
    // replace or fill them, so both are put back before each test. The callback has to be set
    // before the opening, because the opening itself sends a record.
    void SetUp() override
    {
        testsupport::prompts().clear();
        UseNewsDBWindows();
        news.SetCallback(&recorder);
        location = testsupport::makeScratchFolder("location");
    }

    // A connection of the test's own to the scratch database.
    std::unique_ptr<DbConnection> direct(const testsupport::ScratchDatabase &db)
    {
        // The function returns a value, so it can use EXPECT but not ASSERT, which needs a void
        // function. If the opening fails, the caller still gets a connection object, only one that
        // is not open.
        auto connection = std::make_unique<DbConnection>();
        EXPECT_TRUE(connection->open(db.connectText())) << connection->lastError().description.toStdString();
        return connection;
    }

    float storedVersion(const testsupport::ScratchDatabase &db)
    {
        // A failed query and an empty Description table both give -1. The connection is declared
        // before the rows, so it outlives them.
        auto connection = direct(db);
        auto rows = connection->query("SELECT [Version] FROM [Description]");
        return rows && !rows->eof() ? rows->value(0).toFloat() : -1.0f;
    }

    // Declared before `news`, which is given its address: members are destroyed in reverse order,
    // so the recorder is still there while `news` is being destroyed.
    ActionRecorder recorder;
    cNewsDB news;
    QString location;
};

TEST_P(OpenTest, NewDatabaseIsCreatedAndCompleted)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    InputBoxAnswerer answerer("Radio Quensor");

    // The arguments are the folder for the program's own files, the server's connection text, the
    // database's name and the kind of application that opens it. The database has no tables yet,
    // so this opening has to make them.
    ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), natCapture), 0);

    auto connection = direct(db);
    DbCatalog catalog(*connection);
    for (const QString &table : kAllTables)
        EXPECT_TRUE(catalog.hasTable(table)) << table.toStdString();
    EXPECT_FLOAT_EQ(storedVersion(db), cNewsDB::CurrentDatabaseVersion);
    EXPECT_TRUE(catalog.findIndex("Stories", "Stories$StoryListDisplay").has_value());
    // A missing index falls back to a default DbIndexInfo, so the line never reads an empty
    // optional.
    EXPECT_TRUE(catalog.findIndex("Audio", "Audio$HDReference").value_or(platform::DbIndexInfo{}).unique);

    for (const char *folder : {"Temp", "Logs", "StoryFiles"})
        EXPECT_TRUE(QDir(location + "/" + folder).exists()) << folder;
    EXPECT_EQ(answerer.asked, 1);
    EXPECT_EQ(answerer.lastTitle, "Open Station Database");
    EXPECT_TRUE(answerer.lastPrompt.startsWith("What is the name of your Station?\n\n"));
    ASSERT_TRUE(news.DatabaseInfo());
    EXPECT_EQ(news.DatabaseInfo()->StationName(), "Radio Quensor");
    EXPECT_TRUE(news.ISSqlServer());
    EXPECT_EQ(news.ApplicationType(), natCapture);

    // ASSERT rather than EXPECT, because the lines below index into the list.
    ASSERT_EQ(recorder.records.size(), 1);
    EXPECT_EQ(recorder.records[0].applicationId, 16);
    EXPECT_EQ(recorder.records[0].actionReference, 0);
    EXPECT_EQ(recorder.records[0].action, "News Database Opened");
    // The opening is noted by folder and database name, the closing further down by station name
    // and database name.
    EXPECT_EQ(recorder.records[0].notes, "'" + location + "/" + db.name() + "'");
    EXPECT_EQ(recorder.records[0].success, 1);

    EXPECT_EQ(news.LogLocation(), location + "/Logs");
    EXPECT_TRUE(allFilesBelow(location + "/Logs").contains(("Database opened " + location).toUtf8()));

    // The trees of an empty database get their default rows.
    EXPECT_EQ(news.StoryCategories()->ItemNumbers().size(), 23u);   // 22 categories and the root
    // ChildCount() takes in just the first level, while ItemNumbers() above goes through the whole
    // tree with its root.
    EXPECT_EQ(news.BulletinCategories()->ChildCount(), 1);
    EXPECT_EQ(news.StoryPriorities()->ChildCount(), 3);
    EXPECT_FALSE(news.ValidateVEDatabase());

    EXPECT_EQ(news.CloseNewsDatabase(), 0);
    ASSERT_EQ(recorder.records.size(), 2);
    EXPECT_EQ(recorder.records[1].action, "News Database Closed");
    EXPECT_EQ(recorder.records[1].notes, "Radio Quensor (" + db.name() + ")");
    // After closing, the object answers as if nothing had been opened: no information, no log
    // folder, and AppendToLog() returns false instead of writing.
    EXPECT_FALSE(news.DatabaseInfo());
    EXPECT_FALSE(news.ISSqlServer());
    EXPECT_TRUE(news.LogLocation().isEmpty());
    EXPECT_FALSE(news.AppendToLog("after closing"));
    EXPECT_FALSE(news.ValidateVEDatabase());
    // Closing again sends nothing.
    EXPECT_EQ(news.CloseNewsDatabase(), 0);
    EXPECT_EQ(recorder.records.size(), 2);
}

TEST_P(OpenTest, SecondOpeningValidatesOnlyWhenTheMachineAsks)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    // This test ends with the value set to 1, so it is deleted first. Otherwise the run on another
    // engine could leave validation forced, and the first half would fail.
    platform::Registry::deleteValue(platform::Hive::Machine, "SOFTWARE\\Quensor", "AlwaysValidateDatabases");
    InputBoxAnswerer answerer;
    ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), natCapture), 0);
    news.CloseNewsDatabase();
    // The dropped table is the probe: validation makes missing tables, so whether Sources is there
    // after an opening tells whether validation ran. The connection is a temporary and is closed
    // at the end of the statement.
    ASSERT_TRUE(direct(db)->execute("DROP TABLE [Sources]"));

    // At the current version nothing is validated: the missing table stays missing, and the station is not
    // asked again.
    ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), natEdit), 0);
    EXPECT_FALSE(DbCatalog(*direct(db)).hasTable("Sources"));
    // Still the one question from the first opening, since the station's name was stored then. An
    // empty name would be asked for again, as CancelledStationQuestionLeavesTheStationEmpty shows.
    EXPECT_EQ(answerer.asked, 1);
    news.CloseNewsDatabase();

    // The stored version has not changed, so if Sources returns now, this value alone brought the
    // validation about.
    platform::Registry::writeNumber(platform::Hive::Machine, "SOFTWARE\\Quensor", "AlwaysValidateDatabases", 1);
    ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), natEdit), 0);
    EXPECT_TRUE(DbCatalog(*direct(db)).hasTable("Sources"));
    EXPECT_FLOAT_EQ(storedVersion(db), cNewsDB::CurrentDatabaseVersion);
}

// A database of the version before lock holders were kept gets their columns at its next opening; its
// rows and their locks stay as they were.
TEST_P(OpenTest, DatabaseOfThePreviousVersionGetsTheLockHolders)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    platform::Registry::deleteValue(platform::Hive::Machine, "SOFTWARE\\Quensor", "AlwaysValidateDatabases");
    InputBoxAnswerer answerer;
    // The older database is made by completing a current one and then stepping it back, so it
    // differs from the current layout just in what is undone below.
    ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), natCapture), 0);
    news.CloseNewsDatabase();
    {
        auto connection = direct(db);
        for (const char *table : {"Stories", "Bulletins"})
            ASSERT_TRUE(connection->execute("ALTER TABLE [" + QString(table) + "] DROP COLUMN [LockedBy]"))
                << connection->lastError().description.toStdString();
        // The doubled quote is SQL's way to write one, so the title is "Six o'clock news".
        // Reference is left to the database and read back later. The row is locked, with no column
        // to say by whom.
        ASSERT_TRUE(connection->execute("INSERT INTO [Bulletins] ([Title],[Locked]) VALUES ('Six o''clock news',1)"));
        // Without this step the next opening would find the current version and skip validation,
        // and LockedBy would stay missing just as Sources did in the test above.
        ASSERT_TRUE(connection->execute("UPDATE [Description] SET [Version]=?", {4.502}));
    }

    ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), natEdit), 0);
    auto connection = direct(db);
    DbCatalog catalog(*connection);
    for (const char *table : {"Stories", "Bulletins"})
        EXPECT_TRUE(catalog.findColumn(table, "LockedBy").has_value()) << table;
    EXPECT_FLOAT_EQ(storedVersion(db), cNewsDB::CurrentDatabaseVersion);
    auto rows = connection->query("SELECT [Reference],[Locked],[LockedBy] FROM [Bulletins]");
    ASSERT_TRUE(rows && !rows->eof());
    EXPECT_EQ(rows->value("Locked").toInt(), 1);
    // The added column is null in rows that were there before, and LockHolder() below turns that
    // null into an empty string.
    EXPECT_TRUE(rows->value("LockedBy").isNull());
    const qint32 bulletin = rows->value("Reference").toInt();
    // Closed before `news` changes the same row over its own connection, because an unfinished
    // read can hold up a writer on SQLite.
    rows->close();
    // Kept without a holder: anybody's to take off.
    EXPECT_TRUE(news.IsNewsItemLocked(nitBulletin, bulletin));
    EXPECT_EQ(news.LockHolder(nitBulletin, bulletin), "");
    EXPECT_TRUE(news.SetBulletinLock(bulletin, false));
}

// An older database: a Description row, and a Stories table of an early layout holding stories.
void buildOlderDatabase(DbConnection &connection, float version)
{
    // The helper returns void because ASSERT leaves a function with a plain return. A failure here
    // ends the helper, not the test that called it.
    ASSERT_TRUE(connection.execute("CREATE TABLE [Description] ([Name] varchar(254), [Version] real, "
                                   "[LastAccessed] timestamp, [LastAccessedSoftware] varchar(254), [SubType] int)"));
    // The name given here comes back in the notes of the failed validation test. The float is
    // widened to double for binding, and storedVersion() reads it as float again.
    ASSERT_TRUE(connection.execute("INSERT INTO [Description] ([Name],[Version],[SubType]) VALUES (?,?,0)",
                                   {"Old News", double(version)}));
    // This table lacks GUID and the later columns, and has one column that the current layout does
    // not know. Its key does not number itself, so the rows below bring their own references.
    ASSERT_TRUE(connection.execute("CREATE TABLE [Stories] ([Reference] int NOT NULL, [Title] varchar(254), [Body] text, "
                                   "[Category] smallint, [OldColumn] int, CONSTRAINT [Stories$Main] PRIMARY KEY ([Reference]))"));
    ASSERT_TRUE(connection.execute("INSERT INTO [Stories] ([Reference],[Title],[Body],[Category],[OldColumn]) "
                                   "VALUES (1,'Flood warning','Rivers rise.',201,7), (2,'Match report','2-1',204,8)"));
}

TEST_P(OpenTest, OlderDatabaseIsCompletedAndKeepsItsRows)
{
    // One round per starting version. An ASSERT that fails in one round ends the whole test, so
    // later versions are then not tried; the trace names the version that failed.
    struct Case
    {
        float version;
        bool getsArchiveOnly;   // category 900 added by the upgrade, so the defaults are not written
    };
    // Versions 4.0 and 4.004 reach the category defaults with an empty tree and get all of them.
    // At 4.002 the upgrade has already added the archive, so the tree is no longer empty and the
    // archive stays alone.
    const Case cases[] = {{4.0f, false}, {4.002f, true}, {4.004f, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        QUENSOR_SCRATCH_DB(db, GetParam());
        // The temporary connection is closed at the end of this statement, before `news` opens the
        // same database.
        buildOlderDatabase(*direct(db), c.version);
        InputBoxAnswerer answerer;

        ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), natCapture), 0);

        auto connection = direct(db);
        DbCatalog catalog(*connection);
        // The older table had 5 columns. With 41 expected afterwards, validation has added 36 and
        // dropped none.
        const auto columns = catalog.columns("Stories");
        ASSERT_TRUE(columns);
        EXPECT_EQ(columns->size(), 41u);   // the 40 of the layout and the old one, kept
        EXPECT_TRUE(catalog.findColumn("Stories", "OldColumn"));
        // The indexes that housekeeping's expiry reads by.
        for (const char *index : {"Stories$CategoryCreated", "Stories$CategoryKillDate", "Stories$CategoryEndDate"})
            EXPECT_TRUE(catalog.findIndex("Stories", index)) << index;
        EXPECT_TRUE(catalog.findIndex("Bulletins", "Bulletins$CategoryCreated"));
        // A column that may not be null can be added to a table with rows only if it has a
        // default. That is why the old stories read an empty GUID below and not null.
        EXPECT_FALSE(catalog.findColumn("Stories", "GUID").value_or(platform::DbColumnInfo{}).nullable);
        // Ordered by reference, since the checks expect story 1 first and story 2 after it, and
        // SQL promises no order without this.
        auto rows = connection->query("SELECT [Reference],[Title],[GUID],[OldColumn] FROM [Stories] ORDER BY [Reference]");
        ASSERT_TRUE(rows);
        ASSERT_FALSE(rows->eof());
        EXPECT_EQ(rows->value("Title").toString(), "Flood warning");
        EXPECT_EQ(rows->value("GUID").toString(), "");   // the required column added with its default
        EXPECT_EQ(rows->value("OldColumn").toInt(), 7);
        ASSERT_TRUE(rows->moveNext());
        EXPECT_EQ(rows->value("Title").toString(), "Match report");
        rows->close();
        EXPECT_FLOAT_EQ(storedVersion(db), cNewsDB::CurrentDatabaseVersion);

        const platform::CategoryItem *archive = news.StoryCategories()->FindItem(dscArchive);
        ASSERT_TRUE(archive);
        EXPECT_EQ(archive->Description(), "Story Archive");
        EXPECT_EQ(archive->IconReference(), "Filing");
        EXPECT_EQ(archive->BackColour(), 0xFFFFFF);
        EXPECT_EQ(archive->ForeColour(), platform::CategoryItem::SystemWindowText);
        // Example: at 4.002 the root has 1 child, the archive; at 4.0 and 4.004 it has the 5
        // first-level defaults, the archive being found in the tree there too.
        EXPECT_EQ(news.StoryCategories()->ChildCount(), c.getsArchiveOnly ? 1 : 5);
        // `news` is shared by all rounds while the scratch database belongs to one, so it has to
        // be let go before the round ends.
        news.CloseNewsDatabase();
    }
}

TEST_P(OpenTest, FailedValidationReturnsItsCodeAndLeavesNoDatabaseOpen)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    {
        auto connection = direct(db);
        // Version 4.0 is behind the current one, so the opening validates without the registry
        // value.
        buildOlderDatabase(*connection, 4.0f);
        // Two bulletins share a reference, so the table's primary key cannot be made.
        ASSERT_TRUE(connection->execute("CREATE TABLE [Bulletins] ([Reference] int, [Title] varchar(254))"));
        ASSERT_TRUE(connection->execute("INSERT INTO [Bulletins] ([Reference],[Title]) VALUES (1,'A'), (1,'B')"));
    }
    // Cleared so that the prompts looked at below come from this opening.
    testsupport::prompts().clear();

    const qint32 result = news.OpenNewsDatabase(location, db.serverText(), db.name(), natCapture);

    // The refusals further down return -1 when no database could be opened at all. A failed
    // validation has to be told apart from that as well as from success.
    EXPECT_NE(result, 0);
    EXPECT_NE(result, -1);
    EXPECT_FALSE(news.DatabaseInfo());
    auto connection = direct(db);
    DbCatalog catalog(*connection);
    EXPECT_TRUE(catalog.hasTable("Stories"));         // validated before the failure
    // Validation stops at the table that fails. BulletinItems comes after Bulletins and is
    // therefore not made.
    EXPECT_FALSE(catalog.hasTable("BulletinItems"));  // never reached
    ASSERT_FALSE(recorder.records.isEmpty());
    // The name in the notes is the one stored in the Description row, not the name of the scratch
    // database.
    EXPECT_EQ(recorder.records.last().notes, "'Old News' - Couldn't validate the Database's Structure");
    EXPECT_EQ(recorder.records.last().success, 0);
    const auto shown = testsupport::prompts().shown();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().text.contains("Bulletins"));
    // The stored version is not raised after a failure, so the database still counts as old at its
    // next opening.
    EXPECT_NE(storedVersion(db), cNewsDB::CurrentDatabaseVersion);
}

TEST_P(OpenTest, CancelledStationQuestionLeavesTheStationEmpty)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    // The second argument makes the answerer cancel, so the text in the first must not turn up as
    // the station's name.
    InputBoxAnswerer answerer("ignored", true);
    ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), natCapture), 0);
    EXPECT_EQ(news.DatabaseInfo()->StationName(), "");
    news.CloseNewsDatabase();
    ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), natCapture), 0);
    // Cancelling does not stop the opening, but an empty name does not count as an answer either:
    // one question at each of the two openings makes 2.
    EXPECT_EQ(answerer.asked, 2);
}

// The data layer asks through the windows the program handed it, and through nothing else; without any
// it asks nobody and says so in the log.
TEST_P(OpenTest, TheStationQuestionGoesToTheWindowsHandedDown)
{
    struct Case
    {
        const char *name;
        bool windows;
        // A null string makes the fake answer as if the question had been cancelled. It has no
        // effect in the round without windows, where the fake is not handed over.
        QString typed;
        QString station;
    };
    const Case cases[] = {
        {"answered", true, "Radio Fake", "Radio Fake"},
        {"cancelled", true, QString(), ""},
        {"no windows", false, QString(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QUENSOR_SCRATCH_DB(db, GetParam());
        // A new fake for each round, so its list of questions starts empty.
        auto fake = std::make_shared<FakeWindows>();
        fake->typed = c.typed;
        // The windows are static and hold for every cNewsDB until they are set again, which is why
        // the test ends by calling UseNewsDBWindows().
        cNewsDB::SetWindows(c.windows ? fake : nullptr);
        news.SetDebugMode(10);
        testsupport::prompts().clear();
        ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), natCapture), 0);
        EXPECT_EQ(news.DatabaseInfo()->StationName(), c.station);
        // The fake notes a question as one string, its parts separated by bars: title, question
        // and suggested name. The list must hold exactly one entry with windows and none without.
        EXPECT_EQ(fake->questions, c.windows ? QStringList{"Open Station Database|What is the name of your Station?|My Radio Station Name"}
                                             : QStringList());
        // The ordinary prompts stay unused in all three rounds, so the data layer does not fall
        // back on them when it has no windows.
        EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
        if (!c.windows)
            EXPECT_TRUE(libraryDebugLog().contains("No station name, and no window to ask for one in"));
        news.CloseNewsDatabase();
    }
    UseNewsDBWindows();
}

// A database that cannot be read is told through the windows, without its password; without windows only
// the log has it.
TEST(OpenRefusals, AnUnreadableDatabaseIsToldThroughTheWindows)
{
    const QString location = testsupport::makeScratchFolder("unreadable");
    // Nothing is expected to listen on port 1 of the local machine, so connecting fails without a
    // real server. The password is there to be searched for in the message.
    const QString server = "Provider=PostgreSQL;Data Source=127.0.0.1:1;User ID=x;Password=secret";
    auto fake = std::make_shared<FakeWindows>();
    cNewsDB::SetWindows(fake);
    cNewsDB news;
    EXPECT_EQ(news.OpenNewsDatabase(location, server, "News", natCapture), -1);
    ASSERT_EQ(fake->messages.size(), 1);
    EXPECT_TRUE(fake->messages[0].startsWith("There was a problem reading the News Database information for 'News'"));
    EXPECT_FALSE(fake->messages[0].contains("secret"));

    // The fake is still held by the test after being taken away from cNewsDB. Its count staying at
    // 1 below shows that the second opening told it nothing.
    cNewsDB::SetWindows(nullptr);
    news.SetDebugMode(10);
    EXPECT_EQ(news.OpenNewsDatabase(location, server, "News", natCapture), -1);
    EXPECT_EQ(fake->messages.size(), 1);
    EXPECT_TRUE(libraryDebugLog().contains("No window to ask in: There was a problem reading the News Database information"));
    UseNewsDBWindows();
}

// Without this line the TEST_P tests above would have no engine to run on. The OpenRefusals tests
// are plain ones and run once each.
INSTANTIATE_TEST_SUITE_P(Engines, OpenTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

TEST(OpenRefusals, NothingOrNoServerNamed)
{
    UseNewsDBWindows();
    ActionRecorder recorder;
    cNewsDB news;
    news.SetCallback(&recorder);
    testsupport::prompts().clear();

    // An empty location is refused although a server is named. This refusal goes to the callback
    // and shows no prompt, which is why exactly one prompt is expected after the next opening.
    EXPECT_EQ(news.OpenNewsDatabase("", "Provider=SQLite;Data Source=/tmp", "News", natCapture), -1);
    ASSERT_EQ(recorder.records.size(), 1);
    EXPECT_EQ(recorder.records[0].notes, "No Database specified");
    EXPECT_EQ(recorder.records[0].success, 0);

    EXPECT_EQ(news.OpenNewsDatabase("/tmp/location", "", "News", natCapture), -1);
    const auto shown = testsupport::prompts().shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].icon, platform::PromptIcon::Critical);
    EXPECT_TRUE(shown[0].text.startsWith("Zephra News will only work with SQL Server"));
    EXPECT_FALSE(news.DatabaseInfo());

    // Without windows the refusal is only logged.
    cNewsDB::SetWindows(nullptr);
    news.SetDebugMode(10);
    // Clears the prompt of the opening before, so that an empty list speaks for this opening
    // alone.
    testsupport::prompts().clear();
    EXPECT_EQ(news.OpenNewsDatabase("/tmp/location", "", "News", natCapture), -1);
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
    EXPECT_TRUE(libraryDebugLog().contains("No window to ask in: Zephra News will only work with SQL Server"));
    UseNewsDBWindows();
}

TEST(OpenRefusals, ServerThatDoesNotAnswerFailsWithoutLeakingItsPassword)
{
    UseNewsDBWindows();
    const QString location = testsupport::makeScratchFolder("unreachable");
    cNewsDB news;
    news.SetDebugMode(10);
    testsupport::prompts().clear();

    const qint32 result = news.OpenNewsDatabase(
        location, "Provider=PostgreSQL;Data Source=127.0.0.1:1;User ID=x;Password=secret", "News", natCapture);

    EXPECT_EQ(result, -1);
    EXPECT_FALSE(news.DatabaseInfo());
    const auto shown = testsupport::prompts().shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.startsWith("There was a problem reading the News Database information for 'News'"));
    EXPECT_FALSE(shown[0].text.contains("secret"));
    const QByteArray debugLog = libraryDebugLog();
    // This shows that the debug log was written at all; without it, finding no password there
    // would prove nothing.
    EXPECT_TRUE(debugLog.contains("Start OpenNewsDatabase " + location.toUtf8()));
    EXPECT_FALSE(debugLog.contains("secret"));
    // The password is looked for in each place the opening could have left it: the prompt, the
    // debug log, the files in the location and the machine's registry hive.
    EXPECT_FALSE(allFilesBelow(location).contains("secret"));
    QFile hive(platform::Registry::hiveFile(platform::Hive::Machine));
    // If the hive file cannot be opened, for example because it was never made, the right-hand
    // side is not evaluated and the check passes.
    EXPECT_FALSE(hive.open(QIODevice::ReadOnly) && hive.readAll().contains("secret"));
}

TEST(OpenRefusals, MdbEndingIsDropped)
{
    // Fixed to SQLite because the last check looks for the database's own file, which a server
    // engine would not have.
    QUENSOR_SCRATCH_DB(db, Engine::SQLite);
    InputBoxAnswerer answerer;
    cNewsDB news;
    const QString location = testsupport::makeScratchFolder("mdb");
    // With a scratch database called X, "X.MDB" is passed in. The name reported must be X, and the
    // file must be the one of X.
    ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name() + ".MDB", natCapture), 0);
    EXPECT_EQ(news.DatabaseInfo()->DatabaseName(), db.name());
    EXPECT_TRUE(QFile::exists(db.sqliteFile()));
}

} // namespace
