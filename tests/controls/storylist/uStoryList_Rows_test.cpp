// What the story list's rows show (with a pinned clock and locale), and how the list follows saves,
// deletions and items filed by another program.
#include "DeskProcess.h"
#include "StoryListFixture.h"
#include "WaitUntil.h"

#include "common/ColourValue.h"
#include "common/GeneralFunctions.h"
#include "controls/storylist/LockPicture.h"
#include "platform/font/FontStyle.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"

#include <QHeaderView>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

#include <cstdlib>
#include <ctime>

using namespace storylisttest;

namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);   // a Tuesday

class StoryListRowsTest : public StoryListUtcTest
{
protected:
    void SetUp() override
    {
        StoryListUtcTest::SetUp();
        // The names English too, so that the cells read the same everywhere.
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
    const QImage lock = lockPicture().pixmap(16).toImage();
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

// WCAG 2 contrast ratio of two colours.
double contrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Highlight words are readable on every row colour (at least 4.5:1 against the row's back colour, as the
// delegate draws them from the row's brushes), the red Flash row included, and mark the title by more
// than colour. A bold title is cut for the bold font, so the view never cuts it again.
TEST_P(StoryListRowsTest, HighlightsStayReadableAndBoldTitlesFitTheirFont)
{
    OPEN_NEWS_WITH_PLAYOUT();
    addUser()->Preferences().SetCategoryColours(true);
    ASSERT_NO_FATAL_FAILURE(openList());
    pinClock();
    // Beside the database's own categories and priorities, the colours rows are often given: the RSS
    // orange, greens, yellow, red, a mid grey, dark blue and black.
    const qint32 extraColours[] = {0x0080FF, 0x00A5FF, 0x00C000, 0x00FF00, 0x00FFFF, 0x0000FF, 0x808080, 0x800000, 0};
    qint16 number = 400;
    for (const qint32 colour : extraColours) {
        platform::CategoryItem category;
        category.SetItemNumber(number++);
        category.SetDescription(QStringLiteral("Colour %1").arg(colour, 6, 16, QLatin1Char('0')));
        category.SetBackColour(colour);
        category.SetForeColour(platform::CategoryItem::SystemWindowText);
        ASSERT_TRUE(SaveDirectoryTableADO(&sql(), QStringLiteral("StoryCategories"), category.ItemNumber(), &category,
                                          true, false, false));
    }
    news.UpdateCategoryTree();
    // Unread: within the read window.
    const QString longTitle = QStringLiteral("Fire Crews Called To A Blaze At The Harbour Warehouse Overnight As "
                                             "Smoke Drifts Across The City Centre And The Ring Road Is Closed "
                                             "In Both Directions Until The Morning Rush Hour");
    const qint32 plain = addStoryAt(longTitle, 100, kNow.addSecs(-30), {{"Priority", 1}});
    QList<qint32> highlighted;
    int minute = 1;
    for (const qint16 category : news.StoryCategories()->ItemNumbers()) {
        if (category > 0 && category != dscArchive)
            highlighted << addStoryAt(QStringLiteral("Category %1").arg(category), category,
                                      kNow.addSecs(-60 * minute++), {{"Priority", 1}, {"HasHighlightWords", 1}});
    }
    for (const qint16 priority : news.StoryPriorities()->ItemNumbers()) {
        if (priority > 0)
            highlighted << addStoryAt(QStringLiteral("Priority %1").arg(priority), 100, kNow.addSecs(-60 * minute++),
                                      {{"Priority", priority}, {"HasHighlightWords", 1}});
    }
    bind();
    chooseDateRange(0);
    show(nitStory);
    ASSERT_EQ(list->NumberItems(), highlighted.size() + 1);
    ASSERT_EQ(ColourFromValue(news.Settings()->StoryHighlightFont()->TextColour(), list->palette()), QColor(Qt::red));

    QSet<QRgb> backs;
    for (const qint32 story : std::as_const(highlighted)) {
        const int row = rowOf(story);
        SCOPED_TRACE(text(row, 4).toStdString());
        const QColor back = item(row, 4)->background().color();
        backs << back.rgb();
        for (int column : {0, 2, 4, 5})
            EXPECT_GE(contrastRatio(item(row, column)->foreground().color(), item(row, column)->background().color()), 4.5)
                << column << " " << qPrintable(item(row, column)->foreground().color().name()) << " on "
                << qPrintable(back.name());
        // Not by colour alone: the title is underlined (the plain row's is not).
        EXPECT_TRUE(item(row, 4)->font().underline());
        EXPECT_FALSE(item(row, 2)->font().underline());
    }
    EXPECT_GE(backs.size(), 8) << "rows of many colours were drawn";
    const int plainRow = rowOf(plain);
    EXPECT_FALSE(item(plainRow, 4)->font().underline());
    // On the window's white the highlight is still a red, only as dark as it must be to be read.
    const QColor window = ColourFromValue(platform::CategoryItem::SystemWindow, list->palette());
    for (const qint32 story : std::as_const(highlighted)) {
        if (item(rowOf(story), 4)->background().color() == window) {
            const QColor fore = item(rowOf(story), 4)->foreground().color();
            EXPECT_EQ(fore.hue(), 0) << qPrintable(fore.name());
            EXPECT_GT(fore.red(), 150) << qPrintable(fore.name());
        }
    }

    // The unread long title is drawn bold: it fits the column less 120 twips in bold, cut after a word.
    const int width = grid()->columnWidth(4) - qRound(120.0 * list->logicalDpiX() / 1440);
    const QFont drawn = item(plainRow, 4)->font();
    ASSERT_TRUE(drawn.bold());
    const QString shown = text(plainRow, 4);
    ASSERT_LT(shown.size(), longTitle.size()) << "the title is long enough to be cut";
    EXPECT_LE(QFontMetrics(drawn).horizontalAdvance(shown), width) << shown.toStdString();
    EXPECT_TRUE(longTitle.startsWith(shown));
    EXPECT_EQ(longTitle.at(shown.size()), QLatin1Char(' '));
    // Read, it is drawn in the normal font and cut for that font: never shorter than in bold.
    list->CurrentUser()->MarkStoryRead(plain);
    list->UpdateStoriesReadDisplay();
    ASSERT_FALSE(item(plainRow, 4)->font().bold());
    EXPECT_LE(QFontMetrics(item(plainRow, 4)->font()).horizontalAdvance(text(plainRow, 4)), width);
    EXPECT_GE(text(plainRow, 4).size(), shown.size());
}

// Every colour a first-start database gives a row reads at 4.5:1 or better (WCAG 2 AA): each category's
// and priority's back colour with the row's text, with the highlight words' colour, with the media cell
// (on the row's colour and on the capture range's yellow), and a selected row in the grid and the tree,
// in and out of focus. The Flash red once took white text (4.0:1) and the Twitter blue's media cell
// the window's black (2.4:1).
TEST_P(StoryListRowsTest, EveryDefaultRowColourReadsAtLeastAA)
{
    OPEN_NEWS_WITH_PLAYOUT();
    addUser()->Preferences().SetCategoryColours(true);
    ASSERT_NO_FATAL_FAILURE(openList());
    pinClock();
    news.Settings()->SetCaptureAudioRangeStart(9000);
    news.Settings()->SetCaptureAudioRangeEnd(9099);
    ASSERT_EQ(news.StoryPriorities()->ItemNumbers(), (std::vector<qint16>{0, 1, 2, 3}))
        << "the first start's priorities: Normal, Important, Flash";
    // Each category (none included) at each priority (none included): a plain story with a cart outside
    // the capture range, and a story with highlight words and a cart inside it.
    struct Row
    {
        qint32 story;
        qint16 category;
        qint16 priority;
        bool highlight;
    };
    QList<Row> stories;
    int minute = 1;
    for (const qint16 category : news.StoryCategories()->ItemNumbers()) {
        if (category == dscArchive)
            continue;   // the archive is not listed with the rest
        for (const qint16 priority : {0, 1, 2, 3}) {
            for (const bool highlight : {false, true}) {
                const qint32 story = addStoryAt(QStringLiteral("Story"), category, kNow.addSecs(-60 * minute++),
                                                {{"Priority", priority}, {"HasHighlightWords", highlight ? 1 : 0}});
                linkAudio(story, 1, highlight ? 9001 : 9101);
                stories << Row{story, category, priority, highlight};
            }
        }
    }
    bind();
    chooseDateRange(0);
    show(nitStory);
    ASSERT_EQ(list->NumberItems(), stories.size());

    // Each pair that does not read, once, with the first row that drew it.
    QMap<QString, QString> unreadable;
    const auto check = [&](const QColor &fore, const QColor &back, const QString &what) {
        const QString pair = fore.name() + QStringLiteral(" on ") + back.name();
        if (contrastRatio(fore, back) < 4.5 && !unreadable.contains(pair))
            unreadable.insert(pair, what + QStringLiteral(" (") + QString::number(contrastRatio(fore, back), 'f', 2) + QStringLiteral(":1)"));
    };
    const auto checkRow = [&](int row, const QString &what) {
        for (int column = 0; column <= 8; ++column)
            check(item(row, column)->foreground().color(), item(row, column)->background().color(),
                  what + QStringLiteral(", column ") + QString::number(column));
    };
    QSet<QRgb> backs;
    for (const Row &story : std::as_const(stories)) {
        const int row = rowOf(story.story);
        ASSERT_GT(row, 0);
        const QString what = QStringLiteral("category %1, priority %2%3")
                                 .arg(story.category)
                                 .arg(story.priority)
                                 .arg(story.highlight ? QStringLiteral(", highlight words") : QString());
        backs << item(row, 4)->background().color().rgb();
        checkRow(row, what);
        EXPECT_EQ(item(row, 8)->background().color(),
                  story.highlight ? QColor(Qt::yellow) : item(row, 4)->background().color()) << what.toStdString();
    }
    // The window's white, the greens, the wire feeds' white, Twitter's blue, the RSS orange, the
    // Important yellow and the Flash red.
    for (const QColor colour : {QColor(Qt::green), QColor(Qt::blue), QColor(255, 128, 0), QColor(Qt::yellow), QColor(Qt::red),
                                ColourFromValue(platform::CategoryItem::SystemWindow, list->palette())})
        EXPECT_TRUE(backs.contains(colour.rgb())) << colour.name().toStdString() << " was drawn";

    // A station's own colours stay as it set them: only the text chosen for them is the list's.
    EXPECT_EQ(news.StoryPriorities()->FindItem(3)->BackColour(), 255);

    // The selected row, and the selected category, with the focus and without.
    for (const QWidget *view : {static_cast<QWidget *>(grid()), static_cast<QWidget *>(tree())}) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            check(view->palette().color(group, QPalette::HighlightedText), view->palette().color(group, QPalette::Highlight),
                  view->objectName() + (group == QPalette::Active ? QStringLiteral(" selected") : QStringLiteral(" selected, unfocused")));
    }

    // Audio rows take their category's colour too.
    ASSERT_NO_FATAL_FAILURE(addMedia(9301, QStringLiteral("Audio"), 1));
    show(nitAudio);
    const int audioRow = rowOf(9301);
    ASSERT_GT(audioRow, 0);
    checkRow(audioRow, QStringLiteral("news audio"));

    QStringList found;
    for (auto it = unreadable.cbegin(); it != unreadable.cend(); ++it)
        found << it.key() + QStringLiteral(": ") + it.value();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The list draws its cells itself, from texts laid out once: what it draws is, pixel for pixel, what the
// style draws for the same rows (colours, bold and underlined titles, texts cut at their end, scripts
// drawn in other fonts, empty cells, pictures, the selected row and the current cell), and stays so once
// the columns are narrowed, a row is read or written anew, or the rows are of double height.
TEST_P(StoryListRowsTest, CellsAreDrawnAsTheStyleDrawsThem)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const std::shared_ptr<DirectoryUser> user = addUser();
    user->Preferences().SetCategoryColours(true);
    ASSERT_NO_FATAL_FAILURE(openList());
    pinClock();
    list->SetShowAuthors(true);
    list->SetShowApprovedBy(true);
    list->SetShowUsed(true);
    news.Settings()->SetCaptureAudioRangeStart(9000);
    news.Settings()->SetCaptureAudioRangeEnd(9099);
    struct Row
    {
        const char *name;
        QString title;
        qint16 category;
        QVariantMap more;
    };
    const QString longText = QStringLiteral("A Very Long Name Of A Desk That No Column Is Wide Enough To Show Whole");
    const Row rowsShown[] = {
        {"read, plain", QStringLiteral("council meets"), 100, {{"Priority", 1}}},
        {"unread, bold", QStringLiteral("fire in the docks"), 100, {{"Priority", 2}}},
        {"highlight words, underlined", QStringLiteral("highlighted"), 200, {{"Priority", 1}, {"HasHighlightWords", 1}}},
        {"flash", QStringLiteral("flash news"), 100, {{"Priority", 3}, {"Author", longText}}},
        {"locked, picture", QStringLiteral("locked story"), 100, {{"Flags", 1}, {"ApprovedBy", longText}}},
        {"long title", QStringLiteral("Fire Crews Called To A Blaze At The Harbour Warehouse Overnight As Smoke Drifts "
                                      "Across The City Centre"), 100, {{"Used", longText}}},
        {"other scripts", QStringLiteral("Καλημέρα κόσμε — Привет — خبر عاجل — 日本語"), 100, {}},
        {"empty title", QString(), 100, {}},
    };
    QList<qint32> stories;
    int minute = 1;
    for (const Row &row : rowsShown) {
        // The first row is older than the read window: read; the rest are new.
        const QDateTime created = stories.isEmpty() ? kNow.addDays(-3) : kNow.addSecs(-60 * minute++);
        stories << addStoryAt(row.title, row.category, created, row.more);
    }
    linkAudio(stories.at(1), 1, 9001);
    linkAudio(stories.at(3), 1, 9101);
    linkAudio(stories.at(3), 2, 9102);
    bind();
    chooseDateRange(0);
    show(nitStory);
    ASSERT_EQ(list->NumberItems(), int(std::size(rowsShown)));
    selectRow(rowOf(stories.at(2)));
    grid()->setCurrentIndex(grid()->model()->index(rowOf(stories.at(2)) - 1, 5));

    // The viewport drawn by the list, then by the style's own delegate.
    QAbstractItemDelegate *own = grid()->itemDelegate();
    QStyledItemDelegate styled;
    const auto drawn = [&](QAbstractItemDelegate *delegate) {
        grid()->setItemDelegate(delegate);
        return grid()->viewport()->grab().toImage();
    };
    const auto compare = [&](const char *when) {
        SCOPED_TRACE(when);
        const QImage ours = drawn(own);
        const QImage theirs = drawn(&styled);
        grid()->setItemDelegate(own);
        ASSERT_EQ(ours.size(), theirs.size());
        int differ = 0;
        QStringList cells;
        for (int y = 0; y < ours.height(); ++y) {
            for (int x = 0; x < ours.width(); ++x) {
                if (ours.pixel(x, y) == theirs.pixel(x, y))
                    continue;
                const QModelIndex index = grid()->indexAt(QPoint(x, y));
                const QString cell = QStringLiteral("row %1 column %2").arg(index.row() + 1).arg(index.column());
                if (differ++ == 0 || !cells.contains(cell))
                    cells << cell;
            }
        }
        EXPECT_EQ(differ, 0) << "pixels differ in " << cells.join(QStringLiteral(", ")).toStdString();
    };
    compare("as listed");
    for (const int column : {4, 5, 8})
        grid()->setColumnWidth(column, grid()->columnWidth(column) / 2);
    compare("narrowed columns");
    user->MarkStoryRead(stories.at(1));
    list->UpdateStoriesReadDisplay();
    compare("a row read");
    std::shared_ptr<cNewsStory> saved = news.GetStory(stories.at(0));
    saved->SetTitle(QStringLiteral("renamed and much longer than it was before"));
    ASSERT_TRUE(news.SaveStory(saved.get(), false));
    ASSERT_EQ(text(rowOf(stories.at(0)), 4).left(7), QStringLiteral("Renamed"));
    compare("a row written anew");
    list->SetDoubleHeightRows(true);
    compare("double height");
}

// The lock reads as a padlock at the grid's picture size: a shackle with an opening above a body that
// takes most of the height, not a dot in the middle.
TEST(uStoryListPictures, TheLockIsAPadlockAtRowHeight)
{
    for (const int size : {16, 32}) {
        SCOPED_TRACE(size);
        const QImage lock = lockPicture().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(lock.height(), size);
        const auto opaque = [&](double x, double y) { return qAlpha(lock.pixel(int(x * size / 16), int(y * size / 16))) > 160; };
        int top = size;
        int bottom = -1;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (qAlpha(lock.pixel(x, y)) > 160) {
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                }
        EXPECT_GE(bottom - top + 1, size * 13 / 16) << "the picture takes the height of the row's picture";
        EXPECT_TRUE(opaque(4.5, 5) && opaque(11.5, 5)) << "the shackle's legs";
        EXPECT_FALSE(opaque(8, 5)) << "the opening under the shackle";
        EXPECT_TRUE(opaque(4, 13) && opaque(12, 13)) << "the body";
    }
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
    setCurrentCell(1, 0);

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
    testsupport::waitUntil([&reports] { return reports >= 2; }, 10000);
    EXPECT_EQ(reports, 2);
    EXPECT_TRUE(newStories);
    EXPECT_EQ(list->NumberItems(), 2);
    EXPECT_EQ(text(1, 4), QStringLiteral("Filed Elsewhere"));
    other.CloseNewsDatabase();
}

// A program whose clock runs an hour ahead filed last: the last-filed time, which only rises, stands an
// hour ahead, and another desk's edit (no new story) still shows at the list's next tick.
TEST_P(StoryListRowsTest, AnEditElsewhereShowsAfterAProgramWithItsClockAheadFiled)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    const qint32 story = addStory(QStringLiteral("Old news"), 100, 1);
    const qint32 latest = addStory(QStringLiteral("Latest news"), 100, 0.5);
    // As such a program leaves it: its own clock's time written into the setting.
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(3600);
    news.SetLastItemFiled(nitStory, ahead);
    const QDateTime stored = news.GetLastItemFiled(nitStory);
    bind();
    chooseDateRange(0);
    show(nitStory);
    ASSERT_EQ(rows(), (QList<qint32>{latest, story}));
    list->SetAutoUpdateInterval(0.05f);
    list->SetAutoUpdate(true);

    // The other desk, a process of its own, gives the older story a new title.
    {
        testsupport::DeskProcess desk(newsDb, location, {QString::number(story), QStringLiteral("Edited elsewhere")},
                                      QStringLiteral("StoryListOtherDesk.DISABLED_Retitle"));
        ASSERT_EQ(desk.line(), QStringLiteral("saved")) << desk.errors().toStdString();
    }
    EXPECT_EQ(news.GetLastItemFiled(nitStory), stored) << "the time stays ahead: it only rises";
    EXPECT_TRUE(testsupport::waitUntil([this] { return text(2, 4) == QStringLiteral("Edited Elsewhere"); }, 30000))
        << text(2, 4).toStdString();
}

// The other desk of the case above: retitles a story and saves it.
TEST(StoryListOtherDesk, DISABLED_Retitle)
{
    const std::optional<testsupport::DeskJob> desk = testsupport::deskJob();
    ASSERT_TRUE(desk);
    ASSERT_EQ(desk->job.size(), 2);
    cNewsDB news;
    news.SetSilentMode(true);
    ASSERT_EQ(news.OpenNewsDatabase(desk->location, desk->serverText, desk->databaseName, natCapture), 0);
    const std::shared_ptr<cNewsStory> story = news.GetStory(desk->job[0].toInt());
    ASSERT_TRUE(story);
    story->SetTitle(desk->job[1]);
    testsupport::deskSays(news.SaveStory(story.get(), false).ok ? QStringLiteral("saved") : QStringLiteral("refused"));
    news.CloseNewsDatabase();
}

INSTANTIATE_TEST_SUITE_P(Engines, StoryListRowsTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
