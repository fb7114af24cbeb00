#include "capture/sources/wire/WireLineReader.h"

#include "capture/sources/wire/RawLineJournal.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Between tries of a journal that could not take the line's bytes.
constexpr int kRetryMs = 250;
// Full reads of the descriptor in one go before the reader's other events have their turn.
constexpr int kReadsAtOnce = 4;

} // namespace

WireLineReader::WireLineReader(QObject *parent)
    : QObject(parent)
    , m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("wire port reader"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
    runOnReader([this] {
        m_syncTimer = new QTimer(m_context.get());
        m_syncTimer->setSingleShot(true);
        m_syncTimer->setInterval(RawLineJournal::kSyncIntervalMs);
        QObject::connect(m_syncTimer, &QTimer::timeout, m_context.get(), [this] { syncGroup(); });
        m_retryTimer = new QTimer(m_context.get());
        m_retryTimer->setSingleShot(true);
        m_retryTimer->setInterval(kRetryMs);
        QObject::connect(m_retryTimer, &QTimer::timeout, m_context.get(), [this] { readPort(); });
    });
}

void WireLineReader::UseJournal(std::shared_ptr<RawLineJournal> journal)
{
    runOnReader([&] { m_journal = std::move(journal); });
}

WireLineReader::~WireLineReader()
{
    Close();
    runOnReader([this] {
        m_syncTimer->stop();
        m_retryTimer->stop();
    });
    m_thread.quit();
    m_thread.wait();
}

void WireLineReader::runOnReader(const std::function<void()> &work)
{
    QMetaObject::invokeMethod(m_context.get(), work, Qt::BlockingQueuedConnection);
}

bool WireLineReader::Open(const SerialSettings &settings, QString *error)
{
    Close();
    bool opened = false;
    runOnReader([&] {
        auto *port = new QSerialPort(m_context.get());
        port->setPortName(settings.device);
        port->setBaudRate(settings.baudRate);
        port->setParity(settings.parity);
        port->setDataBits(settings.dataBits);
        port->setStopBits(settings.stopBits);
        port->setFlowControl(settings.flowControl);
        if (!port->open(QIODevice::ReadWrite)) {
            if (error)
                *error = port->errorString();
            delete port;
            return;
        }
        port->setReadBufferSize(kPortBufferBytes);
        QObject::connect(port, &QSerialPort::errorOccurred, m_context.get(), [this, port](QSerialPort::SerialPortError failure) {
            // A device that went away, or a read that finds nothing where the system said there was
            // something (end of file), only ever fails again: the port is given up.
            if (failure == QSerialPort::ResourceError || failure == QSerialPort::ReadError)
                portFailed(port, port->errorString());
        });
        startReading(port, int(port->handle()));
        opened = true;
    });
    return opened;
}

void WireLineReader::Adopt(QTcpSocket *socket)
{
    Close();
    // Pushed from the thread it lives on, as Qt requires; its socket notifiers follow it.
    socket->setParent(nullptr);
    socket->moveToThread(&m_thread);
    runOnReader([&] {
        socket->setParent(m_context.get());
        socket->setReadBufferSize(kPortBufferBytes);
        // What the system has acknowledged to the peer is lost with the program: kept small. (The peer's
        // own send queue is its own, to send again once it is reconnected.)
        const int receiveBuffer = kSocketReceiveBytes;
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        QObject::connect(socket, &QTcpSocket::errorOccurred, m_context.get(),
                         [this, socket] { portFailed(socket, socket->errorString()); });
        QObject::connect(socket, &QTcpSocket::disconnected, m_context.get(),
                         [this, socket] { portFailed(socket, QStringLiteral("the connection was closed")); });
        startReading(socket, int(socket->socketDescriptor()));
        // What came, or ended, while it moved over raised its signals before anyone here listened.
        if (socket->state() != QAbstractSocket::ConnectedState)
            portFailed(socket, QStringLiteral("the connection was closed"));
    });
}

