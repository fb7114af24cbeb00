// The RSS item message and the cleaning of its text fields.
#include <gtest/gtest.h>

#include "common/ParameterText.h"
#include "rssfetch/RSSPost.h"

namespace {

TEST(RSSPostClean, QuotesAndTheFourEntities)
{
    struct Case
    {
        QString text;
        QString clean;
    };
    const Case cases[] = {
        {QString::fromUtf8("Minister\u2019s \u201cfinal\u201d word"), "Minister's {0x22}final{0x22} word"},
        {QString::fromUtf8("\u2018quoted\u2019"), "'quoted'"},
        {"Fish &amp; Chips", "Fish & Chips"},
        {"&lt;b&gt; &nbsp;x", "<b>  x"},
        {"&amp;lt;", "<"},
        {"&quot;kept&quot; &#8217;", "&quot;kept&quot; &#8217;"},
        {"say \"hi\"", "say {0x22}hi{0x22}"},
        {"", ""},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(CleanRSSText(row.text), row.clean);
    }
}

TEST(RSSPostMessage, CarriesTheElevenPairsInOrder)
{
    RSSItem item;
    item.Success = "-1";
    item.CreateDate = "2024-05-01T10:00:00Z";
    item.Title = QString::fromUtf8("Minister\u2019s \u201cfinal\u201d word");
    item.Author = "Desk";
    item.Body = "Fish &amp; Chips Reference=9";
    item.Hyperlink = "http://news.example/a?q=\"x\"";
    item.URL = "http://news.example/feed.xml";
    const QString message = RSSItemMessage(item);
    EXPECT_EQ(message, "Reference=2 Success=-1 CreateDate=2024-05-01T10:00:00Z Title=\"Minister's {0x22}final{0x22} word\" "
                       "Author=Desk Body=\"Fish & Chips Reference=9\" Description= Hyperlink=http://news.example/a?q=%22x%22 "
                       "URL=http://news.example/feed.xml Images= Audio=");
    // Text of the feed never supplies a pair of its own.
    EXPECT_EQ(GetParameterValue(message, "Reference"), "2");
    EXPECT_EQ(GetParameterValue(message, "Description"), "");
}

} // namespace

TEST(RSSPostMessage, AnItemWithoutItsOwnDateSaysSoLast)
{
    RSSItem item;
    item.Title = QStringLiteral("No date");
    EXPECT_FALSE(RSSItemMessage(item).contains("Undated"));
    item.Undated = QStringLiteral("-1");
    const QString message = RSSItemMessage(item);
    EXPECT_TRUE(message.endsWith(" Undated=-1")) << message.toStdString();
    EXPECT_EQ(GetParameterValue(message, "Audio"), "");
}
