#pragma once

#include <QString>
#include <QtGlobal>

#include <sys/stat.h>
#include <sys/types.h>

// What was last seen of a file or folder: which one it is, its size and the time of its last change. A
// change by another process, a replacement under the same name or a removal shows as a difference.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const FileStamp &other) const = default;

    static FileStamp Of(const struct stat &info);
    // Of the entry at path itself (a link, not what it leads to), or, with followLinks, of what the name
    // leads to as an open of it does; a stamp that does not exist when there is none.
    static FileStamp OfPath(const QString &path, bool followLinks = false);
    // Of the file open as fd.
    static FileStamp OfFile(int fd);
};
