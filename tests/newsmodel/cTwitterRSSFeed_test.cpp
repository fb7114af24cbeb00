#include "newsmodel/cTwitterRSSFeed.h"

#include "common/TimeFunctions.h"

#include <gtest/gtest.h>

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

TEST(cTwitterRSSFeed, KeepsWhatItIsGiven)
{
    cTwitterRSSFeed feed;
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    feed.SetFeedType(enRSS);
    feed.SetReference(5);
    feed.SetSource("http://127.0.0.1/feed.xml");
    feed.SetCategory(500);
    feed.SetPriority(2);
    feed.SetLastStatusID("item-41");
    feed.SetLastRetrieval(when);
    EXPECT_EQ(feed.FeedType(), enRSS);
    EXPECT_EQ(feed.Reference(), 5);
    EXPECT_EQ(feed.source(), "http://127.0.0.1/feed.xml");
    EXPECT_EQ(feed.Category(), 500);
    EXPECT_EQ(feed.Priority(), 2);
    EXPECT_EQ(feed.LastStatusID(), "item-41");
    EXPECT_EQ(feed.LastRetrieval(), when);
}
