// The program's Twitter and RSS capture on each news database engine: the RSS cart rules, the message
// dispatch, items and download results filed, the real RSS fetcher and web downloader against feeds
// served on 127.0.0.1, and a stand-in Twitter program whose tweets are filed with their images. The
// program object runs without a window, but for the cases of what the main window shows of it (the recent
// list, the status bar and its lamps, the subscriptions command).
#include <gtest/gtest.h>

#include "../../newsdb/NewsDbTestSupport.h"
#include "../CaptureProgramRun.h"
#include "../PlayoutCarts.h"
#include "ScratchDatabase.h"

#include "../sources/LargeStoryPeers.h"
#include "../sources/StandInDownloader.h"
#include "ChildProgram.h"
#include "EventLoopWatchdog.h"
#include "FrameTestSupport.h"
#include "LoopbackServer.h"
#include "SmtpSink.h"
#include "capture/frame/StorySpool.h"
#include "capture/frame/cSettings.h"
#include "common/ParameterText.h"
#include "common/SystemFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"
#include "newsmodel/cTwitterRSSFeed.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "ScriptedPrompter.h"
#include "platform/sql/DbConnection.h"
#include "shared/FeedDates.h"
#include "tests/audio/AudioTestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimeZone>

#include <algorithm>
#include <iostream>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using platform::Hive;
using platform::Registry;

namespace {

const QString kCaptureKey = "Software\\Corvane\\Zephra News v4.5\\Capture";
const QString kChirpmoleKey = "Software\\Corvane\\Utils\\Chirpmole v4.5";

// Gives the shared helper a default of 20 seconds. Cases that wait for the real fetcher pass 40
// seconds, and those that save a large item pass 60 or 120. The condition is asked again and
// again, so it must be harmless to repeat.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    return testsupport::waitUntil(condition, timeoutMs);
}

// A whole hour in UTC. Expected times are built with this and compared after toUTC(), so the
// checks hold whatever time zone the machine is set to.
QDateTime utc(int year, int month, int day, int hour)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone::utc());
}

// The capture program started on the embedded news database or on the server's scratch one, without a
// window (TwitterRSSWindowTest: with its main window).
class TwitterRSSTest : public ::testing::TestWithParam<testsupport::Engine>
{
protected:
    // Asked from startProgram and stopProgram, which first run in SetUp. By then the object is
    // fully built, so the override in TwitterRSSWindowTest is the one that answers; from a
    // constructor it would not be.
    virtual bool withWindow() const { return false; }

    // Starts one of the two runners and points program, and with a window also main, at what it
    // started. Cases call it again for a restart, so both pointers are set anew each time, and
    // anything a case took from the old program has to be fetched again.
    bool startProgram()
    {
        if (!withWindow()) {
            if (!m_headless.start({"/DEBUG=MAX"}))
                return false;
            program = &m_headless.program();
            return true;
        }
        if (!m_window.start({"/DEBUG=MAX"}))
            return false;
        main = &m_window.main();
        program = &main->Program();
        return true;
    }

    // Stops the same runner that startProgram used. It leaves program and main as they were, so a
    // case must not follow them until the next startProgram; what is needed in between, such as
    // the spool folder's path, is taken before the stop.
    bool stopProgram() { return withWindow() ? m_window.stop() : m_headless.stop(); }

    // The order matters: the environment, the retry time and the scratch database are ready before
    // the program starts, because the program opens that database and starts children with that
    // environment.
    void SetUp() override
    {
        for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
        testsupport::prompts().clear();
        capturetest::shortenSpoolRetry();
        m_scratch = capturetest::stationScratch(GetParam());
        if (capturetest::stationNewsDatabase(*m_scratch).isEmpty())
            return;
        ASSERT_TRUE(startProgram());
        // Cleared a second time, so that a box shown during the start does not count in cases that
        // compare the exact list of boxes.
        testsupport::prompts().clear();
        // A new database holds its welcome story: only stories after it count.
        auto rows = news().ADOConnection()->query("SELECT MAX([reference]) FROM [Stories]", {});
        // MAX over an empty table is null, which toInt() turns into 0, so then every story counts.
        // The value is not read again on a restart, so stories filed before and after one are
        // counted together.
        m_lastBefore = rows && !rows->eof() ? rows->value(0).toInt() : 0;
    }

    static QString debugLog() { return capturetest::debugLog(); }

    // Asks the program each time instead of keeping a reference, so after a restart it gives the
    // new program's database object.
    cNewsDB &news() { return *program->NewsDatabase(); }
    PlaySysAudio &audio() { return *news().PlayoutSysAudio(); }

    // Saves a subscription straight to the database, with no window involved. Without a valid
    // lastRetrieval the feed counts as never retrieved. The ASSERT inside ends this function
    // alone; a case that must stop on a failed save wraps the call in ASSERT_NO_FATAL_FAILURE.
    void subscribe(enCaptureFeedType type, const QString &source, qint32 category, const QDateTime &lastRetrieval = {})
    {
        cTwitterRSSFeed feed;
        feed.SetFeedType(type);
        feed.SetSource(source);
        feed.SetCategory(category);
        feed.SetPriority(2);
        // The feed object is given local time, so a UTC value is converted first. utc(2024, 5, 1,
        // 10) is thus stored as the same moment, and the cases get 10:00 back with toUTC().
        feed.SetLastRetrieval(lastRetrieval.isValid() ? lastRetrieval.toLocalTime() : cNewsDB::NeverRetrieved());
        ASSERT_TRUE(news().SaveFeedSettings(&feed));
    }

    // Reads the row anew on each call, so it shows what was stored and not what the program holds
    // in memory. The source is matched as the row has it, with any scheme and login; null means
    // there is no such row.
    std::shared_ptr<cTwitterRSSFeed> subscription(const QString &source)
    {
        auto rows = news().ADOConnection()->query("SELECT [reference] FROM [TwitterRSSFeeds] WHERE [source]=?", {source});
        return rows && !rows->eof() ? news().GetFeedSettings(rows->value(0).toInt()) : nullptr;
    }

    // The stories filed, by title.
    std::map<QString, std::shared_ptr<cNewsStory>> stories()
    {
        // Two stories with one title share an entry and the later reference wins, so duplicates
        // have to be counted with storiesTitled. Reading a missing title with [] adds a null entry
        // to the caller's copy, which is why cases check the size first and then test the pointer.
        std::map<QString, std::shared_ptr<cNewsStory>> byTitle;
        auto rows = news().ADOConnection()->query("SELECT [reference] FROM [Stories] WHERE [reference] > ? ORDER BY [reference]",
                                                  {m_lastBefore});
        for (; rows && !rows->eof(); rows->moveNext()) {
            // A reference whose story cannot be loaded is left out, so a case sees it as missing
            // and gets no null entry.
            if (std::shared_ptr<cNewsStory> story = news().GetStory(rows->value(0).toInt()))
                byTitle[story->Title()] = story;
        }
        return byTitle;
    }

    // Reads the link table itself, so it shows links made after a story object was loaded. The
    // carts come as text in order of their position, ready to compare with a QStringList.
    QStringList linkedCarts(qint32 story)
    {
        QStringList ids;
        auto rows = news().ADOConnection()->query(
            "SELECT HDReference FROM StoriesAudio WHERE StoryReference=? ORDER BY Position", {story});
        for (; rows && !rows->eof(); rows->moveNext())
            ids << rows->value(0).toString();
        return ids;
    }

    // Writes the range to the database settings and then has the program load them; without that
    // last step it would go on with the range it read earlier. An empty text stands for a setting
    // that was not made. captureEnd matters when the RSS range is empty: with 5, the next RSS cart
    // is 6.
    void setRSSRange(const QString &start, const QString &end, const QString &last, qint32 captureEnd = 0)
    {
        cNewsDBSettings &settings = *news().Settings();
        settings.SetCaptureAudioRangeEnd(captureEnd);
        settings.SetDatabaseSetting("RSSCartRangeStart", QString(), start);
        settings.SetDatabaseSetting("RSSCartRangeEnd", QString(), end);
        settings.SetDatabaseSetting("RSSLastCapturedCart", QString(), last);
        program->LoadDatabaseSettings();
    }

    // Puts audio of the given length into a cart. The clearing cases pass -1 to get a cart of
    // negative length, which the clearing ahead has to leave alone.
    void occupy(qint32 cart, float length = 1) { capturetest::occupyCart(audio(), cart, length); }

    // Carts 1 to 30 emptied, then the given ones filled.
    void fillCarts(const std::vector<qint32> &full, const std::vector<qint32> &negative = {})
    {
        // Thirty carts cover the range 11 to 20 used by the cases and its neighbours 10 and 21, so
        // nothing is left over from the table row before. Anything a case wants beside the range
        // has to be occupied after this call.
        for (qint32 cart = 1; cart <= 30; ++cart)
            audio().EraseCart(cart, PlaySysAudio::aoSilent | PlaySysAudio::aoNoNotify);
        for (qint32 cart : full)
            ASSERT_NO_FATAL_FAILURE(occupy(cart));
        for (qint32 cart : negative)
            ASSERT_NO_FATAL_FAILURE(occupy(cart, -1));
    }

    // Looks at cart 0 as well, although fillCarts does not touch it, so audio that wrongly landed
    // in cart 0 would show in the comparison.
    std::set<qint32> occupiedCarts()
    {
        std::set<qint32> carts;
        for (qint32 cart = 0; cart <= 30; ++cart) {
            if (audio().GetMediaItem(QString::number(cart)))
                carts.insert(cart);
        }
        return carts;
    }

    // Sends text to the program's message window, the way the fetcher, the downloader and the
    // Twitter program report to it. The message has been handled when this returns, so cases check
    // stories and log on the next line without waiting.
    void send(const QString &text) { SendCopyData(program->MessageHandle(), QString(), text, 0); }

    // The stand-in Twitter program where the capture program starts it from; its folder.
    QString installTwitterStandIn()
    {
        const QString folder = testsupport::makeScratchFolder("Chirpmole");
        if (!QFile::copy(QCoreApplication::applicationDirPath() + "/quensor_chirpmole_standin", folder + "/Chirpmole"))
            return {};
        QFile(folder + "/Chirpmole").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Registry::writeText(Hive::Machine, kChirpmoleKey, "AppLocation", folder);
        return folder;
    }

    // Empty lines are dropped, so the newline at the end of a log adds no line: "a\nb\n" gives
    // two. Cases poll this while another process is still writing the file.
    static QStringList linesOf(const QString &path)
    {
        return QString::fromUtf8(testsupport::readFile(path)).split('\n', Qt::SkipEmptyParts);
    }

    // Declared first, so it goes last: after the program has closed the database.
    std::unique_ptr<testsupport::ScratchDatabase> m_scratch;
    newsdbtest::InputBoxAnswerer m_answerer;
    // A case uses one of these two runners, chosen by withWindow(). Members are destroyed in
    // reverse order, so both are gone before m_scratch takes the database away.
    capturetest::CaptureProgram m_window;
    capturetest::HeadlessProgram m_headless;
    frmMain *main = nullptr;   // none without the window
    cCaptureProgram *program = nullptr;
    // The highest story reference before the case began; stories() takes those above it.
    qint32 m_lastBefore = 0;
};

// The body of the large feed item: the feed, its markup and the small item stay within the feed limit.
constexpr qsizetype kLargeItemBytes = 24 * 1024 * 1024;

