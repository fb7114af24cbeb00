// Feed subscriptions on both engines: saving and reading a subscription, the look-ups of category and
// priority with their rules for "@" and the one form of an RSS address, the last retrieval, deletion and
// duplicates.
#include "NewsDbPlayoutFixture.h"

#include "newsmodel/cTwitterRSSFeed.h"

using namespace newsdbtest;
using testsupport::Engine;

namespace {

class FeedsTest : public NewsWithPlayoutTest
{
protected:
    qint32 addFeed(enCaptureFeedType type, const QString &source, qint32 category, qint32 priority)
    {
        return qint32(insertRow(sql(), QStringLiteral("TwitterRSSFeeds"),
                                {{QStringLiteral("FeedType"), qint32(type)}, {QStringLiteral("Source"), source},
                                 {QStringLiteral("Category"), category}, {QStringLiteral("Priority"), priority}}));
    }
};

TEST_P(FeedsTest, SavedSubscriptionReadsBack)
{
    OPEN_NEWS_WITH_PLAYOUT();
    cTwitterRSSFeed feed;
    feed.SetFeedType(enRSS);
    feed.SetSource(QStringLiteral("news.example.org/feed"));
    feed.SetCategory(500);
    feed.SetPriority(3);
    feed.SetLastStatusID(QStringLiteral("1234567890123456789"));
    feed.SetLastRetrieval(cNewsDB::NeverRetrieved());
    ASSERT_TRUE(news.SaveFeedSettings(&feed));
    EXPECT_EQ(feed.Reference(), 0);
    const qint32 reference = scalar(sql(), QStringLiteral("SELECT MAX(Reference) FROM TwitterRSSFeeds")).toInt();
    EXPECT_TRUE(scalar(sql(), QStringLiteral("SELECT LastRetrieval FROM TwitterRSSFeeds WHERE Reference=?"), {reference}).isNull());

    std::shared_ptr<cTwitterRSSFeed> read = news.GetFeedSettings(reference);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Reference(), 0);
    EXPECT_EQ(read->FeedType(), enRSS);
    EXPECT_EQ(read->source(), QStringLiteral("news.example.org/feed"));
    EXPECT_EQ(read->Category(), 500);
    EXPECT_EQ(read->Priority(), 3);
    EXPECT_EQ(read->LastStatusID(), QStringLiteral("1234567890123456789"));
    EXPECT_EQ(read->LastRetrieval(), cNewsDB::NeverRetrieved());

    // Saving the row again with a real retrieval time.
    read->SetReference(reference);
    const QDateTime when(QDate(2024, 3, 1), QTime(10, 15, 30), Qt::LocalTime);
    read->SetLastRetrieval(when);
    read->SetLastStatusID(QString());
    ASSERT_TRUE(news.SaveFeedSettings(read.get()));
    std::shared_ptr<cTwitterRSSFeed> again = news.GetFeedSettings(reference);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->LastRetrieval(), when);
    EXPECT_EQ(again->LastStatusID(), QStringLiteral("0"));
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT COUNT(*) FROM TwitterRSSFeeds")).toInt(), 1);

    // A number that no row has gives nothing; a row that has gone is not written again.
    EXPECT_FALSE(news.GetFeedSettings(reference + 1));
    EXPECT_FALSE(news.GetFeedSettings(0));
    read->SetReference(reference + 1);
    news.SetSilentMode(true);
    EXPECT_FALSE(news.SaveFeedSettings(read.get()));
    read->SetReference(-1);
    EXPECT_FALSE(news.SaveFeedSettings(read.get()));
    EXPECT_FALSE(news.SaveFeedSettings(nullptr));
}

