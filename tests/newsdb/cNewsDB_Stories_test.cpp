// Making new stories and reading stored ones (full, display, lists) on both engines.
#include "StoryTestSupport.h"
#include "ScriptedPrompter.h"
#include "dbsettings/cNewsDBWindows.h"

#include "common/TimeFunctions.h"
#include "newsmodel/cStoryDestination.h"
#include "platform/category/CategoryItem.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/playout/HDItemList.h"

using storytest::StoryDatabaseTest;
using testsupport::Engine;

namespace {

// Makes, saves and reads stories through cNewsDB on both engines. Full reads bring the audio,
// destinations and attachments along, while display reads leave audio and destinations out and
// give a story that cannot be saved. Direct SQL is used where the stored form matters, or where a
// test needs a row set up without SaveStory. A scratch database is opened before news is used, and
// tests that need real media items connect a playout database as well. Times built here are local,
// so the UTC readings expected later hold only when the process runs on United Kingdom time.
QDateTime london(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Items count from 1 and are listed in the story's own order, so one comparison checks the number
// of links, their ids and their sequence. It dereferences MediaItem, so each link must have one,
// even when the playout system does not know the id.
QStringList mediaIdsOf(const cNewsStory &story)
{
    QStringList ids;
    for (int i = 1; i <= story.HDItems()->Count(); ++i)
        ids << story.HDItems()->Item(i).MediaItem->MediaId();
    return ids;
}

QStringList attachmentsOf(const cNewsStory &story)
{
    QStringList names;
    for (qint16 i = 1; i <= story.NumberAttachments(); ++i)
        names << story.AttachmentFileName(i);
    return names;
}

// Adds nothing to the base fixture; a type of its own gives these tests their suite name and their
// own set of engine parameters.
class StoriesTest : public StoryDatabaseTest
{
};

TEST_P(StoriesTest, NewStoryTakesTheDefaultsOfTheDatabaseAndTheUser)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    // Set before any story is made, because GetNewStory copies the reading speed from the settings
    // into the story.
    news.Settings()->SetReadWordsPerMinute(180);

    // The author is the full name if there is one, otherwise the login name, otherwise empty. A
    // default category of -1 means the user has none, so the story falls back to 100, while 300 is
    // taken as it is.
    struct Case
    {
        const char *name;
        bool hasUser;
        QString login, fullName;
        qint16 defaultCategory;
        QString author;
        qint16 category;
    };
    const Case cases[] = {
        {"no user", false, "", "", -1, "", 100},
        {"login only", true, "jdoe", "", -1, "jdoe", 100},
        {"full name", true, "jdoe", QString::fromUtf8("Jó Dœ"), -1, QString::fromUtf8("Jó Dœ"), 100},
        {"default category", true, "jdoe", "Jo Doe", 300, "Jo Doe", 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<DirectoryUser> user;
        if (c.hasUser) {
            user = std::make_shared<DirectoryUser>();
            user->SetLoginName(c.login);
            user->SetFullName(c.fullName);
            user->Preferences().SetDefaultStoryCategory(c.defaultCategory);
        }
        // Set afresh for each case, and null in the first one: a news database without a current
        // user must still make a story.
        news.SetCurrentUser(user);
        const auto story = news.GetNewStory();
        EXPECT_EQ(story->Author(), c.author);
        EXPECT_EQ(story->Category(), c.category);
        EXPECT_EQ(story->StoryType(), stStory);
        EXPECT_EQ(story->ReadWordsPerMinute(), 180.0f);
        EXPECT_TRUE(story->FullStory());
        EXPECT_TRUE(story->Edited());
        EXPECT_FALSE(story->GUID().isEmpty());
        EXPECT_EQ(story->AttachmentFolder(), location + "/StoryFiles");
        // Zero marks a story that has no row yet; SaveStory gives it a number.
        EXPECT_EQ(story->Reference(), 0);
        EXPECT_EQ(story->Priority(), 0);
    }
}

TEST_P(StoriesTest, StoryRoundTripsEveryColumn)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    QUENSOR_SCRATCH_DB(playoutDb, GetParam(), newsdbtest::playoutTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    ASSERT_NO_FATAL_FAILURE(connectPlayout(playoutDb));
    // Deliberately out of numeric order, here and where they are linked, so that the check on the
    // ids read back can tell the order of linking from a sort by number.
    for (const qint32 id : {9003, 9001, 9002})
        ASSERT_NO_FATAL_FAILURE(storeMedia(id, "cart " + QString::number(id)));

    // Mixes accented Latin, Polish and Japanese letters with single quotes, so a column that
    // narrows its text or a statement that does not bind its values shows up. Each field gets its
    // own prefix, so two columns swapped by mistake are noticed as well.
    const QString accents = QString::fromUtf8("Zürich – naïve café, Łódź, 東京 «quoted» 'single'");
    auto story = news.GetNewStory();
    story->SetGUID("{0F8B3B0E-1D2C-4A5B-9C8D-7E6F5A4B3C2D}");
    story->SetSourceReference(77);
    story->SetCategory(205);
    story->SetStoryType(stEmail);
    story->SetPriority(7);
    story->SetFlags(sfLocked | sfAsCaptured);
    story->SetTitle("Title " + accents);
    story->SetOutCue("Out " + accents);
    story->SetCut("Cut " + accents);
    story->SetBody("<p>Body " + accents + "</p>");
    story->SetHyperlink("https://example.org/" + accents);
    story->SetOriginalAudioFile("/audio/" + accents + ".wav");
    story->SetAuthor("Author " + accents);
    story->SetApprovedBy("Approver " + accents);
    story->SetUsed("Used " + accents);
    story->SetBodyShort("Short " + accents);
    story->SetWebTitle("Web title " + accents);
    story->SetWebSubTitle("Web sub " + accents);
    story->SetWebBody("<p>Web body " + accents + "</p>");
    story->SetWebBodyShort("Web short " + accents);
    story->SetDABBody("DAB " + accents);
    story->SetExternalReference("EXT-" + accents);
    story->SetNotes("Notes " + accents + "\r\nsecond line");
    // Either side of both changes of the clocks in 2024.
    const QDateTime created = london(2024, 3, 31, 0, 30, 15);    // GMT
    // British clocks went forward at 01:00 UTC that day, so 02:30 local is 01:30 UTC. The created
    // time of 00:30:15 lies before the change and keeps the same reading in UTC.
    const QDateTime start = london(2024, 3, 31, 2, 30);          // BST, just after the change
    const QDateTime end = london(2024, 10, 26, 23, 59, 59);      // BST
    // The clocks went back at 01:00 UTC on this day, so 03:00 local is also 03:00 UTC. The end
    // date, a few hours earlier at 23:59:59, is still in summer time and is stored as 22:59:59.
    const QDateTime kill = london(2024, 10, 27, 3, 0);           // GMT again
    story->SetCreated(created);
    story->SetStartDate(start);
    story->SetEndDate(end);
    story->SetKillDate(kill);
    auto sent = std::make_shared<cStoryDestination>();
    sent->SetDestinationItemNumber(5);
    sent->SetStatus(3);
    sent->SetDateSent(london(2024, 7, 1, 12, 0));
    story->AddDestination(sent);
    // Number 2 is added after number 5, but the read below expects 2 first: stored destinations
    // come back by item number, not in the order added.
    story->AddDestinationByNumber(2);
    // Linked before the save, so SaveStory is what has to write the audio links.
    for (const qint32 id : {9003, 9001, 9002})
        ASSERT_NO_FATAL_FAILURE(linkMedia(*story, id));

    ASSERT_TRUE(news.SaveStory(story.get(), false));
    const qint32 reference = story->Reference();
    ASSERT_GT(reference, 0);
    const QString picture = testsupport::makeScratchFolder("in") + QString::fromUtf8("/Kärte.jpg");
    ASSERT_TRUE(testsupport::writeFile(picture, "JPEG"));
    ASSERT_TRUE(news.AddAttachmentToStory(story.get(), picture));

    // Dates are stored as UTC clock readings.
    auto row = sql().query("SELECT [Created],[StartDate],[EndDate],[KillDate] FROM [Stories] WHERE [Reference]=?",
                           {reference});
    ASSERT_TRUE(row && !row->eof());
    // Expected values are built as UTC, so this compares the clock reading held in the column,
    // without the conversion to local time that GetStory makes.
    EXPECT_EQ(row->value(0).toDateTime(), QDateTime(QDate(2024, 3, 31), QTime(0, 30, 15), Qt::UTC));
    EXPECT_EQ(row->value(1).toDateTime(), QDateTime(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC));
    EXPECT_EQ(row->value(2).toDateTime(), QDateTime(QDate(2024, 10, 26), QTime(22, 59, 59), Qt::UTC));
    EXPECT_EQ(row->value(3).toDateTime(), QDateTime(QDate(2024, 10, 27), QTime(3, 0), Qt::UTC));
    row->close();

    const auto read = news.GetStory(reference);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Reference(), reference);
    EXPECT_EQ(read->GUID(), story->GUID());
    EXPECT_EQ(read->SourceReference(), 77);
    EXPECT_EQ(read->Category(), 205);
    EXPECT_EQ(read->StoryType(), stEmail);
    EXPECT_EQ(read->Priority(), 7);
    EXPECT_EQ(read->flags(), sfLocked | sfAsCaptured);
    EXPECT_FALSE(read->HasHighlightWords());
    const std::pair<QString, QString> texts[] = {
        {read->Title(), story->Title()},
        {read->OutCue(), story->OutCue()},
        {read->Cut(), story->Cut()},
        {read->Body(), story->Body()},
        {read->Hyperlink(), story->Hyperlink()},
        {read->OriginalAudioFile(), story->OriginalAudioFile()},
        {read->Author(), story->Author()},
        {read->ApprovedBy(), story->ApprovedBy()},
        {read->Used(), story->Used()},
        {read->BodyShort(), story->BodyShort()},
        {read->WebTitle(), story->WebTitle()},
        {read->WebSubTitle(), story->WebSubTitle()},
        {read->WebBody(), story->WebBody()},
        {read->WebBodyShort(), story->WebBodyShort()},
        {read->DABBody(), story->DABBody()},
        {read->ExternalReference(), story->ExternalReference()},
        {read->Notes(), story->Notes()},
    };
    // Compared as UTF-8, so that a mismatch is printed as readable text.
    for (const auto &[got, expected] : texts)
        EXPECT_EQ(got.toStdString(), expected.toStdString());
    // The test never sets LastModified, so its expected value is whatever the saved story holds.
    // For the two to be equal, that object must not carry a finer time than the column can keep.
    for (const auto &[got, expected] : {std::pair{read->Created(), created}, {read->StartDate(), start},
                                        {read->EndDate(), end}, {read->KillDate(), kill},
                                        {read->LastModified(), story->LastModified()}}) {
        EXPECT_EQ(got, expected) << got.toString(Qt::ISODateWithMs).toStdString();
        // Two QDateTime values are equal when they mean the same instant, so a time left in UTC
        // would pass the line above; this check catches it.
        EXPECT_EQ(got.timeSpec(), Qt::LocalTime);
    }
    ASSERT_EQ(read->NumberDestinations(), 2);
    EXPECT_EQ(read->Destination(1)->DestinationItemNumber(), 2);
    EXPECT_EQ(read->Destination(2)->DestinationItemNumber(), 5);
    EXPECT_EQ(read->Destination(2)->Status(), 3);
    EXPECT_EQ(read->Destination(2)->DateSent(), london(2024, 7, 1, 12, 0));
    EXPECT_EQ(mediaIdsOf(*read), QStringList({"9003", "9001", "9002"}));
    // The title is not part of the link, so finding it shows that the item was looked up in the
    // playout system.
    EXPECT_EQ(read->HDItems()->Item(1).MediaItem->Title(), "cart 9003");
    EXPECT_EQ(attachmentsOf(*read), QStringList({QString::fromUtf8("Kärte.jpg")}));
    EXPECT_TRUE(read->FullStory());
    // Filling a story from its row uses the same kind of fields as editing it, yet must not leave
    // it marked as changed.
    EXPECT_FALSE(read->Edited());
    EXPECT_EQ(read->AttachmentFolder(), storyFiles());
}

TEST_P(StoriesTest, NullColumnsReadAsTheNewStoryDefaults)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    auto user = std::make_shared<DirectoryUser>();
    user->SetLoginName("desk");
    user->Preferences().SetDefaultStoryCategory(310);
    news.SetCurrentUser(user);

