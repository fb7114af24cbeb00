// The NewsML reader under malformed, deep, large and strange inputs: each is a clear failure with its
// reason in the log, or is read, and none crashes, stalls or runs out of memory.
#include "capture/config/cNewsML.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QString>

#include <sys/stat.h>

#include "TestHome.h"
#include "capture/config/cNewsMLItem.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "platform/registry/Registry.h"

namespace {

// Sends the debug log to a folder of the test's own and returns what it holds afterwards.
class LogCapture
{
public:
    // The debug path and level set here hold for the whole process and are not put back when the
    // object goes, so make one before the call whose messages are wanted. A later object moves the
    // log on to its own folder.
    LogCapture() : m_folder(testsupport::makeScratchFolder(QStringLiteral("log")))
    {
        GeneralFunctions::SetDebugPath(m_folder + QLatin1Char('/'));
        GeneralFunctions::SetDebugLevel(dbmNormal);
    }
    QString text() const
    {
        // Rebuilds the name under which the log is expected: folder, module name, a dot, the day
        // and the ending, so 5 March 2024 gives a name ending in .20240305.log. This must follow
        // the logger's own naming, or the tests would search the wrong file.
        return QString::fromUtf8(testsupport::readFile(m_folder + QLatin1Char('/') + DebugModuleName() + QLatin1Char('.')
                                                       + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                                                       + QStringLiteral(".log")));
    }

private:
    QString m_folder;
};

// A NewsML 1.x document that reads well, with a fault put into its headline or after it.
QByteArray newsML(const QByteArray &headline, const QByteArray &after = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NewsML><NewsItem><NewsComponent><NewsLines><HeadLine>"
           + headline + "</HeadLine></NewsLines></NewsComponent></NewsItem></NewsML>" + after;
}

QString g2Body(const QString &bodyContent)
{
    // The content is inserted as raw markup inside body.content. A caller may therefore close the
    // open elements early and open them again, as the XHTML case further down does, as long as the
    // whole stays balanced.
    return QStringLiteral("<newsItem standard=\"NewsML-G2\"><itemMeta><title>Deep</title></itemMeta><contentSet>"
                          "<inlineXML><nitf><body><body.content>%1</body.content></body></nitf></inlineXML>"
                          "</contentSet></newsItem>")
        .arg(bodyContent);
}

QString nested(const QString &name, int depth, const QString &inner)
{
    // Repeats the start tag, then the end tag, so a name of b, a depth of 2 and an inner x give
    // two b elements, one in the other, around the x. The tags are balanced at each depth, so only
    // the nesting itself is put to the test.
    return QStringLiteral("<%1>").arg(name).repeated(depth) + inner + QStringLiteral("</%1>").arg(name).repeated(depth);
}

} // namespace

