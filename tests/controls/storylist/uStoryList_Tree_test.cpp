// The story list's category tree: keys, order, colours, expansion, SetCategory and the Send-To menus.
#include "StoryListFixture.h"

#include "newsmodel/cSendTo.h"

#include <QMenu>

using namespace storylisttest;

namespace {

// Binds a story list to a news database, once per engine, and checks the category tree and Send-To
// menu built from it. Each case opens the database and the list, changes categories, stories or
// locations, and then calls bind() or UpdateCategories() so that the widgets pick the changes up.
// Nodes are found by the key in column 0's Qt::UserRole: a letter for the item type and a category
// number, 0 being the root. Clicks are imitated by emitting itemClicked, and their effect is read
// back from the list's selected type, category and row count.
class StoryListTreeTest : public StoryListTest
{
protected:
    QTreeWidgetItem *node(const QString &key) const
    {
        for (QTreeWidgetItemIterator it(tree()); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == key)
                return *it;
        return nullptr;
    }
    // Direct children only. A null parent gives an empty list, so a missing node fails the
    // comparison instead of crashing the test.
    QStringList childTexts(const QTreeWidgetItem *parent) const
    {
        QStringList texts;
        for (int i = 0; parent && i < parent->childCount(); ++i)
            texts << parent->child(i)->text(0);
        return texts;
    }
    // Each save replaces the whole set of story locations. The ASSERT leaves only this helper, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    void setSendTo(const QStringList &descriptions)
    {
        std::vector<std::shared_ptr<cSendTo>> locations;
        for (const QString &description : descriptions) {
            auto location = std::make_shared<cSendTo>();
            location->SetDescription(description);
            location->SetItemType(nitStory);
            locations.push_back(location);
        }
        ASSERT_TRUE(news.SaveSendToLocations(locations));
    }
    QList<QAction *> sendToActions() const
    {
        return child<QMenu>("mnuSendStorySubMenu")->actions();
    }
};

TEST_P(StoryListTreeTest, NodesAreKeyedOrderedAndColoured)
{
    OPEN_NEWS_WITH_PLAYOUT();
    addUser();   // category colours are on for a new user
    ASSERT_NO_FATAL_FAILURE(openList());
    platform::CategoryItem red;
    red.SetItemNumber(210);
    red.SetParentItemNumber(200);
    red.SetDescription(QStringLiteral("Alerts"));
    // Red sits in the low byte, so 0x0000FF has to come out as Qt::red below.
    red.SetForeColour(0x0000FF);
    ASSERT_TRUE(SaveDirectoryTableADO(&sql(), QStringLiteral("StoryCategories"), 210, &red, true, false, false));
    // The row was written straight to the table, so the news object must reread its categories
    // before bind() builds the tree from them.
    news.UpdateCategoryTree();
    bind();

    ASSERT_EQ(tree()->topLevelItemCount(), 3);
    EXPECT_EQ(tree()->topLevelItem(0)->data(0, Qt::UserRole).toString(), QStringLiteral("s0"));
    EXPECT_EQ(tree()->topLevelItem(1)->data(0, Qt::UserRole).toString(), QStringLiteral("a0"));
    EXPECT_EQ(tree()->topLevelItem(2)->data(0, Qt::UserRole).toString(), QStringLiteral("b0"));
    ASSERT_NE(node(QStringLiteral("s101")), nullptr);
    EXPECT_EQ(node(QStringLiteral("s101"))->parent(), node(QStringLiteral("s100")));
    EXPECT_NE(node(QStringLiteral("a1")), nullptr);
    EXPECT_NE(node(QStringLiteral("b1")), nullptr);

    // Sorted: siblings by description; unsorted: the tree's stored order.
    QStringList sortedTexts = childTexts(node(QStringLiteral("s200")));
    QStringList expected = sortedTexts;
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    EXPECT_EQ(sortedTexts, expected);
    // No UpdateCategories() follows, so the setter itself has to rebuild the tree in the new
    // order.
    list->SetSortCategories(false);
    QStringList stored;
    const platform::CategoryItem *wire = news.StoryCategories()->FindItem(200);
    // Child() counts from 1, hence the inclusive upper bound.
    for (int i = 1; i <= wire->NumberChildren(); ++i)
        stored << wire->Child(i)->Description();
    EXPECT_EQ(childTexts(node(QStringLiteral("s200"))), stored);
    // Guards the two checks above: if the stored order were already alphabetical, they could not
    // tell sorted from unsorted.
    EXPECT_NE(stored, expected);

    // A category's own text colour; the system text colour and the roots keep the tree's own.
    EXPECT_EQ(node(QStringLiteral("s210"))->foreground(0).color(), QColor(Qt::red));
    // NoBrush means that no foreground was set on the item at all, which a colour comparison would
    // not show.
    EXPECT_EQ(node(QStringLiteral("s150"))->foreground(0).style(), Qt::NoBrush);
    EXPECT_EQ(node(QStringLiteral("s0"))->foreground(0).style(), Qt::NoBrush);

    // Wide mode expands every node; the other mode only the roots and the current one.
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        EXPECT_TRUE((*it)->isExpanded() || (*it)->childCount() == 0);
    list->SetWideMode(false);
    list->UpdateCategories();
    EXPECT_TRUE(node(QStringLiteral("s0"))->isExpanded());
    // Category 200 has children but is neither a root nor the current node, so it stays closed.
    EXPECT_FALSE(node(QStringLiteral("s200"))->isExpanded());
}

TEST_P(StoryListTreeTest, SetCategoryAndNodeClicks)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    addStory(QStringLiteral("Local"), 101, 1);
    bind();
    chooseDateRange(0);
    auto *import = child<QToolButton>("hovImportNew");

