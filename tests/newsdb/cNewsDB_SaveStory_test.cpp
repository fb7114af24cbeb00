// Saving stories: the checks, the rows kept in line with the story, the media items, the one transaction
// and the StorySaved event, on both engines.
#include "StoryTestSupport.h"
#include "ScriptedPrompter.h"
#include "dbsettings/cNewsDBWindows.h"

#include "newsmodel/cStoryDestination.h"
#include "platform/playout/HDItemList.h"
#include "platform/sql/DbConnection.h"

#include <functional>

using storytest::StoryDatabaseTest;
using testsupport::Engine;

namespace {

// Runs cNewsDB's story saving against scratch databases on each engine and compares the rows, the
// story object and the recorded StorySaved events with what the save should leave. Each test
// creates its database, opens it through the base fixture and then works through news, while sql()
// reads the tables directly or makes them refuse rows. The saved list gathers the events raised so
// far, so a test clears it before the step it wants to judge. The helpers turn rows into short
// strings, so that one comparison covers their number, order and content.
class SaveStoryTest : public StoryDatabaseTest
{
protected:
    // Gives one "position:media reference" string for each link row, such as "1:9001". The stored
    // Position is shown rather than a running count, so gaps in the numbering are visible to the
    // caller.
    QStringList links(qint32 reference)
    {
        QStringList result;
        auto rs = sql().query("SELECT [Position],[HDReference] FROM [StoriesAudio] WHERE [StoryReference]=? "
                              "ORDER BY [Position]",
                              {reference});
        for (; rs && !rs->eof(); rs->moveNext())
            result << rs->value(0).toString() + ":" + rs->value(1).toString();
        return result;
    }
    // Gives one "number/status" string for each destination row, so "3/0" is destination 3 with
    // status 0. Sorting by number makes the result independent of the order in which rows were
    // written.
    QStringList destinationRows(qint32 reference)
    {
        QStringList result;
        auto rs = sql().query("SELECT [DestinationItemNumber],[Status] FROM [StoryDestinations] "
                              "WHERE [StoryReference]=? ORDER BY [DestinationItemNumber]",
                              {reference});
        for (; rs && !rs->eof(); rs->moveNext())
            result << rs->value(0).toString() + "/" + rs->value(1).toString();
        return result;
    }
};

// Saves a new story for each case and checks the reason left on the object, then the title both on
// the object and in its row.
TEST_P(SaveStoryTest, CorruptionReasonsNameWhatIsWrong)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    struct Case
    {
        const char *name;
        QString title;
        QString body;
        QString reason;
        // Expected on the story and in the row alike. It differs from the given title only where
        // that is blank and the save puts "Untitled Story" in its place.
        QString savedTitle;
    };
    // The code in a reason is the offending character in two hex digits: a tab gives &09, the
    // decimal reference &#7; gives &07 and &#x1B; gives &1B. The references &#65; and &#x42; stand
    // for A and B, so they pass. When title and body are both wrong, the title's reason comes
    // first and a comma joins the two.
    const Case cases[] = {
        {"sound story", "Council meets", "<p>Text</p>", "", "Council meets"},
        {"title of spaces", "   ", "<p>Text</p>", "No story title", "Untitled Story"},
        {"tab in title", "Council\tmeets", "<p>Text</p>", "Invalid characters in title [Code &09]", "Council\tmeets"},
        {"bell in title", QString("Alarm") + QChar(7), "Text", "Invalid characters in title [Code &07]",
         QString("Alarm") + QChar(7)},
        {"empty paragraph", "Council meets", "<p></p>", "No story body", "Council meets"},
        {"tab in body", "Council meets", "<p>one\ttwo</p>", "Invalid character in story body [Code &09]",
         "Council meets"},
        {"line ends are fine", "Council meets", "<p>one</p><p>two<br>three</p>", "", "Council meets"},
        {"nothing at all", "", "", "No story title, No story body", "Untitled Story"},
        {"a lone tab, which gives no text", "Council meets", "\t", "No story body", "Council meets"},
        {"text inside a broken attribute", "Council meets", "<p$l/=\". a=\">N", "No story body", "Council meets"},
        {"control as a reference", "Council meets", "<p>one&#x1B;two</p>", "Invalid character in story body [Code &1B]",
         "Council meets"},
        {"decimal reference", "Council meets", "<p>one&#7;two</p>", "Invalid character in story body [Code &07]",
         "Council meets"},
        {"reference to a letter", "Council meets", "<p>&#65;&#x42;</p>", "", "Council meets"},
        {"both wrong", "A\x1f", "<p>x\x01y</p>",
         "Invalid characters in title [Code &1F], Invalid character in story body [Code &01]", "A\x1f"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto story = newStory(c.title, c.body);
        ASSERT_TRUE(news.SaveStory(story.get(), false));   // a corrupted story is saved all the same
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(story->CorruptedReason().toStdString(), c.reason.toStdString());
        EXPECT_EQ(story->Title(), c.savedTitle);
        EXPECT_EQ(column("SELECT [Title] FROM [Stories] WHERE [Reference]=?", {story->Reference()}),
                  QStringList({c.savedTitle}));
    }
}

// Takes one story through three saves: as a new story, again without edits, and once more after
// its row has been deleted.
TEST_P(SaveStoryTest, NewStoryGetsARowAndEverythingCarriesItsReference)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    // The media items live in a database of their own, which has to be connected before storeMedia
    // and linkMedia can give the story something to link.
    QUENSOR_SCRATCH_DB(playoutDb, GetParam(), newsdbtest::playoutTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    ASSERT_NO_FATAL_FAILURE(connectPlayout(playoutDb));
    ASSERT_NO_FATAL_FAILURE(storeMedia(9001, "cart"));

    auto story = newStory();
    // A GUID of nothing but spaces counts as missing, and the save has to replace it with a real
    // one.
    story->SetGUID("  ");
    story->AddDestinationByNumber(3);
    ASSERT_NO_FATAL_FAILURE(linkMedia(*story, 9001));
    ASSERT_TRUE(story->Edited());
    // One second back, so that a creation time cut to whole seconds is still not earlier than
    // this.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(news.SaveStory(story.get(), false));

    const qint32 reference = story->Reference();
    ASSERT_GT(reference, 0);
    EXPECT_FALSE(story->Edited());
    EXPECT_FALSE(story->GUID().trimmed().isEmpty());
    EXPECT_GE(story->Created(), before);
    // A first save gives both times the same value; two separate readings of the clock could
    // differ.
    EXPECT_EQ(story->Created(), story->LastModified());
    ASSERT_EQ(story->NumberDestinations(), 1);   // a new number must not cost the story its destinations
    EXPECT_EQ(destinationRows(reference), QStringList({"3/0"}));
    EXPECT_EQ(links(reference), QStringList({"1:9001"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM [EditHistory] WHERE [ItemType]=41 AND [ItemReference]=? AND [Notes]=?",
                    {reference, "Story Saved"}),
              1);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].reference, reference);
    EXPECT_EQ(saved[0].story, story.get());
    // The event tells whether the story was edited before the save. The story's own flag is no use
    // for that, as the save has cleared it.
    EXPECT_TRUE(saved[0].edited);
    EXPECT_FALSE(news.Settings()->DatabaseSetting("Stories.LastItemFiledXML", "").toString().isEmpty());

