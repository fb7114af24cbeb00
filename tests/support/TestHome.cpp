/*
 * Works out the test folders anew on each call, from QUENSOR_HOME or the program's own folder, so
 * they follow the variable when it changes between cases.
 */
#include "TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

QString testDataFile(const QString &relativePath)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tests-data/") + relativePath;
}

QString homeDir()
{
    return qEnvironmentVariable("QUENSOR_HOME");
}

QString makeScratchFolder(const QString &name)
{
    const QString path = homeDir() + "/scratch/" + name;
    // A second call with the same name deletes what the first one's user left there, unlike
    // scratchFolder().
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

QString scratchFolder(const QString &name)
{
    const QString path = homeDir() + "/scratch/" + name;
    QDir().mkpath(path);
    return path;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace testsupport
