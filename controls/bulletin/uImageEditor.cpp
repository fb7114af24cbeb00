/*
 * Shows a picture behind an output-sized canvas, lets the user pan, zoom, crop and choose a
 * background colour, and saves what the canvas frames as a bitmap. Zoom, pan and output size are
 * shared state: the handlers change them and then call Redraw, which has renderPreview draw into
 * an off-screen image that the event filter copies to the preview on its next paint. Save sends
 * the same drawing steps to an output image instead. Mouse input goes to cropping, colour picking
 * or panning, according to the mode flags. A picture is loaded and fitted first, then drawn.
 */
#include "controls/bulletin/uImageEditor.h"

#include "audio/AudioSamples.h"
#include "common/ColourValue.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/Twips.h"
#include "controls/bulletin/PictureLoader.h"
#include "platform/prompt/iPrompter.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// The layout counts in twips, as the control's design does.
constexpr int DesignWidth = 10665;
constexpr int DesignHeight = 6705;
// The preview starts to the right of the column of frames, which ends at 60 + 1215 = 1275 twips.
constexpr int PreviewLeft = 1320;
constexpr int PreviewTop = 60;
constexpr int SliderHeight = 435;

const QColor Green(0, 255, 0);
const QColor CropRed(255, 0, 0);
const QColor LabelGrey(0xAA, 0xAA, 0xAA);
// The selection tint: solid blue blended at a constant alpha of 75 out of 255.
const QColor Tint(0, 0, 255, 75);

// LoadImage compares these with the end of the path, ignoring case, so each keeps its dot.
const QStringList AcceptedEndings = {".jpg", ".jpeg", ".bmp", ".gif", ".ico", ".wmf", ".emf", ".cur"};

// Rounds to the nearest whole number, with ties going to the even neighbour: 84.5 gives 84 and
// 85.5 gives 86. The value has to fit in 32 bits.
qint32 roundToInt(double value)
{
    return qint32(RoundHalfEven(value));
}

// Converts position and size separately. At 15 twips to the pixel, (60, 60, 1215, 795) becomes a
// rectangle at (4, 4) of 81 x 53 pixels.
QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(Twips::ToPixelsX(left), Twips::ToPixelsY(top), Twips::ToPixelsX(width), Twips::ToPixelsY(height));
}

// Right and bottom are exclusive: (2, 3, 10, 8) covers 8 x 5 pixels. Edges that meet or cross give
// a rectangle for which isEmpty() is true.
QRect fillRect(qint32 left, qint32 top, qint32 right, qint32 bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// Indents the log, so each way out of a procedure after this call needs one logFinish or logExit
// to outdent it again. Early returns that log nothing come before it.
void logStart(const char *procedure, int level)
{
    WriteDebugLog(QStringLiteral("Start uImageEditor.") + QLatin1String(procedure), level, qnIndent);
}

void logFinish(const char *procedure, int level)
{
    WriteDebugLog(QStringLiteral("Finish uImageEditor.") + QLatin1String(procedure), level, qnOutdent);
}

// Takes the place of logFinish on a failing path. It outdents as well, so a path calls one or the
// other, not both.
void logExit(const char *procedure, const QString &reason)
{
    WriteDebugLog(QStringLiteral("Exit uImageEditor.") + QLatin1String(procedure) + " - " + reason, dbmNormal,
                  qnOutdent);
}

// A dotted line covering the pixels from the first point up to, not including, the end point. Only
// horizontal and vertical lines are drawn here.
void dottedLine(QPainter &painter, int x1, int y1, int x2, int y2)
{
    // The direction matters because the start pixel is drawn and the end pixel is not: 0 to 10
    // covers pixels 0 to 9, while 10 to 0 covers 1 to 10.
    if (y1 == y2) {
        const int first = x1 < x2 ? x1 : x2 + 1;
        const int last = x1 < x2 ? x2 - 1 : x1;
        // Equal end points give a first pixel beyond the last, so nothing is drawn. The line is
        // drawn to last + 1 because the flat cap leaves out its end pixel.
        if (first <= last)
            painter.drawLine(QPoint(first, y1), QPoint(last + 1, y1));
    } else {
        const int first = y1 < y2 ? y1 : y2 + 1;
        const int last = y1 < y2 ? y2 - 1 : y1;
        if (first <= last)
            painter.drawLine(QPoint(x1, first), QPoint(x1, last + 1));
    }
}

QPen cropPen()
{
    // Flat caps keep each dot one pixel and the line's end pixel out.
    QPen pen(CropRed, 1, Qt::DotLine, Qt::FlatCap);
    // A cosmetic pen stays one device pixel wide under any painter transformation.
    pen.setCosmetic(true);
    return pen;
}

// A transparent square picture of the side, drawn by draw.
template <typename Draw> QPixmap drawnPicture(int side, Draw draw)
{
    QPixmap picture(side, side);
    // A new pixmap has undefined contents, so it must be cleared before a drawing that leaves
    // parts of it uncovered.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    draw(painter);
    return picture;
}

// The eyedropper: 32 x 32, its tip in the bottom-left pixel, where the cursor's hot spot is.
QPixmap dropperPicture()
{
    return drawnPicture(32, [](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 1.5));
        painter.setBrush(QColor(0xE8, 0xE8, 0xE8));
        // The first point is the centre of pixel (0, 31), the hot spot that SetColourPickingMode
        // gives the cursor. Moving the tip means changing both.
        const QPointF tube[] = {{0.5, 31.5}, {4, 24}, {17, 11}, {21, 15}, {8, 28}};
        painter.drawPolygon(tube, 5);
        painter.setBrush(QColor(0x30, 0x30, 0x30));
        painter.drawRect(QRectF(15, 7, 10, 5));
        painter.drawEllipse(QRectF(20, 2, 10, 10));
    });
}

