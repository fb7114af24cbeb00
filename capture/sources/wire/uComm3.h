#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

#include "common/cStepScheduler.h"

class RawLineJournal;
class WireLineReader;

class QTcpServer;
class QTcpSocket;

// The port control of a capture source: one wire feed in or out, on a serial port or a TCP connection,
// and optionally a TCP port on which everything received is served again (the network bounce).
//
// The address decides the kind: a device path ("/dev/ttyUSB0") or a COM number ("3", "COM3") opens a serial port (COM n
// is the device that the machine value "SOFTWARE\Quensor\Capture\ComPorts" "COM<n>" names, by default
// /dev/ttyS<n-1>); "host:port" opens a TCP connection, which must be made within the connect time-out
// (machine value "SOFTWARE\Quensor\Capture" "ConnectTimeoutMs", default 5000). The bounce port listens on
// loopback unless the machine value "SOFTWARE\Quensor\Capture" "BounceListenAddress" names another address.
// Received bytes are ANSI (Windows-1252) text. A serial port, and a TCP connection once it is made, is
// read on a thread of its own (WireLineReader), so it is read at line speed whatever this thread is
// doing; the connecting, the bounce and everything else run on the user-interface thread.
class uComm3 : public QObject
{
    Q_OBJECT
public:
    explicit uComm3(QObject *parent = nullptr);
    ~uComm3() override;

    void SetDebugLevel(int level) { m_debugLevel = level; }
    // "9600,n,8,1": speed, parity (n, e, o, m, s), data bits, stop bits (1, 1.5, 2). Used at the next open.
    void SetSettings(const QString &settings) { m_settings = settings; }
    // True for a settings text that the port takes: "baud,parity,data,stop" with a whole baud rate above 0,
    // parity N, E, O, M or S (either case), 4 to 8 data bits and 1, 1.5 or 2 stop bits.
    static bool IsValidSettings(const QString &settings);
    // 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both (taken as RTS/CTS). Used at the next open.
    void SetHandshaking(qint32 handshaking) { m_handshaking = handshaking; }
    QString Address() const { return m_address; }
    void SetAddress(const QString &address) { m_address = address.trimmed(); }

    // Opens the address (closing what was open, the bounce included). A serial port is open or not when it
    // returns (IsOpen). A TCP connection is only begun: it is made from the event loop within the connect
    // time-out, and IsOpening holds until OpenFinished says that IsOpen tells the result. A port that cannot
    // be opened, serial or TCP, is logged as a port not opened and tried again later as a lost port is
    // (IsReopening), until PortBack. Never blocks.
    void Open();
    bool IsOpen() const;
    bool IsOpening() const { return m_openPending; }
    void Close();
    // What kind of port the address is, and the device a serial address opens ("" for TCP).
    bool IsNetworkAddress() const;
    QString SerialDevice() const;

    // The network bounce: listens on the port (6970 + the source number) and serves every chunk
    // received from then on to every client connected. False when it cannot listen.
    void SetNetworkBouncePort(quint16 port) { m_bouncePort = port; }
    quint16 NetworkBouncePort() const { return m_bouncePort; }
    bool StartNetworkBounce();
    bool IsBouncing() const;
    // The clients connected to the network bounce now.
    int NetworkBounceClients() const;
    // Sends a chunk out of this port; the bytes written, -1 when it is not open.
    qint64 Send(const QString &text);

    QString LastError() const { return m_lastError; }

    // The raw line journal of the capture: every port opened from now on reads into it, and what is handed
    // over is read back from it, from its read offset on (what it holds from before is handed over first,
    // from the event loop after the next Open, whether or not the port opens).
    void SetJournal(std::shared_ptr<RawLineJournal> journal);
    // Hands over what the journal holds from before, from the event loop (Open does it first); with no
    // port at all, for a slot whose port was cleared after a close. Close cancels it.
    void ReplayJournal();
    // During DataReceived: how many characters at the head of the chunk an earlier run of the program
    // received already (the journal's rest, cut again), and so bounced already.
    qsizetype ReplayedLength() const { return m_replayed; }

    // While held, received bytes are not handed over: the port goes on being read into its journal (or its
    // reader, up to WireLineReader::kPendingLimit; past it the rest waits with the port, the system and
    // the peer).
    // Releasing hands over at once what is held: Qt announces no bytes that came while a handler of its
    // own ran.
    void SetReadHeld(bool held);
    // The line's next bytes are kept back from the capture, so a pause in what it hands over is no pause
    // of the line: the reader holds the line (the journal cannot take it), or the journal holds bytes not
    // handed over yet.
    bool LineBytesWaiting() const;
    // Hands over everything the port has read so far (for a close; with a journal the bytes stay there).
    void Drain();
    // The largest chunk of DataReceived.
    static constexpr qint64 kReadBufferBytes = 64 * 1024;

    // A port that Open opened and that goes away (a TCP peer that closes or breaks; a serial device that
    // errors, reads end of file or disappears) is closed at once, so nothing spins on it, reported once by
    // PortLost, and reopened after 5 s (machine value "SOFTWARE\Quensor\Capture" "FirstReopenMs"), then
    // after twice the wait each time up to 60 s, until it opens again (PortBack). Close ends the
    // reopening, and a connection under way, without a signal.
    bool IsReopening() const { return m_reopening; }
    static constexpr int kFirstReopenMs = 5000;
    static constexpr int kLastReopenMs = 60000;

signals:
    // One chunk of received text.
    void DataReceived(const QString &text);
    void PortLost(const QString &reason);
    void PortBack();
    // The TCP connection that Open began was made or not; raised from the event loop, never inside Open.
    void OpenFinished();
    // The journal cannot take the line's bytes now (its bound, a full disk): the port keeps them; and
    // when it takes them again.
    void LineHeld(const QString &reason);
    void LineFlowing();

private:
    void onReadyRead();
    void deliver(bool evenWhenHeld);
    void stopBounce();
    bool openSerial();
    void attachReader(WireLineReader *reader);
    void startConnect();
    void connectMade();
    void connectFailed();
    void openFailed();
    void tellOpenFinished();
    void adoptSocket(QTcpSocket *socket);
    void closeDevice();
    void portLost(const QString &reason);
    static int firstReopenMs();
    void scheduleReopen();
    void tryReopen();

    int m_debugLevel = 0;
    QString m_settings = QStringLiteral("9600,n,8,1");
    qint32 m_handshaking = 0;
    QString m_address;
    // Reads the open port, serial or TCP.
    QPointer<WireLineReader> m_reader;
    // Read from the port and not handed over yet (the owner held the port in between).
    QByteArray m_readBytes;
    QPointer<QTcpServer> m_bounceServer;
    QList<QPointer<QTcpSocket>> m_bounceClients;
    quint16 m_bouncePort = 0;
    QString m_lastError;
    bool m_readHeld = false;
    bool m_reopening = false;
    int m_reopenDelayMs = kFirstReopenMs;
    QTimer m_reopen;
    QTimer m_connectDeadline;
    QPointer<QTcpSocket> m_connecting;
    bool m_openPending = false;
    cStepScheduler m_openSteps;   // the OpenFinished still to be told; a Close cancels it
    std::shared_ptr<RawLineJournal> m_journal;
    qint64 m_replayUntil = 0;   // the journal's end when it was handed over
    qsizetype m_replayed = 0;
    cStepScheduler m_journalSteps;   // what the journal held before the port opened, handed over
};
