// The image strip on Qt's offscreen platform (15 twips a pixel), with image files written by the test.
#include <gtest/gtest.h>

#include "controls/bulletin/uStoryImage.h"
#include "controls/bulletin/uStoryImages.h"
#include "ScriptedPrompter.h"
#include "uStoryImage_TestImages.h"

#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// Three pictures of different shapes and formats.
struct Pictures
{
    // The colours tell the pictures apart, and their height to width ratios of 1/2, 1 and 3 are
    // what the tests check the tile heights against. A path is empty if its file could not be
    // written.
    QString wide = writePicture("wide", "jpg", 200, 100, QColor(0, 160, 0));
    QString square = writePicture("square", "bmp", 120, 120, QColor(200, 0, 0));
    QString tall = writePicture("tall", "gif", 60, 180, QColor(0, 0, 200));
};

// A shown strip of the default size holding the first count of the pictures.
void fillStrip(uStoryImages &strip, const Pictures &pictures, int count = 3)
{
    strip.show();
    // The array limits count to 3.
    const QString paths[] = {pictures.wide, pictures.square, pictures.tall};
    for (int index = 0; index < count; ++index)
        EXPECT_TRUE(strip.AddImage(paths[index]));
}

// Top and bottom (exclusive) of a tile on the canvas, in pixels.
int bottomOf(const QWidget *tile)
{
    // This is the first row below the tile, so adding the gap gives the next tile's top.
    // QRect::bottom() is one less, which is why the scrolling test adds 1 to it.
    return tile->y() + tile->height();
}

// Looks for the highlight colour 2 pixels outside the middle of the tile's left and top edges.
// Tiles have 4 pixels free on the left and 8 above, so these points belong to the canvas and not
// to a tile. The index must name an existing tile, as ctlImages gives null for others.
bool framed(uStoryImages &strip, int index)
{
    const uStoryImage *tile = strip.ctlImages(index);
    const QImage canvas = strip.picImages->grab().toImage();
    const QColor highlight = strip.palette().color(QPalette::Highlight);
    return canvas.pixelColor(tile->x() - 2, tile->y() + tile->height() / 2) == highlight
           && canvas.pixelColor(tile->x() + tile->width() / 2, tile->y() - 2) == highlight;
}

// Counts from 1 because index 0 is the hidden template. It returns every selected index, not just
// the first, so that a selection left behind on another tile is noticed.
QList<int> selectedTiles(const uStoryImages &strip)
{
    QList<int> selected;
    for (int index = 1; index <= strip.ImageCount(); ++index) {
        if (strip.ctlImages(index)->Selected())
            selected << index;
    }
    return selected;
}

TEST(uStoryImagesStrip, NewStripShowsTheBareCaptionAndTheDesignCanvas)
{
    uStoryImages strip;
    EXPECT_EQ(strip.picContainer->geometry(), QRect(4, 20, 167, 387));   // laid out before it is shown
    strip.show();
    // The caption carries no number until images have been added or cleared; after Clear it reads
    // "Images (0)" instead.
    EXPECT_EQ(strip.lblCaption->text(), "Images");
    EXPECT_EQ(strip.ImageCount(), 0);
    EXPECT_FALSE(strip.AutoRedraw());
    EXPECT_FALSE(strip.Locked());
    EXPECT_EQ(strip.size(), QSize(191, 440));            // 2865 x 6600 twips
    EXPECT_EQ(strip.picImages->height(), 321);           // 4815 twips
    EXPECT_EQ(strip.picContainer->geometry(), QRect(4, 20, 167, 387));
    EXPECT_EQ(strip.fsbMain->geometry(), QRect(170, 20, 17, 387));
    EXPECT_EQ(strip.cmdAdd->geometry(), QRect(4, 411, 142, 21));
    EXPECT_EQ(strip.cmdRefresh->geometry(), QRect(148, 411, 21, 21));
    EXPECT_EQ(strip.cmdAdd->text(), "Add");
    EXPECT_EQ(strip.cmdAdd->toolTip(), "Add attachment");
    EXPECT_EQ(strip.mnuEdit->text(), "Edit...");
    // The viewport of 387 pixels is higher than the canvas of 321, so there is nothing to scroll.
    EXPECT_FALSE(strip.fsbMain->isEnabled());
    EXPECT_TRUE(strip.ctlImages(0)->isHidden());
    EXPECT_EQ(bottomOf(strip.ctlImages(0)), 0);   // the template lies above the canvas

    // A viewport lower than the design canvas can already scroll.
    strip.resize(191, 300);
    EXPECT_TRUE(strip.fsbMain->isEnabled());
    // The scroll bar counts in twips: its maximum is the number of pixels by which the canvas is
    // higher than the viewport, times 15.
    EXPECT_EQ(strip.fsbMain->maximum(), (321 - strip.picContainer->height()) * 15);
}