TEST(NewsMLHostileInput, MalformedDocumentsAreRefusedWithTheirReason)
{
    struct Case { const char *kind; QByteArray document; const char *reason; };
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Cuts the declaration off by its length, which works only while newsML() begins with exactly
    // the text held in declaration. The cases below put another declaration, a comment or a
    // DOCTYPE in front of what remains.
    const QByteArray body = newsML("Words").mid(declaration.size());
    // Where a reason goes on after the message, it also checks the quoted source line and, in some
    // rows, its number. The control character is written as two adjoining literals because a b
    // directly after the 01 would be taken as a third hex digit of the escape.
    const Case cases[] = {
        {"invalid UTF-8", newsML("caf\xe9"), "'not well-formed (invalid token)' in '<NewsML>"},
        {"control character", newsML("a\x01" "b"), "'not well-formed (invalid token)' in '<NewsML>"},
        {"bare ampersand", newsML("Fish & chips"), "'not well-formed (invalid token)' in '<NewsML>"},
        {"bad character reference", newsML("&#xZZ;"), "'not well-formed (invalid token)'"},
        {"reference to a forbidden character", newsML("&#0;"), "'reference to invalid character number'"},
        {"duplicate attribute", newsML("<b class=\"x\" class=\"y\">B</b>"), "'duplicate attribute'"},
        {"second root element", newsML("Two", "<NewsML/>"), "'junk after document element'"},
        {"text after the root", newsML("Tail", "trailing words"), "'junk after document element'"},
        {"'<' in an attribute", newsML("<b class=\"a<b\">B</b>"), "'not well-formed (invalid token)'"},
        // The XML declaration: its version and encoding texts, and its place at the very start.
        {"unknown version", "<?xml version=\"2.0\"?>\n" + body, "'XML declaration of version '2.0', not 1.x' in "
                                                                  "'<?xml version=\"2.0\"?>' on line 1"},
        {"version of no number", "<?xml version=\"abc\"?>\n" + body, "of version 'abc', not 1.x"},
        {"version with a blank", "<?xml version=\"1 0\"?>\n" + body, "'XML declaration not well-formed' in"},
        {"encoding with a blank", "<?xml version=\"1.0\" encoding=\"UTF 8\"?>\n" + body,
         "'XML declaration not well-formed' in"},
        {"declaration without a version", "<?xml encoding=\"UTF-8\"?>\n" + body, "'XML declaration not well-formed'"},
        {"declaration after a blank line", "\n" + declaration + body,
         "'XML or text declaration not at start of entity' in '<?xml version=\"1.0\" encoding=\"UTF-8\"?>' on line 2"},
        {"declaration after a comment", "<!-- first -->" + declaration + body,
         "'XML or text declaration not at start of entity'"},
        {"declaration inside the document", newsML("<?xml version=\"1.0\"?>"),
         "'XML or text declaration not at start of entity'"},
        // One DOCTYPE, before the document element.
        {"second DOCTYPE", declaration + "<!DOCTYPE NewsML>\n<!DOCTYPE NewsML>\n" + body,
         "'syntax error' in '<!DOCTYPE NewsML>' on line 3"},
        {"DOCTYPE after the document element", newsML("Words", "\n<!DOCTYPE NewsML>"), "'junk after document element'"},
    };
    const QString folder = testsupport::makeScratchFolder(QStringLiteral("malformed"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString path = folder + QStringLiteral("/item.xml");
        ASSERT_TRUE(testsupport::writeFile(path, c.document));
        // The log has to be redirected before the reader runs, since the reason for a refusal is
        // looked up only in this case's log.
        LogCapture log;
        cNewsML reader;
        EXPECT_FALSE(reader.LoadFromFile(path));
        EXPECT_EQ(reader.NewsItemCount, 0);
        EXPECT_TRUE(log.text().contains(QLatin1String(c.reason))) << log.text().toStdString();
        const QString text = QString::fromUtf8(c.document);
        // Only a document that survives the trip to QString and back can be given as text. The
        // lone byte E9 decodes to the replacement character and encodes to three other bytes, so
        // the invalid UTF-8 case is tried from the file alone; the fault would be gone from the
        // text.
        if (text.toUtf8() == c.document) {
            EXPECT_FALSE(reader.LoadFromXML(text));
            EXPECT_EQ(reader.NewsItemCount, 0);
        }
    }

    // The same documents without their faults read well; named references stay as written.
    cNewsML reader;
    // The predefined amp entity and the numeric reference are resolved to their characters, while
    // nbsp, which no DTD declares here, neither fails nor changes. The comment and line end after
    // the document element are allowed there, unlike the words and elements refused above.
    ASSERT_TRUE(reader.LoadFromXML(QString::fromUtf8(newsML("Fish &amp; chips &#x263A; &nbsp;", "<!-- end -->\n"))));
    EXPECT_EQ(reader.newsItem(1)->Title, QString::fromUtf8("Fish & chips \u263A &nbsp;"));

    LogCapture log;
    // D800 is one half of a surrogate pair and has no valid UTF-8 form, so it is put into the
    // QString directly instead of into the bytes.
    const QString lone = QString::fromUtf8(newsML("x")).replace(QLatin1Char('x'), QChar(0xD800));
    EXPECT_FALSE(reader.LoadFromXML(lone));
    EXPECT_TRUE(log.text().contains(QLatin1String("invalid character")));
}

TEST(NewsMLHostileInput, DeepNestingIsReadOrRefusedWithoutCrashing)
{
    // Deep enough that one call per level, in parsing, gathering text or freeing the tree, would
    // need 200000 stack frames at once.
    const int depth = 200000;
    {
        // The text of a deeply nested title is gathered without recursion.
        cNewsML reader;
        const QString title = nested(QStringLiteral("b"), depth, QStringLiteral("deep"));
        ASSERT_TRUE(reader.LoadFromXML(QStringLiteral("<newsItem standard=\"NewsML-G2\"><itemMeta><title>%1</title>"
                                                      "</itemMeta></newsItem>")
                                           .arg(title)));
        EXPECT_EQ(reader.newsItem(1)->Title, QStringLiteral("deep"));
    }
    {
        cNewsML reader;
        // The content item is spliced in behind the headline's NewsLines, inside the same
        // NewsComponent. The spans add nothing to the body: only the words at the bottom of the
        // nesting come out.
        ASSERT_TRUE(reader.LoadFromXML(QString::fromUtf8(newsML("Deep")).replace(
            QStringLiteral("</NewsLines>"),
            QStringLiteral("</NewsLines><ContentItem><MediaType FormalName=\"Text\"/><DataContent>%1</DataContent>"
                           "</ContentItem>")
                .arg(nested(QStringLiteral("span"), depth, QStringLiteral("words"))))));
        EXPECT_EQ(reader.newsItem(1)->Body, QStringLiteral("words"));
    }
    // A NITF body of nested paragraphs, each holding the markup of all inside it, grows with the square of
    // the depth: it stops at the text limit.
    {
        // Each paragraph's markup repeats the 7 tag characters of every paragraph inside it, so
        // the whole would come to about 7 * 200000 * 200000 / 2, or 140 thousand million
        // characters. The default limit of 50 * 1024 * 1024 has to stop this while the text is
        // being built, not afterwards.
        LogCapture log;
        cNewsML reader;
        EXPECT_FALSE(reader.LoadFromXML(g2Body(nested(QStringLiteral("p"), depth, QStringLiteral("x")))));
        EXPECT_EQ(reader.NewsItemCount, 0);
        EXPECT_TRUE(log.text().contains(QLatin1String("grows past the limit")));
    }
    // An XHTML body takes only the blocks that hold no other block: the innermost paragraph, once.
    {
        cNewsML reader;
        // The argument first closes the NITF block that g2Body() opened, adds an inlineXML with
        // the XHTML document, then opens a second NITF block for the template's own end tags to
        // close. Both NITF bodies stay empty, so the body has to come from the XHTML.
        ASSERT_TRUE(reader.LoadFromXML(g2Body(
            QStringLiteral("</body.content></body></nitf></inlineXML><inlineXML><html><body>%1"
                           "</body></html></inlineXML><inlineXML><nitf><body><body.content>")
                .arg(nested(QStringLiteral("p"), depth, QStringLiteral("x"))))));
        EXPECT_EQ(reader.newsItem(1)->Body, QStringLiteral("<p>x</p>\r\n"));
    }
}

TEST(NewsMLHostileInput, TextLimitComesFromItsSetting)
{
    // Each of these two checks builds a new reader, so the second one sees the number written in
    // between. The setting counts megabytes and the field holds the product: 2 becomes 2097152.
    EXPECT_EQ(cNewsML().textLimit, 50LL * 1024 * 1024);
    ASSERT_TRUE(platform::Registry::writeNumber(platform::Hive::Machine,
                                                QStringLiteral("Software\\Corvane\\Zephra News v4.5\\Capture"),
                                                QStringLiteral("NewsMLTextLimitMB"), 2));
    EXPECT_EQ(cNewsML().textLimit, 2LL * 1024 * 1024);

    // Each paragraph is 400 letters and 7 tag characters, and its CR LF makes 409, so the body
    // needs 1227. That lies between the two limits tried below: 1000 refuses it and 2000 lets it
    // through.
    const QString paragraphs = QStringLiteral("<p>%1</p>").arg(QString(400, QLatin1Char('w'))).repeated(3);
    cNewsML reader;
    reader.textLimit = 1000;
    EXPECT_FALSE(reader.LoadFromXML(g2Body(paragraphs)));
    // The same reader is used again: a refusal leaves no item behind, so the item at index 1 is
    // the one from this second reading.
    reader.textLimit = 2000;
    ASSERT_TRUE(reader.LoadFromXML(g2Body(paragraphs)));
    EXPECT_EQ(reader.newsItem(1)->Body.size(), 3 * (407 + 2));
}

TEST(NewsMLHostileInput, OnlyRegularFilesAreOpened)
{
    const QString folder = testsupport::makeScratchFolder(QStringLiteral("special"));
    const QString fifo = folder + QStringLiteral("/pipe.xml");
    // Opening a FIFO for reading normally waits until something writes to it, and /dev/zero never
    // comes to an end. A reader that simply opened and read its path would hang on the first and
    // fill memory on the second, so the kind of file has to be settled beforehand.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {fifo, QStringLiteral("/dev/zero"), folder}) {
        SCOPED_TRACE(path.toStdString());
        LogCapture log;
        cNewsML reader;
        EXPECT_FALSE(reader.LoadFromFile(path));
        EXPECT_TRUE(log.text().contains(QLatin1String("not a regular file")));
    }

    // A package whose item reference names the FIFO passes over it and reads the rest.
    const QString package = folder + QStringLiteral("/package.xml");
    ASSERT_TRUE(testsupport::writeFile(folder + QStringLiteral("/story.xml"), newsML("Story")));
    // The FIFO is named before the good story, so the story can only be read if the reader goes on
    // after refusing the first reference. Both names are relative to the package's folder.
    ASSERT_TRUE(testsupport::writeFile(
        package, "<newsMessage><itemSet><packageItem><groupSet><group>"
                 "<itemRef href=\"pipe.xml\" contenttype=\"application/nitf+xml\"/>"
                 "<itemRef href=\"story.xml\" contenttype=\"application/nitf+xml\"/>"
                 "</group></groupSet></packageItem></itemSet></newsMessage>"));
    LogCapture log;
    cNewsML reader;
    // The result is false for a package even when items were read from it, so the count and the
    // title show what was achieved.
    EXPECT_FALSE(reader.LoadFromFile(package));
    ASSERT_EQ(reader.NewsItemCount, 1);
    EXPECT_EQ(reader.newsItem(1)->Title, QStringLiteral("Story"));
    EXPECT_TRUE(log.text().contains(QLatin1String("not a regular file")));
}
