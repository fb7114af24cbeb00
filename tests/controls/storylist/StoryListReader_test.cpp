// The story list's reading on a thread and a connection of its own, on both engines: a search that scans
// a large table long never holds the window, nor does listing every one of its stories or showing them in
// the other date order, a new search, a category or a clear during a read lists only its own rows, the
// empty-list message goes with the first row of the next list, the lists read so are those read at once,
// the reader's connection closes with the list, and a read's word of rows that was never taken leaves
// the next read its own.
#include "EventLoopWatchdog.h"
#include "StoryListFixture.h"
#include "WaitUntil.h"

#include "controls/storylist/StoryListQuery.h"
#include "controls/storylist/StoryListReader.h"
#include "platform/sql/DbDialect.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSet>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace storylisttest;

namespace {

// Two letters that no story holds: too short for the search index, so the search reads every story.
const QString kNoSuchWords = QStringLiteral("zq");

class StoryListReaderTest : public StoryListTest
{
protected:
    // Many stories in category 101 at once, each with a body of about a kilobyte that no search below
    // finds: a search of Title+Body scans them all, for longer than the window may ever wait.
    void addManyStories(int count)
    {
        const QVariant created = platform::DbDialect::bindValue(hoursBefore(2));
        const bool server = sql().engine() == platform::DbEngine::PostgreSQL;
        const QString statement = server
            ? QStringLiteral("INSERT INTO stories (guid, title, body, category, created, lastmodified, author) "
                             "SELECT 'bulk-' || i, 'Bulk story ' || i, repeat('plain words ', 90), 101, "
                             "CAST(? AS timestamp), CAST(? AS timestamp), 'Desk' FROM generate_series(1, ?) AS i")
            : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                             "INSERT INTO Stories (GUID, Title, Body, Category, Created, LastModified, Author) "
                             "SELECT 'bulk-' || i, 'Bulk story ' || i, replace(hex(zeroblob(540)), '00', 'plain '), "
                             "101, ?, ?, 'Desk' FROM n");
        const QVariantList values = server ? QVariantList{created, created, count} : QVariantList{count, created, created};
        ASSERT_TRUE(sql().executeNative(statement, values).has_value()) << sql().lastError().description.toStdString();
    }

    // The time the engine takes to give the whole result of a Title+Body search, read through the data
    // layer alone on a connection of its own.
    qint64 bareSearchMs(const QString &text)
    {
        StoryListQuery::Choice choice;
        choice.itemType = nitStory;
        choice.searchBoxText = text;
        choice.fieldMask = 3;
        choice.nowUtc = hoursBefore(0);
        const StoryListQuery query = StoryListQuery::build(choice);
        const auto statement = news.StoriesDisplayStatement(query.where, query.order, query.outerWhere, query.values());
        EXPECT_TRUE(statement.has_value());
        platform::DbConnection connection;
        EXPECT_TRUE(connection.open(statement->connectText));
        QElapsedTimer clock;
        clock.start();
        auto rs = connection.queryStreaming(statement->sql, statement->values);
        EXPECT_TRUE(rs.has_value());
        while (rs && !rs->eof())
            rs->moveNext();
        return clock.elapsed();
    }

    QToolButton *find() const { return child<QToolButton>("hovFind"); }
    bool reading() const { return find()->text() == QStringLiteral("Stop"); }
    bool waitForTheEnd() const { return testsupport::waitUntil([this] { return !reading(); }, 60000); }
    QLabel *noItems() const { return child<QLabel>("picNoItems"); }
    // Every cell's text, row by row: dates and media as the rows show them.
    QStringList cells() const
    {
        QStringList texts;
        const QAbstractItemModel *model = grid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                texts << model->index(row, column).data().toString();
        return texts;
    }

    // The clients' sessions on the news database, the test's own included: the autovacuum worker that the
    // bulk of stories brings is no session of the list's.
    qint64 serverSessions()
    {
        return scalar(sql(), QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                                            " AND backend_type = 'client backend'"))
            .toLongLong();
    }
    // What the server's sessions on the case's database are doing, for a failure's message.
    std::string serverSessionList()
    {
        return scalar(sql(), QStringLiteral("SELECT string_agg(pid || ' ' || coalesce(state, '') || ' '"
                                            " || left(coalesce(query, ''), 60), ' | ') FROM pg_stat_activity"
                                            " WHERE datname = current_database() AND backend_type = 'client backend'"))
            .toString()
            .toStdString();
    }
};

