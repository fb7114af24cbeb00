#pragma once

#include <QString>
#include <QtGlobal>

class QAction;
class QMenu;
class QTreeWidgetItem;
class StoryListContext;
struct StoryListWidgets;
namespace platform {
class CategoryItem;
}

// The story list's category tree: its building from the database's category trees, the current
// category, and the Send-To menus that go with it.
class StoryListTree
{
public:
    explicit StoryListTree(StoryListContext &context);

    // Rebuilds the tree and the Send-To menus; nothing before the properties are loaded or unbound.
    void UpdateCategories();
    // Makes the category current and, with Refill, lists it; False, changing nothing, for another type
    // or a category the tree lacks.
    bool SetCategory(qint32 CategoryType, qint16 CategoryRef, bool Refill);
    void treeCategories_NodeClick(QTreeWidgetItem *Node);
    QTreeWidgetItem *findNode(const QString &key) const;

private:
    QTreeWidgetItem *AddChildCategoryNodes(QTreeWidgetItem *ParentNode, const QString &IconPrefix,
                                           const QString &KeyPrefix, const platform::CategoryItem *Item);
    void UpdateSendToStoryMenu();
    void UpdateSendToAudioMenu();
    void updateSendToMenu(qint32 itemType, QMenu *menu, QAction *separator);
    const platform::CategoryItem *categoryRoot(qint32 itemType) const;

    StoryListContext &m_context;
    StoryListWidgets &m_ui;
};
