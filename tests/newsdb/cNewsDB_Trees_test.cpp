// The category and priority trees of a news database: default rows, round trips, free numbers, icons.
#include <gtest/gtest.h>

#include "NewsDbTestSupport.h"
#include "ScratchDatabase.h"
#include "TestHome.h"

#include "common/DirectoryFNShared.h"
#include "common/frmHandler.h"
#include "dbsettings/cNewsDBWindows.h"
#include "newsdb/cNewsDB.h"
#include "platform/category/CategoryItem.h"
#include "platform/playout/MediaAttributeDefinitions.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/sql/DbConnection.h"

using namespace newsdbtest;
using platform::CategoryItem;
using testsupport::Engine;

namespace {

// Checks the trees a news database builds when it is opened and rebuilds on request. Opening an
// empty scratch database fills in the default rows, and the tests start from those. Edits go to a
// copy, then to the table, and reach the live trees through UpdateCategoryTree. The category icons
// are built along with the trees, but only if windows have been handed over; that setting is
// shared by all news databases, so SetUp puts it back before each test. Audio categories are the
// exception: they come from the playout system, not from a table of the news database.
class TreesTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override { UseNewsDBWindows(); }

    bool open(const testsupport::ScratchDatabase &db)
    {
        // OpenNewsDatabase returns 0 on success, which is turned into true here for the
        // assertions.
        return news.OpenNewsDatabase(testsupport::makeScratchFolder("trees"), db.serverText(), db.name(), natEdit) == 0;
    }

    // Declared before news, so it is in place before the database object is made and is destroyed
    // after it.
    InputBoxAnswerer answerer;
    cNewsDB news;
};

TEST_P(TreesTest, EmptyDatabaseGetsTheDefaultRows)
{
    // No template is given, so the rows found below were put there by the opening itself.
    QUENSOR_SCRATCH_DB(db, GetParam());
    ASSERT_TRUE(open(db));

    const auto stories = news.StoryCategories();
    EXPECT_EQ(stories->Description(), "All Story Categories");
    EXPECT_EQ(stories->IconReference(), "Page");
    struct Expected
    {
        qint16 number;
        const char *description;
        qint16 parent;
        qint32 killHours;
        qint32 backColour;
        const char *icon;
    };
    // A sample of the defaults, with top-level categories under parent 0. The bulletin children
    // are the ones with a kill time: 240 hours, or ten days.
    const Expected rows[] = {
        {100, "Local Stories", 0, 0, 65280, ""},  {103, "Local Stories 3", 100, 0, 65280, ""},
        {201, "Bulletin", 200, 240, 16777215, ""}, {213, "Weather", 200, 240, 16777215, ""},
        {400, "Twitter", 0, 0, 16711680, "Twitter"}, {401, "QuensorNews", 400, 0, 16711680, "Twitter"},
        {500, "RSS", 0, 0, 33023, "RSS"},          {900, "Story Archive", 0, 0, 16777215, "Filing"},
    };
    for (const Expected &row : rows) {
        SCOPED_TRACE(row.number);
        const CategoryItem *node = stories->FindItem(row.number);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->Description(), row.description);
        EXPECT_EQ(node->ParentItemNumber(), row.parent);
        EXPECT_EQ(node->KillHours(), row.killHours);
        EXPECT_EQ(node->EndHours(), 0);
        EXPECT_EQ(node->BackColour(), row.backColour);
        EXPECT_EQ(node->ForeColour(), CategoryItem::SystemWindowText);
        EXPECT_EQ(node->IconReference(), row.icon);
    }

    const CategoryItem *bulletins = news.BulletinCategories()->FindItem(1);
    ASSERT_TRUE(bulletins);
    EXPECT_EQ(bulletins->Description(), "Local Bulletins");
    EXPECT_EQ(bulletins->UserLong(), 1);
    EXPECT_EQ(bulletins->IconReference(), "ClipboardClock");
    EXPECT_EQ(news.BulletinCategories()->IconReference(), "ClipboardClock");

    const auto priorities = news.StoryPriorities();
    ASSERT_EQ(priorities->ChildCount(), 3);
    EXPECT_EQ(priorities->SortedChild(1)->Description(), "Normal");
    EXPECT_EQ(priorities->SortedChild(1)->BackColour(), CategoryItem::SystemWindow);
    EXPECT_EQ(priorities->FindItem(2)->BackColour(), 65535);
    EXPECT_EQ(priorities->FindItem(3)->Description(), "Flash");

    // Destinations get no default rows, and audio categories need a playout system, which is not
    // connected here. Both trees are just their roots.
    EXPECT_EQ(news.Destinations()->ChildCount(), 0);
    EXPECT_EQ(news.AudioCategories()->Description(), "All News Audio");
    EXPECT_EQ(news.AudioCategories()->ChildCount(), 0);
}

