/*
 * Decides which files the downloader may touch. Construction passes a list of folders, from the
 * registry or the caller, through read, which records the existing ones twice: as canonical paths,
 * and as the same paths with their device and inode numbers. Contains checks a file path against
 * the first list as the disk stands at that moment. OpenFolderOf starts with Contains, then uses
 * the second list to reach the file's folder by descriptors, so that the caller can work relative
 * to an open folder instead of trusting a path a second time.
 */
#include "downloader/DownloadFolders.h"

#include "platform/databases/DatabaseList.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString DownloadFolders::kSettingsKey = QStringLiteral("SOFTWARE\\Quensor\\Utils\\Pagewick4");

namespace {

// These folders need not exist: read drops the missing ones.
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
    read(Registry::valueExists(Hive::Machine, kSettingsKey, name) ? Registry::readList(Hive::Machine, kSettingsKey, name)
                                                                    : defaultFolders());
}

DownloadFolders::DownloadFolders(const QStringList &folders)
{
    read(folders);
}

void DownloadFolders::read(const QStringList &folders)
{
    for (const QString &folder : folders) {
        // Resolving links gives two spellings of one folder the same text, so the duplicate is
        // dropped below. A missing folder gives an empty path and is skipped as well.
        const QString path = QFileInfo(folder.trimmed()).canonicalFilePath();
        struct stat status {};
        if (path.isEmpty() || m_folders.contains(path) || ::stat(QFile::encodeName(path).constData(), &status) != 0
            || !S_ISDIR(status.st_mode))
            continue;
        m_folders.append(path);
        // Device and inode identify the directory itself, so OpenFolderOf can tell when another
        // one has taken over the same name.
        m_allowed.append({path, quint64(status.st_dev), quint64(status.st_ino)});
    }
}

DownloadFolders::Folder::~Folder()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

DownloadFolders::Folder &DownloadFolders::Folder::operator=(Folder &&other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        // Leaving -1 behind keeps the moved-from object's destructor from closing the descriptor
        // that this one now owns.
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

DownloadFolders::Folder DownloadFolders::OpenFolderOf(const QString &path) const
{
    if (!Contains(path))
        return Folder();
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    for (const Allowed &allowed : m_allowed) {
        // The added slash keeps a neighbour out: with "/data/Temp" allowed, "/data/Temp/a" matches
        // but "/data/Temp2" does not.
        if (folder != allowed.path && !folder.startsWith(allowed.path + QLatin1Char('/')))
            continue;
        // O_PATH is enough for fstat and openat, and does not require read permission on the
        // folder.
        Folder current(::open(QFile::encodeName(allowed.path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat status {};
        if (!current.isOpen() || ::fstat(current.descriptor(), &status) != 0 || quint64(status.st_dev) != allowed.device
            || quint64(status.st_ino) != allowed.inode)
            return Folder();
        // The canonical path holds no link: any link met on the way was put there since.
        for (const QString &name : folder.mid(allowed.path.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            // For "/data/Temp" and the folder "/data/Temp/a/b" the loop opens "a", then "b" inside
            // it. The openat call finishes before the assignment closes the parent's descriptor.
            // When the file lies directly in the download folder there are no names, and that
            // folder is returned.
            current = Folder(::openat(current.descriptor(), QFile::encodeName(name).constData(),
                                      O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!current.isOpen())
                return Folder();
        }
        return current;
    }
    return Folder();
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
    // The link test is needed on its own because exists() follows links: a link whose target is
    // missing would otherwise pass as a file yet to be made.
    if (file.isSymLink() || (file.exists() && !file.isFile()))
        return false;
    // The file may not exist yet, so only its folder is resolved; a missing folder gives an empty
    // path.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    for (const QString &allowed : m_folders) {
        if (folder == allowed || folder.startsWith(allowed + QLatin1Char('/')))
            return true;
    }
    return false;
}
