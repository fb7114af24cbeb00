// Reading feed documents: which items count as newer, and what each item carries.
#include <gtest/gtest.h>

#include "rssfetch/RSSFeed.h"
#include "shared/FeedDates.h"

#include "UtcTime.h"

#include <QTimeZone>

namespace {

FeedReadOptions optionsSince(const QDateTime &since)
{
    FeedReadOptions options;
    options.FeedAddress = "http://news.example/feed.xml";
    options.ShownAddress = options.FeedAddress;
    options.Since = since;
    options.StartTime = utc(2024, 6, 1, 12).toLocalTime();
    return options;
}

QStringList titles(const FeedReadResult &result)
{
    QStringList list;
    for (const RSSItem &item : result.Items)
        list << item.Title;
    return list;
}

QByteArray rss2(const QByteArray &channelExtra, const QByteArray &items)
{
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" xmlns:media=\"http://search.yahoo.com/mrss/\">"
           "<channel><title>Wire</title>" + channelExtra + items + "</channel></rss>";
}

TEST(RSSFeedRead, OnlyItemsLaterThanSinceByTheirOwnOrTheChannelsDate)
{
    const QByteArray items =
        "<item><title>same second</title><pubDate>Wed, 01 May 2024 10:00:00 GMT</pubDate></item>"
        "<item><title>one second later</title><pubDate>Wed, 01 May 2024 10:00:01 GMT</pubDate></item>"
        "<item><title>earlier</title><pubDate>Wed, 01 May 2024 09:00:00 GMT</pubDate></item>"
        "<item><title>no weekday, eastern zone</title><pubDate>01 May 2024 06:00:00 EST</pubDate></item>"
        "<item><title>iso date</title><pubDate>2024-05-02T10:00:00Z</pubDate></item>"
        "<item><title>no date</title></item>";
    struct Case
    {
        const char *name;
        QByteArray channel;
        QDateTime since;
        QStringList expected;
        qsizetype count;
    };
    const Case cases[] = {
        {"the channel date is older", "<pubDate>Tue, 30 Apr 2024 10:00:00 GMT</pubDate>", utc(2024, 5, 1, 10),
         {"one second later", "no weekday, eastern zone", "iso date"}, 6},
        {"the channel date is newer", "<pubDate>Thu, 02 May 2024 10:00:00 GMT</pubDate>", utc(2024, 5, 1, 10),
         {"one second later", "no weekday, eastern zone", "iso date", "no date"}, 6},
        {"no channel date: the start of the run", "", utc(2024, 5, 1, 10),
         {"one second later", "no weekday, eastern zone", "iso date", "no date"}, 6},
        {"no lower limit", "<pubDate>Tue, 30 Apr 2024 10:00:00 GMT</pubDate>", QDateTime(),
         {"same second", "one second later", "earlier", "no weekday, eastern zone", "iso date", "no date"}, 6},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const FeedReadResult result = ReadRSSFeed(rss2(row.channel, items), optionsSince(row.since));
        EXPECT_TRUE(result.Loaded);
        EXPECT_EQ(result.ItemCount, row.count);
        EXPECT_EQ(titles(result), row.expected);
        // Only the item without a date of its own says so, for the receiver to file it once.
        for (const RSSItem &item : result.Items)
            EXPECT_EQ(item.Undated, item.Title == "no date" ? "-1" : "") << item.Title.toStdString();
    }
}

TEST(RSSFeedRead, TheFieldsOfAnItem)
{
    const QByteArray items =
        "<item><title>Fish &amp;amp; Chips</title><pubDate>Thu, 02 May 2024 10:00:00 GMT</pubDate>"
        "<content:encoded></content:encoded><description><![CDATA[<p>The <b>body</b></p>]]></description>"
        "<author>desk@news.example</author><link>http://news.example/story/1</link><guid>g1</guid>"
        "<media:thumbnail url=\"http://news.example/small.jpg\" width=\"120\" height=\"90\"/>"
        "<media:thumbnail url=\"http://news.example/big.jpg\" width=\"640\" height=\"480\"/>"
        "<media:thumbnail url=\"http://news.example/nosize.jpg\"/>"
        "<enclosure type=\"audio/mpeg\" url=\"http://news.example/first.mp3\"/>"
        "<enclosure type=\"image/jpeg\" url=\"http://news.example/photo.jpg\"/>"
        "<enclosure type=\"Audio/MPEG\" url=\"http://news.example/second.mp3\"/></item>"
        "<item><title>second</title><pubDate>Thu, 02 May 2024 11:00:00 GMT</pubDate>"
        "<content:encoded>full text</content:encoded><description>short</description><guid>g2</guid></item>";
    FeedReadOptions options = optionsSince(utc(2024, 5, 1, 10));
    options.MaxImageWidth = 120;
    options.MaxImageHeight = 90;
    const FeedReadResult result =
        ReadRSSFeed(rss2("<dc:creator>Channel Desk</dc:creator>", items), options);
    ASSERT_EQ(result.Items.size(), 2);
    const RSSItem &first = result.Items.at(0);
    EXPECT_EQ(first.Success, "-1");
    EXPECT_EQ(first.Title, "Fish &amp; Chips");
    EXPECT_EQ(first.CreateDate, "2024-05-02T10:00:00Z");
    EXPECT_EQ(first.Body, "<p>The <b>body</b></p>");
    EXPECT_EQ(first.Description, "");
    EXPECT_EQ(first.Author, "desk@news.example");
    EXPECT_EQ(first.Hyperlink, "http://news.example/story/1");
    EXPECT_EQ(first.URL, "http://news.example/feed.xml");
    EXPECT_EQ(first.Images, "http://news.example/small.jpg|http://news.example/nosize.jpg|");
    EXPECT_EQ(first.Audio, "http://news.example/second.mp3");
    const RSSItem &second = result.Items.at(1);
    EXPECT_EQ(second.Body, "full text");
    EXPECT_EQ(second.Author, "Channel Desk");
    EXPECT_EQ(second.Hyperlink, "g2");
    EXPECT_EQ(second.Images, "");
    EXPECT_EQ(second.Audio, "");
}

TEST(RSSFeedRead, ThumbnailLimits)
{
    struct Case
    {
        qint16 width;
        qint16 height;
        bool passes;
    };
    const Case cases[] = {{120, 90, true}, {119, 90, false}, {120, 89, false}, {0, 0, true}, {-1, 0, false}};
    const QByteArray items = "<item><title>t</title><media:thumbnail url=\"http://x/a.jpg\" width=\"120\" height=\"90\"/>"
                             "</item>";
    for (const Case &row : cases) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        FeedReadOptions options = optionsSince(QDateTime());
        options.MaxImageWidth = row.width;
        options.MaxImageHeight = row.height;
        const FeedReadResult result = ReadRSSFeed(rss2("", items), options);
        ASSERT_EQ(result.Items.size(), 1);
        EXPECT_EQ(result.Items.first().Images, row.passes ? "http://x/a.jpg|" : "");
    }
}

