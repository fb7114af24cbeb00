/*
 * Answers path questions by plain string work or QFileInfo, and creates, moves, copies and removes
 * files through Qt and direct system calls. The system calls' errno values pass through
 * errorNumberFor, so callers see one set of error numbers with 0 for success. Moving and copying
 * share copyExclusively, which refuses an existing destination in the same step that creates it.
 * No state is kept between calls, so the methods need no particular order.
 */
#include "common/FileFunctions.h"
#include "platform/paths/QuensorHome.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <memory>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "common/DebugLog.h"
#include "common/frmProgress.h"
#include "common/GeneralFunctions.h"
#include "common/iCommonWindows.h"

namespace {

using platform::quensorHome;

QString programFolder()
{
    // applicationDirPath needs an application object; before one exists, the link to the running
    // binary is resolved instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

qint32 errorNumberFor(int error)
{
    switch (error) {
    case 0: return 0;
    case ENOENT: return errFileNotFound;
    case EEXIST:
    case ENOTEMPTY: return errFileAlreadyExists;
    case EACCES:
    case EPERM:
    case EROFS: return errPermissionDenied;
    case ENOTDIR: return errPathNotFound;
    case ENOSPC: return errDiskFull;
    case EIO: return errDeviceIO;
    default: return errPathFileAccess;
    }
}

// The last "/" that separates a folder from a name; -1 when there is none.
qsizetype lastSeparator(const QString &path)
{
    return path.lastIndexOf(QLatin1Char('/'));
}

// Copies a regular file to a destination that must not exist yet; the destination is created with
// O_EXCL, so nothing that appears meanwhile is replaced.
int copyExclusively(const QByteArray &source, const QByteArray &destination)
{
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = ::open(destination.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        // Saved before close, which may overwrite errno. The destination is not unlinked on this
        // path, because with EEXIST it belongs to someone else.
        const int error = errno;
        ::close(in);
        return error;
    }
    char buffer[65536];
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        // write may take only part of the buffer: if 65536 bytes were read and 40000 written, the
        // next pass sends the remaining 25536 from offset 40000. EINTR leaves done unchanged and
        // tries again.
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno != EINTR)
                error = errno;
            else if (put > 0)
                done += put;
        }
        if (error)
            break;
    }
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts too, but it
    // never hides an earlier error.
    if (::close(out) != 0 && error == 0)
        error = errno;
    // A partial copy is removed; left behind, it would look like a finished file and block a retry
    // through O_EXCL.
    if (error)
        ::unlink(destination.constData());
    return error;
}

} // namespace

bool FileFunctions::FileExists(const QString &path)
{
    // QFileInfo follows symbolic links, so a link whose target is gone counts as missing.
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && !info.isDir();
}

bool FileFunctions::FolderExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool FileFunctions::CreateFolder(const QString &path, bool showError)
{
    if (path.isEmpty())
        return false;
    if (QDir().mkpath(path))
        return true;
    if (showError) {
        const QString message = QStringLiteral("The folder '") + path + QStringLiteral("' could not be created.");
        WriteDebugLog(message, dbmNormal);
        // Without a windows object the failure is only logged, and the result is false either way.
        if (iCommonWindows *windows = CommonWindows())
            windows->Ask(message, platform::PromptButtons::Ok, platform::PromptIcon::Exclamation);
    }
    return false;
}

double FileFunctions::FileSize(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir())
        return -1;
    return double(info.size());
}

