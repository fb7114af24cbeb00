// The category tree tables on both engines, and the tree helpers.
#include "CommonDbTest.h"

#include "common/DirectoryFNShared.h"
#include "platform/category/CategoryItem.h"
#include "platform/sql/AdoType.h"
#include "platform/sql/DbCatalog.h"

using namespace platform;

namespace {

// The table as a new news database makes it (no AverageDuration, AverageLength or UserString), or with
// every column the tree code can keep. Without a unique key, so that a test can store a faulty table.
void makeTreeTable(DbConnection &connection, const QString &name, bool allColumns, bool uniqueDescription = false)
{
    DbTableSpec table;
    table.name = name;
    // Every column but ItemNumber has to accept null, because some tests insert rows that name
    // only a few of them.
    table.columns = {{"ItemNumber", ado::adInteger, 0, false},    {"Description", ado::adVarWChar, 100, true},
                     {"SortKey", ado::adInteger, 0, true},        {"ParentItemNumber", ado::adInteger, 0, true},
                     {"EndHours", ado::adInteger, 0, true},       {"KillHours", ado::adInteger, 0, true},
                     {"BackColour", ado::adInteger, 0, true},     {"ForeColour", ado::adInteger, 0, true},
                     {"UserLong", ado::adInteger, 0, true},       {"IconReference", ado::adVarWChar, 50, true}};
    if (allColumns) {
        table.columns.push_back({"AverageDuration", ado::adSingle, 0, true});
        table.columns.push_back({"AverageLength", ado::adSingle, 0, true});
        table.columns.push_back({"UserString", ado::adVarWChar, 100, true});
    }
    // The index name contains the table's name. The unique description gives a test a way to make
    // a save fail after it has begun.
    if (uniqueDescription)
        table.indexes.push_back({"Description" + name, {"Description"}, false, true});
    // A failed ASSERT leaves only this helper, not the test that called it, and it requires the
    // function to return void.
    ASSERT_TRUE(DbCatalog(connection).createTable(table)) << text(connection.lastError().description);
}

// Columns not named here stay null, so rows made this way also rely on the defaults the reading
// code puts in place of null.
void insertRow(DbConnection &connection, const QString &table, int number, int parent, const QString &description,
               int sortKey = 0)
{
    // The values are bound as parameters, but a table name cannot be, so it is put into the text
    // between brackets.
    ASSERT_TRUE(connection.execute("INSERT INTO [" + table
                                       + "] ([ItemNumber], [ParentItemNumber], [Description], [SortKey]) VALUES (?, ?, ?, ?)",
                                   {number, parent, description, sortKey}))
        << text(connection.lastError().description);
}

// The parent owns the new node. The returned pointer is only for further settings and for adding
// children, and is valid as long as the tree is.
CategoryItem *addNode(CategoryItem &parent, qint16 number, const QString &description, qint16 sortKey = 0)
{
    auto node = std::make_unique<CategoryItem>();
    node->SetItemNumber(number);
    // Takes the number from the parent as it is now, so the parent must have its own number before
    // children are added.
    node->SetParentItemNumber(parent.ItemNumber());
    node->SetDescription(description);
    node->SetSortKey(sortKey);
    node->SetBackColour(CategoryItem::SystemWindow);
    node->SetForeColour(CategoryItem::SystemWindowText);
    // The move leaves node empty, hence the pointer returned is the one from AddChild.
    return parent.AddChild(std::move(node));
}

// The story categories of a small newsroom: two top-level categories, one with children.
std::unique_ptr<CategoryItem> sampleTree()
{
    auto root = std::make_unique<CategoryItem>();
    root->SetDescription("All Story Categories");
    // The sort keys run against the numbers: 100 has key 2 and 200 has key 1, and likewise 101 has
    // key 1 and 102 key 0. Stored order and sorted order therefore differ, and a mix-up of the two
    // shows.
    CategoryItem *local = addNode(*root, 100, "Local Stories", 2);
    local->SetBackColour(65280);
    addNode(*local, 101, "Local Stories 1", 1)->SetBackColour(65280);
    addNode(*local, 102, "Local Stories 2", 0);
    CategoryItem *wire = addNode(*root, 200, "WireFeeds", 1);
    wire->SetBackColour(16777215);
    // The one node with a value in every optional field, so the tests look at 204 when they check
    // single columns.
    CategoryItem *sport = addNode(*wire, 204, "Sport", 0);
    sport->SetKillHours(240);
    sport->SetEndHours(48);
    sport->SetUserLong(1);
    sport->SetIconReference("Twitter");
    // The duration and the user string come back only from a table that has their columns, so
    // describe leaves them out and tests compare them separately.
    sport->SetAverageDuration(61.5f);
    sport->SetUserString("kept in memory");
    return root;
}

// The tree as text: one line per node, indented, with the values the tables keep.
QString describe(const CategoryItem &node, int depth = 0)
{
    // Indents by two spaces per level, so a node that ends up under the wrong parent changes the
    // text even if its own values are right.
    QString line = QString(depth * 2, ' ')
        + QString("%1 '%2' sort=%3 parent=%4 back=%5 fore=%6 kill=%7 end=%8 user=%9 icon=%10\n")
              .arg(node.ItemNumber())
              .arg(node.Description())
              .arg(node.SortKey())
              .arg(node.ParentItemNumber())
              .arg(node.BackColour())
              .arg(node.ForeColour())
              .arg(node.KillHours())
              .arg(node.EndHours())
              .arg(node.UserLong())
              .arg(node.IconReference());
    // Children are counted from 1. Taking them in sorted order lets a tree built as 100, 200
    // compare equal to the same tree read back as 200, 100.
    for (int i = 1; i <= node.ChildCount(); ++i)
        line += describe(*node.SortedChild(i), depth + 1);
    return line;
}

// Reads by sort key. A failed read is recorded with EXPECT, since ASSERT cannot be used in a
// function that returns a value, and the root is returned as it stands, never null.
std::unique_ptr<CategoryItem> readTree(DbConnection &connection, const QString &table = "StoryCategories")
{
    auto root = std::make_unique<CategoryItem>();
    EXPECT_TRUE(ReadDirectory(root.get(), &connection, "Story Categories", table, true, true));
    return root;
}

// Asks the table directly instead of reading a tree, so rows whose parent is gone are seen as
// well.
QVariantList storedNumbers(DbConnection &connection, const QString &table = "StoryCategories")
{
    return columnValues(connection, "SELECT [ItemNumber] FROM [" + table + "] ORDER BY [ItemNumber]");
}

} // namespace

