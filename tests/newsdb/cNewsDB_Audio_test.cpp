// News audio on both engines: the audio list and its category rule, loading, moving items between
// categories, archiving into the archive range and erasing media items.
#include "NewsDbPlayoutFixture.h"
#include "ScriptedPrompter.h"

#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsBulletin.h"
#include "newsmodel/cNewsStory.h"
#include "platform/category/CategoryItem.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/directory/DirectoryUser.h"

using namespace newsdbtest;
using testsupport::Engine;

namespace {

// Runs the news database together with a playout database. The signals of news are written as text
// into events, in the order they arrive, so a test can compare what was announced with the rows,
// history notes and media items it finds afterwards. Tests that compare the whole list clear it
// after their own preparation.
class AudioTest : public NewsWithPlayoutTest
{
protected:
    // The base class is set up first; the signals are connected before a test opens its databases,
    // so events may already hold entries from the preparation.
    void SetUp() override
    {
        NewsWithPlayoutTest::SetUp();
        QObject::connect(&news, &cNewsDB::AudioSaved, [this](qint32 reference, cNewsAudio *, bool edited) {
            events << QStringLiteral("AudioSaved %1 %2").arg(reference).arg(edited);
        });
        QObject::connect(&news, &cNewsDB::StorySaved, [this](qint32 reference, cNewsStory *, bool edited) {
            events << QStringLiteral("StorySaved %1 %2").arg(reference).arg(edited);
        });
        QObject::connect(&news, &cNewsDB::BulletinSaved, [this](qint32 reference, cNewsBulletin *, bool edited) {
            events << QStringLiteral("BulletinSaved %1 %2").arg(reference).arg(edited);
        });
        // The item type is logged as its number, so a deleted audio item reads "ItemDeleted 42
        // 9040".
        QObject::connect(&news, &cNewsDB::ItemDeleted, [this](enNewsItemType type, qint32 reference) {
            events << QStringLiteral("ItemDeleted %1 %2").arg(qint32(type)).arg(reference);
        });
    }

    // A further category attribute of a media item, at an index of its own.
    void addAttribute(qint32 mediaId, qint32 number, qint32 index)
    {
        // Only the number and the index vary, so a test can give one item several categories and
        // choose which has the lowest index.
        insertRow(playoutSql(), QStringLiteral("MediaAttributes"),
                  {{QStringLiteral("mediaID"), mediaId}, {QStringLiteral("StationId"), 0}, {QStringLiteral("AttributeType"), 1},
                   {QStringLiteral("AttributeNumber"), number}, {QStringLiteral("AttributeIndex"), index}});
    }

    // Reference -> Category of every row, in the recordset's order.
    static QList<std::pair<qint32, QVariant>> rows(std::optional<platform::DbRecordset> rs)
    {
        // Category stays a QVariant so that a null can be told from a 0. A missing recordset gives
        // an empty list, which the size checks of the callers catch.
        QList<std::pair<qint32, QVariant>> result;
        if (!rs)
            return result;
        for (; !rs->eof(); rs->moveNext())
            result.append({rs->value(QStringLiteral("Reference")).toInt(), rs->value(QStringLiteral("Category"))});
        return result;
    }

    // Asks the playout side, not the news tables, so it shows whether the media item itself is
    // still there.
    bool mediaExists(qint32 mediaId) { return bool(audio().GetMediaItem(QString::number(mediaId))); }