TEST_P(FeedsTest, LookupsNormaliseTheSourceEachInItsOwnWay)
{
    OPEN_NEWS_WITH_PLAYOUT();
    addFeed(enTwitter, QStringLiteral("@quensor"), 401, 4);   // found only by a name that keeps one "@"
    addFeed(enTwitter, QStringLiteral("radio"), 402, 5);
    addFeed(enRSS, QStringLiteral("Feeds.Example.org/News"), 501, 6);
    addFeed(enRSS, QStringLiteral("https://secure.example.org/rss"), 502, 7);

    struct Case
    {
        const char *name;
        const char *given;
        qint16 twitterCategory;
        qint16 twitterPriority;
        const char *twitterGivenBack;
    };
    const Case twitter[] = {
        {"one at sign", "@radio", 402, 5, "radio"},
        {"no at sign", "radio", 402, 5, "radio"},
        {"two at signs keep the second", "@@quensor", 401, 4, "@quensor"},
        {"not subscribed", "@nobody", 0, 1, "nobody"},
    };
    for (const Case &c : twitter) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(news.GetTwitterUserCategoryFromScreenName(QString::fromLatin1(c.given)), c.twitterCategory);
        QString name = QString::fromLatin1(c.given);
        EXPECT_EQ(news.GetStoryPriorityFromTwitterUser(name), c.twitterPriority);
        EXPECT_EQ(name, QString::fromLatin1(c.twitterGivenBack));
    }
    EXPECT_EQ(news.GetTwitterUserCategoryFromScreenName(QStringLiteral("   ")), 0);

    struct RssCase
    {
        const char *name;
        const char *given;
        qint16 category;
        const char *categoryGivenBack;
        qint16 priority;
        const char *priorityGivenBack;
    };
    const RssCase rss[] = {
        // Both look-ups give back the one form: the host in lower case, the path as it came; the texts
        // compare without regard to case.
        {"scheme in capitals", "HTTP://Feeds.Example.org/News", 501, "feeds.example.org/News", 6,
         "feeds.example.org/News"},
        {"no scheme", "feeds.example.org/news", 501, "feeds.example.org/news", 6, "feeds.example.org/news"},
        {"a secure scheme stays", "https://secure.example.org/rss", 502, "https://secure.example.org/rss", 7,
         "https://secure.example.org/rss"},
        {"not subscribed", "http://other.example.org", 0, "other.example.org", 1, "other.example.org"},
    };
    for (const RssCase &c : rss) {
        SCOPED_TRACE(c.name);
        QString url = QString::fromLatin1(c.given);
        EXPECT_EQ(news.GetRSSFeedCategoryFromURL(url), c.category);
        EXPECT_EQ(url, QString::fromLatin1(c.categoryGivenBack));
        url = QString::fromLatin1(c.given);
        EXPECT_EQ(news.GetStoryPriorityFromRSSFeed(url), c.priority);
        EXPECT_EQ(url, QString::fromLatin1(c.priorityGivenBack));
    }

    // Not subscribed is logged, a login of the address left out.
    QString withLogin = QStringLiteral("http://reader:Secret77@private.example.org/rss");
    EXPECT_EQ(news.GetRSSFeedCategoryFromURL(withLogin), 0);
    withLogin = QStringLiteral("https://reader:Secret77@private.example.org/rss");
    EXPECT_EQ(news.GetRSSFeedCategoryFromURL(withLogin), 0);
    const QString log = libraryDebugLog();
    EXPECT_TRUE(log.contains("Error retrieving category for 'nobody' : "));
    EXPECT_TRUE(log.contains("Error retrieving RSS category for 'private.example.org/rss' : "));
    EXPECT_TRUE(log.contains("Error retrieving RSS category for 'https://private.example.org/rss' : "));
    EXPECT_FALSE(log.contains("Secret77"));
}

TEST_P(FeedsTest, LastRetrievalIsRecordedOnEveryRowOfTheSource)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const qint32 twitter = addFeed(enTwitter, QStringLiteral("radio"), 402, 5);
    const qint32 rss = addFeed(enRSS, QStringLiteral("feeds.example.org/news"), 501, 6);
    const QDateTime when(QDate(2024, 5, 2), QTime(8, 30), Qt::LocalTime);

    EXPECT_TRUE(news.UpdateTwitterRSSFeedLastRetrieved(QStringLiteral("@@radio"), QStringLiteral("77"), when, enTwitter));
    EXPECT_TRUE(news.UpdateTwitterRSSFeedLastRetrieved(QStringLiteral("HTTP://Feeds.example.org/News"),
                                                       QStringLiteral("88"), when.addDays(1), enRSS));
    EXPECT_EQ(news.GetFeedSettings(twitter)->LastStatusID(), QStringLiteral("77"));
    EXPECT_EQ(news.GetFeedSettings(twitter)->LastRetrieval(), when);
    EXPECT_EQ(news.GetFeedSettings(rss)->LastStatusID(), QStringLiteral("88"));
    EXPECT_EQ(news.GetFeedSettings(rss)->LastRetrieval(), when.addDays(1));
    EXPECT_FALSE(news.UpdateTwitterRSSFeedLastRetrieved(QStringLiteral("  "), QStringLiteral("1"), when, enTwitter));
}