    // Saved again unedited: the same row, and the event says it was not edited.
    ASSERT_TRUE(news.SaveStory(story.get(), false));
    EXPECT_EQ(story->Reference(), reference);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories]"), 1);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_FALSE(saved[1].edited);

    // A story whose row has gone is stored as a new one.
    ASSERT_TRUE(sql().execute("DELETE FROM [Stories]"));
    ASSERT_TRUE(news.SaveStory(story.get(), false));
    EXPECT_NE(story->Reference(), reference);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories] WHERE [Reference]=?", {story->Reference()}), 1);
    // The destination had already been stored under the old number, so this shows that the save
    // writes it again under the new one instead of taking it as done.
    EXPECT_EQ(destinationRows(story->Reference()), QStringList({"3/0"}));
    EXPECT_EQ(saved.back().reference, story->Reference());
}

// Tries a display copy, a missing story and a closed database in turn, and checks that no event is
// raised and that each refusal shows its own message.
TEST_P(SaveStoryTest, RefusalsChangeNothing)
{
    UseNewsDBWindows();   // the boxes go up to the windows a program hands the news database
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    // Opened with natEdit because the message boxes checked at the end are meant for an editing
    // program.
    ASSERT_NO_FATAL_FAILURE(open(db, natEdit));
    const qint32 reference = save();
    // This kind of copy is for showing only. SaveStory refuses it as not 'Full', although it has a
    // valid reference and a row.
    const auto display = news.GetStoryDisplay(reference);
    ASSERT_NE(display, nullptr);
    const QDateTime modified = display->LastModified();
    // The save that set up the row may have left boxes and events behind. Both lists are emptied
    // so that the checks below see only the refusals.
    testsupport::prompts().clear();
    saved.clear();

    EXPECT_FALSE(news.SaveStory(display.get(), false));
    EXPECT_EQ(display->LastModified(), modified);
    EXPECT_FALSE(news.SaveStory(nullptr, false));
    // Closed only now, because the two refusals above must be met with a database open to show
    // their own reasons.
    news.CloseNewsDatabase();
    auto story = newStory();
    EXPECT_FALSE(news.SaveStory(story.get(), false));
    EXPECT_EQ(story->Reference(), 0);
    EXPECT_TRUE(saved.empty());

    // An editing program is told why.
    QStringList texts;
    for (const auto &box : testsupport::prompts().shown())
        texts << box.text;
    // The texts stand in the order of the three attempts, with exactly one box for each.
    EXPECT_EQ(texts, QStringList({"There was a problem saving a story because the supplied Story was not a 'Full' story",
                                  "There was a problem saving a story because no Story was supplied to save",
                                  "There was a problem saving a story because no Story Database has been opened"}));
}

