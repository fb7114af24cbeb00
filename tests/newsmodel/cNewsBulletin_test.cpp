/*
 * Checks a bulletin as an ordered list of stories and audio items with a title, a length and a
 * record of its uses. Positions count from 1, and the same item may stand at several of them.
 * Until a title is given, the bulletin makes one from its time or from the next quarter of an
 * hour. Most tests watch the edited state, through the getter or through a spy on BulletinEdited,
 * because some calls must set it and others must leave it alone.
 */
#include "newsmodel/cNewsBulletin.h"

#include "common/TimeFunctions.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsStory.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <gtest/gtest.h>

namespace {

// Keeps every value of the event in order, so a test can check how often it came as well as what
// it said. The lambda holds the address of the spy, which must stay in place while the bulletin
// can still send events.
struct BulletinEditedSpy
{
    explicit BulletinEditedSpy(cNewsBulletin &bulletin)
    {
        QObject::connect(&bulletin, &cNewsBulletin::BulletinEdited, [this](bool value) { values.append(value); });
    }
    QList<bool> values;
};

// Formats the day through the same library function with a fixed pattern, so the expected titles
// follow the system's language.
QString dayText(const QDate &day)
{
    return TimeFunctions::FormatDate(QDateTime(day, QTime(0, 0)), "dd mmm yyyy", dlSystem);
}

std::shared_ptr<cNewsStory> storyOf(const QString &title)
{
    auto story = std::make_shared<cNewsStory>();
    story->SetTitle(title);
    return story;
}

} // namespace

TEST(cNewsBulletin, DefaultTitleIsTheNextQuarterHour)
{
    const QDate day(2024, 6, 30);
    struct Case
    {
        QTime now;
        QDate titleDay;
        double seconds;   // of the quarter hour in the title
    };
    // A time exactly on a quarter stays there, as 9:15:00 shows, and one second more moves on to
    // 9:30. A full hour is different: 9:00:00 gives 9:15. That is also why 23:59:59.600, rounded
    // up to midnight, gives 900 seconds on the next day, while 23:50:00 gives 0.
    const Case cases[] = {
        {QTime(9, 0, 0), day, 9 * 3600 + 900},
        {QTime(9, 15, 0), day, 9 * 3600 + 900},
        {QTime(9, 15, 1), day, 9 * 3600 + 1800},
        {QTime(9, 45, 1), day, 10 * 3600},
        {QTime(14, 52, 0), day, 15 * 3600},
        {QTime(23, 50, 0), day.addDays(1), 0},
        {QTime(23, 59, 59, 600), day.addDays(1), 900},   // rounds up into the next hour
        {QTime(0, 0, 0), day, 900},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.now.toString("HH:mm:ss.zzz").toStdString());
        const QString expected = dayText(c.titleDay) + ", " + TimeFunctions::TimeText(c.seconds, 4);
        EXPECT_EQ(cNewsBulletin::DefaultTitle(-1, QDateTime(day, c.now)), expected);
    }
    // A time that is not negative is used as it is: now plays no part and the title has no date.
    // The -1 above means that no time is set.
    EXPECT_EQ(cNewsBulletin::DefaultTitle(17 * 3600, QDateTime(day, QTime(9, 0))), TimeFunctions::TimeText(17 * 3600, 2));
}

TEST(cNewsBulletin, BulletinTimeFollowsIntoTheDefaultTitleUntilATitleIsGiven)
{
    cNewsBulletin bulletin;
    EXPECT_EQ(bulletin.BulletinTime(), -1.0f);
    // The comma shows the form with the date, which is used while the bulletin has no time of its
    // own.
    EXPECT_TRUE(bulletin.Title().contains(", "));
    bulletin.SetBulletinTime(17 * 3600);
    EXPECT_EQ(bulletin.Title(), TimeFunctions::TimeText(17 * 3600, 2));
    bulletin.SetTitle("Breakfast News");
    bulletin.SetBulletinTime(8 * 3600);
    EXPECT_EQ(bulletin.Title(), "Breakfast News");
}

TEST(cNewsBulletin, EditedEventComesOnEverySetWhileEventsAreOn)
{
    cNewsBulletin bulletin;
    BulletinEditedSpy spy(bulletin);
    bulletin.SetEdited(true);
    bulletin.SetEdited(true);
    // Setting true twice gives two events, so a listener must not take an event as proof that the
    // state has changed.
    EXPECT_EQ(spy.values, QList<bool>({true, true}));

    bulletin.SetRaiseEditedEvents(false);
    // The state still changes while events are off; only the event is held back.
    bulletin.SetEdited(false);
    EXPECT_EQ(spy.values.size(), 2);
    EXPECT_FALSE(bulletin.Edited());
}

TEST(cNewsBulletin, ChangesMarkTheBulletinOnlyWhenDifferent)
{
    cNewsBulletin bulletin;
    // These calls up to SetPadPauses give the values a new bulletin already has, so they are no
    // change. SetLocked does change something, but a lock is not an edit.
    bulletin.SetCategory(0);
    bulletin.SetReference(0);
    bulletin.SetPadList("");
    bulletin.SetPostRecordingTasks("record");
    bulletin.SetPadPauses(2);
    bulletin.SetLocked(true);
    EXPECT_FALSE(bulletin.Edited());
    bulletin.SetCategory(3);
    EXPECT_TRUE(bulletin.Edited());
}

TEST(cNewsBulletin, ClearKeepsTheReferenceAndReportsNotEdited)
{
    cNewsBulletin bulletin;
    bulletin.SetReference(12);
    bulletin.SetTitle("Lunch");
    bulletin.AppendItem(storyOf("a"));
    bulletin.IncrementUsedCount();
    // Made only after the setup, whose calls send events of their own, so that the list holds just
    // what Clear sends.
    BulletinEditedSpy spy(bulletin);
    bulletin.Clear();
    EXPECT_EQ(spy.values, QList<bool>({false}));
    EXPECT_EQ(bulletin.Reference(), 12);
    EXPECT_EQ(bulletin.NumberItems(), 0);
    EXPECT_EQ(bulletin.UsedCount(), 0);
    EXPECT_TRUE(bulletin.UsedHistory().isEmpty());
    // The given title is gone and the default title is back in its place.
    EXPECT_NE(bulletin.Title(), "Lunch");
}

TEST(cNewsBulletin, ItemListOperations)
{
    cNewsBulletin bulletin;
    const auto a = storyOf("a"), b = storyOf("b"), c = storyOf("c");
    // AppendItem returns the position of the new item, counted from 1, so 0 can stand for a
    // refused null item.
    EXPECT_EQ(bulletin.AppendItem(nullptr), 0);
    EXPECT_FALSE(bulletin.InsertItem(nullptr, 1));
    EXPECT_EQ(bulletin.AppendItem(a), 1);
    EXPECT_EQ(bulletin.AppendItem(b), 2);
    // Position 0 puts the item at the front and moves the others up, so the list is now c, a, b.
    EXPECT_TRUE(bulletin.InsertItem(c, 0));
    ASSERT_EQ(bulletin.NumberItems(), 3);
    EXPECT_EQ(bulletin.NewsItem(1), c);
    EXPECT_TRUE(bulletin.InsertItem(a, 99));   // beyond the end appends
    EXPECT_EQ(bulletin.NewsItem(4), a);         // the same item at two positions

    // The insertions have marked the bulletin, so the state is reset and the spy attached before
    // the calls that must not count as edits.
    bulletin.SetEdited(false);
    BulletinEditedSpy spy(bulletin);
    // The list is c, a, b, a, so positions 5 and 0 are both just outside it and the calls must do
    // nothing.
    bulletin.RemoveItem(5);
    bulletin.RemoveItem(0);
    EXPECT_FALSE(bulletin.ReplaceItem(5, b));
    EXPECT_FALSE(bulletin.ReplaceItem(1, nullptr));
    bulletin.SetNewsItem(1, b);                 // no edit
    EXPECT_TRUE(spy.values.isEmpty());
    EXPECT_EQ(bulletin.NewsItem(1), b);
    EXPECT_EQ(bulletin.NewsItem(0), nullptr);

    // The list was b, a, b, a after SetNewsItem, and is b, b, a after this, so position 2 now
    // holds b. This is the one edit the spy sees.
    bulletin.RemoveItem(2);
    EXPECT_EQ(bulletin.NumberItems(), 3);
    EXPECT_EQ(bulletin.NewsItem(2), b);
    EXPECT_EQ(spy.values, QList<bool>({true}));
}

TEST(cNewsBulletin, LengthSumsStoriesAndAudio)
{
    cNewsBulletin bulletin;
    auto story = storyOf("Story");
    story->SetReadWordsPerMinute(60);
    story->SetBody(QString("word ").repeated(30));
    auto audio = std::make_shared<cNewsAudio>();
    audio->MediaItem()->SetAudioLength(45);
    bulletin.AppendItem(story);
    bulletin.AppendItem(audio);
    // The story has 30 words at 60 words a minute, which is 30 seconds, and the audio adds 45.
    EXPECT_FLOAT_EQ(bulletin.Length(), 75);

    // A change of an item shows once the length is worked out again.
    story->HDItems()->Add(std::make_shared<PlayoutMediaItem>());
    audio->MediaItem()->SetAudioLength(50);
    bulletin.UpdateLength();
    // The story still counts 30 seconds and the audio now 50. The media item added to the story
    // has had no length set and adds nothing.
    EXPECT_FLOAT_EQ(bulletin.Length(), 80);
}

TEST(cNewsBulletin, IncrementUsedCountPutsTheNewestUseFirst)
{
    cNewsBulletin bulletin;
    bulletin.IncrementUsedCount();
    // Without the mark the two lines could read alike, and the test could not tell which use
    // stands first.
    bulletin.SetUsedHistory(bulletin.UsedHistory().replace(0, 1, "#"));   // mark the first line
    bulletin.IncrementUsedCount();
    EXPECT_EQ(bulletin.UsedCount(), 2);
    const QStringList lines = bulletin.UsedHistory().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(lines[0].startsWith("#"));
    EXPECT_TRUE(lines[1].startsWith("#"));
    EXPECT_TRUE(bulletin.Edited());
}

TEST(cNewsBulletin, InterfaceMembers)
{
    cNewsBulletin bulletin;
    bulletin.SetReference(8);
    // A date other than the zero date, so that the effect of ResetDates can be seen.
    bulletin.SetCreated(QDateTime(QDate(2024, 2, 2), QTime(8, 0)));
    iNewsItem &item = bulletin;
    EXPECT_EQ(item.ItemType(), nitBulletin);
    item.ResetDates();
    EXPECT_EQ(bulletin.Created(), TimeFunctions::ZeroDate());
    item.ClearReference();
    EXPECT_EQ(item.Reference(), 0);
    item.SetLocked(true);
    EXPECT_TRUE(bulletin.Locked());
}
