// Story index files of a source: a local index and one fetched through a stand-in web downloader,
// the names it lists asked for in the order and number the source's settings call for.
#include "../SourceDownloadFixture.h"

#include "common/FileFunctions.h"
#include "common/SystemFunctions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTimer>

#include <map>
#include <vector>

namespace {

// Adds index pages, link settings and readers of the request list to the download fixture. A test
// writes a page, hands it to ProcessIndexFile, waits with indexRead() until the steps have run,
// then compares requestedStories() with the names it expects.
class SourceIndexTest : public SourceDownloadFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns from that function alone, so it is checked
        // for here before anything is touched that the base should have made.
        SourceDownloadFixture::SetUp();
        if (HasFatalFailure())
            return;
        readLinks();
        // Reading the requests also takes them away, so this drops whatever the start-up sent and
        // each test begins with an empty list.
        downloader.requests();
    }

    // The index's links are the names of story files on the test's web server.
    void readLinks()
    {
        // The pages from writeIndex() spell it HREF, so finding their links also shows that the
        // prefix is matched without regard to case.
        text().StoryIndexStoryFilename.SetRawPrefix("href=\"");
        text().StoryIndexStoryFilename.SetRawSuffix("\"");
        text().ModStoryFileFilename.SetRawPrefix("http://127.0.0.1:9/news/");
    }

    // An index page linking story1.txt .. storyN.txt (as "STORY n.TXT" written with "%20"), padded so
    // that links fall across the reader's chunks.
    QString writeIndex(int count, const QString &name = "index.html")
    {
        QByteArray page = "<html><body>\n";
        for (int n = 1; n <= count; ++n) {
            // With the filler an entry takes about 740 bytes, so a piece of 8192 holds about
            // eleven, and the 25 links of the longer cases run over three pieces.
            page += "<p>" + QByteArray(700, 'x') + "</p>";
            page += "<a HREF=\"STORY%20" + QByteArray::number(n) + ".TXT\">Story " + QByteArray::number(n) + "</a>\n";
        }
        const QString path = testsupport::homeDir() + "/Index/" + name;
        EXPECT_TRUE(testsupport::writeFile(path, page));
        return path;
    }

    // The index is read one piece a step: True once its last step has run.
    bool indexRead()
    {
        // ProcessIndexFile() just starts the reading; the steps run as the event loop turns, which
        // waitFor() lets it do. Requests checked without this wait may be incomplete.
        return capturetest::waitFor([this] { return !source->StepsPending(); });
    }

    // The story addresses of the requests the downloader received, each checked to be a story request.
    QStringList requestedStories()
    {
        QStringList names;
        // The list is taken, not copied: a second call returns just what arrived since the first.
        // The tests count on this to check one pass at a time.
        for (const QString &request : downloader.requests()) {
            EXPECT_TRUE(request.startsWith("GET ")) << request.toStdString();
            EXPECT_EQ(pairOf(request, "Reference"), "WEBSTORY");
            EXPECT_EQ(pairOf(request, "Type"), "HTTP");
            const QString destination = pairOf(request, "DestinationFileName");
            EXPECT_EQ(QFileInfo(destination).path(), temp);
            EXPECT_TRUE(QFileInfo(destination).fileName().startsWith(SystemFunctions::MachineName() + "-"));
            names << pairOf(request, "SourceFileName").mid(QStringLiteral("http://127.0.0.1:9/news/").size());
        }
        return names;
    }
};

// The names as the index writes them, in their letter case, the space escaped once.
QStringList stories(std::initializer_list<int> numbers)
{
    QStringList names;
    for (int n : numbers)
        names << "STORY%20" + QString::number(n) + ".TXT";
    return names;
}

