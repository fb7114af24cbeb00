// The tree node: ownership, positions, lookups and the list and tree fillers.
#include <gtest/gtest.h>

#include "platform/category/CategoryItem.h"

#include <QListWidget>
#include <QTreeWidget>

using platform::CategoryItem;

namespace {

// Nodes made without a sort key share key 0, so among themselves they sort by item number.
std::unique_ptr<CategoryItem> item(qint16 number, const QString &description, qint16 sortKey = 0)
{
    auto node = std::make_unique<CategoryItem>();
    node->SetItemNumber(number);
    node->SetDescription(description);
    node->SetSortKey(sortKey);
    return node;
}

// root 0 -> 100 (sort 2) -> 101, 102; 200 (sort 1) -> 204; 300 (sort 1)
std::unique_ptr<CategoryItem> tree()
{
    auto root = item(0, "All Story Categories");
    // The parent takes ownership and AddChild returns a plain pointer to the added node, which is
    // usable only while the root lives.
    CategoryItem *local = root->AddChild(item(100, "Local", 2));
    local->AddChild(item(101, "Local 1"));
    local->AddChild(item(102, "Local 2"));
    // Archive (300) goes in before Wire (200) with the same sort key, so added order and sorted
    // order differ even within the tie.
    root->AddChild(item(300, "Archive", 1));
    root->AddChild(item(200, "Wire", 1))->AddChild(item(204, "Sport"));
    return root;
}

} // namespace

TEST(CategoryItem, ANewNodeIsEmpty)
{
    CategoryItem node;
    EXPECT_EQ(node.ItemNumber(), 0);
    EXPECT_EQ(node.ChildCount(), 0);
    EXPECT_EQ(node.NumberChildren(), 0);
    EXPECT_EQ(node.BackColour(), 0);
    EXPECT_TRUE(node.Description().isEmpty());
    EXPECT_FALSE(node.Child(1));
    EXPECT_FALSE(node.SortedChild(1));
    // A node counts itself as part of its subtree, so even an empty node yields one number.
    EXPECT_EQ(node.ItemNumbers(), (std::vector<qint16>{0}));
}

TEST(CategoryItem, ChildrenByPositionInAddedAndSortedOrder)
{
    const auto root = tree();
    ASSERT_EQ(root->ChildCount(), 3);
    QStringList added;
    QStringList sorted;
    // Positions start at 1 and run up to and including ChildCount().
    for (int i = 1; i <= root->ChildCount(); ++i) {
        added << root->Child(i)->Description();
        sorted << root->SortedChild(i)->Description();
    }
    EXPECT_EQ(added.join(","), "Local,Archive,Wire");
    // Wire (key 1, number 200) comes before Archive (key 1, number 300), and Local (key 2) is last
    // although its number 100 is the lowest.
    EXPECT_EQ(sorted.join(","), "Wire,Archive,Local") << "by sort key, then item number";
    // With three children, 0 and -1 lie before the first position and 4 lies after the last; both
    // lookups answer null.
    for (const int outside : {0, -1, 4}) {
        EXPECT_FALSE(root->Child(outside));
        EXPECT_FALSE(root->SortedChild(outside));
    }
}

TEST(CategoryItem, FindItemAndItemNumbersCoverTheSubtree)
{
    const auto root = tree();
    EXPECT_EQ(root->FindItem(0), root.get());
    ASSERT_TRUE(root->FindItem(204));
    EXPECT_EQ(root->FindItem(204)->Description(), "Sport");
    EXPECT_FALSE(root->FindItem(5));
    EXPECT_FALSE(root->FindItem(100)->FindItem(204)) << "only below the node asked";
    // The walk is depth first, each node ahead of its children, and siblings come in added order:
    // 300 stands before 200.
    EXPECT_EQ(root->ItemNumbers(), (std::vector<qint16>{0, 100, 101, 102, 300, 200, 204}));
    EXPECT_EQ(root->FindItem(100)->ItemNumbers(), (std::vector<qint16>{100, 101, 102}));
}

TEST(CategoryItem, AddChildUnderAParentAndRemoveChild)
{
    auto root = tree();
    auto node = item(103, "Local 3");
    // The second argument is the item number of the parent, which is looked up in the tree.
    // Success moves the node out of the caller's pointer.
    EXPECT_TRUE(root->AddChild(std::move(node), 100));
    EXPECT_FALSE(node);
    EXPECT_EQ(root->FindItem(100)->Child(3)->ItemNumber(), 103);

    auto stray = item(999, "Nowhere");
    // There is no node 42, so the add fails. The pointer must be taken by reference for this to
    // work: a by-value parameter would destroy the stray on return.
    EXPECT_FALSE(root->AddChild(std::move(stray), 42));
    ASSERT_TRUE(stray) << "a node that was not added stays with the caller";
    // A null node is refused even though parent 0, the root itself, exists.
    EXPECT_FALSE(root->AddChild(std::unique_ptr<CategoryItem>(), 0));
    EXPECT_FALSE(root->AddChild(std::unique_ptr<CategoryItem>()));

    EXPECT_TRUE(root->RemoveChild(100));
    EXPECT_FALSE(root->FindItem(101)) << "the subtree goes with it";
    // 204 is still in the tree, but below Wire, so the root does not remove it.
    EXPECT_FALSE(root->RemoveChild(204)) << "only direct children";
    EXPECT_EQ(root->ChildCount(), 2);
}

TEST(CategoryItem, FillsATreeViewAndAListBox)
{
    const auto root = tree();
    QTreeWidget view;
    QTreeWidgetItem *top = root->FillTreeView(&view, "c", true);
    ASSERT_TRUE(top);
    EXPECT_EQ(view.topLevelItemCount(), 1);
    EXPECT_EQ(top->text(0), "All Story Categories");
    // Each tree entry carries a text key, the given prefix followed by the item number, and the
    // bare number one role higher.
    EXPECT_EQ(top->data(0, Qt::UserRole).toString(), "c0");
    ASSERT_EQ(top->childCount(), 3);
    // The view follows the added order, so index 2 is Wire, although Wire sorts first.
    QTreeWidgetItem *wire = top->child(2);
    EXPECT_EQ(wire->data(0, Qt::UserRole).toString(), "c200");
    EXPECT_EQ(wire->child(0)->data(0, Qt::UserRole).toString(), "c204");
    EXPECT_EQ(wire->child(0)->data(0, Qt::UserRole + 1).toInt(), 204);
    EXPECT_TRUE(top->isExpanded());
    EXPECT_TRUE(wire->isExpanded());
    EXPECT_FALSE(root->FillTreeView(nullptr, "c", true));

    QListWidget list;
    root->FillListBox(&list);
    // The list box gets the direct children only, without the root and the grandchildren, and
    // keeps the item number in UserRole.
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(0)->text(), "Local");
    EXPECT_EQ(list.item(2)->data(Qt::UserRole).toInt(), 200);
    // A null list box is ignored; the check is that the call returns.
    root->FillListBox(nullptr);
}
