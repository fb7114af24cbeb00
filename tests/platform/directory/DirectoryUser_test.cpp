// A directory user's preference writes (stored and announced), rights, and read list across restarts.
#include <gtest/gtest.h>

#include "TestHome.h"

#include "platform/directory/DirectoryUser.h"
#include "platform/directory/UserReadList.h"
#include "platform/directory/qnDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <functional>

namespace {

TEST(DirectoryUserPreferences, WritesAreStoredInTheDirectoryAndRaiseTheirName)
{
    const qnDirectory directory;
    {
        DirectoryUser listed;
        listed.SetLoginName(QStringLiteral("jdoe"));
        listed.Rights().SetCanEditBulletins(false);
        ASSERT_TRUE(directory.SaveUser(listed));
    }
    std::shared_ptr<DirectoryUser> user = directory.FindUser(QStringLiteral("jdoe"));
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->Rights().CanEditStories());
    EXPECT_FALSE(user->Rights().CanEditBulletins());

    QList<std::pair<qint32, QString>> raised;
    QObject::connect(user.get(), &DirectoryUser::PreferencesChanged,
                     [&](qint32 mask, const QString &name) { raised.append({mask, name}); });
    UserPreferences &preferences = user->Preferences();
    EXPECT_EQ(preferences.StoriesListSortOrder(), 1);
    preferences.SetStoriesListSortOrder(0);
    preferences.SetDateRangeHours(2, 72);
    preferences.SetDisplayPreview(true);
    preferences.SetCategoryColours(true);   // the default: the entry goes
    ASSERT_EQ(raised.size(), 4);
    EXPECT_EQ(raised[0], (std::pair<qint32, QString>{16, QStringLiteral("storieslistsortorder")}));

    // Read again from the file, as after a restart.
    std::shared_ptr<DirectoryUser> again = directory.FindUser(QStringLiteral("jdoe"));
    EXPECT_EQ(again->Preferences().StoriesListSortOrder(), 0);
    EXPECT_EQ(again->Preferences().DateRangeHours(2), 72);
    EXPECT_EQ(again->Preferences().DateRangeCaption(3), QStringLiteral("All Stories"));
    EXPECT_TRUE(again->Preferences().DisplayPreview());
    EXPECT_TRUE(again->Preferences().CategoryColours());
    EXPECT_FALSE(again->Preferences().PreferenceNames().contains(QStringLiteral("StoriesCategoryColours")));

    // A copy of the preferences is only values: writing to it stores and raises nothing.
    UserPreferences copy = again->Preferences();
    copy.SetStoriesListSortOrder(1);
    EXPECT_EQ(raised.size(), 4);
    EXPECT_EQ(directory.FindUser(QStringLiteral("jdoe"))->Preferences().StoriesListSortOrder(), 0);

    // A stored text that does not read as a number gives the default.
    again->Preferences().SetPreference(QStringLiteral("StoriesReadStatusWindow"), QStringLiteral("soon"));
    EXPECT_EQ(again->Preferences().ReadStatusWindow(), 1800);
}

TEST(DirectoryUserReadList, MarksOutlastTheProgramAndStayInTheUsersFolder)
{
    {
        DirectoryUser user;
        user.SetLoginName(QStringLiteral("jdoe"));
        user.MarkStoryRead(5);
        user.MarkStoryRead(7);
        user.MarkStoryRead(9);
        user.MarkStoryUnread(7);
        EXPECT_TRUE(user.IsStoryRead(5));
        EXPECT_FALSE(user.IsStoryRead(7));
    }
    DirectoryUser restarted;
    restarted.SetLoginName(QStringLiteral("jdoe"));
    EXPECT_TRUE(restarted.IsStoryRead(5));
    EXPECT_FALSE(restarted.IsStoryRead(7));
    EXPECT_TRUE(restarted.IsStoryRead(9));

    // Another user's list is apart; a login that looks like a path still names a file in Users/.
    DirectoryUser other;
    other.SetLoginName(QStringLiteral("../../etc/jdoe"));
    EXPECT_FALSE(other.IsStoryRead(5));
    other.MarkStoryRead(5);
    const UserReadList list(QStringLiteral("../../etc/jdoe"));
    EXPECT_EQ(QFileInfo(list.FileName()).absolutePath(), testsupport::homeDir() + "/Users");
    EXPECT_TRUE(QFile::exists(list.FileName()));

    // Without a login nothing is kept.
    DirectoryUser nobody;
    nobody.MarkStoryRead(5);
    EXPECT_FALSE(nobody.IsStoryRead(5));
}

