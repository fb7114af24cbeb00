/*
 * Checks that a playout item trims its media id, drops texts and names written to unsupported
 * indexes, and plays for no time when its length is unusable.
 */
#include "platform/playout/PlayoutMediaItem.h"

#include <gtest/gtest.h>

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
    // Only length 1 follows the audio length; 2 still reads zero.
    EXPECT_EQ(item.Length(2), 0.0f);
}