    QStringList events;
};

TEST_P(AudioTest, ListingTakesEachItemsLowestIndexCategory)
{
    OPEN_NEWS_WITH_PLAYOUT();
    addMedia(9001, QStringLiteral("Fire update"), 5);
    addMedia(9002, QStringLiteral("Sport"), 7);
    addAttribute(9002, 5, 2);          // a later attribute: not its category
    addMedia(9003, QStringLiteral("No category"), 0);
    addMedia(9004, QStringLiteral("Jingle"), 5, 1);  // not news audio
    addMedia(9005, QStringLiteral("Late indexes"), 0);
    // Index 4 is inserted before index 3, so taking the first row stored would give 8 where the
    // rule gives 5.
    addAttribute(9005, 8, 4);
    addAttribute(9005, 5, 3);

    // Category 0 means no filter. Four of the five items come back, as 9004 is not news audio.
    const auto all = rows(news.GetAudiosDisplayRS(0, QString(), QStringLiteral("Reference")));
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0], std::make_pair(9001, QVariant(5)));
    EXPECT_EQ(all[1].first, 9002);
    EXPECT_EQ(all[1].second.toInt(), 7);
    EXPECT_EQ(all[2].first, 9003);
    // An item without a category attribute is still listed, with a null category.
    EXPECT_TRUE(all[2].second.isNull());
    EXPECT_EQ(all[3].first, 9005);
    EXPECT_EQ(all[3].second.toInt(), 5);

    QList<qint32> fives;
    for (const auto &[reference, category] : rows(news.GetAudiosDisplayRS(5, QString(), QStringLiteral("Reference"))))
        fives << reference;
    // The filter follows the same rule as the column: 9002 has a 5 at index 2, but its category is
    // 7, so it is left out; 9005 is in through its index 3.
    EXPECT_EQ(fives, (QList<qint32>{9001, 9005}));

    // The where text names Media and ItemTitles; its values are bound.
    auto found = news.GetAudiosDisplayRS(0, QStringLiteral("ItemTitles.ItemTitle LIKE ?"), QString(), {QStringLiteral("%update%")});
    ASSERT_TRUE(found);
    ASSERT_FALSE(found->eof());
    EXPECT_EQ(found->value(QStringLiteral("Title")).toString(), QStringLiteral("Fire update"));
    EXPECT_EQ(found->value(QStringLiteral("HDReference")).toInt(), 9001);
    EXPECT_FALSE(found->value(QStringLiteral("Created")).isNull());
    found->moveNext();
    EXPECT_TRUE(found->eof());

    // One item: the same rule.
    auto one = news.GetAudioDisplayRS(9005);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->value(QStringLiteral("Category")).toInt(), 5);
    EXPECT_EQ(one->value(QStringLiteral("Title")).toString(), QStringLiteral("Late indexes"));
    // For an id without an item there is no recordset at all, rather than an empty one.
    EXPECT_FALSE(news.GetAudioDisplayRS(9500));
    EXPECT_FALSE(news.GetAudioDisplayRS(0));
}

TEST_P(AudioTest, ListingThatTheEngineRefusesIsReportedUnlessSilent)
{
    OPEN_NEWS_WITH_PLAYOUT();
    news.SetSilentMode(true);
    // The column does not exist, so the engine refuses the statement. The result is the same in
    // both modes; silent mode only decides whether a message is shown.
    EXPECT_FALSE(news.GetAudiosDisplayRS(0, QStringLiteral("Media.NoSuchColumn=1"), QString()));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
    news.SetSilentMode(false);
    EXPECT_FALSE(news.GetAudiosDisplayRS(0, QStringLiteral("Media.NoSuchColumn=1"), QString()));
    // Exactly one message after two failures: the first call added none.
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_TRUE(testsupport::prompts().shown()[0].text.startsWith(
        QStringLiteral("There was a problem reading the media items for display from the database")));
}