void WireLineReader::startReading(QIODevice *port, int fd)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pending.clear();
        m_announced = false;
        m_stopped = false;
    }
    m_port = port;
    m_open = true;
    if (!m_journal) {
        QObject::connect(port, &QIODevice::readyRead, m_context.get(), [this] { readPort(); });
        if (port->bytesAvailable() > 0)
            readPort();
        return;
    }
    // Qt would read the descriptor into its buffer whenever it can, room in the journal or not.
    m_fd = fd;
    quietQtReads();
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, m_context.get());
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_context.get(), [this] { readIntoJournal(true); });
    // The notifier tells of the line's bytes, now or later.
    appendUnwritten();
}

void WireLineReader::quietQtReads()
{
    const QList<QSocketNotifier *> notifiers = m_port->findChildren<QSocketNotifier *>();
    for (QSocketNotifier *notifier : notifiers) {
        if (notifier->type() == QSocketNotifier::Read && notifier->socket() == m_fd)
            notifier->setEnabled(false);
    }
}

void WireLineReader::portFailed(QIODevice *port, const QString &reason)
{
    if (port != m_port)
        return;
    readPort();
    giveUp(port, reason);
}

void WireLineReader::giveUp(QIODevice *port, const QString &reason)
{
    if (port != m_port)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    m_fd = -1;
    m_port = nullptr;
    m_open = false;
    port->disconnect(m_context.get());
    port->close();
    port->deleteLater();
    QMetaObject::invokeMethod(this, [this, reason] { emit Failed(reason); }, Qt::QueuedConnection);
}

void WireLineReader::Close()
{
    runOnReader([this] {
        if (m_journal) {
            // What the journal could not take yet has one more try; the rest of the line stays in the port.
            if (!m_unwritten.isEmpty() && m_journal->Append(m_unwritten))
                m_unwritten.clear();
            m_syncTimer->stop();
            m_retryTimer->stop();
            m_journal->Sync();
        }
        delete m_notifier;
        m_notifier = nullptr;
        m_fd = -1;
        if (!m_port)
            return;
        m_port->disconnect(m_context.get());
        // A connection asked to close is cut at once: its peer may never stop sending.
        if (auto *socket = qobject_cast<QTcpSocket *>(m_port))
            socket->abort();
        else
            m_port->close();
        delete m_port;
        m_port = nullptr;
        m_open = false;
    });
}

void WireLineReader::readPort()
{
    if (m_journal) {
        readIntoJournal(false);
        return;
    }
    if (!m_port)
        return;
    const std::lock_guard lock(m_mutex);
    const qsizetype room = kPendingLimit - m_pending.size();
    if (room <= 0) {
        // Taken up again at the next Take.
        m_stopped = true;
        return;
    }
    m_pending += m_port->read(room);
    if (m_port->bytesAvailable() > 0)
        m_stopped = true;
    if (!m_announced && !m_pending.isEmpty()) {
        m_announced = true;
        QMetaObject::invokeMethod(this, [this] { emit BytesArrived(); }, Qt::QueuedConnection);
    }
}

