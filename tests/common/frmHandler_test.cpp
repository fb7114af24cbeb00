// The hidden holder of the category icons, headless.
#include <gtest/gtest.h>

#include "common/News4_Shared.h"
#include "common/frmHandler.h"
#include "platform/category/CategoryItem.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

// Pins both the order of the built-in pictures and their positions: the colour icons are appended,
// so a picture found by its number stays where it was.
TEST(frmHandler, HoldsTheBuiltInPicturesInOrder)
{
    frmHandler handler;
    const QStringList expected{"Page", "Waveform", "CD", "Twitter", "RSS", "Clipboard", "ClipboardClock",
                               "IRN", "Sky", "Download", "Filing"};
    EXPECT_EQ(frmHandler::BuiltInIconKeys(), expected);
    // Ends the test on a mismatch, because the loop below runs to the list's own count and would
    // read past the end of expected if the list were longer.
    ASSERT_EQ(handler.imgListIcons.Count(), expected.size());
    // The image list counts from 1 and the QStringList from 0, so "Page" is image 1 against
    // expected[0], and "Filing" is image 11 against expected[10].
    for (int i = 1; i <= handler.imgListIcons.Count(); ++i) {
        const ImageListImage *image = handler.imgListIcons.Image(i);
        SCOPED_TRACE(image->Key.toStdString());
        EXPECT_EQ(image->Key, expected[i - 1]);
        EXPECT_EQ(image->Picture.size(), QSize(16, 16));
        // A drawing, not an empty square.
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += image->Picture.pixelColor(x, y).alpha() > 0;
        EXPECT_GT(opaque, 20);
    }

    // The colour icons join the same list after the built-in pictures.
    platform::CategoryItem root;
    root.SetBackColour(0x0000FF);
    // The one root category adds one icon, keyed by the "scat" prefix and a 0: the count goes from
    // 11 to 12 and "scat0" sits at 12, while "Filing" stays at 11.
    CreateCategoryIcons(&root, "scat", 1, handler.picColourRenderer, &handler.imgListIcons, 0);
    EXPECT_EQ(handler.imgListIcons.Count(), expected.size() + 1);
    EXPECT_EQ(handler.imgListIcons.IndexOf("scat0"), expected.size() + 1);
    EXPECT_EQ(handler.imgListIcons.IndexOf("Filing"), expected.size());
}

TEST(frmHandler, IsMadeHiddenAndTopmostAtTheBottomRight)
{
    frmHandler handler;
    EXPECT_FALSE(handler.isVisible());
    EXPECT_TRUE(handler.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(handler.lblBackingUpDesc->text(), "Vesko is automatically creating a backup of your news database");
    // QRect::right() and bottom() are the last pixel inside. On a 1920x1080 screen at the origin
    // they are 1919 and 1079, so the window's right edge must lie in 1900 to 1919 and its bottom
    // edge in 1020 to 1068.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = handler.geometry();
    EXPECT_GT(frame.right(), screen.right() - 20);
    EXPECT_LE(frame.right(), screen.right());
    EXPECT_GT(frame.bottom(), screen.bottom() - 60);
    EXPECT_LT(frame.bottom(), screen.bottom() - 10);
}

TEST(frmHandler, TheOKPanelPressesInAndHidesTheWindow)
{
    frmHandler handler;
    handler.show();
    const QPointF centre = QPointF(handler.pnlOK->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, centre, handler.pnlOK->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns once the panel has handled the event, so the state between press and
    // release can be checked: the press only sinks the panel, and the release hides the window.
    QApplication::sendEvent(handler.pnlOK, &press);
    EXPECT_EQ(handler.pnlOK->frameShadow(), QFrame::Sunken);
    EXPECT_TRUE(handler.isVisible());
    QMouseEvent release(QEvent::MouseButtonRelease, centre, handler.pnlOK->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handler.pnlOK, &release);
    EXPECT_EQ(handler.pnlOK->frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(handler.isVisible());
}

TEST(frmHandler, ClosingEndsTopmostAndTheTimer)
{
    frmHandler handler;
    handler.show();
    // A minute is far longer than the test runs, so a stopped timer afterwards is the work of
    // close() and not of the timer having fired.
    handler.tmrBackup->start(60000);
    handler.close();
    EXPECT_FALSE(handler.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(handler.tmrBackup->isActive());
    EXPECT_FALSE(handler.isVisible());
}