    // Written straight to the table with nothing but a GUID, because a story that went through
    // SaveStory would bring its own values for the other columns.
    platform::DbRowWriter row(sql(), "Stories");
    row.setValue("GUID", "{G}");
    const auto reference = row.insert();
    ASSERT_TRUE(reference) << sql().lastError().description.toStdString();

    const auto story = news.GetStory(qint32(*reference));
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(story->Title(), "");
    EXPECT_EQ(story->Body(), "");
    EXPECT_EQ(story->Notes(), "");
    // A missing category is replaced by the current user's default, as for a new story.
    EXPECT_EQ(story->Category(), 310);
    EXPECT_EQ(story->Priority(), 0);
    EXPECT_EQ(story->flags(), 0);
    EXPECT_EQ(story->Author(), "");   // a Null author is read as it is stored
    // ZeroDate stands for a date that is not set, so callers get a definite value to compare with
    // instead of an invalid date.
    EXPECT_EQ(story->Created(), TimeFunctions::ZeroDate());
    EXPECT_EQ(story->KillDate(), TimeFunctions::ZeroDate());
    EXPECT_FALSE(story->Edited());
}

TEST_P(StoriesTest, GettersGiveNothingForReferencesWithoutAStory)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    const qint32 reference = save();
    ASSERT_GT(reference, 0);
    // Covers the number of an unsaved story, a negative number, and one well past the row just
    // saved.
    for (const qint32 missing : {0, -1, reference + 100}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(news.GetStory(missing), nullptr);
        EXPECT_EQ(news.GetStoryDisplay(missing), nullptr);
        EXPECT_FALSE(news.GetStoryDisplayRS(missing).has_value());
    }
    // Once the database is closed, even a reference that exists gives null, and a sound statement
    // gives an empty list.
    news.CloseNewsDatabase();
    EXPECT_EQ(news.GetStory(reference), nullptr);
    EXPECT_TRUE(news.GetStories("SELECT * FROM [Stories]", true).empty());
}

