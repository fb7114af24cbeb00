// A wire source of the capture program, run without any window, fed over a pseudo-terminal by a writer
// process, whose news database refuses stories (a trigger): they wait in the source's spool, the lamp says
// how many, the reason is logged once, and they are filed in the order they came once the database takes
// rows again, also across a restart; a port that comes back meanwhile leaves the lamp yellow until the
// spool is empty. A story that fails among a burst's holds only itself and those behind it.
#include <gtest/gtest.h>

#include "tests/newsdb/NewsDbTestSupport.h"
#include "tests/capture/CaptureProgramRun.h"
#include "tests/capture/StationEngineTest.h"
#include "../HeadlessSources.h"
#include "ScratchDatabase.h"
#include "../WireTestPeers.h"

#include "capture/sources/wire/uComm3.h"
#include "platform/sql/DbConnection.h"

#include <QFileInfo>

using namespace capturetest;

namespace {

class WireSpoolTest : public OneWireSource<HeadlessSources>
{
protected:
    WireSpoolTest()
        : OneWireSource("spool", InputBoxes::Answered)
    {
    }

    // The numbers of the wire stories filed, in the order of their rows.
    QList<int> filed() { return filedWireStories(database); }
};

// Whether the lamp is yellow with that many stories waiting.
::testing::AssertionResult lampWaits(cSourceRunner *source, int stories)
{
    const QString text = QString::number(stories) + (stories == 1 ? " story" : " stories") + " waiting for the News Database";
    if (source->Status().Lamp() == cSourceRunner::ledYellow && source->Status().LampText().startsWith(text))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "lamp " << source->Status().Lamp() << ": " << source->Status().LampText().toStdString();
}

} // namespace