TEST(RSSFeedRead, Rss10AndOtherDocuments)
{
    const QByteArray rdf =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        "<channel><title>Wire</title><dc:creator>RDF Desk</dc:creator></channel>"
        "<item><title>Caf\xe9 opens</title><link>http://news.example/1</link><description>d1</description>"
        "<dc:date>2024-05-02T10:00:00Z</dc:date></item>"
        "<item><title>old</title><dc:date>2024-04-30T10:00:00+02:00</dc:date></item>"
        "</rdf:RDF>";
    const FeedReadResult result = ReadRSSFeed(rdf, optionsSince(utc(2024, 5, 1, 10)));
    EXPECT_EQ(result.ItemCount, 2);
    ASSERT_EQ(titles(result), QStringList({QString::fromUtf8("Caf\u00e9 opens")}));
    EXPECT_EQ(result.Items.first().Author, "RDF Desk");
    EXPECT_EQ(result.Items.first().Body, "d1");

    struct Case
    {
        const char *name;
        QByteArray document;
        bool loaded;
    };
    const Case others[] = {
        {"malformed", "<rss><channel><item><title>x</item></channel>", false},
        {"not a feed", "<html><body>sorry</body></html>", true},
        {"no items", rss2("", ""), true},
    };
    for (const Case &row : others) {
        SCOPED_TRACE(row.name);
        const FeedReadResult other = ReadRSSFeed(row.document, optionsSince(QDateTime()));
        EXPECT_EQ(other.Loaded, row.loaded);
        EXPECT_TRUE(other.Items.isEmpty());
        EXPECT_FALSE(other.Error.isEmpty());
    }
    // An entity that the feed declares for itself is never expanded.
    const FeedReadResult declared = ReadRSSFeed(
        "<!DOCTYPE rss [<!ENTITY big \"boom\">]><rss><channel><item><title>&big;</title></item></channel></rss>",
        optionsSince(QDateTime()));
    ASSERT_EQ(declared.Items.size(), 1);
    EXPECT_EQ(declared.Items.first().Title, "&big;");
}

TEST(RSSFeedRead, TheFeedsLoginGoesOnlyToItsOwnHost)
{
    const QString feed = "http://reader:pw@news.example/feed.xml";
    struct Case
    {
        QString media;
        QString expected;
    };
    const Case cases[] = {
        {"http://news.example/a.jpg", "http://reader:pw@news.example/a.jpg"},
        {"https://NEWS.example/a.jpg", "https://NEWS.example/a.jpg"},   // another port
        {"http://news.example:80/a.jpg", "http://reader:pw@news.example:80/a.jpg"},
        {"http://cdn.example/a.jpg", "http://cdn.example/a.jpg"},
        {"http://news.example.evil/a.jpg", "http://news.example.evil/a.jpg"},
        {"http://other:x@news.example/a.jpg", "http://other:x@news.example/a.jpg"},
        {"/relative.jpg", "/relative.jpg"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.media.toStdString());
        EXPECT_EQ(WithFeedLogin(row.media, feed), row.expected);
    }
    EXPECT_EQ(WithFeedLogin("http://news.example/a.jpg", "http://news.example/feed.xml"), "http://news.example/a.jpg");
    EXPECT_EQ(CompletedFeedAddress("news.example/feed.xml"), "http://news.example/feed.xml");
    EXPECT_EQ(CompletedFeedAddress("HTTPS://news.example/feed.xml"), "HTTPS://news.example/feed.xml");
}

} // namespace
