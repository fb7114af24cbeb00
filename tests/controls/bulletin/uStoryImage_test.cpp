// The image tile on Qt's offscreen platform (15 twips a pixel), with image files written by the test.
#include <gtest/gtest.h>

#include "controls/bulletin/uStoryImage.h"
#include "uStoryImage_TestImages.h"

#include <QToolButton>

namespace {

// Shown state of the tile's three corner buttons, used both for the expected result of a step and
// for what visibilityOf reads back.
struct Visibility
{
    bool up;
    bool down;
    bool remove;
};

// Asks isHidden rather than isVisible: a child of a window that was never shown is not visible
// whatever its own setting, while isHidden tells only whether the button itself was hidden. So the
// step test below needs no shown tile.
Visibility visibilityOf(const uStoryImage &tile)
{
    return {!tile.imgUp->isHidden(), !tile.imgDown->isHidden(), !tile.imgRemove->isHidden()};
}

// The width stays at 300 and the height follows the picture's proportions: 200 x 100 gives 300 *
// 100 / 200 = 150, and 60 x 180 gives 300 * 180 / 60 = 900. The starting height of 40 matches no
// case, so a tile that did not adapt would be noticed.
TEST(uStoryImageTile, HeightFollowsThePictureAndThePictureFillsTheWidth)
{
    struct Case
    {
        const char *name;
        const char *format;
        int pictureWidth;
        int pictureHeight;
        int tileHeight;   // pixels, for a tile 300 pixels wide
    };
    const Case cases[] = {
        {"wide JPEG", "jpg", 200, 100, 150},
        {"square BMP", "bmp", 120, 120, 300},
        {"tall GIF", "gif", 60, 180, 900},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writePicture(c.name, c.format, c.pictureWidth, c.pictureHeight, QColor(0, 160, 0));
        // An empty path means the picture could not be written; the test ends here, so that the
        // tile is not blamed for it.
        ASSERT_FALSE(path.isEmpty());
        uStoryImage tile;
        tile.resize(300, 40);
        tile.show();
        tile.SetFilename(path);
        EXPECT_EQ(tile.width(), 300);
        EXPECT_NEAR(tile.height(), c.tileHeight, 1);
        EXPECT_EQ(tile.Filename(), path);

        // Stretched over the whole tile: the colour above, the black band in the lowest quarter.
        const QImage drawn = tile.grab().toImage();
        // The first two points lie above the band, which begins at three quarters of the height,
        // and the third lies inside it. A picture drawn at its own size would miss at least one of
        // them.
        EXPECT_TRUE(nearColour(drawn.pixelColor(5, 5), QColor(0, 160, 0)));
        EXPECT_TRUE(nearColour(drawn.pixelColor(150, tile.height() / 2), QColor(0, 160, 0)));
        EXPECT_TRUE(nearColour(drawn.pixelColor(150, tile.height() - 3), Qt::black));

        // The buttons sit in the corners of the new size.
        EXPECT_EQ(tile.imgRemove->geometry(), QRect(286, 0, 12, 12));
        // For a tile 150 pixels high the lower buttons start at 150 - 14 = 136, which leaves 2
        // pixels below their 12. The up button ends at 274 + 12 = 286, exactly where the down
        // button begins.
        EXPECT_EQ(tile.imgDown->geometry(), QRect(286, tile.height() - 14, 12, 12));
        EXPECT_EQ(tile.imgUp->geometry(), QRect(274, tile.height() - 14, 12, 12));
        EXPECT_EQ(tile.imgRemove->toolTip(), "Remove");
        EXPECT_EQ(tile.imgDown->toolTip(), "Move down");
        EXPECT_EQ(tile.imgUp->toolTip(), "Move up");
    }
}

// A failed load still stores the file name, but it leaves the size alone and paints only the base
// colour.
TEST(uStoryImageTile, MissingFileDrawsNothingKeepsTheHeightAndLogsOneError)
{
    uStoryImage tile;
    tile.show();
    const QSize designSize = tile.size();
    EXPECT_EQ(designSize, QSize(112, 97));   // 1680 x 1455 twips
    const QString missing = testsupport::homeDir() + "/nowhere/missing.jpg";
    // The day's log may already hold errors from other tests, so its length before the call is
    // kept and only what follows it is searched.
    const qsizetype logged = libraryLog().size();
    tile.SetFilename(missing);
    EXPECT_EQ(tile.size(), designSize);
    EXPECT_EQ(tile.Filename(), missing);
    EXPECT_EQ(pixelOf(&tile, QPoint(50, 50)), tile.palette().color(QPalette::Base));

    EXPECT_EQ(logLinesWith("Error loading story image :", logged).size(), 1);
    const QByteArray log = libraryLog().mid(logged);
    // indexOf gives -1 for a missing line, so the start line needs its own check against 0; the
    // two comparisons after it then prove both that the other lines exist and that they come in
    // this order.
    const qsizetype start = log.indexOf("Start uStoryImage open image filename:" + missing.toUtf8());
    const qsizetype error = log.indexOf("    Error loading story image :");
    const qsizetype finish = log.indexOf("Finish uStoryImage open image filename");
    EXPECT_GE(start, 0);
    EXPECT_GT(error, start);   // indented below the start line
    EXPECT_GT(finish, error);
    EXPECT_FALSE(log.mid(finish - 4, 4) == "    ");   // and outdented again
}

// Unlike the missing file above, this one exists and can be opened but holds no picture. Only the
// file name changes; the picture and the height stay.
TEST(uStoryImageTile, UnreadableSecondFileLeavesTheFirstPicture)
{
    const QString first = writePicture("first", "bmp", 100, 100, QColor(200, 0, 0));
    const QString broken = testsupport::homeDir() + "/broken.jpg";
    ASSERT_TRUE(testsupport::writeFile(broken, "this is not a picture"));
    uStoryImage tile;
    tile.resize(200, 10);
    tile.show();
    tile.SetFilename(first);
    // The square picture must first have raised the height from 10 to 200, or the unchanged height
    // checked later would prove nothing.
    ASSERT_EQ(tile.height(), 200);

    const qsizetype logged = libraryLog().size();
    tile.SetFilename(broken);
    EXPECT_EQ(tile.Filename(), broken);
    EXPECT_EQ(tile.height(), 200);
    EXPECT_TRUE(nearColour(pixelOf(&tile, QPoint(50, 50)), QColor(200, 0, 0)));
    EXPECT_EQ(logLinesWith("Error loading story image :", logged).size(), 1);

    // The old picture is still the one a later redraw stretches.
    tile.resize(100, 10);
    // The tile is visible, so the resize redraws it: the square picture at width 100 turns the
    // requested height of 10 into 100.
    EXPECT_EQ(tile.height(), 100);
    EXPECT_TRUE(nearColour(pixelOf(&tile, QPoint(20, 20)), QColor(200, 0, 0)));
}

// The settings are not combined into one state: each one writes the buttons it concerns and the
// latest wins. Unlocking therefore shows move down on a last tile and move up on index 1.
TEST(uStoryImageTile, EachButtonShowsWhatTheLatestSettingGaveIt)
{
    enum Setting { Index, Last, Lock };
    struct Step
    {
        const char *name;
        Setting setting;
        // The index itself for Index; for Last and Lock, 0 is false and anything else true.
        int value;
        Visibility shown;
    };
    // The order matters, since each step starts from what the one before left. Setting IsLast to
    // the value it already has does nothing: after the unlock the tile is still last, so move down
    // is hidden again only after a false and then a true.
    const Step steps[] = {
        {"index 0 hides move up", Index, 0, {false, true, true}},
        {"index 1 hides move up", Index, 1, {false, true, true}},
        {"index 2 shows move up", Index, 2, {true, true, true}},
        {"last hides move down", Last, 1, {true, false, true}},
        {"locked hides all three", Lock, 1, {false, false, false}},
        {"unlocked shows all three, move down too", Lock, 0, {true, true, true}},
        {"last again changes nothing", Last, 1, {true, true, true}},
        {"no longer last shows move down", Last, 0, {true, true, true}},
        {"last once more hides move down", Last, 1, {true, false, true}},
        {"index 1 hides move up again", Index, 1, {false, false, true}},
        {"unlocking shows move up on index 1", Lock, 0, {true, true, true}},
    };
    uStoryImage tile;
    const Visibility start = visibilityOf(tile);
    EXPECT_TRUE(start.up && start.down && start.remove);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        switch (step.setting) {
        case Index: tile.SetUIIndex(qint16(step.value)); break;
        case Last: tile.SetIsLast(step.value != 0); break;
        case Lock: tile.SetLocked(step.value != 0); break;
        }
        const Visibility shown = visibilityOf(tile);
        EXPECT_EQ(shown.up, step.shown.up);
        EXPECT_EQ(shown.down, step.shown.down);
        EXPECT_EQ(shown.remove, step.shown.remove);
    }
}

