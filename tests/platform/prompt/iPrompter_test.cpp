/*
 * Tests asking the user through the replaceable prompter, first with the scripted double that the
 * test main installs, then with the real dialogs. The double hands out queued answers and records
 * each box, and its shared state is cleared around every test. For the real prompter a timer is
 * queued before the blocking call, so that it fires while the box is up and answers it from
 * inside. These later tests cover the returned button, ending questions early, where the box is
 * placed, and keys that were held before it appeared.
 */
#include "platform/prompt/DialogPrompter.h"

#include "ScriptedPrompter.h"
#include "WaitUntil.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QScreen>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace platform;

namespace {

class PrompterTest : public ::testing::Test
{
protected:
    // The double is shared by the whole test program, so leftovers from another test must go
    // before this one starts.
    void SetUp() override { prompts().clear(); }
    void TearDown() override { prompts().clear(); }
    static testsupport::ScriptedPrompter &prompts() { return testsupport::prompts(); }
};

} // namespace

TEST_F(PrompterTest, TheTestMainAsksThroughTheDouble)
{
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    // The cast gives the address of the iPrompter base, so the comparison holds whatever the
    // double's object layout is.
    EXPECT_EQ(&Prompter(), static_cast<iPrompter *>(&prompts()));
    // With no prompter set, Prompter() falls back to the real dialogs.
    SetPrompter(nullptr);
    // This is an EXPECT and not an ASSERT, so a failure still reaches the line that puts the
    // double back.
    EXPECT_NE(dynamic_cast<DialogPrompter *>(&Prompter()), nullptr) << "without one set, the dialogs";
    // The prompter is global: without this, later tests that ask through Prompter() would open
    // real dialogs and block.
    SetPrompter(testsupport::sharedPrompts());
}

TEST_F(PrompterTest, QueuedAnswersInOrderThenTheDefault)
{
    prompts().queueAnswer(PromptAnswer::No);
    prompts().queueAnswer(PromptAnswer::Cancel);
    EXPECT_EQ(prompts().show("Save?", PromptButtons::YesNoCancel), PromptAnswer::No);
    EXPECT_EQ(prompts().show("Save?", PromptButtons::YesNoCancel), PromptAnswer::Cancel);
    // The queue is empty for the third box, so the default, the first button, answers it.
    EXPECT_EQ(prompts().show("Save?", PromptButtons::YesNoCancel), PromptAnswer::Yes);
}

TEST_F(PrompterTest, DefaultAnswerIsTheFirstButton)
{
    struct Case { PromptButtons buttons; PromptAnswer expected; };
    const Case cases[] = {
        {PromptButtons::Ok, PromptAnswer::Ok},
        {PromptButtons::OkCancel, PromptAnswer::Ok},
        {PromptButtons::YesNo, PromptAnswer::Yes},
        {PromptButtons::YesNoCancel, PromptAnswer::Yes},
        {PromptButtons::RetryCancel, PromptAnswer::Retry},
        {PromptButtons::AbortRetryIgnore, PromptAnswer::Abort},
    };
    // Nothing is queued, so each answer comes purely from the button set.
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.buttons));
        EXPECT_EQ(prompts().show("text", c.buttons), c.expected);
    }
}

TEST_F(PrompterTest, RecordsEveryBoxAsShown)
{
    // The first box passes no title and must take this name; the second passes "Confirm" and must
    // keep it.
    QGuiApplication::setApplicationDisplayName("Zephra News Capture");
    prompts().show("There was a problem saving the Bulletin", PromptButtons::Ok, PromptIcon::Exclamation);
    prompts().show("Delete it?", PromptButtons::YesNo, PromptIcon::Question, "Confirm");

    const QList<PromptRecord> shown = prompts().shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].title, "Zephra News Capture");
    EXPECT_EQ(shown[0].text, "There was a problem saving the Bulletin");
    EXPECT_EQ(shown[0].icon, PromptIcon::Exclamation);
    EXPECT_EQ(shown[0].buttons, PromptButtons::Ok);
    EXPECT_EQ(shown[1].title, "Confirm");
    EXPECT_EQ(shown[1].icon, PromptIcon::Question);
    EXPECT_EQ(shown[1].buttons, PromptButtons::YesNo);

    // Queued but not used: if clear() emptied only the record, the last box would answer No.
    prompts().queueAnswer(PromptAnswer::No);
    prompts().clear();
    EXPECT_TRUE(prompts().shown().isEmpty());
    EXPECT_EQ(prompts().show("again", PromptButtons::YesNo), PromptAnswer::Yes);
}

