/*
 * Makes the shared chooser set on the first instance() call.
 */
#include "platform/prompt/ChooserHooks.h"

namespace platform {

ChooserHooks &ChooserHooks::instance()
{
    static ChooserHooks hooks;
    return hooks;
}

} // namespace platform
