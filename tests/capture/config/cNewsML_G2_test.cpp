/*
 * Feeds NewsML-G2 documents to the reader and checks the items it appends. Small builders wrap
 * fragments of markup in a newsItem and a newsMessage, and readOne() loads the result and hands
 * back its single item, so a table row needs only the part it is about. The later tests write
 * packages to a scratch folder and load them by path, because references are followed only from a
 * file's own folder. A reader keeps its items from one load to the next, which several tests rely
 * on when they count them.
 */
#include "capture/config/cNewsML.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <ctime>

#include "TestHome.h"
#include "capture/config/cNewsMLItem.h"
#include "common/TimeFunctions.h"

namespace {

// The attributes given to an item unless a test replaces them. They have to include standard: an
// item without it ends the whole reading, as FailureAppendsNothing shows.
const char *const kStandard = "standard=\"NewsML-G2\"";

// One newsItem in the G2 default namespace, which must not stand in the way of the reader's paths.
QString newsItem(const QString &itemMeta, const QString &contentMeta = {}, const QString &contentSet = {},
                 const QString &attributes = QLatin1String(kStandard), const QString &extra = {})
{
    // The arguments are raw markup, not text, so callers escape what needs it. The last one lands
    // behind contentSet but still inside the item, the place for rights, a custom block or a
    // nested item. Giving all five strings to one arg call fills the markers in a single pass, so
    // a percent sign with a digit inside an argument is not taken for a marker.
    return QStringLiteral("<newsItem xmlns=\"http://iptc.org/std/nar/2006-10-01/\" %1>"
                          "<itemMeta>%2</itemMeta><contentMeta>%3</contentMeta><contentSet>%4</contentSet>%5"
                          "</newsItem>")
        .arg(attributes, itemMeta, contentMeta, contentSet, extra);
}

QString newsMessage(const QString &items, const QString &header = {})
{
    // The header stands outside the items, so a priority placed there belongs to the message and
    // reaches an item only as a fallback.
    return QStringLiteral("<?xml version=\"1.0\"?>\n<newsMessage xmlns=\"http://iptc.org/std/nar/2006-10-01/\">"
                          "<header>%1</header><itemSet>%2</itemSet></newsMessage>")
        .arg(header, items);
}

QString titled(const QString &title, const QString &more = {})
{
    return newsItem(QStringLiteral("<title>%1</title>").arg(title) + more);
}

std::shared_ptr<cNewsMLItem> readOne(const QString &document)
{
    cNewsML reader;
    // Null stands for a failed load as well as for any number of items other than one, so callers
    // assert the pointer before they use it. The shared pointer keeps the item alive after the
    // local reader is gone.
    if (!reader.LoadFromXML(document) || reader.NewsItemCount != 1)
        return nullptr;
    return reader.newsItem(1);
}

} // namespace

TEST(cNewsML_G2, ReadsTextItemWithImagesAndAudio)
{
    // A POSIX zone gives the hours to add to local time to reach UTC, so -3 means three hours
    // ahead of UTC. The zone has no summer time, which keeps the expected local times fixed, and
    // tzset makes the C library take up the change.
    qputenv("TZ", "<+03>-3");
    tzset();
    // The remoteContent entries sort themselves by their attributes. An image needs both an
    // accepted rendition and an accepted type, so the thumbnail, the one without a rendition and
    // the TIFF drop out. Audio is known by the mp3 format, by the file name's ending or by its
    // content type, one of them being enough. The entry for B.png shows that the case of attribute
    // names and of the type does not matter; the PDF goes to neither list.
    const QString contentSet = QStringLiteral(
        "<inlineXML contenttype=\"application/nitf+xml\"><nitf xmlns=\"http://iptc.org/std/NITF/2006-10-18/\">"
        "<body><body.head><byline><byttl>Jo Reporter</byttl></byline></body.head>"
        "<body.content><p>One</p><p class=\"x\">Two &amp; <b>more</b></p></body.content></body></nitf></inlineXML>"
        "<remoteContent rendition=\"rnd:highRes\" contenttype=\"image/jpeg\" href=\"Pics/A.JPG\"/>"
        "<remoteContent rendition=\"rnd:thumb\" contenttype=\"image/jpeg\" href=\"Pics/thumb.jpg\"/>"
        "<remoteContent contenttype=\"image/jpeg\" href=\"Pics/no-rendition.jpg\"/>"
        "<remoteContent Rendition=\"rnd:web\" ContentType=\"IMAGE/PNG\" HREF=\"Pics/B.png\"/>"
        "<remoteContent rendition=\"rnd:web\" contenttype=\"image/tiff\" href=\"Pics/C.tif\"/>"
        "<remoteContent format=\"fmt:mp3\" href=\"Audio/clip\"/>"
        "<remoteContent href=\"Audio/Report.MP3\"/>"
        "<remoteContent contenttype=\"audio/mpeg\" href=\"Audio/stream\"/>"
        "<remoteContent format=\"fmt:pdf\" href=\"doc.pdf\"/>");
    // The item carries rival values on purpose: a headline beside the title, a provider beside the
    // byline, and a subject with both a code and a name. The checks below show which one wins.
    const QString document = newsMessage(newsItem(
        QStringLiteral("<itemClass qcode=\"ninat:text\"/><provider literal=\"Wire Co\"/>"
                       "<versionCreated>2024-03-05T14:30:00Z</versionCreated><pubStatus qcode=\"stat:usable\"/>"
                       "<title>Storm hits coast</title>"),
        QStringLiteral("<headline>Headline</headline><urgency>4</urgency><subject qcode=\"medtop:1\">"
                       "<name>Politics</name></subject>"),
        contentSet, QStringLiteral("standard=\"NewsML-G2\" guid=\"urn:item:1\"")));

    const auto item = readOne(document);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Title, QStringLiteral("Storm hits coast"));
    // The byline inside the NITF body goes before the provider's literal.
    EXPECT_EQ(item->Author, QStringLiteral("Jo Reporter"));
    // Each paragraph keeps its attributes, inline markup and escaped ampersand and ends in CR LF.
    // The NITF namespace declared further up does not show in the markup.
    EXPECT_EQ(item->Body, QStringLiteral("<p>One</p>\r\n<p class=\"x\">Two &amp; <b>more</b></p>\r\n"));
    EXPECT_EQ(item->ExternalRef, QStringLiteral("urn:item:1"));
    // 14:30 UTC is 17:30 in the zone set above; the field holds local time.
    EXPECT_EQ(item->CreateDate, QDateTime(QDate(2024, 3, 5), QTime(17, 30)));
    EXPECT_EQ(item->Priority, 4);
    // The subject's name is preferred to the code in its qcode.
    EXPECT_EQ(item->Category, QStringLiteral("Politics"));
    EXPECT_FALSE(item->HasQuensorCustomFields);
    ASSERT_EQ(item->ImageFileCount, 2);
    EXPECT_EQ(item->ImageFile(1), QStringLiteral("Pics/A.JPG"));
    EXPECT_EQ(item->ImageFile(2), QStringLiteral("Pics/B.png"));
    ASSERT_EQ(item->AudioFileCount, 3);
    EXPECT_EQ(item->AudioFile(1), QStringLiteral("Audio/clip"));
    EXPECT_EQ(item->AudioFile(2), QStringLiteral("Audio/Report.MP3"));
    EXPECT_EQ(item->AudioFile(3), QStringLiteral("Audio/stream"));
}