TEST_F(PrompterTest, NamedDefaultButtonIsTheUnscriptedAnswer)
{
    struct Case
    {
        const char *name;
        PromptButtons buttons;
        PromptDefault defaultButton;
        PromptAnswer expected;
    };
    // The default is a position within the button set: Second of Yes and No is No. Third with a
    // lone Ok has no button, so the first one is kept.
    const Case cases[] = {
        {"Yes and No, No the default (style 292)", PromptButtons::YesNo, PromptDefault::Second, PromptAnswer::No},
        {"Yes, No and Cancel, Cancel the default", PromptButtons::YesNoCancel, PromptDefault::Third, PromptAnswer::Cancel},
        {"Yes, No and Cancel, No the default", PromptButtons::YesNoCancel, PromptDefault::Second, PromptAnswer::No},
        {"the first stays the default by default", PromptButtons::YesNo, PromptDefault::First, PromptAnswer::Yes},
        {"a position without a button stays on the first", PromptButtons::Ok, PromptDefault::Third, PromptAnswer::Ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the record would grow with each case, and the size check below would fail
        // from the second case on.
        prompts().clear();
        EXPECT_EQ(prompts().show("Remove it?", c.buttons, PromptIcon::Question, {}, nullptr, c.defaultButton),
                  c.expected);
        ASSERT_EQ(prompts().shown().size(), 1);
        // The record keeps the default that was worked out, not just the position asked for.
        EXPECT_EQ(prompts().shown().first().defaultAnswer, c.expected);
    }
    // A queued answer still wins over the default.
    prompts().queueAnswer(PromptAnswer::Yes);
    EXPECT_EQ(prompts().show("Remove it?", PromptButtons::YesNo, PromptIcon::Question, {}, nullptr,
                             PromptDefault::Second),
              PromptAnswer::Yes);
}

namespace {

// The message box the real prompter shows, once it is up.
QMessageBox *shownBox()
{
    // Gives null while no modal widget is up, and also when the modal widget is something other
    // than a message box, so callers can poll it.
    return qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
}

// Shows box through the real prompter; act runs once the box is up and answers it.
PromptAnswer showAndAnswer(DialogPrompter &prompter, const PromptRecord &box, const std::function<void(QMessageBox &)> &act,
                           QWidget *owner = nullptr)
{
    // The timer is queued before showBox blocks and fires in the event loop that runs while the
    // box is up. Capturing by reference works because showBox is still on the stack at that point,
    // so act and the caller's locals are alive.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(testsupport::waitUntil([] { return shownBox() != nullptr; }, 10000));
        // The failed wait above does not stop the callback, so the box is looked up again before
        // act gets a reference to it.
        if (QMessageBox *message = shownBox())
            act(*message);
    });
    // Blocks until act has answered the box, so act must close it in some way or the test hangs
    // here.
    return prompter.showBox(box, owner);
}

} // namespace

