#pragma once

// The old name of the prompter, kept for the frame and source windows until they ask Prompter() itself.
#include "platform/prompt/iPrompter.h"

namespace platform {

struct PromptService
{
    static iPrompter &instance() { return Prompter(); }
};

} // namespace platform
