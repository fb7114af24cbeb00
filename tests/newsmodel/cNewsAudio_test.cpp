/*
 * Checks that a news audio item works on a playout media item: its category, title and dates are
 * kept there, and its reference is read from the media id. The media item is made on first use
 * unless one is handed in. A spy on the Edited signal tells the calls that mark the item edited
 * from those that must not.
 */
#include "newsmodel/cNewsAudio.h"

#include "platform/playout/PlayoutMediaItem.h"

#include <gtest/gtest.h>

namespace {

// Keeps the values of the signal in the order they come. The connected lambda holds the address of
// the spy, so a spy must not be copied or moved, and the audio item must send nothing after the
// spy is gone.
struct AudioEditedSpy
{
    explicit AudioEditedSpy(cNewsAudio &audio)
    {
        // Edited is also the name of the getter without a parameter, so the overload with the bool
        // has to be picked out.
        QObject::connect(&audio, qOverload<bool>(&cNewsAudio::Edited), [this](bool value) { values.append(value); });
    }
    QList<bool> values;
};

} // namespace

TEST(cNewsAudio, NewItemMakesItsMediaItemOnFirstUse)
{
    cNewsAudio audio;
    EXPECT_EQ(audio.Category(), 0);
    EXPECT_EQ(audio.Reference(), 0);
    EXPECT_EQ(audio.ItemType(), nitAudio);
    const std::shared_ptr<PlayoutMediaItem> first = audio.MediaItem();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(audio.MediaItem(), first);
}

TEST(cNewsAudio, CategoryMarksEditedOnlyWhenItChanges)
{
    cNewsAudio audio;
    AudioEditedSpy spy(audio);
    audio.SetCategory(0);
    EXPECT_TRUE(spy.values.isEmpty());
    audio.SetCategory(3);
    audio.SetCategory(4);
    // The category went from 0 to 3 to 4, yet there is one signal: the item was already edited at
    // the second change.
    EXPECT_EQ(spy.values, QList<bool>({true}));
    EXPECT_EQ(audio.MediaItem()->Category(), 4);
}

TEST(cNewsAudio, ReferenceIsTheMediaIdAsANumber)
{
    cNewsAudio audio;
    auto item = std::make_shared<PlayoutMediaItem>();
    item->SetMediaId("9012");
    audio.SetMediaItem(item);
    EXPECT_FALSE(audio.Edited());   // setting the media item is no edit
    EXPECT_EQ(audio.Reference(), 9012);

    item->SetMediaId("not a number");
    // An id that is no number gives 0, the same as a new item, so 0 stands for no reference.
    EXPECT_EQ(audio.Reference(), 0);
}

TEST(cNewsAudio, ClearReferenceMarksEditedOnlyForAStoredItem)
{
    cNewsAudio fresh;
    AudioEditedSpy freshSpy(fresh);
    // The reference is 0 already, so there is nothing to clear and no signal.
    fresh.ClearReference();
    EXPECT_TRUE(freshSpy.values.isEmpty());

    cNewsAudio stored;
    stored.MediaItem()->SetMediaId("9001");
    AudioEditedSpy storedSpy(stored);
    iNewsItem &item = stored;
    item.ClearReference();
    EXPECT_EQ(item.Reference(), 0);
    EXPECT_EQ(storedSpy.values, QList<bool>({true}));
}

TEST(cNewsAudio, InterfaceMembersWorkOnTheMediaItemWithoutEdits)
{
    cNewsAudio audio;
    iNewsItem &item = audio;
    item.SetTitle("News at Nine");
    // Dates other than zero, so that the effect of ResetDates can be seen.
    audio.MediaItem()->SetCreated(45000, 3600);
    audio.MediaItem()->SetLastModified(45001, 7200);
    item.ResetDates();
    item.SetLocked(true);
    EXPECT_EQ(audio.MediaItem()->Title(), "News at Nine");
    EXPECT_EQ(audio.MediaItem()->CreatedDay(), 0);
    EXPECT_EQ(audio.MediaItem()->LastModifiedSeconds(), 0.0f);
    EXPECT_TRUE(item.Locked());
    EXPECT_FALSE(audio.Edited());
}
