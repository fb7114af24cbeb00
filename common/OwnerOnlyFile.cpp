/*
 * Opens or creates a file, refusing a symbolic link as the last part of the path, and writes the
 * bytes out.
 */
#include "common/OwnerOnlyFile.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

bool WriteOwnerOnlyFile(const QString &path, const QByteArray &bytes, bool append)
{
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(name.constData(), flags, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    // One write may take fewer bytes than asked, so each round resumes at written; empty input
    // succeeds at once.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
    return written == bytes.size();
}
