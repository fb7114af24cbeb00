#pragma once

#include "platform/registry/Registry.h"

#include <QString>

#include <algorithm>

// The machine registry key of the capture program's own switches and defaults.
inline const QString kCaptureKey = QStringLiteral("Software\\Corvane\\Zephra News v4.5\\Capture");

// A time in milliseconds kept as a machine value under that key (fallback without it), held within
// least and most so that a mistyped value neither spins a timer nor stops it for good.
inline int captureMachineMs(const QString &name, int fallback, int least = 50, int most = 60000)
{
    return int(std::clamp<qint64>(platform::Registry::readNumber(platform::Hive::Machine, kCaptureKey, name, fallback),
                                  least, most));
}