// Checks the order and the number of names asked for under the two page orders, with and without
// audio taken from links.
TEST_F(SourceIndexTest, LocalIndexAsksForItsNewStoriesOldestFirst)
{
    struct Case
    {
        const char *what;
        int links;
        bool latestAtTop;
        int audioType;
        QStringList expected;
    };
    // With the newest at the top the page is worked from its end, so links 1 to 4 are asked for as
    // 4, 3, 2, 1. Audio type 5 limits a pass to ten names: of 25 links, 25 down to 16 or 1 up to
    // 10. Stories 1 to 4 come up in passes 1, 2 and 4, which fits the growing wait between
    // repeated asks; a row put in between could run into that wait.
    const Case cases[] = {
        {"oldest at the top", 4, false, 0, stories({1, 2, 3, 4})},
        {"newest at the top", 4, true, 0, stories({4, 3, 2, 1})},
        {"linked audio, newest at the top", 25, true, 5, stories({25, 24, 23, 22, 21, 20, 19, 18, 17, 16})},
        {"linked audio, oldest at the top", 25, false, 5, stories({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        text().StoryIndexLatestAtTop = c.latestAtTop;
        audio().SourceType = c.audioType;
        EXPECT_TRUE(source->Index().ProcessIndexFile(writeIndex(c.links)));
        EXPECT_TRUE(indexRead());
        EXPECT_EQ(requestedStories(), c.expected);
        EXPECT_FALSE(source->bProcessing());
    }
}

TEST_F(SourceIndexTest, NamesListedTwiceProcessedOrUnfinishedAreNotAskedFor)
{
    // Of these names a.txt is listed twice, b.txt is noted as processed below, and "c%2Etxt" is
    // c.txt with its dot escaped. The lone byte C9 is not valid UTF-8, so it is read as an
    // accented capital E and sent as %C3%89. The last link has no closing quote and so is no name
    // at all.
    QByteArray page = "<a href=\"a.txt\">A</a> <a href=\"a.txt\">again</a> <a href=\"b.txt\">B</a>"
                      "<a href=\"c.txt\">C</a> <a href=\"c%2Etxt\">C again</a> <a href=\"CAF\xC9.TXT\">ANSI</a> "
                      "<a href=\"OLD%20One.TXT\">filed under the name lowered</a> <a href=\"d.txt";
    const QString path = testsupport::homeDir() + "/Index/small.html";
    ASSERT_TRUE(testsupport::writeFile(path, page));
    // The processed list holds whole addresses, prefix included, not the bare names the page
    // lists.
    text().AddStoryToProcessedList("http://127.0.0.1:9/news/b.txt");
    // Earlier versions noted a name lowered with its "%20" made a space.
    text().AddStoryToProcessedList("http://127.0.0.1:9/news/old one.txt");
    EXPECT_TRUE(source->Index().ProcessIndexFile(path));
    EXPECT_TRUE(indexRead());
    EXPECT_EQ(requestedStories(), QStringList({"a.txt", "c.txt", "CAF%C3%89.TXT"}));

    // An empty local index asks for nothing; a missing one is an early exit.
    const QString empty = testsupport::homeDir() + "/Index/empty.html";
    ASSERT_TRUE(testsupport::writeFile(empty, {}));
    // An empty local file still counts as processed and returns true, while an empty copy from the
    // web returns false and is deleted, as a later test shows.
    EXPECT_TRUE(source->Index().ProcessIndexFile(empty));
    EXPECT_TRUE(indexRead());
    EXPECT_FALSE(source->Index().ProcessIndexFile(testsupport::homeDir() + "/Index/none.html"));
    EXPECT_FALSE(source->Index().ProcessIndexFile(QString()));
    EXPECT_TRUE(requestedStories().isEmpty());
    EXPECT_TRUE(capturetest::debugLog().contains("S01-Exit - File empty"));
}

// Places the prefix, the name and the suffix across the ends of the reader's pieces, and checks
// that unmatched marks neither lose other names nor stop the reading.
TEST_F(SourceIndexTest, NamesCutByTheReadersPiecesAreFoundWholeAndAnOpenNameEndsNothing)
{
    // The paddings below are worked out from this size, so if it no longer matches the reader's,
    // the cases still pass but the cuts fall elsewhere and prove nothing.
    constexpr int kPiece = 8192;   // what the reader takes at a time
    const auto padTo = [](qsizetype size) { return QByteArray(size, 'x'); };
    struct Case
    {
        const char *what;
        QByteArray page;
        QStringList expected;
    };
    // In the first case 8179 bytes of padding and the 11 of "<link>a.txt" end at 8190, so the
    // piece closes after "</". In the second it closes after "<li". In the third the prefix ends
    // the first piece exactly, the name of 8206 characters fills the second, and its last 14 fall
    // in the third.
    const Case cases[] = {
        {"a suffix cut by a piece's end", padTo(kPiece - 13) + "<link>a.txt</link>", {"a.txt"}},
        {"a prefix cut by a piece's end", padTo(kPiece - 3) + "<link>b.txt</link>", {"b.txt"}},
        {"a name over three pieces", padTo(kPiece - 6) + "<link>" + QByteArray(kPiece + 10, 'n') + ".txt</link>",
         {QString(kPiece + 10, 'n') + ".txt"}},
        {"a prefix that no suffix closes", "<link>c.txt</link>" + padTo(100) + "<link>" + padTo(5 * kPiece), {"c.txt"}},
        {"a suffix before any prefix", "</link>" + padTo(kPiece) + "<link>d.txt</link>", {"d.txt"}},
    };
    // Replaces the href marks set by the fixture; the address prefix stays as it was.
    text().StoryIndexStoryFilename.SetRawPrefix("<link>");
    text().StoryIndexStoryFilename.SetRawSuffix("</link>");
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = testsupport::homeDir() + QStringLiteral("/Index/cut%1.html").arg(++number);
        ASSERT_TRUE(testsupport::writeFile(path, c.page));
        EXPECT_TRUE(source->Index().ProcessIndexFile(path));
        EXPECT_TRUE(indexRead());
        EXPECT_EQ(requestedStories(), c.expected);
    }
}

// Follows a web index from the request through the answer and the scan to the deletion of its
// copy, then sends the same answer again.
TEST_F(SourceIndexTest, WebIndexIsFetchedScannedAndItsCopyDeleted)
{
    text().StoryIndexFilename = "HTTPS://127.0.0.1:9/index.html";
    ASSERT_TRUE(source->Index().DownloadStoryIndexFile());
    // The caption leaves out the scheme, even in capitals, while the request below keeps the
    // address exactly as it was set.
    EXPECT_EQ(source->Status().TextCaption(), "127.0.0.1:9/index.html");
    const QStringList requests = downloader.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(pairOf(requests[0], "Reference"), "WEBINDEX");
    EXPECT_EQ(pairOf(requests[0], "SourceFileName"), text().StoryIndexFilename);
    const QString copy = pairOf(requests[0], "DestinationFileName");
    EXPECT_TRUE(copy.endsWith(".html"));

    // The test does the downloader's part: it puts a page at the destination the request named,
    // and only then sends the answer.
    QFile::copy(writeIndex(2), copy);
    answer("WEBINDEX", text().StoryIndexFilename, copy);
    // Between the answer and the timer's tick, the timer's Tag property holds the path of the copy
    // waiting to be scanned.
    EXPECT_EQ(source->Index().DownloadedIndexTimer().property("Tag").toString(), copy);
    // The deletion is used as the sign that the scan is over, so the requests are read after it.
    EXPECT_TRUE(capturetest::waitFor([&] { return !QFile::exists(copy); }));
    EXPECT_EQ(requestedStories(), stories({1, 2}));
    EXPECT_FALSE(source->Index().DownloadedIndexTimer().isActive());
    // A second answer naming the same copy is refused: the source asked for it once.
    QFile::copy(writeIndex(2), copy);
    answer("WEBINDEX", text().StoryIndexFilename, copy);
    // A refused answer leaves no path in Tag and does not touch the file, so the copy put there
    // again survives. QFile::copy does not overwrite, so that second copy could be made only
    // because the first was gone.
    EXPECT_TRUE(source->Index().DownloadedIndexTimer().property("Tag").toString().isEmpty());
    EXPECT_TRUE(QFile::exists(copy));
}

// Two downloads of one index are under way together, and the second answer arrives while the first
// copy is being scanned. Neither may be lost.
TEST_F(SourceIndexTest, IndexArrivingDuringAScanWaitsForTheNextTick)
{
    text().StoryIndexFilename = "http://127.0.0.1:9/index.html";
    // Asking twice gives two requests, each with a destination of its own, so the two copies do
    // not overwrite each other.
    ASSERT_TRUE(source->Index().DownloadStoryIndexFile());
    ASSERT_TRUE(source->Index().DownloadStoryIndexFile());
    const QStringList requests = downloader.requests();
    ASSERT_EQ(requests.size(), 2);
    const QString older = pairOf(requests[0], "DestinationFileName");
    const QString newer = pairOf(requests[1], "DestinationFileName");
    QFile::copy(writeIndex(3), older);
    QFile::copy(writeIndex(3), newer);
    // The reference is sent in small letters here, so the answer must be recognised whatever its
    // case.
    answer("webindex", text().StoryIndexFilename, older);

    // The newer result comes while the tick scans the older copy (the scan yields between its steps).
    source->Index().DownloadedIndexTimer().stop();
    // A zero timer fires the next time events are handled, which happens once the scan called
    // below gives way between steps. The lambda uses the test's locals by reference, so it has to
    // run before the test returns; the waits below see to that.
    QTimer::singleShot(0, [&] { answer("WEBINDEX", text().StoryIndexFilename, newer); });
    // Called by hand, with the timer stopped above, so that the moment the scan begins is fixed.
    source->Index().tmrProcessDownloadedStoryIndex_Timer();
    EXPECT_TRUE(capturetest::waitFor([&] { return !QFile::exists(older); }));
    EXPECT_TRUE(QFile::exists(newer));
    // The older scan must not clear what the newer answer stored: Tag already names the newer copy
    // and the timer is running again to fetch it.
    EXPECT_EQ(source->Index().DownloadedIndexTimer().property("Tag").toString(), newer);
    EXPECT_TRUE(source->Index().DownloadedIndexTimer().isActive());
    EXPECT_TRUE(capturetest::waitFor([&] { return !QFile::exists(newer); }));
}

// A downloaded index with nothing in it is given up at once: the call returns false, and the copy
// is removed so that it does not stay in the folder.
TEST_F(SourceIndexTest, EmptyDownloadedIndexIsDeleted)
{
    text().StoryIndexFilename = "http://127.0.0.1:9/index.html";
    const QString copy = askedFor(text().StoryIndexFilename, {}, "html");
    EXPECT_FALSE(source->Index().ProcessIndexFile(copy));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(capturetest::debugLog().contains("S01-Exit - Index File Length =0 "));
}

// Covers two reasons to send no request, a downloader that does not answer and an index address
// that is empty.
TEST_F(SourceIndexTest, NoRequestWhileTheDownloaderIsHungOrAbsent)
{
    text().StoryIndexFilename = "http://127.0.0.1:9/index.html";
    // The stand-in holds its thread until it is let go: the null message gets no answer within the time
    // allowed, and a source that waited for one would wait for the whole hold.
    ASSERT_TRUE(downloader.hold());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(source->Index().DownloadStoryIndexFile());
    // A loose upper limit, so that a slow machine passes while a source stuck for the whole hold
    // fails.
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(source->Status().TextCaption(), "(Waiting for Quensor Pagewick..)");
    downloader.release();
    // The source must see the downloader answer again before the next check; otherwise the false
    // result for the empty address could still come from the hang.
    EXPECT_TRUE(capturetest::waitFor([&] { return source->Index().CheckPagewickResponding(); }, 60000));
    text().StoryIndexFilename.clear();
    EXPECT_FALSE(source->Index().DownloadStoryIndexFile());
    // Other messages may well have been received, so the check is just that none of them is a GET.
    for (const QString &request : downloader.requests())
        EXPECT_FALSE(request.startsWith("GET")) << request.toStdString();
}

// Writes one page in five encodings and expects the same requests from each.
TEST_F(SourceIndexTest, TheIndexIsReadInItsEncodingAndNamesKeepTheirCaseWithSpacesEscapedOnce)
{
    struct Case
    {
        const char *what;
        QStringEncoder::Encoding encoding;   // ignored for Windows-1252
        bool windows1252;
        bool mark;
    };
    // The two rows without a mark have to be told apart by their bytes: in Windows-1252 the
    // accented letters are single bytes that do not form valid UTF-8.
    const Case cases[] = {
        {"utf-8 with mark", QStringEncoder::Utf8, false, true},
        {"utf-8 without mark", QStringEncoder::Utf8, false, false},
        {"utf-16 le", QStringEncoder::Utf16LE, false, true},
        {"utf-16 be", QStringEncoder::Utf16BE, false, true},
        {"windows-1252", QStringEncoder::Utf8, true, false},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Names of their own in each case, so that no case's names wait out an earlier one's asks.
        const QString tag = QString::number(++number);
        // arg() fills the lowest numbered marker, so each %1 becomes the tag, while "%20", which
        // Qt would read as marker 20, stays as it is. A second arg() call would destroy it. The
        // second and third links are one name, escaped and plain, and so are asked for once.
        const QString page = QString::fromUtf8("<a href=\"Caf\u00e9 Z\u00fcrich %1.txt\">1</a> <a href=\"with%20space %1.txt\">2</a>"
                                               " <a href=\"with space %1.txt\">again</a> <a href=\"Upper_Case %1.TXT\">3</a>")
                                 .arg(tag);
        QByteArray bytes;
        if (c.windows1252) {
            bytes = page.toLatin1();   // what this page holds is the same in Windows-1252
        } else {
            // The encoder writes a byte order mark just when told to; the default flag leaves it
            // out.
            QStringEncoder encoder(c.encoding, c.mark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
            bytes = encoder.encode(page);
        }
        const QString path = testsupport::homeDir() + "/Index/coded" + tag + ".html";
        ASSERT_TRUE(testsupport::writeFile(path, bytes));
        EXPECT_TRUE(source->Index().ProcessIndexFile(path));
        EXPECT_TRUE(indexRead());
        // The escapes are the UTF-8 bytes whatever the page was written in: the accented e is C3
        // A9 and the u with dots C3 BC. A space already escaped must not turn into "%2520".
        EXPECT_EQ(requestedStories(), QStringList({"Caf%C3%A9%20Z%C3%BCrich%20" + tag + ".txt", "with%20space%20" + tag + ".txt",
                                                   "Upper_Case%20" + tag + ".TXT"}));
    }
}

// Asks for ten names that never arrive, over 18 passes, once with a good name behind them and once
// alone.
TEST_F(SourceIndexTest, DeadLinksNeverHoldTheNamesBehindThemAndAreSetAsideOnlyOnceStoriesArrive)
{
    // With audio from links in the stories, ten names are asked for a pass: ten dead links ahead of a
    // good name took every pass for themselves.
    audio().SourceType = 5;
    // Keeps the page's own order, so the ten dead names stand ahead of the good one.
    text().StoryIndexLatestAtTop = false;
    struct Case
    {
        const char *what;
        bool goodName;
        std::vector<int> deadAskedAt;   // passes of the row, from 1
        bool setAside;
    };
    // The wait between asks doubles: passes 1, 2, 4, 8. In the first row the fourth request is the
    // last, since a story has arrived and the names are set aside. In the second row nothing
    // arrives, so they are asked for again at 16 and 17, the same gap as between 1 and 2. The
    // story that arrived in the first row does not count for the second.
    const Case cases[] = {
        {"a good name behind them", true, {1, 2, 4, 8}, true},
        // Nothing arrives at all (the server is down): nothing is given up, the asks start again.
        {"no story arrives", false, {1, 2, 4, 8, 16, 17}, false},
    };
    // Long enough to see the fresh start at 16 and 17, and to show that names set aside in the
    // first row are not asked for again there.
    constexpr int kPasses = 18;
    const QString web = "http://127.0.0.1:9/news/";
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString tag = QString::number(++row);
        QByteArray page;
        for (int n = 1; n <= 10; ++n)
            page += "<a href=\"dead" + tag.toUtf8() + "-" + QByteArray::number(n) + ".txt\">dead</a>\n";
        if (c.goodName)
            page += "<a href=\"good" + tag.toUtf8() + ".txt\">good</a>\n";
        const QString path = testsupport::homeDir() + "/Index/dead" + tag + ".html";
        ASSERT_TRUE(testsupport::writeFile(path, page));

        std::map<QString, std::vector<int>> askedAt;
        for (int pass = 1; pass <= kPasses; ++pass) {
            ASSERT_TRUE(source->Index().ProcessIndexFile(path));
            ASSERT_TRUE(indexRead());
            for (const QString &request : downloader.requests()) {
                const QString name = pairOf(request, "SourceFileName").mid(web.size());
                askedAt[name].push_back(pass);
                // Only the good name gets a file and an answer; the dead ones hear nothing, which
                // is what makes them dead.
                if (name.startsWith("good")) {
                    const QString destination = pairOf(request, "DestinationFileName");
                    ASSERT_TRUE(testsupport::writeFile(
                        destination, "Council approves the new bridge after a long debate in the chamber.\r\n"));
                    answer("WEBSTORY", web + name, destination);
                }
            }
        }
        if (c.goodName) {
            // In passes 1 and 2 the dead names use up all ten places. In pass 3 they are waiting,
            // so the good name gets its turn, and once filed it is not asked for again.
            EXPECT_EQ(askedAt["good" + tag + ".txt"], std::vector<int>{3}) << "asked once the dead links wait";
        }
        const QString log = capturetest::debugLog();
        for (int n = 1; n <= 10; ++n) {
            const QString dead = "dead" + tag + "-" + QString::number(n) + ".txt";
            EXPECT_EQ(askedAt[dead], c.deadAskedAt) << dead.toStdString();
            // The log runs on through both rows, but the row number in each name keeps the counts
            // apart. The ".txt" at the end also stops "dead1-1" from matching "dead1-10".
            EXPECT_EQ(capturetest::occurrences(log, "S01-Set aside (Not filed after 4 requests): " + web + dead),
                      c.setAside ? 1 : 0);
        }
    }
    // The record stands beside the slot's file, under its name without the extension, with
    // "-SetAside.txt" added. Address and reason are separated by a tab.
    const QString record = QString::fromUtf8(
        testsupport::readFile(FileFunctions::PathWithoutExtension(source->SlotFile()) + "-SetAside.txt"));
    EXPECT_TRUE(record.contains("\t" + web + "dead1-1.txt\tNot filed after 4 requests")) << record.toStdString();
    EXPECT_FALSE(record.contains("dead2-"));
}

// Stops and starts the program twice during the waits and expects the same passes as in an
// unbroken run.
TEST_F(SourceIndexTest, ADeadNameGoesOnWithItsBackOffAcrossRestarts)
{
    const QString path = testsupport::homeDir() + "/Index/restarts.html";
    ASSERT_TRUE(testsupport::writeFile(path, "<a href=\"dead.txt\">dead</a>\n"));
    std::vector<int> askedAt;
    for (int pass = 1; pass <= 9; ++pass) {
        SCOPED_TRACE(pass);
        // The restarts fall just before passes 3 and 5, inside the waits from 2 to 4 and from 4 to
        // 8. If the count were lost, the name would be asked for at 3 at once.
        if (pass == 3 || pass == 5) {
            ASSERT_TRUE(program.stop());
            ASSERT_TRUE(program.start());
            // The old pointer belongs to the run that has ended, so the new window is fetched
            // first and the link settings are then made again for it.
            source = program.source(1);
            ASSERT_TRUE(source && source->SourceConfig());
            readLinks();
        }
        ASSERT_TRUE(source->Index().ProcessIndexFile(path));
        ASSERT_TRUE(indexRead());
        for (const QString &name : requestedStories()) {
            if (name == "dead.txt")
                askedAt.push_back(pass);
        }
    }
    EXPECT_EQ(askedAt, (std::vector<int>{1, 2, 4, 8})) << "a restart asked the dead name again from the start";
}

} // namespace