// Why a story was not stored travels in the outcome of the save: the reason, and the database's error
// number, which tells a copy that another save overtook from an engine's refusal.
TEST_P(SaveStoryTest, TheOutcomeTellsWhyAStoryWasNotStored)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    const qint32 reference = save();
    ASSERT_GT(reference, 0);
    const auto display = news.GetStoryDisplay(reference);
    // Read before the row's time is changed below, so this copy holds a LastModified that no
    // longer matches. The row is moved an hour back, not forward, which shows that a differing
    // time is enough to refuse the copy and that it need not be a later one.
    const auto stale = news.GetStory(reference);
    ASSERT_TRUE(display && stale);
    // Another save since this copy was read.
    ASSERT_TRUE(sql().execute("UPDATE [Stories] SET [LastModified]=? WHERE [Reference]=?",
                              {QDateTime::currentDateTimeUtc().addSecs(-3600), reference}));

    struct Case
    {
        const char *name;
        // Kept as a function so that each save runs in the loop, when its turn comes, and not
        // while the table is being built.
        std::function<StoryOutcome()> save;
        bool ok;
        int errorCode;    // -1: the number the engine gave
        QString reason;   // a part of the reason
    };
    // The order matters. The refusal of history rows and the closing of the database both last for
    // the rest of the test, so the cases that need a working database come first and the closed
    // one comes last.
    const Case cases[] = {
        {"a new story", [&] { return news.SaveStory(newStory().get(), false); }, true, platform::DbError::None, {}},
        {"a story read for display only", [&] { return news.SaveStory(display.get(), false); }, false,
         platform::DbError::InvalidArgument, "not a 'Full' story"},
        {"no story", [&] { return news.SaveStory(nullptr, false); }, false, platform::DbError::InvalidArgument,
         "No Story was supplied"},
        {"a copy another save overtook", [&] { return news.SaveStory(stale.get(), false); }, false,
         platform::DbError::RowChanged, "changed by someone else after this copy of it was read"},
        {"a row the engine refuses",
         [&] {
             refuseHistoryInserts();
             return news.SaveStory(newStory().get(), false);
         },
         false, -1, "history refused"},
        {"no database open",
         [&] {
             news.CloseNewsDatabase();
             return news.SaveStory(newStory().get(), false);
         },
         false, platform::DbError::ObjectClosed, "No News Database is open"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const StoryOutcome outcome = row.save();
        EXPECT_EQ(outcome.ok, row.ok);
        // Each failure in the table counts as refused by the database, even a missing story, for
        // which there is no row to offer.
        EXPECT_EQ(outcome.databaseRefused(), !row.ok);
        // The engines number their errors differently, so the expected value is taken from the
        // connection. It has to be read before another statement runs, as that could replace the
        // last error.
        if (row.errorCode == -1) {
            EXPECT_NE(outcome.errorCode, platform::DbError::None);
            EXPECT_EQ(outcome.errorCode, sql().lastError().number);
        } else {
            EXPECT_EQ(outcome.errorCode, row.errorCode);
        }
        // Needed beside the check below, since any text contains an empty one: without it a
        // successful save that carried a reason would pass.
        EXPECT_EQ(outcome.reason.isEmpty(), row.reason.isEmpty()) << outcome.reason.toStdString();
        EXPECT_TRUE(outcome.reason.contains(row.reason)) << outcome.reason.toStdString();
    }
}

// Lets the history row of a save fail and checks that the rows written in the same transaction are
// undone, first for a stored story and then for a new one.
TEST_P(SaveStoryTest, AFailurePartWayLeavesTheDatabaseAsItWas)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    auto story = newStory("Before");
    story->AddDestinationByNumber(1);
    ASSERT_TRUE(news.SaveStory(story.get(), false));
    const qint32 reference = story->Reference();
    saved.clear();
    // Put in place only after the first save, which needs its history row to succeed.
    ASSERT_NO_FATAL_FAILURE(refuseHistoryInserts());

    // An existing story: changed row, destinations and links are all undone.
    story->SetTitle("After");
    story->RemoveDestination(1);
    story->AddDestinationByNumber(2);
    EXPECT_FALSE(news.SaveStory(story.get(), false));
    EXPECT_EQ(column("SELECT [Title] FROM [Stories] WHERE [Reference]=?", {reference}), QStringList({"Before"}));
    EXPECT_EQ(destinationRows(reference), QStringList({"1/0"}));
    // The edits are still unsaved, so the flag must stay set although the save had begun;
    // otherwise the story would look stored.
    EXPECT_TRUE(story->Edited());
    EXPECT_EQ(story->Reference(), reference);

    // A new story: no row is left behind.
    auto fresh = newStory("Fresh");
    fresh->AddDestinationByNumber(4);
    EXPECT_FALSE(news.SaveStory(fresh.get(), false));
    // The failed save must not leave a number on the object, as no row carries it.
    EXPECT_EQ(fresh->Reference(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories]"), 1);
    // The one row left is destination 1 of the first story. Neither its replacement 2 nor the new
    // story's 4 was kept.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [StoryDestinations]"), 1);
    EXPECT_TRUE(saved.empty());

    // The connection is still usable for the next save once the history table takes rows again.
    ASSERT_TRUE(sql().executeNative("DROP TRIGGER refuse_history" + QString(GetParam() == Engine::SQLite ? "" : " ON edithistory")));
    EXPECT_TRUE(news.SaveStory(fresh.get(), false));
}