TEST_P(AudioTest, NewAndLoadedAudioItems)
{
    OPEN_NEWS_WITH_PLAYOUT();
    std::shared_ptr<cNewsAudio> plain = news.GetNewAudio();
    // Category 1 is the default as long as no current user brings a preference.
    EXPECT_EQ(plain->Category(), 1);
    EXPECT_EQ(plain->Reference(), 0);

    auto user = std::make_shared<DirectoryUser>();
    user->SetLoginName(QStringLiteral("jbloggs"));
    // The preference is stored as text and has to arrive in the new item as the number 7.
    user->Preferences().SetPreference(QStringLiteral("AudioDefaultCategory"), QStringLiteral("7"));
    news.SetCurrentUser(user);
    std::shared_ptr<cNewsAudio> users = news.GetNewAudio();
    EXPECT_EQ(users->Category(), 7);
    EXPECT_EQ(users->MediaItem()->UserName(1), QStringLiteral("jbloggs"));

    addMedia(9001, QStringLiteral("Fire update"), 5);
    std::shared_ptr<cNewsAudio> loaded = news.GetAudio(9001);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Reference(), 9001);
    EXPECT_EQ(loaded->Title(), QStringLiteral("Fire update"));
    EXPECT_EQ(loaded->Category(), 5);
    // Filling in the loaded values must not mark the item as edited.
    EXPECT_FALSE(loaded->Edited());
    // An id the playout system has no item for keeps its number.
    std::shared_ptr<cNewsAudio> gone = news.GetAudio(9444);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->Reference(), 9444);
    // Reference 0 gives no object, unlike 9444 above, which gives one that carries just its
    // number.
    EXPECT_FALSE(news.GetAudio(0));
}

TEST_P(AudioTest, MoveItemToCategoryUpdatesRecordsAndAnnounces)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const qint32 story = addStory(QStringLiteral("Fire"), 100, 30);
    const qint32 bulletin = qint32(insertRow(sql(), QStringLiteral("Bulletins"), {{QStringLiteral("Title"), QStringLiteral("B")}}));
    // Read from the category tree, because the history note names a known category by its
    // description; 77 in the bulletin's note appears as a bare number.
    const QString storyCategory = news.StoryCategories()->FindItem(200)->Description();
    events.clear();

    EXPECT_TRUE(news.MoveItemToCategory(nitStory, story, 200, true));
    EXPECT_TRUE(news.MoveItemToCategory(nitBulletin, bulletin, 77, true));
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT Category FROM Stories WHERE Reference=?"), {story}).toInt(), 200);
    // The move also stamps LastModified. Five seconds either way allow for the time between the
    // update and this check.
    EXPECT_LT(qAbs(scalar(sql(), QStringLiteral("SELECT LastModified FROM Stories WHERE Reference=?"), {story})
                       .toDateTime()
                       .secsTo(hoursBefore(0))),
              5);
    EXPECT_EQ(historyNotes(nitStory, story), QStringList{"Story moved to " + storyCategory});
    EXPECT_EQ(historyNotes(nitBulletin, bulletin), QStringList{QStringLiteral("Bulletin moved to category 77")});
    // One signal for each move, in the order of the calls, each with the edited flag set.
    EXPECT_EQ(events, (QStringList{QStringLiteral("StorySaved %1 1").arg(story), QStringLiteral("BulletinSaved %1 1").arg(bulletin)}));

    events.clear();
    // An unknown item type and a reference without a row both fail before anything is announced or
    // noted.
    EXPECT_FALSE(news.MoveItemToCategory(enNewsItemType(44), story, 100, true));
    EXPECT_FALSE(news.MoveItemToCategory(nitStory, story + 100, 100, true));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(historyNotes(nitStory, story + 100).isEmpty());
}

TEST_P(AudioTest, StoryMovedToTheArchiveTakesItsAudioIntoTheArchiveRange)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const qint32 story = addStory(QStringLiteral("Fire"), 100, 30);
    addMedia(9010, QStringLiteral("Clip one"), 1);
    addMedia(9020, QStringLiteral("Clip two"), 1);
    linkAudio(story, 1, 9010);
    linkAudio(story, 2, 9020);

    // One call moves the story and, because the target is the archive category, the media items
    // linked to it as well.
    EXPECT_TRUE(news.MoveItemToCategory(nitStory, story, dscArchive, true));
    EXPECT_FALSE(mediaExists(9010));
    EXPECT_FALSE(mediaExists(9020));
    // New ids are handed out from the start of the archive range in link order: 9010 becomes 9900
    // and 9020 becomes 9901.
    EXPECT_TRUE(mediaExists(9900));
    EXPECT_TRUE(mediaExists(9901));
    // The playout system's move reports bring the story's links along.
    EXPECT_EQ(linksOf(story), (QStringList{"9900", "9901"}));
    // The note is filed under the old id, and the AudioSaved signal below carries the old id too.
    EXPECT_TRUE(historyNotes(nitAudio, 9010).contains(QStringLiteral("Audio Archived (9010 to 9900)")));
    EXPECT_TRUE(historyNotes(nitAudio, 9020).contains(QStringLiteral("Audio Archived (9020 to 9901)")));
    EXPECT_TRUE(events.contains(QStringLiteral("AudioSaved 9010 1")));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