// All signals go into one list that is compared whole, so a case fails when its event is missing
// and also when a second one comes with it, such as a MouseDown from a press on a button.
TEST(uStoryImageTile, ClicksAndKeysRaiseOneEventEachAndButtonsNoMouseDown)
{
    const QString path = writePicture("events", "jpg", 100, 100, Qt::blue);
    uStoryImage tile;
    tile.resize(100, 100);
    tile.show();
    tile.SetFilename(path);
    tile.SetUIIndex(3);
    EXPECT_NE(tile.hWnd(), 0);

    QStringList raised;
    QObject::connect(&tile, &uStoryImage::RemoveImageClick, recordIndexAndPath(raised, "remove"));
    QObject::connect(&tile, &uStoryImage::UpClicked, recordIndexAndPath(raised, "up"));
    QObject::connect(&tile, &uStoryImage::DownClicked, recordIndexAndPath(raised, "down"));
    QObject::connect(&tile, &uStoryImage::MouseDown, [&raised](qint16 button, qint16 shift, float x, float y) {
        raised << QString("mousedown %1 %2 %3 %4").arg(button).arg(shift).arg(x).arg(y);
    });
    QObject::connect(&tile, &uStoryImage::ImageDblClick,
                     [&raised](const QString &imagePath) { raised << "dblclick " + imagePath; });
    QObject::connect(&tile, &uStoryImage::KeyUp, [&raised](qint16 keyCode, qint16 shift) {
        raised << QString("keyup %1 %2").arg(keyCode).arg(shift);
    });

    struct Case
    {
        const char *name;
        std::function<void()> act;
        QString expected;
    };
    // Keys and modifiers arrive as Windows style codes, not as Qt's values: F5 as 116, the down
    // arrow as 40, Shift as 1 and Control as 2. The mouse position is in pixels.
    const Case cases[] = {
        {"remove button", [&] { pressOn(tile.imgRemove, QPoint(6, 6)); }, "remove 3 " + path},
        {"up button", [&] { pressOn(tile.imgUp, QPoint(6, 6)); }, "up 3 " + path},
        {"down button", [&] { pressOn(tile.imgDown, QPoint(6, 6)); }, "down 3 " + path},
        {"right press on the picture", [&] { pressOn(&tile, QPoint(30, 40), Qt::RightButton, Qt::ShiftModifier); },
         "mousedown 2 1 30 40"},
        {"double click", [&] {
             // Sent alone, without the press and release that come before it in real use, so no
             // mousedown is expected.
             QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(20, 20), tile.mapToGlobal(QPointF(20, 20)),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(&tile, &twice);
         },
         "dblclick " + path},
        {"F5 released with control", [&] { releaseKey(&tile, Qt::Key_F5, Qt::ControlModifier); }, "keyup 116 2"},
        {"down arrow released", [&] { releaseKey(&tile, Qt::Key_Down); }, "keyup 40 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        raised.clear();
        c.act();
        EXPECT_EQ(raised, QStringList{c.expected});
    }
}

// Only the change from off to on redraws; repeating a value or turning it off does not.
TEST(uStoryImageTile, AutoRedrawRedrawsOnlyWhenTurnedOnAndSelectedDrawsNothing)
{
    const QString path = writePicture("wide", "bmp", 200, 100, Qt::darkCyan);
    // Never shown, so a height set by hand stays until something redraws the tile.
    uStoryImage tile;
    tile.resize(300, 10);
    tile.SetFilename(path);
    ASSERT_EQ(tile.height(), 150);

    struct Step
    {
        const char *name;
        bool autoRedraw;
        bool redraws;
    };
    const Step steps[] = {
        {"off while off", false, false},
        {"on while off", true, true},
        {"on while on", true, false},
        {"off while on", false, false},
        {"on again", true, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // The picture would never give a height of 40 at this width, so 150 afterwards means that
        // the setter redrew the tile and 40 that it did not.
        tile.resize(300, 40);
        tile.SetAutoRedraw(step.autoRedraw);
        EXPECT_EQ(tile.AutoRedraw(), step.autoRedraw);
        EXPECT_EQ(tile.height(), step.redraws ? 150 : 40);
    }

    tile.resize(300, 150);
    tile.show();
    const QImage before = tile.grab().toImage();
    // On the tile itself the selection is only a flag, and the picture stays the same pixel for
    // pixel. The strip's tests look for the frame on the canvas around the tile.
    tile.SetSelected(true);
    EXPECT_TRUE(tile.Selected());
    EXPECT_EQ(tile.grab().toImage(), before);
}

} // namespace
