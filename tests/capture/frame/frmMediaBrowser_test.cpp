// The cart browser on a playout database written by the test: its caption, the size limits of its display
// modes, the picker's answers (a choice, Escape, the close box), and the browser's requests.
#include "FrameTestSupport.h"
#include "ScriptedPrompter.h"

#include "capture/frame/AudioManipulation_FN.h"
#include "capture/frame/frmMediaBrowser.h"
#include "capture/frame/frmPad.h"
#include "capture/frame/uMediaBrowser.h"
#include "capture/frame/uPad.h"
#include "EventWait.h"
#include "platform/playout/HDItemList.h"

#include <QDeadlineTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

namespace {

using frametest::MediaToolsTest;
using frametest::ModalAnswerer;
using testsupport::Engine;

class CartBrowserTest : public MediaToolsTest
{
protected:
    void addCarts()
    {
        ASSERT_NO_FATAL_FAILURE(addCart(12, "Morning News"));
        ASSERT_NO_FATAL_FAILURE(addCart(13, "Weather"));
        ASSERT_NO_FATAL_FAILURE(addCart(123, "Sport"));
    }
};

TEST_P(CartBrowserTest, ListsTheCartsAndKeepsItsCaption)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    ASSERT_NO_FATAL_FAILURE(addCarts());
    frmMediaBrowser browser;
    auto *list = browser.ctlBrowser->findChild<QTreeWidget *>("lvwMedia");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(2)->text(1), "Sport");
    // The cart number and the length are as wide as their texts; the title has the rest.
    browser.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->header()->sectionSize(1) > 0; }, 10000));
    EXPECT_GT(list->header()->sectionSize(1), list->header()->sectionSize(0) + list->header()->sectionSize(2));
    EXPECT_LE(list->header()->sectionSize(0), list->header()->sectionSizeHint(0) + 2);
    browser.hide();
    EXPECT_EQ(browser.HDReference(), QString());
    browser.SetHDReference(" 13 ");
    EXPECT_EQ(browser.HDReference(), "13");
    browser.SetHDReference("999");   // not a cart: the selection stays
    EXPECT_EQ(browser.HDReference(), "13");

    for (const QString &description : {QString("Choose the cart for the story"), QString()}) {
        browser.SetDescription(description);
        EXPECT_EQ(browser.Description(), description);
        EXPECT_EQ(browser.windowTitle(), description.isEmpty() ? QString("Media Browser") : description);
    }
    EXPECT_EQ(browser.ctlBrowser->DisplayMode(), 2);
}

TEST_P(CartBrowserTest, DisplayModesHoldTheWindowSize)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    frmMediaBrowser browser;
    struct ModeCase
    {
        qint32 mode;
        QSize before;   // pixels
        QSize after;
    };
    const ModeCase cases[] = {
        {1, {900, 700}, {730, 600}},    // exactly 10950 by 9000 twips
        {2, {900, 700}, {900, 471}},    // the width kept, the height 7060 twips
        {2, {200, 300}, {374, 471}},    // at least 5610 twips wide
        {3, {500, 100}, {500, 133}},    // at least 2000 twips high
        {7, {500, 700}, {500, 700}},    // no limits of its own: mode 3's stand
    };
    for (const ModeCase &c : cases) {
        browser.setMinimumSize(0, 0);
        browser.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        browser.resize(c.before);
        browser.ctlBrowser_DisplayModeChanged(c.mode);
        EXPECT_EQ(browser.size(), c.after) << "mode " << c.mode;
    }
    EXPECT_EQ(browser.HWndGrab1.minheight, 2000);
    EXPECT_EQ(browser.HWndGrab1.maxheight, 90000);

    // A shown window that a larger mode grows past the screen's edge moves back into its free area.
    browser.ctlBrowser_DisplayModeChanged(2);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    const QRect free = browser.screen()->availableGeometry();
    browser.move(free.right() - browser.width() / 2, free.bottom() - browser.height() / 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.x() > free.center().x(); }, 10000));
    browser.ctlBrowser_DisplayModeChanged(1);
    EXPECT_EQ(browser.size(), QSize(730, 600));
    EXPECT_TRUE(QTest::qWaitFor([&] { return free.contains(browser.frameGeometry()); }, 10000))
        << "the window at " << browser.x() << "," << browser.y();
}

