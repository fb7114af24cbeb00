#include "SharedFixture.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace testsupport {

QString sharedFixture(const QString &name, const std::function<bool(const QString &path)> &make)
{
    const QString shared = qEnvironmentVariable("QUENSOR_TEST_FIXTURES");
    const QString folder = shared.isEmpty() ? scratchFolder(QStringLiteral("fixtures")) : shared;
    const QString path = folder + '/' + name;
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(folder);
    // One process makes it while the others that want it wait on its lock, then find it made.
    const int lock = ::open(QFile::encodeName(folder + QStringLiteral("/.lock-") + name).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0)
        ::flock(lock, LOCK_EX);
    const auto unlock = qScopeGuard([lock] {
        if (lock >= 0)
            ::close(lock);
    });
    if (QFileInfo::exists(path))
        return path;
    // Made under a name of this process's own (keeping the extension, which a maker may go by) and renamed
    // into place whole, so that no reader sees half a file.
    const QString part = folder + QStringLiteral("/.part-") + QString::number(::getpid()) + '-' + name;
    if (!make(part) || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(part);
        return {};
    }
    return path;
}

} // namespace testsupport
