/*
 * Checks that a playout list numbers its entries from one, adds up their lengths and raises
 * Changed only when the caller asks for it and something changed. The helpers make media items
 * with just an id and a length, so entries can be told apart by position and by seconds. Each test
 * builds its own list, so no state passes between them.
 */
#include "platform/playout/HDItemList.h"

#include "platform/playout/PlayoutMediaItem.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<PlayoutMediaItem> itemOf(const QString &id, float seconds)
{
    auto item = std::make_shared<PlayoutMediaItem>();
    item->SetMediaId(id);
    item->SetAudioLength(seconds);
    return item;
}

// A list of 9000 (5 s), 9001 (10 s) and 9002 (20 s), filled without change reports.
void fill(HDItemList &list)
{
    list.Add(itemOf("9001", 10), 1, 0, QString(), 0, false);
    list.Add(itemOf("9002", 20), 1, 0, QString(), 0, false);
    // The last argument puts 9000 in front, so it takes position 1 although it is added last.
    list.Add(itemOf("9000", 5), 1, 0, QString(), 0, false, true);
}

} // namespace

TEST(HDItemList, EntriesCountFromOneAndAnItemCanGoFirst)
{
    HDItemList list;
    EXPECT_EQ(list.Add(nullptr), 0);
    EXPECT_EQ(list.Add(itemOf("9001", 10)), 1);
    EXPECT_EQ(list.Add(itemOf("9002", 20)), 2);
    EXPECT_EQ(list.Add(itemOf("9000", 5), 1, 0, QString(), 0, true, true), 1);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(1).MediaItem->MediaId(), "9000");
    EXPECT_EQ(list.Item(2).MediaItem->MediaId(), "9001");
    EXPECT_EQ(list.Item(3).MediaItem->MediaId(), "9002");
    EXPECT_FLOAT_EQ(list.TotalLength(), 35);
}

TEST(HDItemList, OutOfRangePositionsGiveNothingAndChangeNothing)
{
    HDItemList list;
    fill(list);
    EXPECT_EQ(list.Item(0).MediaItem, nullptr);
    EXPECT_EQ(list.Item(4).MediaItem, nullptr);
    EXPECT_FALSE(list.SetItemMedia(9, itemOf("9001", 12), true));
    EXPECT_FALSE(list.SetItemMedia(1, nullptr, true));
    EXPECT_FALSE(list.Remove(4));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_FLOAT_EQ(list.TotalLength(), 35);
}

TEST(HDItemList, ReplacingRemovingAndClearingChangeTheEntries)
{
    HDItemList list;
    fill(list);
    EXPECT_TRUE(list.SetItemMedia(2, itemOf("9001", 12), true));
    // The total of 35 s loses the old 10 s of 9001 and gains its new 12 s, which gives 37.
    EXPECT_FLOAT_EQ(list.TotalLength(), 37);
    EXPECT_TRUE(list.Remove(1));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(1).MediaItem->MediaId(), "9001");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(HDItemList, ChangedIsRaisedOnlyWhenAskedAndSomethingChanged)
{
    HDItemList list;
    int changes = 0;
    QObject::connect(&list, &HDItemList::Changed, [&] { ++changes; });
    list.Add(nullptr);
    list.Add(itemOf("9001", 10), 1, 0, QString(), 0, true, false);
    list.Add(itemOf("9002", 20));
    list.Add(itemOf("9000", 5), 1, 0, QString(), 0, false, true);   // quietly
    EXPECT_EQ(changes, 2);
    // Of these three calls the first alone reports, taking the count from 2 to 3: position 9 does
    // not exist and a null item is refused.
    list.SetItemMedia(2, itemOf("9001", 12), true);
    list.SetItemMedia(9, itemOf("9001", 12), true);
    list.SetItemMedia(1, nullptr, true);
    EXPECT_EQ(changes, 3);
    // With three entries left, removing position 4 reports nothing; Remove(1) and Clear add one
    // report each, so 3 becomes 5.
    list.Remove(4);
    list.Remove(1);
    list.Clear();
    EXPECT_EQ(changes, 5);
}
