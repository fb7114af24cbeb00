#include "SqlTestSupport.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

using namespace platform;
using testsupport::Engine;

namespace {

class DbLetterCaseTest : public SqlEngineTest
{
};

// Letters beyond A to Z, each as a capital and a small letter of one word.
struct CasePair
{
    const char *upper;
    const char *lower;
};
const CasePair casePairs[] = {
    {"ÄRGER", "ärger"},       // Latin with diaeresis
    {"ØRESUND", "øresund"},   // Latin with stroke
    {"ΣΟΦΙΑ", "σοφια"},       // Greek
    {"ЖУРНАЛ", "журнал"},     // Cyrillic
};

std::vector<DbColumnSpec> wordColumns()
{
    return {{"Id", ado::adInteger, 0, false}, {"Word", ado::adVarWChar, 50, true}};
}

} // namespace

TEST_P(DbLetterCaseTest, EveryLetterComparesMatchesAndSortsWithoutRegardToCase)
{
    OPEN_SCRATCH(connection);
    ASSERT_TRUE(makeTable(connection, "Words", wordColumns(), false, {{"Words$Word", {"Word"}, false, false}}));
    int id = 0;
    for (const CasePair &pair : casePairs)
        ASSERT_TRUE(connection.execute("INSERT INTO [Words] ([Id],[Word]) VALUES (?,?)",
                                       {++id, QString::fromUtf8(pair.upper)}));

    id = 0;
    for (const CasePair &pair : casePairs) {
        ++id;
        const QString lower = QString::fromUtf8(pair.lower);
        SCOPED_TRACE(pair.lower);
        EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Words] WHERE [Word]=?", {lower}), QVariantList{id});
        EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Words] WHERE [Word] LIKE ?", {lower.left(2) + "%"}),
                  QVariantList{id});
        EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Words] WHERE [Word] LIKE ?", {"%" + lower.mid(1, 2) + "_%"}),
                  QVariantList{id});
    }
    // Capitals and small letters sort together: each small word lands beside its capital one.
    for (const CasePair &pair : casePairs)
        ASSERT_TRUE(connection.execute("INSERT INTO [Words] ([Id],[Word]) VALUES (?,?)",
                                       {++id, QString::fromUtf8(pair.lower) + "z"}));
    const QVariantList sorted = columnValues(connection, "SELECT [Word] FROM [Words] ORDER BY [Word]");
    ASSERT_EQ(sorted.size(), 2 * int(std::size(casePairs)));
    for (int i = 0; i < sorted.size(); i += 2)
        EXPECT_EQ(sorted[i].toString().toCaseFolded() + "z", sorted[i + 1].toString().toCaseFolded())
            << text(sorted[i].toString()) << " / " << text(sorted[i + 1].toString());
    // The escape still makes a % plain, and a pattern without wildcards must match the whole text.
    EXPECT_EQ(columnValues(connection, "SELECT COUNT(*) FROM [Words] WHERE [Word] LIKE ?",
                           {QString::fromUtf8("ärger") + "\\%"}),
              QVariantList{0});
    EXPECT_EQ(columnValues(connection, "SELECT COUNT(*) FROM [Words] WHERE [Word] LIKE ?", {QString::fromUtf8("ärge")}),
              QVariantList{0});
}

INSTANTIATE_FOR_ENGINES(DbLetterCaseTest);

// A file made before: rollback journal, and NOCASE indexes ordered by SQLite's own A to Z folding.
TEST(DbLetterCaseSqliteFile, FileMadeBeforeIsConvertedAndReadsTheSame)
{
    const QString folder = qEnvironmentVariable("QUENSOR_HOME") + "/old";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/Old.sqlite";
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        const char *make =
            "PRAGMA journal_mode=DELETE;"
            "CREATE TABLE Words (Id INTEGER NOT NULL, Word NVARCHAR(50) COLLATE NOCASE);"
            "CREATE UNIQUE INDEX WordsByWord ON Words (Word);"
            "INSERT INTO Words VALUES (1, 'Ärger'), (2, 'zebra'), (3, 'Øresund'), (4, 'apple'), (5, 'Журнал');";
        char *message = nullptr;
        const int made = sqlite3_exec(db, make, nullptr, nullptr, &message);
        EXPECT_EQ(made, SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(made, SQLITE_OK);
    }

    DbConnection connection;
    ASSERT_TRUE(connection.open("Provider=SQLite;Data Source=" + folder + ";Initial Catalog=Old"))
        << text(connection.lastError().description);
    EXPECT_EQ(columnValues(connection, "PRAGMA journal_mode"), QVariantList{"wal"});
    EXPECT_EQ(columnValues(connection, "PRAGMA synchronous"), QVariantList{2});   // FULL
    EXPECT_EQ(columnValues(connection, "PRAGMA user_version"), QVariantList{1});
    // The index now follows the full folding: the check walks it with the connection's collation.
    EXPECT_EQ(columnValues(connection, "PRAGMA integrity_check"), QVariantList{"ok"});
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Words] ORDER BY [Id]"), (QVariantList{1, 2, 3, 4, 5}));
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Words] WHERE [Word]=?", {QString::fromUtf8("ärger")}),
              QVariantList{1});
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Words] WHERE [Word]=?", {QString::fromUtf8("ЖУРНАЛ")}),
              QVariantList{5});
    EXPECT_EQ(columnValues(connection, "SELECT [Id] FROM [Words] ORDER BY [Word]"), (QVariantList{4, 2, 1, 3, 5}));
    connection.close();

    // Opened again, nothing is rebuilt a second time and the file stays in the shared journal.
    ASSERT_TRUE(connection.open("Provider=SQLite;Data Source=" + folder + ";Initial Catalog=Old"));
    EXPECT_TRUE(connection.notice().isEmpty()) << text(connection.notice());
    EXPECT_EQ(columnValues(connection, "PRAGMA journal_mode"), QVariantList{"wal"});
    EXPECT_EQ(columnValues(connection, "SELECT COUNT(*) FROM [Words]"), QVariantList{5});
}
