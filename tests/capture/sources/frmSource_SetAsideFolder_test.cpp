// Story folder files that make no story, on the embedded news database and on the server's: a file that
// fails the same way at three checks running is moved to the source's set-aside folder with its reason,
// logged once, and costs no check after; broken files of one source never hold a good story of another;
// a story of one line too long to lay out is filed whole, shown only in part and holds no source.
#include <gtest/gtest.h>

#include "../../newsdb/NewsDbTestSupport.h"
#include "../CaptureProgramRun.h"
#include "../StationEngineTest.h"
#include "EventLoopWatchdog.h"
#include "ScratchDatabase.h"

#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "platform/sql/DbConnection.h"

#include <QProcess>
#include <QTextEdit>
#include <QTreeWidget>

using namespace capturetest;

namespace {

const QByteArray kGoodStory = "Council approves the new bridge after a long debate in the chamber.\r\nThe vote was close.\r\n";

// A tick of the story timer and the queued steps of the check it starts.
bool checkNow(frmSource &source)
{
    source.Runner().clsSourceConfig->TextConfiguration().StoryCheckInterval = 0;
    source.Runner().tmrCheckStoryIndex_Timer();
    return waitFor([&] { return !source.Runner().StepsPending(); }, 60000);
}

class frmSourceSetAsideFolderTest : public StationEngineTest
{
protected:
    void SetUp() override
    {
        StationEngineTest::SetUp();
        shortenPolling();
    }

    int storiesTitled(const QString &pattern)
    {
        platform::DbConnection connection;
        if (!connection.open(database))
            return -1;
        auto rows = connection.query("SELECT COUNT(*) FROM [Stories] WHERE [Title] LIKE ?", {pattern});
        return rows && !rows->eof() ? rows->value(0).toInt() : -1;
    }

    newsdbtest::InputBoxAnswerer answerer;
    CaptureProgram program;
};

} // namespace

TEST_P(frmSourceSetAsideFolderTest, AFileFailingThreeChecksRunningIsSetAsideWithItsReasonAndLoggedOnce)
{
    if (database.isEmpty())
        return;
    const QString wire = testsupport::makeScratchFolder("Wire");
    writeSourceSlot(1, [&](cSourceConfig &config) {
        storyFolderSource(wire)(config);
        config.TextConfiguration().StoryCheckInterval = 3600;
        config.TextConfiguration().MinimumStorySize = 20;
        config.TextConfiguration().Title.Start = 1;
        config.TextConfiguration().Title.SetRawSuffix(QStringLiteral("{0D}{0A}"));
    });
    ASSERT_TRUE(program.start());
    frmSource *source = program.source(1);
    ASSERT_TRUE(source && source->Runner().clsSourceConfig);
    const QString base = FileFunctions::PathWithoutExtension(source->Runner().INIFile);

    struct Case
    {
        const char *name;
        qint32 textFormat;   // 1: NewsML
        QByteArray bytes;
        QString reason;
    };
    const Case cases[] = {
        {"short.txt", 0, "Short", "Text less than minimum size"},
        {"empty.txt", 0, "", "Text less than minimum size"},
        {"broken.xml", 1, "<?xml version=\"1.0\"?>\n<NewsML><NewsItem><NewsComponent>the rest never came",
         "couldn't load NewsML File"},
    };
    int good = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        source->Runner().clsSourceConfig->TextConfiguration().TextFormat = c.textFormat;
        const QString file = wire + "/" + c.name;
        ASSERT_TRUE(testsupport::writeFile(file, c.bytes));
        const QString line = "Set aside after 3 checks (" + c.reason + "): " + file;
        for (int check = 1; check <= 4; ++check) {
            SCOPED_TRACE(check);
            // A good story beside the broken file is filed at the same check.
            if (c.textFormat == 0) {
                ++good;
                ASSERT_TRUE(testsupport::writeFile(wire + "/good" + QString::number(good) + ".txt",
                                                   "Good story " + QByteArray::number(good) + "\r\n" + kGoodStory));
            }
            ASSERT_TRUE(checkNow(*source));
            EXPECT_EQ(QFile::exists(file), check < 3);
            EXPECT_EQ(occurrences(debugLog(), line), check < 3 ? 0 : 1);
        }
        EXPECT_TRUE(QFile::exists(base + "-SetAside/" + c.name));
        EXPECT_TRUE(readAll(base + "-SetAside.txt").contains("$" + file + "\t" + c.reason)) << readAll(base + "-SetAside.txt").toStdString();
    }
    EXPECT_EQ(storiesTitled("Good story %"), good);
    // The record outlives a restart: nothing set aside comes back.
    ASSERT_TRUE(program.stop());
    ASSERT_TRUE(program.start());
    source = program.source(1);
    ASSERT_TRUE(source && source->Runner().clsSourceConfig);
    ASSERT_TRUE(checkNow(*source));
    EXPECT_EQ(storiesTitled("Good story %"), good);
}

