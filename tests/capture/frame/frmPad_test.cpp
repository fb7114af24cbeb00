// The pad window: its request for a cart answered through the cart picker, and its layout.
#include "FrameTestSupport.h"

#include "capture/frame/frmMediaBrowser.h"
#include "common/Twips.h"
#include "capture/frame/frmPad.h"
#include "capture/frame/uMediaBrowser.h"
#include "capture/frame/uPad.h"

namespace {

using frametest::MediaToolsTest;
using frametest::ModalAnswerer;
using testsupport::Engine;

using PadWindowTest = MediaToolsTest;

// The request is called directly and its text is read right afterwards, so the picker has to be
// answered inside the call. That is why each answerer stands before the request it serves.
TEST_P(PadWindowTest, CartRequestOpensThePicker)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    ASSERT_NO_FATAL_FAILURE(addCart(123, "Sport"));
    frmPad pad;
    EXPECT_EQ(pad.ctlPad->AudioObject(), Tool().PlayoutAudio);
    ASSERT_NE(pad.ctlPad->CurrentUser(), nullptr);

    struct RequestCase
    {
        const char *what;
        QString choice;   // "" cancels
        QString text;     // the request's text afterwards
    };
    const RequestCase cases[] = {{"chosen", "123", "123"}, {"cancelled", "", "kept"}};
    for (const RequestCase &c : cases) {
        ModalAnswerer answerer(
            [&c](QWidget &window) {
                auto &browser = static_cast<frmMediaBrowser &>(window);
                if (c.choice.isEmpty()) {
                    browser.close();
                    return;
                }
                browser.ctlBrowser->SetCurrentReference(c.choice);
                browser.ctlBrowser_ChooseItem();
            },
            "frmMediaBrowser");
        // A text that is not empty shows that a cancelled pick leaves the caller's string alone;
        // had it been cleared, "kept" would be gone.
        QString text = QStringLiteral("kept");
        pad.ctlPad_CartWanted(text);
        EXPECT_EQ(text, c.text) << c.what;
    }
    // The pad's own command adds the chosen cart.
    ModalAnswerer answerer(
        [](QWidget &window) {
            auto &browser = static_cast<frmMediaBrowser &>(window);
            browser.ctlBrowser->SetCurrentReference("123");
            browser.ctlBrowser_ChooseItem();
        },
        "frmMediaBrowser");
    pad.ctlPad->RequestCart();
    ASSERT_EQ(pad.ctlPad->Count(), 1);
    EXPECT_EQ(pad.ctlPad->Item(1)->Title(), "Sport");
}

TEST_P(PadWindowTest, PadKeepsItsMarginAndLoadsWithoutADirectory)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    // With false the pad finds no current user and must still load; the default in the test above
    // gives it one.
    ASSERT_NO_FATAL_FAILURE(useEngine(playout, false));
    frmPad pad;
    EXPECT_EQ(pad.ctlPad->CurrentUser(), nullptr);
    // At 15 twips to the pixel, the ratio behind the browser's sizes, 3480 twips are 232 pixels.
    EXPECT_EQ(pad.width(), Twips::ToPixelsX(3480));
    pad.show();
    pad.resize(290, 400);
    QCoreApplication::processEvents();
    // Four pixels are kept on each side: 290 - 8 = 282 wide and 400 - 8 = 392 high.
    EXPECT_EQ(pad.ctlPad->geometry(), QRect(4, 4, 282, 392));
    // A minimised window leaves the pad where it was; restored, the pad is laid out again.
    pad.setWindowState(Qt::WindowMinimized);
    // Laid out at this size the pad would measure 292 by 492, so the unchanged 282 by 392 proves
    // that the resize was passed over.
    pad.resize(300, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(pad.ctlPad->geometry(), QRect(4, 4, 282, 392));
    pad.setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    // The expected size comes from the window itself, so the check holds whatever size the restore
    // gives it.
    EXPECT_EQ(pad.ctlPad->geometry(), QRect(4, 4, pad.width() - 8, pad.height() - 8));
}

INSTANTIATE_TEST_SUITE_P(Engines, PadWindowTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