// A feed of one item whose body is saved apart (paragraphs near the feed limit), then small ones ("small
// item", "small item 2", ...), on the test's web server; the feed's address. largeItemMore goes into the
// large item (its enclosure).
QString serveLargeFeed(const QString &served, const QString &host, const QByteArray &largeItemMore = {},
                       int smallItems = 1)
{
    // The small items are dated from 11:00 on, a minute apart, so item 1 is at 11:00 and item 3 at
    // 11:02, all after the large item at 10:00. The minute is a single digit behind "11:0", so
    // smallItems may be 10 at most.
    QByteArray small;
    for (int item = 1; item <= smallItems; ++item) {
        // The first item has no number in its title or link: "small item" and /small, then "small
        // item 2" and /small2.
        const QByteArray number = item == 1 ? QByteArray() : QByteArray::number(item);
        small += "<item><title>small item" + (number.isEmpty() ? QByteArray() : " " + number) + "</title><link>"
                 "http://news.example/small" + number + "</link><description>The council met.</description>"
                 "<pubDate>Thu, 02 May 2024 11:0" + QByteArray::number(item - 1) + ":00 GMT</pubDate></item>";
    }
    // Each line gains eight characters, "<p>", "</p>" and the newline, which makes up for the line
    // ends taken off. The cases count on a filed body of at least kLargeItemBytes. Inside CDATA
    // the markup needs no escaping.
    QByteArray body;
    for (const QByteArray &line : capturetest::largeStoryText("").left(kLargeItemBytes).split('\n'))
        body += "<p>" + line.trimmed() + "</p>\n";
    const bool written = testsupport::writeFile(
        served + "/large.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Large</title>"
        "<item><title>large item</title><link>http://news.example/large</link><description><![CDATA[" + body
            + "]]></description><pubDate>Thu, 02 May 2024 10:00:00 GMT</pubDate>" + largeItemMore + "</item>"
            + small + "</channel></rss>");
    // An empty address tells the caller that the file was not written; ready() and the audio case
    // check for it.
    return written ? host + "/large.xml" : QString();
}

// The large feed served on loopback, polled with a stand-in downloader (so the poll starts no downloader of
// its own); both live as long as this. On PostgreSQL the large item's insert into the database is held
// until the case lets holder go.
struct ServedLargeFeed
{
    // The hold is asked for first, so the large insert is already blocked when a case polls the
    // feed. Port 0 means the server did not start; the address then stays empty and ready()
    // reports it.
    ServedLargeFeed(const QString &database, testsupport::Engine engine, int smallItems = 1)
        : held(capturetest::holdLargeInserts(holder, database, engine))
        , http(testsupport::startWebServer(served))
        , address(http->port() != 0
                      ? serveLargeFeed(served, QStringLiteral("127.0.0.1:%1").arg(http->port()), {}, smallItems)
                      : QString())
    {
    }
    // To be asserted before subscribing. Without the hold a case would race the save, without the
    // downloader the poll would start a real one, and without an address there is nothing to poll.
    bool ready() const { return held && downloader.ready() && !address.isEmpty(); }
    std::string errors() const
    {
        return (held ? std::string() : std::string("the large insert is not held; ")) + http->errors().toStdString();
    }

    // Members are initialised in the order they are declared here, and that order is needed: held
    // uses holder, http serves the folder named by served, and address needs both the folder and
    // the port. The order in the constructor's list does not change this.
    platform::DbConnection holder;
    const bool held;
    StandInDownloader downloader;
    const QString served = testsupport::makeScratchFolder("large");
    const std::unique_ptr<testsupport::LoopbackServer> http;
    const QString address;
};

// The real web downloader, started as the program would find it running.
void startPagewick(QProcess &pagewick)
{
    // The downloader's error output is passed on to the test's own, so a failing run shows what it
    // said.
    pagewick.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pagewick.start(QCoreApplication::applicationDirPath() + "/QNPagewick4", {"/NoMinimise"});
    ASSERT_TRUE(pagewick.waitForStarted(10000));
    // A started process is not enough. The program looks for the downloader by its window title,
    // so a poll before the window exists would start a second one. Callers set their scope guard
    // before this call, so the process is stopped even when this step fails.
    ASSERT_TRUE(waitUntil([] { return platform::findWindow("Quensor Pagewick v4") != 0; }));
}

// The same helpers with the main window behind them. Cases that read main belong here; under
// TwitterRSSTest that pointer is null.
class TwitterRSSWindowTest : public TwitterRSSTest
{
protected:
    bool withWindow() const override { return true; }
};

// Both ends are included: carts(12, 20) gives nine carts, 12 to 20.
std::vector<qint32> carts(qint32 from, qint32 to)
{
    std::vector<qint32> list;
    for (qint32 cart = from; cart <= to; ++cart)
        list.push_back(cart);
    return list;
}

TEST_P(TwitterRSSTest, RSSCartChoiceKeepsToTheRange)
{
    struct Case
    {
        const char *name;
        QString start, end, last;
        qint32 captureEnd;
        std::vector<qint32> full;
        qint32 expected;
    };
    // The search starts behind the last cart and wraps at the end. With 13 last and 11 to 14 full
    // it passes 14 and takes 15; with 16 last and 12 to 20 full it finds nothing up to 20 and
    // comes round to 11. With the whole range full, 14 is taken and emptied. A last cart of 25
    // counts as the range's end, so the next one is 11.
    const Case cases[] = {
        {"free after the last", "11", "20", "13", 0, {11, 12, 13, 14}, 15},
        {"none after the last, free before it", "11", "20", "16", 0, carts(12, 20), 11},
        {"the last at the end wraps to the start", "11", "20", "20", 0, {}, 11},
        {"no free cart: the first after the last is erased", "11", "20", "13", 0, carts(11, 20), 14},
        {"the last below the range starts at the start", "11", "20", "3", 0, {}, 11},
        {"the last above the range is brought back", "11", "20", "25", 0, carts(11, 20), 11},
        {"a range of 0 to 0 gives none", "0", "0", "", 0, {}, 0},
        {"a range starting at cart 0 gives none", "0", "10", "", 0, {}, 0},
        {"no range and no capture range: none", "", "", "", 0, {}, 0},
        {"no range beside a capture range: the hundred after it", "", "", "", 5, {}, 6},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(fillCarts(row.full));
        // Filled after fillCarts, which would empty them again. In the last row the range begins
        // at 6, so carts 10 and 21 lie inside it, but cart 6 is free and comes first.
        occupy(21);   // carts beside the range, never to be touched
        occupy(10);
        setRSSRange(row.start, row.end, row.last, row.captureEnd);
        // Taken after the range is set and just before the call, so a difference can come only
        // from choosing the cart.
        std::set<qint32> before = occupiedCarts();
        EXPECT_EQ(program->RSSAudio_GetNextRecordCartNumber(), row.expected);
        std::set<qint32> after = occupiedCarts();
        // Only the chosen cart may have been erased.
        before.erase(row.expected);
        after.erase(row.expected);
        EXPECT_EQ(after, before);
    }
    // The log is read once for all the rows; the line comes from those that have no usable range.
    EXPECT_TRUE(debugLog().contains("No RSS cart range set"));
}