TEST_P(StoryListReaderTest, ASearchNeverHoldsTheWindowAndANewChoiceReplacesTheReadUnderWay)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // A user, whose preferences hold the date order: the created date first.
    const std::shared_ptr<DirectoryUser> user = addUser();
    user->Preferences().SetStoriesListSortOrder(1);
    ASSERT_NO_FATAL_FAILURE(openList());
    const bool server = GetParam() == testsupport::Engine::PostgreSQL;
    constexpr int kBulk = 60000;
    ASSERT_NO_FATAL_FAILURE(addManyStories(kBulk));
    const QList<qint32> needles = {addStory(QStringLiteral("Needle one"), 201, 1),
                                   addStory(QStringLiteral("Needle two"), 201, 1.5)};
    // The oldest story, the one changed last.
    const qint32 hay = addStory(QStringLiteral("Needle in the hay"), 101, 3, {{"LastModified", hoursBefore(0.1)}});
    // The search scans long enough that a window waiting for it would be seen to freeze.
    const qint64 scanMs = bareSearchMs(kNoSuchWords);
    ASSERT_GE(scanMs, 150) << "the fixture's scan is too quick to tell a frozen window";

    const QStringList namesBefore = QSqlDatabase::connectionNames();
    const qint64 sessionsBefore = server ? serverSessions() : 0;
    const std::string sessionsListedBefore = server ? serverSessionList() : std::string();
    setPauseEvery(250);
    bind();
    chooseDateRange(0);
    chooseSearchIn(3);
    ASSERT_TRUE(list->SetCategory(nitStory, 0, false));

    // A search that finds nothing: the window goes on turning while the whole table is scanned.
    {
        const testsupport::EventLoopWatchdog watchdog(std::chrono::seconds(60));
        list->SetSearchText(kNoSuchWords);
        EXPECT_TRUE(reading());
        ASSERT_TRUE(waitForTheEnd());
        EXPECT_LT(watchdog.longestPause().count(), qMax<qint64>(100, scanMs / 2)) << "scan " << scanMs << " ms";
    }
    EXPECT_EQ(list->NumberItems(), 0);
    EXPECT_TRUE(noItems()->isVisibleTo(list.get()));
    EXPECT_EQ(QSqlDatabase::connectionNames().size(), namesBefore.size() + 1) << "the reader's own connection";
    if (server) {
        EXPECT_EQ(serverSessions(), sessionsBefore + 1) << serverSessionList();
    }

    // Each new choice made while the slow search is read lists only its own rows.
    struct Case
    {
        const char *name;
        QString reading;   // the search read when the choice is made (all stories, or none found)
        std::function<void()> choose;
        QList<qint32> listed;
    };
    const Case cases[] = {
        {"a new search", kNoSuchWords, [&] { list->SetSearchText(QStringLiteral("needle")); },
         QList<qint32>{needles} << hay},
        {"a category clicked", QString(),
         [&] { QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, nodePoint(QStringLiteral("s201"))); }, needles},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(list->SetCategory(nitStory, 0, false));
        list->SetSearchText(c.reading);
        ASSERT_TRUE(reading());
        c.choose();
        ASSERT_TRUE(waitForTheEnd());
        EXPECT_EQ(rows(), c.listed);
        EXPECT_FALSE(noItems()->isVisibleTo(list.get()));
    }

    // A clear while the search is read lists everything; the empty list's message goes with its first
    // row, while the rest are still read.
    ASSERT_TRUE(list->SetCategory(nitStory, 0, false));
    list->SetSearchText(kNoSuchWords);
    ASSERT_TRUE(waitForTheEnd());
    ASSERT_TRUE(noItems()->isVisibleTo(list.get()));
    list->SetSearchText(kNoSuchWords);
    ASSERT_TRUE(reading());
    // Every story listed: the window goes on turning while the rows go into the grid (a list put in
    // at once would hold it for the whole fill).
    {
        const testsupport::EventLoopWatchdog watchdog(std::chrono::seconds(60));
        QElapsedTimer fill;
        fill.start();
        QTest::mouseClick(child<QToolButton>("cmdClearSearchFor"), Qt::LeftButton);
        const qint64 clickMs = fill.elapsed();
        ASSERT_TRUE(testsupport::waitUntil([this] { return list->NumberItems() > 0; }, 60000));
        EXPECT_TRUE(reading()) << "the first rows are in the grid before the rest are read";
        EXPECT_FALSE(noItems()->isVisibleTo(list.get()));
        ASSERT_TRUE(waitForTheEnd());
        const qint64 fillMs = fill.elapsed();
        EXPECT_LT(qMax(clickMs, qint64(watchdog.longestPause().count())), qMax<qint64>(100, fillMs / 3))
            << "fill " << fillMs << " ms";
    }
    EXPECT_EQ(list->NumberItems(), kBulk + 3);
    EXPECT_FALSE(noItems()->isVisibleTo(list.get()));
    EXPECT_EQ(rows().first(), needles.first());

    // The other date order of the whole list: shown without holding the window either.
    {
        const testsupport::EventLoopWatchdog watchdog(std::chrono::seconds(60));
        QElapsedTimer sort;
        sort.start();
        user->Preferences().SetStoriesListSortOrder(0);
        // What the order's change does before it returns holds the window as much as a step does.
        const qint64 changeMs = sort.elapsed();
        // The window's next turn comes while the rows are still read, not after the whole sort.
        const auto turnedWhileRead = std::make_shared<std::optional<bool>>();
        QTimer::singleShot(0, list.get(), [this, turnedWhileRead] { *turnedWhileRead = reading(); });
        ASSERT_TRUE(waitForTheEnd());
        const qint64 sortMs = sort.elapsed();
        EXPECT_EQ(*turnedWhileRead, std::optional<bool>(true));
        // A busy machine lengthens any one turn; a sort put in at once would still hold it throughout.
        EXPECT_LT(qMax(changeMs, qint64(watchdog.longestPause().count())), qMax<qint64>(100, sortMs / 2))
            << "sort " << sortMs << " ms";
    }
    EXPECT_EQ(list->NumberItems(), kBulk + 3);
    EXPECT_EQ(rows().mid(0, 3), (QList<qint32>{hay} + needles)) << "the story changed last comes first";

    // The reader's connection goes with the list: closed on the reader's thread, which the list's end waits
    // for a moment at most.
    list.reset();
    EXPECT_TRUE(testsupport::waitUntil([&] { return QSqlDatabase::connectionNames() == namesBefore; }, 60000))
        << QSqlDatabase::connectionNames().join(QLatin1Char(' ')).toStdString();
    if (server) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return serverSessions() == sessionsBefore; }, 60000))
            << "before " << sessionsListedBefore << "; now " << serverSessionList();
    }
}