// An item that fails the standard or class check is still appended, with only its title and the custom
// block's fields; a cancelled or withheld one without its title too, so it never looks like a story.
TEST(cNewsML_G2, StatusAndClassChecks)
{
    // The flag read tells whether the body, priority and media were taken, and titled whether the
    // title was kept. They differ because a wrong standard or class still leaves the title, while
    // a withdrawn status takes that away as well.
    struct Case { const char *attributes; const char *itemMeta; bool read; bool titled; };
    // The standard is matched without regard to case and is checked before the status, so a
    // cancelled item of another standard still keeps its title. For the status the part after the
    // scheme is compared whole: stat:canceled matches, stat:canceled-later does not. An itemClass
    // without a qcode passes as if it were not there.
    const Case cases[] = {
        {kStandard, "", true, true},
        {"standard=\"newsml-g2\"", "", true, true},
        {"standard=\"NewsML\"", "", false, true},
        {"standard=\"NewsML\"", "<pubStatus qcode=\"canceled\"/>", false, true},
        {kStandard, "<pubStatus qcode=\"canceled\"/>", false, false},
        {kStandard, "<pubStatus qcode=\"Withheld\"/>", false, false},
        {kStandard, "<pubStatus qcode=\"cancelled\"/>", false, false},
        // Agencies write the qcode with its scheme: the code decides.
        {kStandard, "<pubStatus qcode=\"stat:canceled\"/>", false, false},
        {kStandard, "<pubStatus qcode=\"STAT:Withheld\"/>", false, false},
        {kStandard, "<pubStatus qcode=\"stat:usable\"/>", true, true},
        {kStandard, "<pubStatus qcode=\"usable\"/>", true, true},
        {kStandard, "<pubStatus qcode=\"stat:canceled-later\"/>", true, true},
        {kStandard, "<itemClass qcode=\"ninat:text\"/>", true, true},
        {kStandard, "<itemClass qcode=\"ninat:picture\"/>", false, true},
        {kStandard, "<itemClass/>", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + " " + c.itemMeta);
        // Each item holds a title, a headline, a body, an image and a custom guid, so whatever was
        // skipped shows up as a gap.
        const QString document = newsMessage(newsItem(
            QLatin1String(c.itemMeta) + QStringLiteral("<title>T</title>"),
            QStringLiteral("<headline>H</headline>"),
            QStringLiteral("<inlineData contenttype=\"text/plain\">Words</inlineData>"
                           "<remoteContent rendition=\"rnd:web\" contenttype=\"image/gif\" href=\"a.gif\"/>"),
            QLatin1String(c.attributes), QStringLiteral("<quensorCustom><guid>G-1</guid></quensorCustom>")));
        const auto item = readOne(document);
        ASSERT_TRUE(item);
        // The untitled rows expect an empty title although a headline is present, so neither the
        // headline nor the Unknown Title text may step in for a withdrawn item.
        EXPECT_EQ(item->Title, c.titled ? QStringLiteral("T") : QString());
        EXPECT_EQ(item->Body, c.read ? QStringLiteral("Words") : QString());
        // An item that was read gets 1, the value used when no role, urgency or header priority is
        // given. One that was not read keeps the 0 a new item starts with.
        EXPECT_EQ(item->Priority, c.read ? 1 : 0);
        EXPECT_EQ(item->ImageFileCount, c.read ? 1 : 0);
        // The custom block is read whatever the checks decided, so even a cancelled item can be
        // matched by its guid.
        EXPECT_EQ(item->Guid, QStringLiteral("G-1"));
        EXPECT_TRUE(item->HasQuensorCustomFields);
    }
}

