/*
 * Checks a cNewsStory from the outside: values go in through its setters, its attachment and
 * destination lists and its linked audio, and the tests read back the stored values, the derived
 * durations and the edited flag. Each test builds its own story, so no story state passes between
 * tests. Where the flag matters after some set-up, SetEdited(false) clears it first, because the
 * set-up calls raise it themselves. The last test also needs the default playout database, in
 * which it saves a media item before asking for the audio length.
 */
#include "newsmodel/cNewsStory.h"

#include "common/TimeFunctions.h"
#include "newsmodel/cStoryDestination.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <gtest/gtest.h>


#include <functional>

namespace {

// Counts the Edited(bool) signals of a story.
struct StoryEditedSpy
{
    // The connected lambda holds the address of this spy, so a spy must not be copied or moved
    // after construction, and its story must not emit the signal once the spy is gone.
    explicit StoryEditedSpy(cNewsStory &story)
    {
        // Edited names both the getter without arguments and the signal with a bool;
        // qOverload<bool> picks the signal.
        QObject::connect(&story, qOverload<bool>(&cNewsStory::Edited), [this](bool value) { values.append(value); });
    }
    // Kept in order of emission, so a test can compare the whole sequence and not just the number
    // of signals.
    QList<bool> values;
};

// The id is text although the playout engine stores items under a number: "9001" here matches item
// 9001 in the database test.
std::shared_ptr<PlayoutMediaItem> mediaItem(const QString &id, float seconds)
{
    auto item = std::make_shared<PlayoutMediaItem>();
    item->SetMediaId(id);
    item->SetAudioLength(seconds);
    return item;
}

} // namespace

// An unset date is the zero date, not a null QDateTime, and building a story must not leave it
// marked as edited.
TEST(cNewsStory, NewStoryHoldsEmptyValues)
{
    cNewsStory story;
    EXPECT_EQ(story.Reference(), 0);
    EXPECT_EQ(story.ItemType(), nitStory);
    EXPECT_EQ(story.StoryType(), stStory);
    EXPECT_EQ(story.Created(), TimeFunctions::ZeroDate());
    EXPECT_EQ(story.KillDate(), TimeFunctions::ZeroDate());
    EXPECT_FALSE(story.Edited());
    EXPECT_EQ(story.ReadDuration(), 0.0f);
    EXPECT_EQ(story.HDItems()->Count(), 0);
    EXPECT_EQ(story.NumberAttachments(), 0);
    EXPECT_EQ(story.NumberDestinations(), 0);
}

