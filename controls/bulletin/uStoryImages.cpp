/*
 * Keeps a scrollable column of uStoryImage tiles with a caption, an Add button and a refresh
 * button, and passes the user's wishes on to the host as signals. picContainer is the viewport,
 * and picImages is the taller canvas that slides behind it as the scroll bar moves. m_tiles[0] is
 * a hidden template, so the images start at index 1 and their indexes equal their UI indexes.
 * AddImage places a tile under the previous one and grows the canvas; layOut refits everything to
 * the strip's size and ends with Redraw and UpdateScrollBar. The event filter handles input on the
 * two panels, while the tiles report through their signals.
 */
#include "controls/bulletin/uStoryImages.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <limits>

#include "audio/AudioSamples.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/Twips.h"
#include "controls/bulletin/uStoryImage.h"

namespace {

// Sizes and gaps of the layout, in twips.
constexpr int designWidth = 2865;
constexpr int designHeight = 6600;
constexpr int captionHeight = 240;
constexpr int panelLeft = 60;
constexpr int panelTop = 300;
constexpr int scrollBarWidth = 255;
constexpr int buttonHeight = 315;
constexpr int refreshSize = 315;
constexpr int canvasDesignHeight = 4815;
constexpr int templateWidth = 1515;
constexpr int templateHeight = 855;
constexpr int tileGap = 120;
// Two frames fit side by side in the gap between tiles, which is 120 twips or 8 pixels at 15 twips
// a pixel.
constexpr int frameWidth = 4;   // pixels round a selected tile
constexpr int scrollStep = 225;

// The key numbers must agree with what uStoryImage::keyCodeOf returns, and the button number with
// uStoryImage::buttonOf.
constexpr qint16 keyF5 = 116;
constexpr qint16 keyUp = 38;
constexpr qint16 keyDown = 40;
constexpr qint16 rightButton = 2;

// The refresh button's picture: a page with two green arrows circling round.
QIcon refreshIcon()
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.setBrush(Qt::white);
    // The half-pixel coordinates put the one-pixel outline on the middle of the pixels, which
    // keeps it sharp under antialiasing.
    QPainterPath page;
    page.moveTo(2.5, 0.5);
    page.lineTo(10.5, 0.5);
    page.lineTo(13.5, 3.5);
    page.lineTo(13.5, 15.5);
    page.lineTo(2.5, 15.5);
    page.closeSubpath();
    painter.drawPath(page);
    const QColor green(0, 150, 0);
    painter.setPen(QPen(green, 1.8, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF circle(4.0, 4.5, 8.0, 8.0);
    // Angles are in sixteenths of a degree. The arcs run from 30 to 180 and from 210 to 360
    // degrees, leaving two gaps of 30 degrees near which the arrowheads sit.
    painter.drawArc(circle, 30 * 16, 150 * 16);
    painter.drawArc(circle, 210 * 16, 150 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(green);
    const QPointF upper[] = {{12.8, 5.2}, {12.8, 9.0}, {9.4, 7.2}};
    const QPointF lower[] = {{3.2, 11.8}, {3.2, 8.0}, {6.6, 9.8}};
    painter.drawPolygon(upper, 3);
    painter.drawPolygon(lower, 3);
    return QIcon(picture);
}

// The tile under a point of a panel, if any (a tile's own buttons count as the tile).
bool overTile(QWidget *panel, const QPoint &point)
{
    // childAt returns the innermost visible child, which may be a button inside a tile or, seen
    // from the viewport, something inside the canvas. Climbing the parents finds the tile in
    // either case and stops at the panel itself.
    for (QWidget *child = panel->childAt(point); child && child != panel; child = child->parentWidget()) {
        if (qobject_cast<uStoryImage *>(child))
            return true;
    }
    return false;
}

} // namespace

uStoryImages::uStoryImages(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(background);

    lblCaption = new QLabel(tr("Images"), this);
    QFont captionFont(QStringLiteral("Tahoma"));
    captionFont.setPointSizeF(8.25);
    captionFont.setBold(true);
    lblCaption->setFont(captionFont);
    lblCaption->setAutoFillBackground(true);
    QPalette captionColours = lblCaption->palette();
    captionColours.setColor(QPalette::Window, QColor(0, 0, 192));
    captionColours.setColor(QPalette::WindowText, Qt::white);
    lblCaption->setPalette(captionColours);
    lblCaption->setIndent(2);

    picContainer = new QWidget(this);
    picContainer->setAutoFillBackground(true);
    QPalette white = picContainer->palette();
    white.setColor(QPalette::Window, Qt::white);
    picContainer->setPalette(white);
    // Both panels accept drops, because the canvas may be shorter than the viewport and leave part
    // of it uncovered.
    picContainer->setAcceptDrops(true);

    picImages = new QWidget(picContainer);
    picImages->setAutoFillBackground(true);
    QPalette canvas = picImages->palette();
    canvas.setColor(QPalette::Window, canvas.color(QPalette::Base));
    picImages->setPalette(canvas);
    picImages->setAcceptDrops(true);
    picImages->setFocusPolicy(Qt::ClickFocus);
    // The width stays 0 until layOut at the end of the constructor gives the canvas the width of
    // the viewport.
    picImages->setGeometry(0, 0, 0, pixelsY(canvasDesignHeight));

    // The template is never shown: it lies above the visible canvas and lends new tiles its placement.
    auto *tileTemplate = new uStoryImage(picImages);
    tileTemplate->hide();
    tileTemplate->resize(pixelsX(templateWidth), pixelsY(templateHeight));
    tileTemplate->move(pixelsX(panelLeft), -tileTemplate->height());
    m_tiles.append(tileTemplate);

    // The bar counts in twips, not pixels. A value of 225, one step, moves the canvas up by 15
    // pixels at 15 twips a pixel.
    fsbMain = new QScrollBar(Qt::Vertical, this);
    fsbMain->setMinimum(0);
    fsbMain->setMaximum(0);
    fsbMain->setSingleStep(scrollStep);
    fsbMain->setGeometry(0, pixelsY(panelTop), pixelsX(scrollBarWidth), 0);
    connect(fsbMain, &QScrollBar::valueChanged, this,
            [this](int value) { picImages->move(picImages->x(), -pixelsY(value)); });

    cmdAdd = new QPushButton(tr("Add"), this);
    cmdAdd->setToolTip(tr("Add attachment"));
    cmdAdd->setGeometry(pixelsX(panelLeft), 0, 0, pixelsY(buttonHeight));
    connect(cmdAdd, &QPushButton::clicked, this, &uStoryImages::AddImageClicked);

    cmdRefresh = new QToolButton(this);
    cmdRefresh->setIcon(refreshIcon());
    cmdRefresh->setIconSize(QSize(16, 16));
    cmdRefresh->setToolTip(tr("Reload the images"));
    cmdRefresh->setGeometry(0, 0, pixelsX(refreshSize), pixelsY(refreshSize));
    connect(cmdRefresh, &QToolButton::clicked, this, &uStoryImages::Refresh);

    mnuPopup = new QMenu(this);
    mnuEdit = mnuPopup->addAction(tr("Edit..."));
    connect(mnuEdit, &QAction::triggered, this, &uStoryImages::mnuEdit_Click);

    picContainer->installEventFilter(this);
    picImages->installEventFilter(this);
    resize(pixelsX(designWidth), pixelsY(designHeight));
    // The resize above reaches resizeEvent only once the strip is shown, so the first layout is
    // made by hand.
    layOut();
}

uStoryImages::~uStoryImages()
{
    // The panels outlive this object's own part while the base class deletes its children.
    picContainer->removeEventFilter(this);
    picImages->removeEventFilter(this);
}

void uStoryImages::Clear()
{
    // Taken apart later: the host may clear the strip from inside a tile's own signal.
    while (m_tiles.size() > 1) {
        uStoryImage *tile = m_tiles.takeLast();
        disconnect(tile, nullptr, this, nullptr);
        tile->hide();
        tile->deleteLater();
    }
    m_imageCount = 0;
    setCaption();
}

void uStoryImages::Refresh()
{
    // Setting the same path again makes the tile decode its file anew. A file that can no longer
    // be read leaves the tile with its previous picture.
    for (int index = 1; index < m_tiles.size(); ++index)
        m_tiles[index]->SetFilename(m_tiles[index]->Filename());
}

void uStoryImages::Redraw()
{
    const int last = int(m_tiles.size()) - 1;
    // The last-tile marks are brought up to date even while automatic redrawing is off; only the
    // drawing below depends on that setting. With no images, last is 0 and neither loop runs.
    for (int index = 1; index <= last; ++index)
        m_tiles[index]->SetIsLast(index == last);
    if (!m_autoRedraw)
        return;
    for (int index = 1; index <= last; ++index)
        m_tiles[index]->Redraw();
    // The tiles repaint themselves, but the selection frames belong to the canvas and appear only
    // when it is painted again.
    picImages->update();
}

bool uStoryImages::AddImage(const QString &Filepath)
{
    WriteDebugLog(QStringLiteral("Start uStoryImages.AddImage(") + Filepath + QStringLiteral(")"), dbmNormal,
                  qnIndent);
    // No events run in here: a host's handler that adds, clears or deletes the strip comes after this call.
    const int last = int(m_tiles.size()) - 1;
    // Because of the template, last is both the index of the last tile and the number of images.
    // With 32767 images the next index would no longer fit the qint16 that UIIndex and the signals
    // use, so the image is refused before anything has changed.
    if (last >= std::numeric_limits<qint16>::max()) {
        const QString description = QStringLiteral("Overflow");
        WriteDebugLog(QStringLiteral("Error adding image to story: ") + description, dbmNormal, qnOutdent);
        ShowErrorMessage(QStringLiteral("adding the image\n\n") + Filepath, description, false);
        return false;
    }
    // For the first image this is the template. It lies directly above the canvas, so its lower
    // edge is at 0 and the new tile starts one gap down, at 8 pixels when a pixel is 15 twips.
    uStoryImage *previous = m_tiles[last];
    previous->SetIsLast(false);

    const uStoryImage *tileTemplate = m_tiles[0];
    auto *tile = new uStoryImage(picImages);
    // layOut resizes the template along with the other tiles, so the new tile starts with the
    // width that fits the strip now.
    tile->setGeometry(tileTemplate->x(), 0, tileTemplate->width(), tileTemplate->height());
    connect(tile, &uStoryImage::MouseDown, this,
            [this, tile](qint16 button, qint16, float x, float y) { tileMouseDown(tile, button, x, y); });
    // The tile's own signals are wired straight to the strip's, so the index and path reach the
    // host unchanged.
    connect(tile, &uStoryImage::ImageDblClick, this, &uStoryImages::ImageDblClick);
    connect(tile, &uStoryImage::RemoveImageClick, this, &uStoryImages::RemoveImageClicked);
    connect(tile, &uStoryImage::UpClicked, this, &uStoryImages::ImageUpClicked);
    connect(tile, &uStoryImage::DownClicked, this, &uStoryImages::ImageDownClicked);
    connect(tile, &uStoryImage::KeyUp, this, [this](qint16 keyCode, qint16) { handleKey(keyCode); });
    m_tiles.append(tile);
    tile->show();
    tile->move(tile->x(), previous->y() + previous->height() + pixelsY(tileGap));
    // Loading gives the tile its height, so it has to come before the canvas is sized. A file that
    // fails to load leaves the template's height, and the tile is still added and counted.
    tile->SetFilename(Filepath);
    // The canvas ends one gap below the newest tile: a tile at 8 pixels that is 84 high gives a
    // canvas of 100.
    picImages->resize(picImages->width(), tile->y() + tile->height() + pixelsY(tileGap));
    tile->SetUIIndex(qint16(last + 1));
    tile->SetIsLast(true);
    m_imageCount = qint16(last + 1);
    setCaption();
    UpdateScrollBar();
    WriteDebugLog(QStringLiteral("Finish uStoryImages.AddImage(") + Filepath + QStringLiteral(")"), dbmNormal,
                  qnOutdent);
    return true;
}

void uStoryImages::SetLocked(bool Locked)
{
    m_locked = Locked;
    cmdAdd->setEnabled(!Locked);
    for (uStoryImage *tile : std::as_const(m_tiles))
        tile->SetLocked(Locked);
}

void uStoryImages::SetAutoRedraw(bool AutoRedraw)
{
    // While the setting is off, Redraw skips the tiles and paintFrames draws nothing, so turning
    // it on catches up with one full redraw.
    const bool turnedOn = AutoRedraw && !m_autoRedraw;
    m_autoRedraw = AutoRedraw;
    if (turnedOn)
        Redraw();
}

uStoryImage *uStoryImages::ctlImages(int index) const
{
    // Index 0 yields the hidden template, not an image; an index outside the list yields null.
    return index >= 0 && index < m_tiles.size() ? m_tiles[index] : nullptr;
}

void uStoryImages::SetMenuPresenter(MenuPresenter presenter)
{
    // A presenter takes the place of showing the menu and receives the press point in the strip's
    // coordinates. An empty one brings back the normal popup.
    m_menuPresenter = std::move(presenter);
}

bool uStoryImages::eventFilter(QObject *watched, QEvent *event)
{
    auto *panel = qobject_cast<QWidget *>(watched);
    if (panel != picContainer && panel != picImages)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Tiles accept their own presses, so a press that arrives here was on an empty part of a
        // panel and clears the selection.
        clearSelection();
        Redraw();
        return true;
    case QEvent::KeyRelease:
        // The release is stopped at the canvas. Passed on, it would climb to the strip's own
        // keyReleaseEvent and move the selection a second time.
        if (panel == picImages) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (!key->isAutoRepeat())
                handleKey(uStoryImage::keyCodeOf(key));
            return true;
        }
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return dragEvent(panel, event);
    case QEvent::Wheel:
        // Turned over the viewport, the canvas or a tile (whose wheel reaches the canvas), it scrolls.
        QApplication::sendEvent(fsbMain, event);
        return true;
    case QEvent::Paint:
        // Qt has already filled the canvas background, and the tiles are painted after their
        // parent, so frames drawn now lie between the two. Returning false lets the normal
        // painting go on.
        if (panel == picImages)
            paintFrames();
        return false;
    default:
        return false;
    }
}