TEST(DirectoryUserReadList, KeepsTheNewestMarksAndSkipsDamagedLines)
{
    UserReadList list(QStringLiteral("busy"));
    for (qint32 reference = 1; reference <= UserReadList::MaximumEntries + 5; ++reference)
        list.MarkStoryRead(reference);
    EXPECT_FALSE(list.IsStoryRead(1));
    EXPECT_FALSE(list.IsStoryRead(5));
    EXPECT_TRUE(list.IsStoryRead(6));
    EXPECT_TRUE(list.IsStoryRead(UserReadList::MaximumEntries + 5));

    QFile file(list.FileName());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("+20000x\n-\ngarbage\n+99999999\n");
    file.close();
    UserReadList reread(QStringLiteral("busy"));
    EXPECT_TRUE(reread.IsStoryRead(99999999));
    EXPECT_TRUE(reread.IsStoryRead(UserReadList::MaximumEntries + 5));
    EXPECT_FALSE(reread.IsStoryRead(20000));
}

// A station files a story a mark: past the limit each mark must still cost one line, not the whole file
// written again, and a restart still keeps only the newest marks.
TEST(DirectoryUserReadList, AMarkPastTheLimitIsOneLineAndARestartKeepsTheNewest)
{
    constexpr qint32 kMarks = UserReadList::MaximumEntries + 100;
    UserReadList list(QStringLiteral("station"));
    for (qint32 reference = 1; reference <= kMarks; ++reference)
        list.MarkStoryRead(reference);
    EXPECT_FALSE(list.IsStoryRead(100));
    EXPECT_TRUE(list.IsStoryRead(101));
    // Every mark a line of its own: none wrote the file afresh with the newest alone.
    EXPECT_EQ(testsupport::readFile(list.FileName()).count('\n'), kMarks);

    UserReadList restarted(QStringLiteral("station"));
    EXPECT_FALSE(restarted.IsStoryRead(100));
    EXPECT_TRUE(restarted.IsStoryRead(101));
    EXPECT_TRUE(restarted.IsStoryRead(kMarks));
    restarted.MarkStoryRead(kMarks + 1);
    EXPECT_FALSE(restarted.IsStoryRead(101));
    EXPECT_TRUE(restarted.IsStoryRead(102));
}

// The list keeps its file open from one mark to the next; what happened to the file meanwhile must not
// lose the next mark.
TEST(DirectoryUserReadList, TheNextMarkReachesAFileRemovedOrWrittenAfreshMeanwhile)
{
    const struct
    {
        const char *what;
        std::function<void(const QString &file)> change;
        bool earlierKept;
    } cases[] = {
        {"the file removed", [](const QString &file) { QFile::remove(file); }, false},
        {"the Users folder removed", [](const QString &file) { QDir(QFileInfo(file).absolutePath()).removeRecursively(); },
         false},
        {"the file written afresh by another program",
         [](const QString &file) {
             QSaveFile fresh(file);
             ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
             fresh.write("+1\n+40\n");
             ASSERT_TRUE(fresh.commit());
         },
         true},
    };
    for (const auto &change : cases) {
        SCOPED_TRACE(change.what);
        const QString login = QString::fromLatin1(change.what);
        UserReadList list(login);
        list.MarkStoryRead(1);
        change.change(list.FileName());
        list.MarkStoryRead(2);
        UserReadList reread(login);
        EXPECT_EQ(reread.IsStoryRead(1), change.earlierKept);
        EXPECT_EQ(reread.IsStoryRead(40), change.earlierKept);
        EXPECT_TRUE(reread.IsStoryRead(2));
    }
}

} // namespace
