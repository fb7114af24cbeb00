// The user directory stand-in: login, users and preferences in their file, and media rights.
#include <gtest/gtest.h>

#include "TestHome.h"

#include "platform/directory/DirectoryUser.h"
#include "platform/directory/qnDirectory.h"

namespace {

// With no login name set, the operating system's user is logged in. This test saves no such user
// first, so the login must still succeed with defaults: number 0, story category -1, and the right
// to edit media, which a user of number 0 has without holding a range.
TEST(qnDirectory, LogsInTheOperatingSystemUserByDefault)
{
    qnDirectory directory;
    EXPECT_FALSE(directory.CurrentUser());
    EXPECT_EQ(directory.DirectoryFile(), testsupport::homeDir() + "/Users/Directory.ini");
    // Login gives 0 on success, hence the comparison with 0 rather than a truth test.
    ASSERT_EQ(directory.Login("RuviZarodir4", "profile", 16, "product", 0), 0);
    ASSERT_TRUE(directory.CurrentUser());
    EXPECT_EQ(directory.CurrentUser()->LoginName(), qnDirectory::OperatingSystemUser());
    EXPECT_EQ(directory.CurrentUser()->UserNumber(), 0);
    EXPECT_EQ(directory.CurrentUser()->Preferences().DefaultStoryCategory(), -1);
    EXPECT_TRUE(directory.CurrentUser()->CanEditMedia(1));
    directory.Logout();
    EXPECT_FALSE(directory.CurrentUser());
}

TEST(qnDirectory, UsersAndPreferencesRoundTripThroughTheFile)
{
    qnDirectory directory;
    DirectoryUser user;
    user.SetLoginName("jdoe");
    user.SetFullName("Jane Doe");
    user.SetUserNumber(7);
    // The higher range goes in first, and RangesText must give "9500-9599,100-199" back: the order
    // of adding survives the file, unsorted.
    user.MediaRights().AddRange(9500, 9599);
    user.MediaRights().AddRange(100, 199);
    user.Preferences().SetDefaultStoryCategory(201);
    user.Preferences().SetPreference("AudioDefaultCategory", "5");
    ASSERT_TRUE(directory.SaveUser(user));

    // The Login without arguments looks up the name set here; without it the operating system's
    // user would be logged in.
    directory.SetLoginName("jdoe");
    ASSERT_EQ(directory.Login(), 0);
    const auto read = directory.CurrentUser();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->FullName(), "Jane Doe");
    EXPECT_EQ(read->UserNumber(), 7);
    EXPECT_FALSE(read->IsAdministrator());
    EXPECT_EQ(read->Preferences().DefaultStoryCategory(), 201);
    // Saved as "AudioDefaultCategory", so the lookup has to ignore letter case.
    EXPECT_EQ(read->Preferences().Preference("audiodefaultcategory"), "5");
    EXPECT_EQ(read->MediaRights().RangesText(), "9500-9599,100-199");
    EXPECT_EQ(directory.UserNames(), QStringList{"jdoe"});

    ASSERT_TRUE(directory.RemoveUser("jdoe"));
    EXPECT_FALSE(directory.FindUser("jdoe"));
}

TEST(qnDirectory, EditCheckOfMediaIds)
{
    // One user serves all rows: the range stays, while number and administrator flag are both set
    // anew per row.
    DirectoryUser user;
    user.MediaRights().AddRange(9500, 9599);
    const struct
    {
        const char *name;
        qint32 number;
        bool administrator;
        qint32 mediaId;
        bool expected;
    } cases[] = {
        {"unlisted user passes", 0, false, 1, true},
        {"listed user inside a range", 3, false, 9500, true},
        {"listed user at a range's end", 3, false, 9599, true},
        {"listed user outside", 3, false, 9600, false},
        {"administrator passes", 3, true, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        user.SetUserNumber(c.number);
        user.SetIsAdministrator(c.administrator);
        EXPECT_EQ(user.CanEditMedia(c.mediaId), c.expected);
    }

    DirectoryMediaRights rights;
    EXPECT_TRUE(rights.SetRangesText(" 10 - 20 ,30-40"));
    EXPECT_EQ(rights.RangesText(), "10-20,30-40");
    // A refused text must leave the ranges set above as they were. "10" has no dash, "1-2-3" has
    // one too many, and "-5-3" is not read as a range from -5 to 3.
    for (const char *bad : {"10", "a-b", "1-2-3", "-5-3"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(rights.SetRangesText(bad));
        EXPECT_EQ(rights.RangesText(), "10-20,30-40");
    }
}

} // namespace
