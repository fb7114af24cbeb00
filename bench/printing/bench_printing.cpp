// Prints a list of many rows into a PDF file through the list printer, then draws the same cell texts row
// by row on the same kind of printer with a QPainter alone (same font, same line height, a new page when
// one is full), and prints both times and the page counts.
//
//   bench_printing [rows=100000]
#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QPrinter>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/BenchHome.h"
#include "capture/support/PainterPrintSurface.h"
#include "capture/support/cPrinting.h"

namespace {

double seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::unique_ptr<QPrinter> pdfPrinter(const QString &path)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    return printer;
}

QString cell(int row, int column)
{
    static const char *const words[] = {"Council", "Flood", "Vote", "Traffic", "Weather"};
    return QStringLiteral("%1 %2").arg(QLatin1String(words[(row + column) % 5])).arg(row);
}

// The same texts, one row to a line across three columns of a third of the page each.
int paintRows(QPrinter &printer, int rows)
{
    QPainter painter(&printer);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(12);
    painter.setFont(font);
    const QFontMetricsF metrics(font, &printer);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double columnWidth = page.width() / 3;
    double y = 0;
    int pages = 1;
    for (int row = 0; row < rows; ++row) {
        if (y + metrics.lineSpacing() > page.height()) {
            printer.newPage();
            ++pages;
            y = 0;
        }
        for (int column = 0; column < 3; ++column)
            painter.drawText(QPointF(column * columnWidth, y + metrics.ascent()), cell(row, column));
        y += metrics.lineSpacing();
    }
    return pages;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const bench::BenchHome folder("printing");

    QTreeWidget list;
    list.setHeaderLabels({QStringLiteral("Slug"), QStringLiteral("Desk"), QStringLiteral("Text")});
    for (int column = 0; column < 3; ++column)
        list.header()->resizeSection(column, 150);
    QList<QTreeWidgetItem *> items;
    items.reserve(rows);
    for (int row = 0; row < rows; ++row)
        items << new QTreeWidgetItem(QStringList{cell(row, 0), cell(row, 1), cell(row, 2)});
    list.addTopLevelItems(items);

    // Both halves run in each pass, each into a fresh PDF file, and the ratio is the median of the passes'
    // ratios, so that one slow moment of the disk does not swing it.
    constexpr int kPasses = 3;
    std::vector<double> ratios;
    std::printf("%d rows into a PDF\n", rows);
    for (int pass = 1; pass <= kPasses; ++pass) {
        const QString suffix = QString::number(pass) + QStringLiteral(".pdf");
        cPrinting printing(std::make_unique<PainterPrintSurface>(pdfPrinter(folder.filePath("list" + suffix))));
        bool printed = false;
        const double listTime = seconds([&] { printed = printing.PrintListView(&list, QStringLiteral("Bench"), false); });
        if (!printed) {
            std::fprintf(stderr, "the list printer failed: %s\n", qPrintable(printing.GetLastError()));
            return 1;
        }

        auto painterPrinter = pdfPrinter(folder.filePath("painter" + suffix));
        int painterPages = 0;
        const double painterTime = seconds([&] { painterPages = paintRows(*painterPrinter, rows); });
        ratios.push_back(painterTime / listTime);
        std::printf("  pass %d: list printer (cPrinting, ruled table)  %8.2f s  %9.0f rows/s\n", pass, listTime,
                    rows / listTime);
        std::printf("          QPainter drawing the same cell texts   %8.2f s  %9.0f rows/s  (%d pages)\n",
                    painterTime, rows / painterTime, painterPages);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("  list printer at %.2f of QPainter's rate (median of %d passes, %.2f to %.2f)\n",
                ratios[ratios.size() / 2], kPasses, ratios.front(), ratios.back());
    return 0;
}
