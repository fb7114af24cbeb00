#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The text of a file that came from outside (a story file from a folder, an FTP server or a web server,
// an index file): UTF-16 (little or big endian) by its byte-order mark, UTF-8 by its mark or when the
// bytes are valid UTF-8 holding non-ASCII bytes, ANSI (Windows-1252) otherwise. The mark never reaches
// the text. Never fails: bytes that do not fit their encoding become U+FFFD (UTF-16) or stay ANSI.
QString fromFileText(const QByteArray &bytes);

} // namespace platform