TEST(cNewsML_G2, PriorityFromRoleOrNumbers)
{
    struct Case { const char *itemMeta; const char *contentMeta; const char *header; qint16 priority; };
    // The order is role, then urgency, then the message's header priority, then 1. Flash and
    // urgent give 1, lead gives 2, alert and bulletin give 3, with case ignored. With an urgency
    // of 4 and a header priority of 2 the item's own 4 wins, and an urgency of 2.5 is read as 2
    // instead of being refused.
    const Case cases[] = {
        {"<role>LEAD</role>", "<urgency>4</urgency>", "", 2},
        {"<role>flash</role>", "", "", 1},
        {"<role>urgent</role>", "", "", 1},
        {"<role>Alert</role>", "", "", 3},
        {"<role>bulletin</role>", "", "", 3},
        {"<role>other</role>", "<urgency>4</urgency>", "", 1}, // a role decides even when it is unknown
        {"", "<urgency>4</urgency>", "<priority>2</priority>", 4},
        {"", "<urgency>2.5</urgency>", "", 2},
        {"", "", "<priority>2</priority>", 2},
        {"", "", "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.itemMeta) + c.contentMeta + c.header);
        const auto item = readOne(newsMessage(newsItem(QLatin1String(c.itemMeta), QLatin1String(c.contentMeta)),
                                              QLatin1String(c.header)));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Priority, c.priority);
    }
}

TEST(cNewsML_G2, AuthorTitleAndCategoryFallBack)
{
    struct Case { const char *itemMeta; const char *contentMeta; const char *rights; const char *author;
                  const char *title; const char *category; };
    // Three independent chains share these rows. The author is the provider's literal, else its
    // qcode if that has the nprov scheme, else the rights holder's literal, else the creator's
    // name; an XYZ without a scheme yields nothing. A missing title falls back to the headline and
    // then to a fixed text. The category is the code of a medtop subject or of a cat subject under
    // descriptiveMetadata; another scheme or a missing qcode leaves it empty without failing.
    const Case cases[] = {
        {"<provider literal=\"ABC\" qcode=\"nprov:Q\"/>", "", "", "ABC", "Unknown Title", ""},
        {"<provider qcode=\"nprov:XYZ\"/>", "<headline>Head</headline>", "", "XYZ", "Head", ""},
        {"<provider qcode=\"XYZ\"/>", "", "", "", "Unknown Title", ""},
        {"", "<creator><name>Jane</name></creator>", "<copyrightHolder literal=\"Rights Co\"/>", "Rights Co",
         "Unknown Title", ""},
        {"", "<creator><name>Jane</name></creator>", "<copyrightHolder/>", "Jane", "Unknown Title", ""},
        // An empty title goes to the slug line, never back to the headline.
        {"<title></title>", "<headline>Head</headline><slugline>SLUG</slugline>", "", "", "SLUG", ""},
        {"", "<subject qcode=\"medtop:11000000\"/>", "", "", "Unknown Title", "11000000"},
        {"", "<descriptiveMetadata><subject qcode=\"cat:POL\"/></descriptiveMetadata>", "", "", "Unknown Title",
         "POL"},
        {"", "<descriptiveMetadata><subject qcode=\"subj:POL\"/></descriptiveMetadata>", "", "", "Unknown Title",
         ""},
        {"", "<descriptiveMetadata><subject/></descriptiveMetadata>", "", "", "Unknown Title", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.itemMeta) + c.contentMeta + c.rights);
        // The rights block is passed as the extra markup because it is a sibling of itemMeta and
        // contentMeta, not a child of either.
        const auto item = readOne(newsMessage(newsItem(QLatin1String(c.itemMeta), QLatin1String(c.contentMeta),
                                                       {}, QLatin1String(kStandard),
                                                       QStringLiteral("<rightsInfo>%1</rightsInfo>")
                                                           .arg(QLatin1String(c.rights)))));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Author, QString::fromUtf8(c.author));
        EXPECT_EQ(item->Title, QString::fromUtf8(c.title));
        EXPECT_EQ(item->Category, QString::fromUtf8(c.category));
    }
}

TEST(cNewsML_G2, BodyFallsBackToTextAndPlainInlineData)
{
    struct Case { const char *contentSet; const char *body; };
    // A NITF body without paragraphs gives its bare text, with no tags and no CR LF added. Inline
    // data counts only as text/plain; an HTML one leaves the body empty, yet the item is still
    // read.
    const Case cases[] = {
        {"<inlineXML><nitf><body><body.content>Plain words</body.content></body></nitf></inlineXML>", "Plain words"},
        {"<inlineData contenttype=\"text/plain\">Data words</inlineData>", "Data words"},
        {"<inlineData contenttype=\"text/html\">Data words</inlineData>", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contentSet);
        const auto item = readOne(newsMessage(newsItem({}, {}, QLatin1String(c.contentSet))));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Body, QString::fromUtf8(c.body));
    }
}