TEST_P(WireSpoolTest, RefusedWireStoriesWaitAndAreFiledInOrderAlsoAcrossARestart)
{
    if (database.isEmpty())
        return;
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Status().LampText(), "Running OK");

    ASSERT_NO_FATAL_FAILURE(refuse(true));
    ASSERT_TRUE(pair.write(wireStory(1) + wireStory(2)));
    ASSERT_TRUE(waitFor([&] { return source->SpooledStoryCount() == 2; }, 20000));
    EXPECT_TRUE(lampWaits(source, 2));
    // A click on the lamp does not clear it: the stories still wait.
    source->ClearNotice();
    EXPECT_TRUE(lampWaits(source, 2));
    EXPECT_EQ(QFileInfo(source->Spool().SpoolFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_TRUE(filed().isEmpty());

    ASSERT_NO_FATAL_FAILURE(refuse(false));
    ASSERT_TRUE(waitFor([&] { return filed().size() == 2; }, 20000));
    EXPECT_EQ(filed(), (QList<int>{1, 2}));
    ASSERT_TRUE(waitFor([&] { return source->Status().Lamp() == cSourceRunner::ledGreen; }));
    EXPECT_EQ(source->Status().LampText(), "Running OK");

    // Refused again; the program closes with a story waiting and the next one comes behind it after the start.
    ASSERT_NO_FATAL_FAILURE(refuse(true));
    ASSERT_TRUE(pair.write(wireStory(3)));
    ASSERT_TRUE(waitFor([&] { return source->SpooledStoryCount() == 1; }, 20000));
    EXPECT_TRUE(lampWaits(source, 1));
    ASSERT_TRUE(program.stop());
    source = startProgram();
    ASSERT_TRUE(source);
    EXPECT_TRUE(lampWaits(source, 1));
    ASSERT_TRUE(pair.write(wireStory(4)));
    ASSERT_TRUE(waitFor([&] { return source->SpooledStoryCount() == 2; }, 20000));
    EXPECT_TRUE(lampWaits(source, 2));

    ASSERT_NO_FATAL_FAILURE(refuse(false));
    ASSERT_TRUE(waitFor([&] { return filed().size() == 4; }, 20000));
    EXPECT_EQ(filed(), (QList<int>{1, 2, 3, 4}));
    ASSERT_TRUE(waitFor([&] { return source->Status().Lamp() == cSourceRunner::ledGreen; }));
    EXPECT_EQ(source->Status().LampText(), "Running OK");
    EXPECT_EQ(source->SpooledStoryCount(), 0);
    EXPECT_EQ(program.recentCount(source), 2);

    // With nothing waiting, a story goes straight in again.
    ASSERT_TRUE(pair.write(wireStory(5)));
    ASSERT_TRUE(waitFor([&] { return filed().size() == 5; }, 20000));
    EXPECT_EQ(filed().last(), 5);
    const QString log = debugLog();
    // The reason once for each time the database began to refuse in a run: twice before the restart, once after.
    EXPECT_EQ(occurrences(log, "The News Database did not take a story, it waits in"), 3);
    EXPECT_EQ(occurrences(log, "Every waiting story was filed in the News Database"), 2);
}

// The port goes away while a story waits: red while it is gone, and once it is back the spool's yellow
// stays until the story is filed.
TEST_P(WireSpoolTest, APortThatComesBackLeavesTheLampYellowWhileStoriesWait)
{
    if (database.isEmpty())
        return;
    // The lost port is tried again a fifth of a second after it went, not five seconds.
    setPortMilliseconds("FirstReopenMs", 200);
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    ASSERT_NO_FATAL_FAILURE(refuse(true));
    ASSERT_TRUE(pair.write(wireStory(1)));
    ASSERT_TRUE(waitFor([&] { return source->SpooledStoryCount() == 1; }, 20000));
    EXPECT_TRUE(lampWaits(source, 1));

    pair.close();
    ASSERT_TRUE(waitFor([&] { return source->Status().Lamp() == cSourceRunner::ledRed; }, 20000));
    EXPECT_TRUE(source->Status().LampText().startsWith("Capture port lost: ")) << source->Status().LampText().toStdString();
    // The spool's retries while the port is gone leave the lost port on the lamp: one made now, as its
    // timer makes them.
    source->Spool().FileSpooledStories();
    EXPECT_EQ(source->Status().Lamp(), cSourceRunner::ledRed);
    ASSERT_TRUE(pair.make());
    ASSERT_TRUE(waitFor([&] { return !source->Wire().CapturePort().IsReopening(); }, 40000));
    EXPECT_TRUE(lampWaits(source, 1));

    ASSERT_NO_FATAL_FAILURE(refuse(false));
    ASSERT_TRUE(waitFor([&] { return filed().size() == 1; }, 20000));
    ASSERT_TRUE(waitFor([&] { return source->Status().Lamp() == cSourceRunner::ledGreen; }));
    EXPECT_EQ(source->Status().LampText(), "Running OK");
    ASSERT_TRUE(pair.write(wireStory(2)));
    ASSERT_TRUE(waitFor([&] { return filed().size() == 2; }, 20000));
}

// Started while the database refuses the source's row and its stories: the port opens all the same, the
// stories sent wait in the spool, and once the database takes rows again the source is registered and
// they are filed in order, without a restart.
TEST_P(WireSpoolTest, AStartWhileTheDatabaseRefusesOpensThePortAndFilesWithoutARestart)
{
    if (database.isEmpty())
        return;
    // The database is made at the first start; the next start meets its refusals.
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.stop());
    {
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(database));
        newsdbtest::refuseRows(connection, "Sources", "INSERT", "1=1");
        newsdbtest::refuseRows(connection, "Sources", "UPDATE", "1=1");
    }
    ASSERT_NO_FATAL_FAILURE(refuse(true));
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->Wire().CapturePort().IsOpen());
    EXPECT_EQ(source->Status().Lamp(), cSourceRunner::ledRed);
    EXPECT_EQ(source->Status().LampText(), "The source is not registered in the News Database");

    ASSERT_TRUE(pair.write(wireStory(1) + wireStory(2) + wireStory(3)));
    ASSERT_TRUE(waitFor([&] { return source->SpooledStoryCount() == 3; }, 20000));
    EXPECT_TRUE(lampWaits(source, 3));
    EXPECT_TRUE(filed().isEmpty());

    {
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(database));
        newsdbtest::acceptRows(connection, "Sources", "INSERT");
        newsdbtest::acceptRows(connection, "Sources", "UPDATE");
    }
    ASSERT_NO_FATAL_FAILURE(refuse(false));
    ASSERT_TRUE(waitFor([&] { return filed().size() == 3; }, 20000));
    EXPECT_EQ(filed(), (QList<int>{1, 2, 3}));
    ASSERT_TRUE(waitFor([&] { return source->Status().Lamp() == cSourceRunner::ledGreen; }));
    EXPECT_EQ(source->Status().LampText(), "Running OK");
    EXPECT_EQ(sourceRows(database), 1);
    ASSERT_TRUE(pair.write(wireStory(4)));
    ASSERT_TRUE(waitFor([&] { return filed().size() == 4; }, 20000));
    EXPECT_EQ(occurrences(debugLog(), "The source is registered in the News Database now"), 1);
}