TEST_P(StoriesTest, HighlightWordsAreMarkedInFullReadsOnly)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    const qint32 reference = save("Fire", "<p>A fire in the town</p>");
    ASSERT_GT(reference, 0);
    // Set after the story was saved, so the stored body has no markup and the marking can only
    // happen while reading.
    news.Settings()->SetHighlightWords("fire");

    const auto full = news.GetStory(reference);
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->HasHighlightWords());   // stored as 0: the words came later
    EXPECT_TRUE(full->Body().contains(cNewsDBSettings::HighlightOpening() + "fire" + cNewsDBSettings::HighlightClosing()))
        << full->Body().toStdString();

    const auto display = news.GetStoryDisplay(reference);
    ASSERT_NE(display, nullptr);
    // Display reads skip the marking, so the flag stays as it was stored.
    EXPECT_FALSE(display->HasHighlightWords());

    // Saving the marked body and reading it again never nests the markup.
    ASSERT_TRUE(news.SaveStory(full.get(), false));
    const auto again = news.GetStory(reference);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Body(), full->Body());
}

TEST_P(StoriesTest, AudioIsReadInPositionOrderAndListedForDisplay)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    QUENSOR_SCRATCH_DB(playoutDb, GetParam(), newsdbtest::playoutTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    ASSERT_NO_FATAL_FAILURE(connectPlayout(playoutDb));
    for (const qint32 id : {9101, 9102, 9103})
        ASSERT_NO_FATAL_FAILURE(storeMedia(id, "cart"));
    const qint32 withAudio = save("with audio");
    const qint32 without = save("without audio");
    ASSERT_GT(without, 0);
    // Inserted as positions 3, 1, 2, so reading the rows in the order they were written would give
    // 9103 first and fail.
    for (const auto &[position, id] : {std::pair{3, "9103"}, {1, "9101"}, {2, "9102"}})
        ASSERT_TRUE(sql().execute("INSERT INTO [StoriesAudio] ([StoryReference],[Position],[HDReference]) VALUES (?,?,?)",
                                  {withAudio, position, id}));

    const auto story = news.GetStory(withAudio);
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(mediaIdsOf(*story), QStringList({"9101", "9102", "9103"}));

    auto rs = news.GetStoriesDisplayRS("", "[Reference]");
    ASSERT_TRUE(rs.has_value());
    QStringList lists;
    // A Null list is written out as a word, so that it cannot pass for an empty string: a story
    // without audio must give Null.
    for (; !rs->eof(); rs->moveNext())
        lists << (rs->value("HDReferences").isNull() ? "<null>" : rs->value("HDReferences").toString());
    EXPECT_EQ(lists, QStringList({"9101,9102,9103", "<null>"}));
    // Fixes the width of the display set; a column added or dropped has to be changed here too.
    EXPECT_EQ(rs->fieldCount(), 12);

    // A search for one audio number can only stand outside; its value is bound.
    rs = news.GetStoriesDisplayRS("[Title] LIKE ?", "", "[HDReferences] LIKE ?", {"with%", "%9102%"});
    ASSERT_TRUE(rs.has_value()) << sql().lastError().description.toStdString();
    // The values are bound in the order of the conditions, inner then outer. Both titles match
    // "with%", as "without audio" begins the same way, so it is "%9102%" on the joined list that
    // leaves a single row.
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value("Reference").toInt(), withAudio);
    EXPECT_FALSE(rs->moveNext());

    const auto display = news.GetStoryDisplay(withAudio);
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(display->FullStory());
    EXPECT_EQ(display->HDItems()->Count(), 0);
    EXPECT_EQ(display->NumberDestinations(), 0);
    EXPECT_EQ(display->Title(), "with audio");
    // A display story has no audio or destinations in it, so writing it back would not describe
    // the stored story. The save is refused instead.
    EXPECT_FALSE(news.SaveStory(display.get(), false));
}