// The select-colour button's picture: four swatches.
QPixmap paletteIcon()
{
    return drawnPicture(16, [](QPainter &painter) {
        painter.setPen(Qt::black);
        const QColor swatches[] = {Qt::red, Qt::yellow, Qt::green, Qt::blue};
        for (int index = 0; index < 4; ++index) {
            painter.setBrush(swatches[index]);
            // The index gives column by remainder and row by division: index 3 lands in column 1,
            // row 1, at (8, 8).
            painter.drawRect(1 + (index % 2) * 7, 1 + (index / 2) * 7, 6, 6);
        }
    });
}

// The buttons and the swatch show a colour as their background; an invalid colour gives back the
// inherited one (the system's button face).
void setBackground(QWidget *widget, const QColor &colour)
{
    // Starts from the parent's palette instead of the widget's own, so a colour set by an earlier
    // call does not linger.
    QPalette palette = widget->parentWidget() ? widget->parentWidget()->palette() : QPalette();
    // Both roles are set because a tool button fills its background from Button and a label from
    // Window.
    if (colour.isValid()) {
        palette.setColor(QPalette::Button, colour);
        palette.setColor(QPalette::Window, colour);
    }
    widget->setPalette(palette);
}

QToolButton *hoverButton(QWidget *parent, const QString &name, const QString &caption, const QString &tip,
                         const QRect &place)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(tip);
    // Without this the button would not fill its area with the colour that setBackground puts in
    // its palette.
    button->setAutoFillBackground(true);
    button->setGeometry(place);
    return button;
}

// The Qt parent owns the box. Controls placed inside it are positioned relative to the box, not to
// the editor.
QGroupBox *frame(QWidget *parent, const QString &name, const QString &caption, const QRect &place)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    box->setGeometry(place);
    return box;
}

} // namespace

uImageEditor::uImageEditor(QWidget *parent)
    : QWidget(parent)
{
    logStart("UserControl_Initialize", dbmNormal);
    // The one-pixel image stands in until a picture is loaded. The fit calculations divide by the
    // image's width and height, so m_image must not be null.
    m_image = QImage(1, 1, QImage::Format_RGB32);
    m_image.fill(Qt::white);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The lambda shares ownership of the clock, which therefore lives as long as the tick source.
    // The millisecond count is cut to 32 bits and wraps after about 49.7 days.
    m_ticks = [clock] { return quint32(clock->elapsed()); };
    QFont design(QStringLiteral("Tahoma"));
    design.setPointSizeF(8.25);
    setFont(design);
    // The controls must exist before the resize, because the resize handler moves the preview, the
    // slider and the zoom frame.
    buildControls();
    resize(Twips::ToPixelsX(DesignWidth), Twips::ToPixelsY(DesignHeight));
    logFinish("UserControl_Initialize", dbmNormal);
}

uImageEditor::~uImageEditor()
{
    logStart("UserControl_Terminate", dbmNormal);
    logFinish("UserControl_Terminate", dbmNormal);
}

// Creates the child controls, which their Qt parents own, and connects them last, so setting the
// slider's first value does not run sliderZoom_Change.
void uImageEditor::buildControls()
{
    fraBackground = frame(this, "fraBackground", " Background:", twipsRect(60, 60, 1215, 795));
    lblBackColour = new QLabel(fraBackground);
    lblBackColour->setObjectName("lblBackColour");
    lblBackColour->setAutoFillBackground(true);
    lblBackColour->setGeometry(twipsRect(60, 240, 1080, 495));
    cmdSelectColour = hoverButton(fraBackground, "cmdSelectColour", QString(), "Select background colour",
                                  twipsRect(120, 300, 435, 375));
    cmdSelectColour->setIcon(paletteIcon());
    cmdPickColour = hoverButton(fraBackground, "cmdPickColour", QString(), "Pick background colour",
                                twipsRect(660, 300, 435, 375));
    cmdPickColour->setIcon(dropperPicture());

    fraFit = frame(this, "fraFit", " Fit:", twipsRect(60, 960, 1215, 1275));
    cmdFitWidth = hoverButton(fraFit, "cmdFitWidth", "Fit Width", "Fit to width", twipsRect(120, 300, 975, 375));
    cmdFitHeight = hoverButton(fraFit, "cmdFitHeight", "Fit Height", "Fit to height", twipsRect(120, 780, 975, 375));

    fraCrop = frame(this, "fraCrop", " Crop:", twipsRect(60, 2340, 1215, 795));
    cmdCrop = hoverButton(fraCrop, "cmdCrop", "Crop...", "Zoom in to selection", twipsRect(120, 300, 975, 375));

    fraPreview = frame(this, "fraPreview", " Preview:", twipsRect(60, 3240, 1215, 1035));
    chkPreview = new QCheckBox("Preview", fraPreview);
    chkPreview->setObjectName("chkPreview");
    chkPreview->setToolTip("Preview image");
    chkPreview->setGeometry(twipsRect(120, 240, 975, 675));

    cmdReset = hoverButton(this, "cmdReset", "Reset", "Reset to Fit Height", twipsRect(150, 5040, 1035, 375));

    fraZoom = frame(this, "fraZoom", " Zoom:", twipsRect(60, 6120, 1215, 555));
    lblZoom = new QLabel("100%", fraZoom);
    lblZoom->setObjectName("lblZoom");
    lblZoom->setGeometry(twipsRect(180, 240, 435 * 2, 195));

    picPreview = new QWidget(this);
    picPreview->setObjectName("picPreview");
    // The paint handler covers the whole widget from m_previewImage, so Qt need not erase it
    // first.
    picPreview->setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves are needed with no button held as well, so that the crop lines follow the mouse before
    // a drag starts.
    picPreview->setMouseTracking(true);
    picPreview->setGeometry(twipsRect(PreviewLeft, PreviewTop, 7035, 6135));
    // Painting and mouse input of the preview are handled in eventFilter, which saves a separate
    // widget class.
    picPreview->installEventFilter(this);

    sliderZoom = new QSlider(Qt::Horizontal, this);
    sliderZoom->setObjectName("sliderZoom");
    // The slider holds whole percents, while m_zoom may hold a fraction. SetZoom clamps to its own
    // limits separately.
    sliderZoom->setRange(1, 5000);
    sliderZoom->setSingleStep(1);
    sliderZoom->setPageStep(50);
    sliderZoom->setValue(100);
    sliderZoom->setGeometry(twipsRect(PreviewLeft, 6240, 7035, SliderHeight));

    connect(cmdFitWidth, &QToolButton::clicked, this, &uImageEditor::cmdFitWidth_Click);
    connect(cmdFitHeight, &QToolButton::clicked, this, &uImageEditor::cmdFitHeight_Click);
    connect(cmdCrop, &QToolButton::clicked, this, &uImageEditor::cmdCrop_Click);
    connect(cmdPickColour, &QToolButton::clicked, this, &uImageEditor::cmdPickColour_Click);
    connect(cmdSelectColour, &QToolButton::clicked, this, &uImageEditor::cmdSelectColour_Click);
    connect(cmdReset, &QToolButton::clicked, this, &uImageEditor::cmdReset_Click);
    // Uses clicked, which setChecked does not emit, so the handler can set the box itself without
    // being called again.
    connect(chkPreview, &QCheckBox::clicked, this, &uImageEditor::chkPreview_Click);
    // The user's scrolls and clicks both arrive here; the editor's own moves of the slider are made with
    // its signals blocked (SetZoom), so a fractional zoom stays as it was set.
    connect(sliderZoom, &QSlider::valueChanged, this, &uImageEditor::sliderZoom_Change);
}

