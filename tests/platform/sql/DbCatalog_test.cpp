/*
 * Runs the database catalog against scratch databases, once per engine the suite is instantiated
 * for. Tables, columns and indexes are made through the catalog, then read back through it and
 * tried out with plain SQL, so that the description and the real behaviour are both checked. Names
 * are compared without case, since engines may fold them. Failures are read from the connection's
 * last error, which the catalog shares because it works on that same connection.
 */
#include "SqlTestSupport.h"

#include <QDateTime>

using namespace platform;

namespace {

// Compares names without case, so an engine that stores them folded still passes.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::vector<DbColumnSpec> storyColumns()
{
    // Each entry gives name, ADO type, size and whether Null is allowed; size is 0 for types
    // without a length.
    return {{"Reference", ado::adInteger, 0, false},
            {"GUID", ado::adVarWChar, 36, false},
            {"Category", ado::adSmallInt, 0, true},
            {"Title", ado::adVarWChar, 254, true}};
}

} // namespace

// Adds nothing to the base fixture, but gives these tests a suite name of their own to
// instantiate.
class DbCatalogTest : public SqlEngineTest
{
};

TEST_P(DbCatalogTest, CreatesATableWithAnIdentityAndListsOnlyUserTables)
{
    // The macro declares connection in the test's own scope, so it has to come before the catalog
    // that uses it.
    OPEN_SCRATCH(connection);
    DbCatalog catalog(connection);
    // The final true asks for an identity, which lands on Reference, the first column.
    ASSERT_TRUE(makeTable(connection, "Stories", storyColumns(), true));

    const auto tables = catalog.tables();
    ASSERT_TRUE(tables);
    ASSERT_EQ(tables->size(), 1) << text(tables->join(","));   // no engine tables beside it
    EXPECT_TRUE(sameName(tables->first(), "Stories"));
    // The table was made as Stories, so this lookup must ignore case.
    EXPECT_TRUE(catalog.hasTable("STORIES"));
    EXPECT_FALSE(catalog.hasTable("Audio"));

    const auto reference = catalog.findColumn("stories", "REFERENCE");
    ASSERT_TRUE(reference);
    EXPECT_TRUE(reference->identity);
    EXPECT_FALSE(reference->nullable);
    EXPECT_EQ(reference->adoType, ado::adInteger);
    // Only Reference is the identity; the other columns must not be reported as one.
    EXPECT_FALSE(catalog.findColumn("Stories", "Title")->identity);

    // The database makes the identity values.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(connection.execute("INSERT INTO [Stories] ([GUID]) VALUES (?)", {QString("g%1").arg(i)}));
    // Neither insert named Reference, so 1 and 2 were made by the database itself.
    EXPECT_EQ(columnValues(connection, "SELECT [Reference] FROM [Stories] ORDER BY [Reference]"), (QVariantList{1, 2}));

    EXPECT_FALSE(catalog.columns("NoSuchTable"));
    // An unknown table is an error with its own number, which sets it apart from a table that
    // merely has no columns.
    EXPECT_EQ(connection.lastError().number, DbError::ItemNotFound);
}

