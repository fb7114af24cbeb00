/*
 * Feeds NewsML documents to cNewsML, as strings through LoadFromXML and as files through
 * LoadFromFile, and compares the resulting items with expected values. A load that succeeds
 * appends its items, which are then fetched by newsItem with indexes starting at 1; a load that
 * fails must leave NewsItemCount and XMLFilePath as they were. Small helpers wrap fragments into
 * complete documents, so a case shows little more than the elements it is about. Tests that
 * compare dates set the process time zone first, because expected and parsed values both depend on
 * it.
 */
#include "capture/config/cNewsML.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <ctime>

#include <pugixml.hpp>

#include "TestHome.h"
#include "capture/config/cNewsMLItem.h"
#include "common/TimeFunctions.h"
#include "shared/XML.h"

namespace {

// Three hours east of UTC with no summer time, so that every conversion to local time shows.
void useZoneEastOfUtc()
{
    // POSIX gives the offset as what must be added to local time to reach UTC, so the sign is
    // reversed: -3 here is the zone written +03. The variable belongs to the process, so tests
    // that run later in the same process inherit it.
    qputenv("TZ", "<+03>-3");
    // Makes the C library take up the changed TZ value.
    tzset();
}

// The conversion uses the zone in force at the moment of the call, so useZoneEastOfUtc must have
// run before an expected stamp is built.
TimeStamp localStampOf(const QDateTime &utc)
{
    return TimeFunctions::ToTimeStamp(utc.toLocalTime());
}

// The body goes in as markup, unescaped, which lets a test pass whole elements or deliberately
// incomplete ones.
QString newsML(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<NewsML>") + body + QStringLiteral("</NewsML>");
}

// The headline is inserted without escaping, so a text containing < or & would change the document
// instead of appearing in the title.
QString headlineOnly(const QString &headline)
{
    return newsML(QStringLiteral("<NewsItem><NewsComponent><NewsLines><HeadLine>%1</HeadLine></NewsLines>"
                                 "</NewsComponent></NewsItem>")
                      .arg(headline));
}

// Wanted values sit next to near misses. A caption, a video item and a second text surround the
// one text that belongs in the body, a thumbnail stands between two wanted pictures, and the
// envelope priority competes with an urgency. Changing the order or a role here changes what
// ReadsNewsML1TextItem proves.
const char *const kTextItem = R"(<?xml version="1.0" encoding="UTF-8"?>
<NewsML>
  <NewsEnvelope><Priority FormalName="3"/></NewsEnvelope>
  <NewsItem>
    <Identification>
      <NewsIdentifier><ProviderId>wire.example</ProviderId><NewsItemId>ID-42</NewsItemId></NewsIdentifier>
    </Identification>
    <NewsManagement><FirstCreated>20240305T143000Z</FirstCreated><Urgency FormalName="5"/></NewsManagement>
    <NewsComponent>
      <NewsLines><HeadLine>Flood warning</HeadLine><SlugLine>FLOOD</SlugLine><ByLine>Jo Reporter</ByLine></NewsLines>
      <DescriptiveMetadata>
        <Property FormalName="Out Words" Value="ends here"/>
        <Property FormalName="Category" Value="Weather"/>
      </DescriptiveMetadata>
      <Comment>Corrected</Comment>
      <ContentItem><Role FormalName="Caption"/><MediaType FormalName="Text"/><DataContent>Caption</DataContent></ContentItem>
      <ContentItem><MediaType FormalName="Video"/><DataContent>Not text</DataContent></ContentItem>
      <ContentItem><MediaType FormalName="Text"/><DataContent><p>River <b>rising</b></p></DataContent></ContentItem>
      <ContentItem><MediaType FormalName="Text"/><DataContent>Second text</DataContent></ContentItem>
      <ContentItem Href="./Audio/Clip.WAV"><MediaType FormalName="Audio"/></ContentItem>
      <NewsComponent><Role FormalName="Main"/>
        <ContentItem Href="Pics/Main.JPG"><MediaType FormalName="Photo"/></ContentItem></NewsComponent>
      <NewsComponent><Role FormalName="Thumbnail"/>
        <ContentItem Href="Pics/Thumb.jpg"><MediaType FormalName="Photo"/></ContentItem></NewsComponent>
      <NewsComponent><Role FormalName="PREVIEW"/>
        <ContentItem Href="Pics/Preview.jpg"><MediaType FormalName="Photo"/></ContentItem></NewsComponent>
    </NewsComponent>
  </NewsItem>
</NewsML>)";

} // namespace