// Adds nothing to the base fixture; it gives these tests a suite name that can be instantiated for
// the engines.
class CategoryTreeTest : public CommonDbTest
{
};

TEST_P(CategoryTreeTest, ATreeComesBackAsItWasSaved)
{
    OPEN_SCRATCH(connection);
    for (const bool allColumns : {false, true}) {
        SCOPED_TRACE(allColumns ? "every column" : "the columns of a new database");
        // Both passes share one database, so each needs its own table name, and it has to be one
        // the tree code accepts.
        const QString table = allColumns ? "BulletinCategories" : "StoryCategories";
        makeTreeTable(connection, table, allColumns);
        const auto tree = sampleTree();
        ASSERT_TRUE(SaveDirectoryTableADO(&connection, table, 0, tree.get(), true, false, true));
        // Number 0 is the root's own row, which this save includes.
        EXPECT_EQ(storedNumbers(connection, table), (QVariantList{0, 100, 101, 102, 200, 204}));

        const auto back = readTree(connection, table);
        EXPECT_EQ(text(describe(*back)), text(describe(*tree)));
        const CategoryItem *sport = back->FindItem(204);
        ASSERT_TRUE(sport);
        // 61.5 is exact in single precision, so plain equality holds after the trip through the
        // database.
        EXPECT_EQ(sport->AverageDuration(), allColumns ? 61.5f : 0.0f);
        EXPECT_EQ(sport->UserString(), allColumns ? "kept in memory" : "");
        if (allColumns) {
            // sampleTree sets a duration and no length, yet this column holds 61.5 too: the save
            // fills both columns from the duration.
            EXPECT_EQ(columnValues(connection, "SELECT [AverageLength] FROM [" + table + "] WHERE [ItemNumber]=204")
                          .value(0).toFloat(),
                      61.5f);
        }
    }
    EXPECT_TRUE(promptTexts().isEmpty()) << text(promptTexts().join("|"));
}

