// NewsML documents in the shapes that news agencies publish them: messages of several items, XHTML
// bodies, providers and subjects named by child elements, NewsML 1.x bodies of several paragraphs.
#include "capture/config/cNewsML.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <ctime>
#include <vector>

#include "capture/config/cNewsMLItem.h"

namespace {

// What one item must read as, compared field by field with the reader's item at the same position.
// An empty text is a real expectation, that the field stays empty, and not a field left unchecked.
struct ExpectedItem
{
    const char *title;
    const char *author;
    // Compared exactly, line ends included: each paragraph of a marked-up body ends in a carriage
    // return and line feed, while plain inline text such as "Kick-off at eight." gets none.
    const char *body;
    // The subject's name where the document gives one, otherwise the part of its qcode after the
    // colon: "medtop:15000000" without a name gives "15000000", while "medtop:11000000" named
    // Politics gives "Politics".
    const char *category;
    // Left invalid for documents without a date and for the picture item; the test then makes no
    // statement about the item's date.
    QDateTime created; // UTC
    // Counts the remote pictures of a text item, each rendition on its own: the cup final's
    // highRes and web pictures make 2.
    int images;
};

struct Shape
{
    const char *name;
    const char *document;
    // In document order, since the position in this list selects the item asked of the reader. Its
    // size is also the exact item count expected, so an extra item fails as much as a lost one.
    std::vector<ExpectedItem> items;
};

// The items differ in every field that is compared, so a value carried over from a neighbour shows
// up. Providers come as a qcode on the first and third items and as a literal on the second. The
// header's sent time, 15:00, matches none of the items' own times of 9:00, 10:00 and 11:00, so an
// item dated from the header would fail.
const char *const kThreeItemMessage = R"(<?xml version="1.0" encoding="UTF-8"?>
<newsMessage xmlns="http://iptc.org/std/nar/2006-10-01/">
  <header><sent>2024-03-05T15:00:00Z</sent><priority>4</priority></header>
  <itemSet>
    <newsItem guid="urn:newsml:wire.example:1" standard="NewsML-G2" version="1">
      <itemMeta><itemClass qcode="ninat:text"/><provider qcode="nprov:WIRE"/>
        <versionCreated>2024-03-05T09:00:00Z</versionCreated><pubStatus qcode="stat:usable"/>
        <title>Council agrees budget</title></itemMeta>
      <contentMeta><subject qcode="medtop:11000000"><name>Politics</name></subject></contentMeta>
      <contentSet><inlineXML contenttype="application/nitf+xml"><nitf><body><body.content>
        <p>The council agreed.</p></body.content></body></nitf></inlineXML>
        <remoteContent rendition="rnd:highRes" contenttype="image/jpeg" href="Pics/one.jpg"/></contentSet>
    </newsItem>
    <newsItem guid="urn:newsml:wire.example:2" standard="NewsML-G2" version="1">
      <itemMeta><itemClass qcode="ninat:text"/><provider literal="Second Wire"/>
        <versionCreated>2024-03-05T10:00:00Z</versionCreated><title>Storm closes roads</title></itemMeta>
      <contentMeta><subject qcode="medtop:06000000"><name>Weather</name></subject></contentMeta>
      <contentSet><inlineXML contenttype="application/nitf+xml"><nitf><body><body.content>
        <p>Roads are shut.</p><p>More rain is due.</p></body.content></body></nitf></inlineXML></contentSet>
    </newsItem>
    <newsItem guid="urn:newsml:wire.example:3" standard="NewsML-G2" version="1">
      <itemMeta><itemClass qcode="ninat:text"/><provider qcode="nprov:THIRD"/>
        <versionCreated>2024-03-05T11:00:00Z</versionCreated><title>Cup final tonight</title></itemMeta>
      <contentMeta><subject qcode="medtop:15000000"/></contentMeta>
      <contentSet><inlineData contenttype="text/plain">Kick-off at eight.</inlineData>
        <remoteContent rendition="rnd:highRes" contenttype="image/png" href="Pics/three-a.png"/>
        <remoteContent rendition="rnd:web" contenttype="image/png" href="Pics/three-b.png"/></contentSet>
    </newsItem>
  </itemSet>
</newsMessage>)";

