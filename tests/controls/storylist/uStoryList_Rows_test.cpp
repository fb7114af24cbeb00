// What the story list's rows show (with a pinned clock and locale), and how the list follows saves,
// deletions and items filed by another program.
#include "StoryListFixture.h"

#include "common/ColourValue.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>

#include <cstdlib>
#include <ctime>

using namespace storylisttest;

namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);   // a Tuesday

class StoryListRowsTest : public StoryListTest
{
protected:
    void SetUp() override
    {
        StoryListTest::SetUp();
        // Local time is UTC and the names English, so that the cells read the same everywhere.
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    qint32 addStoryAt(const QString &title, qint16 category, const QDateTime &created, const QVariantMap &more = {})
    {
        QVariantMap row = more;
        row.insert(QStringLiteral("Created"), created);
        row.insert(QStringLiteral("LastModified"), created);
        return addStory(title, category, 0, row);
    }

    void pinClock()
    {
        list->SetClock([] { return kNow; });
    }
};

TEST_P(StoryListRowsTest, CellsShowDatesMediaIconsAndColours)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    pinClock();
    news.Settings()->SetCaptureAudioRangeStart(9000);
    news.Settings()->SetCaptureAudioRangeEnd(9099);
    const qint32 today = addStoryAt(QStringLiteral("fire IN the DOCKS"), 100, kNow.addSecs(-2 * 3600));
    const qint32 threeDays = addStoryAt(QStringLiteral("Three days"), 100, QDateTime(QDate(2026, 3, 7), QTime(9, 30), Qt::UTC),
                                        {{"Flags", 1}, {"Priority", 1}});
    const qint32 monthAgo = addStoryAt(QStringLiteral("Month"), 200, QDateTime(QDate(2026, 2, 8), QTime(8, 15), Qt::UTC),
                                       {{"Priority", 2}, {"Author", "Jane"}, {"Used", "7 8 W"}});
    const qint32 tomorrow = addStoryAt(QStringLiteral("Tomorrow"), 100, kNow.addSecs(22 * 3600));
    linkAudio(today, 1, 9001);
    linkAudio(threeDays, 1, 9101);
    linkAudio(threeDays, 2, 9102);
    linkAudio(threeDays, 3, 9103);
    bind();
    chooseDateRange(0);
    show(nitStory);
    ASSERT_EQ(rows(), (QList<qint32>{tomorrow, today, threeDays, monthAgo}));

    struct Case
    {
        const char *name;
        int row;
        QString date;
        QString title;
        QString media;
        bool yellowMedia;
    };
    const Case cases[] = {
        {"future: weekday", 1, "Wed 10:00", "Tomorrow", "", false},
        {"today: time only, proper case", 2, "10:00", "Fire In The Docks", "9001", true},
        {"three days back: weekday", 3, "Sat 09:30", "Three Days", "3 carts", false},
        {"a month back: day and month", 4, "08/02 08:15", "Month", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(c.row, 2), c.date);
        EXPECT_EQ(text(c.row, 4), c.title);
        EXPECT_EQ(text(c.row, 8), c.media);
        // Yellow marks the capture range; otherwise the media cell takes the row's colour.
        EXPECT_EQ(item(c.row, 8)->background().color(),
                  c.yellowMedia ? QColor(Qt::yellow) : item(c.row, 4)->background().color());
        // The read display works from the date kept beside its text.
        EXPECT_TRUE(item(c.row, 9)->data(Qt::UserRole).toDateTime().isValid());
    }
    EXPECT_EQ(text(4, 5), QStringLiteral("Jane"));
    EXPECT_EQ(text(4, 7), QStringLiteral("7 8 W"));
    EXPECT_EQ(item(2, 9)->data(Qt::UserRole).toDateTime(), kNow.addSecs(-2 * 3600));

    // Colours: no user (no category colours): priority 2 gives yellow, priority 1 the window colour,
    // none and a back colour of 0 the window colour.
    const QColor window = ColourFromValue(qint32(0x80000005), list->palette());
    EXPECT_EQ(item(4, 4)->background().color(), QColor(Qt::yellow));
    EXPECT_EQ(item(3, 4)->background().color(), window);
    EXPECT_EQ(item(2, 4)->background().color(), window);

    // The lock image for a locked story, the page image otherwise (category 100 has no icon of its own).
    const QImage lock = list->style()->standardIcon(QStyle::SP_DialogNoButton).pixmap(16).toImage();
    EXPECT_EQ(item(3, 1)->icon().pixmap(16).toImage(), lock);
    EXPECT_NE(item(2, 1)->icon().pixmap(16).toImage(), lock);
}

