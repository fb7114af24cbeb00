// Bulletins on both engines: saving and loading with their items, placeholders and amends, deleting,
// locks, title look-ups and the list's recordsets.
#include "NewsDbPlayoutFixture.h"
#include "ScriptedPrompter.h"

#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsBulletin.h"
#include "newsmodel/cNewsStory.h"

using namespace newsdbtest;
using testsupport::Engine;

namespace {

// Saves and loads bulletins through news and compares the objects with the Bulletins and
// BulletinItems rows. The BulletinSaved and ItemDeleted signals are collected in saved and
// deleted, which lets a test prove that a failed or empty operation announced nothing as well as
// that a real one was announced once.
class BulletinsTest : public NewsWithPlayoutTest
{
protected:
    // The signals are connected after the base class is set up, and before a test stores its first
    // bulletin.
    void SetUp() override
    {
        NewsWithPlayoutTest::SetUp();
        QObject::connect(&news, &cNewsDB::BulletinSaved, [this](qint32 reference, cNewsBulletin *, bool edited) {
            saved.append({reference, edited});
        });
        QObject::connect(&news, &cNewsDB::ItemDeleted, [this](enNewsItemType type, qint32 reference) {
            deleted.append({qint32(type), reference});
        });
    }

    // A bulletin of stored stories (by reference), saved; its Reference.
    qint32 saveBulletinOf(const QList<qint32> &stories, const QString &title = QStringLiteral("News"))
    {
        // Builds the bulletin from freshly loaded stories, so a reference may be repeated in the
        // list. The Reference is read after the save because a new bulletin has 0 until then.
        std::shared_ptr<cNewsBulletin> bulletin = news.GetNewBulletin();
        bulletin->SetTitle(title);
        for (const qint32 story : stories)
            bulletin->AppendItem(news.GetStory(story));
        EXPECT_TRUE(news.SaveBulletin(bulletin.get()));
        return bulletin->Reference();
    }

    // Sorted by Position, so comparing the list checks the order of the items as well as which
    // ones are stored.
    QVariantList itemReferences(qint32 bulletin)
    {
        return column(sql(), QStringLiteral("SELECT ItemReference FROM BulletinItems WHERE BulletinReference=? ORDER BY Position"),
                      {bulletin});
    }

    // Reference and edited flag of each BulletinSaved, in order of arrival.
    QList<std::pair<qint32, bool>> saved;
    // Item type, as a number, and reference of each ItemDeleted.
    QList<std::pair<qint32, qint32>> deleted;
};

TEST_P(BulletinsTest, RoundTripKeepsItemsAmendsLocksAndPlaceholdersInOrder)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const qint32 first = addStory(QStringLiteral("Fire in the docks"), 100, 1);
    const qint32 second = addStory(QStringLiteral("Council vote"), 100, 1);
    addMedia(9001, QStringLiteral("Weather jingle"), 1);

    std::shared_ptr<cNewsBulletin> bulletin = news.GetNewBulletin();
    EXPECT_EQ(bulletin->Reference(), 0);
    bulletin->SetTitle(QStringLiteral("Breakfast News"));
    bulletin->SetCategory(2);
    bulletin->SetBulletinType(btTemplate);
    bulletin->SetBulletinTime(27000);
    bulletin->SetRecordHDReference(QStringLiteral("9500"));
    bulletin->SetMaxRecordingLength(120.5f);
    bulletin->SetPostRecordingTasks(QStringLiteral("Normalise"));
    bulletin->SetPadList(QStringLiteral("Pads A"));
    bulletin->SetPadPauses(2);
    bulletin->SetUsedCount(3);
    bulletin->SetUsedHistory(QStringLiteral("Monday 07:00\r\nTuesday 07:00"));
    bulletin->SetLocked(true);

    std::shared_ptr<cNewsStory> story = news.GetStory(first);
    ASSERT_TRUE(story);
    // The apostrophes would break a statement that pasted the text in unescaped.
    story->SetBulletinAmends(QStringLiteral("It's the 'final' word"));
    // This lock belongs to the story's place in the bulletin; the bulletin's own lock, set above,
    // is a separate value. The table of expected items below checks that only this item comes back
    // locked.
    story->SetLocked(true);
    bulletin->AppendItem(story);
    bulletin->AppendItem(news.GetAudio(9001));
    // A new story and a new audio item have Reference 0 and stand as placeholders; they must keep
    // their places between the real items.
    bulletin->AppendItem(news.GetNewStory());
    bulletin->AppendItem(news.GetNewAudio());
    bulletin->AppendItem(news.GetStory(second));