// The "last story filed" time is written in the story's own transaction: when it cannot be written, the
// story's rows are not kept either, and when the story is kept, so is the time.
TEST_P(SaveStoryTest, LastStoryFiledCommitsWithTheStory)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    const QString key = QStringLiteral("Stories.LastItemFiledXML");
    // Reads the row itself and not the value through news, so it shows what the database has kept.
    const auto lastFiled = [&] { return column("SELECT [Value] FROM [Settings] WHERE [Item]=?", {key}); };
    auto first = newStory("First");
    ASSERT_TRUE(news.SaveStory(first.get(), false));
    // An hour back, so that the next save has a later time to write (a save in the same second has none).
    news.SetLastItemFiled(nitStory, QDateTime::currentDateTime().addSecs(-3600));
    const QStringList before = lastFiled();
    ASSERT_EQ(before.size(), 1);
    // The first story has left rows of its own, so the checks compare with these counts and not
    // with zero.
    const qint64 stories = count("SELECT COUNT(*) FROM [Stories]");
    const qint64 history = count("SELECT COUNT(*) FROM [EditHistory]");
    saved.clear();

    // The time may be written by an insert or by an update, so both are refused. A SQLite trigger
    // covers a single kind of change and two are needed; PostgreSQL takes both in one trigger but
    // wants a function for its body.
    if (GetParam() == Engine::SQLite) {
        for (const char *change : {"INSERT", "UPDATE"})
            ASSERT_TRUE(sql().executeNative(QStringLiteral("CREATE TRIGGER refuse_last_%1 BEFORE %1 ON Settings "
                                                           "BEGIN SELECT RAISE(ABORT, 'settings refused'); END")
                                                .arg(QLatin1String(change))));
    } else {
        ASSERT_TRUE(sql().executeNative("CREATE FUNCTION refuse_settings() RETURNS trigger AS $$ "
                                        "BEGIN RAISE EXCEPTION 'settings refused'; END $$ LANGUAGE plpgsql"));
        ASSERT_TRUE(sql().executeNative("CREATE TRIGGER refuse_settings BEFORE INSERT OR UPDATE ON settings "
                                        "FOR EACH ROW EXECUTE FUNCTION refuse_settings()"));
    }
    auto second = newStory("Second");
    second->AddDestinationByNumber(3);
    EXPECT_FALSE(news.SaveStory(second.get(), false));
    EXPECT_EQ(second->Reference(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories]"), stories);
    // The first story has no destinations, so zero here means that the row for destination 3 was
    // undone with its story.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [StoryDestinations]"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [EditHistory]"), history);
    EXPECT_EQ(lastFiled(), before);
    EXPECT_TRUE(saved.empty());

    if (GetParam() == Engine::SQLite) {
        ASSERT_TRUE(sql().executeNative("DROP TRIGGER refuse_last_INSERT"));
        ASSERT_TRUE(sql().executeNative("DROP TRIGGER refuse_last_UPDATE"));
    } else {
        ASSERT_TRUE(sql().executeNative("DROP TRIGGER refuse_settings ON settings"));
    }
    // The same object is saved again, with its reference still 0, so it must be stored as a new
    // story and add exactly one row.
    ASSERT_TRUE(news.SaveStory(second.get(), false));
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories]"), stories + 1);
    // Stored to the second.
    EXPECT_LE(std::abs(news.GetLastItemFiled(nitStory).msecsTo(second->LastModified())), 1000);
}

