/*
 * Exercises the process-wide prompt service while it answers message boxes from a script instead
 * of showing them. Answers are queued first, then show() takes them in order, and once the queue
 * is empty it falls back to the box's default button. Each call is also recorded, so a test can
 * inspect what would have been on screen. Queue and record live in one shared instance, which is
 * why the fixture clears it around each test.
 */
#include "platform/prompt/PromptService.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace platform;

namespace {

class PromptServiceTest : public ::testing::Test
{
protected:
    // The instance outlives each test, so an answer left queued would be taken by the next test's
    // first box.
    void SetUp() override { prompts().clear(); }
    void TearDown() override { prompts().clear(); }
    static PromptService &prompts() { return PromptService::instance(); }
};

} // namespace

TEST_F(PromptServiceTest, ScriptedOnTheOffscreenPlatform)
{
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_TRUE(prompts().isScripted());
    prompts().setScripted(false);
    // Turning scripting off has no effect on the offscreen platform.
    EXPECT_TRUE(prompts().isScripted());
}

TEST_F(PromptServiceTest, QueuedAnswersInOrderThenTheDefault)
{
    prompts().queueAnswer(PromptAnswer::No);
    prompts().queueAnswer(PromptAnswer::Cancel);
    EXPECT_EQ(prompts().show("Save?", PromptButtons::YesNoCancel), PromptAnswer::No);
    EXPECT_EQ(prompts().show("Save?", PromptButtons::YesNoCancel), PromptAnswer::Cancel);
    // Both queued answers are used up by now, so the third box gets its first button, Yes.
    EXPECT_EQ(prompts().show("Save?", PromptButtons::YesNoCancel), PromptAnswer::Yes);
}

TEST_F(PromptServiceTest, DefaultAnswerIsTheFirstButton)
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
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.buttons));
        EXPECT_EQ(prompts().show("text", c.buttons), c.expected);
    }
}

TEST_F(PromptServiceTest, RecordsEveryBoxAsShown)
{
    // A box shown without a title takes the application's display name, as the first record below
    // proves.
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

    // This No is never consumed: clear() must drop it, otherwise the last show() would return No
    // instead of Yes.
    prompts().queueAnswer(PromptAnswer::No);
    prompts().clear();
    EXPECT_TRUE(prompts().shown().isEmpty());
    EXPECT_EQ(prompts().show("again", PromptButtons::YesNo), PromptAnswer::Yes);
}

TEST_F(PromptServiceTest, NamedDefaultButtonIsTheUnscriptedAnswer)
{
    struct Case
    {
        const char *name;
        PromptButtons buttons;
        PromptDefault defaultButton;
        PromptAnswer expected;
    };
    // The position counts the buttons in order: Third of Yes, No and Cancel is Cancel, while Third
    // of a lone Ok falls back to Ok.
    const Case cases[] = {
        {"Yes and No, No the default (style 292)", PromptButtons::YesNo, PromptDefault::Second, PromptAnswer::No},
        {"Yes, No and Cancel, Cancel the default", PromptButtons::YesNoCancel, PromptDefault::Third, PromptAnswer::Cancel},
        {"Yes, No and Cancel, No the default", PromptButtons::YesNoCancel, PromptDefault::Second, PromptAnswer::No},
        {"the first stays the default by default", PromptButtons::YesNo, PromptDefault::First, PromptAnswer::Yes},
        {"a position without a button stays on the first", PromptButtons::Ok, PromptDefault::Third, PromptAnswer::Ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing per case keeps the record at one box, so first() below belongs to this case.
        prompts().clear();
        EXPECT_EQ(prompts().show("Remove it?", c.buttons, PromptIcon::Question, {}, nullptr, c.defaultButton),
                  c.expected);
        ASSERT_EQ(prompts().shown().size(), 1);
        EXPECT_EQ(prompts().shown().first().defaultAnswer, c.expected);
    }
    // A queued answer still wins over the default.
    prompts().queueAnswer(PromptAnswer::Yes);
    EXPECT_EQ(prompts().show("Remove it?", PromptButtons::YesNo, PromptIcon::Question, {}, nullptr,
                             PromptDefault::Second),
              PromptAnswer::Yes);
}