// The same gap of 8 pixels comes before the first tile, between tiles and after the last one, so
// the canvas ends 8 pixels below the last tile. Clear must reset the stacking position as well as
// the count, or the next image would start further down.
TEST(uStoryImagesStrip, ImagesStackBelowEachOtherAndClearStartsAgainAtTheTop)
{
    const Pictures pictures;
    uStoryImages strip;
    strip.show();
    const qsizetype logged = libraryLog().size();
    for (const QString &path : {pictures.wide, pictures.square, pictures.tall})
        ASSERT_TRUE(strip.AddImage(path));

    EXPECT_EQ(strip.ImageCount(), 3);
    EXPECT_EQ(strip.lblCaption->text(), "Images (3)");
    const uStoryImage *first = strip.ctlImages(1);
    const uStoryImage *second = strip.ctlImages(2);
    const uStoryImage *third = strip.ctlImages(3);
    EXPECT_EQ(first->y(), 8);   // 120 twips
    EXPECT_EQ(second->y(), bottomOf(first) + 8);
    EXPECT_EQ(third->y(), bottomOf(second) + 8);
    EXPECT_EQ(strip.picImages->height(), bottomOf(third) + 8);
    for (int index = 1; index <= 3; ++index) {
        SCOPED_TRACE(index);
        const uStoryImage *tile = strip.ctlImages(index);
        EXPECT_EQ(tile->UIIndex(), index);
        EXPECT_EQ(tile->IsLast(), index == 3);
        EXPECT_EQ(tile->x(), 4);
        // That makes 154 pixels: 167 for the canvas, less 5 (75 / 15) and less 4 on each side.
        EXPECT_EQ(tile->width(), 167 - 5 - 8);   // canvas - 75 twips - twice the Left
        EXPECT_EQ(!tile->imgUp->isHidden(), index > 1);
        EXPECT_EQ(!tile->imgDown->isHidden(), index < 3);
    }
    // At a width of 154 the pictures come to heights of about 77, 154 and 462.
    EXPECT_NEAR(first->height(), first->width() / 2, 1);
    EXPECT_EQ(second->height(), second->width());
    EXPECT_NEAR(third->height(), third->width() * 3, 1);

    // Each addition is logged with the tile's own lines indented inside it.
    const QByteArray log = libraryLog().mid(logged);
    // The path is part of each search text because all three additions write the same kind of
    // lines. The text for the inner line also holds its four spaces, so the nesting is checked
    // along with the order.
    const qsizetype start = log.indexOf("Start uStoryImages.AddImage(" + pictures.square.toUtf8() + ")");
    const qsizetype inner = log.indexOf("    Start uStoryImage open image filename:" + pictures.square.toUtf8());
    const qsizetype finish = log.indexOf("Finish uStoryImages.AddImage(" + pictures.square.toUtf8() + ")");
    EXPECT_GE(start, 0);
    EXPECT_GT(inner, start);
    EXPECT_GT(finish, inner);

    // The pointers first, second and third name tiles that leave the strip here, so the checks
    // below fetch their tiles by index again.
    strip.Clear();
    EXPECT_EQ(strip.ImageCount(), 0);
    EXPECT_EQ(strip.lblCaption->text(), "Images (0)");
    EXPECT_EQ(strip.ctlImages(1), nullptr);
    ASSERT_TRUE(strip.AddImage(pictures.tall));
    EXPECT_EQ(strip.ctlImages(1)->y(), 8);
    EXPECT_TRUE(strip.ctlImages(1)->IsLast());
    EXPECT_EQ(strip.lblCaption->text(), "Images (1)");
}