QSize uImageEditor::sizeHint() const
{
    return QSize(Twips::ToPixelsX(DesignWidth), Twips::ToPixelsY(DesignHeight));
}

void uImageEditor::SetTickSource(TickSource ticks)
{
    // An empty function is ignored, because renderPreview calls m_ticks without testing it.
    if (ticks)
        m_ticks = std::move(ticks);
}

// ---- Public interface -------------------------------------------------------------------------------

void uImageEditor::FitToHeight()
{
    logStart("FitToHeight", dbmNormal);
    // Stays set after this redraw, so a later repaint that the editor did not request centres the
    // image again. Pressing the mouse on the image to pan clears it.
    m_centrePending = true;
    m_panX = m_panY = 0;
    // Whole percent, computed without the 16-bit limit; the set clamps to the zoom range.
    SetZoom(double(RoundHalfEven(double(m_outputHeight) / m_image.height() * 100)));
    // The centring done in this redraw also writes the new pan. An output height of 300 and an
    // image height of 400 give a zoom of 75 percent.
    Redraw(true);
    logFinish("FitToHeight", dbmNormal);
}

void uImageEditor::FitToWidth()
{
    logStart("FitToWidth", dbmNormal);
    m_centrePending = true;
    m_panX = m_panY = 0;
    // Only the width decides: an output 640 wide and an image 1000 wide give 64 percent, and the
    // height may then overflow the canvas or fall short of it.
    SetZoom(double(RoundHalfEven(double(m_outputWidth) / m_image.width() * 100)));
    Redraw(true);
    logFinish("FitToWidth", dbmNormal);
}

void uImageEditor::SetOutputSize(qint16 WidthOut, qint16 HeightOut)
{
    logStart("SetOutputSize", dbmNormal);
    // Each setter redraws when its value changes, so changing both draws twice, the first time
    // with the new width and the old height.
    SetOutputWidth(WidthOut);
    SetOutputHeight(HeightOut);
    logFinish("SetOutputSize", dbmNormal);
}

void uImageEditor::SetOutputWidth(qint16 OutputWidth)
{
    // An unchanged width costs no redraw. A changed one leaves zoom and pan alone, and the image
    // moves with the canvas, whose position is worked out anew in each redraw.
    if (OutputWidth == m_outputWidth)
        return;
    m_outputWidth = OutputWidth;
    Redraw(false);
}

void uImageEditor::SetOutputHeight(qint16 OutputHeight)
{
    if (OutputHeight == m_outputHeight)
        return;
    m_outputHeight = OutputHeight;
    Redraw(false);
}

void uImageEditor::SetZoom(double Zoom)
{
    // Clamps before comparing, so asking for more than the maximum while already there does
    // nothing. Nothing is redrawn here; the callers adjust the pan first and then redraw.
    const double clamped = std::clamp(Zoom, m_zoomMin, m_zoomMax);
    if (clamped == m_zoom)
        return;
    m_zoom = clamped;
    setZoomLabel();
    // A fractional zoom is rounded for the slider alone: at 66.7 the slider goes to 67 and m_zoom
    // keeps 66.7.
    if (sliderZoom->value() != m_zoom) {
        const QSignalBlocker quiet(sliderZoom);
        sliderZoom->setValue(roundToInt(m_zoom));
    }
}

void uImageEditor::setZoomLabel()
{
    // Zero decimals round the text too, so 66.7 reads as 67% while the drawing still uses the
    // exact value.
    lblZoom->setText(QLocale().toString(m_zoom, 'f', 0) + "%");
}

