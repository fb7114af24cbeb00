// The attached files of a story: adding, reordering and removing them, on both engines.
#include "StoryTestSupport.h"

#include <QFileInfo>

using storytest::StoryDatabaseTest;
using testsupport::Engine;

namespace {

// Each test opens its own database, calls SetUpStory and then checks an operation from two sides:
// the StoryAttachments rows and the files on disk. The members story and sources are empty until
// SetUpStory has run, so source(), rows() and fileOf() must not be used before it.
class AttachmentsTest : public StoryDatabaseTest
{
protected:
    // A saved story and a folder of source files.
    void SetUpStory(const testsupport::ScratchDatabase &db)
    {
        // A fatal ASSERT inside a helper only returns from that helper, which is why the tests
        // wrap SetUpStory in ASSERT_NO_FATAL_FAILURE as well.
        ASSERT_NO_FATAL_FAILURE(open(db));
        story = newStory();
        // The story has to be saved first: its Reference is part of every stored file name, and an
        // unsaved story is refused attachments.
        ASSERT_TRUE(news.SaveStory(story.get(), false));
        sources = testsupport::makeScratchFolder("sources");
    }

    // Writes the source file on every call and returns its path. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    QString source(const QString &name, const QByteArray &bytes = "content")
    {
        const QString path = sources + "/" + name;
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    }

    // Gives each row as "position:name", such as "1:Map.JPG", in position order, so one comparison
    // covers both order and numbering. A refused query gives an empty list, just like a story
    // without attachments.
    QStringList rows()
    {
        QStringList result;
        auto rs = sql().query("SELECT [Position],[ImageFilename] FROM [StoryAttachments] WHERE [StoryReference]=? "
                              "ORDER BY [Position]",
                              {story->Reference()});
        for (; rs && !rs->eof(); rs->moveNext())
            result << rs->value(0).toString() + ":" + rs->value(1).toString();
        return result;
    }

    // Builds the expected path on disk independently of the story object: for reference 7 and
    // "Map.JPG" the file is "7-Map.JPG".
    QString fileOf(const QString &name) const
    {
        return storyFiles() + "/" + QString::number(story->Reference()) + "-" + name;
    }

    // Folders are listed too, so a subfolder created by mistake would change the count.
    QStringList storyFilesListing() const
    {
        return QDir(storyFiles()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    std::shared_ptr<cNewsStory> story;
    QString sources;
};

TEST_P(AttachmentsTest, AddedFilesAreCopiedAndListedLast)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(SetUpStory(db));
    const qint32 reference = story->Reference();

    EXPECT_TRUE(news.AddAttachmentToStory(story.get(), source("Map.JPG", "map")));
    EXPECT_EQ(testsupport::readFile(fileOf("Map.JPG")), "map");
    // The name is passed in a variable because the call can change it; a name that is already
    // acceptable must come back untouched, apostrophe included.
    QString chosen = "O'Brien's notes.txt";
    EXPECT_TRUE(news.AddAttachmentToStory(story.get(), source("x.txt"), chosen));
    EXPECT_EQ(chosen, "O'Brien's notes.txt");
    EXPECT_EQ(rows(), QStringList({"1:Map.JPG", "2:O'Brien's notes.txt"}));
    EXPECT_EQ(story->NumberAttachments(), 2);

    // Refused: a name the story has in another case, an empty file, a missing file, an unsaved story.
    EXPECT_FALSE(news.AddAttachmentToStory(story.get(), source("other/map.jpg"), chosen = "map.jpg"));
    EXPECT_FALSE(news.AddAttachmentToStory(story.get(), source("empty.txt", "")));
    EXPECT_FALSE(news.AddAttachmentToStory(story.get(), sources + "/missing.txt"));
    auto unsaved = newStory();
    EXPECT_FALSE(news.AddAttachmentToStory(unsaved.get(), source("y.txt")));
    // Still the two files added above: none of the four refusals left a copy behind.
    EXPECT_EQ(storyFilesListing().size(), 2);

    // Positions need not be contiguous: the next one goes after the largest.
    ASSERT_TRUE(sql().execute("UPDATE [StoryAttachments] SET [Position]=5 WHERE [StoryReference]=? AND [Position]=2",
                              {reference}));
    // The positions are now 1 and 5, so the new row gets 5 + 1 = 6. Counting rows would have given
    // 3.
    EXPECT_TRUE(news.AddAttachmentToStory(story.get(), source("last.pdf")));
    EXPECT_EQ(rows().last(), "6:last.pdf");

    const auto read = news.GetStory(reference);
    ASSERT_NE(read, nullptr);
    // The index is the place in the list, not the stored Position: rows at 1, 5 and 6 are
    // attachments 1, 2 and 3.
    EXPECT_EQ(read->AttachmentFileName(2), "O'Brien's notes.txt");
    EXPECT_TRUE(QFileInfo::exists(read->AttachmentFullFileName(3)));
}

TEST_P(AttachmentsTest, AnAttachmentNameNeverLeavesTheStoryFilesFolder)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(SetUpStory(db));
    // The names cover a single and a repeated climb, both kinds of slash, a bare ".." and a climb
    // in the middle.
    const QString names[] = {"../escape.txt", "../../../../tmp/escape.txt", "sub/dir\\name.txt", "..", "a/../b.txt"};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        QString chosen = name;
        // Such names are accepted, not refused; the call rewrites the name and hands the result
        // back in chosen.
        ASSERT_TRUE(news.AddAttachmentToStory(story.get(), source("payload.txt", "payload"), chosen));
        EXPECT_FALSE(chosen.contains('/'));
        EXPECT_FALSE(chosen.contains(".."));
        // Looking the file up by the returned name also proves that the caller is told the name
        // really used on disk.
        const QFileInfo file(fileOf(chosen));
        EXPECT_TRUE(file.exists());
        // The parent folder must be the story files folder itself, so a file in a subfolder would
        // fail too.
        EXPECT_EQ(file.absolutePath(), QFileInfo(storyFiles()).absoluteFilePath());
    }
    EXPECT_FALSE(QFileInfo::exists(location + "/escape.txt"));
    EXPECT_FALSE(QFileInfo::exists(storyFiles() + "/../escape.txt"));
    // One file for each of the five names, so no two of them were reduced to the same stored name.
    EXPECT_EQ(storyFilesListing().size(), 5);
}

