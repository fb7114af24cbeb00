// The news databases known to this machine: the first-start default, reading and making news databases
// on both engines, station names, and failures that never show a password.
#include <gtest/gtest.h>

#include "ScratchDatabase.h"
#include "TestHome.h"

#include "platform/databases/DatabaseChooser.h"
#include "platform/databases/DatabaseList.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "ScriptedPrompter.h"
#include "platform/registry/Registry.h"
#include "platform/secrets/PasswordProtection.h"
#include "platform/sql/DbCatalog.h"
#include "platform/sql/DbConnectText.h"
#include "platform/sql/DbConnection.h"

#include <QFile>
#include <QUuid>

using testsupport::Engine;

namespace {

// Gives the raw bytes of the machine hive's file, so that a test can search what is really on disk
// for a password instead of asking the registry functions. A file that cannot be opened gives an
// empty array.
QByteArray machineHive()
{
    QFile file(platform::Registry::hiveFile(platform::Hive::Machine));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DatabaseList, FirstStartKnowsTheDefaultDatabase)
{
    DatabaseList list;
    QString first;
    // The call returns the count and also writes the name of the first match through the last
    // argument.
    EXPECT_EQ(list.NumberDatabases(DatabaseList::dkNews, DatabaseList::DefaultLocation(),
                                   DatabaseList::DefaultConnectText(), &first),
              1);
    EXPECT_EQ(first, "News");
    EXPECT_EQ(DatabaseList::DefaultLocation(), testsupport::homeDir() + "/News");

    // Reading it makes it: the SQLite file in its working folder, with a Description below every version.
    const auto info = list.GetDatabaseInfo(DatabaseList::DefaultLocation(), DatabaseList::DefaultConnectText(),
                                           "News", false);
    ASSERT_TRUE(info) << list.LastError().toStdString();
    EXPECT_TRUE(QFile::exists(testsupport::homeDir() + "/News/News.sqlite"));
    EXPECT_EQ(info->Version(), 0.0f);
    EXPECT_EQ(info->DisplayName(), "News");
    // This holds for a SQLite database too, so the flag must not be read as naming the engine.
    EXPECT_TRUE(info->IsSQLServer());
    EXPECT_EQ(info->DatabaseKind(), DatabaseList::dkNews);

    DatabaseChooser chooser;
    EXPECT_EQ(chooser.ChooseDatabase(DatabaseList::dkNews, {}, DatabaseList::DefaultConnectText(), "nothing"), "News");
    // No known database has this connect text, so the chooser answers with an empty name.
    EXPECT_EQ(chooser.ChooseDatabase(DatabaseList::dkNews, {}, "Provider=SQLite;Data Source=/elsewhere", {}), "");
}

TEST(DatabaseList, AnEntryThatStillHoldsItsPasswordIsFoundAndLosesIt)
{
    using platform::Hive;
    using platform::Registry;
    const QString server = "Provider=PostgreSQL;Data Source=db9:5433;User ID=radio;Password=s3cret!x";
    const std::optional<QString> protectedServer = ProtectConnectText(server);
    // Protecting the text can fail and give no value; the loop below dereferences it, so the test
    // must stop here in that case.
    ASSERT_TRUE(protectedServer.has_value());
    const QString key = "SOFTWARE\\Quensor\\NewsDatabases\\Older";
    // As an older version or a hand edit left the entry: the password in the clear, or protected.
    for (const QString &stored : {server, *protectedServer}) {
        SCOPED_TRACE(stored.toStdString());
        // The entry is written straight to the registry, past DatabaseList, because saving through
        // the list would drop the password that this test needs to be there.
        ASSERT_TRUE(Registry::writeNumber(Hive::Machine, key, "Kind", DatabaseList::dkNews));
        ASSERT_TRUE(Registry::writeText(Hive::Machine, key, "Name", "OlderNews"));
        ASSERT_TRUE(Registry::writeText(Hive::Machine, key, "Connection", stored));
        DatabaseList list;
        // The plain server text finds the entry in both rounds, whether the stored password is in
        // the clear or protected.
        EXPECT_EQ(list.DatabaseNames(DatabaseList::dkNews, server), QStringList{"OlderNews"});
        // Saving a value for it keeps the entry and drops its password.
        ASSERT_TRUE(list.StoreDatabaseValue(30, "kept", {}, server, "OlderNews")) << list.LastError().toStdString();
        // The value number becomes part of the registry name: 30 is stored as "Value30".
        EXPECT_EQ(Registry::readText(Hive::Machine, key, "Value30"), "kept");
        EXPECT_EQ(Registry::readText(Hive::Machine, key, "Connection"), platform::DbConnectText::mask(server));
        EXPECT_FALSE(machineHive().contains("s3cret!x"));
        // The protected form of the password must go as well, not only the clear text.
        EXPECT_FALSE(machineHive().contains(platform::DbConnectText::value(*protectedServer, {"Password"}).toUtf8()));
        // The entry now holds the masked text and is still found by the text with the password, so
        // the password takes no part in the match.
        EXPECT_EQ(list.DatabaseNames(DatabaseList::dkNews, server), QStringList{"OlderNews"});
        // The next round writes the same key again and must not find values left over from this
        // one.
        ASSERT_TRUE(Registry::deleteKey(Hive::Machine, key));
    }
}

class DatabaseListTest : public ::testing::TestWithParam<Engine>
{
protected:
    // The prompts are one shared record. Clearing it first means that shown() lists only what the
    // current test caused.
    void SetUp() override { testsupport::prompts().clear(); }
    // GoogleTest builds a new fixture object for each test, so each run gets its location from a
    // call of its own.
    QString location = testsupport::makeScratchFolder("location");
};

TEST_P(DatabaseListTest, AnEmptyCatalogBecomesANewsDatabase)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    DatabaseList list;
    // A look-up makes nothing.
    EXPECT_FALSE(list.GetDatabaseInfo(location, db.serverText(), db.name(), true));

