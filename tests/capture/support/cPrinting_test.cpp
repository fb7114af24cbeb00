// The list printer on a recording surface (layout, rules, page breaks, the host's events, lists past the
// old 16-bit and 100-column limits, failures) and once through a real QPrinter into a PDF file.
#include "capture/support/PainterPrintSurface.h"
#include "capture/support/cPrinting.h"
#include "tests/capture/support/PrintTestSupport.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QHeaderView>
#include <QPrinter>
#include <QTreeWidget>

using printtest::Mark;
using printtest::RecordingSurface;

namespace {

struct Column
{
    QString header;
    int pixels;
};

// A list with the columns and one item per row of cells (a cell starting "*" is shown bold).
std::unique_ptr<QTreeWidget> makeList(const std::vector<Column> &columns, const std::vector<QStringList> &rows)
{
    auto list = std::make_unique<QTreeWidget>();
    QStringList headers;
    for (const Column &column : columns)
        headers << column.header;
    list->setHeaderLabels(headers);
    for (int i = 0; i < int(columns.size()); ++i)
        list->header()->resizeSection(i, columns[size_t(i)].pixels);
    for (const QStringList &cells : rows) {
        auto *item = new QTreeWidgetItem(list.get());
        for (int i = 0; i < cells.size(); ++i) {
            QString text = cells.at(i);
            if (text.startsWith(QLatin1Char('*'))) {
                text.remove(0, 1);
                QFont bold = item->font(i);
                bold.setBold(true);
                item->setFont(i, bold);
            }
            item->setText(i, text);
        }
    }
    return list;
}

// Slug 1500, Desk 750 and Text 2250 twips wide.
std::unique_ptr<QTreeWidget> wireList(int items)
{
    std::vector<QStringList> rows;
    for (int i = 1; i <= items; ++i)
        rows.push_back({QStringLiteral("S%1").arg(i), QStringLiteral("D"), QStringLiteral("T")});
    return makeList({{QStringLiteral("Slug"), 100}, {QStringLiteral("Desk"), 50}, {QStringLiteral("Text"), 150}}, rows);
}

class ListPrinterTest : public ::testing::Test
{
protected:
    RecordingSurface *surface = new RecordingSurface;
    cPrinting printing{std::unique_ptr<PrintSurface>(surface)};
};

// The page is 10,000 twips wide: the rules run from 300 to 9,700, text starts at 450, and the three
// columns (4,680 twips with their gaps) are stretched to fill 450 to 9,700.
TEST_F(ListPrinterTest, TableLayoutFollowsTheLineSwitches)
{
    struct Case
    {
        const char *name;
        bool vertical;
        bool horizontal;
    } cases[] = {{"no rules", false, false}, {"vertical", true, false}, {"horizontal", false, true}, {"both", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *recording = new RecordingSurface;
        cPrinting run{std::unique_ptr<PrintSurface>(recording)};
        run.DrawVerticalLines = c.vertical;
        run.DrawHorizontalLines = c.horizontal;
        auto list = wireList(2);
        ASSERT_TRUE(run.PrintListView(list.get(), QStringLiteral("Wire"), false)) << run.GetLastError().toStdString();
        EXPECT_EQ(run.GetLastError(), QString());

        const Mark *title = recording->text(QStringLiteral("Wire"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->x, 450);
        EXPECT_EQ(title->y, 150);
        EXPECT_EQ(title->size, 14);
        EXPECT_TRUE(title->bold && title->underline);
        // Headers 750 twips below the title line (ending at 430), bold, in the main font's size.
        for (const auto &[header, x] : {std::pair{"Slug", 450}, {"Desk", 3533}, {"Text", 5134}}) {
            const Mark *mark = recording->text(QString::fromLatin1(header));
            ASSERT_TRUE(mark) << header;
            EXPECT_EQ(qRound(mark->x), x) << header;
            EXPECT_EQ(mark->y, 1180) << header;
            EXPECT_TRUE(mark->bold && !mark->underline && mark->size == 12) << header;
        }
        // Rows a gap below each other; cells under their headers and not bold.
        const Mark *second = recording->text(QStringLiteral("S2"));
        ASSERT_TRUE(second);
        EXPECT_EQ(recording->text(QStringLiteral("S1"))->y, 1480);
        EXPECT_EQ(second->y, 1780);
        EXPECT_FALSE(second->bold);
        EXPECT_EQ(recording->text(QStringLiteral("D"))->x, 3533) << "cells start at the header's rounded position";

        std::vector<Mark> lines = recording->of(Mark::Line);
        const std::vector<Mark> boxes = recording->of(Mark::Box);
        // The header row is boxed with both switches, else underlined.
        if (c.vertical && c.horizontal) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(std::tuple(boxes[0].x, boxes[0].y, boxes[0].x2, boxes[0].y2), std::tuple(300.0, 1180.0, 9700.0, 1480.0));
        } else {
            EXPECT_TRUE(boxes.empty());
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(std::tuple(lines[0].x, lines[0].y, lines[0].x2, lines[0].y2), std::tuple(300.0, 1480.0, 9700.0, 1480.0));
            lines.erase(lines.begin());
        }
        std::vector<double> underRows, separators;
        for (const Mark &line : lines) {
            if (line.y == line.y2)
                underRows.push_back(line.y);
            else
                separators.push_back(line.x);
            if (line.y != line.y2) {
                EXPECT_EQ(line.y, 1180);
                EXPECT_EQ(line.y2, 2020);
            }
        }
        const std::vector<double> rowRules{1720, 2020};
        const std::vector<double> columnRules{420, 3503, 5104, 9700};
        EXPECT_EQ(underRows, c.horizontal ? rowRules : std::vector<double>());
        // Half a gap left of each column's text, and the right border.
        EXPECT_EQ(separators, c.vertical ? columnRules : std::vector<double>());
        EXPECT_EQ(recording->of(Mark::End).size(), 1u);
        EXPECT_EQ(recording->scaleMode, 3) << "the scale mode is put back";
        EXPECT_EQ(std::tuple(recording->drawMode, recording->drawStyle, recording->drawWidth), std::tuple(13, 0, 10));
    }
}

TEST_F(ListPrinterTest, AColumnSetToZeroWidthIsLeftOutAndTheOthersFillThePage)
{
    auto list = wireList(1);
    printing.DrawVerticalLines = true;
    QList<qint32> cellColumns;
    QObject::connect(&printing, &cPrinting::CheckColWidth, [](QTreeWidget *, qint32 column, qint32 &width) {
        if (column == 2)
            width = 0;
    });
    QObject::connect(&printing, &cPrinting::CheckPrintCell,
                     [&](QTreeWidget *, qint32, qint32 column, QString &, qint32) { cellColumns << column; });
    ASSERT_TRUE(printing.PrintListView(list.get(), QStringLiteral("Wire"), false));

    EXPECT_FALSE(surface->text(QStringLiteral("Desk")));
    EXPECT_FALSE(surface->text(QStringLiteral("D")));
    EXPECT_EQ(cellColumns, (QList<qint32>{1, 3}));
    // 1,560 + 2,310 twips stretched over 9,250: the text column starts at 450 + 9,250 * 1,560 / 3,870.
    EXPECT_EQ(surface->text(QStringLiteral("T"))->x, 4179);
    std::vector<double> separators;
    for (const Mark &line : surface->of(Mark::Line))
        if (line.y != line.y2)
            separators.push_back(line.x);
    EXPECT_EQ(separators, (std::vector<double>{420, 4149, 9700}));
}

// Rows take 300 twips; a page ends once less than 600 of its 5,000 are left below the last row.
TEST_F(ListPrinterTest, PagesBreakBeforeTheLast600TwipsAndRepeatTheHeaderAtTheTop)
{
    printing.DrawVerticalLines = true;
    auto list = wireList(30);
    ASSERT_TRUE(printing.PrintListView(list.get(), QStringLiteral("Wire"), false));

    const std::vector<Mark> pages = surface->of(Mark::Page);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].y, 4420);
    EXPECT_EQ(pages[1].y, 4440);
    EXPECT_EQ(surface->text(QStringLiteral("S10"))->page, 1);
    EXPECT_EQ(surface->text(QStringLiteral("S11"))->page, 2);
    EXPECT_EQ(surface->text(QStringLiteral("S24"))->page, 2);
    EXPECT_EQ(surface->text(QStringLiteral("S25"))->page, 3);
    EXPECT_EQ(surface->text(QStringLiteral("S11"))->y, 300);
    for (int page : {2, 3}) {
        SCOPED_TRACE(page);
        const Mark *header = surface->text(QStringLiteral("Slug"), page);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->y, 0);
        EXPECT_TRUE(header->bold);
        EXPECT_FALSE(surface->text(QStringLiteral("Wire"), page)) << "only the first page has the title";
    }
    // Each page's separators reach from its header's top to its last row.
    std::map<int, std::pair<double, double>> spans;
    for (const Mark &line : surface->of(Mark::Line))
        if (line.y != line.y2 && line.x == 9700)
            spans[line.page] = {line.y, line.y2};
    EXPECT_EQ(spans[1], std::pair(1180.0, 4420.0));
    EXPECT_EQ(spans[2], std::pair(0.0, 4440.0));
    EXPECT_EQ(spans[3], std::pair(0.0, 2040.0));
}

