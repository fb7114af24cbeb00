#include "SharedFixture.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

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
