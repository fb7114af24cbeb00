/*
 * Keeps the register of message windows as files in one private folder and answers lookups from
 * it. findWindow reads the caption files into a sorted list and asks isWindow about each match;
 * isWindow tries this process's own windows first, then probes the socket, and clears away a
 * registration nobody listens on. The two send functions hand over to MessageHub. No state is kept
 * here between calls, so a lookup reads the folder afresh.
 */
#include "platform/ipc/WindowMessages.h"

#include "platform/ipc/MessageHub.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/paths/QuensorHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// A folder that only this user can use: made when missing, refused when it is a link, someone else's,
// or open to others.
bool privateFolder(const QByteArray &path)
{
    // A folder that already exists is no failure; the checks below decide whether it may be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat looks at the link itself, so a symbolic link fails S_ISDIR instead of passing on the
    // strength of its target.
    if (::lstat(path.constData(), &info) != 0)
        return false;
    // 077 covers the group and other bits: mode 0700 leaves 0 and passes, 0750 leaves 050 and is
    // refused.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Connects to the socket at path: 1 a listener of this user answered, 0 nobody listens (a registration
// left behind), -1 the path is no socket of ours or cannot be tried.
int probeSocket(const QString &path)
{
    sockaddr_un address {};
    if (!MessageHub::socketAddress(path, address))
        return -1;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    int state = -1;
    if (::connect(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
        state = MessageHub::peerIsSameUser(descriptor) ? 1 : -1;
    else if (errno == ECONNREFUSED || errno == ENOENT)
        state = 0;
    else if (errno == EAGAIN)
        state = 1;  // a listener whose queue is full is alive
    ::close(descriptor);
    return state;
}

void removeRegistration(qint32 handle)
{
    // The caption goes first: once the socket name is free, a new window could take the handle and
    // write a caption of its own, which must not be deleted here.
    QFile::remove(MessageHub::captionPath(handle));
    QFile::remove(MessageHub::socketPath(handle));
}

struct Registration
{
    qint64 order = 0;
    qint32 handle = 0;
    QString caption;
};

std::vector<Registration> registrations()
{
    std::vector<Registration> found;
    const QString folder = messageFolder();
    if (folder.isEmpty())
        return found;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.caption")}, QDir::Files);
    for (const QString &name : names) {
        bool ok = false;
        // The text before the first dot is the handle: "123.caption" gives 123.
        const qint32 handle = name.section('.', 0, 0).toInt(&ok);
        if (!ok || handle <= 0)
            continue;
        QFile file(folder + '/' + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        const qsizetype lineEnd = content.indexOf('\n');
        if (lineEnd < 0)
            continue;
        // Only the first line break separates stamp and caption, so a caption may hold line breaks
        // itself.
        found.push_back({content.left(lineEnd).toLongLong(), handle, QString::fromUtf8(content.mid(lineEnd + 1))});
    }
    // Equal stamps fall back to the handle, so every program sorts the same files alike.
    std::sort(found.begin(), found.end(), [](const Registration &a, const Registration &b) {
        return a.order != b.order ? a.order < b.order : a.handle < b.handle;
    });
    return found;
}

} // namespace

QString messageFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !privateFolder(QFile::encodeName(base)))
        base = QStringLiteral("/tmp/quensor-%1").arg(::geteuid());
    if (!privateFolder(QFile::encodeName(base)))
        return {};
    // Short, so that a socket path stays well inside the system's limit.
    const QByteArray home = QFile::encodeName(quensorHome());
    // The tag comes from the path's text, so programs meet only when they name the home folder
    // alike.
    const QString tag = QString::fromLatin1(QCryptographicHash::hash(home, QCryptographicHash::Sha1).toHex().left(12));
    const QString folder = base + QStringLiteral("/quensor-ipc-") + tag;
    return privateFolder(QFile::encodeName(folder)) ? folder : QString();
}

qint32 findWindow(const QString &caption)
{
    if (caption.isEmpty())
        return 0;
    for (const Registration &entry : registrations()) {
        if (entry.caption != caption)
            continue;
        // A match that no longer listens does not end the search; a later window with the same
        // caption can still be found.
        if (isWindow(entry.handle))
            return entry.handle;
    }
    return 0;
}

bool isWindow(qint32 handle)
{
    if (handle <= 0)
        return false;
    if (MessageHub::instance().localWindow(handle))
        return true;
    const QString path = MessageHub::socketPath(handle);
    if (path.isEmpty() || !QFile::exists(path))
        return false;
    const int state = probeSocket(path);
    // Only a refused or vanished socket clears the files. State -1 leaves them, since the trouble
    // may lie in this process, such as having no descriptor free.
    if (state == 0)
        removeRegistration(handle);
    return state == 1;
}

SendResult sendCopyData(qint32 handle, const CopyDataRecord &record, qint32 wParam, int timeoutMs)
{
    return MessageHub::instance().send(handle, kCopyDataMessage, record, wParam, timeoutMs);
}

bool sendNullMessage(qint32 handle, int timeoutMs)
{
    // Zero or a negative time becomes 1 ms, because a negative one would make send wait without a
    // limit.
    return MessageHub::instance().send(handle, kNullMessage, {}, 0, std::max(timeoutMs, 1)).delivered;
}

} // namespace platform