    // The last argument decides whether the call may write. With true, the empty catalog was
    // refused above; with false, the same catalog is given its Description table and accepted.
    const auto info = list.GetDatabaseInfo(location, db.serverText(), db.name(), false);
    ASSERT_TRUE(info) << list.LastError().toStdString();
    EXPECT_EQ(info->DatabaseLocation(), location);
    EXPECT_EQ(info->ConnectText(), db.serverText());
    EXPECT_EQ(info->DatabaseName(), db.name());
    EXPECT_EQ(info->Version(), 0.0f);
    EXPECT_EQ(info->StationName(), "");
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());

    // A connection of the test's own looks into the database directly, so the result does not rest
    // on what the list reports.
    platform::DbConnection connection;
    ASSERT_TRUE(connection.open(db.connectText()));
    // The single table is Description, the one updated by name further down.
    EXPECT_EQ(platform::DbCatalog(connection).tables()->size(), 1);

    // Remembered, and found by a look-up from now on.
    EXPECT_EQ(list.DatabaseNames(DatabaseList::dkNews, db.serverText()), QStringList{db.name()});
    EXPECT_TRUE(list.GetDatabaseInfo(location, db.serverText(), db.name(), true));

    // The station name goes into the database itself, where every workstation reads it.
    ASSERT_TRUE(list.StoreDatabaseValue(DatabaseList::vkStationName, "Radio Two", location, db.serverText(), db.name()));
    ASSERT_TRUE(connection.execute("UPDATE [Description] SET [Version]=?", {4.502}));
    // A new DatabaseList has nothing remembered from the calls above, so the name and version must
    // come from what was stored.
    const auto again = DatabaseList().GetDatabaseInfo(location, db.serverText(), db.name(), true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->StationName(), "Radio Two");
    // 4.502 has no exact binary form, so the comparison allows for rounding on the way through the
    // database.
    EXPECT_FLOAT_EQ(again->Version(), 4.502f);

    // The list names the server, never its password.
    const QString password = platform::DbConnectText::value(db.serverText(), {"Password"});
    // Without a password the search would be for the bare word "Password=", which would say
    // nothing about a leaked one.
    if (!password.isEmpty()) {
        EXPECT_FALSE(machineHive().contains(("Password=" + password).toUtf8()));
    }
}

TEST_P(DatabaseListTest, ACatalogOfAnotherKindIsRefused)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    {
        // The block ends this connection before the list opens the same catalog.
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(db.connectText()));
        // One foreign table is enough: the catalog is no longer empty, so it may not be turned
        // into a news database.
        ASSERT_TRUE(connection.execute("CREATE TABLE [Something] ([A] int)"));
    }
    DatabaseList list;
    EXPECT_FALSE(list.GetDatabaseInfo(location, db.serverText(), db.name(), true));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
    // The reason is the caller's to show.
    EXPECT_FALSE(list.GetDatabaseInfo(location, db.serverText(), db.name(), false));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
    EXPECT_TRUE(list.LastError().contains("is not a news database"));
    // Creating is refused as well, so a catalog that belongs to something else is not taken over
    // by this way either.
    EXPECT_FALSE(list.CreateDatabase(DatabaseList::dkNews, location, db.serverText(), db.name(), "X", true));
}

