#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class CategoryItem;
class DbConnection;
}

// Moves the category, priority and destination trees between their tables and CategoryItem trees. A
// table holds one row per node, keyed by ItemNumber (or Reference) with its parent in ParentItemNumber
// (or ParentReference); the root is number 0 and, when stored, its own parent. Only the key column and
// Description are required: any other column a table lacks is skipped. The table name must be one of the
// tree tables (StoryCategories, StoryPriorities, AudioCategories, BulletinCategories, Destinations, in any
// case); any other name is refused.

// Whether tableName is one of the tree tables.
bool IsCategoryTreeTable(const QString &tableName);

// Loads the whole tree of tableName into a fresh root. A root numbered 0 is captioned "All " + name first
// (a stored row 0 overrides it). False when root or connection is missing, the connection is not open or
// the table is not a tree table; otherwise true, whatever the table held.
bool ReadDirectory(platform::CategoryItem *root, platform::DbConnection *connection, const QString &name,
                   const QString &tableName, bool keyedByItemNumber, bool sortBySortKey);
// Fills node from its own row (found by its ItemNumber) and appends its children, recursively, in SortKey
// (or item number) order. A NULL column reads as its default (empty text, 0x80000005 / 0x80000008 for the
// colours, 0 for numbers); a column that is missing or holds no number leaves the property as it was.
// False when the node numbered other than 0 has no row, or the children could not be read (reported).
// A node number met twice (parent links that form a loop, or duplicated numbers) is read only once.
bool ReadDirectoryTableADO(platform::CategoryItem *node, platform::DbConnection *connection, const QString &name,
                           const QString &tableName, bool keyedByItemNumber, bool sortBySortKey);
// Writes node (whose row is found by key) and its whole subtree, as one transaction: the node's own row
// unless skipOwnRow, then each node's children rows are deleted and written again from the tree; with
// removeOrphans and key 0 every row whose number no node of the tree has is deleted too. On any failure
// the table is left as it was, the failure is reported (not silent) and the result is false. False as well
// when node or connection is missing, the connection is closed or the table is not a tree table.
bool SaveDirectoryTableADO(platform::DbConnection *connection, const QString &tableName, qint32 key,
                           const platform::CategoryItem *node, bool keyedByItemNumber, bool skipOwnRow,
                           bool removeOrphans);
// A new tree equal to node's subtree, sharing nothing with it; null when node is null.
std::unique_ptr<platform::CategoryItem> CopyDirectory(const platform::CategoryItem *node);
// The number for a new child of the node numbered parentNumber: the first number above the largest in
// that node's subtree that no node of the tree uses (the tree's largest + 1 when there is no such node).
// nullopt when that would pass 32767.
std::optional<qint16> GetFreeItemNumber(const platform::CategoryItem &root, qint16 parentNumber);
// The least urgent priority of a story priority tree: its first, since the tree lists the priorities from
// the least urgent ("Normal") up. What a new source or subscription files at until the engineer chooses,
// so that a story without a priority of its own is no flash. Null for a missing or empty tree.
const platform::CategoryItem *LeastUrgentPriority(const platform::CategoryItem *storyPriorities);
// Whether the ascending list holds value; the walk stops at the first larger element.
bool SortedListContains(const std::vector<qint16> &list, qint16 value);
