// The story list's category tree: its building, the current category and the Send-To menus.

#include "controls/storylist/StoryListTree.h"

#include "controls/storylist/StoryListContext.h"
#include "controls/storylist/StoryListWidgets.h"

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

// Builds the category tree from the database's category items and turns a chosen node into the
// list's selection. Each node carries a key of type letter and category number, such as s12 for
// story category 12: UpdateCategories and SetCategory find nodes by it, and a click takes it apart
// again. SetCategory writes the shared selection before it asks the filler to list, so rows are
// built for the new type. A rebuild destroys the nodes, so node pointers must not be kept across
// UpdateCategories.
QString keyOf(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Qt::UserRole).toString() : QString();
}

// The item type a node key's letter stands for: s 41, a 42, b 43, anything else 0.
qint32 typeOfKey(const QString &key)
{
    // Case does not matter: S12 and s12 both give stories. An empty key gives a null character,
    // which matches none of the letters.
    const QChar letter = key.isEmpty() ? QChar() : key.at(0).toLower();
    return letter == QLatin1Char('s') ? nitStory : letter == QLatin1Char('a') ? nitAudio
         : letter == QLatin1Char('b') ? nitBulletin : 0;
}

// The reverse of typeOfKey. SetCategory relies on the empty string to refuse other types.
QString letterOf(qint32 itemType)
{
    return itemType == nitStory ? QStringLiteral("s") : itemType == nitAudio ? QStringLiteral("a")
         : itemType == nitBulletin ? QStringLiteral("b") : QString();
}

} // namespace

StoryListTree::StoryListTree(StoryListContext &context)
    : m_context(context)
    , m_ui(context.Ui())
{
}

// The pointer does not share ownership, so use it within the call and do not store it. Null stands
// for no database, another item type or a category tree the database does not have.
const platform::CategoryItem *StoryListTree::categoryRoot(qint32 itemType) const
{
    if (!m_context.Database())
        return nullptr;
    if (itemType == nitStory)
        return m_context.Database()->StoryCategories().get();
    if (itemType == nitAudio)
        return m_context.Database()->AudioCategories().get();
    if (itemType == nitBulletin)
        return m_context.Database()->BulletinCategories().get();
    return nullptr;
}

// Walks the whole tree and compares keys exactly, so the letter must be lower case, as letterOf
// gives it.
QTreeWidgetItem *StoryListTree::findNode(const QString &key) const
{
    for (QTreeWidgetItemIterator it(m_ui.treeCategories); *it; ++it) {
        if (keyOf(*it) == key)
            return *it;
    }
    return nullptr;
}

void StoryListTree::UpdateCategories()
{
    if (!m_context.PropertiesLoaded() || !m_context.Database() || !m_context.Database()->ADOConnection())
        return;
    m_context.Drag().forgetDropHighlight();   // its node goes with the tree
    m_ui.treeCategories->clear();
    // The image list is refilled before the nodes are made, because AddChildCategoryNodes takes
    // each node's icon from it.
    m_ui.imgCatIcons.Clear();
    FillCategoryIcons(m_context.Database(), &m_ui.imgCatIcons);
    const struct
    {
        bool shown;
        qint32 type;
        const char *iconPrefix;
        const char *image;
    } branches[] = {{m_context.List().DisplayStories(), nitStory, "scat", "Page"},
                    {m_context.List().DisplayAudio(), nitAudio, "acat", "Waveform"},
                    {m_context.List().DisplayBulletins(), nitBulletin, "bcat", "ClipboardClock"}};
    for (const auto &branch : branches) {
        if (!branch.shown)
            continue;
        QTreeWidgetItem *root = AddChildCategoryNodes(nullptr, QString::fromLatin1(branch.iconPrefix),
                                                      letterOf(branch.type), categoryRoot(branch.type));
        if (!root)
            continue;
        root->setExpanded(true);
        // Replaces the category icon that AddChildCategoryNodes gave the root.
        root->setIcon(0, m_ui.imgCatIcons.Icon(QString::fromLatin1(branch.image)));
        // The story root is the choice to fall back on; the lookup after the loop replaces it when
        // the selected category still has a node.
        if (branch.type == nitStory)
            m_ui.treeCategories->setCurrentItem(root);
    }
    // Type 41 with category 12 looks for s12. With type 0 the key has no letter and matches no
    // node, so the story root, if shown, stays current. The selection itself is not changed here.
    if (QTreeWidgetItem *current = findNode(letterOf(m_context.Selection().type) + QString::number(m_context.Selection().category)))
        m_ui.treeCategories->setCurrentItem(current);
    // Null when no node became current, for example with every branch switched off.
    if (QTreeWidgetItem *selected = m_ui.treeCategories->currentItem()) {
        selected->setExpanded(true);
        m_ui.treeCategories->scrollToItem(selected);
    }
    UpdateSendToStoryMenu();
    UpdateSendToAudioMenu();
}

