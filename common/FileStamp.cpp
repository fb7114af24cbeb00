/*
 * Stamps a file by path or open descriptor; when the call fails, for whatever reason, the result
 * is the default stamp with exists false.
 */
#include "common/FileStamp.h"

#include <QFile>

FileStamp FileStamp::Of(const struct stat &info)
{
    // One count of nanoseconds: 2 s and 5 ns give 2000000005.
    return {true, info.st_dev, info.st_ino, qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

FileStamp FileStamp::OfPath(const QString &path, bool followLinks)
{
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    const int result = followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info);
    return result == 0 ? Of(info) : FileStamp();
}

FileStamp FileStamp::OfFile(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? Of(info) : FileStamp();
}
