// The story list's category tree: its building, the current category and the Send-To menus.

#include "controls/storylist/uStoryList.h"

#include "common/ColourValue.h"
#include "common/CommonHelpers.h"
#include "common/News4_Shared.h"
#include "controls/storylist/StoryListQuery.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cSendTo.h"
#include "platform/category/CategoryItem.h"
#include "platform/directory/DirectoryUser.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Builds the category tree beside the list and keeps the selected type and category in step with
// it. Each node stores a key, a type letter followed by the item number, and selection goes
// through that key: a click is split back into type and number, and SetCategory looks up the node
// for them. UpdateCategories rebuilds the tree from the database's category roots, puts the
// selection back from the two selected-category members and then refreshes both Send-To menus.
QString keyOf(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Qt::UserRole).toString() : QString();
}

// The item type a node key's letter stands for: s 41, a 42, b 43, anything else 0.
qint32 typeOfKey(const QString &key)
{
    // An empty key gives a null character, which matches no letter and so ends as 0. Capital
    // letters are accepted here, while findNode compares keys exactly.
    const QChar letter = key.isEmpty() ? QChar() : key.at(0).toLower();
    return letter == QLatin1Char('s') ? nitStory : letter == QLatin1Char('a') ? nitAudio
         : letter == QLatin1Char('b') ? nitBulletin : 0;
}

// The reverse of typeOfKey. An unknown type gives an empty string, which SetCategory uses to
// refuse it.
QString letterOf(qint32 itemType)
{
    return itemType == nitStory ? QStringLiteral("s") : itemType == nitAudio ? QStringLiteral("a")
         : itemType == nitBulletin ? QStringLiteral("b") : QString();
}

} // namespace

// The raw pointer takes no share in the tree's ownership, so it holds only while something else
// keeps the tree alive. Null means no database, an unknown type or no such tree.
const platform::CategoryItem *uStoryList::categoryRoot(qint32 itemType) const
{
    if (!mclsDatabase)
        return nullptr;
    if (itemType == nitStory)
        return mclsDatabase->StoryCategories().get();
    if (itemType == nitAudio)
        return mclsDatabase->AudioCategories().get();
    if (itemType == nitBulletin)
        return mclsDatabase->BulletinCategories().get();
    return nullptr;
}

// Walks the whole tree at every depth and returns the first node with exactly this key, or null.
QTreeWidgetItem *uStoryList::findNode(const QString &key) const
{
    for (QTreeWidgetItemIterator it(ui.treeCategories); *it; ++it) {
        if (keyOf(*it) == key)
            return *it;
    }
    return nullptr;
}

// Needs loaded properties and an open connection, otherwise the old tree stays as it is. Clearing
// deletes every node, so no node pointer taken before this call may be used after it.
void uStoryList::UpdateCategories()
{
    if (!m_propertiesLoaded || !mclsDatabase || !mclsDatabase->ADOConnection())
        return;
    m_dropHighlight = nullptr;   // its node goes with the tree
    ui.treeCategories->clear();
    // The nodes take their icons from this list, so it is refilled before the first branch is
    // built.
    ui.imgCatIcons.Clear();
    FillCategoryIcons(mclsDatabase, &ui.imgCatIcons);
    const struct
    {
        bool shown;
        qint32 type;
        const char *iconPrefix;
        const char *image;
    } branches[] = {{m_displayStories, nitStory, "scat", "Page"},
                    {m_displayAudio, nitAudio, "acat", "Waveform"},
                    {m_displayBulletins, nitBulletin, "bcat", "ClipboardClock"}};
    for (const auto &branch : branches) {
        if (!branch.shown)
            continue;
        QTreeWidgetItem *root = AddChildCategoryNodes(nullptr, QString::fromLatin1(branch.iconPrefix),
                                                      letterOf(branch.type), categoryRoot(branch.type));
        if (!root)
            continue;
        root->setExpanded(true);
        // Replaces the icon that AddChildCategoryNodes has just given the root.
        root->setIcon(0, ui.imgCatIcons.Icon(QString::fromLatin1(branch.image)));
        // The story root is only the fallback selection; the lookup after the loop overrides it
        // when the selected category still has a node.
        if (branch.type == nitStory)
            ui.treeCategories->setCurrentItem(root);
    }
    // Type nitStory with category 7 looks for "s7". A type of 0 has no letter, so its key is a
    // bare number and matches no node.
    if (QTreeWidgetItem *current = findNode(letterOf(m_selectedCategoryType) + QString::number(m_selectedCategory)))
        ui.treeCategories->setCurrentItem(current);
    if (QTreeWidgetItem *selected = ui.treeCategories->currentItem()) {
        selected->setExpanded(true);
        ui.treeCategories->scrollToItem(selected);
    }
    UpdateSendToStoryMenu();
    UpdateSendToAudioMenu();
}

