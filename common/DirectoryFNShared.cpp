/*
 * Loads trees of CategoryItem nodes from a fixed set of database tables, saves them back, copies
 * them and finds free item numbers. Reading and saving both recurse from a node to its children,
 * each passing one context struct down that holds the connection, the table, the key columns and
 * what has been gathered so far. Reading goes query by query, while a save runs as a single atomic
 * step and reports its first failure only after that step has ended. Item numbers are 16-bit in
 * the tree, so wider database values are range-checked before they are narrowed.
 */
#include "common/DirectoryFNShared.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/DebugLog.h"
#include "common/ShellSort.h"
#include "platform/category/CategoryItem.h"
#include "platform/sql/DbCatalog.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbRowWriter.h"

#include <QSet>

#include <limits>
#include <set>

using platform::CategoryItem;
using platform::DbConnection;
using platform::DbError;
using platform::DbRecordset;

namespace {

// Table names are put into statements as they stand, so only these can be named.
const QStringList &treeTables()
{
    static const QStringList tables{QStringLiteral("StoryCategories"), QStringLiteral("StoryPriorities"),
                                    QStringLiteral("AudioCategories"), QStringLiteral("BulletinCategories"),
                                    QStringLiteral("Destinations")};
    return tables;
}

// Gives the list's own spelling, so "storycategories" becomes "StoryCategories" and the caller's
// text does not reach a statement. An unknown name gives "", which the public functions take as a
// refusal.
QString canonicalTable(const QString &tableName)
{
    for (const QString &table : treeTables())
        if (table.compare(tableName, Qt::CaseInsensitive) == 0)
            return table;
    return QString();
}

struct Keys
{
    QString key;
    QString parent;
};

// The same tree code serves tables linked by item number and tables linked by reference; only this
// pair of column names differs.
Keys keysFor(bool keyedByItemNumber)
{
    if (keyedByItemNumber)
        return {QStringLiteral("ItemNumber"), QStringLiteral("ParentItemNumber")};
    return {QStringLiteral("Reference"), QStringLiteral("ParentReference")};
}

// --- reading ----------------------------------------------------------------------------------------

std::optional<qint64> wholeNumber(const QVariant &value)
{
    // The integer conversion comes first because a double cannot hold every 64-bit integer
    // exactly. Text such as "12.6" fails it and is rounded through the double to 13; text that is
    // no number gives nullopt.
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (ok)
        return number;
    const double real = value.toDouble(&ok);
    if (ok && real >= double(std::numeric_limits<qint64>::min()) && real <= double(std::numeric_limits<qint64>::max()))
        return qRound64(real);
    return std::nullopt;
}

// A column the table lacks, or a value that is no number or does not fit, leaves the property as it was.
template <class Setter>
void readShort(const DbRecordset &row, const QString &column, Setter set)
{
    if (!row.hasField(column))
        return;
    const QVariant value = row.value(column);
    // NULL sets 0, whereas a missing column or an unusable value does not call the setter at all.
    // A value of 40000 exceeds 32767, so it counts as unusable.
    if (value.isNull()) {
        set(qint16(0));
        return;
    }
    const auto number = wholeNumber(value);
    if (number && *number >= std::numeric_limits<qint16>::min() && *number <= std::numeric_limits<qint16>::max())
        set(qint16(*number));
}

// Works like readShort for 32 bits, but the caller picks what NULL stands for, since 0 would be a
// real colour.
template <class Setter>
void readLong(const DbRecordset &row, const QString &column, qint32 nullValue, Setter set)
{
    if (!row.hasField(column))
        return;
    const QVariant value = row.value(column);
    if (value.isNull()) {
        set(nullValue);
        return;
    }
    // Colours written unsigned by other tools still name the same 32 bits.
    const auto number = wholeNumber(value);
    // The range runs from the lowest signed to the highest unsigned 32-bit value. 4294967295
    // therefore passes and becomes -1, while 4294967296 is ignored.
    if (number && *number >= std::numeric_limits<qint32>::min() && *number <= std::numeric_limits<quint32>::max())
        set(qint32(quint32(*number)));
}

// NULL arrives as an empty text and replaces the old value; only a missing column keeps it.
template <class Setter>
void readText(const DbRecordset &row, const QString &column, Setter set)
{
    if (row.hasField(column))
        set(row.value(column).toString());
}

// Fills one node from the current row. Columns differ between the tables, so each is looked for
// first, and a node keeps its earlier value where the table has none.
void readRow(const DbRecordset &row, const Keys &keys, CategoryItem &node)
{
    readShort(row, keys.key, [&](qint16 v) { node.SetItemNumber(v); });
    readText(row, QStringLiteral("Description"), [&](const QString &v) { node.SetDescription(v); });
    readShort(row, QStringLiteral("SortKey"), [&](qint16 v) { node.SetSortKey(v); });
    readShort(row, keys.parent, [&](qint16 v) { node.SetParentItemNumber(v); });
    readLong(row, QStringLiteral("EndHours"), 0, [&](qint32 v) { node.SetEndHours(v); });
    readLong(row, QStringLiteral("KillHours"), 0, [&](qint32 v) { node.SetKillHours(v); });
    if (row.hasField(QStringLiteral("AverageDuration"))) {
        // Starts as true because a NULL skips the conversion and must still set 0.
        bool ok = true;
        const QVariant value = row.value(QStringLiteral("AverageDuration"));
        const float duration = value.isNull() ? 0.0f : value.toFloat(&ok);
        if (ok)
            node.SetAverageDuration(duration);
    }
    readLong(row, QStringLiteral("BackColour"), CategoryItem::SystemWindow, [&](qint32 v) { node.SetBackColour(v); });
    readLong(row, QStringLiteral("ForeColour"), CategoryItem::SystemWindowText,
             [&](qint32 v) { node.SetForeColour(v); });
    readLong(row, QStringLiteral("UserLong"), 0, [&](qint32 v) { node.SetUserLong(v); });
    readText(row, QStringLiteral("UserString"), [&](const QString &v) { node.SetUserString(v); });
    readText(row, QStringLiteral("IconReference"), [&](const QString &v) { node.SetIconReference(v); });
}

struct ReadContext
{
    DbConnection &connection;
    QString name;
    QString table;
    Keys keys;
    bool sortBySortKey;
    std::set<qint16> read;   // the numbers already read, so that a loop in the parent links ends
};

// Reads the node's own row, then its children depth first. False means that the node's row could
// not be read or is missing, or that its children could not be listed.
bool readNode(CategoryItem &node, ReadContext &context)
{
    const qint16 number = node.ItemNumber();
    // Entered before the children are read, so that a descendant naming this node as its child's
    // number is caught.
    context.read.insert(number);
    DbConnection &connection = context.connection;
    const QString from = "SELECT * FROM [" + context.table + "] WHERE [";

    {
        // The inner block ends this recordset's life before the query for the children starts.
        auto row = connection.query(from + context.keys.key + "]=?", {number});
        if (!row)
            return false;
        if (row->eof()) {
            // Only number 0, the root, may lack a row: it is then made up as "All <name>" and its
            // children are still read. Any other number without a row ends here.
            if (number != 0)
                return false;
            node.SetItemNumber(0);
            node.SetSortKey(0);
            node.SetDescription("All " + context.name);
            node.SetParentItemNumber(0);
        } else {
            readRow(*row, context.keys, node);
        }
    }

    connection.clearError();
    const QString order = context.sortBySortKey ? "[SortKey], [" + context.keys.key + "]" : "[" + context.keys.key + "]";
    // The second condition keeps a row that is its own parent, such as a root 0 with parent 0, out
    // of its own children. The key as second sort column gives equal sort keys a fixed order.
    const QString children = from + context.keys.parent + "]=? AND [" + context.keys.key + "]<>? ORDER BY " + order;
    auto rows = connection.query(children, {number, number});
    if (!rows) {
        // The same statement with the numbers in place of the markers, built for the message only.
        const QString shown = from + context.keys.parent + "]=" + QString::number(number) + " AND ["
                              + context.keys.key + "]<>" + QString::number(number) + " ORDER BY " + order;
        ReportDbError("reading the contents of the " + context.table + " table using '" + shown + "'", connection,
                      false);
        return false;
    }
    // The numbers are collected and the recordset closed before the recursion, so no level keeps a
    // result open while deeper levels query. A key that does not fit 16 bits is left out here.
    std::vector<qint16> numbers;
    for (; !rows->eof(); rows->moveNext())
        readShort(*rows, context.keys.key, [&](qint16 v) { numbers.push_back(v); });
    rows->close();

    for (const qint16 childNumber : numbers) {
        // If reading starts at 5, whose parent is 7, while 7 has parent 5, then 7 becomes a child
        // of 5 and the 5 found under 7 is skipped. A number listed twice is likewise added once.
        if (context.read.count(childNumber)) {
            WriteDebugLog("Exit DirectoryFNShared:ReadDirectoryTableADO - Item " + QString::number(childNumber)
                              + " of " + context.table + " is already in the tree (its parent links form a loop)",
                          dbmNormal);
            continue;
        }
        auto child = std::make_unique<CategoryItem>();
        child->SetItemNumber(childNumber);
        // The result is not passed on: a child whose own reading fails still joins the tree with
        // what it has by then, and its siblings are read as usual.
        readNode(*child, context);
        node.AddChild(std::move(child));
    }
    return true;
}

// --- saving -----------------------------------------------------------------------------------------

struct SaveContext
{
    DbConnection &connection;
    QString table;
    Keys keys;
    QSet<QString> columns;   // lower-case names of the table's columns
    QString failedAction;
    DbError error;
};

// Keeps the first failure only, and takes the connection's error at once, before later work on the
// connection can replace it. It returns false so that callers can fail in one statement.
bool failSave(SaveContext &context, const CategoryItem &node)
{
    if (context.failedAction.isEmpty()) {
        context.failedAction = "saving CAtegory " + node.Description() + " to the database";
        context.error = context.connection.lastError();
    }
    return false;
}

bool has(const SaveContext &context, const QString &column)
{
    // Matches the lower-case names the set is filled with, so letter case in the database does not
    // matter.
    return context.columns.contains(column.toLower());
}

// Looks for the row first, then updates or inserts it. Description is written unconditionally; the
// other values go only to columns the table has, so one routine serves tables of different shape.
bool writeOwnRow(SaveContext &context, qint32 key, const CategoryItem &node)
{
    DbConnection &connection = context.connection;
    auto found = connection.query("SELECT [" + context.keys.key + "] FROM [" + context.table + "] WHERE ["
                                      + context.keys.key + "]=?",
                                  {key});
    if (!found)
        return failSave(context, node);
    const bool exists = !found->eof();
    found->close();

    platform::DbRowWriter row(connection, context.table);
    row.setValue(QStringLiteral("Description"), node.Description());
    const auto optional = [&](const QString &column, const QVariant &value) {
        if (has(context, column))
            row.setValue(column, value);
    };
    optional(QStringLiteral("SortKey"), node.SortKey());
    optional(context.keys.parent, node.ParentItemNumber());
    optional(QStringLiteral("EndHours"), node.EndHours());
    optional(QStringLiteral("KillHours"), node.KillHours());
    // The same duration goes under whichever of the two column names the table has.
    optional(QStringLiteral("AverageDuration"), node.AverageDuration());
    optional(QStringLiteral("AverageLength"), node.AverageDuration());
    optional(QStringLiteral("BackColour"), node.BackColour());
    optional(QStringLiteral("ForeColour"), node.ForeColour());
    optional(QStringLiteral("UserLong"), node.UserLong());
    optional(QStringLiteral("UserString"), node.UserString());
    optional(QStringLiteral("IconReference"), node.IconReference());

    // An update addresses the row by key, an insert uses the node's own number. The two are equal
    // for children; only the outermost call can pass a key of its own.
    if (exists) {
        row.setValue(context.keys.key, key);
        if (!row.update({context.keys.key}))
            return failSave(context, node);
    } else {
        row.setValue(context.keys.key, node.ItemNumber());
        if (!row.insert())
            return failSave(context, node);
    }
    return true;
}

// Order matters: the own row, then deletion of the direct children's rows, then each child written
// anew. Children removed from the tree vanish this way. If item 3 moved from 1 to 2 and 2 is saved
// first, its row is updated to parent 2 and the later deletion under 1 passes it by; if 1 is saved
// first, the row is deleted and then inserted under 2.
bool saveNode(SaveContext &context, qint32 key, const CategoryItem &node, bool skipOwnRow)
{
    if (!skipOwnRow && !writeOwnRow(context, key, node))
        return false;
    // The node's own row stays when it is its own parent (the root).
    const QString deleteChildren = "DELETE FROM [" + context.table + "] WHERE [" + context.keys.parent + "]=? AND ["
                                   + context.keys.key + "]<>?";
    if (!context.connection.execute(deleteChildren, {node.ItemNumber(), node.ItemNumber()}))
        return failSave(context, node);
    // Child positions count from 1.
    for (int i = 1; i <= node.ChildCount(); ++i) {
        const CategoryItem *child = node.SortedChild(i);
        if (!saveNode(context, child->ItemNumber(), *child, false))
            return false;
    }
    return true;
}

// Deletes rows whose number is not in the tree, such as the grandchildren left behind when
// saveNode deleted their parent's row. Rows with a NULL or non-numeric key are left alone.
bool removeOrphanRows(SaveContext &context, const CategoryItem &root)
{
    DbConnection &connection = context.connection;
    std::vector<qint64> orphans;
    {
        auto rows = connection.query("SELECT [" + context.keys.key + "] FROM [" + context.table + "]");
        if (!rows)
            return failSave(context, root);
        for (; !rows->eof(); rows->moveNext()) {
            const QVariant value = rows->value(0);
            const auto number = value.isNull() ? std::nullopt : wholeNumber(value);
            if (!number)
                continue;
            // The range is tested before the cast, because 65537 narrowed to 16 bits would be 1
            // and pass for item 1. A number outside the range cannot be in the tree, so its row
            // counts as an orphan.
            const bool inTree = *number >= std::numeric_limits<qint16>::min()
                                && *number <= std::numeric_limits<qint16>::max() && root.FindItem(qint16(*number));
            if (!inTree)
                orphans.push_back(*number);
        }
    }
    // Deleting waits until the list of keys has been read and its recordset is gone.
    for (const qint64 number : orphans)
        if (!connection.execute("DELETE FROM [" + context.table + "] WHERE [" + context.keys.key + "]=?", {number}))
            return failSave(context, root);
    return true;
}

void sortNumbers(std::vector<qint16> &list)
{
    // An empty vector may have no data pointer to hand over.
    if (!list.empty())
        ShellSortMemory(list.data(), int(list.size()), sizeof(qint16), CompareIntegers);
}

} // namespace

