/*
 * Holds one shared window layer, empty until it is set; callers borrow a plain pointer and do not
 * own it.
 */
#include "common/iCommonWindows.h"

namespace {

std::shared_ptr<iCommonWindows> &sharedWindows()
{
    static std::shared_ptr<iCommonWindows> windows;
    return windows;
}

} // namespace

void SetCommonWindows(std::shared_ptr<iCommonWindows> windows)
{
    sharedWindows() = std::move(windows);
}

iCommonWindows *CommonWindows()
{
    return sharedWindows().get();
}
