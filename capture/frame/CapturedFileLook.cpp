/*
 * Opens the file and asks for its locks without waiting, then checks that it is a regular file.
 * The first test that fails fills error and leaves locked false and size -1; a size is given only
 * when all have passed.
 */
#include "capture/frame/CapturedFileLook.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CapturedFileLook LookAtCapturedFile(const QString &path)
{
    CapturedFileLook look;
    // O_NONBLOCK: a named pipe dropped into the folder must not hang the window.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        look.error = QString::fromLocal8Bit(std::strerror(errno));
        return look;
    }
    // Asking about a write lock finds readers' and writers' record locks alike. The length stays
    // 0, which with offset 0 means the whole file, however far it grows.
    struct ::flock record = {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    struct ::stat info = {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        look.error = errno == EWOULDBLOCK ? QStringLiteral("The file is locked by another program")
                                          : QString::fromLocal8Bit(std::strerror(errno));
    } else if (::fcntl(fd, F_GETLK, &record) == 0 && record.l_type != F_UNLCK) {
        look.error = "The file is locked by process " + QString::number(record.l_pid);
    } else if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        look.error = QStringLiteral("The file is not a regular file");
    } else {
        look.locked = true;
        look.size = qint64(info.st_size);
    }
    ::close(fd);   // also releases the lock
    return look;
}
