#pragma once

#include "capture/support/PrintSurface.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <memory>
#include <optional>

class QPrinter;

// The print surface on a QPrinter (the system's default printer, or one a caller set up, such as a PDF
// file), drawn with a QPainter that is opened by the first output of a document.
class PainterPrintSurface : public PrintSurface
{
public:
    explicit PainterPrintSurface(std::unique_ptr<QPrinter> printer = {});
    ~PainterPrintSurface() override;

    int ScaleMode() const override { return m_scaleMode; }
    void SetScaleMode(int mode) override { m_scaleMode = mode; }
    double CurrentX() const override { return m_x; }
    double CurrentY() const override { return m_y; }
    void SetCurrentX(double x) override { m_x = x; }
    void SetCurrentY(double y) override { m_y = y; }
    double ScaleWidth() const override;
    double ScaleHeight() const override;
    double TwipsPerPixelX() const override;
    double TwipsPerPixelY() const override;
    void SetFontSize(double points) override;
    void SetFontBold(bool bold) override;
    void SetFontUnderline(bool underline) override;
    void SetDrawMode(int mode) override { m_drawMode = mode; }
    void SetDrawStyle(int style) override;
    void SetDrawWidth(int pixels) override;
    void Print(const QString &text, bool endLine) override;
    void EndLine() override;
    void DrawLine(double x1, double y1, double x2, double y2, const QColor &colour) override;
    void DrawBox(double x1, double y1, double x2, double y2, const QColor &colour) override;
    QString ShortenTextToWidth(const QString &text, int widthTwips) const override;
    void NewPage() override;
    void EndDoc() override;
    void KillDoc() override;
    QString ErrorText() const override { return m_error; }

private:
    bool begin();
    const QFontMetricsF &metrics() const;
    double toDevice(double twips) const;
    double toTwips(double device) const;
    QPen pen(const QColor &colour) const;

    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    QFont m_font;
    mutable std::optional<QFontMetricsF> m_metrics;
    int m_scaleMode = 1;
    int m_drawMode = 13;
    Qt::PenStyle m_penStyle = Qt::SolidLine;
    int m_drawWidth = 1;
    double m_x = 0;
    double m_y = 0;
    bool m_ended = true;
    QString m_error;
};
