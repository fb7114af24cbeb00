#include "platform/ipc/MessageWindow.h"

#include "platform/ipc/MessageHub.h"

#include <QDateTime>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// The lookup order of windows: microseconds of the registration, with a random part so that two programs
// registering in the same millisecond are told apart; within one program strictly rising, so that of two
// windows made in the same millisecond the first made is the first found.
qint64 registrationStamp()
{
    static std::atomic<qint64> last{0};
    qint64 stamp = QDateTime::currentMSecsSinceEpoch() * 1000 + QRandomGenerator::global()->bounded(1000);
    qint64 previous = last.load();
    do {
        stamp = std::max(stamp, previous + 1);
    } while (!last.compare_exchange_weak(previous, stamp));
    return stamp;
}

constexpr int kRegistrationAttempts = 32;

// A listening socket at path that never blocks its accept; -1 when the name is taken or cannot be used.
int listenAt(const QString &path)
{
    sockaddr_un address {};
    if (!MessageHub::socketAddress(path, address))
        return -1;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(descriptor);
        return -1;
    }
    if (::listen(descriptor, SOMAXCONN) != 0) {
        ::unlink(address.sun_path);
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

MessageWindow::MessageWindow(const QString &caption, QObject *parent)
    : QObject(parent), m_caption(caption)
{
    // The folder is this user's alone, so the socket needs no access rights of its own; it is bound
    // where it stays, never moved into place over whatever file holds the name.
    const QString folder = messageFolder();
    if (folder.isEmpty()) {
        qWarning("Message window: no private message folder; the window cannot receive messages");
        return;
    }
    for (int attempt = 0; attempt < kRegistrationAttempts && m_handle == 0; ++attempt) {
        const qint32 candidate = QRandomGenerator::system()->bounded(1, std::numeric_limits<qint32>::max());
        const QString path = MessageHub::socketPath(candidate);
        if (QFile::exists(path) && isWindow(candidate))
            continue;
        // A name left behind by a program that ended without closing (isWindow removed it) or free.
        m_listener = listenAt(path);
        if (m_listener >= 0)
            m_handle = candidate;
    }
    if (m_handle == 0) {
        qWarning("Message window: could not listen in %s", qPrintable(folder));
        return;
    }
    m_registered = registrationStamp();
    m_listenerNotifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this, &MessageWindow::acceptConnections);
    MessageHub::instance().add(this);
    if (!writeCaptionFile())
        qWarning("Message window: could not record the caption of window %d", m_handle);
}

MessageWindow::~MessageWindow()
{
    MessageHub::instance().remove(this);
    if (m_handle != 0) {
        QFile::remove(MessageHub::captionPath(m_handle));
        // The folder stays: another program of this home may be registering in it at this moment.
        QFile::remove(MessageHub::socketPath(m_handle));
        delete m_listenerNotifier;
        ::close(m_listener);
    }
}

void MessageWindow::setCaption(const QString &caption)
{
    m_caption = caption;
    if (m_handle != 0 && !writeCaptionFile())
        qWarning("Message window: could not record the caption of window %d", m_handle);
}

bool MessageWindow::writeCaptionFile() const
{
    // Written whole and then renamed into place, so a lookup never reads half a caption.
    QSaveFile file(MessageHub::captionPath(m_handle));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(m_registered) + '\n' + m_caption.toUtf8());
    return file.commit();
}

void MessageWindow::acceptConnections()
{
    while (true) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;  // none waiting (or none to be had now; the notifier tells when there is)
        }
        if (!MessageHub::peerIsSameUser(descriptor)) {
            qWarning("Message window %d: refused a connection from another user", m_handle);
            ::close(descriptor);
            continue;
        }
        auto *connection = new QLocalSocket(this);
        if (!connection->setSocketDescriptor(descriptor)) {
            qWarning("Message window %d: could not take a connection", m_handle);
            delete connection;
            ::close(descriptor);
            continue;
        }
        m_connections.removeIf([](const QPointer<QLocalSocket> &entry) { return !entry; });
        m_connections.append(connection);
        connect(connection, &QLocalSocket::readyRead, this, [this, connection] { serveConnection(connection); });
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        if (connection->bytesAvailable() > 0)
            serveConnection(connection);
    }
}

void MessageWindow::serveConnection(QLocalSocket *connection)
{
    // One message of a connection at a time: its sender waits for the answer before it sends more.
    if (m_busy.contains(connection))
        return;
    QPointer<MessageWindow> self(this);
    QPointer<QLocalSocket> guard(connection);
    m_busy.insert(connection);
    while (guard && guard->bytesAvailable() >= MessageHub::kFrameHeaderSize) {
        QByteArray bytes = guard->peek(MessageHub::kFrameHeaderSize);
        bool bad = false;
        MessageHub::takeFrame(bytes, bad);
        const qint64 size = MessageHub::kFrameHeaderSize + MessageHub::frameLength(bytes);
        if (bad) {
            qWarning("Message window %d: dropped a connection that sent no message frame", m_handle);
            guard->abort();
            break;
        }
        if (guard->bytesAvailable() < size)
            break;  // the rest of the frame is still on its way
        bytes = guard->read(size);
        const std::optional<MessageHub::Frame> frame = MessageHub::takeFrame(bytes, bad);
        const qint32 result = deliver(frame->message, frame->record, frame->wParam);
        if (!self)
            return;  // the handler closed this window, and its connections with it
        if (!guard)
            break;
        guard->write(MessageHub::encodeAnswer(result));
        guard->flush();
    }
    m_busy.remove(connection);
}

qint32 MessageWindow::deliver(quint32 message, const CopyDataRecord &record, qint32 wParam)
{
    qint32 result = 0;
    if (message == kCopyDataMessage)
        emit copyDataReceived(record, wParam, result);
    return result;
}

} // namespace platform
