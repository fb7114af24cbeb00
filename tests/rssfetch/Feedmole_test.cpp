// The real RSS fetcher against feeds served on 127.0.0.1, posting to a message window of the test.
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "TestHome.h"
#include "common/ParameterText.h"
#include "EventWait.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/registry/Registry.h"
#include "shared/CopyDataMessage.h"
#include "shared/FeedDates.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimeZone>

namespace {

const QByteArray kRss2 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:media=\"http://search.yahoo.com/mrss/\">"
    "<channel><title>Wire</title><pubDate>Tue, 30 Apr 2024 10:00:00 GMT</pubDate>"
    "<item><title>Minister\xe2\x80\x99s \xe2\x80\x9c" "final\xe2\x80\x9d word</title><link>http://news.example/1</link>"
    "<description>Fish &amp;amp; Chips &amp;quot;</description><pubDate>Thu, 02 May 2024 10:00:00 GMT</pubDate>"
    "<media:thumbnail url=\"IMAGE\" width=\"100\" height=\"80\"/>"
    "<enclosure type=\"audio/mpeg\" url=\"AUDIO\"/></item>"
    "<item><title>weekday-less</title><pubDate>02 May 2024 06:00:00 EDT</pubDate></item>"
    "<item><title>old</title><pubDate>Tue, 30 Apr 2024 09:00:00 GMT</pubDate></item>"
    "<item><title>undated</title></item>"
    "</channel></rss>";

const QByteArray kRss1 =
    "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
    "xmlns=\"http://purl.org/rss/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
    "<channel><title>Wire</title></channel>"
    "<item><title>rdf new</title><link>http://news.example/r1</link><dc:date>2024-05-02T10:00:00Z</dc:date></item>"
    "<item><title>rdf old</title><dc:date>2024-04-01T10:00:00Z</dc:date></item>"
    "</rdf:RDF>";

struct FetchRun
{
    QStringList messages;
    QList<qint64> arrivals;   // milliseconds from the start of the run to each message
    QString log;
    QStringList leftInTemp;
};

QString allText(const QString &folder)
{
    QString text;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        text += QString::fromUtf8(testsupport::readFile(it.next()));
    return text;
}

class FeedmoleProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
        m_served = testsupport::makeScratchFolder("web");
        m_http = testsupport::startWebServer(m_served);
        ASSERT_NE(m_http->port(), 0) << m_http->errors().toStdString();
        QByteArray rss2 = kRss2;
        rss2.replace("IMAGE", address("/pic.jpg").toUtf8()).replace("AUDIO", "http://cdn.example/clip.mp3");
        ASSERT_TRUE(testsupport::writeFile(m_served + "/rss2.xml", rss2));
        ASSERT_TRUE(testsupport::writeFile(m_served + "/rss1.rdf", kRss1));
        ASSERT_TRUE(testsupport::writeFile(m_served + "/broken.xml", "<rss><channel><item><title>x</item>"));
        m_since = FeedDateText(QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()));
    }

    QString address(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_http->port()).arg(path); }

    // Runs the fetcher to its end (bounded), serving the test's window meanwhile.
    FetchRun fetch(const QStringList &arguments, const QString &feedAddressInEnvironment = {})
    {
        platform::MessageWindow window;
        FetchRun run;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&window, &platform::MessageWindow::copyDataReceived,
                         [&run, &clock](const platform::CopyDataRecord &record, qint32, qint32 &) {
                             run.messages << GetCopyDataString(record);
                             run.arrivals << clock.elapsed();
                         });
        const QString temp = testsupport::makeScratchFolder("tmp" + QString::number(++m_runs));
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", temp);
        if (!feedAddressInEnvironment.isEmpty())
            environment.insert(kFeedAddressVariable, feedAddressInEnvironment);
        program.setProcessEnvironment(environment);
        QStringList withWindow = arguments;
        withWindow.replaceInStrings("HANDLE", QString::number(window.handle()));
        program.start(QCoreApplication::applicationDirPath() + "/Feedmole", withWindow);
        EXPECT_TRUE(program.waitForStarted(10000));
        const QDeadlineTimer deadline(30000);
        while (program.state() != QProcess::NotRunning && !deadline.hasExpired())
            testsupport::waitEvents(20);
        EXPECT_EQ(program.state(), QProcess::NotRunning);
        EXPECT_EQ(program.exitCode(), 0);
        run.log = allText(testsupport::homeDir() + "/DebugFiles");
        run.leftInTemp = QDir(temp).entryList(QDir::Files);
        return run;
    }

    QString m_served;
    QString m_since;
    int m_runs = 0;
    std::unique_ptr<testsupport::LoopbackServer> m_http;
};