TEST(cNewsML, ReadsNewsML1TextItem)
{
    useZoneEastOfUtc();
    cNewsML reader;
    ASSERT_TRUE(reader.LoadFromXML(QString::fromUtf8(kTextItem)));
    ASSERT_EQ(reader.NewsItemCount, 1);
    const auto item = reader.newsItem(1);
    // The checks below dereference the item, so the test must stop here if there is none.
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Title, QStringLiteral("Flood warning"));
    // The comment comes first with its prefix, then the first text that is not a caption, with its
    // inline markup reduced to plain characters. Each part ends in CR LF, and "Second text" is
    // left out.
    EXPECT_EQ(item->Body, QStringLiteral("Comment: Corrected\r\nRiver rising\r\n"));
    EXPECT_EQ(item->ExternalRef, QStringLiteral("ID-42"));
    EXPECT_EQ(item->XMLDate, QStringLiteral("20240305T143000Z"));
    // The document says 14:30 UTC, which is 17:30 three hours east; a QDateTime built without a
    // zone is local time.
    EXPECT_EQ(item->CreateDate, QDateTime(QDate(2024, 3, 5), QTime(17, 30)));
    EXPECT_EQ(item->Author, QStringLiteral("Jo Reporter"));
    // The envelope's 3 wins over the item's urgency of 5.
    EXPECT_EQ(item->Priority, 3);
    EXPECT_EQ(item->OutWords, QStringLiteral("ends here"));
    EXPECT_EQ(item->Category, QStringLiteral("Weather"));
    EXPECT_FALSE(item->HasQuensorCustomFields);
    ASSERT_EQ(item->AudioFileCount, 1);
    // The leading "./" is removed from the reference, while the case of the name is kept.
    EXPECT_EQ(item->AudioFile(1), QStringLiteral("Audio/Clip.WAV"));
    // Of the three pictures the thumbnail is left out. The role written in capitals as PREVIEW
    // still counts.
    ASSERT_EQ(item->ImageFileCount, 2);
    EXPECT_EQ(item->ImageFile(1), QStringLiteral("Pics/Main.JPG"));
    EXPECT_EQ(item->ImageFile(2), QStringLiteral("Pics/Preview.jpg"));
    EXPECT_TRUE(reader.XMLFilePath.isEmpty());
}