    ASSERT_TRUE(news.SaveBulletin(bulletin.get()));
    const qint32 reference = bulletin->Reference();
    ASSERT_GT(reference, 0);
    // A successful save clears the edited mark and leaves the edited events switched on.
    EXPECT_FALSE(bulletin->Edited());
    EXPECT_TRUE(bulletin->RaiseEditedEvents());
    ASSERT_EQ(saved.size(), 1);
    // The flag is true even though the bulletin was new.
    EXPECT_EQ(saved[0], std::make_pair(reference, true));
    EXPECT_EQ(historyNotes(nitBulletin, reference), QStringList{QStringLiteral("Bulletin Saved")});
    EXPECT_LT(qAbs(news.GetLastItemFiled(nitBulletin).secsTo(QDateTime::currentDateTime())), 5);
    // Placeholders are numbered like real items, so the five rows run from 1 to 5 without a gap.
    EXPECT_EQ(column(sql(), QStringLiteral("SELECT Position FROM BulletinItems WHERE BulletinReference=? ORDER BY Position"),
                     {reference}),
              (QVariantList{1, 2, 3, 4, 5}));

    std::shared_ptr<cNewsBulletin> loaded = news.GetBulletin(reference);
    ASSERT_TRUE(loaded);
    // Loading sets many properties, and none of them may leave the bulletin marked as edited.
    EXPECT_FALSE(loaded->Edited());
    EXPECT_EQ(loaded->Title(), QStringLiteral("Breakfast News"));
    EXPECT_EQ(loaded->Category(), 2);
    EXPECT_EQ(loaded->BulletinType(), btTemplate);
    EXPECT_FLOAT_EQ(loaded->BulletinTime(), 27000);
    EXPECT_EQ(loaded->RecordHDReference(), QStringLiteral("9500"));
    EXPECT_FLOAT_EQ(loaded->MaxRecordingLength(), 120.5f);
    EXPECT_EQ(loaded->PostRecordingTasks(), QStringLiteral("Normalise"));
    EXPECT_EQ(loaded->PadList(), QStringLiteral("Pads A"));
    EXPECT_EQ(loaded->PadPauses(), 2);
    EXPECT_EQ(loaded->UsedCount(), 3);
    EXPECT_EQ(loaded->UsedHistory(), QStringLiteral("Monday 07:00\r\nTuesday 07:00"));
    EXPECT_TRUE(loaded->Locked());
    // Stored in UTC, read back in local time.
    EXPECT_LT(qAbs(loaded->Created().secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_LT(qAbs(loaded->LastModified().secsTo(QDateTime::currentDateTime())), 5);

    // What each place must hold after loading. A placeholder keeps its type, so an empty story
    // slot does not turn into an audio slot.
    struct Expected
    {
        enNewsItemType type;
        qint32 reference;
        bool locked;
    };
    const Expected expected[] = {{nitStory, first, true},
                                 {nitAudio, 9001, false},
                                 {nitStory, 0, false},
                                 {nitAudio, 0, false},
                                 {nitStory, second, false}};
    ASSERT_EQ(loaded->NumberItems(), 5);
    // Items are counted from 1 and the array from 0, hence position - 1.
    for (qint16 position = 1; position <= 5; ++position) {
        SCOPED_TRACE(position);
        const std::shared_ptr<iNewsItem> item = loaded->NewsItem(position);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->ItemType(), expected[position - 1].type);
        EXPECT_EQ(item->Reference(), expected[position - 1].reference);
        EXPECT_EQ(item->Locked(), expected[position - 1].locked);
    }
    // The amends are read through the story class, so the item has to be cast first.
    EXPECT_EQ(std::dynamic_pointer_cast<cNewsStory>(loaded->NewsItem(1))->BulletinAmends(),
              QStringLiteral("It's the 'final' word"));
    // A story without amends comes back with an empty text and does not inherit that of an earlier
    // item.
    EXPECT_EQ(std::dynamic_pointer_cast<cNewsStory>(loaded->NewsItem(5))->BulletinAmends(), QString());
    EXPECT_EQ(loaded->NewsItem(2)->Title(), QStringLiteral("Weather jingle"));
}

TEST_P(BulletinsTest, MissingStoryClosesItsGapAndTheNextSaveRenumbers)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const qint32 a = addStory(QStringLiteral("A"), 100, 1);
    const qint32 b = addStory(QStringLiteral("B"), 100, 1);
    const qint32 c = addStory(QStringLiteral("C"), 100, 1);
    const qint32 reference = saveBulletinOf({a, b, c});
    // Deletes the story behind the bulletin's back: its item row at position 2 stays and now
    // points at nothing.
    ASSERT_TRUE(sql().execute(QStringLiteral("DELETE FROM Stories WHERE Reference=?"), {b}));
    // A row of a kind that bulletins do not hold is passed over.
    insertRow(sql(), QStringLiteral("BulletinItems"),
              {{QStringLiteral("BulletinReference"), reference}, {QStringLiteral("Position"), 9},
               {QStringLiteral("ItemReference"), 5}, {QStringLiteral("ItemType"), 44}});