// Every item type lists through the reader exactly what it lists when read at once.
TEST_P(StoryListReaderTest, TheReaderListsWhatTheListReadAtOnceLists)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    for (int i = 0; i < 12; ++i)
        addStory(QStringLiteral("Story %1").arg(i), i % 2 ? 101 : 201, 1 + i * 0.1,
                 {{"Author", QStringLiteral("Desk %1").arg(i)}, {"LastModified", hoursBefore(0.5 + i)}});
    for (int i = 0; i < 5; ++i)
        addBulletin(QStringLiteral("Bulletin %1").arg(i), 0, 1 + i * 0.1);
    for (int i = 0; i < 4; ++i)
        ASSERT_NO_FATAL_FAILURE(addMedia(9001 + i, QStringLiteral("Audio %1").arg(i), 1));
    bind();
    chooseDateRange(0);
    for (const qint32 type : {nitStory, nitAudio, nitBulletin}) {
        SCOPED_TRACE(type);
        setPauseEvery(0);
        ASSERT_NO_FATAL_FAILURE(show(type));
        const QList<qint32> atOnce = rows();
        const QStringList atOnceCells = cells();
        ASSERT_FALSE(atOnce.isEmpty());
        setPauseEvery(2);
        list->UpdateDisplay();
        ASSERT_TRUE(testsupport::waitUntil([this] { return child<QToolButton>("hovFind")->text() == QStringLiteral("Find"); },
                                           20000));
        EXPECT_EQ(rows(), atOnce);
        EXPECT_EQ(cells(), atOnceCells);
    }
}

