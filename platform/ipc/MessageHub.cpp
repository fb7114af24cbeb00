/*
 * Carries messages to windows, within this process or in another program over a local socket.
 * send() delivers to a window of this process directly; otherwise it connects to the socket named
 * after the handle, writes one frame and loops in serveWhileWaiting until the answer is whole, the
 * connection ends or time runs out. That wait also serves this process's own windows, so two
 * programs sending to each other need not block one another. The window list has no lock, so calls
 * must come from one thread.
 */
#include "platform/ipc/MessageHub.h"

#include "platform/ipc/MessageWindow.h"

#include <QFile>
#include <QLocalSocket>
#include <QtEndian>

#include <algorithm>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

void appendWord(QByteArray &bytes, quint32 word)
{
    const quint32 little = qToLittleEndian(word);
    bytes.append(reinterpret_cast<const char *>(&little), sizeof(little));
}

// index counts words, not bytes: 5 reads bytes 20 to 23. Nothing is checked here, so the caller
// must first make sure the buffer is long enough.
quint32 wordAt(const QByteArray &bytes, qsizetype index)
{
    return qFromLittleEndian<quint32>(bytes.constData() + index * 4);
}

// A blocked sender looks again at least this often, so that windows made meanwhile are served too.
constexpr int kWaitSliceMs = 50;

} // namespace

MessageHub &MessageHub::instance()
{
    static MessageHub hub;
    return hub;
}

void MessageHub::add(MessageWindow *window)
{
    m_windows.append(window);
}

void MessageHub::remove(MessageWindow *window)
{
    m_windows.removeIf([window](const QPointer<MessageWindow> &entry) { return !entry || entry == window; });
}

MessageWindow *MessageHub::localWindow(qint32 handle) const
{
    for (const QPointer<MessageWindow> &window : m_windows) {
        if (window && window->handle() == handle)
            return window;
    }
    return nullptr;
}

// The last header word is the size of lpData; cbData travels beside it as a plain value and need
// not agree. Five bytes of data make a frame of 29.
QByteArray MessageHub::encodeFrame(quint32 message, const CopyDataRecord &record, qint32 wParam)
{
    QByteArray frame;
    frame.reserve(kFrameHeaderSize + record.lpData.size());
    appendWord(frame, kMagic);
    appendWord(frame, message);
    appendWord(frame, record.dwData);
    appendWord(frame, static_cast<quint32>(record.cbData));
    appendWord(frame, static_cast<quint32>(wParam));
    appendWord(frame, static_cast<quint32>(record.lpData.size()));
    frame.append(record.lpData);
    return frame;
}

std::optional<MessageHub::Frame> MessageHub::takeFrame(QByteArray &buffer, bool &bad)
{
    bad = false;
    if (buffer.size() < kFrameHeaderSize)
        return std::nullopt;
    const quint32 length = wordAt(buffer, 5);
    // The header is judged as soon as its 24 bytes are in, before waiting for the rest, so a wrong
    // or oversized frame is reported early instead of being gathered first.
    if (wordAt(buffer, 0) != kMagic || length > kMaxBytes) {
        bad = true;
        return std::nullopt;
    }
    if (buffer.size() < kFrameHeaderSize + static_cast<qsizetype>(length))
        return std::nullopt;
    Frame frame;
    frame.message = wordAt(buffer, 1);
    frame.record.dwData = wordAt(buffer, 2);
    frame.record.cbData = static_cast<qint32>(wordAt(buffer, 3));
    frame.wParam = static_cast<qint32>(wordAt(buffer, 4));
    frame.record.lpData = buffer.mid(kFrameHeaderSize, length);
    buffer.remove(0, kFrameHeaderSize + length);
    return frame;
}

qint64 MessageHub::frameLength(const QByteArray &buffer)
{
    return buffer.size() < kFrameHeaderSize ? 0 : wordAt(buffer, 5);
}

QByteArray MessageHub::encodeAnswer(qint32 result)
{
    QByteArray answer;
    appendWord(answer, kMagic);
    appendWord(answer, static_cast<quint32>(result));
    return answer;
}

QString MessageHub::socketPath(qint32 handle)
{
    const QString folder = messageFolder();
    return folder.isEmpty() ? QString() : folder + '/' + QString::number(handle);
}

QString MessageHub::captionPath(qint32 handle)
{
    const QString folder = messageFolder();
    return folder.isEmpty() ? QString() : folder + '/' + QString::number(handle) + QStringLiteral(".caption");
}

bool MessageHub::socketAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray native = QFile::encodeName(path);
    address = {};
    // Sizes are in bytes of the encoded name, not characters. A name that fills sun_path exactly
    // is refused too, as the closing zero, left by clearing the address, must fit.
    if (native.isEmpty() || native.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::copy(native.begin(), native.end(), address.sun_path);
    return true;
}

