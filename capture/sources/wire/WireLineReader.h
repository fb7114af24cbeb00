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
class QSocketNotifier;
class QTcpSocket;
class QTimer;
class RawLineJournal;

// One wire port, a serial port or a connected TCP socket, read on a thread of its own: the port is read at
// line speed whatever the owner's thread is doing (a filing that waits for a busy news database, a box),
// so a pseudo-terminal's writer or a TCP peer is never blocked and a line without handshake never
// overruns. With a raw line journal (UseJournal), the port's descriptor is read here rather than by Qt,
// whose buffer stays empty: each read takes no more than the room the journal has reserved on disk and is
// appended at once, straight into the journal's pages, and the owner reads the bytes back from the journal;
// it hears of them once their group is synced, not at every read.
// Nothing read waits in memory: at the journal's bound, or while it has no room (a full disk), the
// descriptor is not read at all and the port (and behind it the system and the peer) keeps its bytes, so
// a kill then loses none of a terminal's; a connection, whose bytes the system holds for the program only,
// is read on at the bound into the room the journal has reserved, and keeps a small receive buffer. The
// journal is synced in groups: at most
// RawLineJournal::kSyncIntervalMs after a read, or once kSyncBytes are unsynced, never once a read.
// Without one, what was read waits here for the owner, who takes it with Take(); only past kPendingLimit
// unread bytes does the reader stop. Open, Adopt, Close and Write run on the reader's thread and return
// once it has done them.
class WireLineReader : public QObject
{
    Q_OBJECT
public:
    struct SerialSettings
    {
        QString device;
        qint32 baudRate = 9600;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
        QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
    };

    explicit WireLineReader(QObject *parent = nullptr);
    ~WireLineReader() override;

    // The journal every read goes to from the next Open or Adopt on; shared with whoever reads it back.
    void UseJournal(std::shared_ptr<RawLineJournal> journal);
    // Opens a serial device; false (the reason in error) when it cannot be opened with the settings.
    bool Open(const SerialSettings &settings, QString *error);
    // Takes over a connected TCP socket that lives on the caller's thread (its parent is dropped) and
    // reads it from now on; what it had read already is taken first. A peer that closes or breaks the
    // connection is reported by Failed, as a device that goes away is.
    void Adopt(QTcpSocket *socket);
    void Close();
    bool IsOpen() const { return m_open; }
    // The journal cannot take the line's bytes now: the port keeps them (from Held until Flowing, but
    // known at once).
    bool IsHolding() const { return m_holding; }
    // Everything read since the last Take, in the order it came (nothing with a journal, where it is); the
    // next read is announced again.
    QByteArray Take();
    // The bytes handed to the port; -1 when it is not open.
    qint64 Write(const QByteArray &bytes);

    // Bytes read and not taken past which the reader leaves the rest in the port.
    static constexpr qsizetype kPendingLimit = 16 * 1024 * 1024;
    // Without a journal, what the port itself may hold while the reader waits; with one, the most a read
    // takes (the room reserved for it).
    static constexpr qint64 kPortBufferBytes = 64 * 1024;
    // The system's receive buffer of a connection (it doubles it for its own keeping).
    static constexpr int kSocketReceiveBytes = 16 * 1024;

signals:
    // Bytes wait to be taken: raised once until the next Take, on the owner's thread.
    void BytesArrived();
    // The device or the connection went away or failed; raised once, on the owner's thread, after what
    // came before it.
    void Failed(const QString &reason);
    // The journal cannot take the line's bytes (its bound, or a write that failed): the port keeps them
    // until it can; raised once, on the owner's thread, until Flowing.
    void Held(const QString &reason);
    void Flowing();

private:
    // On the reader's thread.
    void readPort();
    // signalled: the descriptor said it can be read, so a read of nothing is its end.
    void readIntoJournal(bool signalled);
    bool appendUnwritten();
    void hold(const QString &reason);
    void appended();
    void syncGroup();
    // Starts reading the port, which now lives on the reader's thread; fd is its descriptor.
    void startReading(QIODevice *port, int fd);
    // Qt's own reads of the descriptor stop (any read of the device starts them again).
    void quietQtReads();
    // Gives the port up for good, after reading what it still holds; nothing for a port given up already.
    void portFailed(QIODevice *port, const QString &reason);
    // The same without reading it again (its read found the end).
    void giveUp(QIODevice *port, const QString &reason);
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
    std::shared_ptr<RawLineJournal> m_journal;
    // With a journal, on the reader's thread: the port's descriptor and its notifier (disabled while the
    // reader holds).
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    // Read and not written to the journal yet: what Qt's socket read before it came here, or a read whose
    // reserved room the disk still refused. Tried again before the descriptor is read.
    QByteArray m_unwritten;
    QTimer *m_syncTimer = nullptr;
    QTimer *m_retryTimer = nullptr;
    std::atomic<bool> m_holding = false;
};