    std::shared_ptr<cNewsBulletin> loaded = news.GetBulletin(reference);
    ASSERT_TRUE(loaded);
    // Four item rows, two items: the row of B has no story and the row of type 44 is skipped.
    ASSERT_EQ(loaded->NumberItems(), 2);
    EXPECT_EQ(loaded->NewsItem(1)->Reference(), a);
    // C was stored at position 3 and moves up to 2.
    EXPECT_EQ(loaded->NewsItem(2)->Reference(), c);

    // Saving replaces the item rows by those of the loaded bulletin, so the two leftover rows
    // disappear and C is stored at 2.
    ASSERT_TRUE(news.SaveBulletin(loaded.get()));
    EXPECT_EQ(column(sql(), QStringLiteral("SELECT Position FROM BulletinItems WHERE BulletinReference=? ORDER BY Position"),
                     {reference}),
              (QVariantList{1, 2}));
    EXPECT_EQ(itemReferences(reference), (QVariantList{a, c}));
}

TEST_P(BulletinsTest, SavingFillsTitleAndCreatedAndSavesAGoneRowAsNew)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const qint32 a = addStory(QStringLiteral("A"), 100, 1);
    std::shared_ptr<cNewsBulletin> bulletin = news.GetNewBulletin();
    // A title of blanks counts as no title and is stored as "Untitled Bulletin".
    bulletin->SetTitle(QStringLiteral("   "));
    bulletin->AppendItem(news.GetStory(a));
    ASSERT_TRUE(news.SaveBulletin(bulletin.get()));
    const qint32 first = bulletin->Reference();
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT Title FROM Bulletins WHERE Reference=?"), {first}).toString(),
              QStringLiteral("Untitled Bulletin"));
    EXPECT_FALSE(scalar(sql(), QStringLiteral("SELECT Created FROM Bulletins WHERE Reference=?"), {first}).isNull());

    // Without items the bulletin keeps no item rows.
    bulletin->RemoveItem(1);
    // The second save keeps the same reference, so the item row written by the first one must be
    // removed.
    ASSERT_TRUE(news.SaveBulletin(bulletin.get()));
    EXPECT_TRUE(itemReferences(first).isEmpty());

    // The object still carries the old reference while its row is gone. The save must notice this
    // and insert a new row instead of updating nothing.
    ASSERT_TRUE(sql().execute(QStringLiteral("DELETE FROM Bulletins WHERE Reference=?"), {first}));
    ASSERT_TRUE(news.SaveBulletin(bulletin.get()));
    // The object takes over the number of the new row.
    EXPECT_NE(bulletin->Reference(), first);
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT COUNT(*) FROM Bulletins WHERE Reference=?"), {bulletin->Reference()})
                  .toInt(),
              1);
}

TEST_P(BulletinsTest, FailedItemInsertRollsTheWholeSaveBack)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const qint32 a = addStory(QStringLiteral("A"), 100, 1);
    const qint32 reference = saveBulletinOf({a}, QStringLiteral("Old title"));
    // Forgets the signal of the helper's save, so that anything found later comes from the failing
    // ones.
    saved.clear();
    // From here on the database rejects any item row for 666, which makes a save fail after the
    // bulletin itself was accepted.
    refuseRows(sql(), QStringLiteral("BulletinItems"), QStringLiteral("INSERT"), QStringLiteral("NEW.ItemReference = 666"));

    std::shared_ptr<cNewsBulletin> bulletin = news.GetBulletin(reference);
    ASSERT_TRUE(bulletin);
    bulletin->SetTitle(QStringLiteral("New title"));
    // There is no media item 666, but GetAudio still returns an object with that number, so the
    // row reaches the insert and is refused there.
    bulletin->AppendItem(news.GetAudio(666));
    news.SetSilentMode(true);
    EXPECT_FALSE(news.SaveBulletin(bulletin.get()));
    // The changes are not stored, so the bulletin must stay marked as edited, with its events
    // switched on again.
    EXPECT_TRUE(bulletin->Edited());
    EXPECT_TRUE(bulletin->RaiseEditedEvents());
    // The new title and the new item rows are undone together; the row of A is back as it was.
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT Title FROM Bulletins WHERE Reference=?"), {reference}).toString(),
              QStringLiteral("Old title"));
    EXPECT_EQ(itemReferences(reference), (QVariantList{a}));

    // A new bulletin that fails keeps no row and no number.
    std::shared_ptr<cNewsBulletin> fresh = news.GetNewBulletin();
    fresh->AppendItem(news.GetAudio(666));
    EXPECT_FALSE(news.SaveBulletin(fresh.get()));
    // The number given during the failed insert must not stay in the object, or it would name a
    // row that does not exist.
    EXPECT_EQ(fresh->Reference(), 0);
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT COUNT(*) FROM Bulletins")).toInt(), 1);
    EXPECT_TRUE(saved.isEmpty());
    // The only note is from the helper's save.
    EXPECT_EQ(historyNotes(nitBulletin, reference), QStringList{QStringLiteral("Bulletin Saved")});
}