TEST_P(DbCatalogTest, ColumnsReadBackTheirAdoTypesAndSizes)
{
    // One column per ADO type, 19 in all. Types that an engine might store alike must still read
    // back as the type asked for.
    const DbColumnSpec specs[] = {
        {"Small", ado::adSmallInt, 0, true},        {"Whole", ado::adInteger, 0, false},
        {"Single", ado::adSingle, 0, true},         {"Double", ado::adDouble, 0, true},
        {"Money", ado::adCurrency, 0, true},        {"Day", ado::adDate, 0, true},
        {"Flag", ado::adBoolean, 0, false},         {"Byte", ado::adUnsignedTinyInt, 0, true},
        {"Big", ado::adBigInt, 0, true},            {"Guid", ado::adGUID, 0, true},
        {"Exact", ado::adNumeric, 0, true},         {"Stamp", ado::adDBTimeStamp, 0, true},
        {"Ansi", ado::adVarChar, 40, true},         {"LongAnsi", ado::adLongVarChar, 0, true},
        {"Item", ado::adVarWChar, 250, false},      {"Value", ado::adLongVarWChar, 0, true},
        {"Fixed", ado::adBinary, 16, true},         {"Code", ado::adWChar, 3, true},
        {"Bytes", ado::adLongVarBinary, 0, true},
    };
    OPEN_SCRATCH(connection);
    DbCatalog catalog(connection);
    // Each column once in a new table and once added to an existing one.
    ASSERT_TRUE(makeTable(connection, "Made", {std::begin(specs), std::end(specs)}));
    // Grown starts with Id alone and gets the rest one by one, so it takes the alter-table path
    // while Made takes the create path.
    ASSERT_TRUE(makeTable(connection, "Grown", {{"Id", ado::adInteger, 0, false}}));
    for (const DbColumnSpec &columnSpec : specs)
        ASSERT_TRUE(catalog.addColumn("Grown", columnSpec)) << text(columnSpec.name) << ": " << text(connection.lastError().description);

    for (const char *table : {"Made", "Grown"}) {
        for (const DbColumnSpec &columnSpec : specs) {
            SCOPED_TRACE(std::string(table) + "." + text(columnSpec.name));
            const auto column = catalog.findColumn(table, columnSpec.name);
            ASSERT_TRUE(column);
            EXPECT_EQ(column->adoType, columnSpec.adoType) << text(column->nativeType);
            // Only types with a length carry one, such as 250 for Item; for the others the catalog
            // must report 0 and not the engine's storage size.
            EXPECT_EQ(column->size, columnSpec.size);
            EXPECT_EQ(column->nullable, columnSpec.nullable);
            EXPECT_FALSE(column->identity);
        }
    }
    const auto columns = catalog.columns("Grown");
    ASSERT_TRUE(columns);
    // The 19 added columns plus Id make 20.
    ASSERT_EQ(columns->size(), std::size(specs) + 1);
    EXPECT_TRUE(sameName(columns->back().name, "Bytes"));   // added at the end, in order
}

TEST_P(DbCatalogTest, NotNullColumnAddedToAPopulatedTableGetsADefault)
{
    OPEN_SCRATCH(connection);
    DbCatalog catalog(connection);
    ASSERT_TRUE(makeTable(connection, "Stories", storyColumns(), true));
    // Two rows must exist before the columns are added: a column that refuses Null then needs a
    // value for each of them.
    ASSERT_TRUE(connection.execute("INSERT INTO [Stories] ([GUID],[Title]) VALUES (?,?)", {"g1", "kept"}));
    ASSERT_TRUE(connection.execute("INSERT INTO [Stories] ([GUID],[Title]) VALUES (?,?)", {"g2", "kept too"}));

    // The four columns added with false refuse Null and must fill the old rows with a default;
    // Notes allows Null and gets none.
    ASSERT_TRUE(catalog.addColumn("Stories", {"Flags", ado::adSmallInt, 0, false}))
        << text(connection.lastError().description);
    ASSERT_TRUE(catalog.addColumn("Stories", {"Author", ado::adVarWChar, 254, false}));
    ASSERT_TRUE(catalog.addColumn("Stories", {"KillDate", ado::adDBTimeStamp, 0, false}));
    ASSERT_TRUE(catalog.addColumn("Stories", {"Locked", ado::adBoolean, 0, false}));
    ASSERT_TRUE(catalog.addColumn("Stories", {"Notes", ado::adLongVarWChar, 0, true}));

    // Ordered by the identity, so the rows come back in insertion order and match the titles in
    // the loop.
    auto rs = connection.query("SELECT [Title],[Flags],[Author],[KillDate],[Locked],[Notes] FROM [Stories] ORDER BY [Reference]");
    ASSERT_TRUE(rs) << text(connection.lastError().description);
    for (const char *title : {"kept", "kept too"}) {
        ASSERT_FALSE(rs->eof());
        EXPECT_EQ(rs->value("Title").toString(), QString(title));
        EXPECT_EQ(rs->value("Flags").toInt(), 0);
        // Checked on its own because a Null also turns into an empty text, so the comparison below
        // could not tell them apart.
        EXPECT_FALSE(rs->value("Author").isNull());
        EXPECT_EQ(rs->value("Author").toString(), QString(""));
        // The default for a date is the dialect's zero date, not the moment the column was added.
        EXPECT_EQ(rs->value("KillDate").toDateTime(), DbDialect::zeroDate());
        EXPECT_EQ(rs->value("Locked").toInt(), 0);
        EXPECT_TRUE(rs->value("Notes").isNull());
        rs->moveNext();
    }
    EXPECT_FALSE(catalog.findColumn("Stories", "Flags")->nullable);
    // The rule holds for what is written later too: a Null is refused.
    EXPECT_FALSE(connection.execute("UPDATE [Stories] SET [Flags]=?", {QVariant()}));
}

