// Saving a story marks it read for the database's current user.
#include "NewsDbPlayoutFixture.h"

#include "newsmodel/cNewsStory.h"
#include "platform/directory/DirectoryUser.h"

using namespace newsdbtest;

namespace {

// Saves one story before anyone is logged in and one after, then checks that only the second is
// marked read for the user.
class SaveStoryReadListTest : public NewsWithPlayoutTest
{
};

TEST_P(SaveStoryReadListTest, ASavedStoryIsReadForTheCurrentUser)
{
    OPEN_NEWS_WITH_PLAYOUT();
    std::shared_ptr<cNewsStory> before = news.GetNewStory();
    before->SetTitle(QStringLiteral("Before anyone logged in"));
    ASSERT_TRUE(news.SaveStory(before.get(), false));

    auto user = std::make_shared<DirectoryUser>();
    user->SetLoginName(QStringLiteral("editor"));
    news.SetCurrentUser(user);
    std::shared_ptr<cNewsStory> story = news.GetNewStory();
    story->SetTitle(QStringLiteral("Saved by the editor"));
    // Set from inside the StorySaved handler, so it shows that the read mark was already in place
    // when the event was raised and not just once SaveStory had returned.
    bool readWhenRaised = false;
    QObject::connect(&news, &cNewsDB::StorySaved,
                     [&](qint32 reference, cNewsStory *, bool) { readWhenRaised = user->IsStoryRead(reference); });
    ASSERT_TRUE(news.SaveStory(story.get(), false));
    EXPECT_TRUE(readWhenRaised);
    EXPECT_TRUE(user->IsStoryRead(story->Reference()));
    // Logging in later must not mark stories that were saved while there was no current user.
    EXPECT_FALSE(user->IsStoryRead(before->Reference()));
}

INSTANTIATE_TEST_SUITE_P(Engines, SaveStoryReadListTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