// A press sets the tile's flag at once and clears that of the others. The frame on the canvas is
// drawn only while AutoRedraw is on, and turning it on also draws the frame for a selection made
// earlier.
TEST(uStoryImagesStrip, PressSelectsOneTileAndTheFrameShowsOnlyWithAutoRedraw)
{
    const Pictures pictures;
    uStoryImages strip;
    fillStrip(strip, pictures, 2);

    pressOn(strip.ctlImages(1), QPoint(10, 10));
    pressOn(strip.ctlImages(2), QPoint(10, 10));
    EXPECT_EQ(selectedTiles(strip), QList<int>{2});
    EXPECT_FALSE(framed(strip, 2));

    strip.SetAutoRedraw(true);
    EXPECT_TRUE(framed(strip, 2));
    EXPECT_FALSE(framed(strip, 1));

    // A press on the empty canvas below the tiles, then one on the bare viewport, clears the selection.
    pressOn(strip.ctlImages(1), QPoint(10, 10));
    EXPECT_TRUE(framed(strip, 1));
    // Four pixels below the last tile is halfway into the gap of 8, so the point is on the canvas
    // but on no tile.
    pressOn(strip.picImages, QPoint(20, bottomOf(strip.ctlImages(2)) + 4));
    EXPECT_EQ(selectedTiles(strip), QList<int>{});
    EXPECT_FALSE(framed(strip, 1));
    pressOn(strip.ctlImages(2), QPoint(10, 10));
    // The canvas is cut short by hand so that y 300 in the viewport lies below it, as it would in
    // a strip higher than its images.
    strip.picImages->resize(strip.picImages->width(), 100);
    pressOn(strip.picContainer, QPoint(20, 300));
    EXPECT_EQ(selectedTiles(strip), QList<int>{});
}

