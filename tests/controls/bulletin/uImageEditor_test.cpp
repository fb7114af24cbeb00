// The image editor on Qt's offscreen platform: images written by the test, pixels read from the rendered
// preview and from the saved file.
#include "common/ColourValue.h"
#include "ScriptedPrompter.h"
#include "controls/bulletin/uImageEditor.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>

#include <optional>

namespace {

// Drives a uImageEditor as a user would, with clicks, drags and slider moves, and checks the zoom,
// position, selection and colours it reports together with the pixels it draws and saves. The
// helpers write pictures in one solid colour, so a single pixel tells whether image, canvas or
// surround was drawn there. The fixture gives a test an editor of fixed geometry, which lets
// expected coordinates be plain numbers. Mouse points and ImageRect count from the corner of the
// preview, PanX and PanY from the corner of the canvas, which lies at (100, 50) unless a test
// changes the sizes.
const QColor ImageColour(200, 40, 60);
// Must stay the same colour as CanvasValue. Pure green reads alike in either byte order, so the
// order of red and blue is pinned by the colour dialog test instead.
const QColor CanvasColour(0, 255, 0);
constexpr qint32 CanvasValue = 0x0000FF00;   // green as 0x00BBGGRR
const QColor White(255, 255, 255);

QString dataFile(const QString &name)
{
    return testsupport::testDataFile(QStringLiteral("images/") + name);
}

// A solid picture of the size, written in the format the name's ending asks for (or the one given).
QString writePicture(const QString &name, QSize size, const QColor &colour = ImageColour, const char *format = nullptr)
{
    const QString folder = testsupport::scratchFolder("pictures");
    const QString path = folder + "/" + name;
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    // An EXPECT, since gtest's ASSERT macros need a function returning void; after a failed write
    // the path is returned all the same.
    EXPECT_TRUE(picture.save(path, format)) << path.toStdString();
    return path;
}

// An icon file turned into a cursor file: the same layout with resource type 2.
QString writeCursor(const QString &name)
{
    const QString icon = writePicture(name + ".ico", {32, 32}, ImageColour, "ICO");
    QByteArray bytes = testsupport::readFile(icon);
    // The type is a little-endian 16-bit field after two reserved bytes. It is 1 for an icon, so
    // changing the low byte is enough and the picture data stays as written.
    bytes[2] = 2;
    const QString path = testsupport::makeScratchFolder("cursor") + "/" + name;
    EXPECT_TRUE(testsupport::writeFile(path, bytes));
    return path;
}

// A GIF of one pixel in the first colour of its two-colour table (GIF cannot be written by Qt).
QString writeOnePixelGif(const QString &name)
{
    QByteArray bytes("GIF89a");
    // fromHex skips characters that are not hex digits, so the spaces merely group the fields.
    bytes += QByteArray::fromHex("010001008000 00");                 // 1 x 1, global table of 2 colours
    // The first entry has to stay equal to ImageColour (200, 40, 60), because the load test
    // compares the saved pixel with that constant.
    bytes += QByteArray::fromHex("c8283c ffffff");                   // ImageColour, white
    bytes += QByteArray::fromHex("2c 0000 0000 0100 0100 00");       // image descriptor
    bytes += QByteArray::fromHex("02 02 4401 00 3b");                // LZW: clear, 0, end; trailer
    const QString path = testsupport::makeScratchFolder("gif") + "/" + name;
    EXPECT_TRUE(testsupport::writeFile(path, bytes));
    return path;
}

// A bitmap header claiming 20000 x 20000 pixels, with none of them in the file.
QString writeHugeBitmapHeader(const QString &name)
{
    QByteArray bytes = QByteArray::fromHex("424d 36000000 00000000 36000000");           // file header
    // The fields are little-endian: 204e0000 is 0x4E20, or 20000. At 3 bytes a pixel the picture
    // would need 1.2 billion bytes.
    bytes += QByteArray::fromHex("28000000 204e0000 204e0000 0100 1800 00000000");    // 20000 x 20000, 24 bits
    // Completes the info header: 20 of its 40 bytes (28000000) are written above.
    bytes += QByteArray(20, '\0');
    const QString path = testsupport::makeScratchFolder("huge") + "/" + name;
    EXPECT_TRUE(testsupport::writeFile(path, bytes));
    return path;
}

// Delivers a mouse event straight to the widget. sendEvent returns after the event has been
// handled, so a test can read the editor's state on the next line. Moves are sent with NoButton
// and so carry no held button either: a drag has to live on what the editor remembered at the
// press.
void sendMouse(QWidget *target, QEvent::Type type, QPointF point, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, point, target->mapToGlobal(point), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Exact match on pure red, so pixels blended with their background do not count as frame or
// cross-hair.
bool isCropRed(const QColor &colour)
{
    return colour == QColor(255, 0, 0);
}

// The tolerance applies to red, green and blue separately. It absorbs the rounding of blended
// colours, antialiased text and JPEG loss.
bool near(const QColor &actual, const QColor &expected, int tolerance = 1)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// An editor whose preview is 600 x 400 pixels, shown so that its layout has run; output 400 x 300, so
// the canvas spans (100, 50) to (500, 350).
class ImageEditorTest : public ::testing::Test
{
protected:
    // The controls around the preview take 96 pixels of the width and 40 of the height, so 696 x
    // 440 leaves 600 x 400. The canvas then starts at (600 - 400) / 2 = 100 and (400 - 300) / 2 =
    // 50. gtest builds a new fixture for each test, so no zoom, colour or mode carries over.
    void SetUp() override
    {
        editor.resize(696, 440);
        editor.show();
        editor.SetOutputSize(400, 300);
    }

    // Children are looked up by object name, which makes those names part of what the tests rely
    // on. findChild gives null when the name or the type does not match.
    QWidget *preview() { return editor.findChild<QWidget *>("picPreview"); }
    template <typename T> T *child(const char *name) { return editor.findChild<T *>(name); }
    QColor previewPixel(int x, int y) { return editor.PreviewImage().pixelColor(x, y); }

    void press(QPointF point) { sendMouse(preview(), QEvent::MouseButtonPress, point); }
    void move(QPointF point) { sendMouse(preview(), QEvent::MouseMove, point, Qt::NoButton); }
    void release(QPointF point) { sendMouse(preview(), QEvent::MouseButtonRelease, point); }

    // A 200 x 100 picture at zoom 100, centred: at (201, 150) to (401, 250) of the preview.
    void loadCentredPicture()
    {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(editor.LoadImage(writePicture("centred.bmp", QSize(200, 100))));
        editor.SetZoom(100);
        // The load puts the position at 0 and SetZoom does not centre; the centring happens in
        // this redraw.
        editor.Redraw(true);
    }

    uImageEditor editor;
};

// The slider holds whole numbers, so 312.5 shows as 312. If the editor took its own slider change
// for a user's move, the zoom would drop to 312, which the last case catches.
TEST_F(ImageEditorTest, ZoomSetClampsAndMovesTheSliderWithoutZoomingAgain)
{
    struct Case { const char *name; double value; double zoom; int slider; QString label; };
    const Case cases[] = {
        {"below the minimum", 0.5, 1, 1, "1%"},
        {"above the maximum", 6000, 5000, 5000, QLocale().toString(5000.0, 'f', 0) + "%"},
        {"inside the range", 250, 250, 250, "250%"},
        // A move of the slider made by the editor itself does not come back as a zoom: 312.5 stays.
        {"a fraction", 312.5, 312.5, 312, QLocale().toString(312.5, 'f', 0) + "%"},
    };
    auto *slider = child<QSlider>("sliderZoom");
    auto *label = child<QLabel>("lblZoom");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor.SetZoom(c.value);
        EXPECT_DOUBLE_EQ(editor.Zoom(), c.zoom);
        EXPECT_EQ(slider->value(), c.slider);
        EXPECT_EQ(label->text(), c.label);
    }
    // The loop ends at 312.5. Setting the same zoom again must leave the label alone, so the
    // marker text survives.
    label->setText("untouched");
    editor.SetZoom(312.5);
    EXPECT_EQ(label->text(), "untouched");
}

// The two fit methods take 100 * output / image and round it to a whole number: 400 / 300 gives
// 133.33, so 133, and 25 / 8 gives 312.5, so 312. One pixel in 400 asks for 40000 and is cut to
// 5000, while an output of 0 asks for 0 and is raised to 1.
TEST_F(ImageEditorTest, FitsGiveTheZoomOfTheirRule)
{
    enum Fit { Width, Height, Inside };
    struct Case { const char *name; QSize image; qint16 outWidth; qint16 outHeight; Fit fit; double zoom; };
    const Case cases[] = {
        {"width 400 over 300", {300, 200}, 400, 300, Width, 133},
        {"width 25 over 8 is 312.5, halves to even", {8, 8}, 25, 20, Width, 312},
        {"height 300 over 100", {50, 100}, 400, 300, Height, 300},
        {"one pixel wide in 400 clamps instead of overflowing", {1, 10}, 400, 300, Width, 5000},
        {"one pixel high in 300 clamps instead of overflowing", {10, 1}, 400, 300, Height, 5000},
        {"no output size gives 0, stored as 1", {100, 100}, 0, 0, Width, 1},
        {"inside: width ratio too tall, height ratio used", {1000, 1000}, 400, 300, Inside, 30},
        {"inside: width ratio fits", {200, 100}, 400, 300, Inside, 200},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the load, because loading already fits the image inside the output; that is
        // why the Inside cases call no fit. A 1000 x 1000 image at the width ratio of 40 % would
        // be 400 high, more than 300, so 30 % is taken. A 200 x 100 image at 200 % is 200 high and
        // fits.
        editor.SetOutputSize(c.outWidth, c.outHeight);
        ASSERT_TRUE(editor.LoadImage(writePicture(QString("fit%1.bmp").arg(index++), c.image)));
        if (c.fit == Width)
            editor.FitToWidth();
        else if (c.fit == Height)
            editor.FitToHeight();
        EXPECT_DOUBLE_EQ(editor.Zoom(), c.zoom);
        if (c.fit != Inside) {
            EXPECT_TRUE(editor.CentrePending());
        }
    }
}

// A new editor holds a 1 x 1 image, so a fit has a size to divide by before any file is loaded.
TEST_F(ImageEditorTest, FitsBeforeAnyLoadUseTheOnePixelBlank)
{
    EXPECT_EQ(editor.ImageSize(), QSize(1, 1));
    editor.FitToWidth();
    EXPECT_DOUBLE_EQ(editor.Zoom(), 5000);
    // Moves away from the limit, so that FitToHeight has to reach 5000 by itself.
    editor.SetZoom(100);
    editor.FitToHeight();
    EXPECT_DOUBLE_EQ(editor.Zoom(), 5000);
}

// The preview is cut to even sides: 567 - 96 is 471, shown as 470. The canvas starts at half the
// difference, rounded half to even: (470 - 301) / 2 = 84.5 gives 84. An output wider than the
// preview gives a negative start, (600 - 800) / 2 = -100.
TEST_F(ImageEditorTest, LayoutKeepsThePreviewEvenAndCentresTheCanvas)
{
    struct Case { const char *name; QSize control; QSize preview; qint16 outWidth; int canvasLeft; };
    const Case cases[] = {
        {"even preview, odd difference rounds half to even", {566, 440}, {470, 400}, 301, 84},
        {"odd width shrinks by a pixel", {567, 441}, {470, 400}, 300, 85},
        {"output wider than the preview", {696, 440}, {600, 400}, 800, -100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor.resize(c.control);
        editor.SetOutputWidth(c.outWidth);
        editor.Redraw();
        EXPECT_EQ(preview()->size(), c.preview);
        EXPECT_EQ(editor.CanvasLeft(), c.canvasLeft);
    }
}

// Rectangles exclude their right and bottom edges, so 201 to 401 is 200 pixels with the last at
// 400. Plain centring would put the left edge at 100 + (400 - 200) / 2 = 200; the editor uses 100
// + 2 + (398 - 200) / 2 = 201. The top has no such shift: 50 + (300 - 100) / 2 = 150.
TEST_F(ImageEditorTest, CentredImageSitsOnePixelRightOfCentre)
{
    loadCentredPicture();
    EXPECT_EQ(editor.CanvasLeft(), 100);
    EXPECT_EQ(editor.CanvasTop(), 50);
    EXPECT_EQ(editor.ImageRect(), (EditorRect{201, 150, 401, 250}));
    EXPECT_EQ(editor.PanX(), 101);
    EXPECT_EQ(editor.PanY(), 100);
    EXPECT_EQ(previewPixel(201, 150), ImageColour);
    EXPECT_EQ(previewPixel(400, 249), ImageColour);
    EXPECT_NE(previewPixel(200, 150), ImageColour);
    EXPECT_NE(previewPixel(401, 150), ImageColour);
    // Without centring the image stays where the centring put it.
    editor.Redraw(false);
    EXPECT_EQ(editor.ImageRect(), (EditorRect{201, 150, 401, 250}));
}

// The pan is worked out anew so that the centre stays put. At 200 % the image is 400 x 200, which
// gives 201 - 200 = 1 and 150 - 100 = 50. At 5000 % it is 10000 x 5000.
TEST_F(ImageEditorTest, ZoomAroundImageCentreKeepsTheCentreAndWritesTheClampBack)
{
    loadCentredPicture();   // centre of the image at canvas (201, 150)
    struct Case { const char *name; double asked; double zoom; qint32 panX; qint32 panY; };
    const Case cases[] = {
        {"doubling", 200, 200, 1, 50},
        {"above the maximum", 7000, 5000, 201 - 5000, 150 - 2500},
        {"the same again changes nothing", 5000, 5000, 201 - 5000, 150 - 2500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A variable, because ZoomAroundImageCentre takes it by reference and replaces a request
        // of 7000 with the 5000 it applied.
        double zoom = c.asked;
        editor.ZoomAroundImageCentre(zoom);
        EXPECT_DOUBLE_EQ(zoom, c.zoom);
        EXPECT_DOUBLE_EQ(editor.Zoom(), c.zoom);
        EXPECT_EQ(editor.PanX(), c.panX);
        EXPECT_EQ(editor.PanY(), c.panY);
    }
}

// A slider change from outside does count as a zoom, unlike the one SetZoom makes. The pan becomes
// 201 - 250 = -49 and 150 - 125 = 25; adding the canvas corner gives (51, 75).
TEST_F(ImageEditorTest, SliderMovedByTheUserZoomsAroundTheCentreAndRedraws)
{
    loadCentredPicture();
    child<QSlider>("sliderZoom")->setValue(250);
    EXPECT_DOUBLE_EQ(editor.Zoom(), 250);
    // centre (201, 150) on the canvas; 500 x 250 around it
    EXPECT_EQ(editor.PanX(), -49);
    EXPECT_EQ(editor.PanY(), 25);
    EXPECT_EQ(editor.ImageRect(), (EditorRect{51, 75, 551, 325}));
    EXPECT_EQ(previewPixel(60, 80), ImageColour);
}

// The top line runs from 100 - 32 = 68 towards 500 + 32 = 532 and stops at 531. Lines drawn the
// other way leave out the low end instead, so the bottom one covers 69 to 532.
TEST_F(ImageEditorTest, FrameLinesOvershootByThirtyTwoPixelsAndLabelsAreGrey)
{
    editor.Redraw();
    // Finds the first and last red pixel along a row or column. Both stay -1 if there is none,
    // which fails the lower bounds checked below.
    const auto redIn = [&](bool horizontal, int fixed, int &first, int &last) {
        first = -1;
        last = -1;
        const int length = horizontal ? 600 : 400;
        for (int along = 0; along < length; ++along) {
            if (isCropRed(horizontal ? previewPixel(along, fixed) : previewPixel(fixed, along))) {
                if (first < 0)
                    first = along;
                last = along;
            }
        }
    };
    // Each line runs from 32 before one corner to 32 past the other, its end pixel left out.
    struct Case { const char *name; bool horizontal; int fixed; int from; int to; };
    const Case cases[] = {
        {"top, left to right", true, 50, 68, 531},
        {"right, downwards", false, 500, 18, 381},
        {"bottom, right to left", true, 350, 69, 532},
        {"left, upwards", false, 100, 19, 382},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int first = 0;
        int last = 0;
        redIn(c.horizontal, c.fixed, first, last);
        // Up to two pixels may be missing at either end, but none may lie beyond it.
        EXPECT_GE(first, c.from);
        EXPECT_LE(first, c.from + 2);
        EXPECT_LE(last, c.to);
        EXPECT_GE(last, c.to - 2);
    }
    // The darkest pixel of each label is the label grey.
    const auto darkest = [&](QRect area) {
        QColor result = White;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (previewPixel(x, y).lightness() < result.lightness())
                    result = previewPixel(x, y);
        return result;
    };
    const QColor grey(0xAA, 0xAA, 0xAA);
    EXPECT_TRUE(near(darkest(QRect(280, 365, 40, 20)), grey, 2));
    EXPECT_TRUE(near(darkest(QRect(515, 190, 30, 20)), grey, 2));
    EXPECT_EQ(darkest(QRect(280, 352, 40, 12)), White);   // nothing between the frame and the label
}

// The mask covers the crop frame as well as the surround, so the frame pixel (68, 50) is white
// here and turns red again once the box is clicked off.
TEST_F(ImageEditorTest, PreviewModeMasksEverythingOutsideTheCanvasWithWhite)
{
    loadCentredPicture();
    editor.SetCanvasBackColour(CanvasValue);
    child<QCheckBox>("chkPreview")->click();
    ASSERT_TRUE(editor.PreviewMode());
    EXPECT_TRUE(child<QCheckBox>("chkPreview")->isChecked());
    // Walks all 240000 pixels; the ASSERT stops at the first mismatch instead of reporting
    // thousands.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) {
            const bool canvas = x >= 100 && x < 500 && y >= 50 && y < 350;
            const bool image = x >= 201 && x < 401 && y >= 150 && y < 250;
            ASSERT_EQ(previewPixel(x, y), image ? ImageColour : canvas ? CanvasColour : White) << x << "," << y;
        }
    child<QCheckBox>("chkPreview")->click();
    EXPECT_FALSE(editor.PreviewMode());
    EXPECT_TRUE(isCropRed(previewPixel(68, 50)));
}

// (150, 100) lies on the canvas and (10, 10) outside it. Setting 0 first leaves the two alike, as
// no canvas background is painted; after white, the same 0 paints black. The second half calls no
// Redraw because the setter draws by itself.
TEST_F(ImageEditorTest, ColourZeroBeforeAnyOtherMakesNoBrush)
{
    editor.SetCanvasBackColour(0);
    editor.Redraw();
    EXPECT_EQ(previewPixel(150, 100), previewPixel(10, 10));
    editor.SetCanvasBackColour(0x00FFFFFF);
    editor.SetCanvasBackColour(0);
    EXPECT_EQ(previewPixel(150, 100), QColor(0, 0, 0));
}

// While panning, a move redraws once enough time has passed: 100 ms for a large image, 25 ms
// otherwise.
TEST_F(ImageEditorTest, PanThrottleSkipsRedrawsThatComeTooSoon)
{
    struct Case { const char *name; QSize image; quint32 delay; bool drawn; };
    const Case cases[] = {
        {"large image, 99 ms", {1200, 800}, 99, false},
        {"large image, 100 ms", {1200, 800}, 100, true},
        {"1000 pixels is not large, 24 ms", {1000, 1000}, 24, false},
        {"1000 pixels is not large, 25 ms", {1000, 1000}, 25, true},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uImageEditor panned;
        // The wrap is 16 ticks away, so the delays in the table all cross it: 0xFFFFFFF0 + 24 is
        // 8. The elapsed time has to be an unsigned difference; comparing the raw values would go
        // wrong here.
        quint32 now = 0xFFFFFFF0u;   // close to the wrap of the tick counter
        // Captured by reference, so that adding to now moves the editor's clock.
        panned.SetTickSource([&now] { return now; });
        panned.resize(696, 440);
        panned.show();
        panned.SetOutputSize(400, 300);
        panned.SetCanvasBackColour(CanvasValue);
        ASSERT_TRUE(panned.LoadImage(writePicture(QString("pan%1.bmp").arg(index++), c.image)));
        panned.Redraw(true);
        const EditorRect before = panned.ImageRect();
        QWidget *surface = panned.findChild<QWidget *>("picPreview");
        const QPointF start(before.Left + 20, before.Top + 20);
        sendMouse(surface, QEvent::MouseButtonPress, start);
        ASSERT_TRUE(panned.Panning());
        now += c.delay;
        sendMouse(surface, QEvent::MouseMove, start + QPointF(10, 0), Qt::NoButton);
        EXPECT_EQ(panned.ImageRect().Left, before.Left + (c.drawn ? 10 : 0));
        // The pixel 5 in from the old corner shows the outcome: an image moved by 10 uncovers the
        // canvas there, a skipped redraw leaves the image in place.
        EXPECT_EQ(panned.PreviewImage().pixelColor(before.Left + 5, before.Top + 5),
                  c.drawn ? CanvasColour : ImageColour);
        sendMouse(surface, QEvent::MouseButtonRelease, start + QPointF(10, 0));
    }
}

// The drag of (30, 20) is added to the pan of (101, 100), giving (131, 120). The checks come after
// the release, because the move itself can be skipped by the throttle.
TEST_F(ImageEditorTest, PanMovesTheImageAndEndsThePendingCentre)
{
    loadCentredPicture();
    ASSERT_TRUE(editor.CentrePending());
    press({250, 200});
    move({280, 220});
    release({280, 220});
    EXPECT_FALSE(editor.Panning());
    EXPECT_FALSE(editor.CentrePending());
    EXPECT_EQ(editor.PanX(), 131);
    EXPECT_EQ(editor.PanY(), 120);
    EXPECT_EQ(previewPixel(231, 170), ImageColour);
    // A press outside the image starts nothing; its release still redraws in place.
    press({20, 20});
    EXPECT_FALSE(editor.Panning());
    move({60, 60});
    release({60, 60});
    EXPECT_EQ(editor.PanX(), 131);
}

// The mouse sets the width, and the height follows from the output's 400 to 300: 80 wide gives 80
// * 300 / 400 = 60, however far the mouse went down. Dragging up or down decides on which side of
// the start those 60 pixels lie. The result is stored with left before right and top before
// bottom, even for a drag to the left.
TEST_F(ImageEditorTest, SelectionDragKeepsTheOutputProportions)
{
    struct Case { const char *name; QPointF from; QPointF to; EditorRect selection; int crossHairY; };
    const Case cases[] = {
        {"downwards", {100, 100}, {180, 300}, {100, 100, 180, 160}, 160},
        {"upwards", {100, 300}, {180, 100}, {100, 240, 180, 300}, 240},
        {"leftwards and down", {180, 100}, {100, 300}, {100, 100, 180, 160}, 160},
    };
    editor.SetCanvasBackColour(0x00FFFFFF);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        child<QToolButton>("cmdCrop")->click();
        ASSERT_TRUE(editor.CropMode());
        press(c.from);
        move(c.to);
        EXPECT_EQ(editor.SelectionRect(), c.selection);
        // The horizontal cross-hair runs along the moving edge, the vertical one through the mouse.
        int red = 0;
        for (int x = 0; x < 600; ++x)
            red += isCropRed(previewPixel(x, c.crossHairY));
        EXPECT_GT(red, 150);
        EXPECT_TRUE(isCropRed(previewPixel(int(c.to.x()), 0)) || isCropRed(previewPixel(int(c.to.x()), 1))
                    || isCropRed(previewPixel(int(c.to.x()), 2)));
        // Inside the selection the white canvas shows washed with blue at 75/255.
        const QPoint inside(c.selection.Left + 11, c.selection.Top + 11);
        // White under blue at 75/255 keeps 255 - 75 = 180 of red and green and the full 255 of
        // blue. The point lies 11 pixels in, away from the edges where the cross-hair runs.
        EXPECT_TRUE(near(previewPixel(inside.x(), inside.y()), QColor(180, 180, 255)))
            << previewPixel(inside.x(), inside.y()).name().toStdString();
        release(c.to);
        EXPECT_FALSE(editor.CropMode());
    }
}

// The cross-hair is drawn by the move and not by Redraw, so wiping it first shows whether a second
// move to the same point did anything. The limit of 10 leaves room for the side lines of the
// frame, which cross row 220 at x = 100 and x = 500.
TEST_F(ImageEditorTest, CrossHairFollowsTheMouseButNotAMoveToTheSamePlace)
{
    child<QToolButton>("cmdCrop")->click();
    ASSERT_EQ(preview()->cursor().shape(), Qt::CrossCursor);
    const auto redInRow = [&](int y) {
        int red = 0;
        for (int x = 0; x < 600; ++x)
            red += isCropRed(previewPixel(x, y));
        return red;
    };
    move({200, 220});
    EXPECT_GT(redInRow(220), 150);
    editor.Redraw();   // wipes the cross-hair
    move({200, 220});  // the same place: nothing happens
    EXPECT_LT(redInRow(220), 10);
    move({201, 220});
    EXPECT_GT(redInRow(220), 150);
    child<QToolButton>("cmdCrop")->click();
    EXPECT_FALSE(editor.CropMode());
    EXPECT_LT(redInRow(220), 10);
}

// At 50 % with no pan the image starts at the canvas corner (100, 50). The release converts the
// selection: (140 - 100) / 0.5 = 80, (90 - 50) / 0.5 = 80, (220 - 100) / 0.5 = 240, (150 - 50) /
// 0.5 = 200. Its width of 160 fills the output at 400 / 160 = 250 %, and a pan of -80 * 2.5 = -200
// brings its corner to the canvas corner. It reaches past the 200 x 100 image and is not clipped.
TEST_F(ImageEditorTest, SelectionBecomesImagePixelsAndFillsTheOutputWidth)
{
    ASSERT_TRUE(editor.LoadImage(writePicture("select.bmp", QSize(200, 100))));
    editor.SetZoom(50);
    editor.Redraw(false);   // PanX and PanY are still 0 after the load
    child<QToolButton>("cmdCrop")->click();
    press({140, 90});
    move({220, 200});
    EXPECT_EQ(editor.SelectionRect(), (EditorRect{140, 90, 220, 150}));
    // SelectionRect changes its unit here: preview pixels up to the release, image pixels after
    // it.
    release({220, 200});
    EXPECT_EQ(editor.SelectionRect(), (EditorRect{80, 80, 240, 200}));
    EXPECT_DOUBLE_EQ(editor.Zoom(), 250);
    EXPECT_EQ(editor.PanX(), -200);
    EXPECT_EQ(editor.PanY(), -200);
    EXPECT_FALSE(editor.CropMode());
    EXPECT_EQ(preview()->cursor().shape(), Qt::ArrowCursor);
}

// A selection without width gives nothing to divide by; the zoom has to end at its upper limit.
TEST_F(ImageEditorTest, ZeroWidthSelectionZoomsByTheOutputWidth)
{
    loadCentredPicture();
    child<QToolButton>("cmdCrop")->click();
    press({150, 100});
    release({150, 100});   // no move: the last selection, zeros, is used
    EXPECT_DOUBLE_EQ(editor.Zoom(), 5000);
}

// Without an output width there is no proportion to hold the selection to. The drag leaves an
// empty rectangle and the zoom as it was, but the release still ends crop mode.
TEST_F(ImageEditorTest, SelectionDragWithoutOutputWidthIsIgnored)
{
    loadCentredPicture();
    editor.SetOutputSize(0, 300);
    child<QToolButton>("cmdCrop")->click();
    press({100, 100});
    move({180, 300});
    release({180, 300});
    EXPECT_EQ(editor.SelectionRect(), EditorRect());
    EXPECT_DOUBLE_EQ(editor.Zoom(), 100);
    EXPECT_FALSE(editor.CropMode());
}

// Zooming to a selection moves the image but, unlike a pan, leaves the centring pending. A later
// repaint therefore centres again, which changes PanX and keeps the zoom.
TEST_F(ImageEditorTest, RepaintCentresAgainWhileNoPanHasEndedTheFit)
{
    ASSERT_TRUE(editor.LoadImage(writePicture("repaint.bmp", QSize(200, 100))));
    editor.FitToWidth();
    const qint32 centredX = editor.PanX();
    child<QToolButton>("cmdCrop")->click();
    press({150, 100});
    move({250, 200});
    release({250, 200});
    ASSERT_NE(editor.PanX(), centredX);
    QApplication::processEvents();   // the repaint the zoom asked for copies what it drew
    const double zoom = editor.Zoom();
    preview()->repaint();            // a repaint nobody asked for draws again, centred
    EXPECT_DOUBLE_EQ(editor.Zoom(), zoom);
    EXPECT_EQ(editor.ImageRect().Left - editor.CanvasLeft(), editor.PanX());
    const int sw = editor.ImageRect().Width();
    // The centring rule in preview pixels, rounded half to even, less the canvas left of 100. A
    // width of 200 would give 201 - 100 = 101, as in the centred picture.
    EXPECT_EQ(editor.PanX(), qint32(std::nearbyint(100 + 2 + (398 - sw) / 2.0)) - 100);
}

TEST_F(ImageEditorTest, FirstPaintAfterShowingCentresTheLoadedImage)
{
    // Shown first, as a host does, then loaded: the redraw of the colour does not centre, the paint does.
    ASSERT_TRUE(editor.LoadImage(writePicture("shown.bmp", QSize(640, 400))));
    editor.SetCanvasBackColour(CanvasValue);
    ASSERT_EQ(editor.PanY(), 0);
    QApplication::processEvents();
    // The fit made by a load is not rounded to a whole number, unlike FitToWidth: 400 / 640 is
    // 62.5 %. The height becomes 250, so the top is 50 + (300 - 250) / 2 = 75 and (300, 60) lies
    // on the canvas above the image.
    EXPECT_DOUBLE_EQ(editor.Zoom(), 62.5);
    EXPECT_EQ(editor.ImageRect(), (EditorRect{101, 75, 501, 325}));
    EXPECT_EQ(previewPixel(300, 60), CanvasColour);
    EXPECT_EQ(previewPixel(300, 80), ImageColour);
}

// Picking reads what the preview shows, so the white of the mask can be picked too. The mode
// outlasts the click on the picture and ends with a second click on the pick button, which
// therefore has to stay enabled.
TEST_F(ImageEditorTest, ColourPickingDisablesTheOtherControlsAndTakesTheShownPixel)
{
    loadCentredPicture();
    editor.SetCanvasBackColour(CanvasValue);
    auto *pick = child<QToolButton>("cmdPickColour");
    const char *others[] = {"cmdSelectColour", "cmdFitHeight", "cmdFitWidth", "cmdCrop", "chkPreview", "cmdReset"};

    struct Case { const char *name; bool previewMode; QPointF point; qint32 colour; };
    const Case cases[] = {
        {"on the image", false, {300, 200}, ValueFromColour(ImageColour)},
        {"on the canvas", false, {120, 60}, CanvasValue},
        {"outside the canvas in preview mode", true, {20, 20}, 0x00FFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Switched before picking starts, since the box is disabled during it and click() does
        // nothing on a disabled button.
        if (editor.PreviewMode() != c.previewMode)
            child<QCheckBox>("chkPreview")->click();
        editor.SetCanvasBackColour(CanvasValue);
        pick->click();
        ASSERT_TRUE(editor.ColourPicking());
        for (const char *name : others)
            EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
        EXPECT_TRUE(pick->isEnabled());
        EXPECT_EQ(pick->palette().color(QPalette::Button), QColor(0, 255, 0));
        const QCursor cursor = preview()->cursor();
        EXPECT_EQ(cursor.hotSpot(), QPoint(0, 31));
        EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
        press(c.point);
        release(c.point);
        EXPECT_EQ(editor.CanvasBackColour(), c.colour);
        EXPECT_EQ(child<QLabel>("lblBackColour")->palette().color(QPalette::Window), ColourFromValue(c.colour));
        pick->click();
        EXPECT_FALSE(editor.ColourPicking());
        for (const char *name : others)
            EXPECT_TRUE(child<QWidget>(name)->isEnabled()) << name;
        EXPECT_EQ(pick->palette().color(QPalette::Button), ColourFromValue(c.colour));
    }
}

// Loading enables the crop button while picking goes on, so an enabled crop button is no sign that
// picking has ended.
TEST_F(ImageEditorTest, LoadingWhilePickingEnablesTheCropButton)
{
    child<QToolButton>("cmdPickColour")->click();
    ASSERT_FALSE(child<QToolButton>("cmdCrop")->isEnabled());
    ASSERT_TRUE(editor.LoadImage(writePicture("picking.bmp", QSize(20, 20))));
    EXPECT_TRUE(child<QToolButton>("cmdCrop")->isEnabled());
    EXPECT_TRUE(editor.ColourPicking());
}

// QColor(10, 20, 30) is stored as 0x001E140A: blue 0x1E, then green 0x14, then red 0x0A. Using the
// colour button leaves crop mode even when the dialog is cancelled.
TEST_F(ImageEditorTest, ColourDialogConfirmedSetsTheColourAndCancelledChangesNothing)
{
    struct Case { const char *name; std::optional<QColor> answer; qint32 colour; };
    const Case cases[] = {
        {"confirmed", QColor(10, 20, 30), 0x001E140A},
        {"cancelled", std::nullopt, 0x00123456},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor.SetCanvasBackColour(0x00123456);
        child<QToolButton>("cmdCrop")->click();
        // Answers in place of a real dialog; nullopt stands for a cancel.
        testsupport::prompts().setColourPicker([&c](QWidget *, const QColor &) { return c.answer; });
        child<QToolButton>("cmdSelectColour")->click();
        EXPECT_EQ(editor.CanvasBackColour(), c.colour);
        EXPECT_FALSE(editor.CropMode());
        EXPECT_EQ(child<QToolButton>("cmdSelectColour")->palette().color(QPalette::Button), ColourFromValue(c.colour));
        editor.Redraw();
        EXPECT_EQ(previewPixel(110, 60), ColourFromValue(c.colour));
    }
}

// A readable picture is refused for its ending alone, as the PNG shows, and a known ending does
// not help unreadable content. Capitals in the ending make no difference. A refused load keeps the
// file name, the size and the zoom.
TEST_F(ImageEditorTest, LoadImageReadsItsEndingsAndRefusesTheRest)
{
    const QString garbage = testsupport::makeScratchFolder("garbage") + "/broken.jpg";
    ASSERT_TRUE(testsupport::writeFile(garbage, QByteArray("this is no picture at all")));
    const QString empty = testsupport::makeScratchFolder("empty") + "/empty.bmp";
    ASSERT_TRUE(testsupport::writeFile(empty, QByteArray()));

    struct Case { const char *name; QString path; bool loaded; QSize size; bool twoColour; };
    const Case cases[] = {
        {"empty path", QString(), false, {}, false},
        {"png is not among the endings", writePicture("picture.png", {30, 20}), false, {}, false},
        {"an empty file", empty, false, {}, false},
        {"a missing file", testsupport::homeDir() + "/none.bmp", false, {}, false},
        {"JPEG in capitals", writePicture("photo.JPEG", {40, 30}, ImageColour, "JPEG"), true, {40, 30}, false},
        {"bitmap", writePicture("picture.bmp", {30, 20}), true, {30, 20}, false},
        {"icon", writePicture("picture.ico", {32, 32}, ImageColour, "ICO"), true, {32, 32}, false},
        {"cursor", writeCursor("pointer.cur"), true, {32, 32}, false},
        {"GIF", writeOnePixelGif("dot.GIF"), true, {1, 1}, false},
        {"Windows metafile", dataFile("two-colour.wmf"), true, {200, 100}, true},
        {"enhanced metafile", dataFile("two-colour.emf"), true, {199, 99}, true},
        {"unreadable content", garbage, false, {}, false},
        {"a bitmap too large to hold", writeHugeBitmapHeader("huge.bmp"), false, {}, false},
    };
    editor.SetOutputSize(100, 50);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = editor.ImageFile();
        const QSize sizeBefore = editor.ImageSize();
        // No fit in this table gives 77, so finding it afterwards shows that a refused load fitted
        // nothing.
        editor.SetZoom(77);
        EXPECT_EQ(editor.LoadImage(c.path), c.loaded);
        if (!c.loaded) {
            EXPECT_EQ(editor.ImageFile(), before);
            EXPECT_EQ(editor.ImageSize(), sizeBefore);
            EXPECT_DOUBLE_EQ(editor.Zoom(), 77);
            continue;
        }
        EXPECT_EQ(editor.ImageFile(), c.path);
        EXPECT_LE(std::abs(editor.ImageSize().width() - c.size.width()), 1);
        EXPECT_LE(std::abs(editor.ImageSize().height() - c.size.height()), 1);
        EXPECT_TRUE(editor.CentrePending());
        // Fitted inside 100 x 50 at the top-left of the output; the metafiles red on the left, blue on
        // the right.
        const QString out = testsupport::homeDir() + "/loaded.bmp";
        // Saved before any redraw has centred the image, so it still sits at pan 0 and fixed
        // points can be checked. The metafile fills about 100 x 50, which puts x = 10 and x = 90
        // in its two halves.
        editor.SetOutputFile(out);
        ASSERT_TRUE(editor.Save());
        const QImage saved(out);
        if (c.twoColour) {
            EXPECT_TRUE(near(saved.pixelColor(10, 25), QColor(255, 0, 0), 8));
            EXPECT_TRUE(near(saved.pixelColor(90, 25), QColor(0, 0, 255), 8));
        } else {
            // (2, 2) is inside even the GIF's single pixel, which is drawn 50 x 50 at 5000 %.
            EXPECT_TRUE(near(saved.pixelColor(2, 2), ImageColour, 8)) << saved.pixelColor(2, 2).name().toStdString();
        }
    }
    // After an unreadable file the step before the read has run: the position is back at 0.
    EXPECT_EQ(editor.PanX(), 0);
}

// With no file to read, the reset keeps the blank image. Its one pixel goes to 100 + 2 + (398 - 1)
// / 2 = 300.5 and 50 + (300 - 1) / 2 = 199.5, which round half to even to 300 and 200.
TEST_F(ImageEditorTest, ResetBeforeAnyLoadLeavesBothModesAndRedrawsCentred)
{
    child<QToolButton>("cmdPickColour")->click();
    ASSERT_TRUE(editor.ColourPicking());
    editor.Reset();
    EXPECT_FALSE(editor.ColourPicking());
    EXPECT_FALSE(editor.CropMode());
    EXPECT_TRUE(editor.ImageFile().isEmpty());
    EXPECT_EQ(editor.ImageSize(), QSize(1, 1));
    EXPECT_EQ(editor.ImageRect(), (EditorRect{300, 200, 301, 201}));
}

// The slider first moves zoom and pan away, so the final values must come from the reset. 400 /
// 200 gives 200 %, drawn from 100 + 2 + (398 - 400) / 2 = 101 and 50 + (300 - 200) / 2 = 100.
TEST_F(ImageEditorTest, ResetReadsTheFileAgainAndFitsInside)
{
    ASSERT_TRUE(editor.LoadImage(writePicture("reset.bmp", QSize(200, 100))));
    child<QSlider>("sliderZoom")->setValue(900);
    child<QToolButton>("cmdCrop")->click();
    child<QToolButton>("cmdReset")->click();
    EXPECT_FALSE(editor.CropMode());
    EXPECT_DOUBLE_EQ(editor.Zoom(), 200);
    EXPECT_EQ(editor.ImageRect(), (EditorRect{101, 100, 501, 300}));
}

TEST_F(ImageEditorTest, SaveWritesABitmapOfExactlyTheOutputSize)
{
    loadCentredPicture();
    editor.SetCanvasBackColour(CanvasValue);
    const QString folder = testsupport::makeScratchFolder("saved");
    struct Case { const char *name; QString file; bool saved; };
    const Case cases[] = {
        {"a .jpg name still gets a bitmap", folder + "/output.jpg", true},
        {"an existing file is replaced", folder + "/output.jpg", true},
        {"no file name", QString(), false},
        {"a folder that does not exist", folder + "/missing/output.bmp", false},
        {"a folder in place of the file", folder, false},
    };
    // The order matters: the second case needs the file that the first one wrote.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor.SetOutputFile(c.file);
        EXPECT_EQ(editor.Save(), c.saved);
        if (!c.saved)
            continue;
        EXPECT_TRUE(testsupport::readFile(c.file).startsWith("BM"));
        EXPECT_EQ(QImageReader::imageFormat(c.file), "bmp");
        // The format is named outright, because the content is a bitmap whatever the .jpg ending
        // says.
        QImageReader reader(c.file, "bmp");
        const QImage saved = reader.read();
        ASSERT_EQ(saved.size(), QSize(400, 300));
        // Output pixel (x, y) is preview pixel (CanvasLeft + x, CanvasTop + y) with the mask on.
        EXPECT_EQ(saved.pixelColor(101, 100), ImageColour);
        // The image's preview rectangle less the canvas corner is (101, 100) to (301, 200), so
        // this is its last pixel, and (100, 100) is the canvas pixel just left of its first.
        EXPECT_EQ(saved.pixelColor(300, 199), ImageColour);
        EXPECT_EQ(saved.pixelColor(100, 100), CanvasColour);
        EXPECT_EQ(saved.pixelColor(0, 0), CanvasColour);
        EXPECT_EQ(saved.pixelColor(399, 299), CanvasColour);
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The preview is not drawn on while saving.
    EXPECT_TRUE(isCropRed(previewPixel(68, 50)));
}

// The preview paints no canvas background until a colour has been set, but the saved file gets
// black there. (100, 99) and (301, 150) lie just outside the image's (101, 100) to (301, 200).
TEST_F(ImageEditorTest, SaveWithoutBackgroundColourFillsWithColourZero)
{
    loadCentredPicture();
    const QString out = testsupport::homeDir() + "/unfilled.bmp";
    editor.SetOutputFile(out);
    ASSERT_TRUE(editor.Save());
    const QImage saved(out);
    ASSERT_EQ(saved.size(), QSize(400, 300));
    for (QPoint point : {QPoint(0, 0), QPoint(100, 99), QPoint(399, 299), QPoint(301, 150)})
        EXPECT_EQ(saved.pixelColor(point), QColor(0, 0, 0)) << point.x() << "," << point.y();
    EXPECT_EQ(saved.pixelColor(101, 100), ImageColour);
}

TEST_F(ImageEditorTest, ChildControlsCarryTheirCaptionsAndTips)
{
    struct Case { const char *name; QString caption; QString tip; };
    const Case buttons[] = {
        {"cmdSelectColour", "", "Select background colour"},
        {"cmdPickColour", "", "Pick background colour"},
        {"cmdFitWidth", "Fit Width", "Fit to width"},
        {"cmdFitHeight", "Fit Height", "Fit to height"},
        {"cmdCrop", "Crop...", "Zoom in to selection"},
        {"cmdReset", "Reset", "Reset to Fit Height"},
    };
    for (const Case &c : buttons) {
        SCOPED_TRACE(c.name);
        auto *button = child<QToolButton>(c.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), c.caption);
        EXPECT_EQ(button->toolTip(), c.tip);
    }
    const Case frames[] = {
        {"fraBackground", " Background:", ""}, {"fraFit", " Fit:", ""}, {"fraCrop", " Crop:", ""},
        {"fraPreview", " Preview:", ""}, {"fraZoom", " Zoom:", ""},
    };
    for (const Case &c : frames) {
        SCOPED_TRACE(c.name);
        auto *box = child<QGroupBox>(c.name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title(), c.caption);
    }
    EXPECT_EQ(child<QCheckBox>("chkPreview")->text(), "Preview");
    EXPECT_EQ(child<QCheckBox>("chkPreview")->toolTip(), "Preview image");
    EXPECT_EQ(child<QSlider>("sliderZoom")->minimum(), 1);
    EXPECT_EQ(child<QSlider>("sliderZoom")->maximum(), 5000);
    EXPECT_EQ(child<QLabel>("lblZoom")->text(), "100%");
    // The crop button shows green while crop mode is on.
    child<QToolButton>("cmdCrop")->click();
    const QImage shown = child<QToolButton>("cmdCrop")->grab().toImage();
    int green = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            green += shown.pixelColor(x, y).green() > shown.pixelColor(x, y).red() + 100
                     && shown.pixelColor(x, y).green() > shown.pixelColor(x, y).blue() + 100;
    // A third of the area is enough, which leaves room for the button's text and border.
    EXPECT_GT(green, shown.width() * shown.height() / 3);
}

} // namespace