QStringList titlesOf(const QStringList &messages)
{
    QStringList titles;
    for (const QString &message : messages)
        titles << GetParameterValue(message, "Title");
    return titles;
}

TEST_F(FeedmoleProgramTest, SendsExactlyTheNewerItems)
{
    struct Case
    {
        const char *name;
        QString url;
        QStringList titles;
        const char *logged;
    };
    const Case cases[] = {
        {"RSS 2.0", address("/rss2.xml"), {"Minister's {0x22}final{0x22} word", "weekday-less"}, "Parsed 2 items out of 4"},
        {"RSS 1.0", address("/rss1.rdf"), {"rdf new"}, "Parsed 1 items out of 2"},
        {"a malformed feed", address("/broken.xml"), {}, "Your XML Document failed to load"},
        {"a missing feed", address("/none.xml"), {}, "Error downloading RSS Feed : "},
        {"an address without a scheme", address("/rss1.rdf").mid(7), {"rdf new"}, "Finish downloading RSS Feed : http://"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const FetchRun run = fetch({"/DEBUG=MAX", "/HWND=HANDLE", "/MAXIMAGEWIDTH=0", "/MAXIMAGEHEIGHT=0",
                               "/URL=\"" + row.url + "\"", "/SINCE=\"" + m_since + "\""});
        EXPECT_EQ(titlesOf(run.messages), row.titles);
        EXPECT_TRUE(run.log.contains(row.logged)) << run.log.toStdString();
        EXPECT_TRUE(run.leftInTemp.isEmpty()) << run.leftInTemp.join(' ').toStdString();
    }
}

TEST_F(FeedmoleProgramTest, AnItemMessageCarriesThePairs)
{
    const FetchRun run = fetch({"/hwnd=HANDLE", "/url=" + address("/rss2.xml"), "/since=" + m_since});
    ASSERT_EQ(run.messages.size(), 2);
    const QString first = run.messages.first();
    EXPECT_EQ(first, "Reference=2 Success=-1 CreateDate=2024-05-02T10:00:00Z "
                     "Title=\"Minister's {0x22}final{0x22} word\" Author=" + address("/rss2.xml")
                         + " Body=\"Fish & Chips &quot;\" Description= Hyperlink=http://news.example/1 URL="
                         + address("/rss2.xml") + " Images=" + address("/pic.jpg") + "| Audio=http://cdn.example/clip.mp3");
    EXPECT_EQ(GetParameterValue(run.messages.at(1), "CreateDate"), "2024-05-02T10:00:00Z");
}

// Any delay above 0 pauses a quarter of a second after each item, whatever its number; the items all go,
// in order, and the run ends after the last.
TEST_F(FeedmoleProgramTest, ADelayPausesAQuarterSecondAfterEachItem)
{
    for (const char *delay : {"1", "5000"}) {
        SCOPED_TRACE(delay);
        const FetchRun run = fetch({"/DEBUG=MAX", "/HWND=HANDLE", "/URL=" + address("/rss2.xml"), "/SINCE=" + m_since,
                                    QStringLiteral("/DELAYMS=") + delay});
        ASSERT_EQ(titlesOf(run.messages), (QStringList{"Minister's {0x22}final{0x22} word", "weekday-less"}));
        // A lower bound only: a loaded machine may take longer, never less.
        EXPECT_GE(run.arrivals.at(1) - run.arrivals.at(0), 240);
        EXPECT_TRUE(run.log.contains("Finish downloading RSS Feed : ")) << run.log.toStdString();
    }
    const FetchRun undelayed = fetch({"/HWND=HANDLE", "/URL=" + address("/rss2.xml"), "/SINCE=" + m_since, "/DELAYMS=0"});
    EXPECT_EQ(undelayed.messages.size(), 2);
}

// The login is the fetch's alone: no field of an item carries it, the feed is named without it (the
// capture program gives it back to media on the feed's host).
TEST_F(FeedmoleProgramTest, AFeedLoginComesThroughTheEnvironmentAndIsInNoItem)
{
    const QString login = QStringLiteral("http://reader:f33d-pw@127.0.0.1:%1/rss2.xml").arg(m_http->port());
    const FetchRun run = fetch({"/DEBUG=MAX", "/HWND=HANDLE", "/SINCE=" + m_since}, login);
    ASSERT_EQ(run.messages.size(), 2);
    for (const QString &message : run.messages) {
        EXPECT_FALSE(message.contains("f33d-pw")) << message.toStdString();
        EXPECT_FALSE(message.contains("reader")) << message.toStdString();
        EXPECT_EQ(GetParameterValue(message, "URL"), address("/rss2.xml"));
        EXPECT_EQ(GetParameterValue(message, "Author"), address("/rss2.xml"));
    }
    EXPECT_EQ(GetParameterValue(run.messages.first(), "Images"), address("/pic.jpg") + "|");
    EXPECT_EQ(GetParameterValue(run.messages.first(), "Audio"), "http://cdn.example/clip.mp3");
    EXPECT_FALSE(run.log.contains("f33d-pw"));
    EXPECT_FALSE(run.log.contains("reader"));
}

TEST_F(FeedmoleProgramTest, ATitleNestedAHundredThousandDeepIsReadAndTheFeedGoesOn)
{
    const int depth = 100000;
    QByteArray feed = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Wire</title><item><title>deep ";
    feed += QByteArray("<b>").repeated(depth) + "down" + QByteArray("</b>").repeated(depth);
    feed += "</title><pubDate>Thu, 02 May 2024 10:00:00 GMT</pubDate></item>"
            "<item><title>next</title><pubDate>Thu, 02 May 2024 11:00:00 GMT</pubDate></item></channel></rss>";
    ASSERT_TRUE(testsupport::writeFile(m_served + "/deep.xml", feed));
    const FetchRun run = fetch({"/HWND=HANDLE", "/URL=" + address("/deep.xml"), "/SINCE=" + m_since});
    EXPECT_EQ(titlesOf(run.messages), QStringList({"deep down", "next"}));
}

// A server that sends a feed's beginning and then items without end (/endless), or announces a terabyte
// (/huge): the fetch stops at the limit, nothing is sent and no partial file stays.
const char *kHostileFeedServer = R"(
import http.server, socketserver
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        if self.path == "/huge":
            self.send_header("Content-Length", str(10 ** 12))
        self.end_headers()
        item = b"<item><title>more</title><pubDate>Thu, 02 May 2024 10:00:00 GMT</pubDate></item>" * 500
        try:
            self.wfile.write(b"<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>W</title>")
            while True:
                self.wfile.write(item)
        except OSError:
            pass
    def log_message(self, *args):
        pass
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

TEST_F(FeedmoleProgramTest, AFeedPastTheSizeLimitIsGivenUpAndLeavesNothing)
{
    ASSERT_TRUE(platform::Registry::writeNumber(platform::Hive::Machine, "SOFTWARE\\Quensor\\Utils\\Feedmole",
                                                "MaxDownloadMB", 1));
    testsupport::LoopbackServer hostile({"-u", "-c", QString::fromUtf8(kHostileFeedServer)}, "^(\\d+)");
    ASSERT_NE(hostile.port(), 0) << hostile.errors().toStdString();
    for (const char *path : {"/endless", "/huge"}) {
        SCOPED_TRACE(path);
        const FetchRun run = fetch({"/DEBUG", "/HWND=HANDLE", "/SINCE=" + m_since,
                                    QStringLiteral("/URL=http://127.0.0.1:%1%2").arg(hostile.port()).arg(path)});
        EXPECT_TRUE(run.messages.isEmpty());
        EXPECT_TRUE(run.leftInTemp.isEmpty()) << run.leftInTemp.join(' ').toStdString();
        EXPECT_TRUE(run.log.contains("The resource is larger than the download limit of 1048576 bytes"))
            << run.log.right(2000).toStdString();
    }
    // A feed below the limit still comes.
    EXPECT_EQ(fetch({"/HWND=HANDLE", "/URL=" + address("/rss1.rdf"), "/SINCE=" + m_since}).messages.size(), 1);
}

TEST_F(FeedmoleProgramTest, MissingSwitchesEndTheRunWithALogLine)
{
    struct Case
    {
        QStringList arguments;
        const char *logged;
    };
    const Case cases[] = {
        {{"/DEBUG", "/URL=" + address("/rss2.xml")}, "No destination hwnd specified"},
        {{"/DEBUG", "/HWND=HANDLE", "/URL=\"  \""}, "No RSS URL specified"},
        {{"/DEBUG", "/HWND=HANDLE"}, "No RSS URL specified"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.logged);
        const FetchRun run = fetch(row.arguments);
        EXPECT_TRUE(run.messages.isEmpty());
        EXPECT_TRUE(run.log.contains(row.logged));
        EXPECT_FALSE(run.log.contains("Start downloading RSS Feed"));
    }
}

} // namespace