// With no headline the slug line becomes the title, with no byline the provider id becomes the
// author, and with no Category property the topic name under the MediaCategory scheme is used. The
// name under another scheme comes first in the topic, so taking simply the first one would fail.
TEST(cNewsML, NewsML1FallsBackForTitleAuthorAndCategory)
{
    const QString document = newsML(QStringLiteral(
        "<NewsItem><Identification><NewsIdentifier><ProviderId>wire.example</ProviderId></NewsIdentifier>"
        "</Identification><NewsComponent><NewsLines><SlugLine>SLUG</SlugLine></NewsLines>"
        "<TopicSet><Topic><FormalName Scheme=\"Other\">No</FormalName>"
        "<FormalName Scheme=\"MediaCategory\">Sport</FormalName></Topic></TopicSet>"
        "</NewsComponent></NewsItem>"));
    cNewsML reader;
    ASSERT_TRUE(reader.LoadFromXML(document));
    const auto item = reader.newsItem(1);
    EXPECT_EQ(item->Title, QStringLiteral("SLUG"));
    EXPECT_EQ(item->Author, QStringLiteral("wire.example"));
    EXPECT_EQ(item->Category, QStringLiteral("Sport"));
    EXPECT_EQ(item->Priority, 1);
    EXPECT_TRUE(item->Body.isEmpty());

    struct Case { const char *lines; const char *title; };
    // What decides is whether the element exists, not whether it holds text: an empty headline
    // gives an empty title even with a slug line beside it, and the fixed title appears only when
    // both are absent.
    const Case cases[] = {
        {"<HeadLine></HeadLine><SlugLine>SLUG</SlugLine>", ""}, // an empty headline is not replaced
        {"", "Unknown Title"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        // A fresh reader for each case keeps the item under test at index 1, since loads
        // accumulate.
        cNewsML other;
        ASSERT_TRUE(other.LoadFromXML(newsML(QStringLiteral("<NewsItem><NewsComponent><NewsLines>%1</NewsLines>"
                                                            "</NewsComponent></NewsItem>")
                                                 .arg(QLatin1String(c.lines)))));
        EXPECT_EQ(other.newsItem(1)->Title, QString::fromUtf8(c.title));
    }
}

TEST(cNewsML, NewsML1PriorityFromEnvelopeOrUrgency)
{
    struct Case { const char *envelope; const char *management; qint16 priority; };
    // Text that is not a number still counts as a given priority and yields 0, whereas leaving out
    // both elements yields 1. Spaces around the number are ignored.
    const Case cases[] = {
        {"<Priority FormalName=\"3\"/>", "<Urgency FormalName=\"5\"/>", 3},
        {"<Priority FormalName=\"2.5\"/>", "", 2}, // halves go to the even number
        {"<Priority FormalName=\"3.5\"/>", "", 4},
        {"<Priority FormalName=\" 7 \"/>", "", 7},
        {"<Priority FormalName=\"abc\"/>", "", 0},
        {"<Priority/>", "<Urgency FormalName=\"4\"/>", 4}, // an envelope priority without a value is no priority
        {"", "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.envelope) + c.management);
        const QString document = newsML(QStringLiteral("<NewsEnvelope>%1</NewsEnvelope><NewsItem>"
                                                       "<NewsManagement>%2</NewsManagement></NewsItem>")
                                            .arg(QLatin1String(c.envelope), QLatin1String(c.management)));
        cNewsML reader;
        ASSERT_TRUE(reader.LoadFromXML(document));
        EXPECT_EQ(reader.newsItem(1)->Priority, c.priority);
    }
}

// A missing value that the reading needs, or a number too large, ends the reading: nothing is appended.
TEST(cNewsML, NewsML1FailureAppendsNothing)
{
    // 40000 lies above 32767, the largest qint16, and that document fails through its envelope
    // alone, without any item. An urgency without FormalName is fatal, unlike an envelope priority
    // without one. The two photo cases differ in what is lacking: the first has a reference but no
    // role, the second a role but no reference.
    const char *const documents[] = {
        "<NewsEnvelope><Priority FormalName=\"40000\"/></NewsEnvelope>",
        "<NewsItem><NewsManagement><Urgency/></NewsManagement></NewsItem>",
        "<NewsItem><NewsComponent><DescriptiveMetadata><Property FormalName=\"Out Words\"/>"
        "</DescriptiveMetadata></NewsComponent></NewsItem>",
        "<NewsItem><NewsComponent><DescriptiveMetadata><Property FormalName=\"Category\"/>"
        "</DescriptiveMetadata></NewsComponent></NewsItem>",
        "<NewsItem><NewsComponent><ContentItem><MediaType FormalName=\"Audio\"/></ContentItem>"
        "</NewsComponent></NewsItem>",
        "<NewsItem><NewsComponent><ContentItem Href=\"a.jpg\"><MediaType FormalName=\"Photo\"/></ContentItem>"
        "</NewsComponent></NewsItem>",
        "<NewsItem><NewsComponent><Role FormalName=\"Main\"/><ContentItem><MediaType FormalName=\"Photo\"/>"
        "</ContentItem></NewsComponent></NewsItem>",
    };
    for (const char *body : documents) {
        SCOPED_TRACE(body);
        cNewsML reader;
        EXPECT_FALSE(reader.LoadFromXML(newsML(QString::fromUtf8(body))));
        EXPECT_EQ(reader.NewsItemCount, 0);
        // An index beyond the count gives an empty result that can be tested, not an error.
        EXPECT_FALSE(reader.newsItem(1));
    }
}

TEST(cNewsML, UnknownDocumentElementIsRefused)
{
    // Element names are case-sensitive, so newsml is not NewsML, and a newsItem inside a foreign
    // root does not make the document acceptable.
    for (const char *document : {"<newsml/>", "<NewsMessage><newsItem/></NewsMessage>", "<rss><newsItem/></rss>"}) {
        SCOPED_TRACE(document);
        cNewsML reader;
        EXPECT_FALSE(reader.LoadFromXML(QString::fromUtf8(document)));
        EXPECT_EQ(reader.NewsItemCount, 0);
    }
}

// pugixml keeps what it read before a fault; none of it may reach an item.
TEST(cNewsML, MalformedXmlIsAClearFailureWithNothingHalfRead)
{
    const QString folder = testsupport::makeScratchFolder(QStringLiteral("malformed"));
    // In the first two the headline is complete before the fault, so a partial tree would have a
    // title to offer: one has a mismatched end tag, the other simply stops. The last two contain
    // no element at all.
    const char *const documents[] = {
        "<NewsML><NewsItem><NewsComponent><NewsLines><HeadLine>Half</HeadLine></NewsLines><oops></NewsML>",
        "<NewsML><NewsItem><NewsComponent><NewsLines><HeadLine>Half</HeadLine>",
        "not xml at all",
        "",
    };
    for (const char *document : documents) {
        SCOPED_TRACE(document);
        // One reader takes both the string and the file attempt, so the count of zero afterwards
        // covers both routes.
        cNewsML reader;
        EXPECT_FALSE(reader.LoadFromXML(QString::fromUtf8(document)));
        const QString path = folder + QStringLiteral("/broken.xml");
        ASSERT_TRUE(testsupport::writeFile(path, QByteArray(document)));
        EXPECT_FALSE(reader.LoadFromFile(path));
        EXPECT_EQ(reader.NewsItemCount, 0);
        EXPECT_TRUE(reader.XMLFilePath.isEmpty());
    }
}

// XMLFilePath names the last file that loaded successfully, so neither a failed open nor a later
// refusal may overwrite it.
TEST(cNewsML, MissingFileFailsAndKeepsThePath)
{
    const QString folder = testsupport::makeScratchFolder(QStringLiteral("files"));
    const QString good = folder + QStringLiteral("/good.xml");
    ASSERT_TRUE(testsupport::writeFile(good, headlineOnly(QStringLiteral("Good")).toUtf8()));
    cNewsML reader;
    ASSERT_TRUE(reader.LoadFromFile(good));
    EXPECT_EQ(reader.XMLFilePath, good);
    EXPECT_FALSE(reader.LoadFromFile(folder + QStringLiteral("/missing.xml")));
    // A folder exists as a path but cannot be read as a document, so it must fail just like a
    // missing file.
    EXPECT_FALSE(reader.LoadFromFile(folder));
    EXPECT_EQ(reader.XMLFilePath, good);
    EXPECT_EQ(reader.NewsItemCount, 1);
}

TEST(cNewsML, SecondLoadAppendsItsItems)
{
    cNewsML reader;
    ASSERT_TRUE(reader.LoadFromXML(headlineOnly(QStringLiteral("First"))));
    ASSERT_TRUE(reader.LoadFromXML(headlineOnly(QStringLiteral("Second"))));
    // A failure after successful loads must not disturb the items already held.
    EXPECT_FALSE(reader.LoadFromXML(QStringLiteral("<broken")));
    ASSERT_EQ(reader.NewsItemCount, 2);
    EXPECT_EQ(reader.newsItem(1)->Title, QStringLiteral("First"));
    EXPECT_EQ(reader.newsItem(2)->Title, QStringLiteral("Second"));
    // Valid indexes run from 1 to NewsItemCount, here 1 and 2, so 0 and 3 are the nearest values
    // outside.
    EXPECT_FALSE(reader.newsItem(0));
    EXPECT_FALSE(reader.newsItem(3));
    // The reader hands out the item itself.
    reader.newsItem(1)->Title = QStringLiteral("Changed");
    EXPECT_EQ(reader.newsItem(1)->Title, QStringLiteral("Changed"));
}

// Each level refers ten times to the one below, so lol9 would expand to 10^9 copies of "lol",
// about three billion characters. The document itself stays small.
TEST(cNewsML, BillionLaughsIsNotExpanded)
{
    QString entities = QStringLiteral("<!ENTITY lol0 \"lol\">\n");
    for (int level = 1; level <= 9; ++level) {
        QString value;
        for (int i = 0; i < 10; ++i)
            value += QStringLiteral("&lol%1;").arg(level - 1);
        // The first arg call fills %1 with the level and the second fills %2. The value holds no
        // percent sign, so the order of the calls cannot garble it.
        entities += QStringLiteral("<!ENTITY lol%1 \"%2\">\n").arg(level).arg(value);
    }
    const QString document = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE NewsML [\n") + entities
                             + QStringLiteral("]>\n<NewsML><NewsItem><NewsComponent><NewsLines>"
                                              "<HeadLine>&lol9;</HeadLine></NewsLines></NewsComponent>"
                                              "</NewsItem></NewsML>");
    cNewsML reader;
    ASSERT_TRUE(reader.LoadFromXML(document));
    // In element text the reference stays as written, so the load succeeds and the title is the
    // six characters themselves.
    EXPECT_EQ(reader.newsItem(1)->Title, QStringLiteral("&lol9;"));

    // In an attribute value the check expands references, so there its amplification limit refuses them.
    QString inAttribute = document;
    inAttribute.replace(QStringLiteral("<HeadLine>"), QStringLiteral("<HeadLine note=\"&lol9;\">"));
    EXPECT_FALSE(reader.LoadFromXML(inAttribute));
    // The refused document adds nothing, so only the item from the first load remains.
    EXPECT_EQ(reader.NewsItemCount, 1);
}

// Both a directly declared external entity and one defined in an external DTD must stay
// unresolved. The two files really exist with known content, so reading either would show up in
// the title or the author.
TEST(cNewsML, ExternalEntitiesAreNeverRead)
{
    const QString folder = testsupport::makeScratchFolder(QStringLiteral("xxe"));
    const QString secret = folder + QStringLiteral("/secret.txt");
    ASSERT_TRUE(testsupport::writeFile(secret, "TOPSECRET"));
    const QString dtd = folder + QStringLiteral("/outside.dtd");
    ASSERT_TRUE(testsupport::writeFile(dtd, "<!ENTITY fromdtd \"TOPSECRET\">"));
    // The two-argument form of arg replaces both places in one pass, so a percent sign in the
    // first path cannot be taken for a marker.
    const QString document =
        QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE NewsML SYSTEM \"file://%1\" [\n"
                       "<!ENTITY xxe SYSTEM \"file://%2\">\n]>\n"
                       "<NewsML><NewsItem><NewsComponent><NewsLines><HeadLine>&xxe;</HeadLine>"
                       "<ByLine>&fromdtd;</ByLine></NewsLines></NewsComponent></NewsItem></NewsML>")
            .arg(dtd, secret);
    const QString path = folder + QStringLiteral("/item.xml");
    ASSERT_TRUE(testsupport::writeFile(path, document.toUtf8()));

    cNewsML reader;
    ASSERT_TRUE(reader.LoadFromXML(document));
    ASSERT_TRUE(reader.LoadFromFile(path));
    // Index 1 is the item loaded from the string and index 2 the one loaded from the file, because
    // both loads went into the same reader.
    for (const qint32 index : {1, 2}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(reader.newsItem(index)->Title, QStringLiteral("&xxe;"));
        EXPECT_EQ(reader.newsItem(index)->Author, QStringLiteral("&fromdtd;"));
    }
}

TEST(cNewsML, FileDeclaredWindows1252KeepsItsQuotes)
{
    const QString path = testsupport::makeScratchFolder(QStringLiteral("ansi")) + QStringLiteral("/item.xml");
    // Bytes 93, 94 and 96 are curly quotes and a dash in windows-1252 but control characters in
    // ISO 8859-1, so treating the two encodings as equal would fail here. A hex escape swallows
    // every hex digit that follows, so the character after each one must not be a digit or a
    // letter from a to f.
    const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><NewsML><NewsItem><NewsComponent>"
                             "<NewsLines><HeadLine>\x93Quote\x94 \x96 caf\xe9</HeadLine></NewsLines>"
                             "</NewsComponent></NewsItem></NewsML>";
    ASSERT_TRUE(testsupport::writeFile(path, bytes));
    cNewsML reader;
    ASSERT_TRUE(reader.LoadFromFile(path));
    EXPECT_EQ(reader.newsItem(1)->Title, QString::fromUtf8("\u201CQuote\u201D \u2013 caf\u00E9"));
}

// Every form with a zone is UTC once its offset is taken off, zero offsets included, and becomes local
// time; a date alone is that date at midnight.
TEST(cNewsML, ParseXMLDateReadsTheIsoForms)
{
    // Must come before the table below, whose expected stamps are converted while it is being
    // built.
    useZoneEastOfUtc();
    // A time without a date is expected on this day, which is the current date in local time.
    const QDate today = QDate::currentDate();
    const auto utc = [](QDate date, int h, int m, int s = 0) { return QDateTime(date, QTime(h, m, s), QTimeZone::utc()); };
    const QDate march5(2024, 3, 5);
    struct Case { const char *text; TimeStamp expected; };
    // The offset is subtracted to reach UTC and three hours are then added: 14:30 with +0100 is
    // 13:30 UTC and 16:30 local. 23:30 with -02:00 passes midnight to 01:30 UTC on 6 March.
    // Fractions of a second are dropped, a two-digit year 24 means 2024, and month 13 rolls over
    // into January 2025. Empty text means today at midnight UTC, thus 03:00 local, while a date
    // alone is not shifted at all.
    const Case cases[] = {
        {"2024-03-05T14:30:00Z", localStampOf(utc(march5, 14, 30))},
        {"20240305T143000+0100", localStampOf(utc(march5, 13, 30))},
        {"2024-03-05T14:30:00.250-05:00", localStampOf(utc(march5, 19, 30))},
        {"240305T1430", localStampOf(utc(march5, 14, 30))},
        {"2024-03-05T14:30:00+00:00", localStampOf(utc(march5, 14, 30))},
        {"2024-03-05T14:30:00+0000", localStampOf(utc(march5, 14, 30))},
        {"2024-03-05T14:30:00-00:00", localStampOf(utc(march5, 14, 30))},
        {"2024-03-05T14:30:00+00", localStampOf(utc(march5, 14, 30))},
        {"2024-03-05T14:30:00+05:30", localStampOf(utc(march5, 9, 0))},
        {"2024-03-05t14:30:00+01", localStampOf(utc(march5, 13, 30))},
        {"2024-03-05T23:30:00-02:00", localStampOf(utc(QDate(2024, 3, 6), 1, 30))},
        {"2024-13-01T00:00:00Z", localStampOf(utc(QDate(2025, 1, 1), 0, 0))},
        {"2024-03-05T14:30:00", localStampOf(utc(march5, 14, 30))}, // no zone is read as UTC
        {"14:30", localStampOf(utc(today, 14, 30))},
        {"", localStampOf(utc(today, 0, 0))},
        {"2024-03-05", TimeFunctions::ToTimeStamp(QDateTime(march5, QTime(0, 0)))},
        {"20240305", TimeFunctions::ToTimeStamp(QDateTime(march5, QTime(0, 0)))},
    };
    // Guards the table itself: 14:30 is 52200 seconds into the day and must have become 17:30, or
    // 63000. With a zone equal to UTC a parser that skipped the conversion would pass unnoticed.
    ASSERT_NE(localStampOf(utc(march5, 14, 30)).Seconds, float(14 * 3600 + 30 * 60)) << "time zone not in force";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const TimeStamp stamp = cNewsML::ParseXMLDate(QString::fromUtf8(c.text));
        EXPECT_EQ(stamp.Day, c.expected.Day);
        // Exact comparison of floats works because whole seconds within a day are represented
        // exactly.
        EXPECT_EQ(stamp.Seconds, c.expected.Seconds);
    }
}

// An empty value, an absent attribute and an empty node all give an empty string. QString compares
// null and empty as equal, so callers cannot rely on these checks to tell the cases apart.
TEST(cNewsML, GetAttributeTextNeverFails)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<a Name=\"value\" empty=\"\"/>"));
    const pugi::xml_node a = document.child("a");
    EXPECT_EQ(GetAttributeText(a, QStringLiteral("Name")), QStringLiteral("value"));
    EXPECT_EQ(GetAttributeText(a, QStringLiteral("name")), QString()); // names match as written
    EXPECT_EQ(GetAttributeText(a, QStringLiteral("empty")), QString());
    EXPECT_EQ(GetAttributeText(a, QStringLiteral("absent")), QString());
    EXPECT_EQ(GetAttributeText(pugi::xml_node(), QStringLiteral("Name")), QString());
}
