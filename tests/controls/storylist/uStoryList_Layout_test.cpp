// The story list's layout in twips (offscreen: 15 a pixel), column widths, the preview splitter and
// what the preview pane shows.
#include "StoryListFixture.h"

#include "newsmodel/cNewsStory.h"

#include <QApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QStyle>
#include <QTextBrowser>

using namespace storylisttest;

namespace {

QRect geometryOf(const uStoryList &list, const char *name)
{
    return list.findChild<QWidget *>(QString::fromLatin1(name))->geometry();
}

void sendMouse(QWidget *target, QEvent::Type type, int y, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(5, y), target->mapToGlobal(QPointF(5, y)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

TEST(uStoryListLayout, WideAndNarrowModesPlaceTheTreeAndTheList)
{
    uStoryList list;
    ASSERT_EQ(list.logicalDpiX(), 96) << "the offscreen platform's 96 dpi: 15 twips a pixel";
    list.InitProperties();
    list.resize(900, 600);   // 13500 x 9000 twips
    list.show();

    struct Case
    {
        const char *name;
        bool wide;
        bool large;
        QRect tree;
        QRect items;
    };
    const Case cases[] = {
        // The panel is 795 high; the rest starts 30 below it (825 twips, 55 pixels).
        {"wide: a third beside the list", true, false, QRect(0, 55, 298, 545), QRect(300, 55, 600, 545)},
        {"wide ignores large categories", true, true, QRect(0, 55, 298, 545), QRect(300, 55, 600, 545)},
        {"narrow: a sixth above", false, false, QRect(0, 55, 900, 100), QRect(0, 157, 900, 443)},
        {"narrow, large: a quarter above", false, true, QRect(0, 55, 900, 150), QRect(0, 207, 900, 393)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        list.SetWideMode(c.wide);
        list.SetDisplayLargeCategories(c.large);
        EXPECT_EQ(geometryOf(list, "pnlSearch"), QRect(0, 0, 900, 53));
        EXPECT_EQ(geometryOf(list, "treeCategories"), c.tree);
        EXPECT_EQ(geometryOf(list, "picItems"), c.items);
    }

    // Without the new-item frame the grid takes the list area's whole height.
    list.SetDisplayNewItemButton(false);
    EXPECT_EQ(geometryOf(list, "grdItems").height(), geometryOf(list, "picItems").height());
    list.SetDisplayNewItemButton(true);
    EXPECT_EQ(geometryOf(list, "grdItems").height(), geometryOf(list, "picItems").height() - 25);

    // Too small for its fixed parts: sizes stop at 0 instead of going negative.
    list.resize(40, 40);
    EXPECT_EQ(geometryOf(list, "txtBasicSearch").width(), 0);
    EXPECT_EQ(geometryOf(list, "comboDateRange").width(), 0);
    EXPECT_GE(geometryOf(list, "picItems").height(), 0);
}

TEST(uStoryListLayout, ColumnWidthsFollowTheShownColumns)
{
    uStoryList list;
    list.InitProperties();
    list.resize(900, 600);
    list.show();
    auto *grid = list.findChild<QTableView *>(QStringLiteral("grdItems"));
    const int gridWidth = grid->width();
    // Title: the grid's width less 90 twips (6 pixels) less the others; the icon is 18 pixels.
    EXPECT_EQ(grid->columnWidth(1), 18);
    // The date: 1000 twips (66.67 pixels), or its widest text in the list's font (below).
    const int date = grid->columnWidth(2);
    EXPECT_GE(date, 67);
    EXPECT_EQ(grid->columnWidth(4), gridWidth - 6 - 18 - date - 60);
    for (int hidden : {0, 3, 5, 6, 7, 9})
        EXPECT_TRUE(grid->isColumnHidden(hidden)) << hidden;

    list.SetShowAuthors(true);
    list.SetDoubleHeightRows(true);
    EXPECT_FALSE(grid->isColumnHidden(5));
    EXPECT_TRUE(grid->isColumnHidden(2));
    EXPECT_EQ(grid->columnWidth(5), 80);

    // The title column never goes below 800 twips.
    list.resize(150, 600);
    EXPECT_EQ(grid->columnWidth(4), 53);
}

// As the list opens, its Date column shows every date whole in each of its forms (today's time, a weekday
// within the week, day and month before it), in the list's font and in bold, as unread rows are drawn:
// with the desktop font, a larger one, and day names of other lengths.
TEST(uStoryListLayout, TheDateColumnFitsItsWidestDate)
{
    const QFont desktop = QApplication::font();
    struct Case
    {
        const char *name;
        QLocale locale;
        int points;
    };
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    const Case cases[] = {{"English", english, desktop.pointSize()},
                          {"English in a larger font", english, 14},
                          {"German", QLocale(QLocale::German, QLocale::Germany), desktop.pointSize()},
                          {"Portuguese", QLocale(QLocale::Portuguese, QLocale::Brazil), desktop.pointSize()}};
    // Every weekday, and days and months of wide digits, each at times of wide digits.
    QList<QDate> days;
    for (int day = 1; day <= 7; ++day)
        days << QDate(2026, 3, day);
    days << QDate(2026, 8, 28) << QDate(2026, 10, 30) << QDate(2026, 12, 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QLocale::setDefault(c.locale);
        QFont font = desktop;
        font.setPointSize(c.points);
        QApplication::setFont(font);
        uStoryList list;
        list.InitProperties();
        list.resize(900, 600);
        list.show();
        const auto *grid = list.findChild<QTableView *>(QStringLiteral("grdItems"));
        ASSERT_FALSE(grid->isColumnHidden(2));
        const int room =
            grid->columnWidth(2) - 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        QFont bold = grid->font();
        bold.setBold(true);
        for (const char *format : {"HH:mm", "ddd HH:mm", "dd/MM HH:mm"}) {
            SCOPED_TRACE(format);
            QString widest;
            int widestWidth = 0;
            for (const QFont &drawn : {grid->font(), bold}) {
                const QFontMetrics metrics(drawn);
                for (const QDate &day : std::as_const(days)) {
                    for (const QTime &time : {QTime(0, 0), QTime(8, 8), QTime(18, 48), QTime(23, 58)}) {
                        const QString text = c.locale.toString(QDateTime(day, time), QString::fromLatin1(format));
                        if (metrics.horizontalAdvance(text) > widestWidth) {
                            widestWidth = metrics.horizontalAdvance(text);
                            widest = text;
                        }
                    }
                }
            }
            EXPECT_LE(widestWidth, room) << widest.toStdString();
        }
    }
    QLocale::setDefault(QLocale::system());
    QApplication::setFont(desktop);
}

class StoryListLayoutTest : public StoryListTest
{
};

TEST_P(StoryListLayoutTest, TheSplitterStaysWithinItsBoundsAndIsKeptPerUserAndMode)
{
    OPEN_NEWS_WITH_PLAYOUT();
    std::shared_ptr<DirectoryUser> user = addUser();
    ASSERT_NO_FATAL_FAILURE(openList());
    bind();
    list->SetDisplayPreview(true);
    auto *splitter = child<QWidget>("imgPreviewSep");
    auto *pane = child<QWidget>("wbPreview");
    const int area = child<QWidget>("picItems")->height();   // 545 pixels, 8175 twips
    EXPECT_EQ(pane->height(), 130);   // the stored default 1950

    struct Case
    {
        const char *name;
        int moveTo;   // pixels, in the splitter's coordinates
        int height;   // the pane's pixels afterwards
        qint32 stored;
    };
    const Case cases[] = {
        {"up by 20 pixels", -20, 150, 2250},
        {"far up stops at two thirds of the area", -2000, qRound(area * 2.0 / 3), 5450},
        {"far down stops at 1500", 3000, 100, 1500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sendMouse(splitter, QEvent::MouseButtonPress, 0, Qt::LeftButton);
        sendMouse(splitter, QEvent::MouseMove, c.moveTo, Qt::LeftButton);
        sendMouse(splitter, QEvent::MouseButtonRelease, c.moveTo, Qt::NoButton);
        EXPECT_EQ(pane->height(), c.height);
        EXPECT_EQ(user->Preferences().ReadPreference(QStringLiteral("StoryPreviewPaneHeight.Full"), 1950).toInt(),
                  c.stored);
        // The grid ends above the splitter, never less than 300 twips high.
        EXPECT_GE(child<QWidget>("grdItems")->height(), 20);
    }
    // A move without the button held does nothing.
    sendMouse(splitter, QEvent::MouseMove, -50, Qt::NoButton);
    EXPECT_EQ(pane->height(), 100);
    // Browser mode keeps its own height.
    list->SetBrowserMode(true);
    user->Preferences().SetDisplayPreview(true);
    user->NotifyPreferencesChanged(16, QString());
    EXPECT_EQ(pane->height(), 130);
}

TEST_P(StoryListLayoutTest, ThePreviewShowsTextsAsTyped)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openList());
    const qint32 story = addStory(QStringLiteral("Story"), 100, 1, {{"Body", "<p>The <b>body</b></p>"}});
    addBulletin(QStringLiteral("Fish & chips <late>"), 1, 1);
    PlayoutMediaItem media;
    media.SetTitle(QStringLiteral("Tom & Jerry <live>"));
    media.SetUserName(1, QStringLiteral("A<b>Smith"));
    media.SetCategory(1);
    media.SetItemType(nitAudio);
    media.SetAudioLength(3599.5f);
    ASSERT_TRUE(audio().SaveMediaItem(9001, media, PlaySysAudio::lkSave,
                                      PlaySysAudio::aoDefault | PlaySysAudio::aoSilent | PlaySysAudio::aoNoNotify));
    addMedia(9002, QStringLiteral("Silent"), 0);
    bind();
    chooseDateRange(0);
    list->SetDisplayPreview(true);
    // Found by its Qt base: the core library builds its own copy of the common widgets, so a cast to
    // this program's uWebBrowser would not match the library's object.
    auto *pane = child<QTextBrowser>("wbPreview");
    ASSERT_NE(pane, nullptr);

    show(nitStory);
    EXPECT_EQ(list->SelectedReference(), story);
    EXPECT_EQ(pane->toPlainText(), QStringLiteral("The body"));

    show(nitBulletin);
    EXPECT_EQ(pane->toPlainText(), QStringLiteral("Fish & Chips <late>"));

    show(nitAudio);
    setCurrentCell(rows().indexOf(9001), 0);
    const QString category = news.AudioCategories()->FindItem(1)->Description();
    EXPECT_EQ(pane->toPlainText(),
              QStringLiteral("Tom & Jerry <live> (60:00)\nBy: A<b>Smith\nCategory: ") + category + "\n");
    setCurrentCell(rows().indexOf(9002), 0);
    EXPECT_EQ(pane->toPlainText(), QStringLiteral("Silent <No Audio>\n"));

    // The header row (no current row) sets the reference to 0 and leaves the pane as it was.
    setCurrentCell(-1, -1);
    EXPECT_EQ(list->SelectedReference(), 0);
    EXPECT_EQ(pane->toPlainText(), QStringLiteral("Silent <No Audio>\n"));
    // With the preview off the pane is not touched.
    list->SetDisplayPreview(false);
    setCurrentCell(0, 0);
    EXPECT_NE(list->SelectedReference(), 0);
    EXPECT_TRUE(pane->toPlainText().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, StoryListLayoutTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
