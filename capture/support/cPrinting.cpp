/*
 * Draws the rows of a tree widget as a table on a PrintSurface, measuring in twips. PrintListView
 * sets the margins, prints the title, settles the column widths and their common scale, and then
 * goes through the items. PrintColumnHeaders records where each column starts and where the ruled
 * block begins on the page; the cells and DrawColumnLines rely on those positions, so a header row
 * has to come before them. The surface's current position carries the layout from one step to the
 * next.
 */
#include "capture/support/cPrinting.h"

#include "capture/support/PainterPrintSurface.h"
#include "common/DebugLog.h"
#include "common/Twips.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <cmath>

namespace {

constexpr int kTwipsScaleMode = 1;
constexpr int kCopyPen = 13;
constexpr int kSolid = 0;
constexpr int kRuleWidthPixels = 10;
// A page ends when less than this is left below the last row.
constexpr double kPageEndMargin = 600;

// Halves go to the even neighbour, as every conversion of a position to a whole number does here.
qint32 whole(double value)
{
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return qint32(std::nearbyint(value));
}

void logPrinting(const QString &text, int indent = qnNone)
{
    WriteDebugLog(text, dbmMax, indent);
}

} // namespace

cPrinting::cPrinting(std::unique_ptr<PrintSurface> surface, QObject *parent)
    : QObject(parent)
    , m_surface(surface ? std::move(surface) : std::make_unique<PainterPrintSurface>())
{
    HeaderFont.setPointSizeF(14);
    HeaderFont.setBold(true);
    HeaderFont.setUnderline(true);
    MainFont.setPointSizeF(12);
    MainFont.setBold(false);
    MainFont.setUnderline(false);
}

cPrinting::~cPrinting() = default;

bool cPrinting::PrintListView(QTreeWidget *list, const QString &title, bool onlySelected)
{
    if (!list) {
        logPrinting(QStringLiteral("Exit cPrinting:PrintListView - No list"));
        return false;
    }
    logPrinting(QStringLiteral("Start cPrinting:PrintListView"), qnIndent);
    // Held so that NewPage, whether called from the row loop or by a host from an event, can
    // repeat the header row.
    m_list = list;
    m_lastError.clear();
    PrintSurface &printer = *m_surface;
    // The layout needs twips, so the surface's own mode is kept here and put back on each later
    // way out, through fail or at the end.
    const int keptScaleMode = printer.ScaleMode();
    printer.SetScaleMode(kTwipsScaleMode);

    const qint32 itemCount = list->topLevelItemCount();
    printer.SetFontBold(HeaderFont.bold());
    printer.SetDrawMode(kCopyPen);
    printer.SetDrawStyle(kSolid);
    printer.SetDrawWidth(kRuleWidthPixels);
    const double px = printer.TwipsPerPixelX();
    const double py = printer.TwipsPerPixelY();
    // At 15 twips per pixel the left line is at 300, the text starts at 450 and the right line
    // stays 300 short of the printable width.
    m_leftLine = whole(20 * px);
    m_textStart = whole(m_leftLine + 10 * px);
    m_rightLine = whole(printer.ScaleWidth() - 20 * px);

    printer.SetCurrentX(m_textStart);
    printer.SetCurrentY(10 * py);
    printer.SetFontSize(HeaderFont.pointSizeF());
    printer.SetFontUnderline(HeaderFont.underline());
    printer.Print(title, true);
    printer.SetFontUnderline(MainFont.underline());
    printer.SetFontBold(MainFont.bold());
    printer.SetFontSize(MainFont.pointSizeF());

    const qint32 columnCount = list->columnCount();
    // One entry more than there are columns, so that column numbers from 1 index directly. Filled
    // anew for each run, as the list's columns may have changed.
    m_columnPositions.assign(size_t(columnCount) + 1, whole(printer.CurrentX()));
    m_columnWidths.assign(size_t(columnCount) + 1, 0);
    m_lastPrintedColumn = 0;
    double total = 0;
    for (qint32 column = 1; column <= columnCount; ++column) {
        qint32 width = whole(Twips::FromPixelsX(list->header()->sectionSize(column - 1)));
        // What the host leaves in width is what counts: a column set to 0 adds nothing to the
        // total and is skipped by the header, the cells and the vertical lines.
        emit CheckColWidth(list, column, width);
        m_columnWidths[size_t(column)] = width;
        if (width > 0)
            total += double(width) + ColumnSpacing;
    }
    // Checked before the division: a list without a printable column has no scale.
    if (total <= 0)
        return fail(QStringLiteral("The list has no column of positive width to print"), keptScaleMode);
    // With 9000 twips to fill and widths of 1940 and 2440, the total including two gaps of 60 is
    // 4500 and the scale 2; the columns then take 4000 and 5000.
    m_scaleFactor = float((m_rightLine - m_textStart) / total);

    printer.SetCurrentY(printer.CurrentY() + 50 * py);
    PrintColumnHeaders(list);
    // The surface reports trouble through its error text, so it is asked after the headers, after
    // each row and after the document's end.
    if (!printer.ErrorText().isEmpty())
        return fail(printer.ErrorText(), keptScaleMode);

    qint32 rowsPrinted = 0;
    for (qint32 itemNumber = 1; itemNumber <= itemCount; ++itemNumber) {
        const QTreeWidgetItem *item = list->topLevelItem(itemNumber - 1);
        // onlySelected merely sets the starting value; the event has the last word, so a host can
        // add an unselected item or drop a selected one.
        bool print = item->isSelected() || !onlySelected;
        emit CheckPrintRow(list, itemNumber, print, rowsPrinted);
        if (!print)
            continue;
        // With 3 rows printed out of 8 items, 37.5 is reported as 38. Skipped items do not count
        // as printed, so the value may jump to 100 at the end.
        emit PrintProgress(list, qint16(std::nearbyint(double(rowsPrinted) / itemCount * 100)), rowsPrinted);
        printer.SetCurrentY(printer.CurrentY() + ColumnSpacing);
        for (qint32 column = 1; column <= columnCount; ++column) {
            printer.SetCurrentX(m_columnPositions[size_t(column)]);
            const qint32 width = m_columnWidths[size_t(column)];
            if (width <= 0)
                continue;
            // The list's own cells, then empty ones for the columns the item has no text for.
            QString text;
            bool bold = false;
            // An item may have fewer columns than the list; the host is still asked about the
            // cells beyond them and can supply their text.
            if (column <= item->columnCount()) {
                text = item->text(column - 1);
                bold = item->font(column - 1).bold();
            }
            emit CheckPrintCell(list, itemNumber, column, text, rowsPrinted);
            if (text.trimmed().isEmpty())
                continue;
            printer.SetFontBold(bold);
            // A row is one line high, so line breaks inside a cell become blanks.
            text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            // The limit is the scaled width without the scaled gap, which keeps the text clear of
            // the next column.
            printer.Print(printer.ShortenTextToWidth(text, whole(m_scaleFactor * width)), false);
        }
        printer.EndLine();
        if (DrawHorizontalLines)
            printer.DrawLine(m_leftLine, printer.CurrentY(), m_rightLine, printer.CurrentY(), Qt::black);
        // On a page 15000 high, a row ending at 14400 lets another follow, while one ending at
        // 14401 is the last.
        if (printer.ScaleHeight() < printer.CurrentY() + kPageEndMargin) {
            // The vertical lines have to be drawn before the break, because the next header row
            // moves m_blockTop to the new page.
            if (DrawVerticalLines)
                DrawColumnLines();
            NewPage();
        }
        ++rowsPrinted;
        if (!printer.ErrorText().isEmpty())
            return fail(printer.ErrorText(), keptScaleMode);
    }

    // The rows since the last page break have no vertical lines yet.
    if (DrawVerticalLines)
        DrawColumnLines();
    printer.EndDoc();
    if (!printer.ErrorText().isEmpty())
        return fail(printer.ErrorText(), keptScaleMode);
    emit PrintProgress(list, 100, rowsPrinted);
    // Released, so that a later NewPage ends the page without printing a header row.
    m_list = nullptr;
    m_lastError.clear();
    printer.SetScaleMode(keptScaleMode);
    logPrinting(QStringLiteral("Finish cPrinting:PrintListView"), qnOutdent);
    return true;
}

