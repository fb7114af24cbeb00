/*
 * Shows one story image as a tile with three small buttons and turns what the user does on it into
 * signals for the host. A file is decoded into m_picture; Redraw works out the tile's height from
 * that picture and the current width, then stretches it into m_drawn, which painting copies to the
 * screen. Setting the height inside Redraw can raise another resize event, so m_redrawing keeps
 * the resize handler from starting over. Three static functions turn Qt's keys, modifiers and
 * mouse buttons into the plain numbers the signals carry, and uStoryImages compares against the
 * same numbers.
 */
#include "controls/bulletin/uStoryImage.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "audio/AudioSamples.h"
#include "common/DebugLog.h"
#include "common/Twips.h"

namespace {

constexpr int buttonSize = 12;        // pixels: 180 twips at 15 twips a pixel
constexpr int buttonMargin = 2;       // pixels kept free on the right and at the bottom
// An inch is 25.4 mm, which makes 2540 units of 0.01 mm.
constexpr double himetricPerInch = 2540.0;

// A picture's size in HIMETRIC units (0.01 mm) at the screen's resolution, as the picture loader of the
// original platform gave it; the tile's proportions are taken from these whole numbers.
qint64 himetric(int pixels, int dotsPerInch)
{
    // At 96 dots per inch 400 pixels give 10583 units. A resolution of zero or less gives 0, and a
    // width of 0 makes Redraw leave the tile blank instead of dividing by it.
    return dotsPerInch > 0 ? RoundHalfEven(pixels * himetricPerInch / dotsPerInch) : 0;
}

// The picture stretched to exactly size with smooth (area-averaging) filtering.
QImage stretchedPicture(const QImage &picture, const QSize &size)
{
    // Each axis has its own factor, so the result fills size even where the rounded height is
    // slightly off the picture's proportions. The picture's sides are divisors here: the caller
    // must have ruled out a null picture, as Redraw does.
    const QTransform scale = QTransform::fromScale(double(size.width()) / picture.width(),
                                                   double(size.height()) / picture.height());
    return picture.transformed(scale, Qt::SmoothTransformation);
}

} // namespace

uStoryImage::uStoryImage(QWidget *parent)
    : QWidget(parent)
{
    // A click gives the tile the keyboard focus, without which keyReleaseEvent would not be
    // reached.
    setFocusPolicy(Qt::ClickFocus);
    // At 15 twips a pixel this is 112 by 97 pixels, until the host sets a width and a picture sets
    // the height.
    resize(Twips::ToPixelsX(1680, this), Twips::ToPixelsY(1455, this));
    imgRemove = makeButton(Glyph::Cross, tr("Remove"));
    imgDown = makeButton(Glyph::ChevronDown, tr("Move down"));
    imgUp = makeButton(Glyph::ChevronUp, tr("Move up"));
    // The index and path are read when the button is clicked, not when it is connected, so a tile
    // that has been renumbered or given another file reports its current values.
    connect(imgRemove, &QToolButton::clicked, this, [this] { emit RemoveImageClick(m_uiIndex, m_imagePath); });
    connect(imgUp, &QToolButton::clicked, this, [this] { emit UpClicked(m_uiIndex, m_imagePath); });
    connect(imgDown, &QToolButton::clicked, this, [this] { emit DownClicked(m_uiIndex, m_imagePath); });
    // A widget that is still hidden gets its resize event only when it is shown, so the buttons
    // are placed by hand once here.
    placeButtons();
}

void uStoryImage::Redraw()
{
    if (m_picture.isNull())
        return;
    // Covers only resize events delivered during this call. A hidden tile gets its event later,
    // when shown, and then redraws once more; the check on the cache key below spares it a second
    // stretch.
    m_redrawing = true;
    if (m_imagePath.isEmpty()) {
        m_drawn = QPixmap();
        update();
        m_redrawing = false;
        return;
    }
    // For a picture of 400 by 300 pixels at 96 dots per inch the sizes are 10583 and 7938, a ratio
    // of about 0.75. A tile 112 pixels wide is 1680 twips, so its height becomes 1260 twips, or 84
    // pixels.
    const qint64 pictureWidth = himetric(m_picture.width(), logicalDpiX());
    const qint64 pictureHeight = himetric(m_picture.height(), logicalDpiY());
    if (pictureWidth > 0) {
        const float ratio = float(double(pictureHeight) / double(pictureWidth));
        const double heightTwips = double(RoundHalfEven(Twips::FromPixelsX(width(), this) * ratio));
        // The resize handler sees the flag and does not start a second redraw.
        resize(width(), Twips::ToPixelsY(heightTwips, this));
        // A host that resizes and then redraws asks twice for the same stretch; it is made once.
        const bool stretched = m_drawnFrom == m_picture.cacheKey() && m_drawn.size() == size();
        if (!stretched) {
            // A tile with no area gets an empty pixmap, since there is nothing to stretch to.
            // Otherwise the pixmap has exactly the tile's size, so paintEvent can copy it without
            // scaling.
            m_drawn = width() > 0 && height() > 0 ? QPixmap::fromImage(stretchedPicture(m_picture, size())) : QPixmap();
            // A newly decoded image has a new cache key even when it comes from the same path, so
            // reloading a changed file does lead to a new stretch.
            m_drawnFrom = m_picture.cacheKey();
        }
    } else {
        m_drawn = QPixmap();
    }
    update();
    m_redrawing = false;
}