TEST_P(TreesTest, EditedTreeRoundTripsWithColoursAndKillHours)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    ASSERT_TRUE(open(db));

    // The free numbers for new children, on the default tree.
    const struct
    {
        qint16 parent;
        qint16 expected;
    } free[] = {{200, 214}, {100, 104}, {400, 402}, {0, 901}, {999, 901}};
    // The free number follows the last one in use among the children: 213 under 200 gives 214, and
    // 401 under 400 gives 402. Parent 0 looks at the top level, where 900 gives 901. 999 is not in
    // the tree and is treated like the top level.
    for (const auto &c : free) {
        SCOPED_TRACE(c.parent);
        EXPECT_EQ(GetFreeItemNumber(*news.StoryCategories(), c.parent), std::optional<qint16>(c.expected));
    }

    // Edit a copy as the settings window does, and save it back.
    std::unique_ptr<CategoryItem> edited = CopyDirectory(news.StoryCategories().get());
    CategoryItem *sport = edited->FindItem(204);
    sport->SetBackColour(0x123456);
    sport->SetForeColour(0x00FF00);
    sport->SetKillHours(48);
    sport->SetEndHours(12);
    auto added = std::make_unique<CategoryItem>();
    // Asked of the edited copy before the node is added to it; the answer is 214, which the reload
    // below looks for.
    added->SetItemNumber(*GetFreeItemNumber(*edited, 200));
    added->SetParentItemNumber(200);
    added->SetDescription("Traffic");
    added->SetBackColour(0x0000FF);
    added->SetKillHours(6);
    edited->FindItem(200)->AddChild(std::move(added));
    ASSERT_TRUE(edited->RemoveChild(500));
    ASSERT_TRUE(SaveDirectoryTableADO(news.ADOConnection().get(), "StoryCategories", 0, edited.get(), true, false, true));

    // Saving changed the table but not the trees in memory; this reads them again.
    news.UpdateCategoryTree();
    // Fetched after the reload, so the checks see what was read from the table and not the copy
    // that was edited.
    const auto stories = news.StoryCategories();
    const CategoryItem *readSport = stories->FindItem(204);
    ASSERT_TRUE(readSport);
    EXPECT_EQ(readSport->BackColour(), 0x123456);
    EXPECT_EQ(readSport->ForeColour(), 0x00FF00);
    EXPECT_EQ(readSport->KillHours(), 48);
    EXPECT_EQ(readSport->EndHours(), 12);
    const CategoryItem *traffic = stories->FindItem(214);
    ASSERT_TRUE(traffic);
    EXPECT_EQ(traffic->Description(), "Traffic");
    EXPECT_EQ(traffic->ParentItemNumber(), 200);
    EXPECT_EQ(traffic->KillHours(), 6);
    EXPECT_FALSE(stories->FindItem(500));
}

TEST_P(TreesTest, IconsHoldOnePicturePerNodeAfterEveryReload)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    ASSERT_TRUE(open(db));
    // The built-in pictures, then one per node of the four category trees, roots included.
    const int expected = int(frmHandler::BuiltInIconKeys().size()) + 23 + 1 + 2 + 1;
    // In the sum, 2 is the bulletin tree with its root and one child, and each 1 is a bare root,
    // for destinations and audio. The other 23 are the story categories. Priorities have no icons
    // in this list.
    EXPECT_EQ(news.NumberCategoryIcons(), expected);
    ASSERT_TRUE(news.CategoryIcon(expected));
    // Icons are numbered from 1 up to the count; a number just outside either end gives null.
    EXPECT_FALSE(news.CategoryIcon(expected + 1));
    EXPECT_FALSE(news.CategoryIcon(0));
    bool found = false;
    // A category's icon key is "scat" and its item number, compared without regard to case.
    for (int i = 1; i <= news.NumberCategoryIcons(); ++i)
        found = found || news.CategoryIcon(i)->Key.compare("scat201", Qt::CaseInsensitive) == 0;
    EXPECT_TRUE(found);

    // By key: a category's colour icon, a built-in picture, and nothing for a key the list does not hold.
    const struct
    {
        const char *key;
        bool held;
    } keys[] = {{"scat201", true}, {"SCAT201", true}, {"Twitter", true}, {"scat9999", false}, {"", false}};
    for (const auto &k : keys) {
        const ImageListImage *icon = news.CategoryIconByKey(k.key);
        EXPECT_EQ(icon != nullptr, k.held) << k.key;
        if (icon)
            EXPECT_EQ(icon->Key.compare(k.key, Qt::CaseInsensitive), 0) << k.key;
    }
    bool samePicture = false;
    // Compares pointers, so both look-ups must lead to the same entry in the list and not to equal
    // copies.
    for (int i = 1; i <= news.NumberCategoryIcons(); ++i)
        samePicture = samePicture || news.CategoryIcon(i) == news.CategoryIconByKey("scat201");
    EXPECT_TRUE(samePicture);

    // A reload has to replace the icons; adding to them would make the count grow each time.
    news.UpdateCategoryTree();
    EXPECT_EQ(news.NumberCategoryIcons(), expected);
}