TEST_F(ListPrinterTest, TheHostChoosesRowsAndRewritesCells)
{
    auto list = makeList({{QStringLiteral("Slug"), 100}, {QStringLiteral("Desk"), 50}, {QStringLiteral("Text"), 150}},
                         {{QStringLiteral("*Fire"), QStringLiteral("x\r\ny"), QStringLiteral("   ")},
                          {QStringLiteral("Flood")},
                          {QStringLiteral("Vote"), QStringLiteral("*Pol"), QStringLiteral("Count")}});
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->topLevelItem(1)->setSelected(true);

    struct Run
    {
        const char *name;
        bool onlySelected;
        QList<qint32> printed;
        QList<qint16> progress;
    } runs[] = {
        // Only the selected item and the one the host adds; percentages against all three items.
        {"only selected", true, {2, 3}, {0, 33, 100}},
        {"all", false, {1, 2, 3}, {0, 33, 67, 100}},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(run.name);
        auto *recording = new RecordingSurface;
        cPrinting printer{std::unique_ptr<PrintSurface>(recording)};
        QList<qint32> asked, printed;
        QList<qint16> progress;
        QList<QString> missingCells;
        QObject::connect(&printer, &cPrinting::CheckPrintRow, [&](QTreeWidget *, qint32 item, bool &print, qint32) {
            asked << item;
            print = print || item == 3;
        });
        QObject::connect(&printer, &cPrinting::PrintProgress,
                         [&](QTreeWidget *, qint16 percent, qint32) { progress << percent; });
        QObject::connect(&printer, &cPrinting::CheckPrintCell,
                         [&](QTreeWidget *, qint32 item, qint32 column, QString &text, qint32 rowsPrinted) {
                             if (column == 1)
                                 printed << item;
                             if (item == 2 && column > 1)
                                 missingCells << text;
                             if (item == 3 && column == 3) {
                                 EXPECT_EQ(rowsPrinted, printed.size() - 1);
                                 text = QStringLiteral("Recount");
                             }
                         });
        ASSERT_TRUE(printer.PrintListView(list.get(), QStringLiteral("Wire"), run.onlySelected));
        EXPECT_EQ(asked, (QList<qint32>{1, 2, 3}));
        EXPECT_EQ(printed, run.printed);
        EXPECT_EQ(progress, run.progress);
        EXPECT_EQ(missingCells, (QList<QString>{QString(), QString()})) << "missing sub-items are empty cells";
        EXPECT_TRUE(recording->text(QStringLiteral("Recount")));
        EXPECT_FALSE(recording->text(QStringLiteral("Count")));
        EXPECT_TRUE(recording->text(QStringLiteral("Pol"))->bold);
        EXPECT_FALSE(recording->text(QStringLiteral("Vote"))->bold);
        if (!run.onlySelected) {
            EXPECT_TRUE(recording->text(QStringLiteral("Fire"))->bold);
            EXPECT_TRUE(recording->text(QStringLiteral("x  y"))) << "line breaks print as spaces";
            EXPECT_FALSE(recording->text(QStringLiteral("   "))) << "a text of spaces prints nothing";
        }
    }
}