// The title inside the XHTML head must reach neither the item's title nor its body. The heading
// and paragraphs are kept as blocks, the div around the first paragraph disappears, and the bold
// tag within the last one stays.
const char *const kXhtmlItem = R"(<?xml version="1.0" encoding="UTF-8"?>
<newsItem xmlns="http://iptc.org/std/nar/2006-10-01/" guid="urn:x:1" standard="NewsML-G2">
  <itemMeta><itemClass qcode="ninat:text"/><provider literal="XHTML Wire"/>
    <versionCreated>2024-03-05T12:00:00Z</versionCreated><title>Bridge reopens</title></itemMeta>
  <contentSet><inlineXML contenttype="application/xhtml+xml"><html xmlns="http://www.w3.org/1999/xhtml">
    <head><title>ignored</title></head>
    <body><h1>Bridge reopens</h1><div><p>Traffic is moving.</p></div><p>Tolls <b>stay</b>.</p></body>
  </html></inlineXML></contentSet>
</newsItem>)";

// The provider has neither qcode nor literal, only a child name, and the subject likewise. There
// is no item class and no content, so the item must still be read, with an empty body.
const char *const kProviderByName = R"(<newsItem xmlns="http://iptc.org/std/nar/2006-10-01/" standard="NewsML-G2">
  <itemMeta><provider><name>Named Agency</name></provider><title>Named</title></itemMeta>
  <contentMeta><subject type="cpnat:abstract"><name>Economy</name></subject></contentMeta>
</newsItem>)";

// An empty provider element must leave the author empty without costing the item its title or
// failing the load.
const char *const kProviderWithoutName = R"(<newsItem standard="NewsML-G2">
  <itemMeta><provider/><title>Nameless</title></itemMeta></newsItem>)";

// Neither the subject's type nor its uri may stand in for the missing qcode and name: the category
// stays empty, and the body after it is still read.
const char *const kSubjectWithoutQcode = R"(<newsItem standard="NewsML-G2">
  <itemMeta><provider literal="Wire"/><title>Subject</title></itemMeta>
  <contentMeta><subject type="cpnat:abstract" uri="http://cv.example/1"/></contentMeta>
  <contentSet><inlineData contenttype="text/plain">Words.</inlineData></contentSet></newsItem>)";

// The author comes from the by-line and the date from the compact form without separators,
// 20240305T130000Z, which is 13:00 UTC. Unlike the XHTML bodies, this one is expected as plain
// text: the italic tags vanish, and the line break element splits the third paragraph into two
// lines.
const char *const kNewsML1Paragraphs = R"(<?xml version="1.0"?>
<NewsML><NewsItem>
  <NewsManagement><FirstCreated>20240305T130000Z</FirstCreated></NewsManagement>
  <NewsComponent><NewsLines><HeadLine>Firm collapses</HeadLine><ByLine>City Desk</ByLine></NewsLines>
    <ContentItem><MediaType FormalName="Text"/><DataContent>
      <p>The firm went into receivership.</p>
      <p>National Electric bought its depots.</p>
      <p>Staff were told <i>on Monday</i>.<br/>Talks go on.</p>
    </DataContent></ContentItem>
  </NewsComponent>
</NewsItem></NewsML>)";

