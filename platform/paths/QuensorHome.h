#pragma once

#include <QString>

namespace platform {

// The suite's own folder for settings, the registry stand-in, logs and the default databases:
// $QUENSOR_HOME, or ~/.local/share/quensor when it is not set. Read on every call, so a program told so
// (a second station on one machine, a scripted session) may point it elsewhere at any time.
QString quensorHome();

} // namespace platform