TEST_P(frmSourceSetAsideFolderTest, FiftyBrokenFilesOfOneSourceDoNotHoldAGoodStoryOfAnother)
{
    if (database.isEmpty())
        return;
    const QString broken = testsupport::makeScratchFolder("Broken");
    const QString wire = testsupport::makeScratchFolder("Good");
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(testsupport::writeFile(broken + "/item" + QString::number(i) + ".xml",
                                           "<?xml version=\"1.0\"?>\n<NewsML><NewsItem><NewsComponent>cut short"));
    writeProfileSources(2);
    writeSourceSlot(1, [&](cSourceConfig &config) {
        storyFolderSource(broken)(config);
        config.TextConfiguration().TextFormat = 1;
    });
    writeSourceSlot(2, storyFolderSource(wire));
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.beginSources());
    frmSource *second = program.source(2);
    ASSERT_TRUE(second);
    const QString brokenScan = "S01-Starting ScanDirectoryForStories " + broken;
    const QString goodScan = "S02-Starting ScanDirectoryForStories " + wire;
    // The good story arrives while the broken files are still tried at every check of their source.
    ASSERT_TRUE(waitFor([&] { return occurrences(debugLog(), brokenScan) >= 1; }, 60000));
    const qsizetype mark = programLog().size();
    ASSERT_TRUE(testsupport::writeFile(wire + "/good.txt", "Good story\r\n" + kGoodStory));
    QString log;
    ASSERT_TRUE(waitFor([&] {
        if (second->RecentItems()->topLevelItemCount() == 0)
            return false;
        log = programLog().mid(mark);
        return true;
    }, 60000));
    // Filed at the first check of its own source that began after it came: never one interval later.
    const qsizetype firstGoodScan = log.indexOf(goodScan);
    ASSERT_GE(firstGoodScan, 0);
    EXPECT_EQ(log.indexOf(goodScan, firstGoodScan + 1), -1) << "filed a check interval late";
    EXPECT_LE(occurrences(log.left(firstGoodScan), brokenScan), 1);

    // After their third check the broken files cost no more: each set aside once, and found no more.
    ASSERT_TRUE(waitFor([&] { return occurrences(debugLog(), "S01-Set aside after 3 checks") == 50; }, 120000));
    const qsizetype setAside = programLog().size();
    ASSERT_TRUE(waitFor([&] { return occurrences(programLog().mid(setAside), brokenScan) >= 2; }, 60000));
    EXPECT_EQ(occurrences(programLog().mid(setAside), "Finished ScanDirectoryForStories " + broken + " - Added 0 item(s)"),
              occurrences(programLog().mid(setAside), "Finished ScanDirectoryForStories " + broken + " - Added "));
    EXPECT_EQ(occurrences(debugLog(), "S01-Set aside after 3 checks"), 50);
}

TEST_P(frmSourceSetAsideFolderTest, AStoryOfOneLongLineIsFiledWholeAndShownOnlyInPart)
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
        ASSERT_TRUE(checkNow(*source));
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

// A story file of 100,000 nested elements, written by another process, is filed without holding the
// program: a story another process drops into the folder of a second source meanwhile is filed too.
TEST_P(frmSourceSetAsideFolderTest, DeeplyNestedMarkupIsFiledWithoutHoldingAnotherSource)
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

INSTANTIATE_ON_ENGINES(frmSourceSetAsideFolderTest);
