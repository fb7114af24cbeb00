#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// "ANSI" text is Windows-1252, byte for byte: every one of the 256 byte values turns into one character
// and back into the same byte (the five bytes that Windows-1252 leaves undefined map to U+0081, U+008D,
// U+008F, U+0090 and U+009D, as Windows does). A character that Windows-1252 cannot hold becomes "?".
QString fromAnsi(const QByteArray &bytes);
QByteArray toAnsi(const QString &text);
// The ANSI code of one character (63, "?", when it has none).
unsigned char ansiCode(QChar character);

} // namespace platform