// A capture note is one more history row committed with the story; a note the database refuses rolls
// back alone (on PostgreSQL too, where a refused statement would spoil the rest of its transaction), and
// the story is filed all the same.
TEST_P(SaveStoryTest, ACaptureNoteCommitsWithTheStoryAndARefusedOneLeavesItFiled)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    // Sorted by text, so "Captured from Wire" comes before "Story Saved" whatever the order or
    // time in which they were written.
    const auto notes = [&](qint32 reference) {
        return column("SELECT [Notes] FROM [EditHistory] WHERE [ItemReference]=? ORDER BY [Notes]", {reference});
    };
    auto first = newStory("First");
    ASSERT_TRUE(news.SaveStory(first.get(), false, "Captured from Wire"));
    EXPECT_EQ(notes(first->Reference()), QStringList({"Captured from Wire", "Story Saved"}));

    // Only rows whose note begins with "Captured" are refused, so the save's own "Story Saved" row
    // still goes in. On PostgreSQL the function must return NEW for the other rows, because a
    // BEFORE trigger that returns NULL drops the row without an error.
    if (GetParam() == Engine::SQLite) {
        ASSERT_TRUE(sql().executeNative("CREATE TRIGGER refuse_note BEFORE INSERT ON EditHistory "
                                        "WHEN NEW.Notes LIKE 'Captured%' BEGIN SELECT RAISE(ABORT, 'note refused'); END"));
    } else {
        ASSERT_TRUE(sql().executeNative("CREATE FUNCTION refuse_note() RETURNS trigger AS $$ BEGIN "
                                        "IF NEW.notes LIKE 'Captured%' THEN RAISE EXCEPTION 'note refused'; END IF; "
                                        "RETURN NEW; END $$ LANGUAGE plpgsql"));
        ASSERT_TRUE(sql().executeNative("CREATE TRIGGER refuse_note BEFORE INSERT ON edithistory "
                                        "FOR EACH ROW EXECUTE FUNCTION refuse_note()"));
    }
    saved.clear();
    auto second = newStory("Second");
    // The save reports success although its note was refused. The missing history row checked
    // below is the only difference.
    ASSERT_TRUE(news.SaveStory(second.get(), false, "Captured from Wire"));
    ASSERT_GT(second->Reference(), 0);
    EXPECT_EQ(column("SELECT [Title] FROM [Stories] WHERE [Reference]=?", {second->Reference()}),
              QStringList({"Second"}));
    EXPECT_EQ(notes(second->Reference()), QStringList({"Story Saved"}));
    EXPECT_EQ(saved.size(), 1u);
    // The connection goes on as before.
    auto third = newStory("Third");
    EXPECT_TRUE(news.SaveStory(third.get(), false));
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories]"), 3);
}

