// The stories' search index gives exactly the plain search's hits: the story list's search read through
// the index and read plainly, on one database, over texts of every kind (letter case, the folding of
// accents and other scripts, punctuation, LIKE's own characters, short and multi-word texts, every
// search-in choice); the copy follows saves, edits and deletions; a database made before the index gets it
// built in the background, searched as before meanwhile; two programs opening such a database at once
// build it together, each a process of its own. On both engines.
#include "DeskProcess.h"
#include "StoryTestSupport.h"
#include "WaitUntil.h"

#include "controls/storylist/StoryListQuery.h"
#include "newsdb/StorySearchIndex.h"

#include <QUuid>

using storytest::StoryDatabaseTest;

namespace {

const QString kSearchDeskCase = QStringLiteral("StorySearchIndexDesk.DISABLED_Desk");
constexpr int kSearchWaitMs = 60000;

struct Story
{
    const char *title;
    const char *body;
    const char *author;
    const char *notes;
    const char *webTitle;
};

const Story kStories[] = {
    {"Council Meets Today", "<p>The COUNCIL met on Tuesday.</p>", "Smith, Jane", "", ""},
    {"Straße café opens", "<p>Crème brûlée at the ÉCOLE</p>", "José Núñez", "", ""},
    {"50% off_sale \\ back", "<p>a_b%c and [x] (y) *z* ^$.</p>", "O'Brien", "", ""},
    {"ΣΊΣΥΦΟΣ returns", "<p>σίσυφος ς and Ωμέγα</p>", "", "", ""},
    {"Kelvin \u212A sign", "<p>The \u017Fhip and the Ǆ letter</p>", "", "", ""},
    {"emoji 😀 test", "<p>Line one\nline two\ttabbed</p>", "", "", ""},
    {"Quote \"double\" and 'single'", "<p>semi; colon: comma, dash-dash</p>", "", "notes about the council", ""},
    {"  spaced title  ", "<p>Weather fine</p>", "Weather Desk", "", "Web council title"},
};

const char *const kTexts[] = {
    "council", "COUNCIL met", "Council Meets", "café", "CAFÉ", "straße", "STRASSE", "brûlée", "École", "50%",
    "off_", "_sa", "\\ b", "a_b", "b%c", "[x]", "(y)", "*z*", "^$.", "σίσυφ", "ΣΊΣ", "ς and", "Ωμέγα", "kelvin",
    "\u212A s", "k sign", "\u017Fhip", "ship", "ǆ l", "😀 t", "\"double\"", "'single'", "semi; colon", "e one\nl",
    "  spaced", "title  ", "smith", "jane", "o'brien", "weather", "web council", "never there", "ab", "é", "😀",
    "AUTHOR:smith", "AUTHOR:núñez", "AUTHOR:sm",
};

const qint32 kMasks[] = {1, 3, 15, 16, 65535};

class StorySearchIndexTest : public StoryDatabaseTest
{
protected:
    StoryListQuery query(const QString &text, qint32 mask, bool narrowed)
    {
        StoryListQuery::Choice choice;
        choice.itemType = nitStory;
        choice.searchBoxText = text;
        choice.fieldMask = mask;
        choice.nowUtc = QDateTime::currentDateTimeUtc();
        if (narrowed)
            choice.narrowSearch = [this](const QStringList &columns, const QString &searched) {
                return news.SearchIndex().narrowing(columns, searched);
            };
        return StoryListQuery::build(choice);
    }

    // The references the story list's statement gives, in increasing order (stories saved within one
    // millisecond of each other stand in either order in the list's); failed when it fails.
    std::vector<qint32> references(const StoryListQuery &q)
    {
        std::vector<qint32> found;
        auto rs = news.GetStoriesDisplayRS(q.where, q.order, q.outerWhere, q.values());
        EXPECT_TRUE(rs) << q.where.toStdString() << ": " << sql().lastError().description.toStdString();
        for (; rs && !rs->eof(); rs->moveNext())
            found.push_back(rs->value(QStringLiteral("Reference")).toInt());
        std::sort(found.begin(), found.end());
        return found;
    }

    qint32 save(const Story &s)
    {
        std::shared_ptr<cNewsStory> story = newStory(QString::fromUtf8(s.title), QString::fromUtf8(s.body));
        story->SetAuthor(QString::fromUtf8(s.author));
        story->SetNotes(QString::fromUtf8(s.notes));
        story->SetWebTitle(QString::fromUtf8(s.webTitle));
        EXPECT_TRUE(news.SaveStory(story.get(), false));
        return story->Reference();
    }

