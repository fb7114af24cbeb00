/*
 * Keeps the pictures of category trees in an ImageList, where a text key links a node to its
 * picture. CreateCategoryIcons clears the old pictures of one prefix and hands the root to
 * DrawCategoryIcon, which draws a node on a QImage, stores it and calls itself for the children.
 * FillCategoryIcons brings in finished pictures under their own keys. GetCategoryIconKey chooses
 * between the two kinds, so its fallback key must be built just as DrawCategoryIcon builds it.
 */
#include "common/News4_Shared.h"

#include "common/ColourValue.h"
#include "common/DebugLog.h"
#include "common/ImageList.h"
#include "platform/category/CategoryItem.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

using platform::CategoryItem;

namespace {

// The shapes do not grow with this value: drawSquare uses fixed coordinates from 1 to 14 and
// drawCircle a fixed radius of 6.
constexpr int kIconSize = 16;

QColor nudgedAwayFromMask(QColor colour, const QColor &mask)
{
    if (colour.rgb() != mask.rgb())
        return colour;
    // qMax stops each channel at 0: a mask of 255, 0, 255 gives 254, 0, 254, which no longer
    // equals the mask.
    const QColor darker(qMax(0, colour.red() - 1), qMax(0, colour.green() - 1), qMax(0, colour.blue() - 1));
    // Black cannot be darkened: against a black mask it is lightened instead, so it still shows.
    if (darker.rgb() == mask.rgb())
        return QColor(1, 1, 1);
    return darker;
}

void drawSquare(QImage &canvas, const QColor &colour, qint32 borderColour, const QColor &mask)
{
    for (int y = 2; y <= 13; ++y)
        for (int x = 2; x <= 13; ++x)
            canvas.setPixelColor(x, y, colour);
    const QColor corner = borderColour >= 0 ? ColourFromValue(borderColour) : mask;
    if (borderColour >= 0) {
        for (int i = 2; i <= 13; ++i) {
            canvas.setPixelColor(1, i, corner);
            canvas.setPixelColor(14, i, corner);
            canvas.setPixelColor(i, 1, corner);
            canvas.setPixelColor(i, 14, corner);
        }
    }
    // Rounds the square: the frame leaves (1, 1) untouched, so with a border (2, 2) closes it
    // diagonally, and without one (2, 2) goes back to the mask colour.
    for (const QPoint &point : {QPoint(2, 2), QPoint(2, 13), QPoint(13, 2), QPoint(13, 13)})
        canvas.setPixelColor(point, corner);
}

void drawCircle(QImage &canvas, const QColor &colour, qint32 borderColour)
{
    // Crisp pixels: smoothing would blend the edge with the mask colour into a visible fringe.
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QPointF centre(canvas.width() / 2.0, canvas.height() / 2.0);
    // A pen 2 wide on a radius of 6 takes the disc about 7 pixels out from the centre (8, 8); the
    // border drawn later covers this rim.
    painter.setPen(QPen(colour, 2));
    painter.setBrush(colour);
    painter.drawEllipse(centre, 6, 6);
    if (borderColour < 0)
        return;
    const QColor border = ColourFromValue(borderColour);
    painter.setPen(QPen(border, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 6, 6);
    painter.drawLine(QPoint(4, 4), QPoint(12, 12));
}

} // namespace

void CreateCategoryIcons(const CategoryItem *root, const QString &prefix, int style, QLabel *picture,
                         ImageList *imageList, qint32 borderColour)
{
    if (!picture || !imageList)
        return;
    // Runs from the last position down, so that a removal does not shift the pictures still to be
    // checked. It comes before SetImageSize, which leftover pictures of another size would block.
    for (int i = imageList->Count(); i >= 1; --i)
        if (imageList->Image(i)->Key.startsWith(prefix, Qt::CaseInsensitive))
            imageList->Remove(i);
    imageList->SetImageSize(kIconSize, kIconSize);   // refused while other sizes are held; drawing goes on
    picture->hide();
    picture->setGeometry(0, 0, kIconSize, kIconSize);
    DrawCategoryIcon(root, prefix, style, picture, imageList, borderColour);
}

void DrawCategoryIcon(const CategoryItem *node, const QString &prefix, int style, QLabel *picture,
                      ImageList *imageList, qint32 borderColour)
{
    if (!node || !picture || !imageList)
        return;
    const QColor mask = imageList->MaskQColor();
    const QColor colour = nudgedAwayFromMask(ColourFromValue(node->BackColour()), mask);

    QImage canvas(kIconSize, kIconSize, QImage::Format_ARGB32);
    canvas.fill(mask);
    if (style == 2)
        drawCircle(canvas, colour, borderColour);
    else
        drawSquare(canvas, colour, borderColour, mask);
    picture->setPixmap(QPixmap::fromImage(canvas));
    // Item 7 under the prefix scat gets the key scat7.
    imageList->Add(prefix + QString::number(node->ItemNumber()), canvas);

    for (int i = 1; i <= node->ChildCount(); ++i)
        DrawCategoryIcon(node->Child(i), prefix, style, picture, imageList, borderColour);
}

bool FillCategoryIcons(const CategoryIconSource *newsDatabase, ImageList *imageList)
{
    // Raises the log indent; each return below logs with qnOutdent to lower it again, and a new
    // exit must do the same.
    WriteDebugLog(QStringLiteral("Start News4_Shared:FillCategoryIcons"), dbmMax, qnIndent);
    if (!newsDatabase) {
        WriteDebugLog(QStringLiteral("Exit News4_Shared:FillCategoryIcons - No news DB"), dbmMax, qnOutdent);
        return false;
    }
    if (!imageList) {
        WriteDebugLog(QStringLiteral("Exit News4_Shared:FillCategoryIcons - No CategoryImageList"), dbmMax, qnOutdent);
        return false;
    }
    for (int i = 1; i <= newsDatabase->NumberCategoryIcons(); ++i) {
        const ImageListImage *icon = newsDatabase->CategoryIcon(i);
        if (!icon)
            continue;
        if (!imageList->Add(icon->Key, icon->Picture)) {
            WriteDebugLog("Exit News4_Shared:FillCategoryIcons - Could not add the icon '" + icon->Key + "'", dbmMax,
                          qnOutdent);
            return false;
        }
    }
    WriteDebugLog(QStringLiteral("Finish News4_Shared:FillCategoryIcons"), dbmMax, qnOutdent);
    return true;
}

QString GetCategoryIconKey(const CategoryItem *node, const QString &prefix, const ImageList *imageList)
{
    if (!node || !imageList)
        return QString();
    const QString reference = node->IconReference();
    if (!reference.isEmpty() && imageList->Contains(reference))
        return reference;
    // This key is not looked up in imageList, so it may name a picture that is not there.
    return prefix + QString::number(node->ItemNumber());
}