// A spool at its bound: the lamp and the log say so as it nears it, the wire text waits meanwhile, and
// nothing is lost: once the database takes rows again every story is filed once, in order.
TEST_P(WireSpoolTest, ASpoolNearItsBoundSaysSoAndLosesNothing)
{
    if (database.isEmpty())
        return;
    // Room for about five stories.
    platform::Registry::writeNumber(platform::Hive::Machine, kCaptureKey, "WireSpoolLimitBytes", 500);
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    ASSERT_NO_FATAL_FAILURE(refuse(true));
    QByteArray stories;
    for (int number = 1; number <= 10; ++number)
        stories += wireStory(number);
    ASSERT_TRUE(pair.write(stories));
    ASSERT_TRUE(waitFor([&] { return source->Spool().SpoolFull(); }, 20000))
        << source->SpooledStoryCount() << " waiting, limit " << source->Spool().SpoolLimit() << ": "
        << source->Status().LampText().toStdString();
    EXPECT_EQ(source->Status().Lamp(), cSourceRunner::ledRed);
    EXPECT_TRUE(source->Status().LampText().contains("the spool is full")) << source->Status().LampText().toStdString();
    const qsizetype waiting = source->SpooledStoryCount();
    EXPECT_LT(waiting, 10);
    EXPECT_EQ(occurrences(debugLog(), "The spool of stories waiting for the News Database is nearly full"), 1);

    ASSERT_NO_FATAL_FAILURE(refuse(false));
    ASSERT_TRUE(waitFor([&] { return filed().size() == 10; }, 30000));
    QList<int> expected;
    for (int number = 1; number <= 10; ++number)
        expected << number;
    EXPECT_EQ(filed(), expected);
    ASSERT_TRUE(waitFor([&] { return source->Status().Lamp() == cSourceRunner::ledGreen; }));
}

// The stories of a burst share their commits: a story the database refuses among them holds only itself
// and those behind it, and a group whose commit fails (on PostgreSQL, a check deferred to the commit) is
// filed again one story at a time. Either way every story is filed once, in order, once it is taken.
TEST_P(WireSpoolTest, AStoryThatFailsInABurstHoldsOnlyItselfAndThoseBehindIt)
{
    if (database.isEmpty())
        return;
    const bool postgres = GetParam() == testsupport::Engine::PostgreSQL;
    struct Case
    {
        const char *name;
        bool atTheCommit;
    };
    const Case cases[] = {{"a story the database refuses", false}, {"a group whose commit fails", true}};
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    QList<int> expected;
    int first = 1;
    for (const Case &c : cases) {
        if (c.atTheCommit && !postgres)
            continue;
        SCOPED_TRACE(c.name);
        const QString failing = "'WIRE STORY " + QString::number(first + 6) + "'";
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(database));
        const QStringList spoil =
            !c.atTheCommit
                ? QStringList()
                : QStringList{"CREATE TABLE groupcheck (story integer REFERENCES stories (reference) "
                              "DEFERRABLE INITIALLY DEFERRED)",
                              "CREATE FUNCTION spoil_commit() RETURNS trigger AS $$ BEGIN IF NEW.title = " + failing
                                  + " THEN INSERT INTO groupcheck VALUES (-1); END IF; RETURN NEW; END $$ "
                                    "LANGUAGE plpgsql",
                              "CREATE TRIGGER spoil_commit AFTER INSERT ON stories FOR EACH ROW EXECUTE FUNCTION "
                              "spoil_commit()"};
        for (const QString &statement : spoil)
            ASSERT_TRUE(connection.executeNative(statement)) << connection.lastError().description.toStdString();
        if (!c.atTheCommit) {
            ASSERT_NO_FATAL_FAILURE(newsdbtest::refuseRows(connection, "Stories", "INSERT", "NEW.Title = " + failing));
        }

        QByteArray burst;
        for (int number = first; number < first + 20; ++number)
            burst += wireStory(number);
        ASSERT_TRUE(pair.write(burst));
        for (int number = first; number < first + 6; ++number)
            expected << number;
        ASSERT_TRUE(waitFor([&] { return filed() == expected && source->SpooledStoryCount() == 14; }, 30000))
            << filed().size() << " filed, " << source->SpooledStoryCount() << " waiting";
        EXPECT_TRUE(lampWaits(source, 14));
        if (c.atTheCommit) {
            EXPECT_GE(occurrences(debugLog(), "wire stories was not committed, filed one at a time"), 1);
        }

        if (c.atTheCommit) {
            for (const char *statement : {"DROP TRIGGER spoil_commit ON stories", "DROP FUNCTION spoil_commit()",
                                          "DROP TABLE groupcheck"})
                ASSERT_TRUE(connection.executeNative(statement)) << connection.lastError().description.toStdString();
            connection.forgetSchema();
        } else {
            ASSERT_NO_FATAL_FAILURE(newsdbtest::acceptRows(connection, "Stories", "INSERT"));
        }
        for (int number = first + 6; number < first + 20; ++number)
            expected << number;
        ASSERT_TRUE(waitFor([&] { return filed().size() == expected.size(); }, 30000)) << filed().size() << " filed";
        EXPECT_EQ(filed(), expected);
        ASSERT_TRUE(waitFor([&] { return source->Status().Lamp() == cSourceRunner::ledGreen; }));
        EXPECT_EQ(source->SpooledStoryCount(), 0);
        first += 20;
    }
}

