// Cutting a wire stream into stories, chunk by chunk.

#include "WaitUntil.h"

#include "capture/sources/wire/cWireCapture.h"
#include "common/GeneralFunctions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <bit>
#include <sys/stat.h>

namespace {

// The capture's source: records what the capture hands it.
struct Recorder : iWireCaptureHost
{
    QString start = QStringLiteral("<S>");
    QString end = QStringLiteral("<E>");
    QStringList stories;
    QList<bool> cuts;
    QList<qint64> lineEnds;
    QStringList bounced;
    QString display;
    QStringList errors;
    QStringList log;
    QList<bool> holds;
    std::function<bool()> lineBytesWaiting;

    std::pair<QString, QString> StoryMarkers() const override { return std::pair(start, end); }
    void BounceChunk(const QString &chunk) override { bounced << chunk; }
    QString DisplayText() const override { return display; }
    void SetDisplayText(const QString &text) override { display = text; }
    void StoryReceived(const WireStory &story) override
    {
        stories << story.rawText;
        cuts << story.cut;
        lineEnds << story.lineEnd;
    }
    bool SpoolFull() const override { return false; }
    void HoldPort(bool held) override { holds << held; }
    bool LineBytesWaiting() const override { return lineBytesWaiting && lineBytesWaiting(); }
    void StepEnded() override {}
    void ShowConfigurationError(const QString &reason) override { errors << reason; }
    void WriteSourceLog(const QString &line, qint32, qint32) override { log << line; }
};

// Runs the capture's queued steps until it has taken everything it can take now.
void runSteps(const cWireCapture &capture)
{
    QElapsedTimer clock;
    clock.start();
    do
        QCoreApplication::processEvents();
    while (capture.Splitting() && clock.elapsed() < 10000);
}

// Each chunk arrives after the capture has taken what the earlier ones held.
QStringList feed(Recorder &recorder, const QStringList &chunks)
{
    cWireCapture capture(recorder);
    for (const QString &chunk : chunks) {
        capture.DataReceived(chunk);
        runSteps(capture);
    }
    return recorder.stories;
}

QStringList oneByOne(const QString &text)
{
    QStringList chunks;
    for (const QChar c : text)
        chunks << QString(c);
    return chunks;
}

TEST(WireCaptureSplitting, StoriesBetweenTheMarkers)
{
    struct Case
    {
        const char *name;
        QStringList chunks;
        QStringList stories;
    };
    const QString one = QStringLiteral("<S>Body of the story<E>");
    const Case cases[] = {
        {"one write", {one}, {"Body of the story"}},
        {"one character at a time", oneByOne(one), {"Body of the story"}},
        {"an end marker while idle is dropped", {"<E><E>"}, {}},
        {"a second start marker ends the open story", {"<S>first<S>second<E>"}, {"first", "second"}},
        {"text between stories is a story of its own", {"<S>a<E>\r\n<S>b<E>"}, {"a", "\r\n", "b"}},
        {"markers in another letter case", {"<s>lower<e>"}, {"lower"}},
        {"a NUL is removed from the story text", {QStringLiteral("<S>abc") + QChar(0) + QStringLiteral("def<E>")},
         {"abcdef"}},
        {"an open story stays open", {"<S>no end yet"}, {}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        Recorder recorder;
        EXPECT_EQ(feed(recorder, row.chunks), row.stories);
        EXPECT_EQ(recorder.bounced, row.chunks);
    }

    // The same marker for start and end: every one ends a story and the text after it opens the next.
    Recorder same;
    same.start = same.end = QStringLiteral("##");
    EXPECT_EQ(feed(same, {"##one##two##"}), (QStringList{"one", "two"}));

    // A marker cut by a chunk boundary is kept back until its rest arrives.
    Recorder cut;
    cWireCapture slow(cut);
    for (const char *chunk : {"<S>bo", "dy<", "E", "><", "S>next"}) {
        slow.DataReceived(QLatin1String(chunk));
        runSteps(slow);
    }
    EXPECT_EQ(cut.stories, QStringList{"body"});
    EXPECT_EQ(slow.RawStoryText(), QStringLiteral("next"));

    // A NUL in a chunk is logged by its position; the bounce keeps it.
    Recorder nul;
    feed(nul, {QStringLiteral("abc") + QChar(0) + QStringLiteral("def")});
    EXPECT_TRUE(nul.log.contains(QStringLiteral("WARNING - Buffer contains NullChar - 4")));
    EXPECT_EQ(nul.bounced.first().size(), 7);
}

TEST(WireCaptureSplitting, EmptyMarkersAndEndlessStoriesAreBounded)
{
    Recorder empty;
    empty.end.clear();
    EXPECT_TRUE(feed(empty, {"<S>text", "more"}).isEmpty());
    EXPECT_EQ(empty.errors.size(), 1);
    EXPECT_EQ(empty.bounced.size(), 2);
    EXPECT_EQ(empty.display, QStringLiteral("<S>textmore"));

    // However the text arrives, no story passes the limit: at the limit it is filed and the text after it
    // starts a new one.
    struct LimitCase
    {
        const char *name;
        QStringList chunks;
        QStringList stories;
    };
    const LimitCase limits[] = {
        {"one read far past the limit", {"<S>0123456789abcdefghijklmnopqrstuvwxy<E>"},
         {"0123456789", "abcdefghij", "klmnopqrst", "uvwxy"}},
        {"reads that pass it", {"<S>0123456789abc", "defghijklmnop<E>"}, {"0123456789", "abcdefghij", "klmnop"}},
        {"exactly the limit, then its end", {"<S>0123456789", "<E>"}, {"0123456789"}},
        {"text outside a story", {"0123456789abc<S>x<E>"}, {"0123456789", "abc", "x"}},
    };
    for (const LimitCase &row : limits) {
        SCOPED_TRACE(row.name);
        Recorder endless;
        cWireCapture capture(endless);
        capture.SetStoryLimit(10);
        for (const QString &chunk : row.chunks) {
            capture.DataReceived(chunk);
            runSteps(capture);
        }
        EXPECT_EQ(endless.stories, row.stories);
        EXPECT_FALSE(capture.InStory());
        EXPECT_TRUE(endless.log.contains(QStringLiteral(
            "Story reached 10 characters without its end marker - filing it; the text after it starts a new one")));
    }
}

// Every way of cutting the bytes into reads gives the same stories, also where one marker holds the other:
// at each position the end marker is tested first, and only once enough text has arrived to tell.
TEST(WireCaptureSplitting, TheStoriesDoNotDependOnHowTheBytesAreChunked)
{
    struct Case
    {
        const char *name;
        QString start;
        QString end;
        QString stream;
        QStringList stories;
        QString open;   // the raw text of the story still open at the end
    };
    const Case cases[] = {
        {"the end marker holds the start marker", "ZC", "ZCZC", "ZCaZCbZCZC", {"a", "b"}, ""},
        {"the end marker holds the start marker, run together", "ZC", "ZCZC", "ZCZCZCaZC", {"a"}, ""},
        {"the start marker holds the end marker", "ZCZC", "ZC", "ZCZCaZCzcx", {"a"}, "x"},
        {"one marker, either case", "##", "##", "##a##B##", {"a", "B"}, ""},
        {"agency framing with a line end between stories", "ZCZC", "NNNN", "ZCZCaNNNN\nZCZCb", {"a", "\n"}, "b"},
        {"control characters", "\x01", "\x04", "x\x01one\x04\x01two", {"x", "one"}, "two"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const qsizetype cuts = row.stream.size() - 1;
        ASSERT_LE(cuts, 20);
        // Each bit of the mask cuts the stream after that character: every chunking of a short stream;
        // of a longer one, those into at most four reads and the one of a read for each character.
        for (quint32 mask = 0; mask < (1u << cuts); ++mask) {
            if (cuts > 11 && std::popcount(mask) > 3 && mask != (1u << cuts) - 1)
                continue;
            QStringList chunks;
            qsizetype from = 0;
            for (qsizetype at = 0; at < cuts; ++at) {
                if (mask & (1u << at)) {
                    chunks << row.stream.mid(from, at + 1 - from);
                    from = at + 1;
                }
            }
            chunks << row.stream.mid(from);
            Recorder recorder;
            recorder.start = row.start;
            recorder.end = row.end;
            cWireCapture capture(recorder);
            for (const QString &chunk : chunks) {
                capture.DataReceived(chunk);
                runSteps(capture);
            }
            capture.Flush(false);
            const QString open = capture.InStory() ? capture.RawStoryText() : QString();
            if (recorder.stories != row.stories || open != row.open) {
                ADD_FAILURE() << "chunks: " << chunks.join(QLatin1Char('|')).toStdString() << " gave "
                              << recorder.stories.join(QLatin1Char('|')).toStdString() << " and open "
                              << open.toStdString();
                break;
            }
        }
    }
}

// A run of text that ends in the beginning of a marker and then pauses is text: the marker that follows
// later takes none of it.
TEST(WireCaptureSplitting, APartialMarkerBeforeAPauseStaysInTheStory)
{
    Recorder recorder;
    recorder.start = QStringLiteral("ZCZC");
    recorder.end = QStringLiteral("NNNN");
    cWireCapture capture(recorder);
    capture.DataReceived(QStringLiteral("ZCZCMAYOR JOHN"));
    runSteps(capture);
    EXPECT_EQ(capture.RawStoryText(), QStringLiteral("MAYOR JOH"));   // the "N" may still begin "NNNN"
    testsupport::waitUntil([&capture] { return capture.RawStoryText() == QLatin1String("MAYOR JOHN"); }, 10000);
    capture.DataReceived(QStringLiteral("NNNN"));
    runSteps(capture);
    EXPECT_EQ(recorder.stories, QStringList{"MAYOR JOHN"});
}

// While the port holds the line's next bytes back (its journal cannot take them), a pause is no pause of the
// line: what could still be a marker waits for those bytes, however many pauses pass, and they complete it.
TEST(WireCaptureSplitting, APartialMarkerWaitsForBytesTheLineHoldsBack)
{
    Recorder recorder;
    recorder.start = QStringLiteral("ZCZC");
    recorder.end = QStringLiteral("NNNN");
    int asked = 0;
    recorder.lineBytesWaiting = [&asked] {
        ++asked;
        return true;
    };
    cWireCapture capture(recorder);
    capture.DataReceived(QStringLiteral("ZCZCMAYOR JOHN"));
    runSteps(capture);
    ASSERT_TRUE(testsupport::waitUntil([&asked] { return asked >= 3; }, 10000)) << "no pause came";
    EXPECT_EQ(capture.RawStoryText(), QStringLiteral("MAYOR JOH"));
    capture.DataReceived(QStringLiteral("NNN\r\n"));
    runSteps(capture);
    EXPECT_EQ(recorder.stories, QStringList{"MAYOR JOH"});
}

// A story kept at the last close goes on with the next bytes, or is handed over marked cut when a new
// story begins before its end; each story says where the line stood after it (a start marker that closes
// a story is not part of it).
TEST(WireCaptureSplitting, AResumedStoryAndWhereEachStoryEnds)
{
    struct Case
    {
        const char *name;
        QString resumed;
        QString chunk;
        QStringList stories;
        QList<bool> cuts;
        QList<qint64> lineEnds;
    };
    const Case cases[] = {
        {"the next bytes end it", "kept ", "rest<E>", {"kept rest"}, {false}, {107}},
        {"a new story begins first", "kept ", "<S>new<E>", {"kept ", "new"}, {true, false}, {100, 109}},
        {"nothing resumed", "", "<S>ab<E><S>cd<S>", {"ab", "cd"}, {false, false}, {108, 113}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        Recorder recorder;
        cWireCapture capture(recorder);
        capture.Reset(100);
        if (!row.resumed.isEmpty())
            capture.ResumeStory(row.resumed);
        capture.DataReceived(row.chunk);
        runSteps(capture);
        EXPECT_EQ(recorder.stories, row.stories);
        EXPECT_EQ(recorder.cuts, row.cuts);
        EXPECT_EQ(recorder.lineEnds, row.lineEnds);
    }
}

// A flood of empty stories is taken in steps, each one story, and the text after it is still cut right.
TEST(WireCaptureSplitting, AFloodOfEmptyStoriesIsTakenStoryByStory)
{
    Recorder recorder;
    cWireCapture capture(recorder);
    capture.DataReceived(QStringLiteral("<S><E>").repeated(1000) + QStringLiteral("\r\n").repeated(3000)
                         + QStringLiteral("<S>the real story<E>"));
    runSteps(capture);
    ASSERT_EQ(recorder.stories.size(), 1002);
    EXPECT_EQ(recorder.stories.at(1000), QStringLiteral("\r\n").repeated(3000));
    EXPECT_EQ(recorder.stories.last(), QStringLiteral("the real story"));
}

// More unsplit text than the capture keeps makes the port hold its bytes; after the steps it hands them
// over again. A close takes what is left, a partial marker as text, and files the open story.
TEST(WireCaptureSplitting, ABacklogHoldsThePortAndAFlushFilesEverything)
{
    Recorder recorder;
    cWireCapture capture(recorder);
    capture.DataReceived(QString(cWireCapture::kBacklogLimit, QLatin1Char('x')));
    ASSERT_FALSE(recorder.holds.isEmpty());
    EXPECT_TRUE(recorder.holds.first());
    runSteps(capture);
    EXPECT_FALSE(recorder.holds.last());

    Recorder closing;
    cWireCapture closed(closing);
    closed.DataReceived(QStringLiteral("<S>done<E><S>open story<"));
    closed.Flush(true);
    EXPECT_EQ(closing.stories, (QStringList{"done", "open story<"}));
    EXPECT_EQ(closed.PendingLength(), 0);
}

TEST(WireCaptureDisplay, TheDisplayIsCutBackAndShowsPrintableText)
{
    Recorder recorder;
    recorder.display = QString(14999, 'x') + QStringLiteral("yz");   // 15001 characters
    feed(recorder, {QStringLiteral("a\x01\tb\r\n")});
    EXPECT_EQ(recorder.display, QStringLiteral("yzab\r\n"));

    // Whatever the chunk size, the display never holds more than its limit, and always the latest text.
    for (const int size : {1, 14999, 15000, 15001, 40000}) {
        SCOPED_TRACE(size);
        Recorder big;
        cWireCapture capture(big);
        for (int chunk = 0; chunk < 5; ++chunk) {
            capture.DataReceived(QString(size - 1, QLatin1Char('a' + chunk)) + QLatin1Char('#'));
            EXPECT_LE(big.display.size(), cWireCapture::kDisplayLimit);
            EXPECT_TRUE(big.display.endsWith(QString(std::min(size, 10) - 1, QLatin1Char('a' + chunk)) + '#'));
        }
    }
}

TEST(WireCaptureDebugCopy, TheCopyStartsAgainPastItsLimit)
{
    GeneralFunctions::SetDebugLevel(5);
    Recorder recorder;
    cWireCapture capture(recorder);
    const QString path = capture.DebugCopyPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    struct Case
    {
        qint64 sizeBefore;
        qint64 sizeAfter;
    };
    for (const Case row : {Case{1000000, 1000003}, Case{1000001, 3}}) {
        SCOPED_TRACE(row.sizeBefore);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(row.sizeBefore, 'x'));
        }
        capture.DataReceived(QStringLiteral("abc"));
        runSteps(capture);
        EXPECT_EQ(QFileInfo(path).size(), row.sizeAfter);
    }
    // A new copy is the owner's alone, and a link in its place is never written through.
    QFile::remove(path);
    capture.DataReceived(QStringLiteral("abc"));
    runSteps(capture);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile::remove(path);
    const QString target = path + QStringLiteral(".target");
    ASSERT_TRUE(QFile::link(target, path));
    capture.DataReceived(QStringLiteral("abc"));
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