TEST_P(DbCatalogTest, IndexesAreFoundByNameWithTheirKind)
{
    OPEN_SCRATCH(connection);
    DbCatalog catalog(connection);
    // Each index gives its name, its columns, then whether it is the primary key and whether it is
    // unique.
    ASSERT_TRUE(makeTable(connection, "Stories", storyColumns(), true,
                          {{"Stories$Main", {"Reference"}, true, true},
                           {"Stories$GUID", {"GUID"}, false, true},
                           {"Stories$CategoryTitle", {"Category", "Title"}, false, false}}));
    ASSERT_TRUE(makeTable(connection, "StoriesAudio", {{"StoryReference", ado::adInteger, 0, false},
                                                       {"Position", ado::adSmallInt, 0, false},
                                                       {"HDReference", ado::adVarWChar, 254, false}}));
    // Later, on a table that is already there, as an older database is completed.
    ASSERT_TRUE(catalog.createIndex("StoriesAudio", {"StoriesAudio$Main", {"StoryReference", "Position"}, true, true}))
        << text(connection.lastError().description);

    // Table and index names are deliberately written in mixed case to show that lookup ignores it.
    struct Expected {
        const char *table;
        const char *index;
        const char *columns;
        bool primary;
        bool unique;
    } expected[] = {
        {"Stories", "stories$main", "reference", true, true},
        {"STORIES", "Stories$Guid", "guid", false, true},
        {"stories", "STORIES$CATEGORYTITLE", "category,title", false, false},
        {"StoriesAudio", "StoriesAudio$Main", "storyreference,position", true, true},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.index);
        const auto index = catalog.findIndex(e.table, e.index);
        ASSERT_TRUE(index);
        // Joined in index order, so "category,title" would not match an index made on title first;
        // only case is evened out.
        EXPECT_EQ(index->columns.join(",").toLower(), QString(e.columns));
        EXPECT_EQ(index->primaryKey, e.primary);
        EXPECT_EQ(index->unique, e.unique);
    }
    EXPECT_FALSE(catalog.findIndex("Stories", "Stories$Created"));

    ASSERT_TRUE(connection.execute("INSERT INTO [Stories] ([GUID]) VALUES (?)", {"same"}));
    EXPECT_FALSE(connection.execute("INSERT INTO [Stories] ([GUID]) VALUES (?)", {"SAME"}));   // unique, without case
    // The primary key covers story and position together, so the next insert repeats 1 and 1 and
    // is refused although its third value differs.
    ASSERT_TRUE(connection.execute("INSERT INTO [StoriesAudio] VALUES (?,?,?)", {1, 1, "10"}));
    EXPECT_FALSE(connection.execute("INSERT INTO [StoriesAudio] VALUES (?,?,?)", {1, 1, "11"}));
    // Different columns do not help: index names must be unique within the table.
    EXPECT_FALSE(catalog.createIndex("Stories", {"Stories$GUID", {"Title"}, false, false}));   // the name is taken
}

TEST_P(DbCatalogTest, TableIsMadeWholeOrNotAtAll)
{
    OPEN_SCRATCH(connection);
    DbCatalog catalog(connection);
    // The columns are valid and only the index names one that does not exist, so the failure comes
    // from the index, yet no table may be left behind.
    EXPECT_FALSE(catalog.createTable({"Broken", false, storyColumns(), {{"Broken$Main", {"NoSuchColumn"}, true, true}}}));
    EXPECT_NE(connection.lastError().number, 0);
    EXPECT_FALSE(catalog.hasTable("Broken"));

    // A table without columns is reported as an invalid argument.
    EXPECT_FALSE(catalog.createTable({"Empty", false, {}, {}}));
    EXPECT_EQ(connection.lastError().number, DbError::InvalidArgument);
    // 9999 is no type the catalog can map to a column, so the request must fail and leave no
    // table.
    EXPECT_FALSE(catalog.createTable({"Odd", false, {{"X", 9999, 0, true}}, {}}));
    EXPECT_FALSE(catalog.hasTable("Odd"));
}

// Supplies the engines as parameters; without it the TEST_P bodies above would not run.
INSTANTIATE_FOR_ENGINES(DbCatalogTest);
