#pragma once

#include <QString>

// Text that came from outside (a title, a stored attachment name) made safe to join to a folder or to
// put into a file name: no control characters, every "/" and "\" becomes "_", a run of dots becomes one
// dot (so ".." never survives), blanks at either end go.
QString BareNamePart(const QString &text);

// BareNamePart of a whole file name; a result that is empty or only a dot becomes "_".
QString BareFileName(const QString &name);