TEST_P(AudioTest, ArchiveMovesOnlyAlterableItemsAndAsksFirst)
{
    OPEN_NEWS_WITH_PLAYOUT();
    for (const qint32 id : {8000, 9030, 9950})
        addMedia(id, QStringLiteral("Item %1").arg(id), 1);
    testsupport::ScriptedPrompter &prompt = testsupport::prompts();

    // An empty answer means that no question is expected, so none is queued; boxes is the number
    // of prompts the call may show.
    struct Case
    {
        const char *name;
        qint32 mediaId;
        bool silent;
        std::optional<platform::PromptAnswer> answer;
        bool archived;
        int boxes;
    };
    // The order matters: 9030 is used twice, and the "no" case has to run first because the "yes"
    // case moves the item away.
    const Case cases[] = {
        {"outside the alter range", 8000, false, std::nullopt, false, 0},
        {"already in the archive range", 9950, false, std::nullopt, false, 0},
        {"the user says no", 9030, false, platform::PromptAnswer::No, false, 1},
        {"the user says yes", 9030, false, platform::PromptAnswer::Yes, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before each case makes the count below belong to that case alone.
        prompt.clear();
        if (c.answer)
            prompt.queueAnswer(*c.answer);
        EXPECT_EQ(news.ArchiveAudio(c.mediaId, c.silent), c.archived);
        EXPECT_EQ(prompt.shown().size(), c.boxes);
        // The old id must be gone exactly when the call reports success.
        EXPECT_EQ(mediaExists(c.mediaId), !c.archived);
    }
    ASSERT_FALSE(prompt.shown().isEmpty());
    // The prompter still holds the box of the last case. The question names the target id before
    // the move is made.
    EXPECT_EQ(prompt.shown()[0].text,
              QStringLiteral("Do you want media item 9030 to be moved to media ID 9900 in the Archive Audio area?"));
    EXPECT_TRUE(mediaExists(9900));
    // A single note in all: the declined attempt left none.
    EXPECT_EQ(historyNotes(nitAudio, 9030), QStringList{QStringLiteral("Audio Archived (9030 to 9900)")});

    // A full archive range: an information message, nothing moved.
    news.Settings()->SetArchiveAudioRangeStart(9900);
    // Start and end are both 9900, and that id was taken by the item archived above, so the range
    // has no free place.
    news.Settings()->SetArchiveAudioRangeEnd(9900);
    addMedia(9031, QStringLiteral("Another"), 1);
    prompt.clear();
    EXPECT_FALSE(news.ArchiveAudio(9031, false));
    ASSERT_EQ(prompt.shown().size(), 1);
    // The user is told, not asked: the one box is the information message.
    EXPECT_EQ(prompt.shown()[0].icon, platform::PromptIcon::Information);
    EXPECT_TRUE(mediaExists(9031));
}

TEST_P(AudioTest, WithoutWindowsTheArchiveQuestionIsAnsweredNo)
{
    OPEN_NEWS_WITH_PLAYOUT();
    addMedia(9030, QStringLiteral("Item 9030"), 1);
    // SetWindows is called on the class, not on the news object, so the change outlives this test
    // unless it is undone at the end.
    cNewsDB::SetWindows(nullptr);
    testsupport::ScriptedPrompter &prompt = testsupport::prompts();
    prompt.clear();
    // With nobody to ask, the call takes the answer as no and leaves the item and its history
    // alone.
    EXPECT_FALSE(news.ArchiveAudio(9030, false));
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_TRUE(mediaExists(9030));
    EXPECT_TRUE(historyNotes(nitAudio, 9030).isEmpty());
    // Silent, nobody is asked and the item moves as before.
    EXPECT_TRUE(news.ArchiveAudio(9030, true));
    EXPECT_FALSE(mediaExists(9030));
    // Puts the windows back for the tests that follow.
    UseNewsDBWindows();
}

TEST_P(AudioTest, DeleteAudioRecordsOnlyWhatWasErased)
{
    OPEN_NEWS_WITH_PLAYOUT();
    addMedia(9040, QStringLiteral("Erase me"), 1);
    addMedia(8000, QStringLiteral("Not ours"), 1);
    const qint32 story = addStory(QStringLiteral("Uses it"), 100, 1);
    linkAudio(story, 1, 9040);
    events.clear();

    // Outside the alter range: the item stays, and nothing says otherwise.
    EXPECT_FALSE(news.DeleteAudio(8000, true, true, true));
    EXPECT_TRUE(mediaExists(8000));
    EXPECT_TRUE(historyNotes(nitAudio, 8000).isEmpty());
    // An id without an item is not erased either.
    EXPECT_FALSE(news.DeleteAudio(9041, false, true, true));
    EXPECT_FALSE(news.DeleteAudio(0, false, true, true));
    // None of the three refusals, an id outside the range, an id without an item and 0, may
    // announce a deletion.
    EXPECT_TRUE(events.isEmpty());

    // The capture program erases a linked item; the playout system's report removes the link.
    EXPECT_TRUE(news.DeleteAudio(9040, true, true, true));
    EXPECT_FALSE(mediaExists(9040));
    // The note is written although the item is gone; the history does not depend on the media
    // item.
    EXPECT_EQ(historyNotes(nitAudio, 9040), QStringList{QStringLiteral("Audio Deleted")});
    EXPECT_TRUE(events.contains(QStringLiteral("ItemDeleted 42 9040")));
    // The in-use check was asked for, yet this program may erase a linked item; the editing
    // program in the next test may not.
    EXPECT_TRUE(linksOf(story).isEmpty());
}

TEST_P(AudioTest, EditingProgramRefusesToDeleteAudioThatAStoryUses)
{
    OPEN_NEWS_WITH_PLAYOUT(natEdit);
    addMedia(9040, QStringLiteral("In use"), 1);
    const qint32 story = addStory(QStringLiteral("Uses it"), 100, 1);
    linkAudio(story, 1, 9040);

    // The second argument asks for the in-use check, and the last one is false so that the refusal
    // is shown.
    EXPECT_FALSE(news.DeleteAudio(9040, true, true, false));
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_EQ(testsupport::prompts().shown()[0].text,
              QStringLiteral("Media item 9040 cannot be deleted as it is still in use by 1 story,"));
    EXPECT_TRUE(mediaExists(9040));
    // A refused deletion leaves no trace: no note, and the link is unchanged.
    EXPECT_TRUE(historyNotes(nitAudio, 9040).isEmpty());
    EXPECT_EQ(linksOf(story), QStringList{QStringLiteral("9040")});

    // Without the check, and with the engine's reports kept back, it goes; the link stays.
    EXPECT_TRUE(news.DeleteAudio(9040, false, false, true));
    EXPECT_FALSE(mediaExists(9040));
    // The link is removed by the playout system's report, not by DeleteAudio itself, so with
    // reports held back it still names the erased item.
    EXPECT_EQ(linksOf(story), QStringList{QStringLiteral("9040")});
}

// Every test above runs once for each engine.
INSTANTIATE_TEST_SUITE_P(Engines, AudioTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
