/*
 * Works a serial port on a thread of its own and passes its bytes to the owner through a buffer
 * guarded by a mutex. Opening, closing and writing run on the reader thread while the caller
 * waits; reading is driven by the port's signals. BytesArrived is posted once for a filled buffer,
 * and Take empties it and allows the next signal.
 */
#include "capture/sources/SerialPortReader.h"

#include <QMetaObject>

SerialPortReader::SerialPortReader(QObject *parent)
    : QObject(parent)
    , m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("serial port reader"));
    // Work invoked on this object runs on the reader thread. It has no parent, since Qt does not
    // move an object that has one.
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

SerialPortReader::~SerialPortReader()
{
    // Close needs the reader's event loop, so it comes before quit; after quit its blocking call
    // would wait for ever.
    Close();
    m_thread.quit();
    m_thread.wait();
}

void SerialPortReader::runOnReader(const std::function<void()> &work)
{
    // Blocks until work has run, which lets callers capture their locals by reference. Called from
    // the reader thread itself, it would deadlock.
    QMetaObject::invokeMethod(m_context.get(), work, Qt::BlockingQueuedConnection);
}

bool SerialPortReader::Open(const Settings &settings, QString *error)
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
        QObject::connect(port, &QSerialPort::readyRead, m_context.get(), [this] { readPort(); });
        QObject::connect(port, &QSerialPort::errorOccurred, m_context.get(), [this, port](QSerialPort::SerialPortError failure) {
            // A device that went away, or a read that finds nothing where the system said there was
            // something (end of file), only ever fails again: the port is given up.
            if (port != m_port || (failure != QSerialPort::ResourceError && failure != QSerialPort::ReadError))
                return;
            const QString reason = port->errorString();
            // Fetches what the port still holds; this must come before m_port is cleared, as
            // readPort does nothing without it.
            readPort();
            m_port = nullptr;
            m_open = false;
            port->disconnect(m_context.get());
            port->close();
            // The port is still emitting the signal handled here, so its deletion waits for the
            // event loop.
            port->deleteLater();
            QMetaObject::invokeMethod(this, [this, reason] { emit Failed(reason); }, Qt::QueuedConnection);
        });
        {
            // Bytes and flags left from an earlier port are cleared before the new one can
            // deliver, or its first bytes might go unannounced.
            const std::lock_guard lock(m_mutex);
            m_pending.clear();
            m_announced = false;
            m_stopped = false;
        }
        m_port = port;
        m_open = true;
        opened = true;
    });
    return opened;
}

void SerialPortReader::Close()
{
    runOnReader([this] {
        if (!m_port)
            return;
        m_port->disconnect(m_context.get());
        m_port->close();
        delete m_port;
        m_port = nullptr;
        m_open = false;
    });
}

void SerialPortReader::readPort()
{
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
    // No new readyRead is certain for bytes already waiting in the port, so Take is told to start
    // the reading again.
    if (m_port->bytesAvailable() > 0)
        m_stopped = true;
    if (!m_announced && !m_pending.isEmpty()) {
        m_announced = true;
        QMetaObject::invokeMethod(this, [this] { emit BytesArrived(); }, Qt::QueuedConnection);
    }
}

QByteArray SerialPortReader::Take()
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
    // Queued because the port may be read only on its own thread; that read announces its bytes
    // with a new signal.
    if (resume)
        QMetaObject::invokeMethod(m_context.get(), [this] { readPort(); }, Qt::QueuedConnection);
    return taken;
}

qint64 SerialPortReader::Write(const QByteArray &bytes)
{
    qint64 written = -1;
    runOnReader([&] {
        // Without an open port the result stays -1. Otherwise it is the count the port accepted,
        // which may still be waiting to be sent.
        if (m_port)
            written = m_port->write(bytes);
    });
    return written;
}