QString FileFunctions::FileExtension(const QString &path)
{
    // The folder is cut off first so that a dot in a folder name is not taken for an extension.
    // "/a.b/c" gives "", "c.tar.gz" gives "gz".
    const QString name = FileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString FileFunctions::FileNamePart(const QString &path)
{
    // With no separator the index is -1, so mid(0) returns the whole path.
    return path.mid(lastSeparator(path) + 1);
}

QString FileFunctions::FolderPart(const QString &path, bool withSeparator)
{
    const qsizetype separator = lastSeparator(path);
    if (separator < 0)
        return QString();
    // A separator at 0 is the root itself; cutting before it would leave an empty string.
    // Otherwise "/a/b" gives "/a", or "/a/" with the separator.
    if (separator == 0)
        return QStringLiteral("/");
    return path.left(withSeparator ? separator + 1 : separator);
}

QString FileFunctions::BaseNamePart(const QString &path)
{
    const QString name = FileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString FileFunctions::PathWithoutExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last separator belongs to a folder: in "/a.b/c" the dot is at 2 and the
    // separator at 4, so the path is returned whole. With neither present both are -1, which also
    // returns it whole.
    return dot <= lastSeparator(path) ? path : path.left(dot);
}

QString FileFunctions::SpecialFolder(int folderId)
{
    switch (folderId) {
    case 26: case 28: case 35: case 36: case 37: case 43:
        return quensorHome();
    case 38: case 42:
        return programFolder();
    case 5:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case 16:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    default:
        return QString();
    }
}

qint32 FileFunctions::MoveFile(const QString &source, const QString &destination, const QString &progressTitle,
                               int flags, bool noConfirmation, QWidget *owner)
{
    Q_UNUSED(progressTitle)
    Q_UNUSED(flags)
    Q_UNUSED(noConfirmation)
    Q_UNUSED(owner)
    if (source.isEmpty() || destination.isEmpty())
        return errBadFileName;
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    // RENAME_NOREPLACE makes the kernel check and rename in one step, so a destination that
    // appears meanwhile is not overwritten.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the no-replace rename: a hard link fails on an existing name as well.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return 0;
        }
        error = errno;
    }
    // A rename cannot cross file systems, so a file is copied and its source then unlinked. A
    // folder is not copied; its EXDEV ends in errorNumberFor's default case.
    if (error == EXDEV && QFileInfo(source).isFile()) {
        error = copyExclusively(from, to);
        if (error == 0 && ::unlink(from.constData()) != 0) {
            // The source could not be removed, so the new copy is deleted again; otherwise a
            // failed move would leave the file in both places.
            error = errno;
            ::unlink(to.constData());
        }
    }
    // ENOENT can mean either end of the move, so a source that still exists points to the
    // destination's side.
    if (error == ENOENT && QFileInfo::exists(source))
        return errPathNotFound;   // the destination's folder is missing
    return errorNumberFor(error);
}

qint32 FileFunctions::CopyFiles(const QString &sourceFolder, const QString &destinationFolder,
                                const QString &progressTitle, QWidget *owner)
{
    const QDir from(sourceFolder);
    if (!from.exists())
        return errPathNotFound;
    if (!QDir().mkpath(destinationFolder))
        return errPathNotFound;
    const QStringList files = from.entryList(QDir::Files, QDir::Name);
    std::unique_ptr<frmProgress> progress;
    // Widgets need a QApplication; under a plain QCoreApplication the cast gives null and the copy
    // runs without a window.
    if (!progressTitle.isEmpty() && !files.isEmpty() && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        progress = std::make_unique<frmProgress>(owner);
        progress->SetWindowCaption(progressTitle);
        progress->show();
    }
    qint32 failure = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (progress) {
            progress->SetCurrentTaskCaption(files.at(i));
            // Counts the files already handled, not the current one: four files show 0, 25, 50 and
            // 75.
            progress->SetProgress(qint16(100 * i / files.size()));
        }
        const QString to = QDir(destinationFolder).filePath(files.at(i));
        if (QFileInfo::exists(to))
            continue;
        const int error = copyExclusively(QFile::encodeName(from.filePath(files.at(i))), QFile::encodeName(to));
        // Only the first failure is kept, and the loop goes on to the remaining files.
        if (error != 0 && failure == 0)
            failure = errorNumberFor(error);
    }
    return failure;
}

qint32 FileFunctions::RemoveFile(const QString &path, const QString &progressTitle, int flags, bool toRecycleBin)
{
    Q_UNUSED(progressTitle)
    Q_UNUSED(flags)
    Q_UNUSED(toRecycleBin)
    if (path.isEmpty())
        return errBadFileName;
    const QFileInfo info(path);
    // exists() is false for a link with a missing target, so the link test is needed to have such
    // a link removed too.
    if (!info.exists() && !info.isSymLink())
        return 0;
    // A link to a folder skips this branch and is unlinked below, leaving the target's contents
    // alone. removeRecursively gives no cause, so one error number covers every failure.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively() ? 0 : errPermissionDenied;
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return 0;
    return errorNumberFor(errno);
}
