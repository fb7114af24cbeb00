// The story list's refresh on both engines: searches, date ranges, categories, the archive rule,
// yielding and stopping a fill, and re-selection.
#include "StoryListFixture.h"
#include "ScriptedPrompter.h"
#include "WaitUntil.h"

#include "newsmodel/iNewsItem.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace storylisttest;

namespace {

QList<qint32> sorted(QList<qint32> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

class StoryListQueryTest : public StoryListTest
{
};

TEST_P(StoryListQueryTest, SearchesFindOnlyWhatTheyName)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    const qint32 docks = addStory(QStringLiteral("Fire in the docks"), 101, 1, {{"Body", "smoke"}});
    const qint32 council = addStory(QStringLiteral("Council vote"), 201, 2, {{"Body", "a fire alarm"}});
    addStory(QStringLiteral("Archived fire"), 900, 1);
    const qint32 literal = addStory(QStringLiteral("it's 100%_a\\b"), 100, 1);
    addStory(QStringLiteral("it's 100XYa\\b"), 100, 1);   // matches if % and _ were wildcards
    addStory(QStringLiteral("it's 100%_ab"), 100, 1);     // matches if the backslash escaped
    const qint32 budget = addStory(QStringLiteral("Budget"), 100, 1, {{"Author", "Jane Smith"}});
    const qint32 storm = addStory(QStringLiteral("Storm warning"), 100, 1);
    linkAudio(storm, 1, 9001);
    linkAudio(storm, 2, 9002);
    addMedia(9001, QStringLiteral("Storm audio"), 1);
    addMedia(9003, QStringLiteral("Fire crackle"), 1);
    const qint32 fireBulletin = addBulletin(QStringLiteral("Fire bulletin"), 1, 1);
    addBulletin(QStringLiteral("Morning"), 1, 1);
    bind();
    chooseDateRange(0);

    struct Case
    {
        const char *name;
        qint32 type;
        QString text;
        qint32 mask;
        QList<qint32> found;
    };
    const Case cases[] = {
        {"title and body, archive hidden", nitStory, "fire", 3, {docks, council}},
        {"title only", nitStory, "FIRE", 1, {docks}},
        {"quotes, wildcards and backslashes match only themselves", nitStory, "it's 100%_a\\b", 1, {literal}},
        {"author prefix", nitStory, "author:smith", 3, {budget}},
        {"media prefix", nitStory, "media:9002", 3, {storm}},
        {"media prefix matches whole numbers only", nitStory, "media:900", 3, {}},
        {"audio title", nitAudio, "fire", 1, {9003}},
        {"audio media prefix", nitAudio, "media:9001", 1, {9001}},
        {"bulletin title", nitBulletin, "fire", 1, {fireBulletin}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(list->SetCategory(c.type, 0, false));
        chooseSearchIn(c.mask);
        list->SetSearchText(c.text);
        EXPECT_EQ(sorted(rows()), sorted(c.found));
        EXPECT_EQ(list->NumberItems(), c.found.size());
        EXPECT_EQ(child<QWidget>("picNoItems")->isVisibleTo(list.get()), c.found.isEmpty());
    }
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

// As a journalist does it: click in Find, type, Enter, click the clear button, type again, Enter.
TEST_P(StoryListQueryTest, TheClearButtonLeavesTheBoxReadyForTheNextSearch)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    const qint32 fire = addStory(QStringLiteral("Fire in the docks"), 101, 1);
    const qint32 police = addStory(QStringLiteral("Police appeal"), 101, 1);
    const qint32 other = addStory(QStringLiteral("Council vote"), 101, 1);
    bind();
    chooseDateRange(0);
    show(nitStory);
    auto *box = child<QLineEdit>("txtBasicSearch");
    auto *clear = child<QToolButton>("cmdClearSearchFor");
    QApplication::setActiveWindow(list.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
    child<QWidget>("grdItems")->setFocus();
    EXPECT_EQ(box->text(), "<All Items>");
    EXPECT_EQ(sorted(rows()), sorted({fire, police, other}));

    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(box->hasFocus());
    EXPECT_EQ(box->text(), "");
    QTest::keyClicks(box, "fire");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(rows(), QList<qint32>{fire});

    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(box->text(), "");
    EXPECT_FALSE(box->font().italic());
    EXPECT_EQ(sorted(rows()), sorted({fire, police, other})) << "a cleared box lists everything";

    QTest::keyClicks(box, "police");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), "police");
    EXPECT_EQ(rows(), QList<qint32>{police});
    EXPECT_FALSE(child<QWidget>("picNoItems")->isVisibleTo(list.get()));

    // Focus elsewhere: the clear button shows the placeholder, and the box empties when entered again.
    child<QWidget>("grdItems")->setFocus();
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(box->text(), "<All Items>");
    EXPECT_TRUE(box->font().italic());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), "");
}