// Element names count by namespace and local name: any prefix bound to the G2 (or XHTML) namespace reads
// as the plain name; an element of another namespace, or under a prefix bound to none, is not read.
TEST(cNewsML_G2, NamesMatchByNamespaceWhateverThePrefix)
{
    const char *const g2 = "http://iptc.org/std/nar/2006-10-01/";
    struct Case { const char *name; QString document; const char *title; const char *body; };
    // In the first row the markup written to the body has lost its ns0 prefix, so consumers see
    // plain p tags. A title from another namespace counts as missing, not as empty, which is why
    // the headline takes its place. The last row also shows that an undeclared prefix does not
    // make the document fail, and that a newsItem without a namespace is accepted.
    const Case cases[] = {
        {"ns0 prefix",
         QStringLiteral("<ns0:newsItem xmlns:ns0=\"%1\" standard=\"NewsML-G2\"><ns0:itemMeta><ns0:title>T</ns0:title>"
                        "</ns0:itemMeta><ns0:contentSet><ns0:inlineXML><ns0:nitf><ns0:body><ns0:body.content>"
                        "<ns0:p>One</ns0:p></ns0:body.content></ns0:body></ns0:nitf></ns0:inlineXML></ns0:contentSet>"
                        "</ns0:newsItem>").arg(QLatin1String(g2)),
         "T", "<p>One</p>\r\n"},
        {"prefix declared lower down",
         QStringLiteral("<newsMessage xmlns=\"%1\"><itemSet><g:newsItem xmlns:g=\"%1\" standard=\"NewsML-G2\">"
                        "<g:itemMeta><title>T</title></g:itemMeta></g:newsItem></itemSet></newsMessage>")
             .arg(QLatin1String(g2)),
         "T", ""},
        {"title of another namespace",
         QStringLiteral("<newsItem xmlns=\"%1\" xmlns:x=\"urn:other\" standard=\"NewsML-G2\"><itemMeta>"
                        "<x:title>Foreign</x:title></itemMeta><contentMeta><headline>Own</headline></contentMeta>"
                        "</newsItem>").arg(QLatin1String(g2)),
         "Own", ""},
        {"default namespace of another vocabulary",
         QStringLiteral("<newsItem xmlns=\"%1\" standard=\"NewsML-G2\"><itemMeta><title xmlns=\"urn:other\">Foreign"
                        "</title></itemMeta></newsItem>").arg(QLatin1String(g2)),
         "Unknown Title", ""},
        {"prefix bound to nothing",
         QStringLiteral("<newsItem standard=\"NewsML-G2\"><itemMeta><q:title>Unbound</q:title></itemMeta></newsItem>"),
         "Unknown Title", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = readOne(c.document);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Title, QString::fromUtf8(c.title));
        EXPECT_EQ(item->Body, QString::fromUtf8(c.body));
    }
    // A document element of another namespace is no G2 document.
    cNewsML reader;
    // The local name and the standard attribute are both right here, so the namespace alone turns
    // the document away.
    EXPECT_FALSE(reader.LoadFromXML(QStringLiteral("<x:newsItem xmlns:x=\"urn:other\" standard=\"NewsML-G2\"/>")));
    EXPECT_EQ(reader.NewsItemCount, 0);
}

// An XHTML body gives every block's text in document order, each block as its markup and CR LF; text and
// inline elements that stand beside blocks become paragraphs of their own; any prefix of the XHTML namespace.
TEST(cNewsML_G2, XhtmlBodyReadsEveryBlockInOrder)
{
    struct Case { const char *name; const char *html; const char *body; };
    // Containers such as ul, table, tr and a div around other blocks leave no tags of their own.
    // In the row with blocks inside blocks the inner p comes first, and the loose words after it,
    // inline markup included, are wrapped in a new p. A body of blanks alone gives no paragraph,
    // and blanks inside pre stay as they are. Prefixes are dropped from the output, also on inline
    // elements.
    const Case cases[] = {
        {"paragraph and heading", "<html><body><h2>Head</h2><p>Para</p></body></html>",
         "<h2>Head</h2>\r\n<p>Para</p>\r\n"},
        {"div", "<html><body><div>In a div</div></body></html>", "<div>In a div</div>\r\n"},
        {"list items", "<html><body><ul><li>One</li><li>Two</li></ul></body></html>", "<li>One</li>\r\n<li>Two</li>\r\n"},
        {"quote and preformatted", "<html><body><blockquote>Said</blockquote><pre>a  b</pre></body></html>",
         "<blockquote>Said</blockquote>\r\n<pre>a  b</pre>\r\n"},
        {"table cells", "<html><body><table><tr><th>Team</th><td>3</td></tr></table></body></html>",
         "<th>Team</th>\r\n<td>3</td>\r\n"},
        {"blocks inside blocks", "<html><body><div><p>Inner</p>Tail &amp; <i>more</i></div></body></html>",
         "<p>Inner</p>\r\n<p>Tail &amp; <i>more</i></p>\r\n"},
        {"text directly in the body", "<html><body>Only words</body></html>", "<p>Only words</p>\r\n"},
        {"h prefix", "<h:html xmlns:h=\"http://www.w3.org/1999/xhtml\"><h:body><h:p>One</h:p><h:li>Two</h:li></h:body>"
                     "</h:html>",
         "<p>One</p>\r\n<li>Two</li>\r\n"},
        {"xhtml prefix", "<xhtml:html xmlns:xhtml=\"http://www.w3.org/1999/xhtml\"><xhtml:body><xhtml:p>A <xhtml:b>b"
                         "</xhtml:b></xhtml:p></xhtml:body></xhtml:html>",
         "<p>A <b>b</b></p>\r\n"},
        {"empty body", "<html><body> </body></html>", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The unprefixed html elements inherit the G2 default namespace from the surrounding
        // newsItem, so these rows also show that XHTML names are accepted in that namespace.
        const auto item = readOne(newsMessage(newsItem(
            {}, {}, QStringLiteral("<inlineXML contenttype=\"application/xhtml+xml\">%1</inlineXML>").arg(QLatin1String(c.html)))));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Body, QString::fromUtf8(c.body));
    }
}