    // Every text in every search-in choice: the same stories through the index and plainly. Gives how many
    // searches the index narrowed, and how many found something.
    std::pair<int, int> compareAll()
    {
        int narrowed = 0;
        int found = 0;
        for (const char *text : kTexts) {
            for (const qint32 mask : kMasks) {
                const QString searched = QString::fromUtf8(text);
                SCOPED_TRACE(testing::Message() << "text [" << text << "] mask " << mask);
                const StoryListQuery plain = query(searched, mask, false);
                const StoryListQuery indexed = query(searched, mask, true);
                const std::vector<qint32> expected = references(plain);
                EXPECT_EQ(references(indexed), expected) << indexed.where.toStdString();
                narrowed += indexed.where != plain.where ? 1 : 0;
                found += expected.empty() ? 0 : 1;
                // A text too short for trigrams is searched plainly.
                const QString bare = searched.startsWith(QStringLiteral("AUTHOR:")) ? searched.mid(7) : searched;
                if (bare.toUcs4().size() < StorySearchIndex::kMinimumLength) {
                    EXPECT_EQ(indexed.where, plain.where);
                }
            }
        }
        return {narrowed, found};
    }

    qint64 count(const QString &sqlText)
    {
        auto rs = sql().queryNative(sqlText);
        EXPECT_TRUE(rs && !rs->eof()) << sql().lastError().description.toStdString();
        return rs && !rs->eof() ? rs->value(0).toLongLong() : -1;
    }

    // The database as it was before the index: the index and whatever keeps it gone.
    void dropIndex()
    {
        const QStringList statements = GetParam() == testsupport::Engine::SQLite
            ? QStringList{"DROP TRIGGER StoriesSearch_Insert", "DROP TRIGGER StoriesSearch_Update",
                          "DROP TRIGGER StoriesSearch_Delete", "DROP TABLE StoriesSearch", "DROP TABLE StoriesSearchBuild"}
            : QStringList{"DROP INDEX stories_search"};
        for (const QString &statement : statements)
            ASSERT_TRUE(sql().executeNative(statement)) << sql().lastError().description.toStdString();
    }

    // Stories straight into the table, as a database made before holds them.
    void addPlainStories(int stories)
    {
        ASSERT_TRUE(sql().beginTransaction());
        for (int n = 0; n < stories; ++n)
            ASSERT_TRUE(sql().execute(QStringLiteral("INSERT INTO [Stories] ([GUID],[Title],[Body],[Category],[Created]) "
                                                     "VALUES (?,?,?,?,?)"),
                                      {QUuid::createUuid().toString(QUuid::WithoutBraces),
                                       QStringLiteral("Old story %1").arg(n),
                                       n % 100 == 7 ? QStringLiteral("<p>The Harbour Board met.</p>")
                                                    : QStringLiteral("<p>Nothing much.</p>"),
                                       101, QDateTime::currentDateTimeUtc().addSecs(-n)}))
                << sql().lastError().description.toStdString();
        ASSERT_TRUE(sql().commitTransaction());
    }

    void expectCompleteCopy(int stories)
    {
        if (GetParam() == testsupport::Engine::SQLite) {
            EXPECT_EQ(count("SELECT count(*) FROM StoriesSearch"), stories);
        }
        auto harbour = query(QStringLiteral("harbour board"), 3, true);
        EXPECT_EQ(references(harbour), references(query(QStringLiteral("harbour board"), 3, false)));
        EXPECT_EQ(references(harbour).size(), size_t(stories / 100));
    }

    platform::DbConnection &sql() { return *news.ADOConnection(); }
};

TEST_P(StorySearchIndexTest, GivesThePlainSearchesHitsAndFollowsEverySave)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    open(db);
    ASSERT_TRUE(news.SearchIndex().complete());
    std::vector<qint32> saved;
    for (const Story &story : kStories)
        saved.push_back(save(story));
    const auto [narrowed, found] = compareAll();
    EXPECT_GT(narrowed, 150);   // the index answered most searches
    EXPECT_GT(found, 100);

