// Preloaded into a program under test (LD_PRELOAD): at every fsync or fdatasync of a file whose name is
// listed in QUENSOR_SYNC_SNAPSHOT_NAMES (names separated by ':'), the file as it stands is copied to
// QUENSOR_SYNC_SNAPSHOT_DIR under its name: the least a power cut leaves of it. A file named after a
// listed one with ".new" counts as that one, as the rename that follows its sync puts it in its place.
// The call then goes on to the next library that has it (the system's, or a no-op one).
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex copying;

std::string nameOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t size = ::readlink(link, path, sizeof path - 1);
    if (size <= 0)
        return {};
    std::string name(path, size_t(size));
    return name.substr(name.rfind('/') + 1);
}

bool listed(const std::string &name)
{
    const char *names = std::getenv("QUENSOR_SYNC_SNAPSHOT_NAMES");
    if (!names || name.empty())
        return false;
    const std::string list = std::string(":") + names + ":";
    return list.find(":" + name + ":") != std::string::npos;
}

void copyFile(int fd, const std::string &into)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const int from = ::open(link, O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return;
    std::vector<char> bytes;
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(from, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), block, block + got);
    }
    ::close(from);
    const std::string partial = into + ".partial";
    const int to = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (to < 0)
        return;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(to, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        written += size_t(put);
    }
    ::close(to);
    if (written == bytes.size())
        ::rename(partial.c_str(), into.c_str());
}

void snapshot(int fd)
{
    const int saved = errno;
    const char *folder = std::getenv("QUENSOR_SYNC_SNAPSHOT_DIR");
    std::string name = nameOf(fd);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0)
        name.resize(name.size() - 4);
    if (folder && listed(name)) {
        const std::lock_guard lock(copying);
        copyFile(fd, std::string(folder) + "/" + name);
    }
    errno = saved;
}

template <class Call>
Call next(const char *name)
{
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    snapshot(fd);
    return real ? real(fd) : 0;
}

extern "C" int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    snapshot(fd);
    return real ? real(fd) : 0;
}