TEST_P(AttachmentsTest, AttachmentsMoveOnePlaceAtATime)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(SetUpStory(db));
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        ASSERT_TRUE(news.AddAttachmentToStory(story.get(), source(name)));

    // The steps share one story, so each starts from the rows the step before it left; rows is the
    // full order expected afterwards.
    struct Step
    {
        const char *name;
        bool moveUp;
        bool result;
        QStringList rows;
    };
    const Step steps[] = {
        {"b.jpg", false, true, {"1:a.jpg", "2:c.jpg", "3:b.jpg"}},
        {"b.jpg", false, false, {"1:a.jpg", "2:c.jpg", "3:b.jpg"}},   // already at the bottom
        {"a.jpg", true, false, {"1:a.jpg", "2:c.jpg", "3:b.jpg"}},    // already at the top
        {"b.jpg", true, true, {"1:a.jpg", "2:b.jpg", "3:c.jpg"}},
        {"nope.jpg", true, false, {"1:a.jpg", "2:b.jpg", "3:c.jpg"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(std::string(step.name) + (step.moveUp ? " up" : " down"));
        // The attachment is identified by its full stored path, not by its bare name. Where the
        // result is false, the rows must equal those of the previous step.
        EXPECT_EQ(news.MoveStoryAttachment(story.get(), fileOf(step.name), step.moveUp), step.result);
        EXPECT_EQ(rows(), step.rows);
    }

    // Moving up from 5 among 1, 2 and 5 lands on the empty 4.
    ASSERT_TRUE(sql().execute("UPDATE [StoryAttachments] SET [Position]=5 WHERE [StoryReference]=? AND [Position]=3",
                              {story->Reference()}));
    EXPECT_TRUE(news.MoveStoryAttachment(story.get(), fileOf("c.jpg"), true));
    EXPECT_EQ(rows(), QStringList({"1:a.jpg", "2:b.jpg", "4:c.jpg"}));
    // No row may be left parked at position -1 once a move has finished.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [StoryAttachments] WHERE [Position]=-1"), 0);

    // The order is the stored one when the story is next read.
    const auto read = news.GetStory(story->Reference());
    ASSERT_NE(read, nullptr);
    // The third attachment, although its stored position is 4.
    EXPECT_EQ(read->AttachmentFileName(3), "c.jpg");
}

TEST_P(AttachmentsTest, RemovalDeletesOnlyThisStorysOwnFile)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(SetUpStory(db));
    ASSERT_TRUE(news.AddAttachmentToStory(story.get(), source("a.jpg")));
    // Stored as the reference, a hyphen and this name, so finding the name again means cutting at
    // the first hyphen only.
    ASSERT_TRUE(news.AddAttachmentToStory(story.get(), source("notes-1-final.txt")));

    // Paths that are not an attachment file of this story are refused and left alone.
    const QString outside = source("a.jpg");
    // Right folder and a name this story also has; only the reference in front differs.
    const QString otherStory = storyFiles() + "/" + QString::number(story->Reference() + 1) + "-a.jpg";
    ASSERT_TRUE(testsupport::writeFile(otherStory, "other"));
    for (const QString &path : {outside, otherStory, storyFiles() + "/../StoryFiles/../" + QFileInfo(outside).fileName()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(news.RemoveAttachmentFromStory(story.get(), path));
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(otherStory));
    EXPECT_EQ(rows().size(), 2);

    // An empty file is refused before anything changes.
    ASSERT_TRUE(testsupport::writeFile(fileOf("a.jpg"), ""));
    EXPECT_FALSE(news.RemoveAttachmentFromStory(story.get(), fileOf("a.jpg")));
    EXPECT_EQ(rows().size(), 2);
    // Gives the file content again, or the removal at the end of the test would be refused as
    // well.
    ASSERT_TRUE(testsupport::writeFile(fileOf("a.jpg"), "again"));

    // Through the path the story gives: the row and the file go; the name keeps its inner hyphens.
    EXPECT_TRUE(news.RemoveAttachmentFromStory(story.get(), story->AttachmentFullFileName(2)));
    EXPECT_EQ(rows(), QStringList({"1:a.jpg"}));
    EXPECT_FALSE(QFileInfo::exists(fileOf("notes-1-final.txt")));
    EXPECT_TRUE(news.RemoveAttachmentFromStory(story.get(), fileOf("a.jpg")));
    EXPECT_TRUE(rows().isEmpty());
    // Only the file planted for the other story remains.
    EXPECT_EQ(storyFilesListing(), QStringList({QFileInfo(otherStory).fileName()}));
}

// Runs every test above once for each engine, with the engine in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, AttachmentsTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
