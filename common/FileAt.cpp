/*
 * Both loops pass pread and pwrite an explicit offset that advances with the buffer, so the
 * descriptor's own file position stays put.
 */
#include "common/FileAt.h"

#include <cerrno>

#include <unistd.h>

bool ReadAllAt(int fd, char *bytes, qint64 size, qint64 at)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size_t(size), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= n;
        at += n;
    }
    return true;
}

bool WriteAllAt(int fd, const char *bytes, qint64 size, qint64 at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size_t(size), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A zero return sets no errno, so one is supplied here for the caller to read.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= n;
        at += n;
    }
    return true;
}