void WireLineReader::readIntoJournal(bool signalled)
{
    if (!appendUnwritten())
        return;
    for (int reads = 0; m_fd >= 0 && reads < kReadsAtOnce; ++reads) {
        qint64 room = kPortBufferBytes;
        if (m_journal->IsFull()) {
            // A connection is read on into the room the journal has reserved already: what the system
            // holds for it is lost with the program, what waits in a terminal is not.
            room = qobject_cast<QTcpSocket *>(m_port) ? std::min(room, m_journal->ReservedRoom()) : 0;
            if (room <= 0) {
                hold("The raw line journal " + m_journal->Path() + " is full (" + QString::number(m_journal->Limit())
                     + " bytes): the wire text waits in the port until stories leave it");
                return;
            }
        }
        const int fd = m_fd;
        const RawLineJournal::LineRead read = m_journal->AppendRead(
            [fd](char *into, qint64 size) { return qint64(::read(fd, into, size_t(size))); }, room);
        if (read.noRoom) {
            hold(read.error + " - the wire text waits in the port until it can be");
            return;
        }
        if (read.got < 0 && read.readErrno == EINTR) {
            --reads;
            continue;
        }
        if (read.got < 0 && (read.readErrno == EAGAIN || read.readErrno == EWOULDBLOCK))
            break;
        if (read.got < 0) {
            giveUp(m_port, QString::fromLocal8Bit(std::strerror(read.readErrno)));
            return;
        }
        // A terminal with nothing to read reads nothing; one the system said could be read has ended.
        if (read.got == 0) {
            if (signalled && reads == 0) {
                giveUp(m_port, qobject_cast<QTcpSocket *>(m_port) ? QStringLiteral("the connection was closed")
                                                                    : QStringLiteral("the device reached its end"));
                return;
            }
            break;
        }
        // Written into room reserved for it, so only a failing disk refuses it: kept until it can be written.
        if (!read.unwritten.isEmpty()) {
            m_unwritten = read.unwritten;
            hold(read.error + " - the wire text waits in the port until it can be");
            return;
        }
        appended();
        if (read.got < room)
            break;
    }
    if (m_notifier)
        m_notifier->setEnabled(true);
    if (m_holding) {
        m_holding = false;
        QMetaObject::invokeMethod(this, [this] { emit Flowing(); }, Qt::QueuedConnection);
    }
}

// What was read before the journal could take it, first: the order of the line is kept.
bool WireLineReader::appendUnwritten()
{
    // A socket that Qt read before it came here: what it holds, without asking Qt to read more.
    if (m_unwritten.isEmpty() && m_port && m_port->bytesAvailable() > 0) {
        m_unwritten = m_port->read(m_port->bytesAvailable());
        quietQtReads();
    }
    if (m_unwritten.isEmpty())
        return true;
    QString error;
    if (!m_journal->Append(m_unwritten, &error)) {
        hold(error + " - the wire text waits in the port until it can be");
        return false;
    }
    m_unwritten.clear();
    appended();
    return true;
}

void WireLineReader::hold(const QString &reason)
{
    // The descriptor is left alone meanwhile: the system, and behind it the peer, keep the line's bytes.
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_retryTimer->start();
    if (m_holding)
        return;
    m_holding = true;
    QMetaObject::invokeMethod(this, [this, reason] { emit Held(reason); }, Qt::QueuedConnection);
}

void WireLineReader::appended()
{
    // Synced in groups: a power cut loses at most one group, and a burst costs no sync a read.
    if (m_journal->UnsyncedBytes() >= RawLineJournal::kSyncBytes) {
        m_syncTimer->stop();
        syncGroup();
    } else if (!m_syncTimer->isActive()) {
        m_syncTimer->start();
    }
}

// The owner hears of a group once it is on disk, not of every read: a line at its rate wakes it a few
// times a second, each time with whatever stories the group ended.
void WireLineReader::syncGroup()
{
    if (!m_journal)
        return;
    m_journal->Sync();
    const std::lock_guard lock(m_mutex);
    if (!m_announced) {
        m_announced = true;
        QMetaObject::invokeMethod(this, [this] { emit BytesArrived(); }, Qt::QueuedConnection);
    }
}

QByteArray WireLineReader::Take()
{
    QByteArray taken;
    bool resume = false;
    {
        const std::lock_guard lock(m_mutex);
        taken.swap(m_pending);
        m_announced = false;
        resume = m_stopped;
        m_stopped = false;
    }
    if (resume)
        QMetaObject::invokeMethod(m_context.get(), [this] { readPort(); }, Qt::QueuedConnection);
    return taken;
}

qint64 WireLineReader::Write(const QByteArray &bytes)
{
    qint64 written = -1;
    runOnReader([&] {
        if (m_port)
            written = m_port->write(bytes);
    });
    return written;
}
