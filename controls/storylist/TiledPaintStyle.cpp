#include "controls/storylist/TiledPaintStyle.h"

#include <QImage>
#include <QPainter>
#include <QPaintDevice>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <cmath>

namespace {

// Device pixels a side: a tile crossed by three lines still gives the painter fewer than 96 spans at once.
constexpr int kTileDevicePixels = 24;

// Draws what draw paints within rect, tile by tile: each tile is drawn whole into an image of its own, which
// then goes where it belongs (a clip would not do: the style sets clips of its own). Tiles as wide as rect
// (bands) when acrossWhole: a scroll bar's long lines cut across would end a pixel apart from where they
// end drawn whole.
template <typename Draw>
void drawTiled(QPainter *painter, const QRect &rect, bool acrossWhole, Draw draw)
{
    const qreal ratio = painter->device() ? qMax<qreal>(1.0, painter->device()->devicePixelRatioF()) : 1.0;
    const int side = qMax(4, int(std::floor(kTileDevicePixels / ratio)));
    const int width = acrossWhole ? rect.width() : side;
    QImage tile(QSize(width, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(ratio);
    for (int y = rect.top(); y <= rect.bottom(); y += side) {
        for (int x = rect.left(); x <= rect.right(); x += width) {
            tile.fill(Qt::transparent);
            QPainter onTile(&tile);
            onTile.setRenderHints(painter->renderHints());
            onTile.setLayoutDirection(painter->layoutDirection());
            onTile.setFont(painter->font());
            onTile.setPen(painter->pen());
            onTile.setBrush(painter->brush());
            onTile.translate(-x, -y);
            draw(&onTile);
            onTile.end();
            painter->drawImage(QPoint(x, y), tile);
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
    // A horizontal scroll bar cut into tiles would end some of its lines a pixel apart from where they end
    // drawn whole; a list's fill redraws only its vertical one.
    if (control != CC_ScrollBar || (option->state & State_Horizontal)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    drawTiled(painter, option->rect, true,
              [&](QPainter *onTile) { QProxyStyle::drawComplexControl(control, option, onTile, widget); });
}

void TiledPaintStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    if (element != CE_ProgressBar) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    drawTiled(painter, option->rect, false, [&](QPainter *onTile) { QProxyStyle::drawControl(element, option, onTile, widget); });
}