TEST_P(DatabaseListTest, CreateMakesTheDatabaseAndItsDescription)
{
    // The server is asked for only when the parameter is PostgreSQL; the SQLite run does not need
    // one.
    if (GetParam() == Engine::PostgreSQL && !testsupport::requirePostgres())
        return;
    // For SQLite the "server" is a folder in which the database files are made.
    const QString server = GetParam() == Engine::SQLite
        ? "Provider=SQLite;Data Source=" + testsupport::makeScratchFolder("server")
        : testsupport::postgresServerText();
    // Twelve random hex digits keep the name apart from those of other runs on the same server.
    const QString name = "made_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    DatabaseList list;
    ASSERT_TRUE(list.CreateDatabase(DatabaseList::dkNews, location, server, name, "Made News", true))
        << list.LastError().toStdString();
    // Made once: a second call finds it made.
    EXPECT_TRUE(list.CreateDatabase(DatabaseList::dkNews, location, server, name, "Made News", true));
    const auto info = list.GetDatabaseInfo(location, server, name, true);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->DisplayName(), "Made News");
    EXPECT_TRUE(list.DatabaseNames(DatabaseList::dkNews, server).contains(name));

    // Only the kind differs from the calls that succeeded: a playout database is not made here.
    EXPECT_FALSE(list.CreateDatabase(DatabaseList::dkPlayout, location, server, "Other", {}, true));
    if (GetParam() == Engine::PostgreSQL) {
        // A double quote would end a quoted SQL identifier early, so such a name is refused.
        EXPECT_FALSE(list.CreateDatabase(DatabaseList::dkNews, location, server, "bad\"name", {}, true));
        platform::DbConnection admin;
        // PostgreSQL cannot drop the database a session is connected to, so the clean-up connects
        // to the "postgres" catalog instead.
        ASSERT_TRUE(admin.open(server + ";Initial Catalog=postgres"));
        // FORCE ends sessions still open on the database, which would otherwise block the drop.
        admin.executeNative("DROP DATABASE IF EXISTS \"" + name.toLower() + "\" WITH (FORCE)");
    }
}

// Runs each TEST_P above once for each engine that allEngines() returns and puts the engine into
// the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseListTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

TEST(DatabaseList, UnreachableServerIsReportedWithoutItsPassword)
{
    testsupport::prompts().clear();
    DatabaseList list;
    // Nothing normally listens on port 1 of the local machine, so the connection fails without
    // needing a network.
    const QString server = "Provider=PostgreSQL;Data Source=127.0.0.1:1;User ID=x;Password=secret";
    EXPECT_FALSE(list.GetDatabaseInfo("/tmp/nowhere", server, "News", true));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());

    // The opening's failure is the caller's to show: this layer opens no box.
    EXPECT_FALSE(list.GetDatabaseInfo("/tmp/nowhere", server, "News", false));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
    // The failure must leave a reason to show, but that reason must not quote the connect text
    // with its password.
    EXPECT_FALSE(list.LastError().isEmpty());
    EXPECT_FALSE(list.LastError().contains("secret"));
    EXPECT_FALSE(machineHive().contains("secret"));
}

TEST(DatabaseList, MissingFileIsNotMadeByALookUp)
{
    const QString folder = testsupport::makeScratchFolder("missing");
    DatabaseList list;
    EXPECT_FALSE(list.GetDatabaseInfo(folder, "Provider=SQLite;Data Source=" + folder, "Absent", true));
    // SQLite by default makes a missing file when it opens it, so a look-up that simply opened the
    // database would leave an empty file behind.
    EXPECT_FALSE(QFile::exists(folder + "/Absent.sqlite"));
    // Leave to make a database does not help when the connect text or the name is missing.
    EXPECT_FALSE(list.GetDatabaseInfo(folder, "", "Absent", false));
    EXPECT_FALSE(list.GetDatabaseInfo(folder, "Provider=SQLite;Data Source=" + folder, "", false));
}

} // namespace
