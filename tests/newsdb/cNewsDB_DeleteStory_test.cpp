// Deleting stories with their rows, files and unshared audio, and changing a story's priority.
#include "StoryTestSupport.h"

#include "platform/category/CategoryItem.h"

#include <QFileInfo>

using storytest::DeletedEvent;
using storytest::StoryDatabaseTest;
using testsupport::Engine;

namespace {

class DeleteStoryTest : public StoryDatabaseTest
{
protected:
    void link(qint32 reference, qint32 position, qint32 mediaId)
    {
        ASSERT_TRUE(sql().execute("INSERT INTO [StoriesAudio] ([StoryReference],[Position],[HDReference]) VALUES (?,?,?)",
                                  {reference, position, QString::number(mediaId)}));
    }
    qint64 rowsOf(qint32 reference)
    {
        return count("SELECT COUNT(*) FROM [Stories] WHERE [Reference]=?", {reference})
            + count("SELECT COUNT(*) FROM [StoryDestinations] WHERE [StoryReference]=?", {reference})
            + count("SELECT COUNT(*) FROM [StoryAttachments] WHERE [StoryReference]=?", {reference})
            + count("SELECT COUNT(*) FROM [StoriesAudio] WHERE [StoryReference]=?", {reference});
    }
};

TEST_P(DeleteStoryTest, NothingOfTheStoryIsLeftButWhatOthersShare)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    QUENSOR_SCRATCH_DB(playoutDb, GetParam(), newsdbtest::playoutTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    ASSERT_NO_FATAL_FAILURE(connectPlayout(playoutDb));
    // 9001 only this story's, 9002 shared with another story, 8001 outside the alter range.
    for (const qint32 id : {9001, 9002, 8001})
        ASSERT_NO_FATAL_FAILURE(storeMedia(id, "cart"));

    const qint32 other = save("other");
    auto story = newStory();
    story->AddDestinationByNumber(2);
    for (const qint32 id : {9001, 9002, 8001})
        ASSERT_NO_FATAL_FAILURE(linkMedia(*story, id));
    ASSERT_TRUE(news.SaveStory(story.get(), false));
    const qint32 reference = story->Reference();
    const QString r = QString::number(reference);
    const QString sources = testsupport::makeScratchFolder("sources");
    for (const char *name : {"a.jpg", "b.pdf"}) {
        ASSERT_TRUE(testsupport::writeFile(sources + "/" + name, "x"));
        ASSERT_TRUE(news.AddAttachmentToStory(story.get(), sources + "/" + name));
    }
    ASSERT_NO_FATAL_FAILURE(link(other, 1, 9002));
    // Story 12 never takes story 123's files: only names that begin "<reference>-" are the story's.
    const QStringList others = {r + "3-a.jpg", r + "0-b.pdf", "x" + r + "-a.jpg", QString::number(other) + "-a.jpg",
                                r + ".jpg"};
    for (const QString &name : others)
        ASSERT_TRUE(testsupport::writeFile(storyFiles() + "/" + name, "other"));
    deleted.clear();

    bool silent = true;
    ASSERT_TRUE(news.DeleteStory(reference, true, true, silent));

    EXPECT_EQ(rowsOf(reference), 0);
    EXPECT_FALSE(QFileInfo::exists(storyFiles() + "/" + r + "-a.jpg"));
    EXPECT_FALSE(QFileInfo::exists(storyFiles() + "/" + r + "-b.pdf"));
    for (const QString &name : others)
        EXPECT_TRUE(QFileInfo::exists(storyFiles() + "/" + name)) << name.toStdString();
    EXPECT_EQ(media(9001), nullptr);
    EXPECT_NE(media(9002), nullptr);
    EXPECT_NE(media(8001), nullptr);
    EXPECT_EQ(column("SELECT [HDReference] FROM [StoriesAudio] WHERE [StoryReference]=?", {other}), QStringList({"9002"}));
    EXPECT_EQ(deleted, (std::vector<DeletedEvent>{{nitAudio, 9001}, {nitStory, reference}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM [EditHistory] WHERE [ItemType]=41 AND [ItemReference]=? AND [Notes]=?",
                    {reference, "Story Deleted"}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [EditHistory] WHERE [ItemType]=42 AND [ItemReference]=9001 AND [Notes]=?",
                    {"Audio Deleted"}),
              1);
}

TEST_P(DeleteStoryTest, AStoryWithoutItsRowStillLosesItsLinksAndFiles)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    const qint32 reference = save();
    ASSERT_TRUE(sql().execute("DELETE FROM [Stories]"));
    ASSERT_NO_FATAL_FAILURE(link(reference, 1, 9001));
    ASSERT_TRUE(testsupport::writeFile(storyFiles() + "/" + QString::number(reference) + "-left.txt", "x"));

    for (const bool checkAudio : {false, true}) {
        SCOPED_TRACE(checkAudio);
        deleted.clear();
        EXPECT_TRUE(news.DeleteStory(reference, checkAudio, !checkAudio, checkAudio));
        EXPECT_EQ(rowsOf(reference), 0);
        EXPECT_TRUE(QDir(storyFiles()).isEmpty());
        EXPECT_EQ(deleted, (std::vector<DeletedEvent>{{nitStory, reference}}));
    }
}

TEST_P(DeleteStoryTest, RefusalsDeleteNothing)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    const qint32 reference = save();
    EXPECT_FALSE(news.DeleteStory(0, false, false, true));
    EXPECT_FALSE(news.DeleteStory(-5, false, false, true));
    news.CloseNewsDatabase();
    EXPECT_FALSE(news.DeleteStory(reference, false, false, true));
    EXPECT_TRUE(deleted.empty());
}

