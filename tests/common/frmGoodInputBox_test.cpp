// The input box, answered headless: each case acts on the box once it is up.
#include <gtest/gtest.h>

#include "common/frmGoodInputBox.h"
#include "ScriptedPrompter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QWindow>
#include <QTimer>

#include <functional>

namespace {

frmGoodInputBox *openBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<frmGoodInputBox *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// Runs action on the box as soon as the event loop of the call below turns. A scripted run shows no
// input box by itself: the window is shown here to be acted on.
void whenShown(std::function<void(frmGoodInputBox &)> action)
{
    testsupport::prompts().setInputAnswerer(
        [](const platform::PromptRecord &, QString &, const std::function<platform::PromptAnswer()> &show) {
            const platform::PromptAnswer answer = show();
            testsupport::prompts().setInputAnswerer(nullptr);
            return answer;
        });
    QTimer::singleShot(0, [action] {
        frmGoodInputBox *box = openBox();
        ASSERT_TRUE(box) << "no input box is up";
        action(*box);
    });
}

// A click that comes as the user's would, through the window system, so that a window held up by a modal
// one does not take it.
void clickThroughItsWindow(QWidget *widget)
{
    QWidget *window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
}

QString repeated(int count)
{
    return QString(count, QLatin1Char('x'));
}

} // namespace

TEST(frmGoodInputBox, TheAnswerAndTheResult)
{
    struct Case
    {
        const char *name;
        bool modal;
        std::function<void(frmGoodInputBox &)> act;
        bool cancelled;
        QString result;
    };
    const Case cases[] = {
        {"OK with a typed text", true, [](frmGoodInputBox &b) { b.Text1->setText("Radio North"); b.cmdOK->click(); }, false, "Radio North"},
        {"OK keeps the default", true, [](frmGoodInputBox &b) { b.cmdOK->click(); }, false, "Old name"},
        {"OK with an empty entry", true, [](frmGoodInputBox &b) { b.Text1->clear(); b.cmdOK->click(); }, false, ""},
        {"Cancel", true, [](frmGoodInputBox &b) { b.Text1->setText("typed"); b.cmdCancel->click(); }, true, ""},
        {"the close box", true, [](frmGoodInputBox &b) { b.Text1->setText("typed"); b.close(); }, true, ""},
        {"Escape", true, [](frmGoodInputBox &b) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&b, &escape);
         }, true, ""},
        {"modeless OK", false, [](frmGoodInputBox &b) {
             EXPECT_EQ(b.windowModality(), Qt::WindowModal);
             b.Text1->setText("modeless");
             b.cmdOK->click();
         }, false, "modeless"},
        {"modeless close box", false, [](frmGoodInputBox &b) { b.close(); }, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        whenShown(c.act);
        QString result = "before";
        EXPECT_EQ(GoodInputBox("Station name?", "New Database", "Old name", 0, result, nullptr, {}, c.modal), c.cancelled);
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(openBox());
    }
}