void cPrinting::NewPage()
{
    m_surface->NewPage();
    if (m_list)
        PrintColumnHeaders(m_list);
}

// A failed run drops its document, so that no half-printed list is left waiting in the printer.
bool cPrinting::fail(const QString &reason, int keptScaleMode)
{
    m_lastError = reason;
    m_surface->KillDoc();
    m_surface->SetScaleMode(keptScaleMode);
    logPrinting(QStringLiteral("Exit cPrinting:PrintListView - ") + reason, qnOutdent);
    return false;
}

void cPrinting::PrintColumnHeaders(QTreeWidget *list)
{
    PrintSurface &printer = *m_surface;
    printer.SetFontBold(true);
    printer.SetCurrentX(m_textStart);
    m_blockTop = whole(printer.CurrentY());
    const qint32 columnCount = qint32(m_columnWidths.size()) - 1;
    for (qint32 column = 1; column <= columnCount; ++column) {
        const qint32 start = whole(printer.CurrentX());
        const qint32 width = m_columnWidths[size_t(column)];
        if (width <= 0)
            continue;
        m_columnPositions[size_t(column)] = whole(printer.CurrentX());
        // The list is asked for its column count again; a column it no longer has gets an empty
        // header instead of a read past the end.
        const QString header = column <= list->columnCount() ? list->headerItem()->text(column - 1) : QString();
        printer.Print(printer.ShortenTextToWidth(header, whole(m_scaleFactor * width)), false);
        m_lastPrintedColumn = column;
        // Counted from the column's start, not from the end of the header text, so short and long
        // headers give the same grid.
        printer.SetCurrentX(start + double(m_scaleFactor) * (double(width) + ColumnSpacing));
    }
    printer.EndLine();
    m_rowBottom = whole(printer.CurrentY() + ColumnSpacing);
    if (DrawHorizontalLines && DrawVerticalLines)
        printer.DrawBox(m_leftLine, m_blockTop, m_rightLine, m_rowBottom, Qt::black);
    else
        printer.DrawLine(m_leftLine, m_rowBottom, m_rightLine, m_rowBottom, Qt::black);
    printer.SetFontBold(false);
}

void cPrinting::DrawColumnLines()
{
    PrintSurface &printer = *m_surface;
    m_rowBottom = whole(printer.CurrentY());
    for (qint32 column = 1; column <= m_lastPrintedColumn; ++column) {
        if (m_columnWidths[size_t(column)] <= 0)
            continue;
        // The line stands in the middle of the gap before the column: with a start of 1000 and a
        // spacing of 60, at 970.
        const double x = m_columnPositions[size_t(column)] - ColumnSpacing / 2.0;
        printer.DrawLine(x, m_blockTop, x, m_rowBottom, Qt::black);
        if (column == m_lastPrintedColumn)
            printer.DrawLine(m_rightLine, m_blockTop, m_rightLine, m_rowBottom, Qt::black);
    }
}