TEST(cNewsStory, SettersMarkTheStoryEditedOrNot)
{
    struct Case
    {
        const char *name;
        std::function<void(cNewsStory &)> change;
        // True expects the flag set and exactly one signal; false expects the flag clear and no
        // signal.
        bool marks;
    };
    // Captured by reference in the StartDate case, so it has to be declared before the table and
    // live as long as it.
    const QDateTime someDate(QDate(2024, 3, 1), QTime(9, 30));
    // Some pairs differ on purpose. Setting the reference to its present value still marks the
    // story, while an unchanged hyperlink does not. Priority takes 9 but refuses 10 and -1. A new
    // destination marks the story, a new attachment name does not. The linked audio case changes
    // only the list returned by HDItems(), so the story has to learn of that change from the list.
    const Case cases[] = {
        {"Title", [](cNewsStory &s) { s.SetTitle("Flood warning"); }, true},
        {"Body", [](cNewsStory &s) { s.SetBody("Rain"); }, true},
        {"Notes", [](cNewsStory &s) { s.SetNotes("check"); }, true},
        {"flags", [](cNewsStory &s) { s.SetFlags(sfAsCaptured); }, true},
        {"StartDate", [&](cNewsStory &s) { s.SetStartDate(someDate); }, true},
        {"Reference to the same value", [](cNewsStory &s) { s.SetReference(0); }, true},
        {"Category", [](cNewsStory &s) { s.SetCategory(200); }, true},
        {"Category negative", [](cNewsStory &s) { s.SetCategory(-1); }, false},
        {"Priority 9", [](cNewsStory &s) { s.SetPriority(9); }, true},
        {"Priority 10", [](cNewsStory &s) { s.SetPriority(10); }, false},
        {"Priority -1", [](cNewsStory &s) { s.SetPriority(-1); }, false},
        {"Hyperlink unchanged", [](cNewsStory &s) { s.SetHyperlink(""); }, false},
        {"Hyperlink new", [](cNewsStory &s) { s.SetHyperlink("http://127.0.0.1/a"); }, true},
        {"CreatedString no date", [](cNewsStory &s) { s.SetCreatedString("not a date"); }, false},
        {"FullStory", [](cNewsStory &s) { s.SetFullStory(true); }, false},
        {"CorruptedReason", [](cNewsStory &s) { s.SetCorruptedReason("tabs"); }, false},
        {"iNewsItem Locked", [](cNewsStory &s) { s.SetLocked(true); }, false},
        {"ReadWordsPerMinute", [](cNewsStory &s) { s.SetReadWordsPerMinute(180); }, false},
        {"AttachmentFolder", [](cNewsStory &s) { s.SetAttachmentFolder("/tmp"); }, false},
        {"AddAttachmentName", [](cNewsStory &s) { s.AddAttachmentName("map.jpg"); }, false},
        {"AddDestinationByNumber", [](cNewsStory &s) { s.AddDestinationByNumber(3); }, true},
        {"RemoveDestination of none", [](cNewsStory &s) { s.RemoveDestination(3); }, false},
        {"linked audio added", [](cNewsStory &s) { s.HDItems()->Add(mediaItem("9001", 10)); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh story for each case is needed: once the flag is set, a further change raises no
        // second signal, and the count below would fail.
        cNewsStory story;
        StoryEditedSpy spy(story);
        c.change(story);
        EXPECT_EQ(story.Edited(), c.marks);
        EXPECT_EQ(spy.values.size(), c.marks ? 1 : 0);
    }
}

// The first title turns the flag on and gives the only true. The repeated title and the body find
// it already on, so three setter calls yield one signal.
TEST(cNewsStory, EditedEventIsRaisedOnlyWhenTheFlagChanges)
{
    cNewsStory story;
    StoryEditedSpy spy(story);
    story.SetTitle("One");
    story.SetTitle("One");
    story.SetBody("Two");
    EXPECT_EQ(spy.values, QList<bool>({true}));
    story.SetEdited(false);
    story.SetEdited(false);
    EXPECT_EQ(spy.values, QList<bool>({true, false}));
}

// A refused value is dropped, not clamped: priority 10 leaves 4 in place and does not become 9,
// and category -5 leaves 100.
TEST(cNewsStory, InvalidValuesKeepTheOldOnes)
{
    cNewsStory story;
    story.SetPriority(4);
    story.SetCategory(100);
    story.SetPriority(10);
    story.SetCategory(-5);
    EXPECT_EQ(story.Priority(), 4);
    EXPECT_EQ(story.Category(), 100);
}

TEST(cNewsStory, CreatedStringRoundTripsThroughTheLocaleText)
{
    cNewsStory story;
    // The seconds are not zero, so the round trip fails if the text form loses them.
    const QDateTime when(QDate(2024, 11, 5), QTime(14, 7, 9));
    story.SetCreated(when);
    const QString text = story.CreatedString();
    EXPECT_FALSE(text.isEmpty());

    cNewsStory other;
    StoryEditedSpy spy(other);
    other.SetCreatedString(text);
    EXPECT_EQ(other.Created(), when);
    EXPECT_EQ(spy.values.size(), 1);

    // The zero date shows its time only; midnight shows the date only.
    other.SetCreated(QDateTime(QDate(2024, 11, 5), QTime(0, 0)));
    // The expected text comes from FormatDate because a literal would hold for one system locale
    // only.
    EXPECT_EQ(other.CreatedString(), TimeFunctions::FormatDate(other.Created(), "General Date", dlSystem));
}

// The lock set through iNewsItem and the sfLocked bit in flags() are two separate states. The test
// changes each one while the other has the opposite value, to show that neither writes to the
// other.
TEST(cNewsStory, LockedOfTheInterfaceIsApartFromTheLockedFlag)
{
    cNewsStory story;
    iNewsItem &item = story;
    item.SetLocked(true);
    EXPECT_EQ(story.flags(), 0);
    story.SetFlags(sfLocked);
    item.SetLocked(false);
    EXPECT_EQ(story.flags(), sfLocked);
    EXPECT_FALSE(item.Locked());
}

TEST(cNewsStory, ResetDatesAndClearReference)
{
    cNewsStory story;
    story.SetCreated(QDateTime(QDate(2024, 1, 2), QTime(3, 4)));
    story.SetLastModified(QDateTime(QDate(2024, 1, 2), QTime(3, 5)));
    story.SetReference(17);
    // The setters above have raised the flag; clearing it lets the later check prove that
    // ResetDates marks the story by itself.
    story.SetEdited(false);

    iNewsItem &item = story;
    item.ResetDates();
    EXPECT_EQ(story.Created(), TimeFunctions::ZeroDate());
    EXPECT_EQ(story.LastModified(), TimeFunctions::ZeroDate());
    EXPECT_TRUE(story.Edited());
    item.ClearReference();
    EXPECT_EQ(item.Reference(), 0);
}

// The reading time is words / rate * 60 seconds: "Rain today" at 200 words a minute gives 2 / 200
// * 60 = 0.6.
TEST(cNewsStory, ReadingTimeCountsThePlainWordsOfTheBody)
{
    struct Case
    {
        const char *name;
        QString body;
        float rate;
        float seconds;
    };
    // At rate 60 the seconds equal the word count. A paragraph or font tag makes the body count as
    // HTML, so its tags are left out. A lone br or b tag does not: "Rain<br>today" has no space
    // and counts as one word, while "<b>Rain</b> today" splits at its space into two. Rate 0 gives
    // 0 instead of a division by zero.
    const Case cases[] = {
        {"two plain words at 200 a minute", "Rain today", 200, 0.6f},
        {"rate 0", "Rain today", 0, 0},
        {"empty body", "", 200, 0},
        {"upper-case paragraph tag is HTML", "<P>Rain</P><P>today here</P>", 60, 3},
        {"font tag is HTML", "<font face=\"x\">Rain today</font>", 60, 2},
        {"a line-break tag alone is counted with the tag", "Rain<br>today", 60, 1},
        {"bold tag alone is no HTML", "<b>Rain</b> today", 60, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cNewsStory story;
        story.SetReadWordsPerMinute(c.rate);
        story.SetBody(c.body);
        EXPECT_FLOAT_EQ(story.ReadDuration(), c.seconds);
        // Counting the words must leave the markup in the stored body.
        EXPECT_EQ(story.Body(), c.body);
    }
}

TEST(cNewsStory, SettingTheRateRecomputesWithoutAnEdit)
{
    cNewsStory story;
    story.SetBody("one two three");
    // SetBody has marked the story, so the flag is cleared to see the effect of the rate alone.
    story.SetEdited(false);
    story.SetReadWordsPerMinute(60);
    EXPECT_FLOAT_EQ(story.ReadDuration(), 3);
    EXPECT_FALSE(story.Edited());
}

TEST(cNewsStory, TotalDurationAddsTheLinkedAudio)
{
    cNewsStory story;
    story.SetReadWordsPerMinute(60);
    story.SetBody("one two");
    story.HDItems()->Add(mediaItem("9001", 10));
    story.HDItems()->Add(mediaItem("9002", -1));   // an unusable item adds nothing
    // Two words at 60 a minute take 2 seconds, plus 10 of audio. Adding the -1 as it stands would
    // give 11.
    EXPECT_FLOAT_EQ(story.TotalDuration(), 12);
}

TEST(cNewsStory, AttachmentsAndImages)
{
    cNewsStory story;
    // The reference goes in before the names, since changing it later would empty the attachment
    // list; it also becomes part of each full file name.
    story.SetReference(1234);
    story.SetAttachmentFolder("/data/StoryFiles");
    for (const char *name : {"a.txt", "b.GIF", "c.jpeg", "d.jpg"})
        EXPECT_TRUE(story.AddAttachmentName(name));
    // Names are compared without regard to case, so D.JPG repeats d.jpg and is refused, as is an
    // empty name.
    EXPECT_FALSE(story.AddAttachmentName("D.JPG"));
    EXPECT_FALSE(story.AddAttachmentName(""));

    EXPECT_EQ(story.NumberAttachments(), 4);
    // Only b.GIF and d.jpg count here; c.jpeg does not.
    EXPECT_EQ(story.NumberAttachedImages(), 2);
    // Turns the number of an image into its position among all attachments. Both count from 1, and
    // 0 means there is none: image 1 is attachment 2, image 2 is attachment 4.
    EXPECT_EQ(story.AttachedImageIndex(1), 2);
    EXPECT_EQ(story.AttachedImageIndex(2), 4);
    EXPECT_EQ(story.AttachedImageIndex(3), 0);
    EXPECT_EQ(story.AttachedImageIndex(0), 0);
    EXPECT_EQ(story.AttachedImageFullFileName(2), "/data/StoryFiles/1234-d.jpg");
    EXPECT_EQ(story.AttachedImageFullFileName(3), "");
    EXPECT_EQ(story.GetAttachedFileIndex("B.gif"), 2);
    EXPECT_EQ(story.GetAttachedFileIndex("none.gif"), 0);
    EXPECT_EQ(story.GetAttachedFileIndex(""), 0);
    EXPECT_EQ(story.AttachmentFileName(0), "");
    EXPECT_EQ(story.AttachmentFileName(5), "");
    EXPECT_EQ(story.AttachmentFullFileName(5), "");
}

TEST(cNewsStory, AttachmentPathNeverLeavesItsFolder)
{
    cNewsStory story;
    story.SetReference(7);
    story.SetAttachmentFolder("/data/StoryFiles");
    story.AddAttachmentName("../../etc/passwd");
    // The name is stored as given; only the path built from it is changed. Here each ".." turns
    // into "." and each "/" into "_", which leaves one file name inside the folder.
    EXPECT_EQ(story.AttachmentFileName(1), "../../etc/passwd");
    EXPECT_EQ(story.AttachmentFullFileName(1), "/data/StoryFiles/7-._._etc_passwd");
}

TEST(cNewsStory, ChangingTheReferenceEmptiesAttachmentsAndDestinations)
{
    cNewsStory story;
    story.AddAttachmentName("map.jpg");
    story.AddDestinationByNumber(2);
    story.SetReference(17);
    EXPECT_EQ(story.NumberAttachments(), 0);
    EXPECT_EQ(story.NumberDestinations(), 0);

    story.AddAttachmentName("map.jpg");
    // The reference is already 17, so nothing is emptied this time; only a real change clears the
    // lists.
    story.SetReference(17);
    EXPECT_EQ(story.NumberAttachments(), 1);
}

TEST(cNewsStory, Destinations)
{
    cNewsStory story;
    // The result is the position counted from 1. Adding number 5 again returns its existing
    // position without a second entry, and 0 reports a refused number or a null pointer.
    EXPECT_EQ(story.AddDestinationByNumber(5), 1);
    EXPECT_EQ(story.AddDestinationByNumber(5), 1);
    EXPECT_EQ(story.AddDestinationByNumber(0), 0);
    EXPECT_EQ(story.AddDestination(nullptr), 0);

    auto held = std::make_shared<cStoryDestination>();
    held->SetDestinationItemNumber(6);
    EXPECT_EQ(story.AddDestination(held), 2);
    EXPECT_EQ(story.Destination(2), held);   // the object itself, not a copy
    EXPECT_EQ(story.AddDestinationByNumber(7), 3);

    EXPECT_FALSE(story.RemoveDestination(0));
    EXPECT_FALSE(story.RemoveDestination(9));
    // The argument is the destination's number, not its position. Removing 6 closes the gap, so 7
    // moves from position 3 to 2.
    EXPECT_TRUE(story.RemoveDestination(6));
    ASSERT_EQ(story.NumberDestinations(), 2);
    EXPECT_EQ(story.Destination(1)->DestinationItemNumber(), 5);
    EXPECT_EQ(story.Destination(2)->DestinationItemNumber(), 7);
    EXPECT_EQ(story.Destination(3), nullptr);
    EXPECT_EQ(story.Destination(0), nullptr);
    EXPECT_EQ(story.Destination(1)->Status(), 0);
    EXPECT_EQ(story.Destination(1)->DateSent(), TimeFunctions::ZeroDate());
}

TEST(cNewsStory, GetAudioDurationRefreshesTheItemsWithoutAnEdit)
{
    cNewsStory story;
    EXPECT_EQ(story.GetAudioDuration(nullptr), 0.0f);

    PlaySysGeneral general;
    ASSERT_TRUE(general.ConnectToDatabase(PlaySysGeneral::DefaultDatabaseName())) << general.LastError().toStdString();
    PlaySysAudio *audio = general.GetPlaySysAudio();
    PlayoutMediaItem stored;
    stored.SetAudioLength(42.5f);
    ASSERT_TRUE(audio->SaveMediaItem(9001, stored, PlaySysAudio::lkSave, PlaySysAudio::aoSilent | 1));

    story.HDItems()->Add(mediaItem("9001", 1));
    story.HDItems()->Add(mediaItem("9002", 7));   // no longer known to the engine: skipped
    // Adding the items marked the story; without this reset the check after GetAudioDuration would
    // prove nothing.
    story.SetEdited(false);
    // The stored 42.5 replaces the 1 second given to the linked item, and the 7 seconds of the
    // unknown item are left out; counting them would give 49.5.
    EXPECT_FLOAT_EQ(story.GetAudioDuration(audio), 42.5f);
    EXPECT_FALSE(story.Edited());
    // The refreshed length is also written into the linked item, which is the first, as positions
    // count from 1.
    EXPECT_FLOAT_EQ(story.HDItems()->Item(1).MediaItem->AudioLength(), 42.5f);
}