TEST_P(StoriesTest, ALinkKeepsItsMediaIdWhenThePlayoutSystemHasNoItem)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    const qint32 reference = save();
    // Written by SQL because no playout database is connected, so there is no media item that
    // could be linked in the usual way.
    ASSERT_TRUE(sql().execute("INSERT INTO [StoriesAudio] ([StoryReference],[Position],[HDReference]) VALUES (?,1,'9500')",
                              {reference}));
    // No playout system at all: the link must survive a read and a save.
    auto story = news.GetStory(reference);
    ASSERT_NE(story, nullptr);
    // The link still comes back with a media item that carries the id, which is what lets the save
    // below write it again.
    EXPECT_EQ(mediaIdsOf(*story), QStringList({"9500"}));
    ASSERT_TRUE(news.SaveStory(story.get(), false));
    EXPECT_EQ(column("SELECT [HDReference] FROM [StoriesAudio] WHERE [StoryReference]=?", {reference}),
              QStringList({"9500"}));
}

TEST_P(StoriesTest, StoriesOfAStatementComeInRowOrder)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    for (const char *title : {"b", "c", "a"})
        ASSERT_GT(save(title), 0);
    // An empty statement gives an empty list, although three stories are stored.
    EXPECT_TRUE(news.GetStories("", true).empty());

    // The second argument chooses full or display stories; the statement alone decides which rows
    // come and in what order.
    const auto all = news.GetStories("SELECT * FROM [Stories] ORDER BY [Title]", false);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->Title(), "a");
    EXPECT_EQ(all[2]->Title(), "c");
    EXPECT_FALSE(all[0]->FullStory());

    const auto some = news.GetStories("SELECT * FROM [Stories] WHERE [Title]<>? ORDER BY [Title] DESC", true, {"B"});
    // The bound value is a capital "B" and the stored title a small "b", yet that story is left
    // out: titles must compare without regard to case on both engines. That leaves "c" and "a", in
    // descending order.
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[0]->Title(), "c");
    EXPECT_TRUE(some[1]->FullStory());
}

