// Table definitions and CreateTableADO on both engines.
#include "CommonDbTest.h"
#include "ScriptedPrompter.h"

#include "common/TableDef.h"
#include "platform/sql/AdoType.h"
#include "platform/sql/DbCatalog.h"

#include <functional>

using namespace platform;

namespace {

// A table shaped like the news tables: an identity key, a required text, optional columns, a Boolean.
TableDef storyDefinition(const QString &name = "Stories")
{
    TableDef definition;
    definition.TableName = name;
    // Makes the first field the identity key that the database fills in, so Reference has to be
    // added before the others.
    definition.AutoIncrementFirst = true;
    // Makes the first index the primary key, so the PK index has to be added before the others.
    definition.FirstIndexPrimary = true;
    AddFieldToTableDef(definition, "Reference", ado::adInteger, 0, false);
    AddFieldToTableDef(definition, "GUID", ado::adVarWChar, 36, false);
    AddFieldToTableDef(definition, "Title", ado::adVarWChar, 254, true);
    AddFieldToTableDef(definition, "Category", ado::adInteger, 0, true);
    // Asks for a nullable column on purpose: the tests expect a Boolean column to be made required
    // all the same.
    AddFieldToTableDef(definition, "Locked", ado::adBoolean, 0, true);
    // The table name is part of each index name because two tables cannot hold an index of the
    // same name, as the Twice case further down shows.
    AddIndexToTableDef(definition, "PK" + name, {"Reference"});
    AddIndexToTableDefEx(definition, "GUID" + name, true, {"GUID"});
    // The empty name in the middle is skipped, which leaves an index on Category and Title.
    AddIndexToTableDef(definition, "Category" + name, {"Category", "", "Title"});
    return definition;
}

QStringList columnNames(DbConnection &connection, const QString &table)
{
    // Names are put in lower case so that the engine's spelling does not matter. Their order is
    // kept as the catalog gives it, because the tests check where added columns end up.
    QStringList names;
    const auto columns = DbCatalog(connection).columns(table);
    EXPECT_TRUE(columns) << text(connection.lastError().description);
    // The expectation above does not end the test, so a failed catalog query must not be
    // dereferenced. It gives an empty list instead.
    if (columns)
        for (const DbColumnInfo &column : *columns)
            names << column.name.toLower();
    return names;
}

QStringList indexNames(DbConnection &connection, const QString &table)
{
    QStringList names;
    const auto indexes = DbCatalog(connection).indexes(table);
    EXPECT_TRUE(indexes) << text(connection.lastError().description);
    if (indexes)
        for (const DbIndexInfo &index : *indexes)
            names << index.name.toLower();
    // Unlike columns, indexes have no order the tests depend on, so sorting makes two lists
    // comparable.
    names.sort();
    return names;
}

} // namespace

