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

} // namespace

TEST(HDItemList, EntriesCountFromOneAndOutOfRangeGivesNothing)
{
    HDItemList list;
    int changes = 0;
    QObject::connect(&list, &HDItemList::Changed, [&] { ++changes; });
    EXPECT_EQ(list.Add(nullptr), 0);
    EXPECT_EQ(list.Add(itemOf("9001", 10), 1, 0, QString(), 0, true, false), 1);
    EXPECT_EQ(list.Add(itemOf("9002", 20)), 2);
    EXPECT_EQ(list.Add(itemOf("9000", 5), 1, 0, QString(), 0, false, true), 1);   // first, quietly
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(1).MediaItem->MediaId(), "9000");
    EXPECT_EQ(list.Item(3).MediaItem->MediaId(), "9002");
    EXPECT_EQ(list.Item(0).MediaItem, nullptr);
    EXPECT_EQ(list.Item(4).MediaItem, nullptr);
    EXPECT_FLOAT_EQ(list.TotalLength(), 35);

    EXPECT_TRUE(list.SetItemMedia(2, itemOf("9001", 12), true));
    EXPECT_FALSE(list.SetItemMedia(9, itemOf("9001", 12), true));
    EXPECT_FALSE(list.SetItemMedia(1, nullptr, true));
    EXPECT_EQ(changes, 3);
    EXPECT_FLOAT_EQ(list.TotalLength(), 37);

    EXPECT_FALSE(list.Remove(4));
    EXPECT_TRUE(list.Remove(1));
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(changes, 5);
}

TEST(PlayoutMediaItem, IndexedFieldsAndLengths)
{
    PlayoutMediaItem item;
    EXPECT_EQ(item.MediaNumber(), 0);
    item.SetMediaId(" 9012 ");
    EXPECT_EQ(item.MediaNumber(), 9012);
    item.SetExtraText(0, "lost");
    item.SetExtraText(4, "lost");
    item.SetExtraText(3, "kept");
    EXPECT_EQ(item.ExtraText(0), "");
    EXPECT_EQ(item.ExtraText(3), "kept");
    item.SetUserName(2, "nobody");
    EXPECT_EQ(item.UserName(2), "");

    item.SetAudioLength(-1);
    EXPECT_EQ(item.AudioLength(), -1.0f);
    EXPECT_EQ(item.Length(1), 0.0f);   // an unusable item plays for no time
    item.SetAudioLength(12);
    EXPECT_EQ(item.Duration(1), 12.0f);
    EXPECT_EQ(item.Length(2), 0.0f);
}