TEST_F(PrompterTest, TheRealPrompterShowsTheBoxAndReturnsTheButtonPressed)
{
    struct Case
    {
        const char *name;
        PromptButtons buttons;
        PromptDefault defaultButton;
        QMessageBox::StandardButton pressed;   // NoButton: closed by Esc
        PromptAnswer expected;
        QMessageBox::StandardButton defaultShown;
    };
    // The pressed button and the default shown are checked separately: Esc on Yes, No and Cancel
    // must return Cancel although Yes is the default on display.
    const Case cases[] = {
        {"Yes pressed", PromptButtons::YesNo, PromptDefault::First, QMessageBox::Yes, PromptAnswer::Yes, QMessageBox::Yes},
        {"No pressed, No the default", PromptButtons::YesNo, PromptDefault::Second, QMessageBox::No, PromptAnswer::No,
         QMessageBox::No},
        {"Esc on Yes, No and Cancel", PromptButtons::YesNoCancel, PromptDefault::First, QMessageBox::NoButton,
         PromptAnswer::Cancel, QMessageBox::Yes},
        {"Retry pressed", PromptButtons::RetryCancel, PromptDefault::First, QMessageBox::Retry, PromptAnswer::Retry,
         QMessageBox::Retry},
        {"Ignore pressed", PromptButtons::AbortRetryIgnore, PromptDefault::Third, QMessageBox::Ignore,
         PromptAnswer::Ignore, QMessageBox::Ignore},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DialogPrompter prompter;
        const PromptRecord box = MessageBoxRecord("Remove it?", c.buttons, PromptIcon::Question, "Confirm", c.defaultButton);
        // These are filled in while the box is up, because the checks run only after showBox has
        // returned.
        QString title;
        QString text;
        QMessageBox::StandardButton defaultShown = QMessageBox::NoButton;
        const PromptAnswer answer = showAndAnswer(prompter, box, [&](QMessageBox &message) {
            title = message.windowTitle();
            text = message.text();
            // Turns the default push button back into its standard button value, so it can be
            // compared with the table.
            defaultShown = message.standardButton(message.defaultButton());
            // reject() closes the box without a click on any button, standing in for Esc;
            // otherwise the real button is clicked.
            if (c.pressed == QMessageBox::NoButton)
                message.reject();
            else
                message.button(c.pressed)->click();
        });
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(title, "Confirm");
        EXPECT_EQ(text, "Remove it?");
        EXPECT_EQ(defaultShown, c.defaultShown);
    }
}

TEST_F(PrompterTest, TheRealPrompterEndsTheBoxShownAndAnswersLaterOnesAtOnce)
{
    DialogPrompter prompter;
    const PromptRecord box = MessageBoxRecord("Save?", PromptButtons::YesNoCancel, PromptIcon::Question, {}, PromptDefault::First);
    // Nobody presses a button here: endQuestions() is called from within the box's own event loop
    // and must make the blocked showBox return.
    const PromptAnswer answer = showAndAnswer(prompter, box, [&](QMessageBox &) { prompter.endQuestions(); });
    EXPECT_EQ(answer, PromptAnswer::Cancel);
    EXPECT_TRUE(prompter.questionsEnded());
    // Called without a timer to answer it, so a box that did open would never be closed.
    EXPECT_EQ(prompter.showBox(box, nullptr), PromptAnswer::Cancel) << "shown no more: it would block";
    // The answer after the end depends on the buttons: Cancel where there is one, but Ok for a box
    // with Ok alone.
    EXPECT_EQ(prompter.show("Done", PromptButtons::Ok), PromptAnswer::Ok);
}