// The key an item is filed under: its guid and version, whatever file brought it.
TEST(cNewsML_G2, FilingKeyIsTheGuidAndVersion)
{
    struct Case { const char *attributes; const char *key; };
    // Guid and version are joined by a hash sign, and a missing version leaves the guid alone.
    // Without a guid the key is empty even if there is a version, since a bare 3 would be shared
    // by unrelated items.
    const Case cases[] = {
        {"standard=\"NewsML-G2\" guid=\"urn:x:1\" version=\"3\"", "urn:x:1#3"},
        {"standard=\"NewsML-G2\" guid=\"urn:x:1\"", "urn:x:1"},
        {"standard=\"NewsML-G2\" version=\"3\"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes);
        const auto item = readOne(newsMessage(newsItem(QStringLiteral("<title>T</title>"), {}, {},
                                                       QLatin1String(c.attributes))));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->filingKey(), QString::fromUtf8(c.key));
    }
}

TEST(cNewsML_G2, CreationDateFromStoryDateOrVersion)
{
    // Three hours ahead of UTC, as in the first test, so the expected times do not depend on the
    // machine's zone.
    qputenv("TZ", "<+03>-3");
    tzset();
    const QDate today = QDate::currentDate();
    struct Case { const char *itemMeta; const char *contentSet; QDateTime created; };
    // The story date wins over versionCreated when both are there: 14:30 UTC gives 17:30 local.
    // The version alone is 14:30 at one hour ahead, which is 13:30 UTC and 16:30 local. The third
    // row's dateline stands directly in inlineXML, so it is found without the NITF elements around
    // it; its midnight UTC shows as 03:00 local. With neither date the item keeps the zero date.
    const Case cases[] = {
        {"<versionCreated>2024-03-05T14:30:00+01:00</versionCreated>",
         "<inlineXML><nitf><body><body.head><dateline><story.date norm=\"20240305T143000Z\"/></dateline>"
         "</body.head></body></nitf></inlineXML>",
         QDateTime(QDate(2024, 3, 5), QTime(17, 30))},
        {"<versionCreated>2024-03-05T14:30:00+01:00</versionCreated>", "", QDateTime(QDate(2024, 3, 5), QTime(16, 30))},
        // A story date without its norm is read from the empty text: today at 00:00 UTC.
        {"", "<inlineXML><dateline><story.date/></dateline></inlineXML>",
         QDateTime(today, QTime(0, 0), QTimeZone::utc()).toLocalTime()},
        {"", "", TimeFunctions::ZeroDate()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.itemMeta) + c.contentSet);
        const auto item = readOne(newsMessage(newsItem(QLatin1String(c.itemMeta), {}, QLatin1String(c.contentSet))));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->CreateDate, c.created);
    }
}

TEST(cNewsML_G2, SeveralItemsReadTheirOwnTitles)
{
    cNewsML reader;
    // The two items differ only in their titles, so a path that searched the whole document
    // instead of the current item would give First twice.
    ASSERT_TRUE(reader.LoadFromXML(newsMessage(titled(QStringLiteral("First")) + titled(QStringLiteral("Second")))));
    ASSERT_EQ(reader.NewsItemCount, 2);
    EXPECT_EQ(reader.newsItem(1)->Title, QStringLiteral("First"));
    EXPECT_EQ(reader.newsItem(2)->Title, QStringLiteral("Second"));

    // A single newsItem is a document of its own.
    ASSERT_TRUE(reader.LoadFromXML(titled(QStringLiteral("Alone"))));
    // Index 3, not 1: a load appends to the items already held and does not clear them.
    EXPECT_EQ(reader.newsItem(3)->Title, QStringLiteral("Alone"));
}

// An item inside another is an item of its own, read from its own elements; the outer item reads from
// every element below it, the inner item's included, as it would from any other markup.
TEST(cNewsML_G2, NestedItemsEachReadWhatLiesBelowThem)
{
    // The paragraph's ns1 prefix is bound to the NITF namespace, unlike its unprefixed parents,
    // and it must still be found as a plain p and written without its prefix.
    const QString body = QStringLiteral("<inlineXML><nitf xmlns:ns1=\"%1\"><body><body.content><ns1:p>Inner "
                                        "words</ns1:p></body.content></body></nitf></inlineXML>")
                             .arg(QLatin1String("http://iptc.org/std/NITF/2006-10-18/"));
    // The inner item is handed to the outer one as extra markup, which puts it behind the outer
    // contentSet. The outer item's own title therefore comes first in the document and wins, while
    // its empty contentSet leaves room for the inner body.
    const QString inner = newsItem(QStringLiteral("<title>Inner</title>"), {}, body);
    const QString outer = newsItem(QStringLiteral("<title>Outer</title>"), QStringLiteral("<headline>H</headline>"),
                                   {}, QLatin1String(kStandard), inner);
    cNewsML reader;
    ASSERT_TRUE(reader.LoadFromXML(newsMessage(outer + titled(QStringLiteral("After")))));
    // Items are appended in document order, an outer item before the one inside it, so the inner
    // item sits between its parent and the next sibling.
    ASSERT_EQ(reader.NewsItemCount, 3);
    EXPECT_EQ(reader.newsItem(1)->Title, QStringLiteral("Outer"));
    EXPECT_EQ(reader.newsItem(1)->Body, QStringLiteral("<p>Inner words</p>\r\n"));
    EXPECT_EQ(reader.newsItem(2)->Title, QStringLiteral("Inner"));
    EXPECT_EQ(reader.newsItem(2)->Body, QStringLiteral("<p>Inner words</p>\r\n"));
    EXPECT_EQ(reader.newsItem(3)->Title, QStringLiteral("After"));
    // What lies inside one item must not leak into its sibling.
    EXPECT_TRUE(reader.newsItem(3)->Body.isEmpty());
}