void uImageEditor::ZoomAroundImageCentre(double &Zoom)
{
    // The clamped value is written back to the caller's variable, since Zoom is a reference.
    Zoom = std::clamp(Zoom, m_zoomMin, m_zoomMax);
    if (Zoom == m_zoom)
        return;
    logStart("ZoomAroundImageCentre", dbmNormal);
    const double width = m_image.width();
    const double height = m_image.height();
    const double before = m_zoom / 100;
    // The centre is measured from the canvas corner. An image 400 wide at 100 percent with a pan
    // of 10 has its centre at 210; at 50 percent the new pan is 210 - 100 = 110, and the centre
    // stays put.
    const double centreX = width * before / 2 + m_panX;
    const double centreY = height * before / 2 + m_panY;
    SetZoom(Zoom);
    // Read after SetZoom, so the pan is worked out from the zoom really in force.
    const double after = m_zoom / 100;
    m_panX = roundToInt(centreX - width * after / 2);
    m_panY = roundToInt(centreY - height * after / 2);
    logFinish("ZoomAroundImageCentre", dbmNormal);
}

void uImageEditor::SetCanvasBackColour(qint32 CanvasBackColour)
{
    if (CanvasBackColour == m_canvasBackColour)
        return;
    logStart("CanvasBackColour", dbmNormal);
    m_canvasBackColour = CanvasBackColour;
    // From here on DrawCanvasBackground fills the canvas; until then it paints nothing.
    m_hasCanvasBrush = true;
    const QColor colour = ColourFromValue(CanvasBackColour);
    setBackground(lblBackColour, colour);
    setBackground(cmdSelectColour, colour);
    // While picking is on, the button keeps its green mark; SetColourPickingMode gives it the
    // canvas colour when picking ends.
    setBackground(cmdPickColour, m_colourPicking ? Green : colour);
    Redraw(false);
    logFinish("CanvasBackColour", dbmNormal);
}

// ---- Geometry -----------------------------------------------------------------------------------------

void uImageEditor::applyFitInside()
{
    // Tries the width first and changes to the height if the image would be too tall. For a 600 x
    // 600 image in 300 x 200, 0.5 gives a height of 300, so the ratio becomes 200 / 600 and the
    // zoom 33.3 percent, left unrounded.
    double ratio = double(m_outputWidth) / m_image.width();
    if (m_image.height() * ratio > m_outputHeight)
        ratio = double(m_outputHeight) / m_image.height();
    SetZoom(ratio * 100);
}

void uImageEditor::ZoomToFit(const EditorRect &Selection)
{
    logStart("ZoomToFit", dbmNormal);
    // The selection is in image pixels, and this is its width on screen. With zoom 50, a selection
    // 200 wide and an output 300 wide, it is 100 and the new zoom is 300 / 100 * 50 = 150.
    double scaled = (m_zoom / 100) * Selection.Width();
    // A selection without width counts as one pixel, which avoids a division by zero.
    if (scaled <= 0)
        scaled = 1;
    SetZoom((m_outputWidth / scaled) * m_zoom);
    // Taken after SetZoom because the clamp may have changed the result. The pan brings the
    // selection's corner to the canvas corner: at 150 percent a left edge of 40 gives a pan of
    // -60.
    const double factor = m_zoom / 100;
    m_panY = roundToInt(-(factor * Selection.Top));
    m_panX = roundToInt(-(factor * Selection.Left));
    Redraw(false);
    logFinish("ZoomToFit", dbmNormal);
}

void uImageEditor::CalculateCanvasPosition()
{
    logStart("CalculateCanvasPosition", dbmMax);
    // Half the space left over goes on each side: a preview 614 wide and an output 300 wide give
    // 157. The result is negative when the output is larger than the preview.
    m_canvasLeft = roundToInt((picPreview->width() - m_outputWidth) / 2.0);
    m_canvasTop = roundToInt((picPreview->height() - m_outputHeight) / 2.0);
    logFinish("CalculateCanvasPosition", dbmMax);
}

void uImageEditor::CentreRect(EditorRect &Rect, const EditorRect &Box)
{
    logStart("CentreRect", dbmNormal);
    // The size is taken before the edges move, as Right and Bottom are rebuilt from it.
    const qint32 width = Rect.Width();
    const qint32 height = Rect.Height();
    Rect.Left = roundToInt(Box.Left + (Box.Width() - width) / 2.0);
    Rect.Top = roundToInt(Box.Top + (Box.Height() - height) / 2.0);
    Rect.Bottom = Rect.Top + height;
    Rect.Right = Rect.Left + width;
    // Storing the position as a pan relative to the canvas lets later redraws without centring put
    // the image in the same place.
    m_panX = Rect.Left - m_canvasLeft;
    m_panY = Rect.Top - m_canvasTop;
    logFinish("CentreRect", dbmNormal);
}

// ---- Drawing -------------------------------------------------------------------------------------------

void uImageEditor::Redraw(bool AutoCentre)
{
    // A throttled redraw requests no paint, since the image has not changed, and neither does
    // rendering the output, which leaves the preview image untouched.
    if (renderPreview(AutoCentre) && !m_renderingOutput)
        requestPaint();
}

void uImageEditor::requestPaint()
{
    // Tells the paint handler that m_previewImage is already current and can be copied without
    // drawing it again.
    m_paintRequested = true;
    picPreview->update();
}