// Asks the kernel for the peer's user id and compares it with the effective user here; a failed
// query counts as another user.
bool MessageHub::peerIsSameUser(qintptr descriptor)
{
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

// A failed result does not prove the message went unhandled: the receiver may have taken it and
// answered too late.
SendResult MessageHub::send(qint32 handle, quint32 message, const CopyDataRecord &record, qint32 wParam,
                            int timeoutMs)
{
    if (handle <= 0 || record.lpData.size() > kMaxBytes)
        return {};
    if (MessageWindow *window = localWindow(handle))
        return {true, window->deliver(message, record, wParam)};

    const QString path = socketPath(handle);
    if (path.isEmpty() || !isWindow(handle))
        return {};
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                  : QDeadlineTimer(timeoutMs);
    QLocalSocket outgoing;
    outgoing.connectToServer(path);
    if (!outgoing.waitForConnected(std::clamp<qint64>(deadline.remainingTime(), 1, 5000)))
        return {};
    if (!peerIsSameUser(outgoing.socketDescriptor()))
        return {};
    outgoing.write(encodeFrame(message, record, wParam));
    // Sends what the socket accepts now; the rest of a large frame goes out on POLLOUT in
    // serveWhileWaiting.
    outgoing.flush();

    QByteArray answer;
    while (true) {
        // Reading comes before the state check, so an answer that arrived just before the peer
        // closed still counts. It may come in pieces and is gathered here.
        answer += outgoing.readAll();
        if (answer.size() >= kAnswerSize) {
            if (wordAt(answer, 0) != kMagic)
                return {};
            return {true, static_cast<qint32>(wordAt(answer, 1))};
        }
        if (outgoing.state() != QLocalSocket::ConnectedState || deadline.hasExpired())
            return {};
        serveWhileWaiting(outgoing, deadline);
    }
}

void MessageHub::serveWhileWaiting(QLocalSocket &outgoing, const QDeadlineTimer &deadline)
{
    // Everything that may need us: the outgoing socket, our listening windows and their connections.
    std::vector<pollfd> descriptors;
    // Runs parallel to descriptors, index by index. The pointers are weak because serving one
    // entry may destroy the owner of a later one.
    std::vector<QPointer<QObject>> owners;
    auto watch = [&](qintptr descriptor, short events, QObject *owner) {
        if (descriptor < 0)
            return;
        descriptors.push_back({static_cast<int>(descriptor), events, 0});
        owners.emplace_back(owner);
    };
    // POLLOUT is asked for only while bytes are waiting: an idle socket is nearly always writable,
    // and poll would return at once.
    watch(outgoing.socketDescriptor(), outgoing.bytesToWrite() > 0 ? POLLIN | POLLOUT : POLLIN, &outgoing);
    const QList<QPointer<MessageWindow>> windows = m_windows;
    for (const QPointer<MessageWindow> &window : windows) {
        if (!window)
            continue;
        watch(window->m_listener, POLLIN, window);
        for (const QPointer<QLocalSocket> &connection : window->m_connections) {
            if (connection && !window->m_busy.contains(connection))
                watch(connection->socketDescriptor(), POLLIN, connection);
        }
    }

    // An endless deadline is tested apart, because its remainingTime() is -1, which the clamp
    // would turn into 0 and the wait into a busy loop. With 20 ms left the wait is 20 ms, with
    // 3000 it is 50.
    const qint64 remaining = deadline.isForever() ? kWaitSliceMs : std::clamp<qint64>(deadline.remainingTime(), 0, kWaitSliceMs);
    // A timeout and an error such as an interrupting signal both lead back to send(), which checks
    // the deadline before another round.
    if (::poll(descriptors.data(), descriptors.size(), static_cast<int>(remaining)) <= 0)
        return;

    for (size_t index = 0; index < descriptors.size(); ++index) {
        if (descriptors[index].revents == 0 || !owners[index])
            continue;
        QObject *owner = owners[index];
        // Must come before the casts: the outgoing socket is a QLocalSocket too and would be taken
        // for an incoming connection.
        if (owner == &outgoing) {
            if (descriptors[index].revents & POLLOUT)
                outgoing.flush();
            if (descriptors[index].revents & (POLLIN | POLLHUP | POLLERR))
                outgoing.waitForReadyRead(0);
        } else if (auto *window = qobject_cast<MessageWindow *>(owner)) {
            // The event loop may still hold this socket's readiness from before the wait: accepting
            // here leaves it nothing, and its accept returns at once rather than waiting for the next.
            window->acceptConnections();
        } else if (auto *connection = qobject_cast<QLocalSocket *>(owner)) {
            // Handlers run by the read may delete the connection, so it is tested again before
            // use.
            QPointer<QLocalSocket> guard(connection);
            // Reading emits readyRead, which serves the message; serve it here as well in case it was
            // read before (the window skips a connection whose message it is handling).
            connection->waitForReadyRead(0);
            if (guard && guard->bytesAvailable() > 0) {
                if (auto *window = qobject_cast<MessageWindow *>(guard->parent()))
                    window->serveConnection(guard);
            }
        }
    }
}

} // namespace platform
