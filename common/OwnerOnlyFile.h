#pragma once

#include <QByteArray>
#include <QString>

// Writes (or appends) bytes to a file that only its owner may read, never through a symbolic link put in
// its place: for debug copies of captured text in a folder others may share. False when the file could
// not be opened or not all was written.
bool WriteOwnerOnlyFile(const QString &path, const QByteArray &bytes, bool append);
