/*
 * Checks the file helpers on real files: sizes and existence, the parts of a path, moving,
 * removing, copying a folder, and finding or making folders. The tests that need files write them
 * first with ASSERT, so a failed setup ends the test before its results could mislead. Moving,
 * removing and copying answer with a code, 0 for success, and the tests then read the files back
 * to see what really happened. A copy's progress window is gone once the call returns, so an event
 * filter on the application notes it while it is being shown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include "TestHome.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/frmProgress.h"

TEST(FileFunctions, FileSizeTellsMissingFromEmpty)
{
    const QString folder = testsupport::makeScratchFolder("sizes");
    ASSERT_TRUE(testsupport::writeFile(folder + "/empty.txt", ""));
    ASSERT_TRUE(testsupport::writeFile(folder + "/three.txt", "abc"));
    // Zero is the true size of an empty file, so a missing file and a folder answer with a
    // negative number. Callers must test for less than 0, not for 0.
    EXPECT_LT(FileFunctions::FileSize(folder + "/missing.txt"), 0);
    EXPECT_LT(FileFunctions::FileSize(folder), 0);
    EXPECT_EQ(FileFunctions::FileSize(folder + "/empty.txt"), 0);
    EXPECT_EQ(FileFunctions::FileSize(folder + "/three.txt"), 3);
    EXPECT_TRUE(FileFunctions::FileExists(folder + "/empty.txt"));
    EXPECT_FALSE(FileFunctions::FileExists(folder));
    EXPECT_TRUE(FileFunctions::FolderExists(folder));
}

TEST(FileFunctions, PartsOfPaths)
{
    struct Case
    {
        const char *path;
        const char *folder;
        const char *name;
        const char *base;
        const char *extension;
        const char *withoutExtension;
    };
    // The extension starts at the last dot of the name: "story.tar.gz" gives the base "story.tar"
    // and the extension "gz". A dot in a folder's name does not count, so "/news/in.d/story" has
    // no extension. A path ending in a slash has a folder but no name, and only the root folder
    // keeps its slash.
    const Case cases[] = {
        {"/news/in/story.txt", "/news/in", "story.txt", "story", "txt", "/news/in/story"},
        {"/news/in.d/story", "/news/in.d", "story", "story", "", "/news/in.d/story"},
        {"story.tar.gz", "", "story.tar.gz", "story.tar", "gz", "story.tar"},
        {"/story.txt", "/", "story.txt", "story", "txt", "/story"},
        {"/news/", "/news", "", "", "", "/news/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileFunctions::FolderPart(c.path), c.folder);
        EXPECT_EQ(FileFunctions::FileNamePart(c.path), c.name);
        EXPECT_EQ(FileFunctions::BaseNamePart(c.path), c.base);
        EXPECT_EQ(FileFunctions::FileExtension(c.path), c.extension);
        EXPECT_EQ(FileFunctions::PathWithoutExtension(c.path), c.withoutExtension);
    }
    // With true the folder keeps its closing slash, ready for a name to be appended.
    EXPECT_EQ(FileFunctions::FolderPart("/news/in/story.txt", true), "/news/in/");
}

TEST(FileFunctions, MoveNeverReplaces)
{
    const QString folder = testsupport::makeScratchFolder("move");
    ASSERT_TRUE(testsupport::writeFile(folder + "/a.txt", "a"));
    ASSERT_TRUE(testsupport::writeFile(folder + "/b.txt", "b"));
    // The refused moves must leave a.txt where it was, because the successful move further down
    // still needs it.
    EXPECT_EQ(FileFunctions::MoveFile(folder + "/a.txt", folder + "/b.txt"), errFileAlreadyExists);
    EXPECT_EQ(testsupport::readFile(folder + "/b.txt"), "b");
    EXPECT_EQ(FileFunctions::MoveFile(folder + "/missing.txt", folder + "/c.txt"), errFileNotFound);
    // The folder "sub" was never made: a move reports the missing target folder and does not
    // create it, unlike CopyFiles.
    EXPECT_EQ(FileFunctions::MoveFile(folder + "/a.txt", folder + "/sub/c.txt"), errPathNotFound);
    EXPECT_EQ(FileFunctions::MoveFile(folder + "/a.txt", folder + "/c.txt"), 0);
    EXPECT_EQ(testsupport::readFile(folder + "/c.txt"), "a");
    EXPECT_FALSE(QFile::exists(folder + "/a.txt"));

    EXPECT_EQ(FileFunctions::RemoveFile(folder + "/c.txt"), 0);
    EXPECT_FALSE(QFile::exists(folder + "/c.txt"));
    // Removing a file that is already gone is a success, so callers need not check for it first.
    EXPECT_EQ(FileFunctions::RemoveFile(folder + "/c.txt"), 0);
}

// Records the captions of the progress windows shown over an owner.
class ShownWindows : public QObject
{
public:
    // The owner is only pointed to, so it must outlive this object. In the copy test it is
    // declared first and therefore destroyed last.
    explicit ShownWindows(QWidget *owner) : m_owner(owner) { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    // One entry for each Show event, in order, so a window shown twice would be listed twice.
    QStringList captions;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<frmProgress *>(watched);
        // The filter sees the events of the whole application, so both the type and the parent are
        // checked. The title is read as the event arrives, which means it has to be set before the
        // window is shown.
        if (window && window->parentWidget() == m_owner && event->type() == QEvent::Show)
            captions << window->windowTitle();
        // False passes the event on. True would swallow it, and the window would never handle its
        // own showing.
        return false;
    }

private:
    QWidget *m_owner;
};

TEST(FileFunctions, CopyFilesShowsItsProgressAndNeverReplaces)
{
    const QString folder = testsupport::makeScratchFolder("copy");
    ASSERT_TRUE(testsupport::writeFile(folder + "/from/a.htm", "a"));
    ASSERT_TRUE(testsupport::writeFile(folder + "/from/b.htm", "b"));
    ASSERT_TRUE(testsupport::writeFile(folder + "/to/b.htm", "kept"));
    QWidget owner;
    owner.show();
    ShownWindows shown(&owner);
    // The target already holds a b.htm, yet the result is 0: a file that is there is skipped and
    // is no error, where MoveFile answers errFileAlreadyExists.
    EXPECT_EQ(FileFunctions::CopyFiles(folder + "/from", folder + "/to", "Copying Story Templates", &owner), 0);
    EXPECT_EQ(shown.captions, QStringList{"Copying Story Templates"});
    EXPECT_EQ(testsupport::readFile(folder + "/to/a.htm"), "a");
    EXPECT_EQ(testsupport::readFile(folder + "/to/b.htm"), "kept");
    // The window goes with the copy.
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<frmProgress *>(window) && window->isVisible());

    // Into a folder not there yet; without a title no window.
    EXPECT_EQ(FileFunctions::CopyFiles(folder + "/from", folder + "/new/deeper"), 0);
    EXPECT_EQ(testsupport::readFile(folder + "/new/deeper/b.htm"), "b");
    EXPECT_EQ(shown.captions.size(), 1);
    // The target exists here, so the error can only come from the missing source.
    EXPECT_EQ(FileFunctions::CopyFiles(folder + "/missing", folder + "/to"), errPathNotFound);
}

TEST(FileFunctions, SpecialFoldersAndCreateFolder)
{
    EXPECT_EQ(FileFunctions::SpecialFolder(36), testsupport::homeDir());
    EXPECT_EQ(FileFunctions::SpecialFolder(999), "");
    const QString folder = testsupport::homeDir() + "/a/b/c";
    EXPECT_TRUE(FileFunctions::CreateFolder(folder));
    EXPECT_TRUE(FileFunctions::CreateFolder(folder));   // existing counts as made
    ASSERT_TRUE(testsupport::writeFile(folder + "/file", "x"));
    // "file" is a plain file, so no folder can be made beneath it and the answer is false.
    EXPECT_FALSE(FileFunctions::CreateFolder(folder + "/file/d"));
}