void uStoryImage::SetFilename(const QString &Filename)
{
    WriteDebugLog(QStringLiteral("Start uStoryImage open image filename:") + Filename, dbmNormal, qnIndent);
    m_imagePath = Filename;
    QImageReader reader(Filename);
    // Photographs from cameras and phones carry their orientation beside the pixels.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        WriteDebugLog(QStringLiteral("Error loading story image :") + reader.errorString(), dbmNormal, qnNone);
    } else {
        // The redraw after a successful load does not depend on m_autoRedraw. On return the tile
        // already has its final height, which uStoryImages::AddImage uses to size its canvas.
        m_picture = picture;
        Redraw();
    }
    WriteDebugLog(QStringLiteral("Finish uStoryImage open image filename"), dbmNormal, qnOutdent);
}

void uStoryImage::SetAutoRedraw(bool AutoRedraw)
{
    const bool turnedOn = AutoRedraw && !m_autoRedraw;
    m_autoRedraw = AutoRedraw;
    if (turnedOn)
        Redraw();
}

qint32 uStoryImage::hWnd() const
{
    // Asking for the window id makes Qt create a native window for the tile if it has none yet.
    return qint32(winId());
}

void uStoryImage::SetUIIndex(qint16 UIIndex)
{
    m_uiIndex = UIIndex;
    imgUp->setVisible(UIIndex > 1);
}

void uStoryImage::SetLocked(bool Locked)
{
    m_locked = Locked;
    imgRemove->setVisible(!Locked);
    imgDown->setVisible(!Locked);
    imgUp->setVisible(!Locked);
}

void uStoryImage::SetIsLast(bool IsLast)
{
    // The strip calls this for every tile on each of its redraws; leaving early on an unchanged
    // value keeps those calls from showing a move-down button that locking has hidden.
    if (IsLast == m_isLast)
        return;
    m_isLast = IsLast;
    imgDown->setVisible(!IsLast);
}

qint16 uStoryImage::keyCodeOf(const QKeyEvent *event)
{
    // Qt numbers letters and digits by their ASCII codes, which are also their virtual-key codes.
    // The function keys run on from 112, so F5 becomes 116, the value the strip compares with.
    const int key = event->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return qint16(key);   // the same numbers in both
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return qint16(112 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

qint16 uStoryImage::shiftStateOf(Qt::KeyboardModifiers modifiers)
{
    // The states add up as bits: Shift together with Control gives 3.
    qint16 shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= 1;
    if (modifiers & Qt::ControlModifier)
        shift |= 2;
    if (modifiers & Qt::AltModifier)
        shift |= 4;
    return shift;
}

qint16 uStoryImage::buttonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

void uStoryImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The base colour is laid down first, so it shows on a blank tile and through transparent
    // parts of a picture.
    painter.fillRect(rect(), palette().color(QPalette::Base));
    if (!m_drawn.isNull())
        painter.drawPixmap(0, 0, m_drawn);
}

void uStoryImage::resizeEvent(QResizeEvent *)
{
    // When Redraw then changes the height of a visible tile, this handler runs again inside it and
    // moves the lower buttons to the new bottom edge.
    placeButtons();
    if (!m_redrawing)
        Redraw();
}

void uStoryImage::mousePressEvent(QMouseEvent *event)
{
    // Taken here, so that the panel below does not see the press as one on its empty part.
    event->accept();
    const QPointF point = event->position();
    emit MouseDown(buttonOf(event->button()), shiftStateOf(event->modifiers()), float(point.x()), float(point.y()));
}

void uStoryImage::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the first press of a double-click as an ordinary press, so MouseDown has already
    // been raised before this signal.
    event->accept();
    emit ImageDblClick(m_imagePath);
}

void uStoryImage::keyReleaseEvent(QKeyEvent *event)
{
    // Taken here, so that a host's panel below does not handle the same key a second time.
    event->accept();
    // A key held down produces repeated releases. They are accepted above but raise no signal, so
    // the host sees one KeyUp for one real release.
    if (event->isAutoRepeat())
        return;
    emit KeyUp(keyCodeOf(event), shiftStateOf(event->modifiers()));
}

QToolButton *uStoryImage::makeButton(Glyph glyph, const QString &toolTip)
{
    // A red square with a one-pixel white edge and a white glyph.
    QPixmap picture(buttonSize, buttonSize);
    picture.fill(Qt::white);
    {
        // The inner block ends the painter before the pixmap is copied into the icon further down.
        QPainter painter(&picture);
        painter.fillRect(1, 1, buttonSize - 2, buttonSize - 2, QColor(204, 0, 0));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        switch (glyph) {
        case Glyph::Cross:
            painter.drawLine(QPointF(3.5, 3.5), QPointF(8.5, 8.5));
            painter.drawLine(QPointF(8.5, 3.5), QPointF(3.5, 8.5));
            break;
        case Glyph::ChevronDown: {
            const QPointF points[] = {{3.0, 4.5}, {6.0, 7.5}, {9.0, 4.5}};
            painter.drawPolyline(points, 3);
            break;
        }
        case Glyph::ChevronUp: {
            const QPointF points[] = {{3.0, 7.5}, {6.0, 4.5}, {9.0, 7.5}};
            painter.drawPolyline(points, 3);
            break;
        }
        }
    }
    auto *button = new QToolButton(this);
    // Clicking a button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(toolTip);
    button->setIcon(QIcon(picture));
    button->setIconSize(QSize(buttonSize, buttonSize));
    button->setFixedSize(buttonSize, buttonSize);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; margin: 0px; }"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void uStoryImage::placeButtons()
{
    // In a tile of 112 by 97 pixels, remove goes to (98, 0), move down to (98, 83) and move up to
    // (86, 83), directly beside it without a gap.
    const int removeLeft = width() - buttonSize - buttonMargin;
    imgRemove->move(removeLeft, 0);
    imgDown->move(removeLeft, height() - buttonSize - buttonMargin);
    imgUp->move(imgDown->x() - buttonSize, imgDown->y());
}
