/*
 * Keeps a tree in which each node owns its children through unique_ptr, and searches, orders and
 * displays it. Lookups and listings recurse from the node they are called on, so they cover that
 * subtree and not its ancestors. Pointers handed out are borrowed and last as long as the node
 * stays in the tree.
 */
#include "platform/category/CategoryItem.h"

#include <QListWidget>
#include <QTreeWidget>

#include <algorithm>

namespace platform {

CategoryItem *CategoryItem::AddChild(std::unique_ptr<CategoryItem> node)
{
    if (!node)
        return nullptr;
    m_children.push_back(std::move(node));
    // The vector holds pointers, so this address stays valid when later additions make the vector
    // grow.
    return m_children.back().get();
}

bool CategoryItem::AddChild(std::unique_ptr<CategoryItem> &&node, qint16 parentItemNumber)
{
    CategoryItem *parent = FindItem(parentItemNumber);
    if (!node || !parent)
        return false;
    // Ownership moves only here, after both checks, which is why a failed call leaves node with
    // the caller.
    parent->AddChild(std::move(node));
    return true;
}

bool CategoryItem::RemoveChild(qint16 itemNumber)
{
    const auto found = std::find_if(m_children.begin(), m_children.end(),
                                    [itemNumber](const auto &child) { return child->ItemNumber() == itemNumber; });
    if (found == m_children.end())
        return false;
    // Destroys the child with its whole subtree, so pointers to any node in it become invalid.
    m_children.erase(found);
    return true;
}

CategoryItem *CategoryItem::Child(int position)
{
    return position >= 1 && position <= ChildCount() ? m_children[size_t(position - 1)].get() : nullptr;
}

const CategoryItem *CategoryItem::Child(int position) const
{
    // The overload called here only reads, so casting const away changes nothing.
    return const_cast<CategoryItem *>(this)->Child(position);
}

std::vector<const CategoryItem *> CategoryItem::sortedChildren() const
{
    std::vector<const CategoryItem *> sorted;
    sorted.reserve(m_children.size());
    for (const auto &child : m_children)
        sorted.push_back(child.get());
    // Sort keys 2, 1, 1 with item numbers 5, 9, 7 come out as items 7, 9, 5. Only this list of
    // pointers is sorted; m_children keeps its order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const CategoryItem *a, const CategoryItem *b) {
        if (a->SortKey() != b->SortKey())
            return a->SortKey() < b->SortKey();
        return a->ItemNumber() < b->ItemNumber();
    });
    return sorted;
}

CategoryItem *CategoryItem::SortedChild(int position)
{
    return const_cast<CategoryItem *>(std::as_const(*this).SortedChild(position));
}

const CategoryItem *CategoryItem::SortedChild(int position) const
{
    if (position < 1 || position > ChildCount())
        return nullptr;
    return sortedChildren()[size_t(position - 1)];
}

std::vector<qint16> CategoryItem::ItemNumbers() const
{
    std::vector<qint16> numbers{m_itemNumber};
    for (const auto &child : m_children) {
        const std::vector<qint16> below = child->ItemNumbers();
        // A root 0 with children 1 and 2, where 1 has a child 3, gives 0, 1, 3, 2.
        numbers.insert(numbers.end(), below.begin(), below.end());
    }
    return numbers;
}

CategoryItem *CategoryItem::FindItem(qint16 itemNumber)
{
    if (m_itemNumber == itemNumber)
        return this;
    // Each branch is searched to its end before the next, so of duplicate numbers the first in
    // that order is found.
    for (const auto &child : m_children)
        if (CategoryItem *found = child->FindItem(itemNumber))
            return found;
    return nullptr;
}

const CategoryItem *CategoryItem::FindItem(qint16 itemNumber) const
{
    return const_cast<CategoryItem *>(this)->FindItem(itemNumber);
}

void CategoryItem::fillTreeItem(QTreeWidgetItem *item, const QString &keyPrefix, bool expand) const
{
    item->setText(0, m_description);
    // Prefix "C" and item number 12 make the key "C12".
    item->setData(0, Qt::UserRole, keyPrefix + QString::number(m_itemNumber));
    item->setData(0, Qt::UserRole + 1, int(m_itemNumber));
    for (const auto &child : m_children)
        child->fillTreeItem(new QTreeWidgetItem(item), keyPrefix, expand);   // owned by its parent item
    item->setExpanded(expand);
}

QTreeWidgetItem *CategoryItem::FillTreeView(QTreeWidget *tree, const QString &keyPrefix, bool expand) const
{
    if (!tree)
        return nullptr;
    // The item joins the tree before it is filled, because setExpanded has no effect on an item
    // outside a tree widget.
    auto *item = new QTreeWidgetItem(tree);   // owned by the tree
    fillTreeItem(item, keyPrefix, expand);
    return item;
}

void CategoryItem::FillListBox(QListWidget *list) const
{
    if (!list)
        return;
    for (const auto &child : m_children) {
        auto *item = new QListWidgetItem(child->Description(), list);   // owned by the list
        item->setData(Qt::UserRole, int(child->ItemNumber()));
    }
}

} // namespace platform