bool IsCategoryTreeTable(const QString &tableName)
{
    return !canonicalTable(tableName).isEmpty();
}

bool ReadDirectory(CategoryItem *root, DbConnection *connection, const QString &name, const QString &tableName,
                   bool keyedByItemNumber, bool sortBySortKey)
{
    if (!root || !connection || !connection->isOpen() || !IsCategoryTreeTable(tableName))
        return false;
    // The root is named before the read, so it has its caption even when the read fails.
    if (root->ItemNumber() == 0) {
        root->SetSortKey(0);
        root->SetDescription("All " + name);
        root->SetParentItemNumber(0);
    }
    // The outcome of the read is not returned: true from this function means only that the
    // arguments were usable.
    ReadDirectoryTableADO(root, connection, name, tableName, keyedByItemNumber, sortBySortKey);
    return true;
}

bool ReadDirectoryTableADO(CategoryItem *node, DbConnection *connection, const QString &name,
                           const QString &tableName, bool keyedByItemNumber, bool sortBySortKey)
{
    const QString table = canonicalTable(tableName);
    if (!node || !connection || !connection->isOpen() || table.isEmpty())
        return false;
    ReadContext context{*connection, name, table, keysFor(keyedByItemNumber), sortBySortKey, {}};
    return readNode(*node, context);
}