bool uImageEditor::renderPreview(bool AutoCentre)
{
    const quint32 tick = m_ticks();
    // Pan redraws are throttled; the output rendering of Save never is, or it could be left blank.
    if (m_panning && !m_renderingOutput) {
        // For example, a last tick of 4294967280 and a current tick of 16 give 32.
        const quint32 elapsed = tick - m_lastRedrawTick;   // modulo 2^32, so a wrapped counter still works
        const bool large = m_image.width() > 1000 || m_image.height() > 1000;
        // With the default clock these are milliseconds, and images over 1000 pixels on a side
        // wait longer. A skipped move loses nothing: the drag offset is kept, and releasing the
        // button draws without the throttle.
        if (elapsed < (large ? 100u : 25u))
            return false;
    }
    logStart("Redraw", dbmMax);
    QPainter painter;
    if (m_renderingOutput) {
        painter.begin(&m_outputImage);
    } else {
        // The image follows the widget's size. It is kept at 1 x 1 or more because a painter
        // cannot start on a null image.
        if (m_previewImage.size() != picPreview->size())
            m_previewImage = QImage(picPreview->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        // Wiping the whole image removes the previous image position and any crop lines drawn over
        // it.
        m_previewImage.fill(ColourFromValue(qint32(0x80000005), picPreview->palette()));
        painter.begin(&m_previewImage);
    }
    // The position comes first because the steps after it use it. The background then goes under
    // the image, and the frame or the mask goes on top.
    CalculateCanvasPosition();
    DrawCanvasBackground(painter);
    RenderImage(painter, AutoCentre);
    // The saved picture gets neither the dotted frame and size labels nor the white mask.
    if (!m_renderingOutput) {
        if (m_previewMode)
            DrawWhiteBackground(painter);
        else
            DrawCanvas(painter);
    }
    painter.end();
    // Stores the tick read at the start, so the time spent drawing counts towards the wait.
    m_lastRedrawTick = tick;
    logFinish("Redraw", dbmMax);
    return true;
}

void uImageEditor::DrawCanvasBackground(QPainter &painter)
{
    logStart("DrawCanvasBackground", dbmMax);
    if (m_hasCanvasBrush) {
        const QColor colour = ColourFromValue(m_canvasBackColour);
        // In the output the canvas begins at the origin. In the preview the fill is one pixel
        // larger each way, so it also lies under the right and bottom dotted lines.
        if (m_renderingOutput)
            painter.fillRect(fillRect(0, 0, m_outputWidth, m_outputHeight), colour);
        else
            painter.fillRect(fillRect(m_canvasLeft, m_canvasTop, m_canvasLeft + m_outputWidth + 1,
                                      m_canvasTop + m_outputHeight + 1),
                             colour);
    }
    logFinish("DrawCanvasBackground", dbmMax);
}

void uImageEditor::RenderImage(QPainter &painter, bool AutoCentre)
{
    logStart("RenderImage", dbmMax);
    const double scaledWidth = m_image.width() * (m_zoom / 100);
    const double scaledHeight = m_image.height() * (m_zoom / 100);
    if (m_renderingOutput) {
        // Uses the pan without the canvas offset, so what the frame shows in the preview lands at
        // the same place in the output.
        m_imageRect = {m_panX, m_panY, roundToInt(m_panX + scaledWidth), roundToInt(m_panY + scaledHeight)};
    } else {
        // The running drag is added to the pan here and merged into it on release.
        // picPreview_MouseDown tests presses against this rectangle.
        m_imageRect.Left = roundToInt(m_canvasLeft + m_panX + m_dragX);
        m_imageRect.Top = roundToInt(m_canvasTop + m_panY + m_dragY);
        m_imageRect.Right = roundToInt(m_imageRect.Left + scaledWidth);
        m_imageRect.Bottom = roundToInt(m_imageRect.Top + scaledHeight);
    }
    // CentreRect also replaces the pan, so the centring outlasts this one drawing.
    if (AutoCentre)
        CentreRect(m_imageRect, {m_canvasLeft + 2, m_canvasTop, m_canvasLeft + m_outputWidth,
                                 m_canvasTop + m_outputHeight});
    const QRect target = fillRect(m_imageRect.Left, m_imageRect.Top, m_imageRect.Right, m_imageRect.Bottom);
    // A small image at a low zoom can round to nothing: 10 pixels at 1 percent is 0.1, which gives
    // a width of 0.
    if (!target.isEmpty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }
    logFinish("RenderImage", dbmMax);
}

void uImageEditor::DrawCanvas(QPainter &painter)
{
    logStart("DrawCanvas", dbmMax);
    const qint32 left = m_canvasLeft;
    const qint32 top = m_canvasTop;
    const qint32 right = left + m_outputWidth;
    const qint32 bottom = top + m_outputHeight;
    painter.save();
    painter.setPen(cropPen());
    // Each line runs 32 pixels past the corners, so the lines cross there. They go round the
    // canvas in one direction, hence the swapped ends of the last two.
    dottedLine(painter, left - 32, top, right + 32, top);
    dottedLine(painter, right, top - 32, right, bottom + 32);
    dottedLine(painter, right + 32, bottom, left - 32, bottom);
    dottedLine(painter, left, bottom + 32, left, top - 32);
    painter.restore();

    painter.setPen(LabelGrey);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const QString widthText = QString::number(m_outputWidth);
    const QString heightText = QString::number(m_outputHeight);
    // Centres the width label below the canvas: with left 85, an output of 300 and text 20 wide it
    // starts at 235 - 10 = 225. The height label is centred the same way beside the right edge.
    const int widthX = roundToInt((left + m_outputWidth / 2.0) - metrics.horizontalAdvance(widthText) / 2.0);
    const int heightY = roundToInt((top + m_outputHeight / 2.0) - metrics.height() / 2.0);
    painter.drawText(QRect(widthX, bottom + 15, metrics.horizontalAdvance(widthText) + 1, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, widthText);
    painter.drawText(QRect(right + 15, heightY, metrics.horizontalAdvance(heightText) + 1, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, heightText);
    logFinish("DrawCanvas", dbmMax);
}

void uImageEditor::DrawWhiteBackground(QPainter &painter)
{
    logStart("DrawWhiteBackground", dbmMax);
    const qint32 left = m_canvasLeft;
    const qint32 top = m_canvasTop;
    const qint32 right = left + m_outputWidth;
    const qint32 bottom = top + m_outputHeight;
    // The mask is measured on the control's outer size; what falls outside the preview is clipped.
    const qint32 width = this->width();
    const qint32 height = this->height();
    // Four white bands hide whatever lies outside the canvas, so the preview shows just the part
    // that would be saved. They are drawn after the image, which may reach beyond the canvas.
    painter.fillRect(fillRect(0, 0, left, height), Qt::white);
    // Starts at the right edge itself and so covers the extra pixel column that
    // DrawCanvasBackground fills.
    painter.fillRect(fillRect(right, 0, width, height), Qt::white);
    // The upper and lower bands overlap the side bands by 10 pixels, which changes nothing as all
    // are white.
    painter.fillRect(fillRect(left - 10, 0, right + 10, top), Qt::white);
    painter.fillRect(fillRect(left - 10, bottom, right + 10, height), Qt::white);
    logFinish("DrawWhiteBackground", dbmMax);
}

void uImageEditor::DrawCropLines(float X, float Y, const EditorRect &Rect)
{
    logStart("DrawCropLines", dbmNormal);
    // Draws over the finished preview image. Callers redraw first, or the lines from the previous
    // mouse position would remain.
    QPainter painter(&m_previewImage);
    painter.setPen(cropPen());
    dottedLine(painter, 0, roundToInt(Y), m_previewImage.width(), roundToInt(Y));
    dottedLine(painter, roundToInt(X), 0, roundToInt(X), m_previewImage.height());
    // An empty rectangle, as passed before the drag begins, leaves just the two crossing lines.
    if (Rect.Width() > 0 && Rect.Height() > 0)
        painter.fillRect(fillRect(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom), Tint);
    painter.end();
    // These lines are added after Redraw has finished, so the paint is requested here as well.
    requestPaint();
    logFinish("DrawCropLines", dbmNormal);
}

// ---- Layout, painting and mouse -----------------------------------------------------------------------

void uImageEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

void uImageEditor::UserControl_Resize()
{
    logStart("UserControl_Resize", dbmNormal);
    // At 15 twips to the pixel, a control of 711 x 447 pixels is 10665 x 6705 twips, leaving a
    // preview of 9225 x 6105.
    const int widthTwips = roundToInt(Twips::FromPixelsX(width()));
    const int heightTwips = roundToInt(Twips::FromPixelsY(height()));
    int previewWidth = widthTwips - PreviewLeft - 120;
    int previewHeight = heightTwips - PreviewTop - 120 - 420;
    // Taken before the height is trimmed, so the slider does not shift when the preview loses a
    // pixel.
    const int sliderTop = PreviewTop + previewHeight + 20;
    // An even pixel size lets an even output size have equal whole margins. In the example, 9225
    // twips is 615 pixels, so 15 twips come off and 614 remain.
    if (Twips::ToPixelsX(previewWidth) % 2 != 0)
        previewWidth -= 15;
    if (Twips::ToPixelsY(previewHeight) % 2 != 0)
        previewHeight -= 15;
    // A control too small for the preview keeps the last size that fitted.
    if (previewWidth > 0 && previewHeight > 0) {
        picPreview->setGeometry(twipsRect(PreviewLeft, PreviewTop, previewWidth, previewHeight));
        sliderZoom->setGeometry(twipsRect(PreviewLeft, sliderTop, previewWidth, SliderHeight));
        fraZoom->move(fraZoom->x(), Twips::ToPixelsY(sliderTop - 120));
    }
    Redraw(false);
    logFinish("UserControl_Resize", dbmNormal);
}

// Returning true ends the event here; returning false lets the preview widget handle it as usual.
bool uImageEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != picPreview)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
        // The next paint is the control's own repaint, whatever redraws come before it.
        m_repaintOwed = true;
        return false;
    case QEvent::Paint: {
        // A repaint that no redraw asked for (the preview shown or resized, or the host's) draws
        // everything again, centring the image while a fit or a load is pending.
        if (m_repaintOwed || !m_paintRequested || m_previewImage.size() != picPreview->size())
            renderPreview(m_centrePending);
        // Both flags are cleared together, so the next paint has to be requested by a redraw, or
        // it draws everything again.
        m_repaintOwed = false;
        m_paintRequested = false;
        QPainter painter(picPreview);
        painter.drawImage(0, 0, m_previewImage);
        // The widget's own paint handler is skipped, as the picture is complete.
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Other buttons are ignored but their events are still consumed.
        if (mouse->button() == Qt::LeftButton)
            picPreview_MouseDown(float(mouse->position().x()), float(mouse->position().y()));
        return true;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        picPreview_MouseMove(float(mouse->position().x()), float(mouse->position().y()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            picPreview_MouseUp();
        return true;
    }
    default:
        return false;
    }
}

void uImageEditor::picPreview_MouseDown(double X, double Y)
{
    logStart("picPreview_MouseDown", dbmNormal);
    // The modes are tried in order: cropping, then colour picking, and panning when neither is on.
    if (m_cropMode) {
        m_cropDragging = true;
        m_cropStartX = X;
        m_cropStartY = Y;
    } else if (m_colourPicking) {
        const QPoint point(roundToInt(X), roundToInt(Y));
        // A press outside the image has no pixel to read. The colour comes from the preview as
        // drawn, so the frame lines and labels can be picked too, and picking stays on for further
        // presses.
        if (m_previewImage.rect().contains(point))
            SetCanvasBackColour(ValueFromColour(m_previewImage.pixelColor(point)));
    } else if (m_imageRect.Left <= X && X <= m_imageRect.Right && m_imageRect.Top <= Y && Y <= m_imageRect.Bottom) {
        m_panning = true;
        // The user is now placing the image by hand, so later repaints must not centre it.
        m_centrePending = false;
        m_panStartX = X;
        m_panStartY = Y;
    }
    logFinish("picPreview_MouseDown", dbmNormal);
}

void uImageEditor::picPreview_MouseMove(float X, float Y)
{
    // Qt can report a move without a change of position; there is then nothing to draw.
    if (X == m_lastMouseX && Y == m_lastMouseY)
        return;
    logStart("picPreview_MouseMove", dbmNormal);
    if (m_panning) {
        // The offset is measured from the press, not from the last move, so skipped moves add no
        // error. Rounding down keeps it whole: -0.5 becomes -1.
        m_dragX = std::floor(X - m_panStartX);
        m_dragY = std::floor(Y - m_panStartY);
        m_lastMouseX = X;
        m_lastMouseY = Y;
        Redraw(false);
    } else if (m_cropDragging && m_outputWidth > 0) {
        // The selection keeps the output's proportions: the width follows the mouse, the height follows from
        // it. Without an output width there are no proportions, and the drag is ignored.
        EditorRect selection;
        // Orders the edges so that Left does not exceed Right, whichever way the user drags; the
        // vertical edges are treated the same below.
        if (float(m_cropStartX) <= X) {
            selection.Left = roundToInt(m_cropStartX);
            selection.Right = roundToInt(X);
        } else {
            selection.Left = roundToInt(X);
            selection.Right = roundToInt(m_cropStartX);
        }
        if (float(m_cropStartY) <= Y) {
            selection.Top = roundToInt(m_cropStartY);
            selection.Bottom = roundToInt(Y);
        } else {
            selection.Top = roundToInt(Y);
            selection.Bottom = roundToInt(m_cropStartY);
        }
        // With an output of 300 x 200, a drag from (50, 50) to (200, 60) is 150 wide, so the
        // height becomes 100 and the bottom edge 150.
        const double ratio = double(m_outputHeight) / m_outputWidth;
        const double height = selection.Width() * ratio;
        if (height != selection.Height()) {
            if (m_cropStartY <= Y) {
                selection.Bottom = roundToInt(selection.Top + height);
                // The crop lines then meet at the corner of the adjusted selection instead of at
                // the mouse.
                Y = float(selection.Bottom);
            } else {
                // On an upward drag the bottom edge stays at the starting point and the top edge
                // moves.
                selection.Top = roundToInt(selection.Bottom - height);
                Y = float(selection.Top);
            }
        }
        // Still in preview coordinates; picPreview_MouseUp converts it to image pixels.
        m_selectionRect = selection;
        m_lastMouseX = X;
        m_lastMouseY = Y;
        Redraw(false);
        DrawCropLines(X, Y, m_selectionRect);
    } else if (m_cropMode) {
        Redraw(false);
        DrawCropLines(X, Y, EditorRect());
        m_lastMouseX = X;
        m_lastMouseY = Y;
    }
    logFinish("picPreview_MouseMove", dbmNormal);
}

void uImageEditor::picPreview_MouseUp()
{
    logStart("picPreview_MouseUp", dbmNormal);
    if (m_cropDragging) {
        // Ends both crop mode and the drag before the final redraw, and takes the green mark off
        // the button.
        SetCropMode(false);
        picPreview->unsetCursor();
        if (m_outputWidth > 0) {
            const double scale = 100 / m_zoom;
            // Takes off the canvas offset and the pan, then undoes the zoom. With canvas 85, pan
            // 20 and zoom 50, preview position 155 becomes (155 - 20 - 85) * 2 = 100.
            const auto toImageX = [&](qint32 value) {
                return qint32(std::floor((value - m_panX - m_canvasLeft) * scale));
            };
            const auto toImageY = [&](qint32 value) {
                return qint32(std::floor((value - m_panY - m_canvasTop) * scale));
            };
            // From here the selection is in image pixels, the units ZoomToFit expects.
            m_selectionRect = {toImageX(m_selectionRect.Left), toImageY(m_selectionRect.Top),
                               toImageX(m_selectionRect.Right), toImageY(m_selectionRect.Bottom)};
            ZoomToFit(m_selectionRect);
        } else {
            Redraw(false);
        }
    } else {
        // Cleared before the redraw, which would otherwise be throttled and could leave the image
        // short of its final position.
        m_panning = false;
        // The drag moves into the pan and is then zeroed, so the sum, and with it the image, stays
        // where it was. After a press that started no pan, both offsets are zero and nothing
        // moves.
        m_panX += qint32(m_dragX);
        m_panY += qint32(m_dragY);
        m_dragX = m_dragY = 0;
        Redraw(false);
    }
    logFinish("picPreview_MouseUp", dbmNormal);
}

// ---- Buttons, check box and slider --------------------------------------------------------------------

void uImageEditor::cmdFitWidth_Click()
{
    FitToWidth();
}

void uImageEditor::cmdFitHeight_Click()
{
    FitToHeight();
}

void uImageEditor::cmdReset_Click()
{
    Reset();
}

void uImageEditor::cmdCrop_Click()
{
    // Comes before the crop cursor is set, because leaving picking mode also resets the cursor.
    SetColourPickingMode(false);
    // The flag is switched directly because SetCropMode(true) would also mark a drag as running
    // before any press.
    m_cropMode = !m_cropMode;
    if (m_cropMode) {
        picPreview->setCursor(Qt::CrossCursor);
        setBackground(cmdCrop, Green);
    } else {
        picPreview->unsetCursor();
        setBackground(cmdCrop, QColor());
        // Removes the crop lines left on the preview.
        Redraw(false);
    }
}

void uImageEditor::cmdPickColour_Click()
{
    // SetCropMode does not touch the cursor; the next call sets or resets it either way.
    SetCropMode(false);
    SetColourPickingMode(!m_colourPicking);
}

void uImageEditor::cmdSelectColour_Click()
{
    logStart("cmdSelectColour_Click", dbmNormal);
    SetColourPickingMode(false);
    SetCropMode(false);
    // Not preset with the current colour: the dialog opens on its own default.
    const std::optional<QColor> chosen =
        platform::Prompter().chooseColour(this, Qt::white, [this]() -> std::optional<QColor> {
            const QColor picked = QColorDialog::getColor(Qt::white, this);
            // Cancelling the dialog gives an invalid colour. It becomes an empty result, and the
            // background stays as it was.
            return picked.isValid() ? std::optional<QColor>(picked) : std::nullopt;
        });
    if (chosen)
        SetCanvasBackColour(ValueFromColour(*chosen));
    logFinish("cmdSelectColour_Click", dbmNormal);
}

void uImageEditor::chkPreview_Click()
{
    SetColourPickingMode(false);
    SetCropMode(false);
    // The flag decides and the check box is made to match it, so the two cannot drift apart.
    m_previewMode = !m_previewMode;
    chkPreview->setChecked(m_previewMode);
    Redraw(false);
}

void uImageEditor::sliderZoom_Change(int position)
{
    // Copied into a variable because ZoomAroundImageCentre takes a reference that it may clamp.
    double zoom = position;
    ZoomAroundImageCentre(zoom);
    Redraw(false);
}

void uImageEditor::SetCropMode(bool Mode)
{
    logStart("SetCropMode", dbmNormal);
    m_cropMode = Mode;
    // Clearing the mode also ends a drag in progress. The editor's own handlers call this to leave
    // cropping; cmdCrop_Click enters it.
    m_cropDragging = Mode;
    setBackground(cmdCrop, Mode ? Green : QColor());
    logFinish("SetCropMode", dbmNormal);
}

void uImageEditor::SetColourPickingMode(bool Mode)
{
    logStart("SetColourPickingMode", dbmNormal);
    m_colourPicking = Mode;
    setBackground(cmdPickColour, Mode ? Green : ColourFromValue(m_canvasBackColour));
    // While picking, these are disabled, but the pick button stays enabled because a second click
    // on it ends the mode.
    for (QWidget *control : {static_cast<QWidget *>(cmdSelectColour), static_cast<QWidget *>(cmdFitHeight),
                             static_cast<QWidget *>(cmdFitWidth), static_cast<QWidget *>(cmdCrop),
                             static_cast<QWidget *>(chkPreview), static_cast<QWidget *>(cmdReset)})
        control->setEnabled(!Mode);
    if (Mode)
        picPreview->setCursor(QCursor(dropperPicture(), 0, 31));
    else
        picPreview->unsetCursor();
    logFinish("SetColourPickingMode", dbmNormal);
}

// ---- Loading, resetting and saving --------------------------------------------------------------------

bool uImageEditor::LoadImage(const QString &sPath)
{
    // An empty, missing or unreadable path has nothing to load.
    if (sPath.isEmpty() || FileFunctions::FileSize(sPath) <= 0)
        return false;
    // The file type is judged by the ending of the path alone, before anything is decoded, so
    // photo.JPG passes.
    const bool accepted = std::any_of(AcceptedEndings.begin(), AcceptedEndings.end(), [&](const QString &ending) {
        return sPath.endsWith(ending, Qt::CaseInsensitive);
    });
    if (!accepted)
        return false;

    logStart("LoadImage", dbmNormal);
    // The view is reset before decoding, so it is reset even if the picture then cannot be read.
    m_panX = m_panY = 0;
    setBackground(cmdCrop, QColor());
    cmdCrop->setEnabled(true);
    m_dragX = m_dragY = 0;
    m_selectionRect = EditorRect();
    m_centrePending = true;

    QString error;
    QImage picture = PictureLoader::Load(sPath, error);
    // The previous image and its path stay in place, so the editor still has something to draw.
    if (picture.isNull()) {
        logExit("LoadImage", "could not read " + sPath + ": " + error);
        return false;
    }
    m_image = std::move(picture);
    m_imageFile = sPath;
    // Needs the new image, whose size it divides by. Nothing is redrawn here; Reset, for one,
    // follows with a centring redraw.
    applyFitInside();
    logFinish("LoadImage", dbmNormal);
    return true;
}

void uImageEditor::Reset()
{
    logStart("Reset", dbmNormal);
    SetColourPickingMode(false);
    SetCropMode(false);
    // Reads the file again from disk and fits it inside the canvas. If that fails, the redraw
    // below still centres the image already held.
    LoadImage(m_imageFile);
    Redraw(true);
    logFinish("Reset", dbmNormal);
}

bool uImageEditor::Save()
{
    logStart("Save", dbmNormal);
    if (m_outputFile.isEmpty()) {
        logExit("Save", "no output file");
        return false;
    }
    if (m_outputWidth <= 0 || m_outputHeight <= 0) {
        logExit("Save", "no output size");
        return false;
    }
    // Sends the drawing to m_outputImage and turns off the throttle, the frame and the mask. It
    // must be cleared again before the preview is next drawn.
    m_renderingOutput = true;
    // Relies on the size test above, as an image with a zero side would be null and could not be
    // painted on.
    m_outputImage = QImage(m_outputWidth, m_outputHeight, QImage::Format_RGB32);
    // A new image holds undefined bytes, and without a background colour nothing else covers them.
    m_outputImage.fill(ColourFromValue(0));
    Redraw(false);
    const QImage output = std::move(m_outputImage);
    m_outputImage = QImage();
    m_renderingOutput = false;

    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed save
    // leaves an existing file as it was.
    QSaveFile file(m_outputFile);
    // The steps run in order and stop at the first failure, so commit is not reached after a
    // failed write. The format is BMP whatever the file name ends in.
    if (!file.open(QIODevice::WriteOnly) || !output.save(&file, "BMP") || !file.commit()) {
        logExit("Save", "could not write " + m_outputFile + ": " + file.errorString());
        return false;
    }
    logFinish("Save", dbmNormal);
    return true;
}
