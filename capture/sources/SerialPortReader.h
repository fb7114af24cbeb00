#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QIODevice;
class QTcpSocket;

// One wire port, a serial port or a connected TCP socket, read on a thread of its own: the port is read at
// line speed whatever the owner's thread is doing (a filing that waits for a busy news database, a box),
// so a pseudo-terminal's writer or a TCP peer is never blocked and a line without handshake never
// overruns. What was read waits here for the owner, who takes it with Take(); only past kPendingLimit
// unread bytes does the reader stop, and the port (and behind it the system and the peer) then keeps its
// bytes. Open, Adopt, Close and Write run on the reader's thread and return once it has done them.
class SerialPortReader : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QString device;
        qint32 baudRate = 9600;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
        QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
    };

    explicit SerialPortReader(QObject *parent = nullptr);
    ~SerialPortReader() override;

    // False (the reason in error) when the device cannot be opened with the settings.
    bool Open(const Settings &settings, QString *error);
    // Takes over a connected TCP socket that lives on the caller's thread (its parent is dropped) and
    // reads it from now on; what it had read already is taken first. A peer that closes or breaks the
    // connection is reported by Failed, as a device that goes away is.
    void Adopt(QTcpSocket *socket);
    void Close();
    bool IsOpen() const { return m_open; }
    // Everything read since the last Take, in the order it came.
    QByteArray Take();
    // The bytes handed to the port; -1 when it is not open.
    qint64 Write(const QByteArray &bytes);

    // Bytes read and not taken past which the reader leaves the rest in the port.
    static constexpr qsizetype kPendingLimit = 16 * 1024 * 1024;
    // What the port itself may hold while the reader waits.
    static constexpr qint64 kPortBufferBytes = 64 * 1024;

signals:
    // Bytes wait to be taken: raised once until the next Take, on the owner's thread.
    void BytesArrived();
    // The device or the connection went away or failed; raised once, on the owner's thread, after what
    // came before it.
    void Failed(const QString &reason);

private:
    // On the reader's thread.
    void readPort();
    // Starts reading the port, which now lives on the reader's thread.
    void startReading(QIODevice *port);
    // Gives the port up for good, after reading what it still holds; nothing for a port given up already.
    void portFailed(QIODevice *port, const QString &reason);
    void runOnReader(const std::function<void()> &work);

    QThread m_thread;
    // Lives on the reader's thread; the port is its child.
    std::unique_ptr<QObject> m_context;
    QIODevice *m_port = nullptr;
    std::atomic<bool> m_open = false;
    std::mutex m_mutex;
    QByteArray m_pending;
    bool m_announced = false;
    bool m_stopped = false;
};
