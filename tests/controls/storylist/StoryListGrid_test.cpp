// The story list's grid paints its cells again only when rows change what it shows: rows added below the
// screen set the scroll bars alone, rows added where the screen has room are painted, and so is any other
// change that comes with them.
#include "WaitUntil.h"

#include "controls/storylist/StoryListGrid.h"
#include "controls/storylist/StoryListModel.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Counts the paints a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

std::vector<StoryListRow> storyRows(int first, int count)
{
    std::vector<StoryListRow> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows[size_t(i)].reference = first + i + 1;
        rows[size_t(i)].title = QStringLiteral("story %1").arg(first + i + 1);
        rows[size_t(i)].back = 0xFFFFFFFF;
        rows[size_t(i)].fore = 0xFF000000;
    }
    return rows;
}

// A grid over the list's own model in a window, beside a widget whose paint tells that the window's
// pending paints are done (a window paints all it has pending at once).
class StoryListGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        grid = new StoryListGrid(&window);
        sentinel = new QWidget(&window);
        sentinel->setMinimumHeight(4);
        layout->addWidget(grid);
        layout->addWidget(sentinel);
        model = new StoryListModel(grid);
        model->setFont(grid->font());
        grid->setModel(model);
        // As the list has it. Scroll bars that come and go, or row numbers that grow wider, would change the
        // cells' width, which paints them again.
        grid->verticalHeader()->hide();
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        cells = std::make_unique<PaintCounter>(grid->viewport());
        sentinelPaints = std::make_unique<PaintCounter>(sentinel);
    }

    // The grid lists these rows, laid out and painted.
    void listRows(int count)
    {
        model->clear();
        model->overwrite(0, storyRows(0, count));
        cells->count = 0;
        grid->doItemsLayout();
        ASSERT_TRUE(testsupport::waitUntil([&] { return cells->count > 0; }, 30000));
    }

    // The rows the screen shows whole.
    int rowsOnScreen() const { return grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize(); }

    // Waits for the grid's layout of the rows added (its scroll bars take them in), then for the window's
    // paints pending then; the cells' paints meanwhile.
    int cellPaintsOnceLaidOut(int scrollMaximumBefore)
    {
        cells->count = 0;
        const bool laidOut = testsupport::waitUntil(
            [&] { return grid->verticalScrollBar()->maximum() > scrollMaximumBefore; }, 30000);
        EXPECT_TRUE(laidOut) << "the scroll bar never took the rows in";
        const int sentinelBefore = sentinelPaints->count;
        sentinel->update();
        EXPECT_TRUE(testsupport::waitUntil([&] { return sentinelPaints->count > sentinelBefore; }, 30000));
        return cells->count;
    }

    QWidget window;
    StoryListGrid *grid = nullptr;
    QWidget *sentinel = nullptr;
    StoryListModel *model = nullptr;
    std::unique_ptr<PaintCounter> cells;
    std::unique_ptr<PaintCounter> sentinelPaints;
};

TEST_F(StoryListGridTest, PaintsItsCellsAgainOnlyWhenTheRowsAddedChangeWhatItShows)
{
    struct Case
    {
        const char *name;
        int rowsBefore;      // listed before the rows are added (-1: twice what the screen shows)
        bool sortedToo;      // the rows are sorted in the same turn of the event loop
        bool painted;
    };
    const Case cases[] = {
        {"rows added below a full screen", -1, false, false},
        {"rows added below a full screen, then sorted", -1, true, true},
        {"rows added to a screen with room", 2, false, true},
        {"rows added to an empty grid", 0, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = c.rowsBefore < 0 ? 2 * rowsOnScreen() : c.rowsBefore;
        listRows(before);
        const int maximum = grid->verticalScrollBar()->maximum();

        model->overwrite(before, storyRows(before, 500));
        if (c.sortedToo)
            model->sortByDate([](const StoryListRow &) { return true; });
        const int paints = cellPaintsOnceLaidOut(maximum);
        if (c.painted)
            EXPECT_GT(paints, 0);
        else
            EXPECT_EQ(paints, 0);
        EXPECT_EQ(model->rowCount(), before + 500);
    }
}

// Rows added below the screen are drawn once they are scrolled to.
TEST_F(StoryListGridTest, RowsAddedBelowTheScreenAreShownWhenScrolledTo)
{
    listRows(2 * rowsOnScreen());
    const int maximum = grid->verticalScrollBar()->maximum();
    model->overwrite(2 * rowsOnScreen(), storyRows(2 * rowsOnScreen(), 500));
    ASSERT_EQ(cellPaintsOnceLaidOut(maximum), 0);

    grid->scrollToBottom();
    ASSERT_TRUE(testsupport::waitUntil([&] { return cells->count > 0; }, 30000));
    const int last = model->rowCount() - 1;
    EXPECT_GE(grid->rowAt(grid->viewport()->height() - 1), last - 1);
    EXPECT_EQ(model->row(last).reference, last + 1);
}

} // namespace
