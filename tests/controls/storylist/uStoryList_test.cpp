// The story list's shell: property setters and clamps, the property bag, and the reaction to the
// current user's preference changes.
#include "StoryListFixture.h"

#include "platform/directory/qnDirectory.h"

#include <QTimer>

using namespace storylisttest;

namespace {

TEST(uStoryListProperties, SettersNotifyOnlyOnChangeAndTheIntervalClamps)
{
    uStoryList list;
    list.InitProperties();
    QStringList notified;
    QObject::connect(&list, &uStoryList::PropertyChanged, [&](const QString &name) { notified << name; });

    // Setting the present value does nothing for these, not even notify.
    list.SetDoubleHeightRows(false);
    list.SetShowAuthors(false);
    list.SetShowApprovedBy(false);
    list.SetShowUsed(false);
    list.SetWideMode(true);
    EXPECT_TRUE(notified.isEmpty());
    // SortCategories always notifies.
    list.SetSortCategories(true);
    EXPECT_EQ(notified, QStringList{QStringLiteral("SortCategories")});

    const std::pair<float, float> intervals[] = {{2.5f, 2.5f}, {10000.f, 60.f}, {-5.f, 0.f}, {0.0004f, 0.f}};
    auto *timer = list.findChild<QTimer *>(QStringLiteral("timerUpdateList"));
    for (const auto &[set, read] : intervals) {
        SCOPED_TRACE(set);
        list.SetAutoUpdateInterval(set);
        EXPECT_FLOAT_EQ(list.AutoUpdateInterval(), read);
    }
    // At 0 the poll timer stands still instead of firing without pause.
    list.SetAutoUpdate(true);
    EXPECT_FALSE(timer->isActive());
    list.SetAutoUpdateInterval(2.5f);
    EXPECT_EQ(timer->interval(), 2500);
    list.SetAutoUpdate(true);
    EXPECT_TRUE(timer->isActive());
    list.SetAutoUpdateInterval(0);
    EXPECT_FALSE(timer->isActive());

    EXPECT_EQ(list.NumberItems(), 0);
    EXPECT_FALSE(list.DisplayLargeCategories());
}

TEST(uStoryListProperties, TheBagKeepsOnlyWhatDiffersFromTheDefaults)
{
    uStoryList placed;
    placed.InitProperties();
    // A new control saves nothing but its interval (the bag's default 10000 reads back as 60).
    EXPECT_EQ(placed.WriteProperties(), (QVariantMap{{"AutoUpdateInterval", 60.f}}));

    placed.SetDoubleHeightRows(true);
    placed.SetShowUsed(true);
    placed.SetSortCategories(false);
    placed.SetAutoUpdate(false);
    placed.SetAutoUpdateInterval(2.5f);
    placed.SetDisplayPreview(true);
    placed.SetWideMode(false);
    placed.SetBrowserMode(true);
    placed.SetDisplayLargeCategories(true);   // never saved
    const QVariantMap bag = placed.WriteProperties();
    EXPECT_EQ(bag.keys(), (QStringList{"AutoUpdate", "AutoUpdateInterval", "BrowserMode", "DisplayPreview",
                                       "DoubleHeightRows", "ShowUsed", "SortCategories", "WideMode"}));

    uStoryList loaded;
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.WriteProperties(), bag);
    EXPECT_TRUE(loaded.DoubleHeightRows());
    EXPECT_FLOAT_EQ(loaded.AutoUpdateInterval(), 2.5f);
    EXPECT_FALSE(loaded.DisplayLargeCategories());

    // An empty bag gives the defaults.
    uStoryList fresh;
    fresh.ReadProperties({});
    EXPECT_TRUE(fresh.WideMode());
    EXPECT_TRUE(fresh.SortCategories());
    EXPECT_FLOAT_EQ(fresh.AutoUpdateInterval(), 60.f);
}

class uStoryListPreferencesTest : public StoryListTest
{
};

TEST_P(uStoryListPreferencesTest, TheHandlerFollowsTheUsersPreferences)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const qnDirectory directory(testsupport::makeScratchFolder("users") + "/Directory.ini");
    auto user = std::make_shared<DirectoryUser>();
    user->SetLoginName(QStringLiteral("reporter"));
    user->SetDirectoryFile(directory.DirectoryFile());
    UserPreferences &preferences = user->Preferences();
    preferences.SetPreference(QStringLiteral("StoriesDateRange3.Caption"), QStringLiteral("All stories today"));
    preferences.SetPreference(QStringLiteral("StoriesDateRange3.Hours"), QStringLiteral("24"));
    preferences.SetPreference(QStringLiteral("StoriesReadStatusWindow"), QStringLiteral("60"));
    preferences.SetPreference(QStringLiteral("StoriesDisplayPreview"), QStringLiteral("1"));
    news.SetCurrentUser(user);
    ASSERT_NO_FATAL_FAILURE(openList());
    const qint32 story = addStory(QStringLiteral("Story"), 100, 1);
    addBulletin(QStringLiteral("Bulletin"), 1, 1);

    // Binding with a user runs the full handler: the user's date ranges, preview, stories root, a fill.
    bind();
    ASSERT_EQ(dateRange()->count(), 3);
    EXPECT_EQ(dateRange()->itemText(2), QStringLiteral("All Items today"));
    EXPECT_EQ(dateRange()->itemData(2).toInt(), 24);
    EXPECT_TRUE(list->DisplayPreview());
    EXPECT_EQ(list->SelectedCategoryType(), nitStory);
    EXPECT_EQ(rows(), QList<qint32>{story});

    // A change without bit 16, or of another name, changes nothing; the sort order refills.
    ASSERT_TRUE(list->SetCategory(nitBulletin, 0, false));
    const int rowsBefore = list->NumberItems();
    user->NotifyPreferencesChanged(8, QString());
    EXPECT_EQ(list->SelectedCategoryType(), nitBulletin);
    user->NotifyPreferencesChanged(16, QStringLiteral("SomethingElse"));
    EXPECT_EQ(list->NumberItems(), rowsBefore);
    preferences.SetStoriesListSortOrder(0);   // raises 16 and "storieslistsortorder"
    EXPECT_EQ(list->NumberItems(), 1);        // the bulletins, refilled
    // The write went to the directory file.
    EXPECT_EQ(directory.FindUser(QStringLiteral("reporter"))->Preferences().StoriesListSortOrder(), 0);

    // A general change always ends on the stories root, refilled.
    user->NotifyPreferencesChanged(16 | 1, QString());
    EXPECT_EQ(list->SelectedCategoryType(), nitStory);
    EXPECT_EQ(rows(), QList<qint32>{story});
}

TEST_P(uStoryListPreferencesTest, WithoutAUserTheStartListsStay)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    bind();
    ASSERT_EQ(dateRange()->count(), 3);
    EXPECT_EQ(dateRange()->itemText(0), QStringLiteral("Last 12 Hours"));
    EXPECT_EQ(dateRange()->itemText(2), QStringLiteral("All Items"));
    EXPECT_EQ(searchIn()->currentData().toInt(), 3);
    EXPECT_EQ(list->CurrentUser(), nullptr);
    // Only the tree is built; the host fills the list.
    EXPECT_GT(tree()->topLevelItemCount(), 0);
    EXPECT_EQ(list->SelectedCategoryType(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, uStoryListPreferencesTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