TEST_P(StoriesTest, DisplayListFailureIsReportedUnlessSilent)
{
    UseNewsDBWindows();   // the boxes go up to the windows a program hands the news database
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        // The record of prompts outlives a pass of the loop, so it is emptied to count this pass
        // alone.
        testsupport::prompts().clear();
        news.SetSilentMode(silent);
        // The unknown column makes the statement fail on either engine; the result is empty
        // whether or not a box is shown.
        EXPECT_FALSE(news.GetStoriesDisplayRS("[NoSuchColumn]=1", "").has_value());
        const auto shown = testsupport::prompts().shown();
        // Must stop the test on a mismatch, since the text check below reads the first entry.
        ASSERT_EQ(shown.size(), silent ? 0 : 1);
        if (!silent) {
            EXPECT_TRUE(shown[0].text.startsWith("There was a problem reading the Stories for Display from the database"));
        }
    }
}

TEST_P(StoriesTest, DefaultDestinationsComeFromTheTreeDepthFirst)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    const auto root = news.Destinations();
    ASSERT_NE(root, nullptr);
    // Removes the first child until none is left, so destinations that come with the template
    // cannot add to the result. Taking the first each time avoids stepping through a list that
    // shrinks.
    while (root->ChildCount() > 0)
        root->RemoveChild(root->Child(1)->ItemNumber());
    root->SetUserLong(1);   // the root is never a destination
    // The user value marks a default destination: zero means no, and any other value used here, 1
    // or 5, means yes.
    auto node = [](qint16 number, qint32 userLong) {
        auto item = std::make_unique<platform::CategoryItem>();
        item->SetItemNumber(number);
        item->SetUserLong(userLong);
        return item;
    };
    // AddChild takes ownership and returns the node it added, so children can be hung on it
    // directly.
    platform::CategoryItem *web = root->AddChild(node(4, 1));
    web->AddChild(node(7, 1));
    web->AddChild(node(8, 0));
    root->AddChild(node(2, 0))->AddChild(node(9, 5));

    auto story = news.GetNewStory();
    news.AddDefaultDestinationsToStory(story.get());
    QList<qint16> numbers;
    for (qint16 i = 1; i <= story->NumberDestinations(); ++i)
        numbers << story->Destination(i)->DestinationItemNumber();
    // 4 is taken, then its child 7, while 8 has a zero and is skipped. 2 is skipped too, but the
    // walk still goes below it and finds 9.
    EXPECT_EQ(numbers, QList<qint16>({4, 7, 9}));
    news.AddDefaultDestinationsToStory(nullptr);   // nothing happens
}

INSTANTIATE_TEST_SUITE_P(Engines, StoriesTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