// Adds a node for Item and then calls itself for each child, so one call on a root builds the
// whole branch. A null ParentNode makes a top-level node; a null Item adds nothing and returns
// null.
QTreeWidgetItem *uStoryList::AddChildCategoryNodes(QTreeWidgetItem *ParentNode, const QString &IconPrefix,
                                                   const QString &KeyPrefix, const platform::CategoryItem *Item)
{
    if (!Item)
        return nullptr;
    const QString imageKey = GetCategoryIconKey(Item, IconPrefix, &ui.imgCatIcons);
    auto *node = ParentNode ? new QTreeWidgetItem(ParentNode) : new QTreeWidgetItem(ui.treeCategories);
    node->setText(0, Item->Description());
    node->setData(0, Qt::UserRole, KeyPrefix + QString::number(Item->ItemNumber()));
    node->setIcon(0, ui.imgCatIcons.Icon(imageKey));
    // Roots keep the default text colour, as do children whose colour is the system window text.
    if (ParentNode && mclsCurrentUser && mclsCurrentUser->Preferences().CategoryColours()
        && Item->ForeColour() != platform::CategoryItem::SystemWindowText)
        node->setForeground(0, ColourFromValue(Item->ForeColour(), palette()));
    if (m_wideMode)
        node->setExpanded(true);
    // Child counts from 1, so the loop runs up to and including NumberChildren.
    for (int i = 1; i <= Item->NumberChildren(); ++i)
        AddChildCategoryNodes(node, IconPrefix, KeyPrefix, Item->Child(i));
    // With sorting on, siblings show by description; otherwise in the tree's stored order.
    if (m_sortCategories)
        node->sortChildren(0, Qt::AscendingOrder);
    return node;
}

void uStoryList::UpdateSendToStoryMenu()
{
    updateSendToMenu(nitStory, ui.mnuSendStorySubMenu, ui.mnuSendStorySubMenuSep);
}

void uStoryList::UpdateSendToAudioMenu()
{
    updateSendToMenu(nitAudio, ui.mnuSendAudioSubMenu, ui.mnuSendAudioSubSep);
}

// Entries are reused by position: going from three locations to five renames three actions and
// adds two, and going back to three hides the last two. Each visible action carries its location's
// reference as data.
void uStoryList::updateSendToMenu(qint32 itemType, QMenu *menu, QAction *separator)
{
    std::vector<std::shared_ptr<cSendTo>> locations;
    if (mclsDatabase)
        locations = mclsDatabase->GetSendToLocations(enNewsItemType(itemType));
    if (locations.empty()) {
        menu->menuAction()->setVisible(false);
        separator->setVisible(false);
        return;
    }
    menu->menuAction()->setVisible(true);
    separator->setVisible(true);
    QList<QAction *> actions = menu->actions();
    for (size_t i = 0; i < locations.size(); ++i) {
        // The local list is a copy of the menu's, so a new action is appended to it as well to
        // keep the indexes matching.
        if (int(i) >= actions.size())
            actions << menu->addAction(QString());
        QAction *action = actions.at(int(i));
        action->setVisible(true);
        action->setData(locations[i]->Reference());
        action->setText(locations[i]->Description());
    }
    // Spare entries stay, hidden and empty, for a longer list later.
    for (int i = int(locations.size()); i < actions.size(); ++i) {
        actions.at(i)->setVisible(false);
        actions.at(i)->setData(0);
        actions.at(i)->setText(QString());
    }
}

// Returns false for an unknown type, a category without a node or a missing database, and does so
// before changing any state or the tree's selection.
bool uStoryList::SetCategory(qint32 CategoryType, qint16 CategoryRef, bool Refill)
{
    const QString letter = letterOf(CategoryType);
    if (letter.isEmpty())
        return false;
    QTreeWidgetItem *node = findNode(letter + QString::number(CategoryRef));
    const platform::CategoryItem *root = categoryRoot(CategoryType);
    if (!node || !mclsDatabase)
        return false;
    ui.treeCategories->setCurrentItem(node);
    const platform::CategoryItem *category = root ? root->FindItem(CategoryRef) : nullptr;
    m_selectedCategoryType = CategoryType;
    m_selectedCategory = CategoryRef;
    // A category that sorts by title turns the date range off. If the category isn't found, the
    // date range stays enabled.
    mbSortByTitle = category && category->UserLong() == csmTitle;
    ui.lblWhenDesc->setEnabled(!mbSortByTitle);
    SetComboEnabled(ui.comboDateRange, !mbSortByTitle);
    ui.hovImportNew->setVisible(m_selectedCategoryType == nitAudio);
    ArrangeNewItemButtons();
    ui.treeCategories->scrollToItem(node);
    // Comes last because rows are built according to m_selectedCategoryType, which must already
    // hold the new type.
    if (Refill)
        refill();
    return true;
}

// A key of "s12" gives nitStory and the text "12" for the number. A null node gives an empty key
// and type 0, which SetCategory refuses.
void uStoryList::treeCategories_NodeClick(QTreeWidgetItem *Node)
{
    const QString key = keyOf(Node);
    m_selectedCategoryType = typeOfKey(key);
    SetCategory(m_selectedCategoryType, qint16(StoryListQuery::leadingNumber(key.mid(1))), true);
}