// As one agency writes its G2 files: every element under an "ns0:" prefix, the XHTML body under "ns1:".
const char *const kPrefixedMessage = R"(<?xml version='1.0' encoding='utf-8'?>
<ns0:newsMessage xmlns:ns0="http://iptc.org/std/nar/2006-10-01/" xmlns:ns1="http://www.w3.org/1999/xhtml">
<ns0:header><ns0:sent>2024-03-05T15:00:00Z</ns0:sent><ns0:priority>3</ns0:priority></ns0:header>
<ns0:itemSet>
<ns0:newsItem guid="tag:wire.example,2024:newsml_L1N001" version="2" standard="NewsML-G2" standardversion="2.9">
<ns0:itemMeta><ns0:itemClass qcode="icls:text"/><ns0:provider literal="wire.example"/>
<ns0:versionCreated>2024-03-05T14:00:00Z</ns0:versionCreated><ns0:pubStatus qcode="stat:usable"/></ns0:itemMeta>
<ns0:contentMeta><ns0:subject qcode="N2:POL"><ns0:name>Politics</ns0:name></ns0:subject>
<ns0:headline>Markets rally on rate hopes</ns0:headline></ns0:contentMeta>
<ns0:contentSet><ns0:inlineXML contenttype="application/xhtml+xml"><ns1:html><ns1:head><ns1:title>Markets</ns1:title>
</ns1:head><ns1:body><ns1:p>Stocks rose.</ns1:p><ns1:p>Bonds <ns1:b>fell</ns1:b>.</ns1:p></ns1:body></ns1:html></ns0:inlineXML>
<ns0:remoteContent rendition="rnd:highRes" contenttype="image/jpeg" href="Pics/rally.jpg"/></ns0:contentSet>
</ns0:newsItem>
<ns0:newsItem guid="tag:wire.example,2024:newsml_L1N002" version="1" standard="NewsML-G2" standardversion="2.9">
<ns0:itemMeta><ns0:itemClass qcode="icls:picture"/><ns0:provider literal="wire.example"/>
<ns0:versionCreated>2024-03-05T13:00:00Z</ns0:versionCreated></ns0:itemMeta>
<ns0:contentMeta><ns0:headline>Traders on the floor</ns0:headline></ns0:contentMeta>
<ns0:contentSet><ns0:remoteContent rendition="rnd:baseImage" contenttype="image/jpeg" href="Pics/floor.jpg"/>
</ns0:contentSet></ns0:newsItem>
</ns0:itemSet></ns0:newsMessage>)";

// Text standing directly in an XHTML body, beside its blocks, and a headline written over two lines.
const char *const kTextDirectlyInBody = R"(<newsItem xmlns="http://iptc.org/std/nar/2006-10-01/" standard="NewsML-G2">
  <itemMeta><itemClass qcode="ninat:text"/><provider literal="Local Wire"/></itemMeta>
  <contentMeta><headline>Flood warning
                    for the valley</headline></contentMeta>
  <contentSet><inlineXML contenttype="application/xhtml+xml"><html xmlns="http://www.w3.org/1999/xhtml"><body>
    Rivers are rising fast.
    <p>Sandbags are out.</p>
    Residents should <b>stay</b> inside.
  </body></html></inlineXML></contentSet>
</newsItem>)";

// A whole hour on 5 March 2024, the day on which every dated sample here was created, so only the
// hour tells the expected items apart.
QDateTime utc(int hour)
{
    return QDateTime(QDate(2024, 3, 5), QTime(hour, 0), QTimeZone::utc());
}

} // namespace