TEST(frmGoodInputBox, ALongerDefaultStaysWholeButCannotGrow)
{
    struct Case
    {
        const char *name;
        int limit;
        int defaultLength;
        QString typed;
        int lengthAfterTyping;
    };
    const Case cases[] = {
        {"no limit", 0, 20, repeated(100), 120},
        {"within the limit", 10, 4, repeated(10), 10},
        {"a default past the limit", 10, 20, repeated(3), 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        whenShown([c](frmGoodInputBox &b) {
            EXPECT_EQ(b.Text1->text().size(), c.defaultLength) << "the default is shown whole";
            EXPECT_EQ(b.TLength(), c.limit);
            b.Text1->end(false);
            b.Text1->insert(c.typed);
            EXPECT_EQ(b.Text1->text().size(), c.lengthAfterTyping);
            if (c.limit > 0 && c.defaultLength > c.limit) {
                // Shortened, it still cannot grow again past where it now is.
                b.Text1->backspace();
                b.Text1->insert("y");
                EXPECT_EQ(b.Text1->text().size(), c.defaultLength - 1);
            }
            b.cmdOK->click();
        });
        QString result;
        EXPECT_FALSE(GoodInputBox("Prompt", "Title", QString(c.defaultLength, 'd'), c.limit, result));
    }
}

TEST(frmGoodInputBox, WindowDetails)
{
    QWidget owner;
    owner.setWindowIcon(QIcon(QPixmap(16, 16)));
    QPixmap own(16, 16);
    own.fill(Qt::red);
    const QIcon icon(own);

    whenShown([](frmGoodInputBox &b) {
        EXPECT_EQ(b.lblCaption->text(), "What is the station called?");
        EXPECT_EQ(b.windowTitle(), "New News Database");
        EXPECT_TRUE(b.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(b.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
        EXPECT_EQ(b.Text1->echoMode(), QLineEdit::Password);
        EXPECT_EQ(b.PasswordCharacter(), QChar('#'));
        EXPECT_EQ(b.Text1->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, b.Text1), '#');
        EXPECT_FALSE(b.windowIcon().isNull());
        // Laid out top-down: the entry below the prompt, the buttons below the entry, inside the window.
        EXPECT_GT(b.Text1->y(), b.lblCaption->geometry().bottom());
        EXPECT_GT(b.cmdOK->y(), b.Text1->geometry().bottom());
        EXPECT_LT(b.cmdOK->geometry().bottom(), b.height());
        EXPECT_EQ(b.CancelL(), "1");
        b.cmdOK->click();
        EXPECT_EQ(b.CancelL(), "0");
    });
    QString result;
    EXPECT_FALSE(GoodInputBox("  What is the station called?  ", "  New News Database ", "secret", 0, result, &owner,
                              "#*", true, qint32(0x8000000F), icon));
    EXPECT_EQ(result, "secret");
    EXPECT_TRUE(owner.isVisible()) << "the owner is brought back to the front";

    // Without a mask character the entry shows its text.
    whenShown([](frmGoodInputBox &b) {
        EXPECT_EQ(b.Text1->echoMode(), QLineEdit::Normal);
        b.cmdCancel->click();
    });
    EXPECT_TRUE(GoodInputBox("Prompt", "Title", "", 0, result));
}

// A modeless box waits for its answer in its own loop: it holds up its owner, while another window of the
// program takes input meanwhile; a modal box holds up both.
TEST(frmGoodInputBox, AModelessBoxHoldsUpOnlyItsOwner)
{
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "modal" : "modeless");
        QWidget owner;
        auto *ownerButton = new QPushButton("owner", &owner);
        owner.show();
        QPushButton other("another window");
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        int ownerClicks = 0;
        int otherClicks = 0;
        QObject::connect(ownerButton, &QPushButton::clicked, [&ownerClicks] { ++ownerClicks; });
        QObject::connect(&other, &QPushButton::clicked, [&otherClicks] { ++otherClicks; });
        whenShown([&](frmGoodInputBox &b) {
            clickThroughItsWindow(ownerButton);
            clickThroughItsWindow(&other);
            b.Text1->setText("answered");
            b.cmdOK->click();
        });
        QString result;
        EXPECT_FALSE(GoodInputBox("Prompt", "Title", "", 0, result, &owner, {}, modal));
        EXPECT_EQ(result, "answered");
        EXPECT_EQ(ownerClicks, 0);
        EXPECT_EQ(otherClicks, modal ? 0 : 1);
        // Once answered, the owner takes input again.
        clickThroughItsWindow(ownerButton);
        EXPECT_EQ(ownerClicks, 1);
    }
}

// Headless, the box goes through the prompt service: it is recorded, never shown, and takes the queued
// answer or its default text; once the system asked the program to close, it ends as Cancel at once.
TEST(frmGoodInputBox, AScriptedRunTakesTheDefaultAndAClosedProgramCancels)
{
    using platform::PromptAnswer;
    struct Case
    {
        const char *name;
        std::function<void()> before;
        bool cancelled;
        QString result;
    };
    const Case cases[] = {
        {"nothing queued", [] {}, false, "My Radio Station Name"},
        {"Cancel queued", [] { testsupport::prompts().queueAnswer(PromptAnswer::Cancel); }, true, ""},
        {"questions ended", [] { testsupport::prompts().endQuestions(); }, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::prompts().clear();
        c.before();
        QString result = "before";
        EXPECT_EQ(GoodInputBox(" What is the name of your Station? ", "Open Station Database", "My Radio Station Name", 0,
                               result), c.cancelled);
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(openBox());
    }
    testsupport::prompts().clear();

    // What an answerer is asked: the box's title and prompt, trimmed, and the default text.
    platform::PromptRecord asked;
    testsupport::prompts().setInputAnswerer(
        [&asked](const platform::PromptRecord &box, QString &entry, const std::function<PromptAnswer()> &) {
            asked = box;
            entry += " FM";
            return PromptAnswer::Ok;
        });
    QString typed;
    EXPECT_FALSE(GoodInputBox(" What is the name of your Station? ", " Open Station Database ", "Radio", 0, typed));
    EXPECT_EQ(typed, "Radio FM");
    EXPECT_EQ(asked.title, "Open Station Database");
    EXPECT_EQ(asked.text, "What is the name of your Station?");
    EXPECT_FALSE(openBox());
    testsupport::prompts().clear();

    // A box being shown when the close request comes ends as Cancel, whatever was typed.
    whenShown([](frmGoodInputBox &b) {
        b.Text1->setText("typed");
        testsupport::prompts().endQuestions();
    });
    QString result = "before";
    EXPECT_TRUE(GoodInputBox("Station name?", "New Database", "Old name", 0, result));
    EXPECT_EQ(result, "");
    EXPECT_FALSE(openBox());
    testsupport::prompts().clear();
}
