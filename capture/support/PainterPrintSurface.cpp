/*
 * Draws text, lines and boxes on a printer for callers that work in twips, 1440 to the inch,
 * converting to device pixels only at the moment of drawing. No call opens the document
 * explicitly: the first print, line, box or page break starts the painter through begin(), and
 * EndDoc or KillDoc closes it. Print and EndLine move a shared cursor, held in twips, which page
 * breaks and document ends put back at the top left. The first failure is kept as the error text
 * until a new document begins.
 */
#include "capture/support/PainterPrintSurface.h"

#include "common/CommonHelpers.h"

#include <QFontMetricsF>
#include <QPrinter>

namespace {

constexpr double kTwipsPerInch = 1440;

} // namespace

// Without a printer from the caller, a default high-resolution one is made, so the other methods
// use m_printer unchecked.
PainterPrintSurface::PainterPrintSurface(std::unique_ptr<QPrinter> printer)
    : m_printer(printer ? std::move(printer) : std::make_unique<QPrinter>(QPrinter::HighResolution))
    , m_font(QStringLiteral("Arial"))
{
}

PainterPrintSurface::~PainterPrintSurface()
{
    // The painter must end while its printer still exists; a document left open is ended here, not
    // aborted.
    if (m_painter.isActive())
        m_painter.end();
}

double PainterPrintSurface::ScaleWidth() const
{
    // The paint rectangle leaves out the page margins. At 600 dpi, 4800 pixels give 4800 * 1440 /
    // 600 = 11520 twips.
    return toTwips(m_printer->pageLayout().paintRectPixels(m_printer->resolution()).width());
}

double PainterPrintSurface::ScaleHeight() const
{
    return toTwips(m_printer->pageLayout().paintRectPixels(m_printer->resolution()).height());
}

double PainterPrintSurface::TwipsPerPixelX() const
{
    return kTwipsPerInch / m_printer->resolution();
}

double PainterPrintSurface::TwipsPerPixelY() const
{
    return kTwipsPerInch / m_printer->resolution();
}

void PainterPrintSurface::SetFontSize(double points)
{
    // A size of zero or less keeps the previous size.
    if (points > 0)
        m_font.setPointSizeF(points);
    m_metrics.reset();
}

void PainterPrintSurface::SetFontBold(bool bold)
{
    m_font.setBold(bold);
    m_metrics.reset();
}

void PainterPrintSurface::SetFontUnderline(bool underline)
{
    m_font.setUnderline(underline);
    m_metrics.reset();
}

void PainterPrintSurface::SetDrawStyle(int style)
{
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine};
    // A style outside 0 to 6 draws solid; 5 draws no line at all.
    m_penStyle = style >= 0 && style < int(std::size(styles)) ? styles[style] : Qt::SolidLine;
}

void PainterPrintSurface::SetDrawWidth(int pixels)
{
    // Qt takes a pen width of 0 as a special one-pixel pen, so the least is 1.
    m_drawWidth = qMax(1, pixels);
}

void PainterPrintSurface::Print(const QString &text, bool endLine)
{
    if (begin()) {
        const QFontMetricsF &metrics = this->metrics();
        m_painter.setFont(m_font);
        m_painter.setPen(Qt::black);
        // drawText places the baseline, while m_y is the top of the line, hence the added ascent.
        m_painter.drawText(QPointF(toDevice(m_x), toDevice(m_y) + metrics.ascent()), text);
        m_x += toTwips(metrics.horizontalAdvance(text));
    }
    // The line advances even when the document could not start, so a caller that watches the
    // position still sees it move.
    if (endLine)
        EndLine();
}

void PainterPrintSurface::EndLine()
{
    m_x = 0;
    m_y += toTwips(metrics().lineSpacing());
}

void PainterPrintSurface::DrawLine(double x1, double y1, double x2, double y2, const QColor &colour)
{
    if (!begin())
        return;
    m_painter.setPen(pen(colour));
    m_painter.drawLine(QPointF(toDevice(x1), toDevice(y1)), QPointF(toDevice(x2), toDevice(y2)));
}

void PainterPrintSurface::DrawBox(double x1, double y1, double x2, double y2, const QColor &colour)
{
    if (!begin())
        return;
    m_painter.setPen(pen(colour));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(QRectF(QPointF(toDevice(x1), toDevice(y1)), QPointF(toDevice(x2), toDevice(y2))));
}

QString PainterPrintSurface::ShortenTextToWidth(const QString &text, int widthTwips) const
{
    const QFontMetrics measure(m_font, m_printer.get());
    // Rounded down, so the limit is never exceeded: 1000 twips at 600 dpi is 416.67 pixels, taken
    // as 416.
    const int width = int(toDevice(widthTwips));
    // Most cells fit whole: one measurement instead of one per character.
    if (measure.horizontalAdvance(text) <= width)
        return text;
    return FitTextToWidth(measure, text, width);
}

void PainterPrintSurface::NewPage()
{
    // On a document not yet started, begin() opens page one and newPage() then leaves it blank.
    if (begin() && !m_printer->newPage())
        m_error = QStringLiteral("The printer could not start a new page");
    m_x = 0;
    m_y = 0;
}

void PainterPrintSurface::EndDoc()
{
    // A document with nothing printed still makes its (empty) page.
    if (begin())
        m_painter.end();
    // Set after begin(), which clears it; the next drawing call then starts a fresh document.
    m_ended = true;
    if (m_printer->printerState() == QPrinter::Error && m_error.isEmpty())
        m_error = QStringLiteral("The printer could not finish the document");
    m_x = 0;
    m_y = 0;
}

void PainterPrintSurface::KillDoc()
{
    if (m_painter.isActive()) {
        // Abort comes before end, since ending the painter first would complete the print job.
        m_printer->abort();
        m_painter.end();
    }
    m_ended = true;
    m_x = 0;
    m_y = 0;
}

bool PainterPrintSurface::begin()
{
    if (m_painter.isActive())
        return true;
    // A new document forgets the failure of the one before.
    if (m_ended) {
        m_ended = false;
        m_error.clear();
    }
    // A failed start is not retried on each call; EndDoc or KillDoc must come first.
    if (!m_error.isEmpty())
        return false;
    if (!m_painter.begin(m_printer.get())) {
        m_error = QStringLiteral("The printer could not start the document");
        return false;
    }
    return true;
}

// Measuring on the printer is costly; the metrics are kept until the font changes.
const QFontMetricsF &PainterPrintSurface::metrics() const
{
    if (!m_metrics)
        m_metrics.emplace(m_font, m_printer.get());
    return *m_metrics;
}

double PainterPrintSurface::toDevice(double twips) const
{
    return twips * m_printer->resolution() / kTwipsPerInch;
}

double PainterPrintSurface::toTwips(double device) const
{
    return device * kTwipsPerInch / m_printer->resolution();
}

QPen PainterPrintSurface::pen(const QColor &colour) const
{
    QPen line(colour);
    line.setStyle(m_penStyle);
    // The width is in device pixels, unlike the coordinates, which are twips.
    line.setWidth(m_drawWidth);
    return line;
}
