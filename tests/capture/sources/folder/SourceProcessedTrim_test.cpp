// A story folder that keeps weeks of files: its processed list is over its limit and trimmed as new files
// come, yet every file is taken exactly once across checks and a restart, because a trim only drops the
// keys of files gone from the folder.
#include "../SourceDownloadFixture.h"

#include "capture/sources/folder/SourceFolderChecks.h"

#include <QDir>
#include <QFile>
#include <QHash>

using capturetest::HeadlessSources;
using capturetest::writeSourceSlot;

TEST(SourceProcessedTrim, FilesAreTakenOnceWhileTheListIsTrimmedAcrossChecksAndARestart)
{
    const QString wire = testsupport::makeScratchFolder("Weeks");
    writeSourceSlot(1, capturetest::storyFolderSource(wire));
    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
    ASSERT_TRUE(program.start());
    cSourceRunner *source = program.source(1);
    ASSERT_TRUE(source && source->SourceConfig());
    const QString listFile = source->SourceConfig()->TextConfiguration().ProcessedStoryListFileName();
    ASSERT_FALSE(listFile.isEmpty());
    ASSERT_TRUE(program.stop());

    // 8,000 keys of files taken earlier and gone since: the list starts at its limit.
    QByteArray earlier;
    for (int i = 0; i < 8000; ++i)
        earlier += "2026-11-01T06:00:00$" + QFile::encodeName(wire) + "/gone/earlier-story-" + QByteArray::number(i)
                   + ".txt\r\n";
    ASSERT_GE(earlier.size(), cProcessedItemList::kTrimLimit);
    ASSERT_TRUE(testsupport::writeFile(listFile, earlier));

    constexpr int kChecks = 20;
    // 12,000 files, 600 a check.
    constexpr int kPerCheck = 600;
    QHash<QString, int> taken;
    qsizetype shortest = earlier.size();
    for (int check = 0; check < kChecks; ++check) {
        if (check == 0 || check == kChecks / 2) {   // the program starts, and later starts again
            ASSERT_TRUE(program.start());
            source = program.source(1);
            ASSERT_TRUE(source && source->SourceConfig());
        }
        for (int i = 0; i < kPerCheck; ++i) {
            const int number = check * kPerCheck + i;
            ASSERT_TRUE(testsupport::writeFile(wire + "/story-" + QString::number(number) + ".txt", "text"));
        }
        QStringList files;
        source->Folders().ScanDirectoryForStories(wire, files);
        cSourceText &text = source->SourceConfig()->TextConfiguration();
        for (const QString &path : files) {
            ++taken[path];
            text.AddStoryToProcessedList(SourceFolderChecks::GetProcessedFileKey(path));
        }
        shortest = qMin(shortest, testsupport::readFile(listFile).size());
    }
    ASSERT_EQ(taken.size(), kChecks * kPerCheck);
    for (auto it = taken.cbegin(); it != taken.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    // The list was trimmed: keys of the files gone went.
    EXPECT_LT(shortest, earlier.size());
    EXPECT_FALSE(testsupport::readFile(listFile).contains("/gone/earlier-story-0.txt"));
}