// A value the reading needs that is missing, or a number too large, ends the reading; the item being
// read is not appended.
TEST(cNewsML_G2, FailureAppendsNothing)
{
    // In order: no standard attribute, a pubStatus without its qcode, inlineData without its
    // contenttype, an urgency beyond the 32767 that a qint16 can hold, and a Property with nothing
    // but its FormalName. Compare itemClass, whose missing qcode is accepted in
    // StatusAndClassChecks: which values are required is settled element by element.
    const QString failing[] = {
        newsItem({}, {}, {}, QStringLiteral("guid=\"x\"")),
        newsItem(QStringLiteral("<pubStatus/>")),
        newsItem({}, {}, QStringLiteral("<inlineData>words</inlineData>")),
        newsItem({}, QStringLiteral("<urgency>99999</urgency>")),
        newsItem({}, {}, {}, QLatin1String(kStandard),
                 QStringLiteral("<NewsComponent><DescriptiveMetadata><Property FormalName=\"Out Words\"/>"
                                "</DescriptiveMetadata></NewsComponent>")),
    };
    for (const QString &item : failing) {
        SCOPED_TRACE(item.toStdString());
        cNewsML reader;
        EXPECT_FALSE(reader.LoadFromXML(newsMessage(item)));
        EXPECT_EQ(reader.NewsItemCount, 0);
    }
}

TEST(cNewsML_G2, CustomBlockSetsTheStoryFields)
{
    // Several values here compete with or resemble others: the priority of 12 meets an urgency of
    // 4, the flags have blanks around the number, and webTitle stands beside the item's real
    // title. The three dates are numbers that are expected back as the text they were.
    const QString block = QStringLiteral(
        "<quensorCustom><guid>{G}</guid><sourcereference>7</sourcereference><category>Local</category>"
        "<type>1</type><priority>12</priority><hasHighlightWords>1</hasHighlightWords><flags> 512 </flags>"
        "<hyperlink>https://example.com/s</hyperlink><body>Custom body</body><bodyShort>Short</bodyShort>"
        "<webTitle>WT</webTitle><webSubTitle>WST</webSubTitle><webBody>WB</webBody><webBodyShort>WBS</webBodyShort>"
        "<dabBody>DAB</dabBody><outCue>OC</outCue><cut>CUT</cut><originalAudioFile>a.wav</originalAudioFile>"
        "<externalReference>EXT</externalReference><notes>N</notes><startDate>45356.5</startDate>"
        "<endDate>45357</endDate><killDate>45358.25</killDate>"
        "<confirmationURL>https://127.0.0.1/confirm?id=1</confirmationURL></quensorCustom>");
    const auto item = readOne(newsMessage(newsItem(QStringLiteral("<title>T</title>"),
                                                   QStringLiteral("<urgency>4</urgency>"), {},
                                                   QLatin1String(kStandard), block)));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->HasQuensorCustomFields);
    // Each field is paired with the text of the element that fills it. The block's
    // externalReference goes to ExternalReference, a different field from ExternalRef, which takes
    // the item's guid attribute.
    const std::pair<QString, const char *> texts[] = {
        {item->Guid, "{G}"}, {item->SourceReference, "7"}, {item->Category, "Local"}, {item->StoryType, "1"},
        {item->HasHighlightWords, "1"}, {item->Hyperlink, "https://example.com/s"}, {item->Body, "Custom body"},
        {item->BodyShort, "Short"}, {item->WebTitle, "WT"}, {item->WebSubTitle, "WST"}, {item->WebBody, "WB"},
        {item->WebBodyShort, "WBS"}, {item->DABBody, "DAB"}, {item->OutCue, "OC"}, {item->Cut, "CUT"},
        {item->OriginalAudioFile, "a.wav"}, {item->ExternalReference, "EXT"}, {item->Notes, "N"},
        {item->StartDate, "45356.5"}, {item->EndDate, "45357"}, {item->KillDate, "45358.25"},
        {item->confirmURL, "https://127.0.0.1/confirm?id=1"},
    };
    for (const auto &[value, expected] : texts)
        EXPECT_EQ(value, QString::fromUtf8(expected));
    // The custom block overrides the urgency that the standard part of the item supplied.
    EXPECT_EQ(item->Priority, 12);
    EXPECT_EQ(item->Flags, 512);
    // The block's webTitle fills only WebTitle; the title stays the one from itemMeta.
    EXPECT_EQ(item->Title, QStringLiteral("T"));
}