    // A rebuild without a current category leaves the stories root selected, the type 0.
    EXPECT_EQ(tree()->currentItem(), node(QStringLiteral("s0")));
    EXPECT_EQ(list->SelectedCategoryType(), 0);

    // Emitting the signal runs the list's handler, but does not by itself move Qt's current item.
    emit tree()->itemClicked(node(QStringLiteral("s101")), 0);
    EXPECT_EQ(list->SelectedCategoryType(), nitStory);
    EXPECT_EQ(list->SelectedCategory(), 101);
    EXPECT_EQ(list->NumberItems(), 1);
    EXPECT_FALSE(import->isVisibleTo(list.get()));

    // An unknown category (77) or an unknown type (55) is refused with false, and the earlier
    // selection of 101 stays.
    EXPECT_FALSE(list->SetCategory(nitAudio, 77, false));
    EXPECT_EQ(list->SelectedCategory(), 101);
    EXPECT_FALSE(list->SetCategory(55, 0, false));
    EXPECT_TRUE(list->SetCategory(nitAudio, 1, false));
    EXPECT_TRUE(import->isVisibleTo(list.get()));
    EXPECT_EQ(list->NumberItems(), 1);   // not refilled

    // A click does refill, unlike SetCategory with false above: the one story row goes and, with
    // no audio items added, 0 rows remain.
    emit tree()->itemClicked(node(QStringLiteral("a0")), 0);
    EXPECT_EQ(list->SelectedCategoryType(), nitAudio);
    EXPECT_EQ(list->SelectedCategory(), 0);
    EXPECT_EQ(list->NumberItems(), 0);

    // The current category survives a rebuild.
    list->UpdateCategories();
    EXPECT_EQ(tree()->currentItem(), node(QStringLiteral("a0")));
}

TEST_P(StoryListTreeTest, SendToMenusFollowTheLocations)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    ASSERT_NO_FATAL_FAILURE(setSendTo({QStringLiteral("Web"), QStringLiteral("Archive"), QStringLiteral("Radio")}));
    bind();
    auto *menu = child<QMenu>("mnuSendStorySubMenu");
    EXPECT_TRUE(menu->menuAction()->isVisible());
    QList<QAction *> actions = sendToActions();
    ASSERT_EQ(actions.size(), 3);
    // The menu must list the locations in the order of this call, with each action carrying its
    // location's Reference() as data.
    const std::vector<std::shared_ptr<cSendTo>> locations = news.GetSendToLocations(nitStory);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(actions[i]->isVisible());
        EXPECT_EQ(actions[i]->text(), locations[size_t(i)]->Description());
        EXPECT_EQ(actions[i]->data().toInt(), locations[size_t(i)]->Reference());
    }
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Archive"));   // by description

    // A location chosen for the selected story is raised with it.
    const qint32 story = addStory(QStringLiteral("Sent"), 100, 1);
    show(nitStory);
    // SendItem carries the selected story, so the list is filled and row 0 made current before the
    // action is triggered.
    setCurrentCell(0, 0);
    qint32 sent = 0;
    qint32 chosen = 0;
    QObject::connect(list.get(), &uStoryList::SendItem,
                     [&](const std::shared_ptr<iNewsItem> &item, const std::shared_ptr<cSendTo> &location) {
                         sent = item ? item->Reference() : 0;
                         chosen = location ? location->Reference() : 0;
                     });
    // Sorted by description the menu reads Archive, Radio, Web, so index 1 is Radio.
    actions[1]->trigger();
    EXPECT_EQ(sent, story);
    EXPECT_EQ(chosen, locations[1]->Reference());

    ASSERT_NO_FATAL_FAILURE(setSendTo({QStringLiteral("Web")}));
    list->UpdateCategories();
    actions = sendToActions();
    // Going from three locations to one keeps all three actions: the two spare ones are hidden and
    // lose their text and reference.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[0]->isVisible());
    for (int i = 1; i < 3; ++i) {
        EXPECT_FALSE(actions[i]->isVisible());
        EXPECT_EQ(actions[i]->data().toInt(), 0);
        EXPECT_TRUE(actions[i]->text().isEmpty());
    }

    // With no locations the whole submenu disappears, not just its actions, and with all three
    // item types switched off the tree has no roots left.
    ASSERT_NO_FATAL_FAILURE(setSendTo({}));
    list->SetDisplayStories(false);
    list->SetDisplayAudio(false);
    list->SetDisplayBulletins(false);
    list->UpdateCategories();
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(menu->menuAction()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Engines, StoryListTreeTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