TEST_P(CategoryTreeTest, TheRootTakesItsOwnRowOrACaption)
{
    OPEN_SCRATCH(connection);
    makeTreeTable(connection, "StoryCategories", false);
    insertRow(connection, "StoryCategories", 100, 0, "Local Stories");
    // With no row 0 the read still succeeds, and the root's description becomes "All " followed by
    // the caption readTree passes, "Story Categories".
    auto root = readTree(connection);
    EXPECT_EQ(root->Description(), "All Story Categories");
    EXPECT_EQ(root->ChildCount(), 1);

    // This row is its own parent, 0 below 0. A plain search for rows with parent 0 would find it
    // again, so the count of children must stay at 1.
    insertRow(connection, "StoryCategories", 0, 0, "Everything", 3);
    root = readTree(connection);
    EXPECT_EQ(root->Description(), "Everything");
    EXPECT_EQ(root->SortKey(), 3);
    EXPECT_EQ(root->ChildCount(), 1) << "the root's own row is not its child";
}

TEST_P(CategoryTreeTest, NullColumnsReadAsTheirDefaults)
{
    OPEN_SCRATCH(connection);
    makeTreeTable(connection, "Destinations", true);
    ASSERT_TRUE(connection.execute("INSERT INTO [Destinations] ([ItemNumber], [ParentItemNumber]) VALUES (7, 0)"));
    auto root = std::make_unique<CategoryItem>();
    ASSERT_TRUE(ReadDirectory(root.get(), &connection, "Destinations", "Destinations", true, true));
    ASSERT_EQ(root->ChildCount(), 1);
    const CategoryItem *node = root->Child(1);
    EXPECT_EQ(node->ItemNumber(), 7);
    EXPECT_EQ(node->Description(), "");
    // The literal does not fit a signed 32-bit integer, so it is cast to the negative value the
    // node holds.
    EXPECT_EQ(node->BackColour(), qint32(0x80000005));
    EXPECT_EQ(node->ForeColour(), qint32(0x80000008));
    EXPECT_EQ(node->SortKey(), 0);
    EXPECT_EQ(node->KillHours(), 0);
    EXPECT_EQ(node->AverageDuration(), 0.0f);
    EXPECT_EQ(node->IconReference(), "");
}

// Unlike ReadDirectory on a root, which makes do with a caption, reading a node by its number
// fails when the row is missing, and it must fail before anything in the node is changed.
TEST_P(CategoryTreeTest, ANodeWithoutARowIsNotRead)
{
    OPEN_SCRATCH(connection);
    makeTreeTable(connection, "StoryCategories", false);
    CategoryItem node;
    node.SetItemNumber(5);
    node.SetDescription("untouched");
    EXPECT_FALSE(ReadDirectoryTableADO(&node, &connection, "Story Categories", "StoryCategories", true, true));
    EXPECT_EQ(node.Description(), "untouched");
    EXPECT_EQ(node.ChildCount(), 0);
}

// Items 1, 2 and 3 have keys 3, 1 and 2, so by key they come as 2, 3, 1 and by number as 1, 2, 3.
TEST_P(CategoryTreeTest, ChildrenComeInSortKeyOrItemNumberOrder)
{
    OPEN_SCRATCH(connection);
    makeTreeTable(connection, "StoryPriorities", false);
    insertRow(connection, "StoryPriorities", 1, 0, "Normal", 3);
    insertRow(connection, "StoryPriorities", 2, 0, "Important", 1);
    insertRow(connection, "StoryPriorities", 3, 0, "Flash", 2);
    for (const bool bySortKey : {true, false}) {
        SCOPED_TRACE(bySortKey ? "by sort key" : "by item number");
        CategoryItem root;
        ASSERT_TRUE(ReadDirectory(&root, &connection, "Story Priorities", "StoryPriorities", true, bySortKey));
        QStringList order;
        // Uses Child, not SortedChild: the order under test is the one the read stored the
        // children in.
        for (int i = 1; i <= root.ChildCount(); ++i)
            order << root.Child(i)->Description();
        EXPECT_EQ(order.join(","), bySortKey ? "Important,Flash,Normal" : "Normal,Important,Flash");
    }
}