// Recurses with the same prefixes, so the letter and icon prefix chosen for the root hold for its
// whole branch. A null item adds nothing and returns null, by which UpdateCategories skips a
// branch without categories.
QTreeWidgetItem *StoryListTree::AddChildCategoryNodes(QTreeWidgetItem *ParentNode, const QString &IconPrefix,
                                                   const QString &KeyPrefix, const platform::CategoryItem *Item)
{
    if (!Item)
        return nullptr;
    const QString imageKey = GetCategoryIconKey(Item, IconPrefix, &m_ui.imgCatIcons);
    auto *node = ParentNode ? new QTreeWidgetItem(ParentNode) : new QTreeWidgetItem(m_ui.treeCategories);
    node->setText(0, Item->Description());
    node->setData(0, Qt::UserRole, KeyPrefix + QString::number(Item->ItemNumber()));
    node->setIcon(0, m_ui.imgCatIcons.Icon(imageKey));
    // The root keeps the standard text colour, and so does a category whose colour is the system's
    // window text: with no foreground set, the view follows its palette.
    if (ParentNode && m_context.User() && m_context.User()->Preferences().CategoryColours()
        && Item->ForeColour() != platform::CategoryItem::SystemWindowText)
        node->setForeground(0, ColourFromValue(Item->ForeColour(), m_context.List().palette()));
    if (m_context.List().WideMode())
        node->setExpanded(true);
    // Child counts from 1. Children are added before the sort, and each call sorts its own level,
    // so the recursion orders the whole branch.
    for (int i = 1; i <= Item->NumberChildren(); ++i)
        AddChildCategoryNodes(node, IconPrefix, KeyPrefix, Item->Child(i));
    // With sorting on, siblings show by description; otherwise in the tree's stored order.
    if (m_context.List().SortCategories())
        node->sortChildren(0, Qt::AscendingOrder);
    return node;
}

void StoryListTree::UpdateSendToStoryMenu()
{
    updateSendToMenu(nitStory, m_ui.mnuSendStorySubMenu, m_ui.mnuSendStorySubMenuSep);
}

void StoryListTree::UpdateSendToAudioMenu()
{
    updateSendToMenu(nitAudio, m_ui.mnuSendAudioSubMenu, m_ui.mnuSendAudioSubSep);
}

// Entries are reused by position. After 3 locations, a list of 2 hides the third entry; a later
// list of 4 shows it again with new text and adds one more.
void StoryListTree::updateSendToMenu(qint32 itemType, QMenu *menu, QAction *separator)
{
    std::vector<std::shared_ptr<cSendTo>> locations;
    // Without a database the list stays empty, which hides the submenu together with its
    // separator.
    if (m_context.Database())
        locations = m_context.Database()->GetSendToLocations(enNewsItemType(itemType));
    if (locations.empty()) {
        menu->menuAction()->setVisible(false);
        separator->setVisible(false);
        return;
    }
    menu->menuAction()->setVisible(true);
    separator->setVisible(true);
    QList<QAction *> actions = menu->actions();
    for (size_t i = 0; i < locations.size(); ++i) {
        // The new action joins the local list as well, because that list was copied from the menu
        // earlier and would have nothing at this index.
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

bool StoryListTree::SetCategory(qint32 CategoryType, qint16 CategoryRef, bool Refill)
{
    const QString letter = letterOf(CategoryType);
    if (letter.isEmpty())
        return false;
    QTreeWidgetItem *node = findNode(letter + QString::number(CategoryRef));
    const platform::CategoryItem *root = categoryRoot(CategoryType);
    // The refusals all come before the first change, so a false return leaves tree, selection and
    // controls as they were on entry.
    if (!node || !m_context.Database())
        return false;
    m_ui.treeCategories->setCurrentItem(node);
    // Null when the database's tree has no such item; the category then does not count as listed
    // by title.
    const platform::CategoryItem *category = root ? root->FindItem(CategoryRef) : nullptr;
    m_context.Selection().type = CategoryType;
    m_context.Selection().category = CategoryRef;
    m_context.Selection().sortByTitle = category && category->UserLong() == csmTitle;
    m_ui.lblWhenDesc->setEnabled(!m_context.Selection().sortByTitle);
    SetComboEnabled(m_ui.comboDateRange, !m_context.Selection().sortByTitle);
    m_ui.hovImportNew->setVisible(m_context.Selection().type == nitAudio);
    m_context.Layout().ArrangeNewItemButtons();
    m_ui.treeCategories->scrollToItem(node);
    // Without Refill the rows on show still belong to the earlier selection until the caller has
    // the list filled.
    if (Refill)
        m_context.Filler().refill();
    return true;
}

void StoryListTree::treeCategories_NodeClick(QTreeWidgetItem *Node)
{
    // A null node gives an empty key and so type 0, which SetCategory refuses.
    const QString key = keyOf(Node);
    m_context.Selection().type = typeOfKey(key);
    // For s12 the part after the letter gives 12, so story category 12 is made current and listed
    // at once.
    SetCategory(m_context.Selection().type, qint16(StoryListQuery::leadingNumber(key.mid(1))), true);
}