// Stories saved in a group share one commit: nothing is announced before it, a story refused among them
// rolls back alone, and a commit that fails (a check deferred to it) or a transaction lost meanwhile
// stores and announces nothing of the group.
TEST_P(SaveStoryTest, AStoryGroupSharesOneCommitAndAnnouncesItsStoriesAfterIt)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    // Refusing by title lets one story fail between two good ones inside the same group.
    ASSERT_NO_FATAL_FAILURE(newsdbtest::refuseRows(sql(), "Stories", "INSERT", "NEW.Title = 'Refused'"));
    // SQLite checks foreign keys only when told to, and ignores this setting inside a transaction,
    // so it has to be made before the group begins.
    if (GetParam() == Engine::SQLite)
        ASSERT_TRUE(sql().executeNative("PRAGMA foreign_keys = ON"));
    // The reference is checked at the commit and not at the insert. A row naming a story that does
    // not exist therefore goes in without complaint and makes the commit fail.
    ASSERT_TRUE(sql().executeNative("CREATE TABLE GroupCheck (Story INTEGER REFERENCES Stories (Reference) "
                                    "DEFERRABLE INITIALLY DEFERRED)"));
    const auto titles = [&] { return column("SELECT [Title] FROM [Stories] ORDER BY [Reference]"); };

    ASSERT_TRUE(news.BeginStoryGroup());
    // Groups do not nest. The refused second call leaves the first group open, as the saves and
    // the single EndStoryGroup below show.
    EXPECT_FALSE(news.BeginStoryGroup());
    auto first = newStory("First");
    auto refused = newStory("Refused");
    auto third = newStory("Third");
    EXPECT_TRUE(news.SaveStory(first.get(), false));
    EXPECT_FALSE(news.SaveStory(refused.get(), false));
    EXPECT_TRUE(news.SaveStory(third.get(), false, "Captured from Wire"));
    // Two saves have already reported success, but their events wait, since the commit can still
    // fail and take both stories with it.
    EXPECT_TRUE(saved.empty());
    ASSERT_TRUE(news.EndStoryGroup());
    EXPECT_FALSE(news.InStoryGroup());
    EXPECT_EQ(titles(), QStringList({"First", "Third"}));
    // One event for each story kept, in the order of saving, and none for the refused one.
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].reference, first->Reference());
    EXPECT_EQ(saved[1].reference, third->Reference());
    EXPECT_EQ(refused->Reference(), 0);

    struct Case
    {
        const char *name;
        std::function<void()> spoil;
        bool laterSaveTaken;   // into the group, which then fails whole; a lost group takes none
    };
    // Both act on the connection that news uses, within the group's transaction. The row with -1
    // matches no story and waits there for the commit; the rollback ends the transaction without
    // telling news, and "Lost before" goes with it.
    const Case cases[] = {
        {"a check that fails at the commit",
         [&] { ASSERT_TRUE(sql().executeNative("INSERT INTO GroupCheck VALUES (-1)")); }, true},
        {"the transaction lost", [&] { ASSERT_TRUE(sql().rollbackTransaction()); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        saved.clear();
        bool followed = false;
        ASSERT_TRUE(news.BeginStoryGroup());
        auto before = newStory("Lost before");
        EXPECT_TRUE(news.SaveStory(before.get(), false));
        // Work handed over here may run only after a successful commit, so the flag must stay
        // false in both cases.
        news.WhenStoryGroupCommitted([&] { followed = true; });
        c.spoil();
        auto after = newStory("Lost after");
        // In the first case nothing has failed yet, so the save is taken and lost later with the
        // rest. In the second it must be refused: stored outside the lost transaction, "Lost
        // after" would remain on its own and show up among the titles.
        EXPECT_EQ(bool(news.SaveStory(after.get(), false)), c.laterSaveTaken);
        EXPECT_FALSE(news.EndStoryGroup());
        // A failed end still closes the group, which lets the next round, and the plain save after
        // the loop, start afresh.
        EXPECT_FALSE(news.InStoryGroup());
        EXPECT_EQ(titles(), QStringList({"First", "Third"}));
        EXPECT_TRUE(saved.empty());
        EXPECT_FALSE(followed);
    }
    // Outside a group a story is stored and announced at once, as before.
    auto last = newStory("Last");
    EXPECT_TRUE(news.SaveStory(last.get(), false));
    EXPECT_EQ(saved.size(), 1u);
    // The row with -1 belonged to the group's transaction and was undone with it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM GroupCheck"), 0);
}

// Saves the story with a changing set of destinations and checks that rows are added, updated and
// removed to match.
TEST_P(SaveStoryTest, DestinationRowsFollowTheStory)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    auto story = newStory();
    story->AddDestinationByNumber(1);
    story->AddDestinationByNumber(2);
    ASSERT_TRUE(news.SaveStory(story.get(), false));
    const qint32 reference = story->Reference();
    EXPECT_EQ(destinationRows(reference), QStringList({"1/0", "2/0"}));

    // {1, 2} stored, {1, 3} on the story: 1 updated, 3 added, 2 gone.
    story->Destination(1)->SetStatus(9);
    story->RemoveDestination(2);
    auto third = std::make_shared<cStoryDestination>();
    third->SetDestinationItemNumber(3);
    third->SetStatus(4);
    third->SetDateSent(QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::LocalTime));
    story->AddDestination(third);
    ASSERT_TRUE(news.SaveStory(story.get(), false));
    EXPECT_EQ(destinationRows(reference), QStringList({"1/9", "3/4"}));
    // The first row is destination 1, which was given no sent date here, so an unset date has to
    // be stored as NULL.
    EXPECT_EQ(column("SELECT [DateSent] FROM [StoryDestinations] WHERE [StoryReference]=? ORDER BY [DestinationItemNumber]",
                     {reference}).first(),
              "<null>");

    story->RemoveDestination(1);
    story->RemoveDestination(3);
    ASSERT_TRUE(news.SaveStory(story.get(), false));
    // An empty list on the story means that no rows remain, not that the stored ones are left
    // alone.
    EXPECT_TRUE(destinationRows(reference).isEmpty());
}