TEST_P(BulletinsTest, NullColumnsLoadAsTheirDefaults)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // Only the title is given; the columns left null must load as the values below.
    const qint32 reference = qint32(insertRow(sql(), QStringLiteral("Bulletins"), {{QStringLiteral("Title"), QStringLiteral("Bare")}}));
    std::shared_ptr<cNewsBulletin> loaded = news.GetBulletin(reference);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Title(), QStringLiteral("Bare"));
    EXPECT_EQ(loaded->Category(), 0);
    EXPECT_EQ(loaded->BulletinType(), btDynamic);
    // A missing time is -1 rather than 0, so it can be told from a time of 0.
    EXPECT_FLOAT_EQ(loaded->BulletinTime(), -1);
    EXPECT_EQ(loaded->RecordHDReference(), QString());
    EXPECT_EQ(loaded->PostRecordingTasks(), QString());
    EXPECT_EQ(loaded->PadList(), QString());
    EXPECT_EQ(loaded->UsedHistory(), QString());
    EXPECT_FALSE(loaded->Locked());
    EXPECT_EQ(loaded->NumberItems(), 0);

    // An unknown reference and 0 both give no object, not an empty bulletin.
    EXPECT_FALSE(news.GetBulletin(reference + 100));
    EXPECT_FALSE(news.GetBulletin(0));
}

TEST_P(BulletinsTest, DeleteRemovesTheRowAndItsItemsAndRecordsOnlyRealDeletions)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const qint32 a = addStory(QStringLiteral("A"), 100, 1);
    // The same story twice gives two item rows, and both have to go with the bulletin.
    const qint32 reference = saveBulletinOf({a, a});

    EXPECT_TRUE(news.DeleteBulletin(reference));
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT COUNT(*) FROM Bulletins WHERE Reference=?"), {reference}).toInt(), 0);
    EXPECT_TRUE(itemReferences(reference).isEmpty());
    // The history outlives the bulletin: the earlier note stays and the deletion is added to it.
    EXPECT_EQ(historyNotes(nitBulletin, reference),
              (QStringList{QStringLiteral("Bulletin Saved"), QStringLiteral("Bulletin Deleted")}));
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0], std::make_pair(qint32(nitBulletin), reference));

    // Nothing to delete: no history, no event.
    for (const qint32 missing : {reference, 0, -3}) {
        // The first value is the bulletin just deleted, so a second deletion counts as nothing to
        // delete.
        SCOPED_TRACE(missing);
        EXPECT_FALSE(news.DeleteBulletin(missing));
    }
    EXPECT_EQ(deleted.size(), 1);
    EXPECT_EQ(historyNotes(nitBulletin, reference).size(), 2);
}

TEST_P(BulletinsTest, LocksAreReadAndWrittenOnTheStoredRow)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const qint32 story = addStory(QStringLiteral("A"), 100, 1);
    const qint32 reference = saveBulletinOf({story});

    // A bulletin saved without a lock reads as unlocked.
    EXPECT_FALSE(news.IsNewsItemLocked(nitBulletin, reference));
    EXPECT_TRUE(news.SetBulletinLock(reference, true));
    EXPECT_TRUE(news.IsNewsItemLocked(nitBulletin, reference));
    // The lock is written to the row, so a bulletin loaded afterwards carries it too.
    EXPECT_TRUE(news.GetBulletin(reference)->Locked());
    EXPECT_TRUE(news.SetBulletinLock(reference, false));
    EXPECT_FALSE(news.IsNewsItemLocked(nitBulletin, reference));

    // Locking a reference without a row reports failure, and creates nothing that would read as
    // locked afterwards.
    EXPECT_FALSE(news.SetBulletinLock(reference + 50, true));
    EXPECT_FALSE(news.IsNewsItemLocked(nitBulletin, reference + 50));
    // Only bulletins are looked up: a story's lock lives in its flags.
    ASSERT_TRUE(news.SetBulletinLock(reference, true));
    // The same number is asked for under other types while the bulletin is locked, so an answer
    // that ignored the type would be true here.
    EXPECT_FALSE(news.IsNewsItemLocked(nitStory, reference));
    EXPECT_FALSE(news.IsNewsItemLocked(nitAudio, reference));
}

