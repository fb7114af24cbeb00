// What a source window shows of the stories its folder gives, on the embedded news database and on the
// server's: a story of one line too long to lay out is filed whole, shown only in part in the raw-story
// box and the recent list and holds no source; a story of deeply nested markup, shown as its plain text,
// holds no other source.
#include <gtest/gtest.h>

#include "EventLoopWatchdog.h"
#include "StoryFolderStation.h"

#include "capture/sources/RawStoryBox.h"
#include "capture/sources/frmSource.h"
#include "common/DebugLog.h"

#include <QProcess>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>

using namespace capturetest;

namespace {

class frmSourceRawStoryTest : public StoryFolderStation<CaptureProgram>
{
};

} // namespace

TEST_P(frmSourceRawStoryTest, AStoryOfOneLongLineIsFiledWholeAndShownOnlyInPart)
{
    if (database.isEmpty())
        return;
    const QString wire = testsupport::makeScratchFolder("Wire");
    // 2 MB on one line, as a feed that never breaks its lines writes it: its title and its body are the
    // whole line.
    QByteArray line;
    for (int i = 0; line.size() < 2 * 1024 * 1024; ++i)
        line += "word" + QByteArray::number(i) + " ";
    line += "end";
    ASSERT_TRUE(testsupport::writeFile(wire + "/long.txt", line));
    writeSourceSlot(1, [&](cSourceConfig &config) {
        storyFolderSource(wire)(config);
        config.TextConfiguration().Title.Start = 1;
        config.TextConfiguration().Body.Start = 1;
    });
    ASSERT_TRUE(program.start());
    frmSource *source = program.source(1);
    ASSERT_TRUE(source);
    auto *box = source->findChild<QTextEdit *>();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->toPlainText().isEmpty());
    {
        // Taking the story, showing it and drawing the window never hold every other source. Drawing the
        // whole 2 MB line took about 30 s on a quiet machine; filing it whole holds the loop for well under
        // a tenth of a second there, and once, with the machine held at four times its processors, for
        // ten seconds.
        testsupport::EventLoopWatchdog watchdog(std::chrono::seconds(20));
        ASSERT_TRUE(checkStoriesNow(source->Runner()));
        // The box takes the story with the window's next refresh.
        ASSERT_TRUE(waitFor([box] { return !box->toPlainText().isEmpty(); }));
        source->RecentItems()->grab();
        box->grab();
    }
    // As the check left it: the story filed, the box and the recent list holding its start alone.
    ASSERT_EQ(source->RecentItems()->topLevelItemCount(), 1);
    const QString shown = box->toPlainText();
    EXPECT_GT(shown.size(), 0);
    EXPECT_LE(shown.size(), 16 * 1024);
    EXPECT_TRUE(shown.startsWith("word0 word1 word2")) << shown.left(80).toStdString();
    const QString title = source->RecentItems()->topLevelItem(0)->text(2);
    EXPECT_TRUE(title.startsWith("word0 word1 word2")) << title.left(80).toStdString();
    EXPECT_LE(title.size(), 1024);

    // The news database holds the story whole.
    platform::DbConnection connection;
    ASSERT_TRUE(connection.open(database));
    auto rows = connection.query("SELECT [Body] FROM [Stories] WHERE [Title] LIKE ?", {QStringLiteral("word0 word1 %")});
    ASSERT_TRUE(rows && !rows->eof());
    const QString body = rows->value(0).toString();
    EXPECT_TRUE(body.contains(QString::fromLatin1(line))) << body.size() << " " << body.left(80).toStdString();

    // The debug log holds the start of each text of it and its length, never the whole line.
    const QStringList logLines = debugLog().split("\r\n");
    qsizetype longest = 0;
    for (const QString &logLine : logLines)
        longest = std::max(longest, logLine.size());
    EXPECT_LE(longest, kLoggedItemCharacters + 200);
    EXPECT_TRUE(debugLog().contains(QStringLiteral(" ... (%1 characters)").arg(line.size())));
}

// How the raw-story box wraps what it shows: an ordinary story at word boundaries, markup without a space
// (which a box would search for a word boundary at every line it lays out) anywhere.
TEST(RawStoryBox, LongRunsWithoutASpaceWrapAnywhere)
{
    struct Case
    {
        const char *name;
        QString shown;
        QTextOption::WrapMode mode;
    };
    const Case cases[] = {
        {"an ordinary story", QStringLiteral("Council meets on Tuesday.\r\nThe vote was close. ").repeated(300),
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"nothing", QString(), QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"unclosed tags", QStringLiteral("<b>a").repeated(4096), QTextOption::WrapAnywhere},
        {"a long run after words", QStringLiteral("Council meets ") + QString(500, u'x'), QTextOption::WrapAnywhere},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RawStoryBox::WrapModeFor(c.shown), c.mode);
    }
}

// A story file of 100,000 nested elements, written by another process, is filed without holding the
// program: a story another process drops into the folder of a second source meanwhile is filed too.
TEST_P(frmSourceRawStoryTest, DeeplyNestedMarkupIsFiledWithoutHoldingAnotherSource)
{
    if (database.isEmpty())
        return;
    const QString deep = testsupport::makeScratchFolder("Deep");
    const QString wire = testsupport::makeScratchFolder("Good");
    writeProfileSources(2);
    const auto titled = [](const QString &folder) {
        return [folder](cSourceConfig &config) {
            storyFolderSource(folder)(config);
            config.TextConfiguration().Title.Start = 1;
            config.TextConfiguration().Title.SetRawSuffix(QStringLiteral("{0D}{0A}"));
        };
    };
    writeSourceSlot(1, titled(deep));
    writeSourceSlot(2, titled(wire));
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.beginSources());
    frmSource *first = program.source(1);
    frmSource *second = program.source(2);
    ASSERT_TRUE(first && second);
    QProcess peer;
    peer.start("python3", {"-c", R"(
import sys, time
deep, good = sys.argv[1], sys.argv[2]
with open(deep + '/deep.htm', 'w') as f:
    f.write('Deep markup story\r\n<html><body><p>' + '<div>' * 100000 + 'At the bottom' + '</div>' * 100000
            + '</p></body></html>')
time.sleep(0.5)
with open(good + '/good.txt', 'w') as f:
    f.write('Good story\r\nCouncil approves the new bridge after a long debate in the chamber.\r\n')
)", deep, wire});
    {
        // Old readers took minutes over such a file, and every source waited for them.
        testsupport::EventLoopWatchdog watchdog(std::chrono::seconds(20));
        ASSERT_TRUE(waitFor([&] { return storiesTitled("Good story") == 1 && storiesTitled("Deep markup story") == 1; },
                            120000));
    }
    if (peer.state() != QProcess::NotRunning)
        ASSERT_TRUE(peer.waitForFinished(10000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    platform::DbConnection connection;
    ASSERT_TRUE(connection.open(database));
    auto rows = connection.query("SELECT [Body] FROM [Stories] WHERE [Title] = ?", {QStringLiteral("Deep markup story")});
    ASSERT_TRUE(rows && !rows->eof());
    EXPECT_TRUE(rows->value(0).toString().contains("<div><div>At the bottom</div></div>"));
    // The raw-story box shows such markup as its plain text (the box shows the newest story a moment later).
    auto *box = first->findChild<QTextEdit *>();
    ASSERT_TRUE(box);
    EXPECT_TRUE(waitFor([box] { return box->toPlainText().startsWith("Deep markup story"); }))
        << box->toPlainText().left(80).toStdString();
}

INSTANTIATE_ON_ENGINES(frmSourceRawStoryTest);
