// The locked story's picture, drawn rather than taken from the style: the style's "no" button is a
// round dot at list size, which nobody reads as a lock.

#include "controls/storylist/LockPicture.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap drawLock(int size)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    const QColor outline(0x40, 0x40, 0x40);
    // The shackle: an arch whose legs go down into the body.
    QPainterPath shackle;
    shackle.moveTo(4.5, 8);
    shackle.lineTo(4.5, 5);
    shackle.arcTo(QRectF(4.5, 1, 7, 7), 180, -180);
    shackle.lineTo(11.5, 8);
    painter.setPen(QPen(outline, 2, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shackle);
    // The body, brass, with its keyhole.
    painter.setPen(QPen(outline, 1));
    painter.setBrush(QColor(0xE0, 0xA8, 0x20));
    painter.drawRoundedRect(QRectF(2.5, 7.5, 11, 8), 1.5, 1.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(outline);
    painter.drawEllipse(QPointF(8, 10.6), 1.3, 1.3);
    painter.drawRect(QRectF(7.4, 11, 1.2, 2.8));
    return picture;
}

} // namespace

QIcon lockPicture()
{
    QIcon icon;
    icon.addPixmap(drawLock(16));
    icon.addPixmap(drawLock(32));
    return icon;
}
