#include "capture/sources/wire/WireLineReader.h"

#include "capture/sources/wire/RawLineJournal.h"

#include <QMetaObject>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Between tries of a journal that could not take the line's bytes.
constexpr int kRetryMs = 250;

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
        QObject::connect(m_syncTimer, &QTimer::timeout, m_context.get(), [this] {
            if (m_journal)
                m_journal->Sync();
        });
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
        startReading(port);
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
        QObject::connect(socket, &QTcpSocket::errorOccurred, m_context.get(),
                         [this, socket] { portFailed(socket, socket->errorString()); });
        QObject::connect(socket, &QTcpSocket::disconnected, m_context.get(),
                         [this, socket] { portFailed(socket, QStringLiteral("the connection was closed")); });
        startReading(socket);
        // What came, or ended, while it moved over raised its signals before anyone here listened.
        if (socket->state() != QAbstractSocket::ConnectedState)
            portFailed(socket, QStringLiteral("the connection was closed"));
    });
}

void WireLineReader::startReading(QIODevice *port)
{
    QObject::connect(port, &QIODevice::readyRead, m_context.get(), [this] { readPort(); });
    {
        const std::lock_guard lock(m_mutex);
        m_pending.clear();
        m_announced = false;
        m_stopped = false;
    }
    m_port = port;
    m_open = true;
    if (port->bytesAvailable() > 0)
        readPort();
}

void WireLineReader::portFailed(QIODevice *port, const QString &reason)
{
    if (port != m_port)
        return;
    readPort();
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
        readIntoJournal();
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

void WireLineReader::readIntoJournal()
{
    for (;;) {
        if (m_unwritten.isEmpty()) {
            if (!m_port || m_port->bytesAvailable() <= 0)
                break;
            if (m_journal->IsFull()) {
                hold("The raw line journal " + m_journal->Path() + " is full (" + QString::number(m_journal->Limit())
                     + " bytes): the wire text waits in the port until stories leave it");
                return;
            }
            m_unwritten = m_port->read(kPortBufferBytes);
            if (m_unwritten.isEmpty())
                break;
        }
        QString error;
        if (!m_journal->Append(m_unwritten, &error)) {
            hold(error + " - the wire text waits in the port until it can be");
            return;
        }
        m_unwritten.clear();
        appended();
    }
    if (m_holding) {
        m_holding = false;
        QMetaObject::invokeMethod(this, [this] { emit Flowing(); }, Qt::QueuedConnection);
    }
}

void WireLineReader::hold(const QString &reason)
{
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
        m_journal->Sync();
    } else if (!m_syncTimer->isActive()) {
        m_syncTimer->start();
    }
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
