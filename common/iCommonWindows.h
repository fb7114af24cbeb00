#pragma once

#include "platform/prompt/iPrompter.h"

#include <QString>

#include <memory>

// What the common library needs of the windows above it, so that it opens none itself: its error
// messages (ShowErrorMessage). Each deliverable carries its own copy of the common library; the window
// layer of each program hands its copy one with SetCommonWindows. Without one a message is only logged.
class iCommonWindows
{
public:
    virtual ~iCommonWindows() = default;
    // A message (PromptButtons::Ok) or a question for the user, under the application's title; the answer.
    virtual platform::PromptAnswer Ask(const QString &text, platform::PromptButtons buttons,
                                       platform::PromptIcon icon) = 0;
};

void SetCommonWindows(std::shared_ptr<iCommonWindows> windows);
// The windows set last, or null.
iCommonWindows *CommonWindows();