// Writes the node and everything below it in one atomic step. key addresses the node's own row,
// and skipOwnRow leaves that row untouched while the children are still replaced.
bool SaveDirectoryTableADO(DbConnection *connection, const QString &tableName, qint32 key, const CategoryItem *node,
                           bool keyedByItemNumber, bool skipOwnRow, bool removeOrphans)
{
    const QString table = canonicalTable(tableName);
    if (!node || !connection || !connection->isOpen() || table.isEmpty()) {
        WriteDebugLog("Exit DirectoryFNShared:SaveDirectoryTableADO - No node, connection or known table ('"
                          + tableName + "')",
                      dbmMax);
        return false;
    }
    SaveContext context{*connection, table, keysFor(keyedByItemNumber), {}, {}, {}};
    const bool saved = connection->runAtomically([&] {
        const auto columns = platform::DbCatalog(*connection).columns(table);
        if (!columns)
            return failSave(context, *node);
        for (const auto &column : *columns)
            context.columns.insert(column.name.toLower());
        if (!saveNode(context, key, *node, skipOwnRow))
            return false;
        // Orphans are removed only in a save with key 0, the whole tree. With a branch, every row
        // outside that branch would be missing from the node and would be deleted.
        return !(removeOrphans && key == 0) || removeOrphanRows(context, *node);
    });
    if (saved)
        return true;
    // Reported once the transaction is over, so no lock is held while the message is up.
    if (context.failedAction.isEmpty()) {
        // Still empty when no step recorded a failure, yet runAtomically returned false; the
        // connection's last error then has to serve.
        context.failedAction = "saving CAtegory " + node->Description() + " to the database";
        context.error = connection->lastError();
    }
    // The message shows a number and the log the description, so an error without a number gets
    // the unspecified one instead of 0.
    const int number = context.error.number != 0 ? context.error.number : int(DbError::Unspecified);
    WriteDebugLog("DirectoryFNShared:SaveDirectoryTableADO - " + context.error.description, dbmNormal);
    ShowErrorMessage(context.failedAction, QString::number(number), false);
    return false;
}

