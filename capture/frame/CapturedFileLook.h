#pragma once

#include <QString>
#include <QtGlobal>

// One look at a file that may still be being written: whether it could be opened and locked, and its size.
// Linux has no sharing modes, so a writer is seen by its advisory lock (flock or a POSIX record lock) and,
// for writers that take none (copies over a network share, FTP uploads), by a size that still changes
// between two looks. Only a regular file can be taken.
struct CapturedFileLook
{
    bool locked = false;
    qint64 size = -1;
    QString error;
};

CapturedFileLook LookAtCapturedFile(const QString &path);