void uStoryImages::resizeEvent(QResizeEvent *)
{
    layOut();
}

void uStoryImages::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat())
        handleKey(uStoryImage::keyCodeOf(event));
}

void uStoryImages::layOut()
{
    // At the design size of 2865 by 6600 twips the bar goes to 2550 and the viewport gets 2505 by
    // 5805, starting at (60, 300). It ends at 6105, and the Add button starts at 6165.
    const int stripWidth = twipsX(width());
    const int stripHeight = twipsY(height());
    lblCaption->setGeometry(0, 0, width(), pixelsY(captionHeight));
    const int barWidth = twipsX(fsbMain->width());
    fsbMain->move(pixelsX(stripWidth - barWidth - panelLeft), fsbMain->y());
    const int addHeight = twipsY(cmdAdd->height());
    cmdAdd->move(cmdAdd->x(), pixelsY(stripHeight - addHeight - tileGap));
    cmdRefresh->move(cmdRefresh->x(), cmdAdd->y());
    // A strip too small for its fixed parts gets an empty viewport instead of a negative size.
    const int viewportWidth = std::max(0, stripWidth - barWidth - 45 - panelLeft);
    const int viewportHeight = std::max(0, stripHeight - addHeight - 180 - panelTop);
    picContainer->setGeometry(pixelsX(panelLeft), pixelsY(panelTop), pixelsX(viewportWidth), pixelsY(viewportHeight));
    fsbMain->resize(fsbMain->width(), picContainer->height());
    // A page is one viewport height, but no less than a single step when the viewport is nearly
    // closed.
    fsbMain->setPageStep(std::max(scrollStep, viewportHeight));
    // In the same example the Add button becomes 2130 twips wide, and the refresh button follows
    // after a gap of 30, at 2220.
    cmdAdd->resize(pixelsX(std::max(0, viewportWidth - twipsX(cmdRefresh->width()) - 60)), cmdAdd->height());
    cmdRefresh->move(cmdAdd->x() + cmdAdd->width() + pixelsX(30), cmdRefresh->y());
    picImages->resize(picContainer->width(), picImages->height());
    const int canvasWidth = twipsX(picImages->width());
    // With a canvas of 2505 twips and tiles at 60, each tile becomes 2310 wide. The height passed
    // is merely the present one; a visible tile with a picture corrects it in its own resize
    // handler. The template is included so that later tiles inherit the width.
    for (uStoryImage *tile : std::as_const(m_tiles))
        tile->resize(pixelsX(std::max(0, canvasWidth - 75 - 2 * twipsX(tile->x()))), tile->height());
    Redraw();
    UpdateScrollBar();
}