// Replaces the story's audio list step by step and checks the link rows after each save, then
// repeats this with stored positions that have a gap.
TEST_P(SaveStoryTest, AudioLinkRowsFollowTheAudioList)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    QUENSOR_SCRATCH_DB(playoutDb, GetParam(), newsdbtest::playoutTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    ASSERT_NO_FATAL_FAILURE(connectPlayout(playoutDb));
    for (const qint32 id : {9001, 9002, 9003, 9004, 9005})
        ASSERT_NO_FATAL_FAILURE(storeMedia(id, "cart"));
    auto story = newStory();
    for (const qint32 id : {9001, 9002, 9003})
        ASSERT_NO_FATAL_FAILURE(linkMedia(*story, id));
    ASSERT_TRUE(news.SaveStory(story.get(), false));
    const qint32 reference = story->Reference();
    EXPECT_EQ(links(reference), QStringList({"1:9001", "2:9002", "3:9003"}));

    struct Step
    {
        const char *name;
        std::vector<qint32> list;
        QStringList rows;
    };
    // Each step starts from the rows the one before it left, so the order of the table matters.
    // For example, the second step finds 1:9001 and 2:9004 stored and adds 9005 at 3 and 9002 at
    // 4.
    const Step steps[] = {
        {"A B C to A D: the second row takes D, the third goes", {9001, 9004}, {"1:9001", "2:9004"}},
        {"a longer list adds rows at the list positions", {9001, 9004, 9005, 9002}, {"1:9001", "2:9004", "3:9005", "4:9002"}},
        {"an empty list removes every row", {}, {}},
        {"and a new list starts at 1", {9003}, {"1:9003"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // The list is built anew each time, so the save has to work out the changes by comparing
        // it with the stored rows.
        story->HDItems()->Clear();
        for (const qint32 id : step.list)
            ASSERT_NO_FATAL_FAILURE(linkMedia(*story, id));
        ASSERT_TRUE(news.SaveStory(story.get(), false));
        EXPECT_EQ(links(reference), step.rows);
    }

    // Rows removed elsewhere leave a gap: a kept row at 3 must not refuse the entry added after it.
    ASSERT_TRUE(sql().execute("DELETE FROM [StoriesAudio] WHERE [StoryReference]=?", {reference}));
    for (const auto &[position, id] : {std::pair{1, "9001"}, {3, "9002"}})
        ASSERT_TRUE(sql().execute("INSERT INTO [StoriesAudio] ([StoryReference],[Position],[HDReference]) VALUES (?,?,?)",
                                  {reference, position, id}));
    story->HDItems()->Clear();
    for (const qint32 id : {9001, 9002, 9003})
        ASSERT_NO_FATAL_FAILURE(linkMedia(*story, id));
    ASSERT_TRUE(news.SaveStory(story.get(), false)) << sql().lastError().description.toStdString();
    // 9001 and 9002 keep the positions they had, 1 and 3. The new entry is third in the list, but
    // 3 is taken, so it goes after the last kept row, at 4.
    EXPECT_EQ(links(reference), QStringList({"1:9001", "3:9002", "4:9003"}));
    const auto read = news.GetStory(reference);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->HDItems()->Count(), 3);
    // Item counts from 1 and follows the order of the list, so 9003 is item 3 although its stored
    // position is 4.
    EXPECT_EQ(read->HDItems()->Item(3).MediaItem->MediaId(), "9003");
}

// Saves the same story without and then with the request to update its media, and checks which of
// its three linked items take the title and text.
TEST_P(SaveStoryTest, MediaItemsTakeTheStoryDetailsOnlyWhenAskedAndAllowed)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    QUENSOR_SCRATCH_DB(playoutDb, GetParam(), newsdbtest::playoutTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    ASSERT_NO_FATAL_FAILURE(connectPlayout(playoutDb));
    // All three items are linked to the story, but only 9001 may be changed. The other two must
    // keep their titles even when the update is asked for.
    ASSERT_NO_FATAL_FAILURE(storeMedia(9001, "inside", 20));
    ASSERT_NO_FATAL_FAILURE(storeMedia(8001, "outside", 20));
    ASSERT_NO_FATAL_FAILURE(storeMedia(9002, "unusable", -1));
    auto story = newStory("Storm warning", "<p>Gales <b>tonight</b></p>");
    for (const qint32 id : {9001, 8001, 9002})
        ASSERT_NO_FATAL_FAILURE(linkMedia(*story, id));

    ASSERT_TRUE(news.SaveStory(story.get(), false));
    EXPECT_EQ(media(9001)->Title(), "inside");

    // Gives the stored item extra values, so that the checks below can tell whether the update
    // clears them; on an empty item they would pass without it.
    auto changed = media(9001);
    changed->SetExtraText(2, "old");
    changed->SetExtraNumber(1, 5);
    ASSERT_TRUE(news.PlayoutSysAudio()->SaveMediaItem(9001, *changed, PlaySysAudio::lkSave,
                                                      PlaySysAudio::aoDefault | PlaySysAudio::aoNoNotify));
    // The story has not been edited since its first save, so it is the true argument alone that
    // brings the media item into line.
    ASSERT_TRUE(news.SaveStory(story.get(), true));
    const auto inside = media(9001);
    EXPECT_EQ(inside->Title(), "Storm warning");
    // The item takes plain text: the paragraph and bold tags go and the words keep their spacing.
    EXPECT_EQ(inside->Text(), "Gales tonight");
    EXPECT_EQ(inside->ItemType(), nitAudio);
    EXPECT_EQ(inside->ExtraText(2), "");
    EXPECT_EQ(inside->ExtraNumber(1), 0);
    EXPECT_EQ(media(8001)->Title(), "outside");
    EXPECT_EQ(media(9002)->Title(), "unusable");
}

TEST_P(SaveStoryTest, TitleIsCutToItsColumnAndOtherTextsAreNot)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    // An accented letter takes two bytes in UTF-8, so a cut counted in bytes would leave fewer
    // than the 254 characters expected below.
    const QString longText(400, QChar(0x00E9));
    auto story = newStory(longText, "<p>" + longText + "</p>");
    story->SetWebTitle(longText + longText);
    ASSERT_TRUE(news.SaveStory(story.get(), false));
    const auto read = news.GetStory(story->Reference());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Title(), longText.left(254));
    // All 800 characters come back, which shows that the limit belongs to the title and not to
    // every text.
    EXPECT_EQ(read->WebTitle(), longText + longText);
    EXPECT_EQ(read->Body(), story->Body());
}