    // Edited, deleted through the product and straight in the table (as housekeeping does): the copy follows.
    std::shared_ptr<cNewsStory> edited = news.GetStory(saved[0]);
    ASSERT_TRUE(edited);
    edited->SetTitle(QStringLiteral("Harbour news"));
    edited->SetBody(QStringLiteral("<p>Nothing about the board.</p>"));
    ASSERT_TRUE(news.SaveStory(edited.get(), false));
    ASSERT_TRUE(news.DeleteStory(saved[1], false, false, true));
    ASSERT_TRUE(sql().execute(QStringLiteral("DELETE FROM [Stories] WHERE [Reference]=?"), {saved[2]}));
    compareAll();
    EXPECT_TRUE(references(query(QStringLiteral("council meets"), 1, true)).empty());
    EXPECT_EQ(references(query(QStringLiteral("harbour"), 1, true)), std::vector<qint32>{saved[0]});
    if (GetParam() == testsupport::Engine::SQLite) {
        EXPECT_EQ(count("SELECT count(*) FROM StoriesSearch"), count("SELECT count(*) FROM Stories"));
    }
}

TEST_P(StorySearchIndexTest, TextsManyStoriesHoldAreSearchedPlainly)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    open(db);
    addPlainStories(StorySearchIndex::kCandidateLimit + 10);
    const StoryListQuery common = query(QStringLiteral("old story"), 1, true);
    EXPECT_EQ(common.where, query(QStringLiteral("old story"), 1, false).where);
    EXPECT_EQ(references(common).size(), size_t(StorySearchIndex::kCandidateLimit + 10));
    const StoryListQuery rare = query(QStringLiteral("harbour"), 3, true);
    EXPECT_NE(rare.where, query(QStringLiteral("harbour"), 3, false).where);
    EXPECT_EQ(references(rare), references(query(QStringLiteral("harbour"), 3, false)));
}

TEST_P(StorySearchIndexTest, AnOlderDatabaseIsSearchedAsBeforeUntilItsIndexIsBuilt)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    open(db);
    dropIndex();
    const int stories = 3 * StorySearchIndex::kBuildBatch + 7;
    addPlainStories(stories);
    ASSERT_EQ(news.CloseNewsDatabase(), 0);

    ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), natCapture), 0);
    // Until the marker says complete, no search is narrowed; a story saved meanwhile is in the copy too.
    if (!news.SearchIndex().complete()) {
        EXPECT_FALSE(news.SearchIndex().narrowing({QStringLiteral("Title")}, QStringLiteral("harbour")));
        EXPECT_EQ(query(QStringLiteral("harbour"), 3, true).where, query(QStringLiteral("harbour"), 3, false).where);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return news.SearchIndex().complete(); }, kSearchWaitMs));
    EXPECT_TRUE(news.SearchIndex().narrowing({QStringLiteral("Body")}, QStringLiteral("harbour")));
    // The welcome story of the opening aside, every story is in the copy.
    expectCompleteCopy(stories);
}

TEST_P(StorySearchIndexTest, TwoProgramsOpeningAnOlderDatabaseAtOnceBuildOneIndex)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    open(db);
    dropIndex();
    const int stories = 6 * StorySearchIndex::kBuildBatch;
    addPlainStories(stories);
    ASSERT_EQ(news.CloseNewsDatabase(), 0);

    std::vector<std::unique_ptr<testsupport::DeskProcess>> desks;
    for (int i = 0; i < 2; ++i)
        desks.push_back(std::make_unique<testsupport::DeskProcess>(db, location, QStringList{"build"}, kSearchDeskCase));
    for (auto &desk : desks)
        ASSERT_TRUE(desk->ready()) << desk->errors().toStdString();
    for (auto &desk : desks)
        desk->go();
    for (auto &desk : desks)
        EXPECT_EQ(desk->line(), QStringLiteral("complete 1")) << desk->errors().toStdString();
    desks.clear();

    ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), natCapture), 0);
    ASSERT_TRUE(news.SearchIndex().complete());
    expectCompleteCopy(stories);
}

INSTANTIATE_TEST_SUITE_P(Engines, StorySearchIndexTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

// A program of the case above (run only by it): opens the database at the word, and says when the index is
// complete.
TEST(StorySearchIndexDesk, DISABLED_Desk)
{
    const std::optional<testsupport::DeskJob> desk = testsupport::deskJob();
    ASSERT_TRUE(desk);
    testsupport::deskSays(QStringLiteral("ready"));
    testsupport::deskWaitsForGo();
    cNewsDB news;
    news.SetSilentMode(true);
    ASSERT_EQ(news.OpenNewsDatabase(desk->location, desk->serverText, desk->databaseName, natCapture), 0);
    const bool complete = testsupport::waitUntil([&] { return news.SearchIndex().complete(); }, kSearchWaitMs);
    testsupport::deskSays(QStringLiteral("complete ") + (complete ? "1" : "0"));
}

} // namespace
