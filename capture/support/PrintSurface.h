#pragma once

#include <QColor>
#include <QString>

// The printer as the list printer uses it: a page in twips with a current print position, a font of which
// only size, bold and underline change, pen settings, text, lines and boxes, pages and the document.
// The document opens with the first thing printed. A failure (the printer cannot start or take a page)
// is kept in ErrorText until the next document; the callers look at it after each step.
class PrintSurface
{
public:
    virtual ~PrintSurface() = default;

    // Kept only so that a print run can put it back (1 is twips, the only mode the surface measures in).
    virtual int ScaleMode() const = 0;
    virtual void SetScaleMode(int mode) = 0;

    virtual double CurrentX() const = 0;
    virtual double CurrentY() const = 0;
    virtual void SetCurrentX(double x) = 0;
    virtual void SetCurrentY(double y) = 0;
    // The printable area.
    virtual double ScaleWidth() const = 0;
    virtual double ScaleHeight() const = 0;
    // The size of one printer pixel.
    virtual double TwipsPerPixelX() const = 0;
    virtual double TwipsPerPixelY() const = 0;

    virtual void SetFontSize(double points) = 0;
    virtual void SetFontBold(bool bold) = 0;
    virtual void SetFontUnderline(bool underline) = 0;
    // 13 copy pen; 0 solid; the width in printer pixels.
    virtual void SetDrawMode(int mode) = 0;
    virtual void SetDrawStyle(int style) = 0;
    virtual void SetDrawWidth(int pixels) = 0;

    // Prints text at the current position and moves it right by the text's width; endLine then ends the
    // line as EndLine does.
    virtual void Print(const QString &text, bool endLine) = 0;
    // To the left edge and down by one line of the current font.
    virtual void EndLine() = 0;
    virtual void DrawLine(double x1, double y1, double x2, double y2, const QColor &colour) = 0;
    virtual void DrawBox(double x1, double y1, double x2, double y2, const QColor &colour) = 0;
    // The text cut to fit widthTwips in the current font.
    virtual QString ShortenTextToWidth(const QString &text, int widthTwips) const = 0;

    // The position goes to the top left of the printable area.
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    // Drops the open document (nothing of it is printed or kept).
    virtual void KillDoc() = 0;

    virtual QString ErrorText() const = 0;
};
