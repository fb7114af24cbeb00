#pragma once

#include <QString>

// The machine registry key of the capture program's own switches and defaults.
inline const QString kCaptureKey = QStringLiteral("Software\\Corvane\\Zephra News v4.5\\Capture");