TEST_P(StoryListQueryTest, DateRangesCategoriesAndTheArchive)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    const qint32 recent = addStory(QStringLiteral("Recent"), 101, 1);
    const qint32 yesterday = addStory(QStringLiteral("Yesterday"), 200, 30);
    const qint32 old = addStory(QStringLiteral("Old"), 202, 100);
    const qint32 archived = addStory(QStringLiteral("Archived"), 900, 1);
    const qint32 b = addStory(QStringLiteral("b feature"), kTitleSorted, 200);
    const qint32 a = addStory(QStringLiteral("A feature"), kTitleSorted, 1.5);
    const qint32 c = addStory(QStringLiteral("C feature"), kTitleSorted, 3);
    bind();

    struct Case
    {
        const char *name;
        qint16 category;
        qint32 hours;
        QList<qint32> rows;   // in list order
    };
    const Case cases[] = {
        {"last 12 hours", 0, 12, {recent, a, c}},
        {"last 48 hours", 0, 48, {recent, a, c, yesterday}},
        {"all items", 0, 0, {recent, a, c, yesterday, old, b}},
        {"a parent lists its sub-categories", 200, 0, {yesterday, old}},
        {"a sub-category alone", 101, 0, {recent}},
        {"the archive lists archived stories", 900, 0, {archived}},
        {"title order ignores the date range", kTitleSorted, 12, {a, b, c}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        chooseDateRange(test.hours);
        show(nitStory, test.category);
        EXPECT_EQ(rows(), test.rows);
        EXPECT_EQ(child<QWidget>("lblWhenDesc")->isEnabled(), test.category != kTitleSorted);
        EXPECT_EQ(dateRange()->isEnabled(), test.category != kTitleSorted);
    }
}

TEST_P(StoryListQueryTest, FindDuringAFillStopsItAndKeepsTheRowsSoFar)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    for (int i = 0; i < 30; ++i)
        addStory(QStringLiteral("Story %1").arg(i), 100, 1 + i * 0.01);
    bind();
    chooseDateRange(0);
    auto *find = child<QToolButton>("hovFind");

    struct Case
    {
        const char *name;
        qint64 pauseEvery;
        int rowsFilled;
    };
    // The fill yields after its 1st, (N+1)th ... row once the rows on screen are read; a click queued
    // before it is seen at the first yield.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    const int screen = grid()->viewport()->height() / grid()->verticalHeader()->defaultSectionSize() + 1;
    ASSERT_GT(screen, 5);
    ASSERT_LT(screen, 25);
    const int firstYield = (screen + 3) / 5 * 5 + 1;   // the first 5n + 1 at or after the screen's rows
    const Case cases[] = {{"yields once the rows on screen are read", 5, firstYield},
                          {"never yields at 0", 0, 30},
                          {"never yields at 1", 1, 30},
                          {"a count beyond 16 bits still fills", 70000, 30},
                          {"a negative count never yields", -3, 30}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setPauseEvery(c.pauseEvery);
        bool clicked = false;
        QTimer::singleShot(0, find, [&] {
            clicked = true;
            find->click();
        });
        // A click that the fill never saw starts a refresh of its own afterwards.
        show(nitStory);
        ASSERT_TRUE(QTest::qWaitFor([&] { return clicked && find->text() == QStringLiteral("Find"); }, 20000));
        EXPECT_EQ(list->NumberItems(), c.rowsFilled);
        EXPECT_TRUE(grid()->isEnabled());
    }
}

TEST_P(StoryListQueryTest, BindingOrDeletingDuringAFillEndsItSafely)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    for (int i = 0; i < 20; ++i)
        addStory(QStringLiteral("Story %1").arg(i), 100, 1);
    setPauseEvery(3);
    bind();
    chooseDateRange(0);
    ASSERT_TRUE(list->SetCategory(nitStory, 0, false));

    // None bound while yielding: the old fill adds nothing more and leaves the list empty.
    auto *find = child<QToolButton>("hovFind");
    const auto filled = [&] { return QTest::qWaitFor([&] { return find->text() == QStringLiteral("Find"); }, 20000); };
    QTimer::singleShot(0, list.get(), [this] { list->SetNewsDatabase(nullptr); });
    list->UpdateDisplay();
    ASSERT_TRUE(filled());
    EXPECT_EQ(list->NumberItems(), 0);
    EXPECT_EQ(list->NewsDatabase(), nullptr);

    // The same database bound again while yielding: the list is emptied, not half filled.
    bind();
    QTimer::singleShot(0, list.get(), [this] { bind(); });
    list->UpdateDisplay();
    ASSERT_TRUE(filled());
    EXPECT_EQ(list->NumberItems(), 0);
    list->UpdateDisplay();
    ASSERT_TRUE(filled());
    EXPECT_EQ(list->NumberItems(), 20);

    // Deleted while yielding.
    uStoryList *raw = list.get();
    QTimer::singleShot(0, [this] { list.reset(); });
    raw->UpdateDisplay();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list == nullptr; }, 20000));
}

