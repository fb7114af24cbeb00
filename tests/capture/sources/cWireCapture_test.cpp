// Cutting a wire stream into stories, chunk by chunk.
#include "capture/sources/cWireCapture.h"
#include "common/GeneralFunctions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

// The hooks built here capture this object's address, so a Recorder must stay where it is and
// outlive the capture that holds them.
struct Recorder
{
    QString start = QStringLiteral("<S>");
    QString end = QStringLiteral("<E>");
    QStringList stories;
    QStringList bounced;
    QString display;
    QStringList errors;
    QStringList log;

    WireCaptureHooks hooks()
    {
        WireCaptureHooks h;
        // The pair is built at the moment of the call, so a test may still change the markers
        // after taking the hooks.
        h.markers = [this] { return std::pair(start, end); };
        h.bounce = [this](const QString &chunk) { bounced << chunk; };
        h.displayText = [this] { return display; };
        h.setDisplayText = [this](const QString &text) { display = text; };
        h.storyReceived = [this](const QString &raw) { stories << raw; };
        // Nothing arrives during a wait with this version, so each chunk is worked off alone;
        // feed() replaces it to deliver chunks in the middle of one.
        h.waitWithEvents = [](int) {};
        h.configurationError = [this](const QString &reason) { errors << reason; };
        h.log = [this](const QString &line, qint32, qint32) { log << line; };
        return h;
    }
};

// Chunks after the first arrive during the capture's waits, as bytes written a little apart do.
QStringList feed(Recorder &recorder, const QStringList &chunks)
{
    QStringList pending = chunks;
    WireCaptureHooks hooks = recorder.hooks();
    // The hook needs the capture, but the capture takes the hooks in its constructor. The pointer
    // is therefore captured by reference and set right afterwards, before the first chunk can
    // cause a wait.
    cWireCapture *running = nullptr;
    hooks.waitWithEvents = [&](int) {
        // takeFirst() removes the chunk before DataReceived() is entered, so a wait nested inside
        // that call sees only the remaining ones and each chunk is delivered once, in order.
        while (!pending.isEmpty())
            running->DataReceived(pending.takeFirst());
    };
    cWireCapture capture(std::move(hooks));
    running = &capture;
    // Delivers the first chunk, and after it whatever no wait has picked up.
    while (!pending.isEmpty())
        capture.DataReceived(pending.takeFirst());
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
        // The bounce passes on what arrived, chunk for chunk, with markers, NUL and idle text
        // included, whatever became of the stories.
        EXPECT_EQ(recorder.bounced, row.chunks);
    }

    // The same marker for start and end: every one ends a story and the text after it opens the next.
    Recorder same;
    // Three markers give two stories here: the empty stretches before the first and after the last
    // are not reported.
    same.start = same.end = QStringLiteral("##");
    EXPECT_EQ(feed(same, {"##one##two##"}), (QStringList{"one", "two"}));

    // A marker cut by a chunk boundary after the search is kept back until its rest arrives.
    Recorder cut;
    // The plain hooks are used because their wait delivers nothing. The end marker is spread over
    // "dy<", "E" and "><", whose last character already begins the start marker that "S>next"
    // completes.
    cWireCapture slow(cut.hooks());
    for (const char *chunk : {"<S>bo", "dy<", "E", "><", "S>next"})
        slow.DataReceived(QLatin1String(chunk));
    EXPECT_EQ(cut.stories, QStringList{"body"});
    EXPECT_EQ(slow.RawStoryText(), QStringLiteral("next"));

    // A NUL in a chunk is logged by its position; the bounce keeps it.
    Recorder nul;
    // The logged position counts from 1: the NUL follows three letters, so it is 4. The bounced
    // chunk keeps 3 + 1 + 3 = 7 characters.
    feed(nul, {QStringLiteral("abc") + QChar(0) + QStringLiteral("def")});
    EXPECT_TRUE(nul.log.contains(QStringLiteral("WARNING - Buffer contains NullChar - 4")));
    EXPECT_EQ(nul.bounced.first().size(), 7);
}

TEST(WireCaptureSplitting, EmptyMarkersAndEndlessStoriesAreBounded)
{
    Recorder empty;
    empty.end.clear();
    EXPECT_TRUE(feed(empty, {"<S>text", "more"}).isEmpty());
    // Two chunks meet the empty end marker, but the error is reported once; both are still bounced
    // and displayed, with the start marker left in the text.
    EXPECT_EQ(empty.errors.size(), 1);
    EXPECT_EQ(empty.bounced.size(), 2);
    EXPECT_EQ(empty.display, QStringLiteral("<S>textmore"));

    Recorder endless;
    cWireCapture capture(endless.hooks());
    // The first chunk brings 13 characters after its marker and all 13 are filed, not just 10. The
    // second chunk has no start marker, yet its text belongs to the new story that its end marker
    // closes.
    capture.SetStoryLimit(10);
    capture.DataReceived(QStringLiteral("<S>0123456789abc"));
    capture.DataReceived(QStringLiteral("defghijklmnop<E>"));
    EXPECT_EQ(endless.stories, (QStringList{"0123456789abc", "defghijklmnop"}));
    EXPECT_FALSE(capture.InStory());
    EXPECT_TRUE(endless.log.contains(
        QStringLiteral("Story passed 10 characters without its end marker - filing it; the text after it starts a new one")));
}

TEST(WireCaptureDisplay, TheDisplayIsCutBackAndShowsPrintableText)
{
    Recorder recorder;
    recorder.display = QString(14999, 'x') + QStringLiteral("yz");   // 15001 characters
    feed(recorder, {QStringLiteral("a\x01\tb\r\n")});
    // Of the old text only the last two characters are left. From the chunk, \x01 and the tab are
    // dropped while the line end stays, which gives "yz" + "ab\r\n".
    EXPECT_EQ(recorder.display, QStringLiteral("yzab\r\n"));
}

TEST(WireCaptureDebugCopy, TheCopyStartsAgainPastItsLimit)
{
    GeneralFunctions::SetDebugLevel(5);
    Recorder recorder;
    cWireCapture capture(recorder.hooks());
    const QString path = capture.DebugCopyPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    struct Case
    {
        qint64 sizeBefore;
        qint64 sizeAfter;
    };
    // The size is compared before writing: exactly 1000000 bytes still grow by 3, while 1000001
    // are thrown away and the copy holds just the new 3.
    for (const Case row : {Case{1000000, 1000003}, Case{1000001, 3}}) {
        SCOPED_TRACE(row.sizeBefore);
        {
            // The inner block closes the file, so its bytes are on disk before the capture looks
            // at the size.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(row.sizeBefore, 'x'));
        }
        capture.DataReceived(QStringLiteral("abc"));
        EXPECT_EQ(QFileInfo(path).size(), row.sizeAfter);
    }
    // A new copy is the owner's alone, and a link in its place is never written through.
    QFile::remove(path);
    capture.DataReceived(QStringLiteral("abc"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile::remove(path);
    // The target does not exist, so the link dangles. An ordinary open for writing would follow it
    // and create the target, which is what the last check looks for.
    const QString target = path + QStringLiteral(".target");
    ASSERT_TRUE(QFile::link(target, path));
    capture.DataReceived(QStringLiteral("abc"));
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
