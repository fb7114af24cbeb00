#pragma once

#include <QProxyStyle>

class QWidget;

// Draws vertical scroll bars and progress bars as the widget's own style does, a small tile at a time. Qt's raster
// painter hands a fill of 96 scan lines or more to helper threads and waits until each has done its part;
// on a busy machine every helper first waits for a processor, and a list's scroll bar, drawn again at each
// step of a fill, held the window for tens of milliseconds. A tile is too small to be handed on, so the
// window thread draws it itself; each tile is the whole control clipped to the tile, so the pixels are the
// same.
class TiledPaintStyle : public QProxyStyle
{
public:
    // Gives widget a style of this kind over the one it has now, owned by widget.
    static void applyTo(QWidget *widget);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

private:
    using QProxyStyle::QProxyStyle;
};
