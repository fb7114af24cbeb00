/*
 * Turns a message into a box record and passes it to the prompter's own showBox(), so that title
 * and default answer are worked out the same way whichever prompter is installed. The process-wide
 * pointer behind SetPrompter() and Prompter() starts null and is filled with a DialogPrompter on
 * first demand.
 */
#include "platform/prompt/iPrompter.h"

#include "platform/prompt/DialogPrompter.h"

#include <QGuiApplication>

namespace platform {

namespace {

std::shared_ptr<iPrompter> &installed()
{
    static std::shared_ptr<iPrompter> prompter;
    return prompter;
}

} // namespace

QList<PromptAnswer> ButtonAnswers(PromptButtons buttons)
{
    using A = PromptAnswer;
    switch (buttons) {
    case PromptButtons::Ok: return {A::Ok};
    case PromptButtons::OkCancel: return {A::Ok, A::Cancel};
    case PromptButtons::YesNo: return {A::Yes, A::No};
    case PromptButtons::YesNoCancel: return {A::Yes, A::No, A::Cancel};
    case PromptButtons::RetryCancel: return {A::Retry, A::Cancel};
    case PromptButtons::AbortRetryIgnore: return {A::Abort, A::Retry, A::Ignore};
    }
    return {A::Ok};
}

PromptAnswer EscapeAnswer(PromptButtons buttons)
{
    // Not simply the last button: AbortRetryIgnore ends in Ignore, but closing it means Abort, its
    // first.
    switch (buttons) {
    case PromptButtons::Ok: return PromptAnswer::Ok;
    case PromptButtons::YesNo: return PromptAnswer::No;
    case PromptButtons::AbortRetryIgnore: return PromptAnswer::Abort;
    case PromptButtons::OkCancel:
    case PromptButtons::YesNoCancel:
    case PromptButtons::RetryCancel: return PromptAnswer::Cancel;
    }
    return PromptAnswer::Ok;
}

PromptRecord MessageBoxRecord(const QString &text, PromptButtons buttons, PromptIcon icon, const QString &title,
                              PromptDefault defaultButton)
{
    PromptRecord box;
    box.title = title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;
    box.text = text;
    box.icon = icon;
    box.buttons = buttons;
    const QList<PromptAnswer> answers = ButtonAnswers(buttons);
    const int position = defaultButton == PromptDefault::Third ? 2 : defaultButton == PromptDefault::Second ? 1 : 0;
    // Third on OkCancel asks for index 2 of 2 answers and falls back to Ok.
    box.defaultAnswer = position < answers.size() ? answers.at(position) : answers.first();
    return box;
}

PromptAnswer iPrompter::show(const QString &text, PromptButtons buttons, PromptIcon icon, const QString &title,
                             QWidget *parent, PromptDefault defaultButton)
{
    return showBox(MessageBoxRecord(text, buttons, icon, title, defaultButton), parent);
}

void SetPrompter(std::shared_ptr<iPrompter> prompter)
{
    // Gives up this store's share of the earlier prompter; a reference got from Prompter() before
    // stays valid only while someone else holds that object.
    installed() = std::move(prompter);
}

iPrompter &Prompter()
{
    // Null means never set, or set back by SetPrompter(nullptr); the DialogPrompter made here then
    // stays until the next SetPrompter().
    if (!installed())
        installed() = std::make_shared<DialogPrompter>();
    return *installed();
}

} // namespace platform
