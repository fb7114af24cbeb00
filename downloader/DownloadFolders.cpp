#include "downloader/DownloadFolders.h"

#include "platform/databases/DatabaseList.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFileInfo>

const QString DownloadFolders::kSettingsKey = QStringLiteral("SOFTWARE\\Quensor\\Utils\\Pagewick4");

namespace {

QStringList canonicalFolders(const QStringList &folders)
{
    QStringList canonical;
    for (const QString &folder : folders) {
        const QString path = QFileInfo(folder.trimmed()).canonicalFilePath();
        if (!path.isEmpty() && QFileInfo(path).isDir() && !canonical.contains(path))
            canonical.append(path);
    }
    return canonical;
}

QStringList defaultFolders()
{
    QStringList folders;
    for (const QString &location : DatabaseList().DatabaseLocations(DatabaseList::dkNews))
        folders.append(location + QStringLiteral("/Temp"));
    return folders;
}

} // namespace

DownloadFolders::DownloadFolders()
{
    using platform::Hive;
    using platform::Registry;
    const QString name = QStringLiteral("DownloadFolders");
    m_folders = canonicalFolders(Registry::valueExists(Hive::Machine, kSettingsKey, name)
                                     ? Registry::readList(Hive::Machine, kSettingsKey, name)
                                     : defaultFolders());
}

DownloadFolders::DownloadFolders(const QStringList &folders)
    : m_folders(canonicalFolders(folders))
{
}

bool DownloadFolders::Contains(const QString &path) const
{
    if (path.isEmpty())
        return false;
    // Before any look at the disk: a name holding NUL is cut there by the system but refused by Qt's file
    // information, so the checks below would read another file than the one that would be opened.
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    const QFileInfo file(path);
    const QString name = file.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (file.isSymLink() || (file.exists() && !file.isFile()))
        return false;
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    for (const QString &allowed : m_folders) {
        if (folder == allowed || folder.startsWith(allowed + QLatin1Char('/')))
            return true;
    }
    return false;
}