TEST_P(BulletinsTest, TitlesAreFoundWithoutRegardToCaseAndWithQuotes)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // Two bulletins share one title in categories 2 and 3, so the look-up by title alone has two
    // candidates and must return the first.
    const qint32 first = qint32(insertRow(sql(), QStringLiteral("Bulletins"),
                                          {{QStringLiteral("Title"), QStringLiteral("Rock 'n' Roll")}, {QStringLiteral("Category"), 2}}));
    insertRow(sql(), QStringLiteral("Bulletins"),
              {{QStringLiteral("Title"), QStringLiteral("Rock 'n' Roll")}, {QStringLiteral("Category"), 3}});

    qint32 found = -1;
    EXPECT_TRUE(news.BulletinTitleExists(QStringLiteral("ROCK 'N' ROLL"), found));
    EXPECT_EQ(found, first);
    found = -1;
    // The whole title has to match; a beginning such as "Rock" is not enough, and the reference
    // passed in keeps its -1.
    EXPECT_FALSE(news.BulletinTitleExists(QStringLiteral("Rock"), found));
    EXPECT_EQ(found, -1);
    // The category narrows the search to one of the two rows; category 4 holds neither of them.
    EXPECT_TRUE(news.BulletinTitleExistsInCategory(QStringLiteral("Rock 'n' Roll"), 2.0f, found));
    EXPECT_EQ(found, first);
    EXPECT_FALSE(news.BulletinTitleExistsInCategory(QStringLiteral("Rock 'n' Roll"), 4.0f, found));
}

TEST_P(BulletinsTest, DisplayRecordsetsBindTheirValues)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // Inserted out of alphabetical order, so that the sorted result below can only come from the
    // order text.
    for (const char *title : {"Zulu", "Alpha", "Mike"})
        insertRow(sql(), QStringLiteral("Bulletins"), {{QStringLiteral("Title"), QString::fromLatin1(title)}, {QStringLiteral("Category"), 2}});
    const qint32 other = qint32(insertRow(sql(), QStringLiteral("Bulletins"),
                                          {{QStringLiteral("Title"), QStringLiteral("Other")}, {QStringLiteral("Category"), 3}}));

    // The category is passed as a value for the question mark, not written into the where text.
    // The bulletin in category 3 must not appear.
    auto rs = news.GetBulletinsDisplayRS(QStringLiteral("[Category]=?"), QStringLiteral("[Title]"), {2});
    ASSERT_TRUE(rs);
    QStringList titles;
    for (; !rs->eof(); rs->moveNext())
        titles << rs->value(QStringLiteral("Title")).toString();
    EXPECT_EQ(titles, (QStringList{"Alpha", "Mike", "Zulu"}));
    // The columns the list relies on besides Title.
    for (const char *name : {"Reference", "Category", "Created", "LastModified", "Locked"})
        EXPECT_TRUE(rs->hasField(QString::fromLatin1(name))) << name;

    auto one = news.GetBulletinDisplayRS(other);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->value(QStringLiteral("Title")).toString(), QStringLiteral("Other"));
    // A single look-up that finds nothing gives no recordset, so a caller need not test for an
    // empty one.
    EXPECT_FALSE(news.GetBulletinDisplayRS(other + 10));
    EXPECT_FALSE(news.GetBulletinDisplayRS(0));

    // A statement the engine refuses: nothing, and a message unless silent.
    news.SetSilentMode(true);
    EXPECT_FALSE(news.GetBulletinsDisplayRS(QStringLiteral("[NoSuchColumn]=1"), QString()));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
    news.SetSilentMode(false);
    EXPECT_FALSE(news.GetBulletinsDisplayRS(QStringLiteral("[NoSuchColumn]=1"), QString()));
    // One message for two failures: the silent one added none.
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_TRUE(testsupport::prompts().shown()[0].text.startsWith(
        QStringLiteral("There was a problem reading the Bulletins for Display")));
}

// The whole suite runs once for each engine, named after it.
INSTANTIATE_TEST_SUITE_P(Engines, BulletinsTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