void uStoryImages::UpdateScrollBar()
{
    // The range is the scroll bar's full one: a long strip of tall pictures stays reachable.
    const qint64 overflow = RoundHalfEven(double(twipsY(picImages->height())) - twipsY(picContainer->height()));
    const int maximum = GeneralFunctions::Larger(
        qint32(std::min<qint64>(overflow, std::numeric_limits<qint32>::max())), fsbMain->minimum());
    fsbMain->setMaximum(maximum);   // also brings the value within the range, which scrolls the canvas
    if (fsbMain->value() > fsbMain->maximum())
        fsbMain->setValue(fsbMain->maximum());
    fsbMain->setEnabled(fsbMain->maximum() > fsbMain->minimum());
    // Closes a gap below a canvas that was scrolled further than it now reaches. With those sizes,
    // a canvas at -200 ends at 300 and moves to -113; one shorter than the viewport goes to 0,
    // never lower.
    if (picImages->y() + picImages->height() < picContainer->height())
        picImages->move(picImages->x(),
                        GeneralFunctions::Smaller(picContainer->height() - picImages->height(), 0));
}

void uStoryImages::handleKey(qint16 keyCode)
{
    const int last = int(m_tiles.size()) - 1;
    // This key stretches and paints from the pictures already decoded; the refresh button is what
    // reads the files again.
    if (keyCode == keyF5) {
        Redraw();
        return;
    }
    // Index 0 is the template, so 0 can stand for no selected tile found.
    int from = 0;
    int to = 0;
    if (keyCode == keyUp) {
        // The search starts at the second image, since the first has none above it. The loop for
        // the down key stops before the last image for the same reason.
        for (int index = 2; index <= last && !from; ++index) {
            if (m_tiles[index]->Selected())
                from = index, to = index - 1;
        }
    } else if (keyCode == keyDown) {
        for (int index = 1; index < last && !from; ++index) {
            if (m_tiles[index]->Selected())
                from = index, to = index + 1;
        }
    }
    if (!from)
        return;
    m_tiles[from]->SetSelected(false);
    m_tiles[to]->SetSelected(true);
    Redraw();
}