TEST_P(CartBrowserTest, PickerAnswersWhatTheUserDid)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    ASSERT_NO_FATAL_FAILURE(addCarts());
    const auto choose = [](const QString &reference) {
        return [reference](QWidget &window) {
            auto &browser = static_cast<frmMediaBrowser &>(window);
            if (!reference.isEmpty())
                browser.ctlBrowser->SetCurrentReference(reference);
            browser.ctlBrowser->findChild<QPushButton *>("cmdChoose")->click();
        };
    };
    const auto escape = [](QWidget &window) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
    };
    const auto closeBox = [](QWidget &window) { window.close(); };
    // A loaded desktop may deliver the activation of the window's showing only after its close.
    const auto closeBoxThenLateActivation = [](QWidget &window) {
        window.close();
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(&window, &activation);
    };

    struct PickCase
    {
        const char *what;
        QString initial;
        qint32 modal;
        ModalAnswerer::Action action;
        QString answer;
    };
    const PickCase cases[] = {
        {"modal choice", "", 1, choose("123"), "123"},
        {"modeless choice", "", 0, choose("12"), "12"},
        {"initial item chosen", "13", 1, choose({}), "13"},
        {"blank initial item leaves the browser as it was", "   ", 1, choose({}), ""},
        {"Escape", "13", 1, escape, ""},
        {"close box", "13", 1, closeBox, ""},
        {"close box of the modeless window", "13", 0, closeBox, ""},
        {"close box of the modeless window, activated late", "13", 0, closeBoxThenLateActivation, ""},
    };
    for (const PickCase &c : cases) {
        ModalAnswerer answerer(c.action, "frmMediaBrowser");
        QString initial = c.initial;
        qint32 modal = c.modal;
        EXPECT_EQ(BrowseForCart(initial, modal), c.answer) << c.what;
        EXPECT_TRUE(answerer.answered()) << c.what;
    }
    // The window is unloaded before the answer returns: the last pick's unload lies within its call.
    const QString log = frametest::debugLogText();
    const qsizetype started = log.lastIndexOf("Start AudioManipulation_FN:BrowseForCart");
    const qsizetype unloaded = log.indexOf("Start frmMediaBrowser:Form_Unload", started);
    ASSERT_GE(started, 0);
    ASSERT_GE(unloaded, 0);
    EXPECT_GT(log.indexOf("Cancelled", started), started);
    EXPECT_GT(log.indexOf("Finish AudioManipulation_FN:BrowseForCart", unloaded), unloaded);
    EXPECT_TRUE(log.contains("Selected 123"));
}

TEST_P(CartBrowserTest, ActivationAfterTheCloseBoxIsNoChoice)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    ASSERT_NO_FATAL_FAILURE(addCarts());
    frmMediaBrowser browser;
    browser.SetHDReference("13");
    browser.show();
    browser.close();
    ASSERT_TRUE(browser.Cancelled());
    QEvent activation(QEvent::WindowActivate);
    QApplication::sendEvent(&browser, &activation);
    EXPECT_TRUE(browser.Cancelled()) << "an activation on its way when the window closed is no choice";
}

TEST_P(CartBrowserTest, DisplayCartBrowserWhileTheListFillsFreesNoBrowserUnderItsFill)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    // More carts than a fill takes between two turns of the event loop before.
    constexpr int kCarts = 450;
    for (int id = 1; id <= kCarts; ++id)
        ASSERT_NO_FATAL_FAILURE(addCart(id, QStringLiteral("Cart %1").arg(id)));
    frmMain main;
    main.mnuCartBrowser->trigger();
    QPointer<frmMediaBrowser> first = main.CartBrowser();
    ASSERT_FALSE(first.isNull());

    // The menu command comes in (a click waiting in the queue) while the window reads its list again.
    QTimer::singleShot(0, main.mnuCartBrowser, &QAction::trigger);
    first->ctlBrowser->Refresh();
    EXPECT_FALSE(first.isNull()) << "the fill ran to its end with the browser it fills";
    EXPECT_EQ(first->ctlBrowser->findChild<QTreeWidget *>("lvwMedia")->topLevelItemCount(), kCarts);

    const QDeadlineTimer deadline(10000);
    while (!first.isNull() && !deadline.hasExpired())
        testsupport::waitEvents(5);
    EXPECT_TRUE(first.isNull()) << "the command replaced the browser once its fill was done";
    ASSERT_NE(main.CartBrowser(), nullptr);
    EXPECT_EQ(main.CartBrowser()->ctlBrowser->findChild<QTreeWidget *>("lvwMedia")->topLevelItemCount(), kCarts);
}

TEST_P(CartBrowserTest, RequestsReachTheMediaTools)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    ASSERT_NO_FATAL_FAILURE(addCarts());
    frmMain main;
    frmMediaBrowser browser;

    // Items for the pad: none without a list; else each in list order, into the one pad window.
    browser.ctlBrowser_SendItemsToPad(nullptr);
    EXPECT_EQ(main.findChild<frmPad *>(), nullptr);
    HDItemList items;
    for (const char *id : {"123", "12", "13"})
        items.Add(Tool().PlayoutAudio->GetMediaItem(QString::fromLatin1(id)));
    browser.ctlBrowser_SendItemsToPad(&items);
    uPad &pad = *main.PadWindow().ctlPad;
    ASSERT_EQ(pad.Count(), 3);
    EXPECT_EQ(pad.Item(1)->MediaId(), "123");
    EXPECT_EQ(pad.Item(3)->MediaId(), "13");
    EXPECT_FALSE(main.PadWindow().isVisible());

    // Import into the selected item asks for the file for that item.
    QString asked;
    testsupport::prompts().setFilePicker([&](QWidget *, platform::FileChooserMode, const QString &title, const QString &,
                                             const QString &) {
        asked = title;
        return QString();
    });
    browser.SetHDReference("12");
    browser.ctlBrowser_ImportIntoItem();
    testsupport::prompts().setFilePicker({});
    EXPECT_EQ(asked, "Select the file to import into Media ID 12:");

    // An edit of an id that holds no item starts nothing (the editor is missing: it would be reported).
    browser.ctlBrowser_EditItem(500);
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
    browser.ctlBrowser_EditItem(13);
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_TRUE(testsupport::prompts().shown()[0].text.startsWith("GlivexEdit could not be found in '"));
}

INSTANTIATE_TEST_SUITE_P(Engines, CartBrowserTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