TEST_P(CategoryTreeTest, ParentLinksThatFormALoopAreReadOnce)
{
    OPEN_SCRATCH(connection);
    makeTreeTable(connection, "StoryCategories", false);
    // 1 and 2 are each other's parent; 3 hangs below 2. Row 1 appears twice, once below the root.
    insertRow(connection, "StoryCategories", 1, 2, "One");
    // Closes the loop. Following parent links without remembering what was read would go from 1 to
    // 2 and back to 1 without end.
    insertRow(connection, "StoryCategories", 2, 1, "Two");
    insertRow(connection, "StoryCategories", 3, 2, "Three");
    insertRow(connection, "StoryCategories", 1, 0, "One again");

    // Starts inside the loop: below 1 comes 2, and below 2 the rows are 1 and 3, of which only 3
    // is new.
    CategoryItem one;
    one.SetItemNumber(1);
    ASSERT_TRUE(ReadDirectoryTableADO(&one, &connection, "Story Categories", "StoryCategories", true, true));
    ASSERT_EQ(one.ChildCount(), 1);
    const CategoryItem *two = one.Child(1);
    EXPECT_EQ(two->ItemNumber(), 2);
    ASSERT_EQ(two->ChildCount(), 1) << "1 is not read again below 2";
    EXPECT_EQ(two->Child(1)->ItemNumber(), 3);

    auto root = readTree(connection);
    // From the root the way in is the second row of 1, the one with parent 0. It leads on to 2 and
    // 3, and each number occurs once in spite of the duplicate row.
    EXPECT_EQ(root->ItemNumbers(), (std::vector<qint16>{0, 1, 2, 3}));
}

TEST_P(CategoryTreeTest, RemovedNodesAndTheirDescendants)
{
    OPEN_SCRATCH(connection);
    makeTreeTable(connection, "StoryCategories", false);
    const auto tree = sampleTree();
    ASSERT_TRUE(SaveDirectoryTableADO(&connection, "StoryCategories", 0, tree.get(), true, false, true));

    // Without the sweep, the rows below the removed node stay behind.
    auto edited = CopyDirectory(tree.get());
    // Takes the whole branch out of the copy, 100 with 101 and 102, while the table still holds
    // all three rows.
    ASSERT_TRUE(edited->RemoveChild(100));
    ASSERT_TRUE(SaveDirectoryTableADO(&connection, "StoryCategories", 0, edited.get(), true, false, false));
    // Row 100 is gone, but 101 and 102 remain with a parent that no longer exists. That is why the
    // table is asked here and not a tree, in which they could not be reached.
    EXPECT_EQ(storedNumbers(connection), (QVariantList{0, 101, 102, 200, 204}));

    // The sweep removes every row that no node has any more.
    ASSERT_TRUE(SaveDirectoryTableADO(&connection, "StoryCategories", 0, edited.get(), true, false, true));
    EXPECT_EQ(storedNumbers(connection), (QVariantList{0, 200, 204}));
    EXPECT_EQ(text(describe(*readTree(connection))), text(describe(*edited)));
}