TEST(NewsMLAgencyDocuments, EachItemReadsItsOwnFields)
{
    // POSIX counts this offset westwards, so -3 means three hours ahead of UTC. With local time
    // apart from UTC, a stamp wrongly taken as local shows: 09:00Z read that way would come out as
    // 06:00 UTC. On a machine running in UTC the mistake would pass unnoticed.
    qputenv("TZ", "<+03>-3");
    // Makes the C library take up the changed variable before any date is read.
    tzset();
    // One row for each document shape, with the items it must yield. A new shape needs only its
    // document and a row here; the loop below does the rest.
    const Shape shapes[] = {
        {"three-item message",
         kThreeItemMessage,
         {{"Council agrees budget", "WIRE", "<p>The council agreed.</p>\r\n", "Politics", utc(9), 1},
          {"Storm closes roads", "Second Wire", "<p>Roads are shut.</p>\r\n<p>More rain is due.</p>\r\n", "Weather",
           utc(10), 0},
          {"Cup final tonight", "THIRD", "Kick-off at eight.", "15000000", utc(11), 2}}},
        {"XHTML body",
         kXhtmlItem,
         {{"Bridge reopens", "XHTML Wire",
           "<h1>Bridge reopens</h1>\r\n<p>Traffic is moving.</p>\r\n<p>Tolls <b>stay</b>.</p>\r\n", "", utc(12), 0}}},
        {"ns0-prefixed message",
         kPrefixedMessage,
         {{"Markets rally on rate hopes", "wire.example", "<p>Stocks rose.</p>\r\n<p>Bonds <b>fell</b>.</p>\r\n",
           "Politics", utc(14), 1},
          // A picture is no text item: it keeps only its headline as its title.
          {"Traders on the floor", "", "", "", {}, 0}}},
        {"text directly in the body",
         kTextDirectlyInBody,
         {{"Flood warning for the valley", "Local Wire",
           "<p>Rivers are rising fast.</p>\r\n<p>Sandbags are out.</p>\r\n<p>Residents should <b>stay</b> inside.</p>\r\n",
           "", {}, 0}}},
        {"provider given by name", kProviderByName, {{"Named", "Named Agency", "", "Economy", {}, 0}}},
        {"provider without a name", kProviderWithoutName, {{"Nameless", "", "", "", {}, 0}}},
        {"subject without qcode", kSubjectWithoutQcode, {{"Subject", "Wire", "Words.", "", {}, 0}}},
        {"NewsML 1.x paragraphs",
         kNewsML1Paragraphs,
         {{"Firm collapses", "City Desk",
           "The firm went into receivership.\r\nNational Electric bought its depots.\r\n"
           "Staff were told on Monday.\r\nTalks go on.\r\n",
           "", utc(13), 0}}},
    };
    // A failed ASSERT leaves the whole test, so the shapes after it are not tried in that run,
    // whereas a failed EXPECT lets the remaining fields and shapes go on.
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        // A fresh reader for each shape, so no item or count of the previous document can satisfy
        // this one's checks.
        cNewsML reader;
        ASSERT_TRUE(reader.LoadFromXML(QString::fromUtf8(shape.document)));
        // Checked before the loop, which takes its bounds from the expected items and would not
        // notice surplus ones in the reader. The cast keeps both sides signed.
        ASSERT_EQ(reader.NewsItemCount, qint32(shape.items.size()));
        for (size_t i = 0; i < shape.items.size(); ++i) {
            // Failures name the item by its one-based number, the same number that the reader is
            // asked for.
            SCOPED_TRACE(i + 1);
            const ExpectedItem &expected = shape.items[i];
            // The reader numbers its items from 1, the expected list from 0.
            const auto item = reader.newsItem(qint32(i + 1));
            ASSERT_TRUE(item);
            // Converted to std::string so that the comparison with the plain C text goes by
            // content and a failure prints legibly.
            EXPECT_EQ(item->Title.toStdString(), expected.title);
            EXPECT_EQ(item->Author.toStdString(), expected.author);
            EXPECT_EQ(item->Body.toStdString(), expected.body);
            EXPECT_EQ(item->Category.toStdString(), expected.category);
            // An invalid date marks an item whose date is not checked. Otherwise both sides are
            // compared in UTC, whatever zone the reader's value carries.
            if (expected.created.isValid())
                EXPECT_EQ(item->CreateDate.toUTC(), expected.created);
            EXPECT_EQ(item->ImageFileCount, expected.images);
        }
    }
}

// The message header is the one value that every item of a message shares.
TEST(NewsMLAgencyDocuments, HeaderPriorityAndCustomBlockServeEveryItem)
{
    // Only the middle item brings an urgency and a custom block of its own; the first and last
    // have neither and depend on the message's priority and its shared block. That block stands
    // after the item set, so the items precede it in the document.
    const QString message = QStringLiteral(
        "<newsMessage><header><priority>3</priority></header><itemSet>"
        "<newsItem standard=\"NewsML-G2\"><itemMeta><title>A</title></itemMeta></newsItem>"
        "<newsItem standard=\"NewsML-G2\"><itemMeta><title>B</title></itemMeta>"
        "<contentMeta><urgency>5</urgency></contentMeta>"
        "<quensorCustom><guid>own</guid></quensorCustom></newsItem>"
        "<newsItem standard=\"NewsML-G2\"><itemMeta><title>C</title></itemMeta></newsItem>"
        "</itemSet><quensorCustom><guid>shared</guid></quensorCustom></newsMessage>");
    cNewsML reader;
    ASSERT_TRUE(reader.LoadFromXML(message));
    ASSERT_EQ(reader.NewsItemCount, 3);
    // The item's own values win over the message's: B takes urgency 5 and "own" in place of 3 and
    // "shared". C, coming after B, must be back at 3 and "shared", which shows that B's values do
    // not spill into the next item.
    const struct { qint16 priority; const char *guid; } expected[] = {{3, "shared"}, {5, "own"}, {3, "shared"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(reader.newsItem(i + 1)->Priority, expected[i].priority);
        EXPECT_EQ(reader.newsItem(i + 1)->Guid.toStdString(), expected[i].guid);
        // Holds for A and C too: a block found only at message level counts as the item having
        // custom fields.
        EXPECT_TRUE(reader.newsItem(i + 1)->HasQuensorCustomFields);
    }
}