// Every column of a saved story reads back as it was given, whatever its texts hold.
TEST_P(SaveStoryTest, EveryFieldReadsBackAsItWasSaved)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    // Quotes, backslashes, parameter marks, accents, Chinese characters and an emoji would each
    // come back changed if the text were pasted into the statement or wrongly escaped.
    QString body = "<p>O'Brien said \"no\" \\ C:\\news\\n E'\\x41' ? $1 – Zürich 東京 😀\ttab</p>\r\n";
    // Doubling stops at the first size of 307,200 or more, so the body ends below 614,400 UTF-16
    // units.
    while (body.size() < 300 * 1024)
        body += body;
    auto story = newStory("O'Brien \\ \"quoted\" ? $1 – 東京 😀", body);
    story->SetWebTitle("Web 'title' \\");
    story->SetWebSubTitle("");
    story->SetWebBody(body.left(5000));
    story->SetWebBodyShort("Short 'web' \\ body");
    // A null text, unlike the empty one given to the web subtitle. Qt treats null and empty as
    // equal, so the check below accepts either when it is read back.
    story->SetBodyShort(QString());
    story->SetDABBody("DAB \x01\x1f text");
    story->SetNotes("Notes\r\nwith lines\tand 'quotes'");
    story->SetOutCue("ends ''");
    story->SetAuthor("Zoë");
    story->SetApprovedBy("\\\\server\\share");
    story->SetHyperlink("https://example.org/a?b='c'&d=\\e");
    story->SetExternalReference("ext'1");
    story->SetSourceReference(-7);
    story->SetCategory(500);
    story->SetPriority(qint16(2));
    // The milliseconds must survive, and the end date's 5 would turn into 500 if it were written
    // without its leading zeros. One date lies in July and the other in January, so where clocks
    // change a wrong offset would show in one of them.
    story->SetStartDate(QDateTime(QDate(2024, 7, 1), QTime(12, 34, 56, 789)));
    story->SetEndDate(QDateTime(QDate(2025, 1, 15), QTime(8, 0, 0, 5)));
    ASSERT_TRUE(news.SaveStory(story.get(), false));

    const auto read = news.GetStory(story->Reference());
    ASSERT_NE(read, nullptr);
    // Returns "same" or the first 80 characters of what was read, so that a mismatch in the huge
    // body does not fill the log.
    const auto same = [](const QString &a, const QString &b) { return a == b ? std::string("same") : a.left(80).toStdString(); };
    EXPECT_EQ(same(read->Title(), story->Title()), "same");
    EXPECT_EQ(same(read->Body(), story->Body()), "same");
    EXPECT_EQ(same(read->WebTitle(), story->WebTitle()), "same");
    EXPECT_EQ(same(read->WebSubTitle(), story->WebSubTitle()), "same");
    EXPECT_EQ(same(read->WebBody(), story->WebBody()), "same");
    EXPECT_EQ(same(read->WebBodyShort(), story->WebBodyShort()), "same");
    EXPECT_EQ(same(read->BodyShort(), QString("")), "same");
    EXPECT_EQ(same(read->DABBody(), story->DABBody()), "same");
    EXPECT_EQ(same(read->Notes(), story->Notes()), "same");
    EXPECT_EQ(same(read->OutCue(), story->OutCue()), "same");
    EXPECT_EQ(same(read->Author(), story->Author()), "same");
    EXPECT_EQ(same(read->ApprovedBy(), story->ApprovedBy()), "same");
    EXPECT_EQ(same(read->Hyperlink(), story->Hyperlink()), "same");
    EXPECT_EQ(same(read->ExternalReference(), story->ExternalReference()), "same");
    EXPECT_EQ(read->SourceReference(), -7);
    EXPECT_EQ(same(read->GUID(), story->GUID()), "same");
    EXPECT_EQ(read->Category(), 500);
    EXPECT_EQ(read->Priority(), 2);
    EXPECT_EQ(read->StartDate(), story->StartDate());
    EXPECT_EQ(read->EndDate(), story->EndDate());
    EXPECT_EQ(read->Created(), story->Created());
    // The object must hold exactly the time its row holds, because a copy whose time differs is
    // taken as overtaken by another save.
    EXPECT_EQ(read->LastModified(), story->LastModified());
}

// Runs each test above once for every engine in the list, with the engine in its name. Without
// this the parameterised tests would have nothing to run on.
INSTANTIATE_TEST_SUITE_P(Engines, SaveStoryTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
