// Story folder files that make no story, on the embedded news database and on the server's: a file that
// fails the same way at three checks running is moved to the source's set-aside folder with its reason,
// logged once, and costs no check after; broken files of one source never hold a good story of another.
#include <gtest/gtest.h>

#include "../HeadlessSources.h"
#include "../StoryFolderStation.h"

#include "common/FileFunctions.h"

using namespace capturetest;

namespace {

const QByteArray kGoodStory = "Council approves the new bridge after a long debate in the chamber.\r\nThe vote was close.\r\n";

class SourceSetAsideFolderTest : public StoryFolderStation<HeadlessSources>
{
};

} // namespace

TEST_P(SourceSetAsideFolderTest, AFileFailingThreeChecksRunningIsSetAsideWithItsReasonAndLoggedOnce)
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
    cSourceRunner *source = program.source(1);
    ASSERT_TRUE(source && source->SourceConfig());
    const QString base = FileFunctions::PathWithoutExtension(source->SlotFile());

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
        source->SourceConfig()->TextConfiguration().TextFormat = c.textFormat;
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
            ASSERT_TRUE(checkStoriesNow(*source));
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
    ASSERT_TRUE(source && source->SourceConfig());
    ASSERT_TRUE(checkStoriesNow(*source));
    EXPECT_EQ(storiesTitled("Good story %"), good);
}

TEST_P(SourceSetAsideFolderTest, FiftyBrokenFilesOfOneSourceDoNotHoldAGoodStoryOfAnother)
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
    cSourceRunner *second = program.source(2);
    ASSERT_TRUE(second);
    const QString brokenScan = "S01-Starting ScanDirectoryForStories " + broken;
    const QString goodScan = "S02-Starting ScanDirectoryForStories " + wire;
    // The good story arrives while the broken files are still tried at every check of their source.
    ASSERT_TRUE(waitFor([&] { return occurrences(debugLog(), brokenScan) >= 1; }, 60000));
    const qsizetype mark = programLog().size();
    ASSERT_TRUE(testsupport::writeFile(wire + "/good.txt", "Good story\r\n" + kGoodStory));
    QString log;
    ASSERT_TRUE(waitFor([&] {
        if (program.recentCount(second) == 0)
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

INSTANTIATE_ON_ENGINES(SourceSetAsideFolderTest);