TEST(TableDef, AddProceduresStopAtTheirLimitsAndRefuseEmptyEntries)
{
    struct Case
    {
        const char *name;
        std::function<qint16(TableDef &)> add;
        int capacity;
    };
    // The lambdas add the same name again and again, which works because the add procedures do not
    // refuse duplicates. Each returns the number of entries after the call, or 0 when it refuses.
    const Case cases[] = {
        {"columns", [](TableDef &d) { return AddFieldToTableDef(d, "F", ado::adInteger, 0, true); }, TableDef::MaxFields},
        {"indexes", [](TableDef &d) { return AddIndexToTableDef(d, "I", {"F"}); }, TableDef::MaxIndexes},
        {"unique indexes", [](TableDef &d) { return AddIndexToTableDefEx(d, "I", true, {"F"}); }, TableDef::MaxIndexes},
        {"statements", [](TableDef &d) { return AddSQLToTableDef(d, "SELECT 1"); }, TableDef::MaxSQL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TableDef definition;
        for (int i = 1; i <= c.capacity; ++i)
            ASSERT_EQ(c.add(definition), i);
        EXPECT_EQ(c.add(definition), 0);   // one past the limit
    }

    struct Refusal
    {
        const char *name;
        std::function<qint16(TableDef &)> add;
    };
    const Refusal refusals[] = {
        {"column without a name", [](TableDef &d) { return AddFieldToTableDef(d, "", ado::adInteger, 0, true); }},
        {"column of type 0", [](TableDef &d) { return AddFieldToTableDef(d, "F", 0, 0, true); }},
        {"index without a name", [](TableDef &d) { return AddIndexToTableDef(d, "", {"F"}); }},
        {"index without columns", [](TableDef &d) { return AddIndexToTableDef(d, "I", {}); }},
        {"index of empty names only", [](TableDef &d) { return AddIndexToTableDefEx(d, "I", true, {"", ""}); }},
        {"empty statement", [](TableDef &d) { return AddSQLToTableDef(d, ""); }},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        TableDef definition;
        EXPECT_EQ(r.add(definition), 0);
        // The sum of the three counters shows that a refused entry leaves no trace in the
        // definition.
        EXPECT_EQ(definition.NumberFields + definition.NumberIndexes + definition.NumberSQL, 0);
    }
}

TEST(TableDef, IndexFieldListSkipsEmptyNamesAndKeepsTen)
{
    TableDef definition;
    // The result counts from 1 while the array starts at 0, so result 1 belongs to Indexes[0].
    ASSERT_EQ(AddIndexToTableDefEx(definition, "Main", true, {"A", "", "B"}), 1);
    const IndexDef &index = definition.Indexes[0];
    EXPECT_EQ(index.NumberFields, 2);
    EXPECT_EQ(index.FieldNames[0], "A");
    EXPECT_EQ(index.FieldNames[1], "B");
    EXPECT_TRUE(index.Unique);

    QStringList many;
    // Twelve names are offered and the first ten, C0 to C9, are kept. The surplus is dropped
    // without refusing the index, so the call still returns 2.
    for (int i = 0; i < 12; ++i)
        many << QString("C%1").arg(i);
    ASSERT_EQ(AddIndexToTableDef(definition, "Wide", many), 2);
    EXPECT_EQ(definition.Indexes[1].NumberFields, 10);
    EXPECT_EQ(definition.Indexes[1].FieldNames[9], "C9");
}

// Gives the parameterised tests below a suite of their own, which the last line of the file runs
// for each engine.
class CreateTableADOTest : public CommonDbTest
{
};

TEST_P(CreateTableADOTest, CreatesTheTableAndASecondRunChangesNothing)
{
    OPEN_SCRATCH(connection);
    TableDef definition = storyDefinition();
    // A statement that cannot succeed twice, chosen so that the second run below has a failure to
    // ignore.
    AddSQLToTableDef(definition, "CREATE INDEX [TitleStories] ON [Stories] ([Title])");

    ASSERT_EQ(CreateTableADO(&connection, definition), 0) << text(promptTexts().join("|"));
    DbCatalog catalog(connection);
    EXPECT_EQ(columnNames(connection, "Stories"), (QStringList{"reference", "guid", "title", "category", "locked"}));
    const auto reference = catalog.findColumn("Stories", "Reference");
    // Ends the test here if the column is missing, since the next line dereferences the result.
    ASSERT_TRUE(reference);
    EXPECT_TRUE(reference->identity);
    EXPECT_FALSE(catalog.findColumn("Stories", "GUID")->nullable);
    EXPECT_TRUE(catalog.findColumn("Stories", "Title")->nullable);
    EXPECT_FALSE(catalog.findColumn("Stories", "Locked")->nullable) << "a Boolean column is never nullable";
    EXPECT_EQ(catalog.findColumn("Stories", "GUID")->size, 36);

    const auto primary = catalog.findIndex("Stories", "PKStories");
    ASSERT_TRUE(primary);
    EXPECT_TRUE(primary->primaryKey);
    EXPECT_TRUE(catalog.findIndex("Stories", "GUIDStories")->unique);
    const auto category = catalog.findIndex("Stories", "CategoryStories");
    ASSERT_TRUE(category);
    EXPECT_FALSE(category->unique);
    EXPECT_EQ(category->columns.join(",").toLower(), "category,title");
    EXPECT_TRUE(catalog.findIndex("Stories", "TitleStories")) << "the extra statement ran";

    // The database makes the keys, and the unique index holds.
    ASSERT_TRUE(connection.execute("INSERT INTO [Stories] ([GUID], [Locked]) VALUES (?, ?)", {"a", false}));
    ASSERT_TRUE(connection.execute("INSERT INTO [Stories] ([GUID], [Locked]) VALUES (?, ?)", {"b", true}));
    // Neither insert named a Reference, so 1 and 2 come from the identity column.
    EXPECT_EQ(columnValues(connection, "SELECT [Reference] FROM [Stories] ORDER BY [Reference]"), (QVariantList{1, 2}));
    // "A" clashes with the "a" stored above: the unique index compares text without regard to case
    // on both engines.
    EXPECT_FALSE(connection.execute("INSERT INTO [Stories] ([GUID], [Locked]) VALUES (?, ?)", {"A", false}));

    // Again: the extra statement fails (the index is there) and is ignored; nothing else changes.
    const QStringList indexesBefore = indexNames(connection, "Stories");
    EXPECT_EQ(CreateTableADO(&connection, definition), 0);
    EXPECT_EQ(columnNames(connection, "Stories").size(), 5);
    EXPECT_EQ(indexNames(connection, "Stories"), indexesBefore);
    // Two rows show both that the rejected insert left nothing and that the second run kept the
    // data.
    EXPECT_EQ(columnValues(connection, "SELECT COUNT(*) FROM [Stories]"), (QVariantList{2}));
    // The ignored failure of the extra statement must not reach the user as a prompt either.
    EXPECT_TRUE(promptTexts().isEmpty()) << text(promptTexts().join("|"));
}

TEST_P(CreateTableADOTest, CompletesAnOlderTableWithWhatItLacks)
{
    OPEN_SCRATCH(connection);
    // The older table lacks the third and the fifth of five columns and two of the indexes, and holds rows.
    TableDef older;
    older.TableName = "Stories";
    older.AutoIncrementFirst = true;
    AddFieldToTableDef(older, "Reference", ado::adInteger, 0, false);
    AddFieldToTableDef(older, "GUID", ado::adVarWChar, 36, false);
    AddFieldToTableDef(older, "Category", ado::adInteger, 0, true);
    ASSERT_EQ(CreateTableADO(&connection, older), 0);
    // This row has to exist before the new columns arrive, because a required column can join a
    // filled table only with a value for the old rows.
    ASSERT_TRUE(connection.execute("INSERT INTO [Stories] ([GUID]) VALUES (?)", {"a"}));

    TableDef definition = storyDefinition();
    // Both missing columns are required: the rows already there take the empty text and 0.
    definition.FieldNullable[2] = false;
    // Position 2 counts from 0 and is Title, the third field.
    ASSERT_EQ(CreateTableADO(&connection, definition), 0) << text(promptTexts().join("|"));

    // Added columns go to the end in the order of the definition, so title and locked follow
    // category instead of taking the places they have in a newly made table.
    EXPECT_EQ(columnNames(connection, "Stories"), (QStringList{"reference", "guid", "category", "title", "locked"}));
    DbCatalog catalog(connection);
    EXPECT_FALSE(catalog.findColumn("Stories", "Title")->nullable);
    EXPECT_FALSE(catalog.findColumn("Stories", "Locked")->nullable);
    EXPECT_EQ(columnValues(connection, "SELECT [Title] FROM [Stories]"), (QVariantList{""}));
    // Read as a number so that it makes no difference whether the engine hands back a Boolean or
    // an integer.
    EXPECT_EQ(columnValues(connection, "SELECT [Locked] FROM [Stories]").value(0).toInt(), 0);
    EXPECT_FALSE(connection.execute("INSERT INTO [Stories] ([GUID], [Title]) VALUES (?, NULL)", {"b"}));
    EXPECT_TRUE(catalog.findIndex("Stories", "GUIDStories"));
    EXPECT_TRUE(catalog.findIndex("Stories", "CategoryStories"));
}

TEST_P(CreateTableADOTest, RefusesWithoutConnectionNameOrColumns)
{
    OPEN_SCRATCH(connection);
    TableDef unnamed = storyDefinition();
    unnamed.TableName.clear();
    TableDef empty;
    empty.TableName = "Empty";
    // Never opened, so it stands for a connection that exists but cannot be used.
    DbConnection closed;

    struct Case
    {
        const char *name;
        DbConnection *connection;
        const TableDef *definition;
        qint32 result;
    };
    const TableDef complete = storyDefinition();
    // -1 speaks of the connection and -2 of the definition. Each row has just one thing wrong, so
    // the number can have only one cause.
    const Case cases[] = {
        {"no connection", nullptr, &complete, -1},
        {"closed connection", &closed, &complete, -1},
        {"no name", &connection, &unnamed, -2},
        {"no columns", &connection, &empty, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateTableADO(c.connection, *c.definition), c.result);
    }
    // A refusal happens before any work: no table is made and no prompt is shown.
    EXPECT_TRUE(DbCatalog(connection).tables()->isEmpty());
    EXPECT_TRUE(promptTexts().isEmpty());
}

TEST_P(CreateTableADOTest, ReportsTheStepThatFailedAndReturnsItsNumber)
{
    OPEN_SCRATCH(connection);
    // Stories must be there first. The third case extends it, and the fourth clashes with its
    // index GUIDStories.
    ASSERT_EQ(CreateTableADO(&connection, storyDefinition()), 0);

    struct Case
    {
        const char *name;
        std::function<void(TableDef &)> change;
        const char *report;
        bool tableMade;
    };
    // The changes rename the table after the index names were built, so Odd, Broken and Twice
    // still carry index names ending in Stories. Broken is nevertheless reported for its missing
    // column, so that check comes before any clash of names. FieldTypes[2] is Title, which is why
    // the first report names that field.
    const Case cases[] = {
        {"a column type the engines cannot make",
         [](TableDef &d) { d.TableName = "Odd"; d.FieldTypes[2] = 999; },
         "There was a problem adding the Title field to Odd", false},
        {"an index on a column the new table does not have",
         [](TableDef &d) { d.TableName = "Broken"; AddIndexToTableDef(d, "NoSuchBroken", {"Nowhere"}); },
         "There was a problem adding the index NoSuchBroken to the Broken table", false},
        {"an index on a column the existing table does not have",
         [](TableDef &d) { AddIndexToTableDef(d, "NoSuchStories", {"Nowhere"}); },
         "There was a problem adding the index NoSuchStories to the Stories table", true},
        {"a new table with an index name that another table holds",
         [](TableDef &d) { d.TableName = "Twice"; AddIndexToTableDef(d, "GUIDStories", {"GUID"}); },
         "There was a problem adding the table Twice to the Database", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Prompts gather across rounds, and the check below expects exactly one.
        testsupport::prompts().clear();
        TableDef definition = storyDefinition();
        c.change(definition);
        const qint32 result = CreateTableADO(&connection, definition);
        EXPECT_NE(result, 0);
        // -1 and -2 are kept for calls refused at the start, so a step that fails later must
        // return some other number.
        EXPECT_NE(result, -1);
        EXPECT_NE(result, -2);
        const QStringList shown = promptTexts();
        ASSERT_EQ(shown.size(), 1);
        // Only the start is compared, because the description that follows comes from the engine.
        EXPECT_TRUE(shown[0].startsWith(c.report)) << text(shown[0]);
        EXPECT_TRUE(shown[0].contains("the error's description was reported as")) << text(shown[0]);
        // A new table whose creation fails halfway must not stay behind, while Stories, which was
        // there before, must survive the failure.
        EXPECT_EQ(DbCatalog(connection).hasTable(definition.TableName), c.tableMade);
    }
}

// Without this line GoogleTest has no parameters for the suite and its TEST_P bodies do not run.
INSTANTIATE_FOR_ENGINES(CreateTableADOTest);