TEST_P(CategoryTreeTest, ASingleRowIsAddedOrUpdatedAlone)
{
    OPEN_SCRATCH(connection);
    makeTreeTable(connection, "StoryCategories", false);
    insertRow(connection, "StoryCategories", 100, 0, "Local Stories");
    insertRow(connection, "StoryCategories", 101, 100, "Local Stories 1");

    // As a default row is stored: one node under its own number.
    CategoryItem archive;
    archive.SetItemNumber(900);
    archive.SetDescription("Story Archive");
    archive.SetIconReference("Filing");
    // The start number equals the node's own number. The last argument, false, turns the sweep
    // off; with it, rows 100 and 101 would go too, since this tree has no nodes for them.
    ASSERT_TRUE(SaveDirectoryTableADO(&connection, "StoryCategories", 900, &archive, true, false, false));
    archive.SetDescription("Archive");
    ASSERT_TRUE(SaveDirectoryTableADO(&connection, "StoryCategories", 900, &archive, true, false, false));
    // 900 appears once after two saves, so the second one updated the row.
    EXPECT_EQ(storedNumbers(connection), (QVariantList{100, 101, 900}));
    EXPECT_EQ(columnValues(connection, "SELECT [Description] FROM [StoryCategories] WHERE [ItemNumber]=900"),
              (QVariantList{"Archive"}));

    // Priorities are saved without the root's own row.
    makeTreeTable(connection, "StoryPriorities", false);
    CategoryItem priorities;
    addNode(priorities, 1, "Normal");
    // The second flag from the end leaves the root's row out, so only 1 is stored and no 0.
    ASSERT_TRUE(SaveDirectoryTableADO(&connection, "StoryPriorities", 0, &priorities, true, true, false));
    EXPECT_EQ(storedNumbers(connection, "StoryPriorities"), (QVariantList{1}));
}

TEST_P(CategoryTreeTest, AFailedSaveLeavesTheTableAsItWas)
{
    OPEN_SCRATCH(connection);
    // The last argument asks for the unique index on Description that the failing save runs into.
    makeTreeTable(connection, "StoryCategories", false, true);
    const auto tree = sampleTree();
    ASSERT_TRUE(SaveDirectoryTableADO(&connection, "StoryCategories", 0, tree.get(), true, false, true));
    const QString before = describe(*readTree(connection));

    // Two nodes with one description break the table's unique index half-way through the save.
    auto edited = CopyDirectory(tree.get());
    // A valid change made in the same save. If the rollback were incomplete, "Renamed" could
    // remain in the table and the comparison with the earlier text would show it.
    edited->FindItem(204)->SetDescription("Renamed");
    // Repeats the description of 102 under another parent; the index covers the whole table, so
    // the parent makes no difference.
    addNode(*edited->FindItem(200), 205, "Local Stories 2");
    EXPECT_FALSE(SaveDirectoryTableADO(&connection, "StoryCategories", 0, edited.get(), true, false, true));

    EXPECT_EQ(text(describe(*readTree(connection))), text(before));
    const QStringList shown = promptTexts();
    // One failed save gives one prompt, not one for each node on the way back up.
    ASSERT_EQ(shown.size(), 1);
    // The comparison is case-sensitive, so the capitals in the message have to match exactly as
    // written here.
    EXPECT_TRUE(shown[0].startsWith("There was a problem saving CAtegory ")) << text(shown[0]);
    EXPECT_TRUE(shown[0].contains(" to the database and the error's description was reported as")) << text(shown[0]);
    // The failed save must end its transaction itself, or later work on this connection would
    // still be part of it.
    EXPECT_FALSE(connection.inTransaction());
}

TEST_P(CategoryTreeTest, RefusesOtherTablesAndMissingArguments)
{
    OPEN_SCRATCH(connection);
    makeTreeTable(connection, "StoryCategories", false);
    // The table really exists, so a refusal cannot be put down to a missing table.
    ASSERT_TRUE(connection.execute("CREATE TABLE [Other] ([ItemNumber] int, [Description] varchar(10))"));
    const auto tree = sampleTree();
    // Never opened, for the case of a connection object that is there but cannot be used.
    DbConnection closed;
    CategoryItem root;

    EXPECT_FALSE(ReadDirectory(&root, &connection, "Other", "Other", true, true));
    EXPECT_FALSE(ReadDirectory(&root, &connection, "Sneaky", "StoryCategories]; DROP TABLE [Other", true, true));
    EXPECT_FALSE(ReadDirectory(nullptr, &connection, "Story Categories", "StoryCategories", true, true));
    EXPECT_FALSE(ReadDirectory(&root, &closed, "Story Categories", "StoryCategories", true, true));
    EXPECT_FALSE(ReadDirectoryTableADO(&root, &connection, "Other", "Other", true, true));
    EXPECT_FALSE(SaveDirectoryTableADO(&connection, "Other", 0, tree.get(), true, false, true));
    EXPECT_FALSE(SaveDirectoryTableADO(&connection, "StoryCategories", 0, nullptr, true, false, true));
    EXPECT_FALSE(SaveDirectoryTableADO(nullptr, "StoryCategories", 0, tree.get(), true, false, true));
    // Succeeds only if the table is still there, which shows that the statement hidden in the
    // table name above was not run, and 0 shows that the refused save added no row.
    EXPECT_EQ(columnValues(connection, "SELECT COUNT(*) FROM [Other]"), (QVariantList{0}));
    EXPECT_TRUE(storedNumbers(connection).isEmpty());
    // The table name is matched without regard to case.
    EXPECT_TRUE(SaveDirectoryTableADO(&connection, "storycategories", 0, tree.get(), true, false, true));
}