TEST_P(StoryListQueryTest, TheSelectedItemStaysSelectedAfterARefresh)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    const qint32 first = addStory(QStringLiteral("First"), 100, 1);
    const qint32 second = addStory(QStringLiteral("Second"), 100, 2);
    const qint32 third = addStory(QStringLiteral("Third"), 100, 3);
    bind();
    chooseDateRange(0);
    show(nitStory);
    ASSERT_EQ(rows(), (QList<qint32>{first, second, third}));
    setCurrentCell(1, 0);
    EXPECT_EQ(list->SelectedReference(), second);

    // Listed at another row: followed there.
    const qint32 newest = addStory(QStringLiteral("Newest"), 100, 0.5);
    list->UpdateDisplay();
    EXPECT_EQ(list->SelectedReference(), second);
    EXPECT_EQ(currentRow(), 2);

    // Gone: the same row number, within the list.
    ASSERT_TRUE(news.DeleteStory(second, false, false, true));
    EXPECT_EQ(rows(), (QList<qint32>{newest, first, third}));
    EXPECT_EQ(currentRow(), 2);
    EXPECT_EQ(list->SelectedReference(), third);
}

// A refill read in steps of a few rows, as a journalist sees it: the rows on screen stay until the new
// ones are written over them, the selected story stays selected and the top row stays at the top.
TEST_P(StoryListQueryTest, ARefillWritesOverTheRowsOnScreenAndKeepsTheSelectionAndTheTopRow)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    QList<qint32> stories;
    for (int i = 0; i < 60; ++i)
        stories << addStory(QStringLiteral("Story %1").arg(i), 100, 1 + i * 0.01);
    bind();
    chooseDateRange(0);
    show(nitStory);
    ASSERT_EQ(rows(), stories);
    // The grid lays out its scroll range once its window is up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid()->verticalScrollBar()->maximum() > 30; }, 20000));
    grid()->scrollTo(grid()->model()->index(30, 4), QAbstractItemView::PositionAtTop);
    const qint32 top = stories.at(grid()->rowAt(0));
    ASSERT_GT(grid()->rowAt(0), 20) << "the list is scrolled down";
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, rowPoint(rowOf(stories.at(40))));
    ASSERT_EQ(list->SelectedReference(), stories.at(40));

    const qint32 newest = addStory(QStringLiteral("Newest"), 100, 0.5);
    setPauseEvery(5);
    auto *find = child<QToolButton>("hovFind");
    const int bottom = grid()->rowAt(grid()->viewport()->height() - 1);
    QTest::mouseClick(find, Qt::LeftButton);
    // Under way: the rows down to the bottom of the screen are replaced in one go (once the list's reader
    // has given them), the rows below are still the old ones, the selected story and the top row are
    // where they were on screen.
    const QList<qint32> screen = QList<qint32>{newest} + stories.mid(0, bottom);
    ASSERT_TRUE(testsupport::waitUntil([&] { return rows().mid(0, bottom + 1) == screen; }, 20000));
    EXPECT_EQ(find->text(), QStringLiteral("Stop"));
    EXPECT_FALSE(child<QWidget>("picLoading")->isVisibleTo(list.get()));
    EXPECT_TRUE(grid()->isEnabled());
    EXPECT_EQ(list->NumberItems(), 60);
    EXPECT_EQ(rows().mid(0, bottom + 1), QList<qint32>{newest} + stories.mid(0, bottom));
    EXPECT_EQ(rows().at(59), stories.at(59));
    EXPECT_EQ(list->SelectedReference(), stories.at(40));
    EXPECT_EQ(rows().at(currentRow()), stories.at(40));
    EXPECT_EQ(rows().at(grid()->rowAt(0)), top);

    ASSERT_TRUE(QTest::qWaitFor([&] { return find->text() == QStringLiteral("Find"); }, 20000));
    EXPECT_EQ(rows(), QList<qint32>{newest} + stories);
    EXPECT_EQ(list->SelectedReference(), stories.at(40));
    EXPECT_EQ(rows().at(currentRow()), stories.at(40));
    EXPECT_EQ(rows().at(grid()->rowAt(0)), top) << "the top row stays at the top";

    // A shorter list: the rows beyond it go at the end, the selection stays on its story.
    ASSERT_TRUE(news.DeleteStory(stories.at(59), false, false, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find->text() == QStringLiteral("Find"); }, 20000));
    EXPECT_EQ(rows(), QList<qint32>{newest} + stories.mid(0, 59));
    EXPECT_EQ(list->SelectedReference(), stories.at(40));
}