// The selection moves on the release of the key, whether the strip, the canvas or a tile receives
// it. It stops at either end instead of wrapping round, and with nothing selected an arrow selects
// nothing.
TEST(uStoryImagesStrip, ArrowKeysMoveTheSelectionWithinTheStrip)
{
    const Pictures pictures;
    uStoryImages strip;
    fillStrip(strip, pictures);

    enum Receiver { Strip, Canvas, Tile };
    struct Case
    {
        const char *name;
        int selected;   // 0 for none
        Qt::Key key;
        Receiver receiver;
        int after;
    };
    const Case cases[] = {
        {"down from the first, on the strip", 1, Qt::Key_Down, Strip, 2},
        {"up from the second, on the canvas", 2, Qt::Key_Up, Canvas, 1},
        {"down from the second, on a tile", 2, Qt::Key_Down, Tile, 3},
        {"up from the first stays", 1, Qt::Key_Up, Strip, 1},
        {"down from the last stays", 3, Qt::Key_Down, Tile, 3},
        {"up with nothing selected", 0, Qt::Key_Up, Strip, 0},
        {"down with nothing selected", 0, Qt::Key_Down, Canvas, 0},
        {"another key", 2, Qt::Key_Left, Strip, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the starting point on the tiles directly, without a press. For 0 no index matches,
        // so all three are cleared.
        for (int index = 1; index <= 3; ++index)
            strip.ctlImages(index)->SetSelected(index == c.selected);
        // Tile stands for the second tile in every case, even where the third is selected: the
        // move starts from the selected tile, not from the one that received the key.
        QWidget *receiver = c.receiver == Strip ? static_cast<QWidget *>(&strip)
                            : c.receiver == Canvas ? strip.picImages
                                                   : strip.ctlImages(2);
        releaseKey(receiver, c.key);
        EXPECT_EQ(selectedTiles(strip), c.after ? QList<int>{c.after} : QList<int>{});
    }
}

// F5 works with the pictures the tiles already hold and sets their flags again, while the refresh
// button reads the files once more.
TEST(uStoryImagesStrip, F5RedrawsAndOnlyTheRefreshButtonReloadsTheFiles)
{
    const QString replaced = writePicture("replaced", "bmp", 100, 100, QColor(200, 0, 0));
    const QString deleted = writePicture("deleted", "bmp", 100, 100, QColor(0, 160, 0));
    uStoryImages strip;
    strip.show();
    strip.AddImage(replaced);
    strip.AddImage(deleted);
    uStoryImage *first = strip.ctlImages(1);
    uStoryImage *second = strip.ctlImages(2);
    // A wrong flag set on purpose, as the first of two tiles is not the last; its return to false
    // shows that F5 went over the tiles.
    first->SetIsLast(true);

    // From here the files differ from what the tiles hold: the first file is blue while its tile
    // is still red, and the second file is gone.
    ASSERT_TRUE(testPicture(100, 100, QColor(0, 0, 200)).save(replaced, "BMP"));
    ASSERT_TRUE(QFile::remove(deleted));
    releaseKey(&strip, Qt::Key_F5);
    EXPECT_FALSE(first->IsLast());   // the flags are set again
    EXPECT_TRUE(second->IsLast());
    EXPECT_TRUE(nearColour(pixelOf(first, QPoint(20, 20)), QColor(200, 0, 0)));

    strip.cmdRefresh->click();
    EXPECT_TRUE(nearColour(pixelOf(first, QPoint(20, 20)), QColor(0, 0, 200)));
    // Its file can no longer be loaded, so the tile keeps both the green picture and the file
    // name, as it does after any failed second load.
    EXPECT_TRUE(nearColour(pixelOf(second, QPoint(20, 20)), QColor(0, 160, 0)));
    EXPECT_EQ(second->Filename(), deleted);
}

// The menu's point is in the strip's coordinates, so it has to include the scroll position. At
// 1500 twips the canvas stands 1500 / 15 = 100 pixels higher, and a point worked out without that
// would be 100 pixels too low.
TEST(uStoryImagesStrip, RightPressOpensTheMenuAtThePressPointAndEditNamesThatTile)
{
    const Pictures pictures;
    struct Case
    {
        const char *name;
        int scrolledTwips;
    };
    const Case cases[] = {{"at the top", 0}, {"scrolled down", 1500}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uStoryImages strip;
        strip.resize(191, 300);
        fillStrip(strip, pictures);
        strip.fsbMain->setValue(c.scrolledTwips);
        // A scroll bar cuts a value down to its maximum, so this makes sure the canvas really
        // moved the whole distance before the press is judged.
        ASSERT_EQ(strip.picImages->y(), -c.scrolledTwips / 15);

        QList<QPoint> shownAt;
        // Takes the place of showing the menu, which would wait for a user. It notes the point and
        // triggers the first entry at once, so EditImage has been raised by the time pressOn
        // returns.
        strip.SetMenuPresenter([&shownAt](QMenu *menu, const QPoint &point) {
            shownAt << point;
            menu->actions().first()->trigger();
        });
        QStringList edited;
        QObject::connect(&strip, &uStoryImages::EditImage, [&edited](qint16 index, const QString &path) {
            edited << QString("%1 %2").arg(index).arg(path);
        });

        uStoryImage *second = strip.ctlImages(2);
        const QPoint press(30, 12);
        pressOn(second, press, Qt::RightButton);
        EXPECT_EQ(selectedTiles(strip), QList<int>{2});
        EXPECT_EQ(shownAt, QList<QPoint>{second->mapTo(&strip, press)});
        EXPECT_EQ(edited, QStringList{"2 " + pictures.square});

        pressOn(strip.ctlImages(3), press);   // a left press opens nothing
        EXPECT_EQ(shownAt.size(), 1);
    }
}

// SetLocked reaches the tiles that exist at that moment. One added later starts unlocked, although
// the strip still reports that it is locked.
TEST(uStoryImagesStrip, LockedStripDisablesAddAndHidesButtonsButNewTilesStartUnlocked)
{
    const Pictures pictures;
    uStoryImages strip;
    strip.show();
    int addClicks = 0;
    QObject::connect(&strip, &uStoryImages::AddImageClicked, [&addClicks] { ++addClicks; });
    strip.cmdAdd->click();
    EXPECT_EQ(addClicks, 1);
    strip.AddImage(pictures.wide);
    strip.AddImage(pictures.square);

    strip.SetLocked(true);
    EXPECT_TRUE(strip.Locked());
    EXPECT_FALSE(strip.cmdAdd->isEnabled());
    // click() does nothing on a disabled button, so the count stays at 1.
    strip.cmdAdd->click();
    EXPECT_EQ(addClicks, 1);
    // Starts at 0 so that the hidden template is checked too.
    for (int index = 0; index <= 2; ++index) {
        SCOPED_TRACE(index);
        const uStoryImage *tile = strip.ctlImages(index);
        EXPECT_TRUE(tile->Locked());
        EXPECT_TRUE(tile->imgUp->isHidden() && tile->imgDown->isHidden() && tile->imgRemove->isHidden());
    }

    strip.AddImage(pictures.tall);
    // As the third and last tile it shows remove and move up but not move down, the usual buttons
    // of an unlocked last tile.
    const uStoryImage *added = strip.ctlImages(3);
    EXPECT_FALSE(added->Locked());
    EXPECT_FALSE(added->imgRemove->isHidden());
    EXPECT_FALSE(added->imgUp->isHidden());
    EXPECT_TRUE(added->imgDown->isHidden());
    // The former last tile is no longer last, which shows its move-down button.
    EXPECT_FALSE(strip.ctlImages(2)->imgDown->isHidden());

    strip.SetLocked(false);
    EXPECT_TRUE(strip.cmdAdd->isEnabled());
}

TEST(uStoryImagesStrip, TileButtonsAndDoubleClickReachTheHost)
{
    const Pictures pictures;
    uStoryImages strip;
    fillStrip(strip, pictures);
    strip.SetLocked(true);   // a locked strip still raises the double-click

    QStringList raised;
    QObject::connect(&strip, &uStoryImages::RemoveImageClicked, recordIndexAndPath(raised, "remove"));
    QObject::connect(&strip, &uStoryImages::ImageUpClicked, recordIndexAndPath(raised, "up"));
    QObject::connect(&strip, &uStoryImages::ImageDownClicked, recordIndexAndPath(raised, "down"));
    QObject::connect(&strip, &uStoryImages::ImageDblClick,
                     [&raised](const QString &path) { raised << "dblclick " + path; });

    uStoryImage *second = strip.ctlImages(2);
    // The lock has hidden these buttons, but click() refuses only a disabled button, not a hidden
    // one. So the path from the tile's signals to the host's can be tested on a locked strip.
    second->imgRemove->click();
    second->imgUp->click();
    second->imgDown->click();
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(20, 20), second->mapToGlobal(QPointF(20, 20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(second, &twice);
    const QString path = pictures.square;
    EXPECT_EQ(raised, (QStringList{"remove 2 " + path, "up 2 " + path, "down 2 " + path, "dblclick " + path}));
}

// A wider strip makes its tiles wider, and each height follows its picture. The tops and the
// canvas height keep the values they got when the images were added.
TEST(uStoryImagesStrip, ResizeChangesWidthsAndHeightsButMovesNoTile)
{
    const Pictures pictures;
    uStoryImages strip;
    fillStrip(strip, pictures);
    // Filled from tile 1 on, so tile n has its top at n - 1.
    QList<int> tops;
    for (int index = 1; index <= 3; ++index)
        tops << strip.ctlImages(index)->y();
    const int canvasHeight = strip.picImages->height();
    const int oldWidth = strip.ctlImages(1)->width();

    strip.resize(strip.width() + 60, strip.height());
    for (int index = 1; index <= 3; ++index) {
        SCOPED_TRACE(index);
        const uStoryImage *tile = strip.ctlImages(index);
        EXPECT_EQ(tile->width(), oldWidth + 60);
        EXPECT_EQ(tile->y(), tops[index - 1]);
    }
    // The width goes from 154 to 214, so the heights become about 107, 214 and 642.
    EXPECT_NEAR(strip.ctlImages(1)->height(), (oldWidth + 60) / 2, 1);
    EXPECT_EQ(strip.ctlImages(2)->height(), oldWidth + 60);
    EXPECT_NEAR(strip.ctlImages(3)->height(), (oldWidth + 60) * 3, 1);
    EXPECT_EQ(strip.picImages->height(), canvasHeight);
}

// At a width of 154 each 40 x 200 picture is about 770 pixels high, so the canvas reaches about 8
// + 40 * (770 + 8) = 31128 pixels. Less the viewport's 387 and times 15, that is a scroll range of
// about 461000 twips.
TEST(uStoryImagesStrip, FortyTallImagesScrollAllTheWayToTheLast)
{
    const QString tall = writePicture("taller", "jpg", 40, 200, QColor(0, 0, 200));
    uStoryImages strip;
    strip.show();
    // Emptied first, so that the check after the loop sees only prompts raised by these forty
    // additions.
    testsupport::prompts().clear();
    for (int count = 1; count <= 40; ++count)
        ASSERT_TRUE(strip.AddImage(tall)) << count;
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
    EXPECT_EQ(strip.ImageCount(), 40);

    const int overflowTwips = (strip.picImages->height() - strip.picContainer->height()) * 15;
    // 32767 is the largest signed 16-bit number. The range has to be above it for the next check
    // to show that the maximum is not cut down to 16 bits.
    ASSERT_GT(overflowTwips, 32767);
    EXPECT_EQ(strip.fsbMain->maximum(), overflowTwips);
    EXPECT_TRUE(strip.fsbMain->isEnabled());

    // The wheel turned over the canvas scrolls the strip.
    QWheelEvent wheel(QPointF(20, 20), strip.picImages->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip.picImages, &wheel);
    EXPECT_GT(strip.fsbMain->value(), 0);
    // The value is in twips and need not be a multiple of 15 after a wheel step, hence the
    // rounding to whole pixels.
    EXPECT_EQ(strip.picImages->y(), -qRound(strip.fsbMain->value() / 15.0));

    strip.fsbMain->setValue(strip.fsbMain->maximum());
    const uStoryImage *last = strip.ctlImages(40);
    const QRect shown = QRect(last->mapTo(strip.picContainer, QPoint(0, 0)), last->size());
    EXPECT_EQ(shown.bottom() + 1 + 8, strip.picContainer->height());   // the canvas's end at the viewport's
    // Taller than the viewport: its picture above, its black lowest quarter at the bottom.
    const QImage viewport = strip.picContainer->grab().toImage();
    // The tile ends 8 pixels above the viewport's lower edge, at 387 - 8 = 379, and its black
    // quarter is about 192 pixels high, so black starts near y 187. Row 20 is therefore still
    // blue, and 20 pixels above the tile's bottom is black.
    EXPECT_TRUE(nearColour(viewport.pixelColor(shown.left() + 10, 20), QColor(0, 0, 200)));
    EXPECT_TRUE(nearColour(viewport.pixelColor(shown.left() + 10, shown.bottom() - 20), Qt::black));
}

// The panels pass drags on to the host with the position in twips. A point over a tile is held
// back, so the host is neither told of it nor able to accept it there.
TEST(uStoryImagesStrip, DragsOverThePanelsReachTheHostAndDragsOverTilesDoNot)
{
    const Pictures pictures;
    uStoryImages strip;
    fillStrip(strip, pictures, 1);

    QStringList raised;
    // The host answers by changing the event it is handed. Over sets a link and drop sets a copy,
    // so the action left on the event tells which handler answered last.
    QObject::connect(&strip, &uStoryImages::OLEDragOver,
                     [&raised](QDragMoveEvent *event, float x, float y, qint16 state) {
                         raised << QString("over %1 %2 %3").arg(x).arg(y).arg(state);
                         event->setDropAction(Qt::LinkAction);
                         event->accept();
                     });
    QObject::connect(&strip, &uStoryImages::OLEDragDrop, [&raised](QDropEvent *event, float x, float y) {
        raised << QString("drop %1 %2 %3").arg(x).arg(y).arg(event->mimeData()->text());
        event->setDropAction(Qt::CopyAction);
        event->accept();
    });

    // As a real drag does: it enters a panel, which the host accepts, then moves over it or drops.
    QMimeData data;
    // The drag events keep only a pointer to this data, so it has to outlive all of them.
    data.setText("!QNNewsItem Reference=12");
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const int belowTile = bottomOf(strip.ctlImages(1)) + 4;
    const QPoint onTile(30, 20);
    struct Case
    {
        const char *name;
        QWidget *panel;
        QPoint entered;
        // What follows the enter: a Drop, or a DragMove to the point in at.
        QEvent::Type then;
        QPoint at;
        QStringList expected;
        bool accepted;
        Qt::DropAction action;
    };
    // The enter also reaches the host as an over event, with state 0, while a move has state 2.
    // For the first case (10, 370) becomes 10 * 15 = 150 and 370 * 15 = 5550 twips.
    const Case cases[] = {
        {"drop on the viewport", strip.picContainer, QPoint(10, 370), QEvent::Drop, QPoint(10, 370),
         {"over 150 5550 0", "drop 150 5550 !QNNewsItem Reference=12"}, true, Qt::CopyAction},
        {"moving over the canvas", strip.picImages, QPoint(10, belowTile), QEvent::DragMove, QPoint(20, belowTile),
         {QString("over 150 %1 0").arg(belowTile * 15), QString("over 300 %1 2").arg(belowTile * 15)}, true,
         Qt::LinkAction},
        {"moving on over a tile", strip.picImages, QPoint(10, belowTile), QEvent::DragMove, onTile,
         {QString("over 150 %1 0").arg(belowTile * 15)}, false, Qt::MoveAction},
        {"dropping on a tile", strip.picImages, QPoint(10, belowTile), QEvent::Drop, onTile,
         {QString("over 150 %1 0").arg(belowTile * 15)}, false, Qt::MoveAction},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        raised.clear();
        QDragEnterEvent enter(c.entered, actions, &data, Qt::LeftButton, Qt::NoModifier);
        // Qt delivers a move or a drop only to a widget that has accepted the enter, so each case
        // first enters at a point where the host can accept.
        QApplication::sendEvent(c.panel, &enter);
        EXPECT_TRUE(enter.isAccepted());
        std::unique_ptr<QDropEvent> event;
        if (c.then == QEvent::Drop)
            event = std::make_unique<QDropEvent>(QPointF(c.at), actions, &data, Qt::LeftButton, Qt::NoModifier);
        else
            event = std::make_unique<QDragMoveEvent>(c.at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        // Neither handler sets a move action. An event that comes back ignored and still with
        // MoveAction was therefore not answered by the host.
        event->setDropAction(Qt::MoveAction);
        event->ignore();
        QApplication::sendEvent(c.panel, event.get());
        EXPECT_EQ(raised, c.expected);
        EXPECT_EQ(event->isAccepted(), c.accepted);
        EXPECT_EQ(event->dropAction(), c.action);
        // Ends the drag, so that after a DragMove the panel is no longer Qt's current target when
        // the next case enters.
        QDragLeaveEvent leave;
        QApplication::sendEvent(c.panel, &leave);
    }

    // Entering over a tile raises nothing and leaves the drag without a target.
    raised.clear();
    QDragEnterEvent enter(onTile, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip.picImages, &enter);
    EXPECT_EQ(raised, QStringList{});
    EXPECT_FALSE(enter.isAccepted());
}

// AddImage must not run the event loop while it works, or a host's pending event could add a
// second image or delete the strip halfway through.
TEST(uStoryImagesStrip, AHostsPendingEventsRunOnlyAfterAddImage)
{
    const Pictures pictures;
    uStoryImages strip;
    strip.show();
    // A host whose pending event adds an image: it comes after the call, and both tiles are laid out in order.
    bool later = false;
    // Queued before the call and due at once, so it would fire inside AddImage if that handled
    // events. The count of 1 straight after the call shows that it did not.
    QTimer::singleShot(0, &strip, [&] { later = strip.AddImage(pictures.square); });
    ASSERT_TRUE(strip.AddImage(pictures.wide));
    EXPECT_EQ(strip.ImageCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&later] { return later; }, 20000));
    EXPECT_EQ(strip.ImageCount(), 2);
    EXPECT_EQ(strip.ctlImages(1)->Filename(), pictures.wide);
    EXPECT_EQ(strip.ctlImages(2)->Filename(), pictures.square);
    EXPECT_EQ(strip.ctlImages(2)->UIIndex(), 2);
    EXPECT_EQ(strip.ctlImages(2)->y(), bottomOf(strip.ctlImages(1)) + 8);
    EXPECT_FALSE(strip.ctlImages(1)->IsLast());
    EXPECT_TRUE(strip.ctlImages(2)->IsLast());

    // A pending event that ends the strip's window: the image is added whole before it comes.
    auto *host = new QWidget;
    auto *owned = new uStoryImages(host);
    host->show();
    // Becomes null when the host's deletion takes the strip with it. The plain pointers host and
    // owned must not be used once the wait below has begun.
    const QPointer<uStoryImages> alive(owned);
    // The timer's call is what deletes the host, so the test does not delete it itself.
    QTimer::singleShot(0, host, [host] { delete host; });
    EXPECT_TRUE(owned->AddImage(pictures.tall));
    EXPECT_EQ(owned->ImageCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&alive] { return alive.isNull(); }, 20000));
}

// The handler throws away the tile whose button is still in the middle of its click. The tile has
// to leave the strip at once, so that the rebuild starts from nothing, but may be destroyed only
// after the click has returned.
TEST(uStoryImagesStrip, ClearFromInsideATileSignalLeavesNoDanglingTile)
{
    const Pictures pictures;
    uStoryImages strip;
    fillStrip(strip, pictures, 2);
    // The usual host answer to Remove: rebuild the strip from the story, from inside the tile's click.
    QObject::connect(&strip, &uStoryImages::RemoveImageClicked, [&](qint16, const QString &) {
        strip.Clear();
        strip.AddImage(pictures.square);
    });
    pressOn(strip.ctlImages(1)->imgRemove, QPoint(6, 6));
    // Deferred deletions otherwise wait for the event loop, which this test does not run. Forcing
    // them here means the child count below holds only the tiles that really remain.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(strip.ImageCount(), 1);
    EXPECT_EQ(strip.ctlImages(1)->Filename(), pictures.square);
    EXPECT_EQ(strip.picImages->findChildren<uStoryImage *>().size(), 2);   // the template and the new tile
}

} // namespace