void uStoryImages::tileMouseDown(uStoryImage *tile, qint16 button, float x, float y)
{
    // A tile that Clear has taken out of the list no longer counts and is ignored.
    if (!m_tiles.contains(tile))
        return;
    clearSelection();
    // The tile is selected before the menu opens, because mnuEdit_Click finds its image by looking
    // for the selected tile.
    tile->SetSelected(true);
    Redraw();
    if (button != rightButton)
        return;
    // The press point in the strip's coordinates; the canvas's Top is negative once scrolled.
    const QPoint point(picContainer->x() + picImages->x() + tile->x() + int(RoundHalfEven(x)),
                       picContainer->y() + picImages->y() + tile->y() + int(RoundHalfEven(y)));
    if (m_menuPresenter)
        m_menuPresenter(mnuPopup, point);
    else
        mnuPopup->exec(mapToGlobal(point));
}

void uStoryImages::clearSelection()
{
    for (int index = 1; index < m_tiles.size(); ++index)
        m_tiles[index]->SetSelected(false);
}

void uStoryImages::mnuEdit_Click()
{
    for (int index = 1; index < m_tiles.size(); ++index) {
        if (m_tiles[index]->Selected()) {
            // Only the first selected tile is reported; without a selection no signal is raised.
            emit EditImage(qint16(index), m_tiles[index]->Filename());
            return;
        }
    }
}