TEST_F(ListPrinterTest, ListsPastTheOldLimitsOf32767ItemsAnd100ColumnsPrint)
{
    struct Case
    {
        const char *name;
        int items;
        int columns;
    } cases[] = {{"40,000 items", 40000, 2}, {"101 columns", 1, 101}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Column> columns;
        for (int i = 1; i <= c.columns; ++i)
            columns.push_back({QStringLiteral("C%1").arg(i), 10});
        std::vector<QStringList> rows(size_t(c.items), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        auto list = makeList(columns, rows);
        auto *recording = new RecordingSurface;
        cPrinting printer{std::unique_ptr<PrintSurface>(recording)};
        qint32 lastItem = 0, lastColumn = 0, lastCell = 0, rows100 = -1;
        QObject::connect(&printer, &cPrinting::CheckPrintRow, [&](QTreeWidget *, qint32 item, bool &, qint32) { lastItem = item; });
        QObject::connect(&printer, &cPrinting::CheckColWidth, [&](QTreeWidget *, qint32 column, qint32 &) { lastColumn = column; });
        QObject::connect(&printer, &cPrinting::CheckPrintCell,
                         [&](QTreeWidget *, qint32, qint32 column, QString &, qint32) { lastCell = column; });
        QObject::connect(&printer, &cPrinting::PrintProgress, [&](QTreeWidget *, qint16 percent, qint32 rowsPrinted) {
            if (percent == 100)
                rows100 = rowsPrinted;
        });
        ASSERT_TRUE(printer.PrintListView(list.get(), QStringLiteral("Wire"), false)) << printer.GetLastError().toStdString();
        EXPECT_EQ(lastItem, c.items);
        EXPECT_EQ(lastColumn, c.columns);
        EXPECT_EQ(rows100, c.items);
        EXPECT_EQ(lastCell, c.columns);
    }
}

TEST_F(ListPrinterTest, AListWithColumnsButNoItemsPrintsItsHeader)
{
    auto list = wireList(0);
    QList<std::pair<qint16, qint32>> progress;
    QObject::connect(&printing, &cPrinting::PrintProgress,
                     [&](QTreeWidget *, qint16 percent, qint32 rows) { progress << std::pair(percent, rows); });
    ASSERT_TRUE(printing.PrintListView(list.get(), QStringLiteral("Wire"), false));
    EXPECT_TRUE(surface->text(QStringLiteral("Slug")));
    EXPECT_EQ(surface->of(Mark::Line).size(), 1u);
    EXPECT_EQ(progress, (QList<std::pair<qint16, qint32>>{{100, 0}}));
}

// A failed run drops its document (neither ended nor left open), says why and puts the scale mode back;
// the list stays held, so a forced page break still prints its header row.
TEST_F(ListPrinterTest, AFailedRunDropsTheDocumentAndSaysWhy)
{
    struct Case
    {
        const char *name;
        bool noColumns;
        int failAtPage;
    } cases[] = {{"no column of positive width", true, 0}, {"printer error on page 2", false, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *recording = new RecordingSurface;
        recording->failAtPage = c.failAtPage;
        cPrinting printer{std::unique_ptr<PrintSurface>(recording)};
        auto list = wireList(30);
        if (c.noColumns)
            QObject::connect(&printer, &cPrinting::CheckColWidth, [](QTreeWidget *, qint32, qint32 &width) { width = -5; });
        EXPECT_FALSE(printer.PrintListView(list.get(), QStringLiteral("Wire"), false));
        EXPECT_FALSE(printer.GetLastError().isEmpty());
        EXPECT_EQ(recording->of(Mark::Kill).size(), 1u);
        EXPECT_TRUE(recording->of(Mark::End).empty());
        EXPECT_EQ(recording->scaleMode, 3);
        if (!c.noColumns) {
            EXPECT_FALSE(recording->text(QStringLiteral("S12")));
            const size_t before = recording->of(Mark::Text).size();
            printer.NewPage();
            EXPECT_EQ(recording->of(Mark::Text).size(), before + 3) << "the header row of the held list";
        }
    }
    EXPECT_FALSE(printing.PrintListView(nullptr, QStringLiteral("Wire"), false));
    EXPECT_TRUE(surface->marks.empty());
}

TEST_F(ListPrinterTest, AListPrintsToARealPdfOverSeveralPages)
{
    const QString pdf = testsupport::makeScratchFolder(QStringLiteral("print")) + QStringLiteral("/list.pdf");
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    cPrinting run{std::make_unique<PainterPrintSurface>(std::move(printer))};
    run.DrawVerticalLines = true;
    run.DrawHorizontalLines = true;
    std::vector<QStringList> rows;
    for (int i = 1; i <= 120; ++i)
        rows.push_back({QStringLiteral("Story%1").arg(i), QStringLiteral("Desk%1").arg(i % 3)});
    auto list = makeList({{QStringLiteral("Slug"), 120}, {QStringLiteral("Newsdesk"), 120}}, rows);
    ASSERT_TRUE(run.PrintListView(list.get(), QStringLiteral("Morning wire"), false)) << run.GetLastError().toStdString();

    const int pages = printtest::pdfPages(pdf);
    EXPECT_GE(pages, 3);
    const QString all = printtest::pdfText(pdf);
    for (const char *wanted : {"Morning wire", "Story1 ", "Story120", "Desk2"})
        EXPECT_TRUE(all.contains(QLatin1String(wanted))) << wanted;
    const QString last = printtest::pdfText(pdf, pages);
    EXPECT_TRUE(last.contains(QLatin1String("Newsdesk"))) << "the header row on the last page";
    EXPECT_FALSE(last.contains(QLatin1String("Morning wire")));
}

} // namespace

namespace {

TEST(ListPrinterOnARealPrinter, APrinterThatCannotStartFailsTheRun)
{
    const QString pdf = testsupport::homeDir() + QStringLiteral("/no/such/folder/list.pdf");
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    cPrinting run{std::make_unique<PainterPrintSurface>(std::move(printer))};
    auto list = wireList(3);
    EXPECT_FALSE(run.PrintListView(list.get(), QStringLiteral("Wire"), false));
    EXPECT_EQ(run.GetLastError(), QStringLiteral("The printer could not start the document"));
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace
