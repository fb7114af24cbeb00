// The RSS 1.0 writer: the document it builds, read back with an XML parser and compared with a small
// expected file; the failures that must leave the document as it was.
#include <gtest/gtest.h>

#include "TestHome.h"
#include "newsmodel/cRSSWriter.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <pugixml.hpp>

namespace {

QString dataFile(const QString &name)
{
    return testsupport::testDataFile(QStringLiteral("rss/") + name);
}

// Fixed to UTC so that the time written with a Z equals the one given here. Leaving out the time
// means midnight, which the writer puts out as a date alone.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// A channel with every optional part: image, copyright, further reading and two authors.
void fillChannel(cRSSWriter &writer)
{
    // The ampersand here, the bold tag in the description and the query in the further reading
    // address make the channel exercise both escaping and tag removal.
    writer.SetTitle(QStringLiteral("Station News & Views"));
    writer.SetDescription(QStringLiteral("Local <b>news</b> from the newsroom"));
    writer.SetCopyright(QStringLiteral("(c) 2024 Radio Quensor"));
    writer.SetSiteURL(QStringLiteral("http://127.0.0.1/news/"));
    writer.SetImageURL(QStringLiteral("http://127.0.0.1/logo.png"));
    // Names and addresses are lists split at the bar and paired by position. The bar at the end of
    // the addresses gives Bob Writer an empty one, so both lists have two entries.
    writer.SetAuthorsNames(QStringLiteral("Ann Editor|Bob Writer"));
    writer.SetAuthorsEmails(QStringLiteral("ann@example.org|"));
    writer.SetFurtherReading(QStringLiteral("http://127.0.0.1/more?a=1&b=2"));
}

// The two items cover different paths: the first has a character outside ISO-8859-1, markup,
// quotes in its address and a midnight date; the second has a time of day, one author with only a
// name and one with only an address. A failed ASSERT leaves just this function, so the calling
// test goes on.
void addTwoItems(cRSSWriter &writer)
{
    ASSERT_TRUE(writer.AddItem(QStringLiteral("Caf\u00e9 opens: \u20ac5 coffee"), QStringLiteral("<p>First <i>line</i></p>"),
                               QStringLiteral("http://127.0.0.1/news/1?q=\"a\""), utc(2024, 3, 5),
                               QStringLiteral("Local"), QStringLiteral("local|food"), {}, {}));
    ASSERT_TRUE(writer.AddItem(QStringLiteral("Council & budget"), QStringLiteral("Spending up 5%"),
                               QStringLiteral("http://127.0.0.1/news/2"), utc(2024, 3, 5, 14, 7, 9), {}, {},
                               QStringLiteral("Cy|"), QStringLiteral("|cy@example.org")));
}

// The build date changes with each run, so it is replaced by a dash before comparing. Latin-1 maps
// each byte to one character and back, which keeps bytes such as the e acute intact.
QByteArray withoutBuildDate(QByteArray bytes)
{
    static const QRegularExpression buildDate(QStringLiteral("<lastBuildDate>[^<]*</lastBuildDate>"));
    QString text = QString::fromLatin1(bytes);
    text.replace(buildDate, QStringLiteral("<lastBuildDate>-</lastBuildDate>"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));   // line ends are checked on their own
    return text.toLatin1();
}

// Follows the writer through its required order of header, items and footer, checking the status
// after each stage, and then examines the result twice: as bytes against the stored file, and as a
// parsed tree.
TEST(cRSSWriter, CompleteFeedMatchesTheExpectedFileAndParsesBack)
{
    cRSSWriter writer;
    fillChannel(writer);
    ASSERT_TRUE(writer.CreateHeader());
    EXPECT_EQ(writer.Status(), rwsHeader);
    addTwoItems(writer);
    EXPECT_EQ(writer.Status(), rwsItems);
    ASSERT_TRUE(writer.AppendFooter());
    EXPECT_EQ(writer.Status(), rwsComplete);
    // A match would be a line feed that follows some character other than a carriage return.
    EXPECT_FALSE(writer.RSSXML().contains(QRegularExpression(QStringLiteral("[^\r]\n"))))
        << "every line break is CR LF";

    const QString path = testsupport::makeScratchFolder(QStringLiteral("rss")) + QStringLiteral("/feed.rdf");
    ASSERT_TRUE(writer.WriteToFile(path));
    const QByteArray bytes = testsupport::readFile(path);
    EXPECT_TRUE(bytes.endsWith("</rdf:RDF>\r\n"));
    // ISO-8859-1 holds the e acute as one byte; the euro sign is a character reference.
    EXPECT_TRUE(bytes.contains("Caf\xe9 opens: &#8364;5 coffee"));
    // Both sides go through the same replacement, so the line ends and build date of the stored
    // file do not matter.
    EXPECT_EQ(withoutBuildDate(bytes), withoutBuildDate(testsupport::readFile(dataFile(QStringLiteral("expected.rdf")))));

    pugi::xml_document document;
    // The parser converts the file's encoding and returns its strings as UTF-8, which is why the
    // values below are read with fromUtf8.
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.constData(), size_t(bytes.size()));
    ASSERT_TRUE(parsed) << parsed.description();
    const pugi::xml_node root = document.child("rdf:RDF");
    ASSERT_TRUE(root);
    EXPECT_STREQ(root.attribute("xmlns").value(), "http://purl.org/rss/1.0/");
    EXPECT_STREQ(root.attribute("xmlns:fr").value(), cRSSWriter::FurtherReadingNamespace().toUtf8().constData());
    const pugi::xml_node channel = root.child("channel");
    EXPECT_STREQ(channel.child_value("title"), "Station News & Views");
    // The bold tags of the description are removed, not escaped.
    EXPECT_STREQ(channel.child_value("description"), "Local news from the newsroom");
    EXPECT_STREQ(channel.child_value("fr:url"), "http://127.0.0.1/more?a=1&b=2");
    EXPECT_STREQ(channel.child("image").attribute("rdf:resource").value(), "http://127.0.0.1/logo.png");
    // The channel lists the address of each item in the order of adding; this list has to agree
    // with the item elements checked further down.
    QStringList sequence;
    for (const pugi::xml_node li : channel.child("items").child("rdf:Seq").children("rdf:li"))
        sequence << QString::fromUtf8(li.attribute("rdf:resource").value());
    EXPECT_EQ(sequence, (QStringList{QStringLiteral("http://127.0.0.1/news/1?q=\"a\""), QStringLiteral("http://127.0.0.1/news/2")}));

    QStringList titles;
    QStringList dates;
    // In RSS 1.0 the items stand beside the channel under the root, not inside it.
    for (const pugi::xml_node item : root.children("item")) {
        titles << QString::fromUtf8(item.child_value("title"));
        dates << QString::fromUtf8(item.child_value("dc:date"));
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Caf\u00e9 opens: \u20ac5 coffee"), QStringLiteral("Council & budget")}));
    EXPECT_EQ(dates, (QStringList{QStringLiteral("2024-03-05"), QStringLiteral("2024-03-05T14:07:09Z")}));
    // The image appears twice: the channel only refers to its address, while this element under
    // the root holds the details.
    EXPECT_STREQ(root.child("image").child_value("url"), "http://127.0.0.1/logo.png");
}

TEST(cRSSWriter, BuildDateIsInEnglishWhateverTheLocale)
{
    // A default-constructed QLocale takes the current default, so it must be created before
    // setDefault replaces it.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    cRSSWriter writer;
    fillChannel(writer);
    ASSERT_TRUE(writer.CreateHeader());
    QLocale::setDefault(before);
    // Day and month names are spelled out in the pattern, so German ones, which the default locale
    // would supply, cannot match. The year has two digits.
    const QRegularExpression english(QStringLiteral("<lastBuildDate>(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d "
                                                    "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d\\d "
                                                    "\\d\\d:\\d\\d:\\d\\d GMT</lastBuildDate>"));
    EXPECT_TRUE(english.match(writer.RSSXML()).hasMatch()) << writer.RSSXML().toStdString();
}

// The zero date is midnight on 30 December 1899. That date, the earlier one and a null date
// produce no date element at all, rather than an empty one.
TEST(cRSSWriter, ItemDateIsWrittenOnlyForARealDate)
{
    struct Case
    {
        const char *name;
        QDateTime date;
        const char *expected;   // "" for no element
    };
    const Case cases[] = {
        {"midnight: the date alone", utc(2023, 12, 31), "<dc:date>2023-12-31</dc:date>"},
        {"a time of day", utc(2023, 12, 31, 23, 5, 1), "<dc:date>2023-12-31T23:05:01Z</dc:date>"},
        {"the zero date", QDateTime(QDate(1899, 12, 30), QTime(0, 0)), ""},
        {"before the zero date", QDateTime(QDate(1850, 1, 1), QTime(0, 0)), ""},
        {"Null", QDateTime(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cRSSWriter writer;
        // AddItem succeeds on a writer that has no header yet, so the date can be tested without
        // filling a channel.
        ASSERT_TRUE(writer.AddItem(QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("u"), c.date, {}, {}, {}, {}));
        // The first character of an empty string is the terminating zero, which selects the check
        // that no element was written.
        if (*c.expected)
            EXPECT_TRUE(writer.RSSXML().contains(QString::fromUtf8(c.expected))) << writer.RSSXML().toStdString();
        else
            EXPECT_FALSE(writer.RSSXML().contains(QStringLiteral("dc:date")));
    }
}

TEST(cRSSWriter, FailedStepLeavesTheDocumentAsItWas)
{
    cRSSWriter writer;
    // Required channel values missing: nothing at all is written.
    writer.SetTitle(QStringLiteral("News"));
    writer.SetDescription(QStringLiteral("All of it"));
    // Title and description are set but the site address is not; adding it below is all that
    // CreateHeader needs to succeed.
    EXPECT_FALSE(writer.CreateHeader());
    EXPECT_TRUE(writer.RSSXML().isEmpty());
    EXPECT_FALSE(writer.AppendFooter()) << "no header, no items element";
    EXPECT_EQ(writer.Status(), rwsEmpty);
    EXPECT_TRUE(writer.RSSXML().isEmpty());

    writer.SetSiteURL(QStringLiteral("http://127.0.0.1/"));
    ASSERT_TRUE(writer.CreateHeader());
    ASSERT_TRUE(writer.AddItem(QStringLiteral("one"), QStringLiteral("d"), QStringLiteral("http://127.0.0.1/1"), {}, {},
                               {}, {}, {}));
    // The document after one good item; each failing step below must leave exactly this text.
    const QString good = writer.RSSXML();

    struct Case
    {
        const char *name;
        std::function<bool(cRSSWriter &)> step;
    };
    const Case cases[] = {
        {"a channel author without an address", [](cRSSWriter &w) {
             w.SetAuthorsNames(QStringLiteral("Ann"));
             w.SetAuthorsEmails({});
             const bool done = w.CreateHeader();
             // The names are taken back before returning, because the same writer serves the
             // remaining cases and the footer.
             w.SetAuthorsNames({});
             return done;
         }},
        {"item author lists of different lengths", [](cRSSWriter &w) {
             // Two names against one address: the lists cannot be paired, so the whole item is
             // refused.
             return w.AddItem(QStringLiteral("two"), QStringLiteral("d"), QStringLiteral("http://127.0.0.1/2"), {}, {},
                              QStringLiteral("kw"), QStringLiteral("Ann|Bob"), QStringLiteral("a@example.org"));
         }},
        {"an item without an address", [](cRSSWriter &w) {
             return w.AddItem(QStringLiteral("two"), QStringLiteral("d"), {}, {}, {}, {}, {}, {});
         }},
    };
    // The cases run one after another on the same writer, so each also shows that the failure
    // before it left the writer usable.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.step(writer));
        EXPECT_EQ(writer.RSSXML(), good);
        EXPECT_EQ(writer.Status(), rwsItems);
    }
    ASSERT_TRUE(writer.AppendFooter());
    // The only entry belongs to item "one"; both refused items named "two" must be absent from the
    // list as well as from the text compared above.
    EXPECT_EQ(writer.RSSXML().count(QStringLiteral("<rdf:li ")), 1) << "a failed item left its entry in the list";
}

TEST(cRSSWriter, TextsAreEscapedAndMarkupBecomesPlainText)
{
    cRSSWriter writer;
    // The description already contains an escaped ampersand. It is decoded along with the removal
    // of the tags and then escaped once, so the output has &amp; and not &amp;amp;. In the
    // keywords the escape \x01 ends before y because y is no hexadecimal digit; a letter from a to
    // f there would become part of the number.
    ASSERT_TRUE(writer.AddItem(QStringLiteral("Q&A \"live\""), QStringLiteral("<p>Bold <b>move</b> &amp; more</p>"),
                               QStringLiteral("http://127.0.0.1/?a=1&b=\"2\""), {}, {}, QStringLiteral("x\x01y"), {}, {}));
    const QString xml = writer.RSSXML();
    // Quotes may stay as they are in element text, but inside the rdf:about attribute below they
    // must become &quot; or they would end the value.
    EXPECT_TRUE(xml.contains(QStringLiteral("<title>Q&amp;A \"live\"</title>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<description>Bold move &amp; more</description>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<item rdf:about=\"http://127.0.0.1/?a=1&amp;b=&quot;2&quot;\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<pa:keywords>xy</pa:keywords>"))) << "XML cannot carry a control character";
}

TEST(cRSSWriter, WriteToFileNeedsAWritablePath)
{
    cRSSWriter writer;
    writer.SetTitle(QStringLiteral("t"));
    writer.SetDescription(QStringLiteral("d"));
    writer.SetSiteURL(QStringLiteral("http://127.0.0.1/"));
    ASSERT_TRUE(writer.CreateHeader());
    const QString folder = testsupport::makeScratchFolder(QStringLiteral("out"));
    EXPECT_FALSE(writer.WriteToFile({}));
    // The folder "missing" does not exist, and the writer reports failure instead of creating it.
    EXPECT_FALSE(writer.WriteToFile(folder + QStringLiteral("/missing/feed.rdf")));
    // An existing file is put there first to show that writing replaces its content and does not
    // append to it.
    ASSERT_TRUE(testsupport::writeFile(folder + QStringLiteral("/feed.rdf"), "old"));
    EXPECT_TRUE(writer.WriteToFile(folder + QStringLiteral("/feed.rdf")));
    // The file is the document text plus one closing line break, encoded as Latin-1.
    EXPECT_EQ(testsupport::readFile(folder + QStringLiteral("/feed.rdf")), (writer.RSSXML() + QStringLiteral("\r\n")).toLatin1());
    // Writing needs no footer and leaves the status alone, so a document can be saved at the
    // header stage and continued.
    EXPECT_EQ(writer.Status(), rwsHeader);
    // Clearing drops the text and also returns the status to its starting value.
    writer.ClearRSS();
    EXPECT_TRUE(writer.RSSXML().isEmpty());
    EXPECT_EQ(writer.Status(), rwsEmpty);
}

} // namespace