TEST_P(TwitterRSSTest, RSSClearingAheadClearsThePositionsAheadAndSparesTheChosenCart)
{
    struct Case
    {
        const char *name;
        qint32 from, count;
        std::vector<qint32> negative;
        std::set<qint32> left;   // occupied afterwards, carts 10 and 21 beside the range included
        std::vector<qint32> empty = {};
    };
    // Worked on carts 11 to 20: from 19, ten positions are 19, 20 and then 11 to 18, but 18, the
    // cart just before the start, is spared, so 18 is left with the neighbours 10 and 21. From 15,
    // three positions are 15, 16 and 17. From 0, two positions are 11 and 12. Empty carts use up
    // positions too: with 15 to 20 empty, three positions reach no full cart and 11 to 14 stay.
    const Case cases[] = {
        {"near the end it goes on at the start and spares the cart before", 19, 10, {}, {10, 18, 21}},
        {"a cart of negative length stays", 19, 10, {12}, {10, 12, 18, 21}},
        {"it clears as many positions as asked", 15, 3, {}, {10, 11, 12, 13, 14, 18, 19, 20, 21}},
        {"0 starts at the range start", 0, 2, {}, {10, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
        {"empty positions ahead count: the carts behind stay", 15, 3, {}, {10, 11, 12, 13, 14, 21},
         carts(15, 20)},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<qint32> full = carts(10, 21);
        // Takes the carts that are to be empty or of negative length out of the full list, as
        // fillCarts would otherwise first fill them with ordinary audio.
        std::erase_if(full, [&](qint32 cart) {
            return std::count(row.negative.begin(), row.negative.end(), cart)
                   || std::count(row.empty.begin(), row.empty.end(), cart);
        });
        ASSERT_NO_FATAL_FAILURE(fillCarts(full, row.negative));
        setRSSRange("11", "20", "17");
        program->RSSAudio_AutoErase(row.from, row.count);
        EXPECT_EQ(occupiedCarts(), row.left);
    }
}

TEST_P(TwitterRSSTest, MessagesOutsideTheDispatchTableFileNothing)
{
    const QString tweet = " DataType=Tweet ScreenName=desk TweetID=5 DatePosted=2024-05-02T10:00:00Z TweetText=hello";
    // Reference and DataType are compared as exact text: "01" is not "1", and "tweet" is not
    // "Tweet". An unknown number, an empty text and blanks are passed over as well.
    const QStringList ignored{"Reference=01" + tweet, "Reference=1 DataType=tweet ScreenName=desk TweetText=hello",
                              "Reference=9 Title=x", "", "   "};
    for (const QString &text : ignored)
        send(text);
    EXPECT_TRUE(stories().empty());
    // The same tweet with the right reference is filed, which shows that the first text above was
    // refused for its "01" and not for its content.
    send("Reference=1" + tweet);
    EXPECT_EQ(stories().size(), 1u);
}

TEST_P(TwitterRSSWindowTest, AnItemIsFiledItsFilesRequestedAndTheFeedMovedOn)
{
    // Has to be there before the first item is sent: the program then finds a downloader running
    // and hands it the requests, which the case reads back later.
    StandInDownloader downloader;
    ASSERT_TRUE(downloader.ready());
    subscribe(enRSS, "127.0.0.1:9/feed.xml", 0, utc(2024, 5, 1, 10));
    setRSSRange("11", "20", "");
    ASSERT_NO_FATAL_FAILURE(fillCarts({}));
    program->CheckRSSFeeds();   // the fetcher finds nothing on port 9; the poll list is loaded
    ASSERT_EQ(program->PolledRSSFeeds().size(), 1u);
    // The poll list keeps the time as UTC text in ISO form, so it is compared as a string.
    EXPECT_EQ(program->PolledRSSFeeds()[0].lastRetrieval, "2024-05-01T10:00:00Z");

    struct Item
    {
        const char *title;
        const char *date;
        const char *url;
        QString images;
        QString audio;
    };
    // The first item shows several rules at once. "{0x22}" becomes a quotation mark while "{22}"
    // stays as it is. The image list is split at "|" with empty parts skipped, and of its three
    // addresses the gopher one is refused. The other items have a date before the first one's, a
    // date that cannot be read, and an https address.
    const Item items[] = {
        {"{0x22}Fish{0x22} & {22}chips", "2024-05-03T10:00:00Z", "http://127.0.0.1:9/feed.xml",
         "https://img.example/a.jpg||ftp://img.example/b.png|gopher://img.example/c.gif|", "http://cdn.example/d.wav"},
        {"earlier", "2024-05-02T10:00:00Z", "http://127.0.0.1:9/feed.xml", {}, {}},
        {"unreadable date", "yesterday", "https://127.0.0.1:9/feed.xml", {}, {}},
        {"secure feed", "2024-05-04T10:00:00Z", "https://127.0.0.1:9/feed.xml", {}, {}},
    };
    for (const Item &item : items) {
        // AddParameter is used instead of joining text by hand, because titles, bodies and image
        // lists hold blanks and signs that must come out of the message as one value.
        QString message = GeneralFunctions::AddParameter("Reference=2 Success=-1", "CreateDate", item.date);
        message = GeneralFunctions::AddParameter(message, "Title", item.title);
        message = GeneralFunctions::AddParameter(message, "Author", "Desk Editor");
        message = GeneralFunctions::AddParameter(message, "Body", "a < b");
        message = GeneralFunctions::AddParameter(message, "URL", item.url);
        message = GeneralFunctions::AddParameter(message, "Images", item.images);
        message = GeneralFunctions::AddParameter(message, "Audio", item.audio);
        send(message);
    }
    auto filed = stories();
    ASSERT_EQ(filed.size(), 4u);
    ASSERT_TRUE(filed["unreadable date"]);
    EXPECT_GT(filed["unreadable date"]->Created(), QDateTime::currentDateTime().addSecs(-120)) << "filed as received";
    const std::shared_ptr<cNewsStory> story = filed["\"Fish\" & {22}chips"];
    ASSERT_TRUE(story);
    // The subscription was saved with category 0, so the story goes to the general RSS category. A
    // feed with a category of its own files there instead.
    EXPECT_EQ(story->Category(), dscRSS);
    EXPECT_EQ(story->Author(), "Desk Editor");
    // A body without markup is escaped before it is filed, so the "<" is shown as a character and
    // does not open a tag.
    EXPECT_EQ(story->Body(), "a &lt; b");
    // Four items came, yet the feed stands at the first one's date. The item of 2 May is older,
    // and the two with an https address do not count for this feed, so the one of 4 May moves
    // nothing on either.
    EXPECT_EQ(program->PolledRSSFeeds()[0].lastRetrieval, "2024-05-03T10:00:00Z") << "the earlier item moves nothing back";
    EXPECT_EQ(subscription("127.0.0.1:9/feed.xml")->LastRetrieval().toUTC(), utc(2024, 5, 3, 10));
    EXPECT_TRUE(debugLog().contains("Unsupported protocol for file gopher://img.example/c.gif"));
    EXPECT_TRUE(main->RecentTwitterRSSLines().last().endsWith("127.0.0.1:9/feed.xml : secure feed"));

    const QStringList requests = downloader.requests();
    // Two images and one audio file: the empty part and the gopher address make no request, and
    // the three other items have no files.
    ASSERT_EQ(requests.size(), 3);
    // Downloads go to Temp under a name that starts with this machine's name. Folder and name
    // together are how the program later knows a result as its own.
    const QString temp = testsupport::homeDir() + "/News/Temp/" + SystemFunctions::MachineName() + "-";
    const struct
    {
        const char *type, *reference, *source, *extension;
    } expected[] = {{"HTTP", "3", "https://img.example/a.jpg", ".jpg"},
                    {"FTP", "3", "ftp://img.example/b.png", ".png"},
                    {"HTTP", "4", "http://cdn.example/d.wav", ".wav"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(requests[i].toStdString());
        // Both http and https addresses go out as Type=HTTP. The reference tells images (3) from
        // audio (4), and the downloader's answer brings the same number back, which decides what
        // is done with the file.
        EXPECT_TRUE(requests[i].startsWith("GET Type=" + QString(expected[i].type) + " Reference=" + expected[i].reference));
        EXPECT_EQ(GetParameterValue(requests[i], "StoryReference"), QString::number(story->Reference()));
        EXPECT_EQ(GetParameterValue(requests[i], "SourceFileName"), expected[i].source);
        const QString destination = GetParameterValue(requests[i], "DestinationFileName");
        EXPECT_TRUE(destination.startsWith(temp) && destination.endsWith(expected[i].extension)) << destination.toStdString();
        EXPECT_FALSE(requests[i].contains("Password"));
    }

    // The downloader's answers: the image is attached, the audio goes into the first RSS cart; a result
    // that names a file this program never asked for is left alone.
    const QString image = GetParameterValue(requests[0], "DestinationFileName");
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(image, "JPG"));
    const QString sound = GetParameterValue(requests[2], "DestinationFileName");
    ASSERT_TRUE(audiotest::writeTone(sound, 44100, 2, {{1.0, 30}}));
    // The name starts with the machine's name as the program's own files do, so the folder alone
    // marks this file as a stranger.
    const QString stranger = testsupport::makeScratchFolder("elsewhere") + "/" + SystemFunctions::MachineName() + "-x.jpg";
    ASSERT_TRUE(testsupport::writeFile(stranger, "not ours"));
    const QString ref = " StoryReference=" + QString::number(story->Reference());
    send("GOT Type=HTTP Reference=3" + ref + " SourceFileName=https://img.example/a.jpg DestinationFileName=" + stranger);
    send("GOT Type=HTTP Reference=3" + ref + " SourceFileName=https://img.example/a.jpg DestinationFileName=" + image);
    send("GOT Type=HTTP Reference=4" + ref + " SourceFileName=http://cdn.example/d.wav DestinationFileName=" + sound);
    // The picture exists and is the program's own, but the story does not; this must end in a log
    // line and leave the file alone.
    send("GOT Type=HTTP Reference=3 StoryReference=99999 SourceFileName=x DestinationFileName=" + image);

    // Loaded anew, because the object in story was read before the attachment was added.
    const std::shared_ptr<cNewsStory> attached = news().GetStory(story->Reference());
    ASSERT_TRUE(attached);
    EXPECT_EQ(attached->NumberAttachments(), 1);
    EXPECT_EQ(linkedCarts(story->Reference()), QStringList{"11"});
    EXPECT_EQ(audio().GetMediaItem("11")->Title(), "d.wav");
    // The cart is checked in the program's memory and then in the stored setting. Both have to
    // move, or a restart would begin the ring at an old cart.
    EXPECT_EQ(program->RSSLastCapturedCart(), 11);
    EXPECT_EQ(news().Settings()->DatabaseSetting("RSSLastCapturedCart", QString()).toString(), "11");
    EXPECT_FALSE(QFile::exists(sound)) << "the imported download is removed";
    EXPECT_TRUE(QFile::exists(image)) << "a downloaded image stays in Temp";
    EXPECT_TRUE(QFile::exists(stranger));
    EXPECT_TRUE(main->RecentTwitterRSSLines().last().endsWith("Added Cart 11 to Story \"Fish\" & {22}chips"));
    EXPECT_TRUE(debugLog().contains("Story with reference 99999 not found."));

    // Audio that another program keeps locked is given up after three tries and stays where it is.
    const QString locked = temp + "locked.wav";
    ASSERT_TRUE(audiotest::writeTone(locked, 44100, 2, {{1.0, 30}}));
    // A flock belongs to the open file it was taken on, so this one keeps the program out although
    // it runs in the same process as the test. The lock lasts until the descriptor is closed.
    const int holder = ::open(QFile::encodeName(locked).constData(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    send("GOT Type=HTTP Reference=4" + ref + " SourceFileName=http://cdn.example/e.wav DestinationFileName=" + locked);
    // The tries are a second apart, from the event loop: the lock is held until the last has failed.
    EXPECT_TRUE(waitUntil([] {
        return capturetest::occurrences(debugLog(), "Failed to get exclusive access - The file is locked by another program")
               == 3;
    }));
    ::close(holder);
    EXPECT_TRUE(QFile::exists(locked));
    EXPECT_EQ(linkedCarts(story->Reference()), QStringList{"11"});
    EXPECT_TRUE(debugLog().contains("Failed to get exclusive access - The file is locked by another program, waiting for 1 second"));

    // A result without its source address names the cart after the downloaded file.
    const QString unnamed = temp + "unnamed.wav";
    ASSERT_TRUE(audiotest::writeTone(unnamed, 44100, 2, {{1.0, 30}}));
    send("GOT Type=HTTP Reference=4" + ref + " SourceFileName= DestinationFileName=" + unnamed);
    // The ring of ten carts clears those ahead of cart 12, round to cart 11, and its link goes with it.
    EXPECT_EQ(linkedCarts(story->Reference()), QStringList{"12"});
    EXPECT_EQ(audio().GetMediaItem("12")->Title(), SystemFunctions::MachineName() + "-unnamed.wav");
}

TEST_P(TwitterRSSWindowTest, TheFetcherAndTheDownloaderBringFeedsWithTheirFiles)
{
    const QString served = testsupport::makeScratchFolder("web");
    const auto http = testsupport::startWebServer(served);
    ASSERT_NE(http->port(), 0) << http->errors().toStdString();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(http->port());
    ASSERT_TRUE(QImage(16, 16, QImage::Format_RGB32).save(served + "/pic.png", "PNG"));
    ASSERT_TRUE(audiotest::writeTone(served + "/clip.wav", 44100, 2, {{1.0, 30}}));
    // Curly quotes are to become plain ones in the title. The second item has no weekday and a
    // zone by name: 06:00 EDT is 10:00 UTC. The third is older than the subscription's time and
    // must not come. HOST is replaced by the server's address once the port is known. The literal
    // is broken before "final" because the compiler would read its "f" as part of the hex escape.
    const QByteArray rss2 =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\"><channel><title>Wire</title>"
        "<item><title>Minister\xe2\x80\x99s \xe2\x80\x9c" "final\xe2\x80\x9d word</title><link>http://news.example/1</link>"
        "<description>Fish &amp;amp; Chips</description><pubDate>Thu, 02 May 2024 10:00:00 GMT</pubDate>"
        "<media:thumbnail url=\"http://HOST/pic.png\" width=\"16\" height=\"16\"/>"
        "<enclosure type=\"audio/wav\" url=\"http://HOST/clip.wav\"/></item>"
        "<item><title>weekday-less</title><pubDate>03 May 2024 06:00:00 EDT</pubDate></item>"
        "<item><title>old</title><pubDate>Tue, 30 Apr 2024 09:00:00 GMT</pubDate></item>"
        "</channel></rss>";
    ASSERT_TRUE(testsupport::writeFile(served + "/rss2.xml", QByteArray(rss2).replace("HOST", host.toUtf8())));
    // The RSS 1.0 form, with its items outside the channel and dates in dc:date. The April item is
    // older than the feed's time and stays out; the undated one cannot be compared and is brought.
    ASSERT_TRUE(testsupport::writeFile(
        served + "/rss1.rdf",
        "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns=\"http://purl.org/rss/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel><title>W</title></channel>"
        "<item><title>rdf new</title><dc:date>2024-05-02T10:00:00Z</dc:date></item>"
        "<item><title>rdf old</title><dc:date>2024-04-01T10:00:00Z</dc:date></item>"
        "<item><title>rdf undated</title></item></rdf:RDF>"));
    // Cut off in the middle, so it cannot be read as XML. It must bring no story and must not
    // disturb the other two feeds of the round.
    ASSERT_TRUE(testsupport::writeFile(served + "/broken.xml", "<rss><channel><item><title>x</item>"));

    // The RSS 2.0 feed carries a login, which the fetcher must get through its environment for its items to
    // find the feed again; its thumbnail on the same host is fetched with it.
    subscribe(enRSS, "reader:s3cret@" + host + "/rss2.xml", 0, utc(2024, 5, 1, 10));
    subscribe(enRSS, host + "/rss1.rdf", 0, utc(2024, 5, 1, 10));
    subscribe(enRSS, host + "/broken.xml", 0, utc(2024, 5, 1, 10));
    setRSSRange("11", "20", "");
    ASSERT_NO_FATAL_FAILURE(fillCarts({}));

    QProcess pagewick;
    // Set up before the start, so the downloader is ended however the case leaves, and a
    // downloader that does not stop fails the case.
    const auto stopPagewick = qScopeGuard([&] { EXPECT_TRUE(testsupport::stopProgram(pagewick)); });
    ASSERT_NO_FATAL_FAILURE(startPagewick(pagewick));

    program->CheckRSSFeeds();
    // Stories alone are not enough to wait for: the picture and the audio are fetched after the
    // item is filed, and each comes back in a message of its own.
    ASSERT_TRUE(waitUntil([&] {
        const auto filed = stories();
        const auto found = filed.find("Minister's \"final\" word");
        return filed.size() == 4 && found != filed.end() && found->second->NumberAttachments() == 1
               && linkedCarts(found->second->Reference()).size() == 1;
    }, 40000)) << debugLog().right(3000).toStdString();
    auto filed = stories();
    std::set<QString> titles;
    for (const auto &[title, story] : filed)
        titles.insert(title);
    EXPECT_EQ(titles, (std::set<QString>{"Minister's \"final\" word", "weekday-less", "rdf new", "rdf undated"}));
    const std::shared_ptr<cNewsStory> story = filed["Minister's \"final\" word"];
    EXPECT_EQ(story->Body(), "Fish &amp; Chips") << "a body without markup is escaped";
    EXPECT_EQ(linkedCarts(story->Reference()), QStringList{"11"});
    // The feed's login is in no story; the feed is still found by its items.
    EXPECT_EQ(story->Author(), "http://" + host + "/rss2.xml");
    // The login must not leak through any field a journalist could see, so author, body and link
    // are searched together for each story.
    for (const auto &[title, each] : filed)
        EXPECT_FALSE((each->Author() + each->Body() + each->Hyperlink()).contains("s3cret")) << title.toStdString();
    // The newest item decides: "weekday-less" at 06:00 EDT, which is 10:00 UTC on 3 May.
    EXPECT_EQ(subscription("reader:s3cret@" + host + "/rss2.xml")->LastRetrieval().toUTC(), utc(2024, 5, 3, 10));
    // An item without a date is dated by the fetcher's run, and moves its feed on to that time.
    EXPECT_GT(subscription(host + "/rss1.rdf")->LastRetrieval().secsTo(QDateTime::currentDateTime()), -5);
    EXPECT_GT(subscription(host + "/rss1.rdf")->LastRetrieval(), QDateTime::currentDateTime().addSecs(-120));
    // A feed that brings no item keeps its time, so the next poll asks from the same moment and
    // misses nothing once the feed can be read again.
    EXPECT_EQ(subscription(host + "/broken.xml")->LastRetrieval().toUTC(), utc(2024, 5, 1, 10));
    // The fetcher's command line as it logged it: the address of a feed without a login is on it.
    EXPECT_TRUE(debugLog().contains("/DEBUG /HWND=" + QString::number(program->MessageHandle()) + " /MAXIMAGEWIDTH="));
    // The time after /SINCE is the subscription's last retrieval in UTC. The fetcher gets it to
    // leave out older items.
    EXPECT_TRUE(debugLog().contains(" /URL=\"" + host + "/rss1.rdf\" /SINCE=\"2024-05-01T10:00:00Z\""));
    EXPECT_FALSE(main->RecentTwitterRSSLines().join('\n').contains("s3cret"));
    EXPECT_FALSE(debugLog().contains("s3cret"));

}

TEST_P(TwitterRSSTest, FeedItemsAreFiledOnceWithTheirDatesAndLettersRight)
{
    StandInDownloader downloader;   // so the poll starts no downloader of its own
    ASSERT_TRUE(downloader.ready());
    const QString served = testsupport::makeScratchFolder("dates");
    const auto http = testsupport::startWebServer(served);
    ASSERT_NE(http->port(), 0) << http->errors().toStdString();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(http->port());
    // Four kinds of date in one feed: a zone given as "+01", so 10:00 there is 09:00 UTC; an ISO
    // date where RSS has its own form; none at all; and one in the year 3013. Dates that give no
    // usable order must neither lose the item nor push the feed's time past now.
    ASSERT_TRUE(testsupport::writeFile(
        served + "/dates.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Dates</title>"
        "<item><title>\xc5\x81\xc3\xb3" "d\xc5\xba mayor speaks</title><link>http://news.example/lodz</link>"
        "<pubDate>Thu, 02 May 2024 10:00:00 +01</pubDate></item>"
        "<item><title>iso dated</title><link>http://news.example/iso</link><pubDate>2024-05-02T11:00:00Z</pubDate></item>"
        "<item><title>undated</title><link>http://news.example/undated</link></item>"
        "<item><title>from the future</title><link>http://news.example/future</link>"
        "<pubDate>Sat, 01 Jan 3013 10:00:00 GMT</pubDate></item>"
        "</channel></rss>"));
    subscribe(enRSS, host + "/dates.xml", 0, utc(2024, 5, 1, 10));

    program->CheckRSSFeeds();
    ASSERT_TRUE(waitUntil([&] { return stories().size() == 4; }, 40000)) << debugLog().right(3000).toStdString();
    auto filed = stories();
    const QString lodz = QString::fromUtf8("\xc5\x81\xc3\xb3" "d\xc5\xba mayor speaks");
    ASSERT_TRUE(filed[lodz]) << "letters outside Windows-1252 arrive whole";
    EXPECT_EQ(filed[lodz]->StartDate().toUTC(), utc(2024, 5, 2, 9)) << "a zone of hours alone";
    EXPECT_GT(filed[lodz]->Created(), QDateTime::currentDateTime().addSecs(-120)) << "created when captured";
    ASSERT_TRUE(filed["iso dated"]);
    EXPECT_EQ(filed["iso dated"]->StartDate().toUTC(), utc(2024, 5, 2, 11));
    ASSERT_TRUE(filed["undated"]);
    ASSERT_TRUE(filed["from the future"]);
    const QDateTime retrieved = subscription(host + "/dates.xml")->LastRetrieval();
    // Without this limit the item from 3013 would set the feed's time so far ahead that no later
    // item would count as new. One second is allowed for rounding.
    EXPECT_LE(retrieved, QDateTime::currentDateTime().addSecs(1)) << "the feed is never moved past now";
    EXPECT_GT(retrieved, QDateTime::currentDateTime().addSecs(-120));

    // The next run sends the undated and the future item again; neither is filed twice.
    const QString skipped = "RSS item without a date to order it was filed before: ";
    // The two items with good dates are now older than the feed's time and are not sent. The other
    // two come again, so the log lines about them show that the second run has gone through.
    program->CheckRSSFeeds();
    ASSERT_TRUE(waitUntil([&] {
        const QString log = debugLog();
        return log.contains(skipped + "undated") && log.contains(skipped + "from the future");
    }, 40000)) << debugLog().right(3000).toStdString();
    EXPECT_EQ(stories().size(), 4u);
}

// A subscription whose row holds its address with "http://" in front (another letter case, an older
// database, another program; with a login or without) is filed into its own category, once: its items
// move the feed on, so the next poll brings nothing again.
TEST_P(TwitterRSSWindowTest, AFeedStoredWithItsSchemeIsFiledOnceIntoItsOwnCategory)
{
    StandInDownloader downloader;   // so the poll starts no downloader of its own
    ASSERT_TRUE(downloader.ready());
    const QString served = testsupport::makeScratchFolder("schemes");
    const auto http = testsupport::startWebServer(served);
    ASSERT_NE(http->port(), 0) << http->errors().toStdString();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(http->port());
    // The three rows differ in how the address is stored, and each has a category of its own, so a
    // story in the wrong category shows which feed was mistaken for another.
    const struct
    {
        const char *feed;
        QString stored;
        qint32 category;
    } feeds[] = {
        {"lower", "http://" + host + "/lower.xml", 501},
        {"upper", "HTTP://" + host + "/upper.xml", 502},
        {"login", "http://reader:s3cret@" + host + "/login.xml", 503},
    };
    for (const auto &feed : feeds) {
        // The undated item comes last: once it is passed over as filed before, the run has sent all.
        const QString name = QString::fromLatin1(feed.feed);
        ASSERT_TRUE(testsupport::writeFile(
            served + "/" + name + ".xml",
            ("<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>" + name + "</title>"
             "<item><title>" + name + " dated</title><link>http://news.example/" + name + "/1</link>"
             "<pubDate>Thu, 02 May 2024 10:00:00 GMT</pubDate></item>"
             "<item><title>" + name + " undated</title><link>http://news.example/" + name + "/2</link></item>"
             "</channel></rss>").toUtf8()));
        // The address is saved as it stands, with scheme and login, to get the kind of row that
        // another program might have written.
        ASSERT_NO_FATAL_FAILURE(subscribe(enRSS, feed.stored, feed.category, utc(2024, 5, 1, 10)));
    }

    const QString skipped = "RSS item without a date to order it was filed before: ";
    for (int poll = 1; poll <= 2; ++poll) {
        SCOPED_TRACE(poll);
        program->CheckRSSFeeds();
        // The first poll is over when six stories are there. The second adds none, so it has to be
        // recognised by the undated item of each feed being passed over.
        ASSERT_TRUE(waitUntil([&] {
            const QString log = debugLog();
            return poll == 1 ? stories().size() == 6
                             : log.contains(skipped + "lower undated") && log.contains(skipped + "upper undated")
                                   && log.contains(skipped + "login undated");
        }, 40000)) << debugLog().right(3000).toStdString();
        auto filed = stories();
        EXPECT_EQ(filed.size(), 6u);
        for (const auto &feed : feeds) {
            SCOPED_TRACE(feed.feed);
            for (const char *item : {" dated", " undated"}) {
                const std::shared_ptr<cNewsStory> story = filed[QLatin1String(feed.feed) + QLatin1String(item)];
                ASSERT_TRUE(story);
                EXPECT_EQ(story->Category(), feed.category);
            }
            const std::shared_ptr<cTwitterRSSFeed> row = subscription(feed.stored);
            ASSERT_TRUE(row);
            EXPECT_GT(row->LastRetrieval(), QDateTime::currentDateTime().addSecs(-300)) << "the feed moved on";
            // Filing compares addresses without the scheme but must not rewrite the row: the
            // subscription is looked up by its stored text, here as elsewhere.
            EXPECT_EQ(row->source(), feed.stored) << "the row keeps what it holds";
        }
    }
    EXPECT_EQ(capturetest::occurrences(debugLog(), "Saved RSS Item to Story "), 0) << "the daily log is the database's";
    EXPECT_FALSE(debugLog().contains("s3cret"));
    EXPECT_FALSE(main->RecentTwitterRSSLines().join('\n').contains("s3cret"));
}

// With no Twitter program beside the capture program, the first check says so in a box, which waits for
// nobody: the RSS round runs at that check and at every later one, which only log it while the lamp
// shows it. Once the program was found and is gone again, the box comes once more.
TEST_P(TwitterRSSWindowTest, AMissingTwitterProgramIsShownOnceAndTheRSSRoundRunsAtEveryCheck)
{
    const QString none = testsupport::makeScratchFolder("none");
    Registry::writeText(Hive::Machine, kChirpmoleKey, "AppLocation", none);
    StandInDownloader downloader;
    ASSERT_TRUE(downloader.ready());
    // Two accounts, so that one check meets the missing program twice. That is why the log must
    // hold two lines for each check while there is one box for them all.
    subscribe(enTwitter, "alpha", 0);
    subscribe(enTwitter, "bravo", 0);
    subscribe(enRSS, "127.0.0.1:9/feed.xml", 0);
    // Picks out the boxes about the Twitter program by how they begin, so another box would not
    // upset the count.
    const auto boxes = [] {
        QStringList texts;
        for (const platform::PromptRecord &record : testsupport::prompts().shown()) {
            if (record.text.startsWith("The Corvane Chirpmole Application could not be found in:"))
                texts << record.text;
        }
        return texts;
    };
    const QString missing = none + "/Chirpmole";
    const QString notFound = "Chirpmole application was not found at " + missing;
    for (int check = 1; check <= 3; ++check) {
        SCOPED_TRACE(check);
        // When this returns, the first check has shown no box yet; it comes from the event loop in
        // the wait below. In checks 2 and 3 the count is the one box left from the first.
        program->CheckTwitter();
        // Never from inside the check's own step, where it would hold the round until somebody answers.
        EXPECT_EQ(boxes().size(), check == 1 ? 0 : 1);
        // Counting the finished RSS rounds shows that each check reached its end although the
        // Twitter program is missing.
        ASSERT_TRUE(waitUntil([&] { return capturetest::occurrences(debugLog(), "Finish CheckRSSFeeds") == check; }))
            << debugLog().right(3000).toStdString();
        EXPECT_EQ(boxes(), QStringList{"The Corvane Chirpmole Application could not be found in:\n\n'" + missing + "'"});
        EXPECT_EQ(capturetest::occurrences(debugLog(), notFound), 2 * check) << "every account of every check";
        EXPECT_EQ(capturetest::occurrences(debugLog(), "Querying http://127.0.0.1:9/feed.xml"), check);
        EXPECT_EQ(main->TwitterProgramText(), "No Twitter program at " + missing);
    }
    frametest::screenshot("MainWindowWithoutTwitterProgram");

    // Found: the lamp goes out. Gone again: the box comes once more.
    const QString folder = installTwitterStandIn();
    ASSERT_FALSE(folder.isEmpty());
    program->CheckTwitter();
    ASSERT_TRUE(waitUntil([&] { return linesOf(folder + "/requests.log").size() == 2; })) << debugLog().right(3000).toStdString();
    EXPECT_TRUE(main->TwitterProgramText().isEmpty());
    SendCopyData(0, "Chirpmole By Corvane", "Action=Quit", 0);
    // The window has to be gone before the file is removed. While it is there the program would
    // still find the Twitter program running and have no reason for a box.
    ASSERT_TRUE(waitUntil([] { return platform::findWindow("Chirpmole By Corvane") == 0; }));
    ASSERT_TRUE(QFile::remove(folder + "/Chirpmole"));
    program->CheckTwitter();
    ASSERT_TRUE(waitUntil([&] { return boxes().size() == 2; }));
    EXPECT_EQ(boxes().last(), "The Corvane Chirpmole Application could not be found in:\n\n'" + folder + "/Chirpmole'");
    EXPECT_EQ(main->TwitterProgramText(), "No Twitter program at " + folder + "/Chirpmole");
}

// A feed item whose body nests 30,000 elements is filed, beside the item after it, while the program's
// loop keeps turning.
TEST_P(TwitterRSSTest, AnItemOfDeeplyNestedMarkupIsFiledWithoutHoldingTheProgram)
{
    StandInDownloader downloader;   // so the poll starts no downloader of its own
    ASSERT_TRUE(downloader.ready());
    const QString served = testsupport::makeScratchFolder("deep");
    const auto http = testsupport::startWebServer(served);
    ASSERT_NE(http->port(), 0) << http->errors().toStdString();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(http->port());
    // Valid markup of 60,000 tags around one short text. Its size is modest; the depth is what
    // makes reading it expensive or exhausts a recursive reader.
    const QByteArray deep = "<p>" + QByteArray("<div>").repeated(30000) + "At the bottom"
                            + QByteArray("</div>").repeated(30000) + "</p>";
    ASSERT_TRUE(testsupport::writeFile(
        served + "/deep.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Deep</title>"
        "<item><title>deep item</title><link>http://news.example/deep</link><description><![CDATA[" + deep
            + "]]></description><pubDate>Thu, 02 May 2024 10:00:00 GMT</pubDate></item>"
              "<item><title>plain item</title><link>http://news.example/plain</link>"
              "<description>The council met.</description><pubDate>Thu, 02 May 2024 11:00:00 GMT</pubDate></item>"
              "</channel></rss>"));
    subscribe(enRSS, host + "/deep.xml", 0, utc(2024, 5, 1, 10));

    {
        // Old readers held the loop for half a minute over such a body.
        testsupport::EventLoopWatchdog watchdog(std::chrono::seconds(20));
        program->CheckRSSFeeds();
        // The wait turns the event loop, which the watchdog observes: if the loop stands still for
        // 20 seconds, the case fails even when both stories are filed in the end.
        ASSERT_TRUE(waitUntil([&] { return stories().size() == 2; }, 60000)) << debugLog().right(3000).toStdString();
    }
    auto filed = stories();
    ASSERT_TRUE(filed["deep item"]);
    // The nested body is filed unchanged, neither shortened nor flattened.
    EXPECT_EQ(filed["deep item"]->Body(), QString::fromLatin1(deep));
    ASSERT_TRUE(filed["plain item"]);
}

TEST_P(TwitterRSSTest, ALargeItemIsSavedApartFromTheSpoolAndFiledOnceBeforeTheItemBehindIt)
{
    const QString database = capturetest::stationNewsDatabase(*m_scratch);
    ServedLargeFeed served(database, GetParam());
    ASSERT_TRUE(served.ready()) << served.errors();
    subscribe(enRSS, served.address, 0, utc(2024, 5, 1, 10));

    // Created before the poll, so the measured waits include the large item's arrival and not just
    // its save.
    capturetest::TurnsWhileSavingApart turns(news());
    QElapsedTimer saving;
    program->CheckRSSFeeds();
    ASSERT_TRUE(waitUntil([&] { return news().SavingApart(); }, 60000)) << debugLog().right(3000).toStdString();
    saving.start();
    // On PostgreSQL the insert is held, so the state in the middle of the save can be looked at
    // without a race. On the other engines the save may be over at any moment, and the spool's
    // count could not be relied on.
    if (GetParam() == testsupport::Engine::PostgreSQL) {
        // Held in its insert: the item after it waits behind it in the spool, and the program goes on.
        ASSERT_TRUE(waitUntil([&] { return StorySpool(program->FeedSpoolFolder()).Count() == 2; }, 60000));
        EXPECT_TRUE(stories().empty());
        // From here the held insert can finish. The wait below would otherwise run out its two
        // minutes.
        capturetest::letLargeInsertsGo(served.holder);
    }
    ASSERT_TRUE(waitUntil([&] { return !news().SavingApart(); }, 120000)) << debugLog().right(3000).toStdString();
    std::cout << "large RSS item saved apart in " << saving.elapsed() << " ms; the event loop's longest wait "
              << turns.longestMs() << " ms over " << turns.turns() << " turns (" << turns.longestAnyMs()
              << " ms from the poll on)\n";
    // The end of the large save is not the end of the work: the small item behind it is filed from
    // the spool afterwards.
    ASSERT_TRUE(waitUntil([&] { return StorySpool(program->FeedSpoolFolder()).Count() == 0; }, 120000))
        << debugLog().right(3000).toStdString();
    auto filed = stories();
    ASSERT_EQ(filed.size(), 2u);
    ASSERT_TRUE(filed["large item"] && filed["small item"]);
    // References rise in the order of filing, so this shows that the small item did not overtake
    // the large one.
    EXPECT_LT(filed["large item"]->Reference(), filed["small item"]->Reference());
    EXPECT_GE(filed["large item"]->Body().size(), kLargeItemBytes);
    // The feed has gone past the large item's 10:00, which only the small item's 11:00 explains.
    EXPECT_GT(subscription(served.address)->LastRetrieval(), utc(2024, 5, 2, 10).toLocalTime());
}

// The titles of the large feed of three small items, in the feed's order.
const QStringList kLargeThenSmallTitles{"large item", "small item", "small item 2", "small item 3"};

// The fetcher hands the small items over while the large one is still being kept for the save: they are
// filed behind it, each once, and the lamp never counted one twice.
TEST_P(TwitterRSSWindowTest, ALargeItemAndTheSmallOnesRightBehindItAreFiledInOrderEachOnce)
{
    const QString database = capturetest::stationNewsDatabase(*m_scratch);
    ServedLargeFeed served(database, GetParam(), 3);
    ASSERT_TRUE(served.ready()) << served.errors();
    subscribe(enRSS, served.address, 0, utc(2024, 5, 1, 10));
    QStringList lamps;
    // The main window is the connection's context, so the link ends with it. Each text of the lamp
    // is kept, because a count that was wrong for a moment would not show at the end.
    QObject::connect(program, &cCaptureProgram::feedSpoolTextChanged, main,
                     [&lamps](const QString &text) { lamps << text; });

    // Watches the database from before the poll, so it notes each story in the order it is filed.
    capturetest::FiledOrder order(news());
    capturetest::TurnsWhileSavingApart turns(news());
    program->CheckRSSFeeds();
    ASSERT_TRUE(waitUntil([&] { return news().SavingApart(); }, 60000)) << debugLog().right(3000).toStdString();
    capturetest::letLargeInsertsGo(served.holder);
    // All four are needed: the last small item is filed, the spool is empty, no save is under way
    // and the lamp is out. Any one of them alone can hold while another step is still to come.
    ASSERT_TRUE(waitUntil([&] {
        return order.contains("small item 3") && StorySpool(program->FeedSpoolFolder()).Count() == 0
               && !news().SavingApart() && main->FeedSpoolText().isEmpty();
    }, 120000)) << debugLog().right(3000).toStdString();
    std::cout << "Longest wait from the story's arrival: " << turns.longestAnyMs() << " ms\n";

    EXPECT_EQ(order.text(), kLargeThenSmallTitles.join(", "));
    // Counted in the database by title, as stories() would fold two copies into one entry.
    for (const QString &title : kLargeThenSmallTitles)
        EXPECT_EQ(capturetest::storiesTitled(database, title), 1) << title.toStdString();
    auto filed = stories();
    for (qsizetype i = 1; i < kLargeThenSmallTitles.size(); ++i)
        EXPECT_LT(filed[kLargeThenSmallTitles[i - 1]]->Reference(), filed[kLargeThenSmallTitles[i]]->Reference());
    // The lamp's text begins with the number waiting, as in "3 stories waiting". Four items are
    // sent, so 5 would mean that one was counted twice. The empty text is the lamp going out.
    for (const QString &lamp : lamps) {
        const int waiting = lamp.section(' ', 0, 0).toInt();
        EXPECT_TRUE(lamp.isEmpty() || (waiting >= 1 && waiting <= kLargeThenSmallTitles.size())) << lamp.toStdString();
    }
}

// A close while the large item is still being kept waits for it: after the restart it is filed once, and so
// is every small item the poll brings again.
TEST_P(TwitterRSSTest, ACloseWhileALargeItemIsKeptFilesItOnceAfterTheStart)
{
    const QString database = capturetest::stationNewsDatabase(*m_scratch);
    ServedLargeFeed served(database, GetParam(), 3);
    ASSERT_TRUE(served.ready()) << served.errors();
    subscribe(enRSS, served.address, 0, utc(2024, 5, 1, 10));
    // Taken now because the program object is gone while it is stopped, and the spool has to be
    // looked into then.
    const QString spoolFolder = program->FeedSpoolFolder();
    bool kept = false;   // the lamp goes on as the large item is handed over, before it is on disk
    // There is no window to act as the connection's context here, so this local object does. The
    // link ends with the case, before kept goes away.
    QObject receiver;
    QObject::connect(program, &cCaptureProgram::feedSpoolTextChanged, &receiver,
                     [&kept](const QString &text) { kept = kept || !text.isEmpty(); });

    program->CheckRSSFeeds();
    // Stops waiting at the first sign of the large item, so that the close falls as early as
    // possible, while the item is on its way to the disk.
    ASSERT_TRUE(waitUntil([&] { return kept; }, 60000)) << debugLog().right(3000).toStdString();
    ASSERT_TRUE(stopProgram());
    // Which comes first, the close or the end of the keeping, depends on the machine. Both are
    // valid, so it is printed and not checked; the item must be on disk either way.
    const bool closeWaited = debugLog().contains("The close waits for a tweet or RSS item being kept");
    std::cout << (closeWaited ? "the close came while the large item was being kept\n"
                              : "the large item was kept before the close came\n");
    EXPECT_GE(StorySpool(spoolFolder).Count(), 1) << "the large item is on disk once the program has closed";
    // The held insert is let go while the program is stopped. The story may have been filed or
    // not, but not twice.
    ASSERT_NO_FATAL_FAILURE(capturetest::letGoAndExpectFiledAtMostOnce(served.holder, database, "large item"));

    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(waitUntil([&] { return StorySpool(spoolFolder).Count() == 0 && !news().SavingApart(); }, 120000))
        << debugLog().right(3000).toStdString();
    // The small items may not have reached the spool before the close. The feed is polled again
    // for them, and those already filed must be recognised.
    program->CheckRSSFeeds();
    ASSERT_TRUE(waitUntil([&] {
        return capturetest::storiesTitled(database, "small item 3") >= 1 && StorySpool(spoolFolder).Count() == 0
               && !news().SavingApart();
    }, 120000)) << debugLog().right(3000).toStdString();
    for (const QString &title : kLargeThenSmallTitles)
        EXPECT_EQ(capturetest::storiesTitled(database, title), 1) << title.toStdString();
}

TEST_P(TwitterRSSTest, ALargeItemsAudioIsFetchedAndLinkedByAnUpdateSavedApart)
{
    const QString served = testsupport::makeScratchFolder("large");
    const auto http = testsupport::startWebServer(served);
    ASSERT_NE(http->port(), 0) << http->errors().toStdString();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(http->port());
    ASSERT_TRUE(audiotest::writeTone(served + "/clip.wav", 44100, 2, {{1.0, 30}}));
    const QString feed = serveLargeFeed(served, host, "<enclosure type=\"audio/wav\" url=\"http://" + host.toUtf8() + "/clip.wav\"/>");
    ASSERT_FALSE(feed.isEmpty());
    subscribe(enRSS, feed, 0, utc(2024, 5, 1, 10));
    setRSSRange("11", "20", "");
    ASSERT_NO_FATAL_FAILURE(fillCarts({}));
    QProcess pagewick;
    const auto stopPagewick = qScopeGuard([&] { EXPECT_TRUE(testsupport::stopProgram(pagewick)); });
    ASSERT_NO_FATAL_FAILURE(startPagewick(pagewick));
    // Each save of the large item, and whether it was made apart (still under way as it is told).
    QList<bool> savesApart;
    QObject::connect(&news(), &cNewsDB::StorySaved, [&](qint32, cNewsStory *story, bool) {
        if (story && story->Title() == "large item")
            savesApart << news().SavingApart();
    });

    program->CheckRSSFeeds();
    // Linked means three things: the story is there, a cart hangs on it, and the save that stored
    // the link is over. The save must be over so that the checks below do not read a half-finished
    // update.
    const auto linked = [&] {
        const auto filed = stories();
        const auto large = filed.find("large item");
        return large != filed.end() && !linkedCarts(large->second->Reference()).isEmpty() && !news().SavingApart();
    };
    ASSERT_TRUE(waitUntil(linked, 120000)) << debugLog().right(3000).toStdString();
    ASSERT_TRUE(waitUntil([&] { return StorySpool(program->FeedSpoolFolder()).Count() == 0; }, 60000));
    auto filed = stories();
    ASSERT_EQ(filed.size(), 2u);
    const std::shared_ptr<cNewsStory> large = filed["large item"];
    ASSERT_TRUE(large && filed["small item"]);
    EXPECT_GE(large->Body().size(), kLargeItemBytes);
    EXPECT_EQ(linkedCarts(large->Reference()), QStringList{"11"});
    EXPECT_EQ(audio().GetMediaItem("11")->Title(), "clip.wav") << "named as a small item's cart is";
    // Had the audio been imported a second time, it would have gone to the next cart and 12 would
    // be occupied.
    EXPECT_EQ(occupiedCarts(), (std::set<qint32>{11})) << "the audio is imported once";
    EXPECT_EQ(savesApart, (QList<bool>{true, true})) << "the item, then its update with the cart";
    EXPECT_EQ(capturetest::storiesTitled(capturetest::stationNewsDatabase(*m_scratch), "large item"), 1);
}

TEST_P(TwitterRSSTest, AnItemRefusedAsBusyIsFiledAsSoonAsTheLargeSaveEnds)
{
    if (GetParam() != testsupport::Engine::SQLite)
        GTEST_SKIP() << "only SQLite's one writer refuses stories as busy during a large save";
    // The feed spool's own retries are a minute apart, longer than the case waits for the item, and the
    // start's look at the spool is over.
    capturetest::shortenSpoolRetry(60000);
    // Lets the start's own look at the spool happen now, so it cannot be what files the refused
    // item later.
    ASSERT_TRUE(m_headless.beginSources());
    const capturetest::FiledOrder filedOrder(news());
    // The items share date and address and differ in the title alone, by which the order of filing
    // is followed. No feed is subscribed to here; they are filed all the same.
    const auto sendItem = [&](int number) {
        QString message = GeneralFunctions::AddParameter("Reference=2 Success=-1", "CreateDate", "2024-05-03T10:00:00Z");
        message = GeneralFunctions::AddParameter(message, "Title", "item " + QString::number(number));
        message = GeneralFunctions::AddParameter(message, "Body", "The council met.");
        message = GeneralFunctions::AddParameter(message, "URL", "http://127.0.0.1:9/feed.xml");
        send(message);
    };

    // Items while a large story (another source's, saved apart) is written, until one is refused and waits
    // in the feed spool.
    int sent = 0;
    // Starts large stories and sends small ones until one meets the write lock. That depends on
    // timing, so a small item that slips through is no failure and the attempt is repeated.
    ASSERT_TRUE(capturetest::refuseASmallStoryAsBusy(
        news(), filedOrder,
        [&](const QString &title) {
            const std::shared_ptr<cNewsStory> story = news().GetNewStory();
            story->SetTitle(title);
            story->SetBody(QString::fromLatin1(capturetest::largeStoryText("")));
            return news().SaveStoryApart(story, false, QString(), [](StoryOutcome) {});
        },
        [&] {
            // Each item ends in one of three ways: filed at once, waiting in the spool, or neither
            // within a minute, which is reported as lost and ends the attempts.
            sendItem(++sent);
            const QString title = "item " + QString::number(sent);
            if (!waitUntil([&] { return filedOrder.contains(title) || program->SpooledFeedItemCount() > 0; }, 60000))
                return capturetest::SmallStory::Lost;
            return filedOrder.contains(title) ? capturetest::SmallStory::Filed : capturetest::SmallStory::Refused;
        }))
        << "no item came while a large story held the write lock";
    // The sending stopped at the first refusal, so the last number sent belongs to the refused
    // item.
    const int refused = sent;
    const QString title = "item " + QString::number(refused);
    // The wait of 50 seconds is shorter than the spool's 60 between tries. If the item is filed in
    // that time, the end of the large save has set it off and not the timer.
    ASSERT_TRUE(waitUntil([&] { return filedOrder.contains(title) && program->SpooledFeedItemCount() == 0; }, 50000))
        << filedOrder.text().toStdString();
    const QString lastLarge = filedOrder.last("LARGE STORY");
    EXPECT_GT(filedOrder.indexOf(title), filedOrder.indexOf(lastLarge));
    EXPECT_EQ(filedOrder.count("item "), sent) << "each item filed once";
    std::cout << "the item refused as busy filed " << filedOrder.msBetween(lastLarge, title) << " ms after the large one\n";
}

TEST_P(TwitterRSSTest, ACloseDuringALargeItemsSaveFilesItOnceAfterTheStart)
{
    const QString database = capturetest::stationNewsDatabase(*m_scratch);
    ServedLargeFeed served(database, GetParam());
    ASSERT_TRUE(served.ready()) << served.errors();
    subscribe(enRSS, served.address, 0, utc(2024, 5, 1, 10));

    program->CheckRSSFeeds();
    ASSERT_TRUE(waitUntil([&] { return news().SavingApart(); }, 60000)) << debugLog().right(3000).toStdString();
    // The close comes while the save is known to be running; the case above closes earlier, while
    // the item is still being kept.
    const QString spoolFolder = program->FeedSpoolFolder();
    ASSERT_TRUE(stopProgram());
    ASSERT_NO_FATAL_FAILURE(capturetest::letGoAndExpectFiledAtMostOnce(served.holder, database, "large item"));
    // The entry must outlast the close: if the save did not get through, it is the only copy of
    // the item on this machine.
    EXPECT_GE(StorySpool(spoolFolder).Count(), 1) << "the item's entry goes only once its story is filed";

    // The next start files it, or finds it filed, and empties the spool; a poll again files nothing twice.
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(waitUntil([&] { return StorySpool(spoolFolder).Count() == 0 && !news().SavingApart(); }, 120000))
        << debugLog().right(3000).toStdString();
    program->CheckRSSFeeds();
    ASSERT_TRUE(waitUntil([&] {
        return capturetest::storiesTitled(database, "small item") >= 1 && StorySpool(spoolFolder).Count() == 0
               && !news().SavingApart();
    }, 120000)) << debugLog().right(3000).toStdString();
    // Feed and spool both had a chance to file the large item a second time, so it is counted in
    // the database.
    EXPECT_EQ(capturetest::storiesTitled(database, "large item"), 1);
    EXPECT_EQ(capturetest::storiesTitled(database, "small item"), 1);
}

TEST_P(TwitterRSSWindowTest, TheTwitterProgramIsStartedAndItsTweetsFiledWithTheirImages)
{
    const QString folder = testsupport::makeScratchFolder("Chirpmole");
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/quensor_chirpmole_standin", folder + "/Chirpmole"));
    QFile(folder + "/Chirpmole").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Registry::writeText(Hive::Machine, kChirpmoleKey, "AppLocation", folder);
    ASSERT_TRUE(QDir().mkpath(folder + "/Images"));
    const QString inside = folder + "/Images/101.png";
    const QString outside = testsupport::makeScratchFolder("private") + "/keep.png";
    for (const QString &path : {inside, outside})
        ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(path, "PNG"));
    // An image path that climbs out of the image folder counts as outside.
    const QString climbing = folder + "/Images/../../private/keep.png";
    // One tweet to a line, with tabs between account, number, a flag, image path and text. The
    // third account has no subscription, so two stories are expected from three tweets.
    ASSERT_TRUE(testsupport::writeFile(folder + "/tweets.txt",
                                       ("newsdesk\t101\ttrue\t" + inside + "\tBreaking: <b>\"flood\"</b> & more\n"
                                        "newsdesk\t102\t1\t" + climbing + "\tSecond\n"
                                        "other\t103\tfalse\t\tNot subscribed\n").toUtf8()));
    subscribe(enTwitter, "newsdesk", 0);
    // The address is set while notifications are off, to show that the switch decides and not the
    // address alone.
    program->Settings()->EmailNotificationsEnabled = false;
    program->Settings()->EmailNotifyTo = "desk@radio.example";

    program->CheckTwitter();
    ASSERT_TRUE(waitUntil([&] { return stories().size() == 2; })) << debugLog().right(3000).toStdString();
    auto filed = stories();
    // The title keeps the tweet's text as it was written; the body below has the same text
    // escaped.
    const std::shared_ptr<cNewsStory> first = filed["Breaking: <b>\"flood\"</b> & more"];
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Category(), dscTwitter);
    EXPECT_EQ(first->Author(), "@newsdesk");
    EXPECT_EQ(first->Hyperlink(), "@newsdesk");
    EXPECT_EQ(first->StartDate().toUTC(), utc(2024, 5, 2, 10)) << "the tweet's own time";
    EXPECT_GT(first->Created(), QDateTime::currentDateTime().addSecs(-120)) << "created when captured";
    EXPECT_EQ(first->Body(), "<p>Breaking: &lt;b&gt;&quot;flood&quot;&lt;/b&gt; &amp; more </p><p>http://twitter.com/@newsdesk "
                             "</p><p>Posted : 2024-05-02T10:00:00Z</p>");
    EXPECT_EQ(first->NumberAttachments(), 1);
    EXPECT_FALSE(QFile::exists(inside)) << "the Twitter program's image is removed once attached";
    // The second image path starts inside the image folder and leaves it by "..", so the path must
    // be resolved before it is compared. The tweet is filed without the picture.
    EXPECT_EQ(filed["Second"]->NumberAttachments(), 0);
    EXPECT_TRUE(QFile::exists(outside)) << "a file outside the image folder is neither read nor removed";
    // The newest tweet's number is kept with the subscription and handed over at the next check,
    // so the Twitter program need not send these tweets again.
    EXPECT_EQ(subscription("newsdesk")->LastStatusID(), "102");
    EXPECT_TRUE(main->RecentTwitterRSSLines().last().endsWith("newsdesk: Second"));

    // Notifications were off: no failure address went. The next check hands over the newest id, and the
    // address now that notifications are on.
    // Its failure report is mailed.
    program->Settings()->EmailNotificationsEnabled = true;
    // Takes the mail in place of a real server. It is set up before error.txt is written, so the
    // report has somewhere to go as soon as it is sent.
    SmtpSink sink(QStringLiteral("plain"));
    news().Settings()->SetEmailEnabled(true);
    news().Settings()->SetEmailServer(sink.host());
    program->Settings()->EmailNotifyFrom = "capture@radio.example";
    ASSERT_TRUE(testsupport::writeFile(folder + "/error.txt", "The account newsdesk could not be read"));
    program->CheckTwitter();
    ASSERT_TRUE(waitUntil([&] { return sink.count() == 1; }));
    EXPECT_TRUE(sink.message(1).contains("The account newsdesk could not be read"));
    const QStringList requests = QString::fromUtf8(testsupport::readFile(folder + "/requests.log")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(requests.size(), 2);
    const QString notify = QString::number(program->MessageHandle());
    // At the first check there is no last number, so the field is sent empty, and no failure
    // address is sent either. The second request has the number 102 and the address.
    EXPECT_EQ(requests[0].toStdString(), ("Action=AddFeed NotifyHWND=" + notify + " ScreenName=newsdesk LastTweetID=").toStdString());
    EXPECT_EQ(requests[1].toStdString(), ("Action=AddFeed NotifyHWND=" + notify + " ScreenName=newsdesk LastTweetID=102 FailureEmailAddress=desk@radio.example").toStdString());
    program->RequestTwitterFeedsClear();
    EXPECT_TRUE(QString::fromUtf8(testsupport::readFile(folder + "/requests.log")).endsWith("Action=ClearAll NotifyHWND=" + notify + "\n"));
    EXPECT_EQ(stories().size(), 2u);
    SendCopyData(0, "Chirpmole By Corvane", "Action=Quit", 0);
}

// After the subscriptions window, "ClearAll" starts the Twitter program; the round's accounts wait
// behind it and go one a second, in order, from the event loop; the RSS poll and the timer follow.
TEST_P(TwitterRSSWindowTest, ARoundHandsOverEveryAccountInOrderBehindTheClearThatStartsTheProgram)
{
    const QString folder = installTwitterStandIn();
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(testsupport::writeFile(folder + "/tweets.txt", "alpha\t201\tfalse\t\tAlpha news\n"
                                                                "bravo\t202\tfalse\t\tBravo news\n"
                                                                "charlie\t203\tfalse\t\tCharlie news\n"));
    // Saved in mixed order on purpose: the round has to go through the accounts by name, alpha
    // first.
    for (const char *account : {"charlie", "alpha", "bravo"})
        subscribe(enTwitter, account, 0);
    program->Settings()->EmailNotificationsEnabled = false;

    // Asked before the check, as after the subscriptions window is closed. This request starts the
    // program, so the accounts must wait until it is ready and must not be sent past it.
    program->RequestTwitterFeedsClear();
    program->CheckTwitter();
    // The round has begun and returned to the event loop: one account so far.
    EXPECT_EQ(capturetest::occurrences(debugLog(), "Querying Twitter for @"), 1);
    EXPECT_EQ(main->StatusText(), "Checking Twitter for tweets from @alpha...");
    EXPECT_FALSE(debugLog().contains("Finish CheckTwitter"));
    // The timer is off during a round, so that no second round starts in the middle of it; it runs
    // again at the end.
    EXPECT_FALSE(program->tmrTwitter.isActive());

    ASSERT_TRUE(waitUntil([&] { return stories().size() == 3 && debugLog().contains("Finish CheckRSSFeeds"); }))
        << debugLog().right(3000).toStdString();
    const QString notify = QString::number(program->MessageHandle());
    QStringList expected{"Action=ClearAll NotifyHWND=" + notify};
    for (const char *account : {"alpha", "bravo", "charlie"})
        expected << "Action=AddFeed NotifyHWND=" + notify + " ScreenName=" + account + " LastTweetID=";
    EXPECT_EQ(linesOf(folder + "/requests.log"), expected);
    const QString log = debugLog();
    qsizetype at = 0;
    // Each line is looked for from where the one before was found, so the loop checks the order
    // and not just that the lines are there. A missing line gives -1 and fails as well.
    for (const char *line : {"Querying Twitter for @alpha", "Querying Twitter for @bravo", "Querying Twitter for @charlie",
                             "Finish CheckTwitter", "Start CheckRSSFeeds"}) {
        SCOPED_TRACE(line);
        const qsizetype next = log.indexOf(QLatin1String(line), at);
        EXPECT_GT(next, at);
        at = qMax(at, next);
    }
    EXPECT_EQ(capturetest::occurrences(log, "Finish CheckTwitter"), 1);
    EXPECT_TRUE(main->StatusText().isEmpty());
    EXPECT_TRUE(program->tmrTwitter.isActive());
    EXPECT_EQ(subscription("charlie")->LastStatusID(), "203");
    SendCopyData(0, "Chirpmole By Corvane", "Action=Quit", 0);
}

// A close in the middle of a round hands over no further account and polls no feed; nothing is left to
// run on the closed window.
TEST_P(TwitterRSSTest, AClosePutsNoFurtherAccountToTheTwitterProgram)
{
    const QString folder = installTwitterStandIn();
    ASSERT_FALSE(folder.isEmpty());
    for (const char *account : {"alpha", "bravo", "charlie"})
        subscribe(enTwitter, account, 0);
    subscribe(enRSS, "127.0.0.1:9/feed.xml", 0);
    program->CheckTwitter();
    ASSERT_TRUE(waitUntil([&] { return !linesOf(folder + "/requests.log").isEmpty(); }));
    const int asked = capturetest::occurrences(debugLog(), "Querying Twitter for @");
    // The case means nothing if all three accounts were asked before the close, so that is ruled
    // out first.
    ASSERT_LT(asked, 3);
    ASSERT_TRUE(stopProgram());
    // The condition is never true, so this just turns the event loop for 2.5 seconds. At one
    // account a second, a round that survived the close would have asked again in that time.
    capturetest::waitFor([] { return false; }, 2500);
    EXPECT_EQ(capturetest::occurrences(debugLog(), "Querying Twitter for @"), asked);
    EXPECT_EQ(int(linesOf(folder + "/requests.log").size()), asked);
    EXPECT_FALSE(debugLog().contains("Start CheckRSSFeeds"));
    SendCopyData(0, "Chirpmole By Corvane", "Action=Quit", 0);
}

// A web downloader that this program starts for an item's files is started once; the item's requests
// wait for its window from the event loop and reach it in order.
TEST_P(TwitterRSSTest, TheItemsRequestsWaitForTheDownloaderStartedForThem)
{
    // A downloader left from elsewhere would be used at once, and nothing would have to be
    // started.
    ASSERT_EQ(platform::findWindow("Quensor Pagewick v4"), 0);
    const QString folder = testsupport::makeScratchFolder("pagewick");
    const QString program = folder + "/QNPagewick4";
    // A small script in the downloader's place. It hands over to a message peer that opens a
    // window with the downloader's title and writes what it receives to a file. exec keeps it one
    // process.
    ASSERT_TRUE(testsupport::writeFile(program, ("#!/bin/sh\nexec '" + QCoreApplication::applicationDirPath()
                                                 + "/quensor_message_peer' serve 'Quensor Pagewick v4' > '" + folder
                                                 + "/received'\n").toUtf8()));
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // For the downloader AppLocation is the program's full path and not its folder, unlike the
    // Twitter program's value. The local name program hides the fixture's member in this case,
    // which therefore works through send() and the helpers.
    Registry::writeText(Hive::Machine, "Software\\Quensor\\Utils\\Pagewick v4", "AppLocation", program);
    // Looks for the window at the end, since the process was started by the program and the case
    // has no handle to it.
    const auto quit = qScopeGuard([] {
        if (const qint32 window = platform::findWindow("Quensor Pagewick v4"))
            SendCopyData(window, QString(), "QUIT", 0);
    });
    subscribe(enRSS, "127.0.0.1:9/feed.xml", 0, utc(2024, 5, 1, 10));

    QString message = GeneralFunctions::AddParameter("Reference=2 Success=-1", "CreateDate", "2024-05-03T10:00:00Z");
    message = GeneralFunctions::AddParameter(message, "Title", "Pictured");
    message = GeneralFunctions::AddParameter(message, "URL", "http://127.0.0.1:9/feed.xml");
    message = GeneralFunctions::AddParameter(message, "Images", "https://img.example/a.jpg|https://img.example/b.jpg");
    send(message);
    // Two pictures were asked for in one item. The downloader is started at the first, and the
    // second finds it on its way instead of starting another.
    EXPECT_EQ(capturetest::occurrences(debugLog(), "Loaded Quensor Pagewick OK"), 1);
    // The story is there before the downloader has answered: filing does not wait for the files.
    ASSERT_TRUE(stories().count("Pictured"));

    // Turns the peer's file back into messages. A message line has seven parts and the sixth is
    // the text in hex. Lines of another shape, among them one still being written, are skipped
    // until the next look.
    const auto received = [&] {
        QStringList texts;
        for (const QString &line : linesOf(folder + "/received")) {
            const QStringList parts = line.trimmed().split(' ');
            if (parts.size() == 7 && parts[0] == "MSG")
                texts << QString::fromUtf8(QByteArray::fromHex(parts[5].toLatin1()));
        }
        return texts;
    };
    ASSERT_TRUE(waitUntil([&] { return received().size() == 2; })) << debugLog().right(3000).toStdString();
    EXPECT_EQ(GetParameterValue(received()[0], "SourceFileName"), "https://img.example/a.jpg");
    EXPECT_EQ(GetParameterValue(received()[1], "SourceFileName"), "https://img.example/b.jpg");
    EXPECT_EQ(capturetest::occurrences(debugLog(), "Loaded Quensor Pagewick OK"), 1);
}

TEST_P(TwitterRSSWindowTest, TheRecentListKeepsTheLast101Lines)
{
    for (int i = 1; i <= 100; ++i)
        program->AddToTwitterRSSLog("line " + QString::number(i));
    // A blank line is dropped, so the count stays at 100.
    program->AddToTwitterRSSLog("   ");
    ASSERT_EQ(main->RecentTwitterRSSLines().size(), 100);
    program->AddToTwitterRSSLog("line 101");
    ASSERT_EQ(main->RecentTwitterRSSLines().size(), 101);
    EXPECT_TRUE(main->RecentTwitterRSSLines().first().endsWith(" line 1"));
    program->AddToTwitterRSSLog("line 102");
    const QStringList lines = main->RecentTwitterRSSLines();
    ASSERT_EQ(lines.size(), 101);
    EXPECT_TRUE(lines.first().endsWith(" line 2"));
    EXPECT_TRUE(lines.last().endsWith(" line 102"));
    // "ddd hh:nn:ss " in front of the text.
    EXPECT_TRUE(QRegularExpression("^\\S+ \\d\\d:\\d\\d:\\d\\d line 102$").match(lines.last()).hasMatch()) << lines.last().toStdString();
}

TEST_P(TwitterRSSTest, AFailedCheckStillPollsAndRestartsTheTimer)
{
    // The connection is closed under the running program, as when the database goes away. The
    // timer's handler notices it and returns; CheckTwitter, called directly, runs into the error.
    news().ADOConnection()->close();
    program->tmrTwitter_Timer();
    EXPECT_TRUE(debugLog().contains("Finish Twitter timer - database connection closed"));
    EXPECT_FALSE(debugLog().contains("Start CheckTwitter"));
    program->CheckTwitter();
    const QString log = debugLog();
    // The two searches below start here, so they show that the check was ended and the RSS poll
    // begun after the error and not before it.
    const qsizetype failed = log.indexOf("Error Checking Twitter - ");
    ASSERT_GE(failed, 0);
    EXPECT_GT(log.indexOf("Finish CheckTwitter", failed), failed);
    EXPECT_GT(log.indexOf("Start CheckRSSFeeds", failed), failed);
    // Without the restart of the timer, one failed check would be the last for as long as the
    // program runs.
    EXPECT_TRUE(program->tmrTwitter.isActive());
}

TEST_P(TwitterRSSTest, MissingProgramsAreReportedAndTheCheckGoesOn)
{
    const QString none = testsupport::makeScratchFolder("none");
    Registry::writeText(Hive::Machine, kChirpmoleKey, "AppLocation", none);
    // Points the RSS fetcher to the empty folder too, so both programs are missing in one check.
    Registry::writeText(Hive::Machine, kCaptureKey, "CaptureRSSAppLocation", none);
    subscribe(enTwitter, "newsdesk", 0);
    subscribe(enRSS, "127.0.0.1:9/feed.xml", 0);
    StandInDownloader downloader;
    program->CheckTwitter();
    // The RSS poll follows the round, which goes on from the event loop.
    EXPECT_TRUE(waitUntil([] { return debugLog().contains("Finish CheckRSSFeeds"); }));
    QStringList shown;
    for (const platform::PromptRecord &record : testsupport::prompts().shown())
        shown << record.text;
    // The whole list is compared, so a third box or another order would fail. The Twitter box
    // comes first, as the RSS poll follows the round.
    EXPECT_EQ(shown, (QStringList{"The Corvane Chirpmole Application could not be found in:\n\n'" + none + "/Chirpmole'",
                                  "The Feedmole Application could not be found in:\n\n'" + none + "/Feedmole'"}));
    EXPECT_TRUE(debugLog().contains("Finish CheckTwitter"));
}

// A check that begins while the round before is still going ends that round between two of its feeds: the
// feeds are polled once each by the new round, and the round before polls none after it.
TEST_P(TwitterRSSWindowTest, ANewRSSCheckEndsTheRoundBeforeBetweenItsFeeds)
{
    StandInDownloader downloader;
    ASSERT_TRUE(downloader.ready());
    for (const char *feed : {"127.0.0.1:9/a.xml", "127.0.0.1:9/b.xml", "127.0.0.1:9/c.xml"})
        subscribe(enRSS, feed, 0, utc(2024, 5, 1, 10));
    // Each call polls one feed before it returns and leaves the rest to the event loop, so one
    // query is in the log now and two after the second call.
    program->CheckRSSFeeds();
    EXPECT_EQ(capturetest::occurrences(debugLog(), "Querying http://"), 1);
    program->CheckRSSFeeds();
    EXPECT_EQ(capturetest::occurrences(debugLog(), "Querying http://"), 2);
    ASSERT_TRUE(waitUntil([] { return debugLog().contains("Finish CheckRSSFeeds"); }));
    const QString log = debugLog();
    // Four in all: the first feed from the round that was ended, then all three from the new one.
    // Had the first round gone on, b.xml and c.xml would have been polled twice.
    EXPECT_EQ(capturetest::occurrences(log, "Querying http://"), 4);
    EXPECT_EQ(capturetest::occurrences(log, "Querying http://127.0.0.1:9/a.xml"), 2);
    EXPECT_EQ(capturetest::occurrences(log, "Querying http://127.0.0.1:9/c.xml"), 1);
    // The round that was cut short does not report that it finished.
    EXPECT_EQ(capturetest::occurrences(log, "Finish CheckRSSFeeds"), 1);
    EXPECT_TRUE(main->StatusText().isEmpty());
}

TEST_P(TwitterRSSTest, AClosePollsNoFurtherFeedAndImportsNoHeldAudio)
{
    StandInDownloader downloader;
    ASSERT_TRUE(downloader.ready());
    for (const char *feed : {"127.0.0.1:9/a.xml", "127.0.0.1:9/b.xml", "127.0.0.1:9/c.xml"})
        subscribe(enRSS, feed, 0, utc(2024, 5, 1, 10));
    setRSSRange("11", "20", "");
    ASSERT_NO_FATAL_FAILURE(fillCarts({}));
    auto story = news().GetNewStory();
    story->SetTitle("Held audio");
    // The story is saved first so that the audio has something to be linked to; otherwise the
    // result would end at the missing story.
    ASSERT_TRUE(news().SaveStory(story.get(), true));
    ASSERT_TRUE(QDir().mkpath(testsupport::homeDir() + "/News/Temp"));
    // Folder and name follow the program's own pattern, or the result would be ignored as a
    // stranger's and the lock would not be met.
    const QString locked = testsupport::homeDir() + "/News/Temp/" + SystemFunctions::MachineName() + "-held.wav";
    ASSERT_TRUE(audiotest::writeTone(locked, 44100, 2, {{1.0, 30}}));
    const int holder = ::open(QFile::encodeName(locked).constData(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    // The poll and the import wait between their steps in the event loop; the close ends both there.
    program->CheckRSSFeeds();
    send("GOT Type=HTTP Reference=4 StoryReference=" + QString::number(story->Reference())
         + " SourceFileName=http://cdn.example/h.wav DestinationFileName=" + locked);
    EXPECT_EQ(capturetest::occurrences(debugLog(), "Querying http://"), 1);
    ASSERT_TRUE(stopProgram());
    ::close(holder);
    // The lock is off during this wait, so an import left running would succeed at its next try, a
    // second after the first, and take the file away.
    capturetest::waitFor([] { return false; }, 2500);
    EXPECT_EQ(capturetest::occurrences(debugLog(), "Querying http://"), 1);
    EXPECT_EQ(capturetest::occurrences(debugLog(), "Failed to get exclusive access - The file is locked by another program"), 1);
    EXPECT_TRUE(QFile::exists(locked)) << "left for a person, not imported after the close";
}

TEST_P(TwitterRSSWindowTest, ClosingTheSubscriptionsWindowWithoutATwitterProgramAsksNothing)
{
    const QString none = testsupport::makeScratchFolder("none");
    Registry::writeText(Hive::Machine, kChirpmoleKey, "AppLocation", none);
    frmMain::DialogOpeners openers;
    int shownWindows = 0;
    // Counts the openings in place of a window that would wait for somebody to close it. The
    // command goes on as if it had been closed at once.
    openers.TwitterRSSSettings = [&shownWindows](frmMain &) { ++shownWindows; };
    main->SetDialogOpeners(openers);
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        main->mnuTwitterRSSSettings->trigger();
        EXPECT_EQ(shownWindows, time);
        // Nobody asked for tweets here, so the missing program goes to the log and is not shown in
        // a box.
        EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
        EXPECT_EQ(capturetest::occurrences(debugLog(), "No Twitter program at " + none + "/Chirpmole"), time);
    }
}

} // namespace

TEST_P(TwitterRSSWindowTest, ItemsTheDatabaseRefusesWaitAndAreFiledInOrderOnceItTakesThemAcrossARestart)
{
    auto tweet = [](const QString &id, const QString &text) {
        return "Reference=1 DataType=Tweet ScreenName=desk TweetID=" + id
               + " DatePosted=2024-05-02T10:00:00Z TweetText=\"" + text + "\"";
    };
    // An RSS item between two tweets, so the case shows that both kinds wait in one line and keep
    // their order.
    QString rss = GeneralFunctions::AddParameter("Reference=2 Success=-1", "CreateDate", "2024-05-03T10:00:00Z");
    rss = GeneralFunctions::AddParameter(rss, "Title", "Harbour reopens");
    rss = GeneralFunctions::AddParameter(rss, "Body", "Ships sail again.");
    rss = GeneralFunctions::AddParameter(rss, "URL", "http://127.0.0.1:9/feed.xml");

    // From here on the database refuses each new row in Stories, while reading still works.
    ASSERT_NO_FATAL_FAILURE(newsdbtest::refuseRows(*news().ADOConnection(), "Stories", "INSERT", "1=1"));
    send(tweet("11", "First tweet"));
    send(rss);
    send(tweet("12", "Second tweet"));
    EXPECT_TRUE(stories().empty());
    EXPECT_EQ(main->FeedSpoolText(), "3 stories waiting for the News Database");
    // The refusal is logged for the first item; the two behind it wait without a line of their
    // own.
    EXPECT_EQ(capturetest::occurrences(debugLog(), "The News Database did not take a tweet or RSS item"), 1);
    const QDir spool(program->FeedSpoolFolder());
    // Others on the machine must not be able to read what waits here, so the group and the rest
    // have none of these rights on the folder.
    EXPECT_EQ(QFileInfo(spool.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);

    // The program starts again while the database still refuses; what comes meanwhile waits behind.
    ASSERT_TRUE(startProgram());
    // Sent before the program has turned to its spool after the start. It must line up behind the
    // three from before and not go ahead of them.
    send(tweet("13", "Third tweet"));
    ASSERT_TRUE(m_window.beginSources());
    ASSERT_TRUE(waitUntil([&] { return main->FeedSpoolText() == "4 stories waiting for the News Database"; }));
    EXPECT_TRUE(stories().empty());

    ASSERT_NO_FATAL_FAILURE(newsdbtest::acceptRows(*news().ADOConnection(), "Stories", "INSERT"));
    ASSERT_TRUE(waitUntil([&] { return stories().size() == 4; }));
    auto filed = stories();
    // The map is sorted by title, so the order of filing is recovered by sorting on the reference.
    std::vector<std::pair<qint32, QString>> order;
    for (const auto &[title, story] : filed)
        order.emplace_back(story->Reference(), title);
    std::sort(order.begin(), order.end());
    const QStringList expected{"First tweet", "Harbour reopens", "Second tweet", "Third tweet"};
    ASSERT_EQ(order.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(order[size_t(i)].second, expected[i]);
    EXPECT_EQ(main->FeedSpoolText(), QString());
    EXPECT_EQ(StorySpool(program->FeedSpoolFolder()).Count(), 0);
    EXPECT_TRUE(debugLog().contains("Every waiting tweet and RSS item was filed in the News Database"));
}

// A power cut takes what was written after the last sync: the spool's removal of an item or a tweet filed
// from it, and the key of an undated item in the list of those filed once (both written after the story's
// commit). The item comes back from the spool, or from the feed, and is found filed: each story once.
TEST_P(TwitterRSSTest, AnItemAPowerCutBringsBackAfterItsFilingIsFiledOnce)
{
    // The link is made from the title's first four letters, so each item has its own, and a
    // repeated item has the same one. The last parameter marks an item whose date is not its own.
    const auto item = [](const QString &title, const QString &date, bool undated) {
        QString rss = GeneralFunctions::AddParameter("Reference=2 Success=-1", "CreateDate", date);
        rss = GeneralFunctions::AddParameter(rss, "Title", title);
        rss = GeneralFunctions::AddParameter(rss, "Body", "Ships sail again.");
        rss = GeneralFunctions::AddParameter(rss, "Hyperlink", "http://news.example/" + title.left(4));
        rss = GeneralFunctions::AddParameter(rss, "URL", "http://127.0.0.1:9/feed.xml");
        return undated ? GeneralFunctions::AddParameter(rss, "Undated", "-1") : rss;
    };
    const QString spoolFile = program->FeedSpoolFolder() + "/Items.log";
    // The refusal sends all three items through the spool, so that there is a spool file to bring
    // back later.
    ASSERT_NO_FATAL_FAILURE(newsdbtest::refuseRows(*news().ADOConnection(), "Stories", "INSERT", "1=1"));
    send(item("Harbour reopens", "2024-05-03T10:00:00Z", false));
    send(item("Bridge closes", "2024-05-03T11:00:00Z", false));
    send("Reference=1 DataType=Tweet ScreenName=desk TweetID=21 DatePosted=2024-05-03T11:30:00Z "
         "TweetText=\"Ferry delayed\"");
    ASSERT_EQ(StorySpool(program->FeedSpoolFolder()).Count(), 3);
    // Each kept item is synced as it is appended: this is the spool as at its last sync.
    QFile kept(spoolFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The bytes are kept in memory while the items still wait; a moment later the program takes
    // them out of the file.
    const QByteArray synced = kept.readAll();
    kept.close();
    ASSERT_NO_FATAL_FAILURE(newsdbtest::acceptRows(*news().ADOConnection(), "Stories", "INSERT"));
    ASSERT_TRUE(waitUntil([&] { return stories().size() == 3 && StorySpool(program->FeedSpoolFolder()).Count() == 0; }));
    // Sent once the database accepts again, so it is filed directly and its key goes to the list
    // of items filed once.
    send(item("Undated notice", "2024-05-03T12:00:00Z", true));
    ASSERT_TRUE(waitUntil([&] { return stories().size() == 4; }));
    ASSERT_TRUE(stopProgram());

    // The power cut: the spool as at its last sync, the list of items filed once without its last key.
    ASSERT_TRUE(testsupport::writeFile(spoolFile, synced));
    ASSERT_TRUE(startProgram());
    // The folder is known from the running program, so the lists are removed right after the start
    // and before the undated item comes again.
    const QString location = news().DatabaseInfo()->DatabaseLocation();
    for (const QString &list : QDir(location).entryList({"RSSItemsFiledOnce-*.lst"}, QDir::Files))
        ASSERT_TRUE(QFile::remove(location + "/" + list));
    // The restored entries are taken out, though nothing new is filed: each is looked up first and
    // found among the stories.
    ASSERT_TRUE(waitUntil([&] { return StorySpool(program->FeedSpoolFolder()).Count() == 0; }));
    EXPECT_EQ(capturetest::occurrences(debugLog(), "Spooled RSS item filed before, now taken from the spool"), 2);
    EXPECT_EQ(capturetest::occurrences(debugLog(), "Spooled tweet filed before, now taken from the spool"), 1);
    // Five minutes later than the first time, as the date of an undated item is that of the
    // fetcher's run. It must be recognised without its date and, with the list gone, from the
    // stored stories.
    send(item("Undated notice", "2024-05-03T12:05:00Z", true));
    EXPECT_TRUE(debugLog().contains("RSS item without a date to order it was filed before: Undated notice"));
    const auto filed = stories();
    EXPECT_EQ(filed.size(), 4u);
    EXPECT_EQ(capturetest::storiesTitled(capturetest::stationNewsDatabase(*m_scratch), "Harbour reopens"), 1);
    EXPECT_EQ(capturetest::storiesTitled(capturetest::stationNewsDatabase(*m_scratch), "Bridge closes"), 1);
    EXPECT_EQ(capturetest::storiesTitled(capturetest::stationNewsDatabase(*m_scratch), "Undated notice"), 1);
    EXPECT_EQ(capturetest::storiesTitled(capturetest::stationNewsDatabase(*m_scratch), "Ferry delayed"), 1);
}

// Each case runs once on each engine in allEngines(), and the engine's name becomes part of the
// case's name.
INSTANTIATE_TEST_SUITE_P(Engines, TwitterRSSTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);
// Cases belong to the fixture they name, so the derived one needs an instantiation of its own; the
// one above does not run the window cases.
INSTANTIATE_TEST_SUITE_P(Engines, TwitterRSSWindowTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

