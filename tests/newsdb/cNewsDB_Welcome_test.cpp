// The welcome story of a news database without stories, on both engines.
#include "StoryTestSupport.h"

#include "platform/directory/DirectoryUser.h"

using storytest::StoryDatabaseTest;
using testsupport::Engine;

namespace {

// Holds one news object and one folder for every opening, so a second call of openAgain reopens
// the same database. A test must set location first, since openAgain passes it on and dailyLog
// looks below it.
class WelcomeStoryTest : public StoryDatabaseTest
{
protected:
    qint32 openAgain(const testsupport::ScratchDatabase &db)
    {
        return news.OpenNewsDatabase(location, db.serverText(), db.name(), natCapture);
    }
    QByteArray dailyLog()
    {
        // Takes in the whole Logs folder, so a check needs no file name and sees the entries of
        // all openings together.
        return newsdbtest::allFilesBelow(location + "/Logs");
    }
};

TEST_P(WelcomeStoryTest, AnEmptyDatabaseGetsExactlyOneWelcomeStory)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    location = testsupport::makeScratchFolder("welcome");
    auto user = std::make_shared<DirectoryUser>();
    user->SetLoginName("night");
    user->SetFullName("Night Editor");
    // The user must be in place before the first opening: the welcome story is to carry the full
    // name, Night Editor, and not the login name.
    news.SetCurrentUser(user);

    ASSERT_EQ(openAgain(db), 0);
    ASSERT_EQ(count("SELECT COUNT(*) FROM [Stories]"), 1);
    const auto stories = news.GetStories("SELECT * FROM [Stories]", true);
    ASSERT_EQ(stories.size(), 1u);
    // A reference into stories, which must therefore stay alive until DeleteStory has taken the
    // reference number from it.
    const auto &welcome = stories.front();
    EXPECT_EQ(welcome->Title(), "Zephra News by Corvane");
    EXPECT_EQ(welcome->Category(), dscLocal);
    EXPECT_EQ(welcome->Author(), "Night Editor");
    EXPECT_TRUE(welcome->Body().contains("face=\"Tahoma\""));
    EXPECT_TRUE(welcome->Body().contains("<ul>"));
    EXPECT_FALSE(welcome->Notes().isEmpty());
    EXPECT_TRUE(welcome->CorruptedReason().isEmpty());
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_TRUE(dailyLog().contains(" - Added Default Story\r\n"));

    // Opened again: it holds a story, so none is added.
    ASSERT_EQ(openAgain(db), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories]"), 1);

    // Its only story deleted, it gets a welcome story again.
    ASSERT_TRUE(news.DeleteStory(welcome->Reference(), false, false, true));
    ASSERT_EQ(openAgain(db), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories]"), 1);
    // Three openings but two entries: the first opening and the one after the deletion each wrote
    // one, the second wrote none.
    EXPECT_EQ(dailyLog().count(" - Added Default Story\r\n"), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, WelcomeStoryTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