INSTANTIATE_FOR_ENGINES(CategoryTreeTest);

TEST(CategoryTree, CopyDirectorySharesNothing)
{
    const auto tree = sampleTree();
    auto copy = CopyDirectory(tree.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(text(describe(*copy)), text(describe(*tree)));
    // These two values are not part of describe's text, so they need their own comparison.
    EXPECT_EQ(copy->FindItem(204)->AverageDuration(), 61.5f);
    EXPECT_EQ(copy->FindItem(204)->UserString(), "kept in memory");
    // describe walks in sorted order, where 200 comes first, and so cannot show whether the copy
    // kept the stored order.
    EXPECT_EQ(copy->Child(1)->ItemNumber(), 100) << "the stored child order is kept";
    copy->FindItem(101)->SetDescription("changed");
    // The original keeps its text, so the copy has nodes of its own down to the second level.
    EXPECT_EQ(tree->FindItem(101)->Description(), "Local Stories 1");
    EXPECT_FALSE(CopyDirectory(nullptr));
}

TEST(CategoryTree, FreeItemNumbers)
{
    CategoryItem onlyRoot;

    CategoryItem tree;
    CategoryItem *ten = addNode(tree, 10, "Ten");
    addNode(*ten, 11, "Eleven");
    addNode(*ten, 12, "Twelve");
    addNode(tree, 13, "Thirteen");
    CategoryItem *leaf = addNode(tree, 20, "Twenty");
    addNode(tree, 21, "Twenty-one");

    // 32767 is the largest qint16, so there is no number after "Last".
    CategoryItem full;
    addNode(full, 32766, "Almost");
    addNode(full, 32767, "Last");

    struct Case
    {
        const char *name;
        const CategoryItem *root;
        qint16 parent;
        // nullopt means that no number could be given.
        std::optional<qint16> expected;
    };
    // The tree uses 10 to 13, 20 and 21. Below 10 the subtree ends at 12 and 13 is taken, giving
    // 14; below 20, 21 is taken, giving 22. The unknown parent 99 gets one past the highest, 21 +
    // 1 = 22. The full tree gets nothing although 1 is unused, because the search runs only
    // upwards.
    const Case cases[] = {
        {"only the root", &onlyRoot, 0, 1},
        {"after the parent's subtree, past a number in use", &tree, 10, 14},
        {"a leaf's first child skips a used number", &tree, leaf->ItemNumber(), 22},
        {"a parent that is not in the tree", &tree, 99, 22},
        {"the root of a full range", &full, 0, std::nullopt},
        {"a parent past which nothing is free", &full, 32766, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetFreeItemNumber(*c.root, c.parent), c.expected);
    }
}

TEST(CategoryTree, SortedListContains)
{
    // The list must be ascending. The search for 6 ends at 9, the first larger element, and the
    // search for 10 runs off the end.
    const std::vector<qint16> list{2, 5, 9};
    EXPECT_TRUE(SortedListContains(list, 5));
    EXPECT_FALSE(SortedListContains(list, 6));
    EXPECT_FALSE(SortedListContains(list, 10));
    EXPECT_FALSE(SortedListContains({}, 1));
    // The walk stops at the first larger element: a value behind it in an unsorted list is not found.
    EXPECT_FALSE(SortedListContains({9, 5}, 5));
}