// Makes a deep copy that the caller owns and that shares no node with the source; null gives null.
// Children are taken through Child, not SortedChild as in saving.
std::unique_ptr<CategoryItem> CopyDirectory(const CategoryItem *node)
{
    if (!node)
        return nullptr;
    auto copy = std::make_unique<CategoryItem>();
    copy->SetAverageDuration(node->AverageDuration());
    copy->SetBackColour(node->BackColour());
    copy->SetDescription(node->Description());
    copy->SetEndHours(node->EndHours());
    copy->SetForeColour(node->ForeColour());
    copy->SetIconReference(node->IconReference());
    copy->SetKillHours(node->KillHours());
    copy->SetParentItemNumber(node->ParentItemNumber());
    copy->SetItemNumber(node->ItemNumber());
    copy->SetSortKey(node->SortKey());
    copy->SetUserLong(node->UserLong());
    copy->SetUserString(node->UserString());
    for (int i = 1; i <= node->ChildCount(); ++i)
        copy->AddChild(CopyDirectory(node->Child(i)));
    return copy;
}

// Looks for a number just above those in the parent's branch, so that related items get
// neighbouring numbers. If the branch's highest is 12 and 13 is used elsewhere, the result is 14.
// Gaps below the branch's highest number are not filled.
std::optional<qint16> GetFreeItemNumber(const CategoryItem &root, qint16 parentNumber)
{
    // Candidates are computed as int, so 32767 + 1 is 32768 and gives nullopt instead of wrapping
    // to a negative number.
    const auto fits = [](int number) -> std::optional<qint16> {
        if (number > std::numeric_limits<qint16>::max())
            return std::nullopt;
        return qint16(number);
    };
    const CategoryItem *parent = root.FindItem(parentNumber);
    std::vector<qint16> all = root.ItemNumbers();
    // With an unknown parent the number follows the highest of the whole tree, or is 1 when there
    // are no numbers.
    if (!parent) {
        if (all.empty())
            return 1;
        sortNumbers(all);
        return fits(all.back() + 1);
    }
    std::vector<qint16> sub = parent->ItemNumbers();
    int candidate = parentNumber;
    if (!sub.empty()) {
        sortNumbers(sub);
        candidate = sub.back();
    }
    if (all.empty())
        return fits(candidate + 1);
    sortNumbers(all);
    // The upper bound is tested before the cast, so 32768 ends the loop without being looked up as
    // -32768. The lookup relies on the sort just above.
    do {
        ++candidate;
    } while (candidate <= std::numeric_limits<qint16>::max() && SortedListContains(all, qint16(candidate)));
    return fits(candidate);
}

// Takes the first child as the least urgent one. The pointer belongs to the given tree; a null or
// childless tree gives null.
const platform::CategoryItem *LeastUrgentPriority(const platform::CategoryItem *storyPriorities)
{
    return storyPriorities && storyPriorities->ChildCount() > 0 ? storyPriorities->Child(1) : nullptr;
}

// Needs an ascending list, since it gives up at the first larger element: looking for 4 in 1, 3, 7
// stops at 7.
bool SortedListContains(const std::vector<qint16> &list, qint16 value)
{
    for (const qint16 element : list) {
        if (element == value)
            return true;
        if (element > value)
            return false;
    }
    return false;
}