TEST_P(StoryListReaderTest, ARowsWordNeverTakenLeavesTheNextReadItsOwn)
{
    OPEN_NEWS_WITH_PLAYOUT();
    for (int i = 0; i < 3; ++i)
        addStory(QStringLiteral("Story %1").arg(i), 101, 1 + i * 0.1);
    StoryListQuery::Choice choice;
    choice.itemType = nitStory;
    choice.nowUtc = hoursBefore(0);
    const StoryListQuery query = StoryListQuery::build(choice);
    const auto statement = news.StoriesDisplayStatement(query.where, query.order, query.outerWhere, query.values());
    ASSERT_TRUE(statement.has_value());

    StoryListReader reader;
    int said = 0;
    bool taking = false;
    size_t rowsTaken = 0;
    bool ended = false;
    std::optional<platform::DbError> error;
    QObject::connect(&reader, &StoryListReader::rowsReady, &reader, [&] {
        ++said;
        if (!taking)
            return;
        StoryListReader::Taken taken = reader.take();
        for (const std::vector<StoryListRecord> &batch : taken.batches)
            rowsTaken += batch.size();
        ended = ended || taken.ended;
        if (taken.error)
            error = taken.error;
    });
    // The first read's word reaches a list that no longer fills (it was unbound meanwhile): nothing
    // takes it, and the read is cancelled.
    reader.start(statement->connectText, statement->sql, statement->values);
    ASSERT_TRUE(testsupport::waitUntil([&] { return said >= 1; }, 20000));
    reader.cancel();

    // The next read is said and taken whole.
    taking = true;
    reader.start(statement->connectText, statement->sql, statement->values);
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended; }, 20000)) << "words said: " << said;
    EXPECT_FALSE(error.has_value());
    // Every story: the three and those the fixture's database starts with.
    EXPECT_EQ(rowsTaken, size_t(scalar(sql(), QStringLiteral("SELECT count(*) FROM Stories")).toLongLong()));
    EXPECT_GE(rowsTaken, 3u);
}

// The window gives the batches it has taken back to the reader, which fills them again: every row still
// comes once, with its own values, over many batches and two reads.
TEST_P(StoryListReaderTest, BatchesGivenBackAreFilledAgainWithTheirNextRowsOnly)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(addManyStories(3000));
    StoryListQuery::Choice choice;
    choice.itemType = nitStory;
    choice.searchBoxText = QStringLiteral("Bulk");
    choice.fieldMask = 1;
    choice.nowUtc = hoursBefore(0);
    const StoryListQuery query = StoryListQuery::build(choice);
    const auto statement = news.StoriesDisplayStatement(query.where, query.order, query.outerWhere, query.values());
    ASSERT_TRUE(statement.has_value());

    StoryListReader reader;
    for (int read = 0; read < 2; ++read) {
        SCOPED_TRACE(read);
        QList<qint32> references;
        QStringList titles;
        StoryListReader::Batches spent;
        size_t batches = 0;
        bool ended = false;
        const QMetaObject::Connection taking = QObject::connect(&reader, &StoryListReader::rowsReady, &reader, [&] {
            StoryListReader::Taken taken = reader.take(std::exchange(spent, {}));
            for (std::vector<StoryListRecord> &batch : taken.batches) {
                ++batches;
                for (const StoryListRecord &record : batch) {
                    references << record.reference;
                    titles << record.title;
                }
                spent.push_back(std::move(batch));
            }
            ended = ended || taken.ended;
        });
        reader.start(statement->connectText, statement->sql, statement->values);
        ASSERT_TRUE(testsupport::waitUntil([&] { return ended; }, 60000));
        QObject::disconnect(taking);

        ASSERT_EQ(references.size(), 3000);
        EXPECT_GT(batches, 10u);
        QSet<qint32> once(references.begin(), references.end());
        EXPECT_EQ(once.size(), references.size()) << "a row came twice";
        // Each row's values are its own: the stories were numbered in the order they were filed.
        const qint32 offset = references.first() - titles.first().mid(11).toInt();
        for (qsizetype i = 0; i < titles.size(); ++i) {
            ASSERT_TRUE(titles.at(i).startsWith(QStringLiteral("Bulk story "))) << titles.at(i).toStdString();
            ASSERT_EQ(references.at(i) - titles.at(i).mid(11).toInt(), offset) << "at row " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StoryListReaderTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