TEST_P(DeleteStoryTest, AFailedDeletionRollsBackAndRaisesNothing)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    auto story = newStory();
    story->AddDestinationByNumber(1);
    ASSERT_TRUE(news.SaveStory(story.get(), false));
    const qint32 reference = story->Reference();
    const QString file = storyFiles() + "/" + QString::number(reference) + "-kept.txt";
    ASSERT_TRUE(testsupport::writeFile(file, "x"));
    const qint64 before = rowsOf(reference);
    ASSERT_NO_FATAL_FAILURE(refuseHistoryInserts());

    EXPECT_FALSE(news.DeleteStory(reference, false, false, true));
    EXPECT_EQ(rowsOf(reference), before);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(deleted.empty());
}

// A priority change is a change of the story: its LastModified moves on with it (so that an older copy of
// the story cannot put the old priority back unseen); a refused one changes nothing.
TEST_P(DeleteStoryTest, PriorityChangeSetsThePriorityOfAStoredStoryAndMovesItsLastModified)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    const qint32 reference = save();
    ASSERT_NE(news.StoryPriorities(), nullptr);
    ASSERT_NE(news.StoryPriorities()->FindItem(2), nullptr) << "the default priorities";
    ASSERT_EQ(news.StoryPriorities()->FindItem(42), nullptr);

    struct Case
    {
        const char *name;
        qint32 reference;
        qint16 priority;
        bool result;
        QString stored;
    };
    const Case cases[] = {
        {"unknown priority", reference, 42, false, "0"},
        {"known priority", reference, 2, true, "2"},
        {"no such story", reference + 50, 1, false, "2"},
        {"no reference", 0, 1, false, "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        saved.clear();
        const QStringList modified = column("SELECT [LastModified] FROM [Stories] WHERE [Reference]=?", {reference});
        EXPECT_EQ(news.ChangeStoryPriority(c.reference, c.priority), c.result);
        EXPECT_EQ(column("SELECT [Priority] FROM [Stories] WHERE [Reference]=?", {reference}), QStringList({c.stored}));
        EXPECT_EQ(column("SELECT [LastModified] FROM [Stories] WHERE [Reference]=?", {reference}) != modified, c.result);
        ASSERT_EQ(saved.size(), c.result ? 1u : 0u);
        if (c.result) {
            EXPECT_EQ(saved[0].reference, reference);
            EXPECT_EQ(saved[0].story, nullptr);
            EXPECT_TRUE(saved[0].edited);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DeleteStoryTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