// A box stands over its owner when the owner is shown; over an owner not shown yet (the main window
// while the program starts) it stands in the middle of the screen, not where that window will be.
TEST_F(PrompterTest, TheRealPrompterPlacesTheBoxOverItsOwnerOrTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The owner sits far from the screen's middle so the two placements cannot be confused. On a
    // screen starting at 0,0 the rectangle runs from 10 to 249 across and 10 to 129 down, and its
    // integer centre is 129,69.
    const QRect corner(screen.left() + 10, screen.top() + 10, 240, 120);
    struct Case
    {
        const char *name;
        bool ownerShown;
        QPoint expectedCentre;
    };
    const Case cases[] = {{"owner shown in the corner", true, corner.center()},
                          {"owner not shown yet", false, screen.center()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        // Set in both cases: an owner not shown yet already has this geometry, and the box must
        // not be placed by it.
        owner.setGeometry(corner);
        if (c.ownerShown) {
            owner.show();
            // The native window exists only after show(), and exposure follows later through
            // events, so both are polled before the box is placed.
            ASSERT_TRUE(testsupport::waitUntil([&] { return owner.windowHandle() && owner.windowHandle()->isExposed(); }, 10000));
        }
        DialogPrompter prompter;
        const PromptRecord box = MessageBoxRecord("Do you want a new database?", PromptButtons::YesNo,
                                                  PromptIcon::Question, "Capture", PromptDefault::First);
        QRect shownAt;
        showAndAnswer(prompter, box, [&](QMessageBox &message) {
            // The position has to be read before reject() takes the box down. For the unshown
            // owner the distance checked below is the sum across and down, so 9 across and 7 down
            // just passes at 16.
            shownAt = message.geometry();
            message.reject();
        }, &owner);
        // The screen's edges may push a box over the corner owner aside; it still covers the owner's middle.
        if (c.ownerShown)
            EXPECT_TRUE(shownAt.contains(c.expectedCentre)) << shownAt.x() << "," << shownAt.y();
        else
            EXPECT_LE((shownAt.center() - c.expectedCentre).manhattanLength(), 16)
                << "centred at " << shownAt.center().x() << "," << shownAt.center().y();
    }
}

// Whatever its owner is doing, the box a person is asked in is up on the screen while it waits, and a key
// already held when it came (typing meant for another window) answers nothing: only a key pressed at
// the box does.
TEST_F(PrompterTest, TheRealPrompterAsksInABoxOnTheScreenThatKeysHeldBeforeDoNotAnswer)
{
    enum Owner { none, shown, notShownYet, minimised };
    // Each case puts the owner in a state that could keep a box from appearing, and the checks are
    // the same for all of them.
    const struct
    {
        const char *name;
        Owner owner;
    } cases[] = {{"no owner", none}, {"owner shown", shown}, {"owner not shown yet", notShownYet}, {"owner minimised", minimised}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        owner.resize(300, 200);
        // A minimised owner is first shown and exposed like the shown one, so that minimising acts
        // on a window that really was on screen.
        if (c.owner == shown || c.owner == minimised) {
            owner.show();
            ASSERT_TRUE(testsupport::waitUntil([&] { return owner.windowHandle() && owner.windowHandle()->isExposed(); }, 10000));
        }
        if (c.owner == minimised)
            owner.showMinimized();
        DialogPrompter prompter;
        const PromptRecord box = MessageBoxRecord("The Twitter program could not be found", PromptButtons::OkCancel,
                                                  PromptIcon::Exclamation, "Capture", PromptDefault::First);
        // Both flags start false, so the checks after the box also fail if the callback never gets
        // to run its steps.
        bool seen = false;
        bool upAfterHeldKey = false;
        const PromptAnswer answer = showAndAnswer(prompter, box, [&](QMessageBox &message) {
            // Being the active modal widget does not yet mean being on screen, so visibility and
            // exposure are awaited before any key is sent.
            seen = testsupport::waitUntil([&] {
                return message.isVisible() && message.windowHandle() && message.windowHandle()->isExposed();
            }, 10000);
            // Keys go to the widget with focus, as real typing would, or to the box itself when no
            // child has it.
            QWidget *focus = message.focusWidget() ? message.focusWidget() : &message;
            // A held key repeats without the press that began it: presses marked as repeats, or a release
            // and a press of one moment that the window system left unmarked.
            for (const bool marked : {true, false}) {
                // Two rounds are sent: first a release and press flagged as auto-repeat, then an
                // unflagged pair. In the second round the shared timestamp is the only sign that
                // the key was held.
                QKeyEvent heldRelease(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QString(), marked);
                QKeyEvent heldPress(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), marked);
                // Release and press get equal stamps, 1000 in the first round and 1040 in the
                // second; a different stamp on the press would make it look like a new one.
                heldRelease.setTimestamp(marked ? 1000 : 1040);
                heldPress.setTimestamp(marked ? 1000 : 1040);
                QApplication::sendEvent(focus, &heldRelease);
                QApplication::sendEvent(focus, &heldPress);
            }
            // Lets any closing already queued take effect, so that the visibility read next is
            // final.
            QCoreApplication::processEvents();
            upAfterHeldKey = message.isVisible();
            // A full, fresh click of the same key must now answer with the default, Ok. It also
            // ends the blocking call.
            QTest::keyClick(focus, Qt::Key_Return);
        }, c.owner == none ? nullptr : &owner);
        EXPECT_TRUE(seen) << "asked in a box that is not on the screen";
        EXPECT_TRUE(upAfterHeldKey) << "a key held before the box came answered it";
        EXPECT_EQ(answer, PromptAnswer::Ok);
    }
}