// A double-click or Enter during a refill opens the row the user sees, and that row stays selected.
TEST_P(StoryListQueryTest, ADoubleClickDuringARefillOpensTheRowTheUserSees)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    QList<qint32> stories;
    for (int i = 0; i < 40; ++i)
        stories << addStory(QStringLiteral("Story %1").arg(i), 100, 1 + i * 0.01);
    bind();
    chooseDateRange(0);
    show(nitStory);
    QList<qint32> opened;
    QObject::connect(list.get(), &uStoryList::OpenItem,
                     [&](const std::shared_ptr<iNewsItem> &item) { opened << (item ? item->Reference() : 0); });
    const qint32 newest = addStory(QStringLiteral("Newest"), 100, 0.5);
    setPauseEvery(5);
    auto *find = child<QToolButton>("hovFind");
    QTest::mouseClick(find, Qt::LeftButton);
    ASSERT_EQ(find->text(), QStringLiteral("Stop"));

    // The rows on screen are the new ones once the list's reader has given them: row 1 the newest story,
    // row 8 the one that was row 7.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rows().at(0) == newest && rows().at(7) == stories.at(6); }, 20000));
    ASSERT_EQ(find->text(), QStringLiteral("Stop"));
    ASSERT_EQ(rows().at(0), newest);
    ASSERT_EQ(rows().at(7), stories.at(6));
    // A double-click as it comes: a click, then the second press.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, rowPoint(8));
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, rowPoint(8));
    EXPECT_EQ(opened, QList<qint32>{stories.at(6)});
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, rowPoint(3));
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_EQ(opened, (QList<qint32>{stories.at(6), stories.at(1)}));
    EXPECT_EQ(find->text(), QStringLiteral("Stop")) << "the refill was still under way";

    // The story chosen last stays selected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find->text() == QStringLiteral("Find"); }, 20000));
    EXPECT_EQ(rows(), QList<qint32>{newest} + stories);
    EXPECT_EQ(list->SelectedReference(), stories.at(1));
    EXPECT_EQ(currentRow(), 2);
}

// A change between the two date orders sorts the rows already listed where they are: at once, with
// the selection kept; a changed condition reads the rows again.
TEST_P(StoryListQueryTest, ASortTheRowsAllowIsDoneInTheList)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const std::shared_ptr<DirectoryUser> user = addUser();
    user->Preferences().SetStoriesListSortOrder(1);
    ASSERT_NO_FATAL_FAILURE(openList());
    // Created newest first: a, b, c; last modified newest first: c, a, b.
    const qint32 a = addStory(QStringLiteral("A"), 100, 1, {{"LastModified", hoursBefore(0.5)}});
    const qint32 b = addStory(QStringLiteral("B"), 100, 2, {{"LastModified", hoursBefore(2)}});
    const qint32 c = addStory(QStringLiteral("C"), 100, 3, {{"LastModified", hoursBefore(0.1)}});
    const qint32 old = addStory(QStringLiteral("Old"), 100, 30, {{"LastModified", hoursBefore(0.2)}});
    bind();
    chooseDateRange(12);
    show(nitStory);
    ASSERT_EQ(rows(), (QList<qint32>{a, b, c}));
    selectRow(rowOf(b));
    setPauseEvery(1000);
    auto *find = child<QToolButton>("hovFind");

    user->Preferences().SetStoriesListSortOrder(0);
    EXPECT_EQ(find->text(), QStringLiteral("Find")) << "sorted at once, not read again";
    EXPECT_EQ(rows(), (QList<qint32>{c, a, b}));
    EXPECT_EQ(list->SelectedReference(), b);
    EXPECT_EQ(currentRow(), 2);
    user->Preferences().SetStoriesListSortOrder(1);
    EXPECT_EQ(rows(), (QList<qint32>{a, b, c}));
    EXPECT_EQ(list->SelectedReference(), b);

    // Another date range is another set of rows: read again.
    chooseDateRange(48);
    QTest::mouseClick(find, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find->text() == QStringLiteral("Find"); }, 20000));
    EXPECT_EQ(rows(), (QList<qint32>{a, b, c, old}));
}

INSTANTIATE_TEST_SUITE_P(Engines, StoryListQueryTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
