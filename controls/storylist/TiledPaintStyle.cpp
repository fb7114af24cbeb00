#include "controls/storylist/TiledPaintStyle.h"

#include <QPainter>
#include <QPaintDevice>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <cmath>

namespace {

// Device pixels a side: a tile crossed by three lines still gives the painter fewer than 96 spans at once.
constexpr int kTileDevicePixels = 24;

// Draws what draw paints within rect, tile by tile.
template <typename Draw>
void drawTiled(QPainter *painter, const QRect &rect, Draw draw)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int side = qMax(4, int(std::floor(kTileDevicePixels / qMax<qreal>(1.0, ratio))));
    for (int y = rect.top(); y <= rect.bottom(); y += side) {
        for (int x = rect.left(); x <= rect.right(); x += side) {
            painter->save();
            painter->setClipRect(QRect(x, y, side, side), Qt::IntersectClip);
            draw();
            painter->restore();
        }
    }
}

} // namespace

void TiledPaintStyle::applyTo(QWidget *widget)
{
    // A base style of the same kind as the widget's: the proxy owns its base, and the widget's own style
    // belongs to the application.
    QStyle *base = QStyleFactory::create(widget->style()->name());
    if (!base)
        return;
    auto *style = new TiledPaintStyle(base);
    style->setParent(widget);   // a widget does not own the style it is given
    widget->setStyle(style);
}

void TiledPaintStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                          QPainter *painter, const QWidget *widget) const
{
    if (control != CC_ScrollBar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    drawTiled(painter, option->rect, [&] { QProxyStyle::drawComplexControl(control, option, painter, widget); });
}

void TiledPaintStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    if (element != CE_ProgressBar) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    drawTiled(painter, option->rect, [&] { QProxyStyle::drawControl(element, option, painter, widget); });
}