TEST(cNewsML_G2, CustomBlockPassesOverWhatItCannotUse)
{
    struct Case { const char *block; qint16 priority; qint16 flags; const char *confirm; };
    // Unusable numbers in this block are passed over, not fatal: a priority of x or an empty one
    // leaves the 4 from the urgency, and flags of 70000, too large for a qint16, stay 0. This is
    // milder than the standard urgency, where such a number ends the reading. Flags of 2.5 become
    // 2. A confirmation address is kept only for http or https; the scheme is matched without
    // regard to case and the address is stored as written.
    const Case cases[] = {
        {"<quensorCustom/>", 4, 0, ""},
        {"<quensorCustom><priority>x</priority><flags>70000</flags></quensorCustom>", 4, 0, ""},
        {"<quensorCustom><priority></priority><flags>2.5</flags></quensorCustom>", 4, 2, ""},
        {"<quensorCustom><confirmationURL>file:///etc/passwd</confirmationURL></quensorCustom>", 4, 0, ""},
        {"<quensorCustom><confirmationURL>ftp://127.0.0.1/c</confirmationURL></quensorCustom>", 4, 0, ""},
        {"<quensorCustom><confirmationURL>HTTP://127.0.0.1/c</confirmationURL></quensorCustom>", 4, 0,
         "HTTP://127.0.0.1/c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block);
        const auto item = readOne(newsMessage(newsItem({}, QStringLiteral("<urgency>4</urgency>"), {},
                                                       QLatin1String(kStandard), QLatin1String(c.block))));
        ASSERT_TRUE(item);
        // Even an empty block sets this flag, so it tells that the block was present, not that any
        // field was filled.
        EXPECT_TRUE(item->HasQuensorCustomFields);
        EXPECT_EQ(item->Priority, c.priority);
        EXPECT_EQ(item->Flags, c.flags);
        EXPECT_EQ(item->confirmURL, QString::fromUtf8(c.confirm));
        EXPECT_TRUE(item->Guid.isEmpty());
    }
}

namespace {

// A package travels in a newsMessage: the reader knows no packageItem document element.
QString package(const QStringList &references)
{
    // The references are complete itemRef elements placed side by side, so a test can mix those
    // made by itemRef() with hand-written ones that lack an attribute.
    QString refs;
    for (const QString &reference : references)
        refs += reference;
    return newsMessage(QStringLiteral("<packageItem standard=\"NewsML-G2\"><groupSet><group>%1</group></groupSet>"
                                      "</packageItem>")
                           .arg(refs));
}

QString itemRef(const QString &href, const QString &contentType = QStringLiteral("application/nitf+xml"))
{
    // The reference is escaped because a path may hold characters such as an ampersand or a
    // quotation mark that would break the attribute. Backslashes pass unchanged, which the package
    // test needs.
    return QStringLiteral("<itemRef href=\"%1\" contenttype=\"%2\"/>").arg(href.toHtmlEscaped(), contentType);
}

} // namespace

// The package's references open only files of its own folder; addresses, absolute paths, "..", links
// out of the folder and the package itself are passed over.
TEST(cNewsML_G2, PackageReadsItsItemsFromItsOwnFolderOnly)
{
    // The package gets a folder of its own one level below the root, so that a file can lie
    // outside it and still be reached through a parent path or a link.
    const QString root = testsupport::makeScratchFolder(QStringLiteral("package"));
    const QString folder = root + QStringLiteral("/pkg");
    const QString outside = root + QStringLiteral("/outside.xml");
    // This file is a perfectly readable document. If any of the references to it were followed, an
    // item titled Outside would appear and the count of two below would be wrong.
    ASSERT_TRUE(testsupport::writeFile(outside, newsMessage(titled(QStringLiteral("Outside"))).toUtf8()));
    ASSERT_TRUE(testsupport::writeFile(
        folder + QStringLiteral("/a.xml"),
        newsMessage(newsItem(QStringLiteral("<title>A</title>"), {},
                             QStringLiteral("<remoteContent rendition=\"rnd:web\" contenttype=\"image/png\" "
                                            "href=\"Pics/A.png\"/><remoteContent href=\"A.mp3\"/>")))
            .toUtf8()));
    ASSERT_TRUE(testsupport::writeFile(folder + QStringLiteral("/Sub/B.xml"),
                                       newsMessage(titled(QStringLiteral("B"))).toUtf8()));
    ASSERT_TRUE(testsupport::writeFile(folder + QStringLiteral("/c.xml"),
                                       newsMessage(titled(QStringLiteral("C"))).toUtf8()));
    // The link's name lies inside the package folder and only its target lies outside, so a check
    // on the name alone would let it through.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link.xml")));
    const QString packagePath = folder + QStringLiteral("/package.xml");
    // Only the first two references are to be read. The second shows that a backslash separates
    // folders and that the content type is matched without regard to case. The file c.xml exists
    // and is well formed but is passed over for its text/plain type. The rest are left out for
    // where they point, for naming the package itself, or for an empty or missing href; none of
    // them stops the reading.
    ASSERT_TRUE(testsupport::writeFile(
        packagePath, package({itemRef(QStringLiteral("a.xml")),
                              itemRef(QStringLiteral("Sub\\B.xml"), QStringLiteral("APPLICATION/NITF+XML")),
                              itemRef(QStringLiteral("c.xml"), QStringLiteral("text/plain")),
                              itemRef(QStringLiteral("../outside.xml")),
                              itemRef(outside),
                              itemRef(QStringLiteral("file://") + outside),
                              itemRef(QStringLiteral("http://127.0.0.1:9/outside.xml")),
                              itemRef(QStringLiteral("link.xml")),
                              itemRef(QStringLiteral("package.xml")),
                              itemRef(QString()),
                              QStringLiteral("<itemRef contenttype=\"application/nitf+xml\"/>")})
                         .toUtf8()));

    cNewsML reader;
    EXPECT_FALSE(reader.LoadFromFile(packagePath)); // a package reading is false even with items read
    ASSERT_EQ(reader.NewsItemCount, 2);
    const auto a = reader.newsItem(1);
    EXPECT_EQ(a->Title, QStringLiteral("A"));
    // BasePath is the full path of the file the item came from, name included, not of its folder
    // and not of the package.
    EXPECT_EQ(a->BasePath, folder + QStringLiteral("/a.xml"));
    // The media references are kept relative, just as the item's file wrote them, so they have to
    // be resolved against BasePath.
    EXPECT_EQ(a->ImageFile(1), QStringLiteral("Pics/A.png"));
    EXPECT_EQ(a->AudioFile(1), QStringLiteral("A.mp3"));
    EXPECT_EQ(reader.newsItem(2)->Title, QStringLiteral("B"));
    EXPECT_EQ(reader.newsItem(2)->BasePath, folder + QStringLiteral("/Sub/B.xml"));
}

TEST(cNewsML_G2, PackagesThatReferToThemselvesAreReadOnce)
{
    const QString folder = testsupport::makeScratchFolder(QStringLiteral("loops"));
    const QString self = folder + QStringLiteral("/self.xml");
    // The package names itself in two spellings. The one with the leading dot and slash must be
    // recognised as the same file, so comparing the references as plain text would not do.
    ASSERT_TRUE(testsupport::writeFile(self, package({itemRef(QStringLiteral("self.xml")),
                                                      itemRef(QStringLiteral("./self.xml"))}).toUtf8()));
    ASSERT_TRUE(testsupport::writeFile(folder + QStringLiteral("/p1.xml"),
                                       package({itemRef(QStringLiteral("p2.xml"))}).toUtf8()));
    // This package closes a circle with p1.xml and names the real item only afterwards. The item
    // is reached only if the reader steps over the file it is already in the middle of and carries
    // on with the next reference.
    ASSERT_TRUE(testsupport::writeFile(
        folder + QStringLiteral("/p2.xml"),
        package({itemRef(QStringLiteral("p1.xml")), itemRef(QStringLiteral("item.xml"))}).toUtf8()));
    ASSERT_TRUE(testsupport::writeFile(folder + QStringLiteral("/item.xml"),
                                       newsMessage(titled(QStringLiteral("Item"))).toUtf8()));

    cNewsML reader;
    EXPECT_FALSE(reader.LoadFromFile(self));
    EXPECT_EQ(reader.NewsItemCount, 0);
    // The first load left the reader empty, so the one item counted below comes from this load, by
    // way of p2.xml, and was taken once.
    EXPECT_FALSE(reader.LoadFromFile(folder + QStringLiteral("/p1.xml")));
    ASSERT_EQ(reader.NewsItemCount, 1);
    EXPECT_EQ(reader.newsItem(1)->Title, QStringLiteral("Item"));
}

TEST(cNewsML_G2, PackageGivenAsTextOrWithoutContentTypeReadsNothing)
{
    const QString folder = testsupport::makeScratchFolder(QStringLiteral("text-package"));
    const QString item = folder + QStringLiteral("/item.xml");
    // The item really exists, so the refusal that follows is due to the package being given as
    // text and not to a missing file.
    ASSERT_TRUE(testsupport::writeFile(item, newsMessage(titled(QStringLiteral("Item"))).toUtf8()));

    // Text has no folder of its own, so none of its references is followed.
    cNewsML reader;
    // Tries both an absolute path and a bare name. The bare name must not be looked up in the
    // process's current folder either.
    EXPECT_FALSE(reader.LoadFromXML(package({itemRef(item), itemRef(QStringLiteral("item.xml"))})));
    EXPECT_EQ(reader.NewsItemCount, 0);

    // A reference without a content type ends the reading; what was read before it stays.
    const QString packagePath = folder + QStringLiteral("/package.xml");
    // The reference without a type stands between two good ones to the same file. The first adds
    // an item and the third is never reached, hence a count of 1 and not 2. A missing href, by
    // contrast, is merely passed over.
    ASSERT_TRUE(testsupport::writeFile(
        packagePath, package({itemRef(QStringLiteral("item.xml")), QStringLiteral("<itemRef href=\"item.xml\"/>"),
                              itemRef(QStringLiteral("item.xml"))})
                         .toUtf8()));
    EXPECT_FALSE(reader.LoadFromFile(packagePath));
    EXPECT_EQ(reader.NewsItemCount, 1);

    // Neither news items nor a package.
    EXPECT_FALSE(reader.LoadFromXML(QStringLiteral("<newsMessage><header/></newsMessage>")));
    // Still the item from the package above: a refused document neither adds an item nor clears
    // those already held.
    EXPECT_EQ(reader.NewsItemCount, 1);
}