// The source is removed while stories it took wait in its spool: the removal waits for them (it says so,
// and the source stays); once they are filed it goes, filing the story open then, and drops its journal
// and its spool.
TEST_P(WireSpoolTest, ASourceIsRemovedOnlyOnceWhatItHoldsIsFiledAndThenDropsItsJournalAndSpool)
{
    if (database.isEmpty())
        return;
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);
    ASSERT_NO_FATAL_FAILURE(refuse(true));
    ASSERT_TRUE(pair.write(wireStory(1) + wireStory(2)));
    ASSERT_TRUE(waitFor([&] { return source->SpooledStoryCount() == 2; }, 20000));
    const QString journal = source->Spool().JournalFile();
    const QString spool = source->Spool().SpoolFolder();
    ASSERT_TRUE(QFile::exists(journal));

    testsupport::prompts().clear();
    EXPECT_FALSE(program.program().RemoveSource(1, "Wire"));
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_EQ(testsupport::prompts().shown().first().text,
              "You must wait for the source to file the 2 stories it holds in the News Database before you can remove it");
    EXPECT_TRUE(source->HasSourceConfig());
    EXPECT_EQ(source->SpooledStoryCount(), 2);

    ASSERT_NO_FATAL_FAILURE(refuse(false));
    ASSERT_TRUE(waitFor([&] { return filed().size() == 2 && source->SpooledStoryCount() == 0; }, 20000));
    // A story still arriving when the source goes: what came of it is filed as it stands.
    QString shown;
    QObject::connect(source, &cSourceRunner::wireTextShown, [&](const QString &text) { shown = text; });
    ASSERT_TRUE(pair.write("ZCZC WIRE STORY 3\r\nThe river rose overnight and roads were closed.\r\n"));
    ASSERT_TRUE(waitFor([&] { return shown.contains("roads were closed.\r\n"); }, 20000));
    testsupport::prompts().clear();
    EXPECT_TRUE(program.program().RemoveSource(1, "Wire"));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
    EXPECT_EQ(filed(), (QList<int>{1, 2, 3}));
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_FALSE(QFileInfo::exists(spool));

    // Nothing of it comes back at the next start.
    ASSERT_TRUE(program.stop());
    ASSERT_TRUE(program.start() && program.beginSources());
    EXPECT_EQ(filed(), (QList<int>{1, 2, 3}));
    EXPECT_FALSE(QFile::exists(journal));
}

INSTANTIATE_ON_ENGINES(WireSpoolTest);