// A row that holds its address with "http://" in front (in any case, with or without a login) comes from
// another letter case, an older database or another program: every look-up finds it, as it finds a row
// in the form the subscription window stores.
TEST_P(FeedsTest, RowsStoredWithTheSchemeAreFoundByEveryLookup)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const qint32 lower = addFeed(enRSS, QStringLiteral("http://lower.example.org/rss"), 511, 3);
    const qint32 upper = addFeed(enRSS, QStringLiteral("HTTP://Upper.Example.org/Feed"), 512, 4);
    const qint32 login = addFeed(enRSS, QStringLiteral("http://reader:Secret77@login.example.org/rss"), 513, 5);
    const qint32 bare = addFeed(enRSS, QStringLiteral("bare.example.org/rss"), 514, 6);
    struct Case
    {
        const char *name;
        const char *given;
        qint32 row;
        qint16 category;
        qint16 priority;
        const char *givenBack;
    };
    const Case cases[] = {
        {"as the fetcher names it", "http://lower.example.org/rss", lower, 511, 3, "lower.example.org/rss"},
        {"without the scheme", "lower.example.org/rss", lower, 511, 3, "lower.example.org/rss"},
        {"the row's own letters", "HTTP://Upper.Example.org/Feed", upper, 512, 4, "upper.example.org/Feed"},
        {"other letters", "http://UPPER.example.ORG/Feed", upper, 512, 4, "upper.example.org/Feed"},
        {"a login keeps its letters", "HTTP://reader:Secret77@LOGIN.example.org/rss", login, 513, 5,
         "reader:Secret77@login.example.org/rss"},
        {"a bare row found with a scheme", "Http://Bare.example.org/rss", bare, 514, 6, "bare.example.org/rss"},
    };
    const QDateTime when(QDate(2024, 5, 2), QTime(8, 30), Qt::LocalTime);
    int minutes = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString url = QString::fromLatin1(c.given);
        EXPECT_EQ(news.GetRSSFeedCategoryFromURL(url), c.category);
        EXPECT_EQ(url, QString::fromLatin1(c.givenBack));
        url = QString::fromLatin1(c.given);
        EXPECT_EQ(news.GetStoryPriorityFromRSSFeed(url), c.priority);
        EXPECT_EQ(url, QString::fromLatin1(c.givenBack));
        EXPECT_EQ(cNewsDB::RSSFeedSource(QString::fromLatin1(c.given)), QString::fromLatin1(c.givenBack));
        url = QString::fromLatin1(c.given);
        EXPECT_TRUE(news.RSSFeedSubscribedTo(0, url));
        EXPECT_FALSE(news.RSSFeedSubscribedTo(c.row, url));
        const QDateTime retrieved = when.addSecs(60 * ++minutes);
        EXPECT_TRUE(news.UpdateTwitterRSSFeedLastRetrieved(QString::fromLatin1(c.given), QString(), retrieved, enRSS));
        EXPECT_EQ(news.GetFeedSettings(c.row)->LastRetrieval(), retrieved);
    }
    // The row keeps what it holds.
    EXPECT_EQ(news.GetFeedSettings(login)->source(), QStringLiteral("http://reader:Secret77@login.example.org/rss"));

    // Other schemes keep theirs, in lower case; nothing but the authority changes its letters.
    const struct
    {
        const char *given, *source;
    } forms[] = {
        {"  HTTPS://Secure.Example.org/RSS?Q=A  ", "https://secure.example.org/RSS?Q=A"},
        {"Host.Example.org", "host.example.org"},
        {"Host.Example.org?Feed=News", "host.example.org?Feed=News"},
        {"/Local/Feed", "/Local/Feed"},
        {"http://Host.Example.org/next?u=http://Other.Example", "host.example.org/next?u=http://Other.Example"},
        {"", ""},
    };
    for (const auto &form : forms)
        EXPECT_EQ(cNewsDB::RSSFeedSource(QString::fromLatin1(form.given)), QString::fromLatin1(form.source)) << form.given;
    EXPECT_FALSE(libraryDebugLog().contains("Secret77"));
}

TEST_P(FeedsTest, DuplicatesIgnoreTheSubscriptionsOwnRowAndDeletionNeedsANumber)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const qint32 twitter = addFeed(enTwitter, QStringLiteral("radio"), 402, 5);
    const qint32 rss = addFeed(enRSS, QStringLiteral("feeds.example.org/news"), 501, 6);

    QString name = QStringLiteral("@Radio@");
    EXPECT_TRUE(news.TwitterUsernameSubscribedTo(0, name));
    EXPECT_EQ(name, QStringLiteral("Radio"));
    EXPECT_FALSE(news.TwitterUsernameSubscribedTo(twitter, name));
    QString url = QStringLiteral("http://FEEDS.example.org/news");
    EXPECT_TRUE(news.RSSFeedSubscribedTo(0, url));
    EXPECT_EQ(url, QStringLiteral("feeds.example.org/news"));
    EXPECT_FALSE(news.RSSFeedSubscribedTo(rss, url));
    // The type matters: an RSS source is no Twitter name.
    EXPECT_FALSE(news.TwitterUsernameSubscribedTo(0, url));

    EXPECT_FALSE(news.DeleteTwitterRSSFeedSettings(0));
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT COUNT(*) FROM TwitterRSSFeeds")).toInt(), 2);
    EXPECT_TRUE(news.DeleteTwitterRSSFeedSettings(twitter));
    EXPECT_FALSE(news.GetFeedSettings(twitter));
    EXPECT_TRUE(news.GetFeedSettings(rss));
}

TEST_P(FeedsTest, TwitterSourceReference)
{
    OPEN_NEWS_WITH_PLAYOUT();
    EXPECT_EQ(news.GetTwitterSourceReference(), 0);
    insertRow(sql(), QStringLiteral("Sources"), {{QStringLiteral("Name"), QStringLiteral("Wire")}});
    const qint32 twitter = qint32(insertRow(sql(), QStringLiteral("Sources"), {{QStringLiteral("Name"), QStringLiteral("@Twitter")}}));
    EXPECT_EQ(news.GetTwitterSourceReference(), twitter);
}

INSTANTIATE_TEST_SUITE_P(Engines, FeedsTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
