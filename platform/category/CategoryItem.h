#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform {

// One node of a category, destination or priority tree. The root of a tree has item number 0; every node
// owns its children. A new node has no children, zero numbers and empty texts; the caller sets its values.
// Colours are 0x00BBGGRR values as stored in the tables; a value with the top bit set names a system
// colour (SystemWindow, SystemWindowText). Positions of children count from 1, as the trees' callers do.
class CategoryItem
{
public:
    static constexpr qint32 SystemWindow = qint32(0x80000005);
    static constexpr qint32 SystemWindowText = qint32(0x80000008);

    CategoryItem() = default;
    CategoryItem(const CategoryItem &) = delete;
    CategoryItem &operator=(const CategoryItem &) = delete;

    qint16 ItemNumber() const { return m_itemNumber; }
    void SetItemNumber(qint16 value) { m_itemNumber = value; }
    QString Description() const { return m_description; }
    void SetDescription(const QString &value) { m_description = value; }
    qint16 SortKey() const { return m_sortKey; }
    void SetSortKey(qint16 value) { m_sortKey = value; }
    qint16 ParentItemNumber() const { return m_parentItemNumber; }
    void SetParentItemNumber(qint16 value) { m_parentItemNumber = value; }
    qint32 BackColour() const { return m_backColour; }
    void SetBackColour(qint32 value) { m_backColour = value; }
    qint32 ForeColour() const { return m_foreColour; }
    void SetForeColour(qint32 value) { m_foreColour = value; }
    float AverageDuration() const { return m_averageDuration; }
    void SetAverageDuration(float value) { m_averageDuration = value; }
    // Hours after which housekeeping deletes or archives the items of the category; 0 or less: never.
    qint32 KillHours() const { return m_killHours; }
    void SetKillHours(qint32 value) { m_killHours = value; }
    qint32 EndHours() const { return m_endHours; }
    void SetEndHours(qint32 value) { m_endHours = value; }

    // Appends node as the last child and returns it (null when node is null).
    CategoryItem *AddChild(std::unique_ptr<CategoryItem> node);
    // Adds node as the last child of the node numbered parentItemNumber in this subtree (this node
    // included). False when node is null or there is no such parent; node is then left with the caller.
    // The node's own ParentItemNumber is not changed.
    bool AddChild(std::unique_ptr<CategoryItem> &&node, qint16 parentItemNumber);
    // Removes the direct child with that number (the first one, should two share it); false when none has it.
    bool RemoveChild(qint16 itemNumber);

    int ChildCount() const { return int(m_children.size()); }
    int NumberChildren() const { return ChildCount(); }
    // The child at position 1 to ChildCount, in the order the children were added; null outside that range.
    CategoryItem *Child(int position);
    const CategoryItem *Child(int position) const;
    // The children ordered by SortKey, then ItemNumber (ties keep the order they were added in).
    CategoryItem *SortedChild(int position);
    const CategoryItem *SortedChild(int position) const;

    qint32 UserLong() const { return m_userLong; }
    void SetUserLong(qint32 value) { m_userLong = value; }
    QString UserString() const { return m_userString; }
    void SetUserString(const QString &value) { m_userString = value; }
    QString IconReference() const { return m_iconReference; }
    void SetIconReference(const QString &value) { m_iconReference = value; }

    // The item numbers of this subtree, this node's own first, then its descendants depth first.
    std::vector<qint16> ItemNumbers() const;
    // The node of this subtree, this node included, that has the number; null when there is none.
    CategoryItem *FindItem(qint16 itemNumber);
    const CategoryItem *FindItem(qint16 itemNumber) const;

    // Adds this node (as a top-level item of tree) and its descendants, in child order, each captioned
    // with its Description and keyed (Qt::UserRole of column 0) by keyPrefix followed by its item number;
    // the item number itself is in Qt::UserRole + 1. expand opens every added item. Returns the item made
    // for this node; null without a tree.
    QTreeWidgetItem *FillTreeView(QTreeWidget *tree, const QString &keyPrefix, bool expand) const;
    // Adds this node's direct children to list, in child order, each shown by its Description with its item
    // number as item data (Qt::UserRole). Nothing without a list.
    void FillListBox(QListWidget *list) const;

private:
    std::vector<const CategoryItem *> sortedChildren() const;
    void fillTreeItem(QTreeWidgetItem *item, const QString &keyPrefix, bool expand) const;

    qint16 m_itemNumber = 0;
    QString m_description;
    qint16 m_sortKey = 0;
    qint16 m_parentItemNumber = 0;
    qint32 m_backColour = 0;
    qint32 m_foreColour = 0;
    float m_averageDuration = 0;
    qint32 m_killHours = 0;
    qint32 m_endHours = 0;
    qint32 m_userLong = 0;
    QString m_userString;
    QString m_iconReference;
    std::vector<std::unique_ptr<CategoryItem>> m_children;
};

} // namespace platform
