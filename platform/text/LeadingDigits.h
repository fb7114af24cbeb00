#pragma once

#include <QString>

namespace platform {

// The whole number that a text's leading digits spell, the way the integer profile read and the category
// lines of a source's configuration read one: blanks and tabs passed over, then an optional sign, then
// ASCII digits as far as they go ("12.7" gives 12, " -3x" gives -3); 0 when the text starts with none.
// Held to the 64-bit range, so that a caller can hold it to its own.
qint64 leadingDigits(const QString &text);

} // namespace platform
