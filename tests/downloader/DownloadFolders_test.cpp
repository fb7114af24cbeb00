// Which destinations the web downloader may write and delete.
#include <gtest/gtest.h>

#include "TestHome.h"
#include "downloader/DownloadFolders.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>

namespace {

TEST(DownloadFoldersContains, OnlyPlainFilesInsideTheFolders)
{
    const QString temp = testsupport::makeScratchFolder("allowed");
    const QString other = testsupport::makeScratchFolder("other");
    ASSERT_TRUE(QDir(temp).mkpath("sub"));
    ASSERT_TRUE(QDir(temp).mkpath("folder"));
    ASSERT_TRUE(testsupport::writeFile(other + "/secret.txt", "x"));
    ASSERT_TRUE(QFile::link(other + "/secret.txt", temp + "/link.txt"));
    ASSERT_TRUE(QFile::link(other, temp + "/linkedfolder"));
    const DownloadFolders folders({temp});

    struct Case
    {
        QString path;
        bool allowed;
    };
    const Case cases[] = {
        {temp + "/a.txt", true},
        {temp + "/sub/a.txt", true},
        {temp + "/sub/../a.txt", true},
        {temp + "/../other/secret.txt", false},
        {temp + "/sub/../../other/secret.txt", false},
        {other + "/secret.txt", false},
        {temp + "/link.txt", false},
        {temp + "/linkedfolder/secret.txt", false},
        {temp + "/folder", false},
        {temp + "/missing/a.txt", false},
        {temp + "/..", false},
        {temp + "x/a.txt", false},
        {QString(), false},
        {temp + "/a.txt" + QChar(0), false},
        {temp + "/a.txt" + QChar(0) + "/../../other/secret.txt", false},
        {temp + "/link.txt" + QChar(0), false},
        {temp + "/a\nb.txt", false},
        {temp + "/a\x1b.txt", false},
        {temp + "/a" + QChar(0x7f) + ".txt", false},
        {temp + "/a" + QChar(0x85) + ".txt", false},
        {temp + "/caf\u00e9.txt", true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_EQ(folders.Contains(row.path), row.allowed);
    }
}

TEST(DownloadFoldersDefault, TheTempFoldersOfTheKnownNewsDatabasesUnlessConfigured)
{
    // The default news database of a first start lives in $QUENSOR_HOME/News.
    const QString temp = testsupport::homeDir() + "/News/Temp";
    ASSERT_TRUE(QDir().mkpath(temp));
    EXPECT_TRUE(DownloadFolders().Contains(temp + "/story.txt"));
    EXPECT_FALSE(DownloadFolders().Contains(testsupport::homeDir() + "/News/story.txt"));

    const QString own = testsupport::makeScratchFolder("configured");
    ASSERT_TRUE(platform::Registry::writeList(platform::Hive::Machine, DownloadFolders::kSettingsKey,
                                              "DownloadFolders", {own}));
    EXPECT_TRUE(DownloadFolders().Contains(own + "/story.txt"));
    EXPECT_FALSE(DownloadFolders().Contains(temp + "/story.txt"));
}

} // namespace
