#include "newsmodel/cTwitterRSSFeed.h"

#include "common/TimeFunctions.h"

#include <gtest/gtest.h>

// A new subscription row is of no feed type until one is given, so it is never polled by mistake as
// Twitter or RSS, and it has never been read (the zero date).
TEST(cTwitterRSSFeed, NewRecordIsEmptyAndOfNoFeedType)
{
    const cTwitterRSSFeed feed;
    EXPECT_EQ(int(feed.FeedType()), 0);
    EXPECT_NE(feed.FeedType(), enTwitter);
    EXPECT_NE(feed.FeedType(), enRSS);
    EXPECT_EQ(feed.Reference(), 0);
    EXPECT_TRUE(feed.source().isEmpty());
    EXPECT_EQ(feed.Category(), 0);
    EXPECT_EQ(feed.Priority(), 0);
    EXPECT_TRUE(feed.LastStatusID().isEmpty());
    EXPECT_EQ(feed.LastRetrieval(), TimeFunctions::ZeroDate());
}