TEST_P(TreesTest, WithoutWindowsTheTreesHaveNoIcons)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    // Must come before the opening, which is when the icons are made.
    cNewsDB::SetWindows(nullptr);
    ASSERT_TRUE(open(db));
    EXPECT_TRUE(news.StoryCategories()->FindItem(201));
    EXPECT_EQ(news.NumberCategoryIcons(), 0);
    EXPECT_FALSE(news.CategoryIcon(1));
    EXPECT_FALSE(news.CategoryIconByKey("Twitter"));
    UseNewsDBWindows();
    // Handing the windows over does not build anything by itself; the icons appear with the next
    // reload, without opening the database again.
    news.UpdateCategoryTree();
    EXPECT_GT(news.NumberCategoryIcons(), 0);
}

TEST_P(TreesTest, ClosedDatabaseKeepsItsTrees)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    ASSERT_TRUE(open(db));
    news.CloseNewsDatabase();
    // With no connection there is nothing to read, so both updates must keep the trees already
    // loaded instead of emptying them.
    news.UpdateCategoryTree();
    news.UpdatePriorityTree();
    EXPECT_TRUE(news.StoryCategories()->FindItem(201));
    EXPECT_EQ(news.StoryPriorities()->ChildCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, TreesTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

TEST(AudioCategories, ComeFromThePlayoutSystemsNewsAudioValues)
{
    QUENSOR_SCRATCH_DB(db, Engine::SQLite);
    // Declared ahead of news, which is given a plain pointer to it, so it is still alive when news
    // is destroyed.
    PlaySysGeneral playout;
    ASSERT_TRUE(playout.ConnectToDatabase(PlaySysGeneral::DefaultDatabaseName())) << playout.LastError().toStdString();
    MediaAttributeDefinitions *definitions = playout.GetPlaySysAudio()->GetMediaAttributeDefinitions();
    ASSERT_TRUE(definitions);
    ASSERT_TRUE(definitions->DefineValue(1, nitAudio, 0, {7, 0x00FF00, "Interviews"}));
    ASSERT_TRUE(definitions->DefineValue(1, nitAudio, 2, {9, 0x0000FF, "Actualities"}));   // index 1 is a gap

    InputBoxAnswerer answerer;
    cNewsDB news;
    // Set before the opening, so the playout system is there when the audio tree is built.
    news.SetZephraDatabase(&playout);
    ASSERT_EQ(news.OpenNewsDatabase(testsupport::makeScratchFolder("audio"), db.serverText(), db.name(), natEdit), 0);

    const auto audio = news.AudioCategories();
    EXPECT_EQ(audio->IconReference(), "Waveform");
    // Values were defined at index 0 and 2. The gap makes no empty node, so the second child is
    // the value from index 2.
    ASSERT_EQ(audio->ChildCount(), 2);
    // The item number is the value's own number, 7, and not its index, 0.
    EXPECT_EQ(audio->Child(1)->ItemNumber(), 7);
    EXPECT_EQ(audio->Child(1)->Description(), "Interviews");
    EXPECT_EQ(audio->Child(1)->BackColour(), 0x00FF00);
    EXPECT_EQ(audio->Child(2)->IconReference(), "Waveform");
    news.SetZephraDatabase(nullptr);
    EXPECT_FALSE(news.PlayoutSysAudio());
}

} // namespace