TEST_P(StoryListRowsTest, CategoryColoursAndPrioritiesWithAUser)
{
    OPEN_NEWS_WITH_PLAYOUT();
    addUser();
    ASSERT_NO_FATAL_FAILURE(openList());
    pinClock();
    const qint32 flash = addStoryAt(QStringLiteral("Flash"), 100, kNow.addSecs(-60), {{"Priority", 3}});
    const qint32 normal = addStoryAt(QStringLiteral("Normal"), 100, kNow.addSecs(-120), {{"Priority", 1}});
    bind();
    chooseDateRange(0);
    show(nitStory);
    ASSERT_EQ(rows(), (QList<qint32>{flash, normal}));
    EXPECT_EQ(item(1, 4)->background().color(), QColor(Qt::red));        // priority 3 wins
    EXPECT_EQ(item(2, 4)->background().color(), QColor(Qt::green));      // category 100's colour
    // Both unread and newer than the read window: bold, the media cell never.
    EXPECT_TRUE(item(1, 4)->font().bold());
    EXPECT_FALSE(item(1, 8)->font().bold());

    list->CurrentUser()->MarkStoryRead(flash);
    list->UpdateStoriesReadDisplay();
    EXPECT_FALSE(item(1, 4)->font().bold());
    EXPECT_TRUE(item(2, 4)->font().bold());
}

TEST_P(StoryListRowsTest, DoubleHeightRowsCarryTheFullDate)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    pinClock();
    const qint32 story = addStoryAt(QStringLiteral("Three days"), 100, QDateTime(QDate(2026, 3, 7), QTime(9, 30), Qt::UTC));
    bind();
    chooseDateRange(0);
    list->SetDoubleHeightRows(true);
    show(nitStory);
    EXPECT_EQ(text(1, 4), QStringLiteral("Three Days\nSat 07 Mar 09:30"));
    const int single = grid()->verticalHeader()->defaultSectionSize();
    EXPECT_EQ(grid()->rowHeight(0), 2 * single);

    // Still twice as high after the row is rewritten by a save.
    std::shared_ptr<cNewsStory> saved = news.GetStory(story);
    saved->SetTitle(QStringLiteral("Renamed"));
    ASSERT_TRUE(news.SaveStory(saved.get(), false));
    EXPECT_EQ(grid()->rowHeight(0), 2 * single);
    EXPECT_TRUE(text(1, 4).startsWith(QStringLiteral("Renamed\n")));
}

TEST_P(StoryListRowsTest, SavesAndDeletionsKeepTheListCurrent)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    const qint32 first = addStory(QStringLiteral("First"), 100, 1);
    const qint32 second = addStory(QStringLiteral("Second"), 100, 2);
    bind();
    chooseDateRange(0);
    show(nitStory);
    grid()->setCurrentCell(1, 0);

    // A listed story is rewritten in place, the selection kept.
    std::shared_ptr<cNewsStory> story = news.GetStory(second);
    story->SetTitle(QStringLiteral("second, edited"));
    ASSERT_TRUE(news.SaveStory(story.get(), false));
    EXPECT_EQ(text(2, 4), QStringLiteral("Second, Edited"));
    EXPECT_EQ(list->SelectedReference(), second);

    // A new one rebuilds the list.
    std::shared_ptr<cNewsStory> fresh = news.GetNewStory();
    fresh->SetTitle(QStringLiteral("Fresh"));
    fresh->SetCategory(100);
    ASSERT_TRUE(news.SaveStory(fresh.get(), false));
    EXPECT_EQ(rows(), (QList<qint32>{fresh->Reference(), first, second}));

    // A listed story deleted: rebuilt.
    ASSERT_TRUE(news.DeleteStory(first, false, false, true));
    EXPECT_EQ(rows(), (QList<qint32>{fresh->Reference(), second}));

    // With UpdateOnItemChange off nothing follows.
    list->SetUpdateOnItemChange(false);
    ASSERT_TRUE(news.DeleteStory(second, false, false, true));
    EXPECT_EQ(rows(), (QList<qint32>{fresh->Reference(), second}));
}

TEST_P(StoryListRowsTest, TheTimerFindsAStoryFiledByAnotherProgram)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    addStory(QStringLiteral("Old news"), 100, 1);
    bind();
    chooseDateRange(0);
    show(nitStory);
    ASSERT_EQ(list->NumberItems(), 1);

    // Another program: its own database object and connection on the same database.
    cNewsDB other;
    other.SetSilentMode(true);
    {
        newsdbtest::InputBoxAnswerer answerer;
        ASSERT_EQ(other.OpenNewsDatabase(location, newsDb.serverText(), newsDb.name(), natCapture), 0);
    }
    std::shared_ptr<cNewsStory> filed = other.GetNewStory();
    filed->SetTitle(QStringLiteral("Filed elsewhere"));
    filed->SetCategory(100);
    ASSERT_TRUE(other.SaveStory(filed.get(), false));

    int reports = 0;
    bool newStories = false;
    QObject::connect(list.get(), &uStoryList::NewContentAvailable, [&](bool &stories, bool &, bool &) {
        ++reports;
        newStories = stories;
    });
    list->SetAutoUpdateInterval(0.05f);
    list->SetAutoUpdate(true);
    QElapsedTimer waited;
    waited.start();
    while (reports < 2 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(reports, 2);
    EXPECT_TRUE(newStories);
    EXPECT_EQ(list->NumberItems(), 2);
    EXPECT_EQ(text(1, 4), QStringLiteral("Filed Elsewhere"));
    other.CloseNewsDatabase();
}

INSTANTIATE_TEST_SUITE_P(Engines, StoryListRowsTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