bool uStoryImages::dragEvent(QWidget *panel, QEvent *event)
{
    // Enter, move and drop events all derive from QDropEvent in Qt, so this cast holds for the
    // three types the filter sends here.
    auto *drop = static_cast<QDropEvent *>(event);
    const QPoint point = drop->position().toPoint();
    // A drag over a tile is refused. The panel's filter still reports it as handled, and the host
    // hears nothing of it.
    if (overTile(panel, point)) {
        drop->ignore();
        return true;
    }
    // The point is relative to the panel that received the event and is passed in twips, unlike a
    // tile's MouseDown, which uses pixels.
    const float x = float(Twips::FromPixelsX(point.x(), this));
    const float y = float(Twips::FromPixelsY(point.y(), this));
    // The host gets the event itself and can accept or refuse it while the signal runs; the
    // pointer must not be kept afterwards. An entering drag is reported with state 0 and a moving
    // one with 2.
    if (event->type() == QEvent::Drop)
        emit OLEDragDrop(drop, x, y);
    else
        emit OLEDragOver(static_cast<QDragMoveEvent *>(event), x, y, event->type() == QEvent::DragEnter ? 0 : 2);
    return true;
}

void uStoryImages::paintFrames()
{
    if (!m_autoRedraw)
        return;
    QPainter painter(picImages);
    const QColor highlight = palette().color(QPalette::Highlight);
    for (int index = 1; index < m_tiles.size(); ++index) {
        const uStoryImage *tile = m_tiles[index];
        // A full rectangle four pixels larger on each side is filled, and the tile painted over it
        // leaves just the border visible.
        if (tile->Selected())
            painter.fillRect(tile->geometry().adjusted(-frameWidth, -frameWidth, frameWidth, frameWidth), highlight);
    }
}

void uStoryImages::setCaption()
{
    lblCaption->setText(tr("Images (%1)").arg(m_imageCount));
}

int uStoryImages::twipsX(int pixels) const
{
    // The layout is worked out in whole twips: at 15 twips a pixel 4 pixels become 60, and pixelsX
    // turns them back into 4.
    return int(RoundHalfEven(Twips::FromPixelsX(pixels, this)));
}

int uStoryImages::twipsY(int pixels) const
{
    return int(RoundHalfEven(Twips::FromPixelsY(pixels, this)));
}

int uStoryImages::pixelsX(double twips) const
{
    return Twips::ToPixelsX(twips, this);
}

int uStoryImages::pixelsY(double twips) const
{
    return Twips::ToPixelsY(twips, this);
}
