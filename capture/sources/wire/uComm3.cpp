#include "capture/sources/wire/uComm3.h"

#include "capture/sources/wire/RawLineJournal.h"
#include "capture/sources/wire/WireLineReader.h"

#include <limits>

#include "common/DebugLog.h"
#include "platform/registry/Registry.h"
#include "platform/text/AnsiText.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

using platform::Hive;
using platform::Registry;

namespace {

const QString kCaptureKey = QStringLiteral("SOFTWARE\\Quensor\\Capture");

QSerialPort::Parity parityOf(const QString &letter)
{
    const QString l = letter.trimmed().toLower();
    if (l == QLatin1String("e"))
        return QSerialPort::EvenParity;
    if (l == QLatin1String("o"))
        return QSerialPort::OddParity;
    if (l == QLatin1String("m"))
        return QSerialPort::MarkParity;
    if (l == QLatin1String("s"))
        return QSerialPort::SpaceParity;
    return QSerialPort::NoParity;
}

// "host:port" (or "[v6]:port"); the port must be a number from 1 to 65535.
bool splitHostPort(const QString &address, QString &host, quint16 &port)
{
    static const QRegularExpression pattern(QStringLiteral("^\\[?([^\\[\\]]+?)\\]?:(\\d{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(address);
    if (!match.hasMatch())
        return false;
    const uint number = match.captured(2).toUInt();
    if (number < 1 || number > 65535)
        return false;
    host = match.captured(1);
    port = quint16(number);
    return true;
}

} // namespace

bool uComm3::IsValidSettings(const QString &settings)
{
    const QStringList parts = settings.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    bool ok = false;
    const qlonglong baud = parts.at(0).trimmed().toLongLong(&ok);
    if (!ok || baud <= 0 || baud > std::numeric_limits<qint32>::max())
        return false;
    const QString parity = parts.at(1).trimmed().toUpper();
    if (parity.size() != 1 || !QStringLiteral("NEOMS").contains(parity))
        return false;
    const int dataBits = parts.at(2).trimmed().toInt(&ok);
    if (!ok || dataBits < 4 || dataBits > 8)
        return false;
    const QString stop = parts.at(3).trimmed();
    return stop == QLatin1String("1") || stop == QLatin1String("1.5") || stop == QLatin1String("2");
}

uComm3::uComm3(QObject *parent)
    : QObject(parent)
{
    m_reopen.setSingleShot(true);
    connect(&m_reopen, &QTimer::timeout, this, &uComm3::tryReopen);
    m_connectDeadline.setSingleShot(true);
    connect(&m_connectDeadline, &QTimer::timeout, this, &uComm3::connectFailed);
}

uComm3::~uComm3()
{
    Close();
}

bool uComm3::IsNetworkAddress() const
{
    QString host;
    quint16 port = 0;
    return !m_address.startsWith(QLatin1Char('/')) && splitHostPort(m_address, host, port);
}

QString uComm3::SerialDevice() const
{
    if (m_address.startsWith(QLatin1Char('/')))
        return m_address;
    // "COM3" and "COM 3" name the same port as "3".
    QString comNumber = m_address;
    if (comNumber.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        comNumber = comNumber.mid(3).trimmed();
    bool isNumber = false;
    const int number = comNumber.toInt(&isNumber);
    if (!isNumber || number < 1)
        return {};
    const QString name = QStringLiteral("COM") + QString::number(number);
    return Registry::readText(Hive::Machine, kCaptureKey + QStringLiteral("\\ComPorts"), name,
                              QStringLiteral("/dev/ttyS") + QString::number(number - 1));
}

void uComm3::SetJournal(std::shared_ptr<RawLineJournal> journal)
{
    m_journal = std::move(journal);
    m_replayUntil = m_journal ? m_journal->EndOffset() : 0;
}

void uComm3::Open()
{
    Close();
    m_lastError.clear();
    // What the journal kept from before goes first, port or no port.
    ReplayJournal();
    if (IsNetworkAddress()) {
        m_openPending = true;
        startConnect();
        return;
    }
    if (!openSerial())
        openFailed();
}

// A port that is not there yet (a device plugged in later, a peer that starts later) is looked for again,
// as one that went away is.
void uComm3::openFailed()
{
    WriteDebugLog("Port " + m_address + " not opened: " + m_lastError + " - tried again every "
                      + QString::number(firstReopenMs() / 1000.0) + " to " + QString::number(kLastReopenMs / 1000)
                      + " seconds",
                  dbmNormal);
    m_reopening = true;
    m_reopenDelayMs = firstReopenMs();
    scheduleReopen();
}

void uComm3::ReplayJournal()
{
    if (m_journal && m_journal->HasUnread())
        m_journalSteps.post([this] { deliver(false); });
}

bool uComm3::openSerial()
{
    const QString device = SerialDevice();
    if (device.isEmpty()) {
        m_lastError = QStringLiteral("not a serial device path (such as /dev/ttyUSB0), COMn or host:port");
        return false;
    }
    WireLineReader::SerialSettings port;
    port.device = device;
    const QStringList parts = m_settings.split(QLatin1Char(','));
    bool ok = false;
    const int speed = parts.value(0).trimmed().toInt(&ok);
    port.baudRate = ok && speed > 0 ? speed : 9600;
    port.parity = parityOf(parts.value(1, QStringLiteral("n")));
    const int bits = parts.value(2, QStringLiteral("8")).trimmed().toInt();
    port.dataBits = bits >= 5 && bits <= 8 ? QSerialPort::DataBits(bits) : QSerialPort::Data8;
    const QString stop = parts.value(3, QStringLiteral("1")).trimmed();
    port.stopBits = stop == QLatin1String("2")     ? QSerialPort::TwoStop
                    : stop == QLatin1String("1.5") ? QSerialPort::OneAndHalfStop
                                                   : QSerialPort::OneStop;
    port.flowControl = m_handshaking == 1   ? QSerialPort::SoftwareControl
                       : m_handshaking >= 2 ? QSerialPort::HardwareControl
                                            : QSerialPort::NoFlowControl;
    auto *reader = new WireLineReader(this);
    reader->UseJournal(m_journal);
    if (!reader->Open(port, &m_lastError)) {
        delete reader;
        return false;
    }
    attachReader(reader);
    return true;
}

void uComm3::attachReader(WireLineReader *reader)
{
    connect(reader, &WireLineReader::BytesArrived, this, &uComm3::onReadyRead);
    // What came before the end is handed over first (portLost does).
    connect(reader, &WireLineReader::Failed, this, &uComm3::portLost);
    connect(reader, &WireLineReader::Held, this, &uComm3::LineHeld);
    connect(reader, &WireLineReader::Flowing, this, &uComm3::LineFlowing);
    m_readBytes.clear();
    m_reader = reader;
}

// A connection is waited for from the event loop, never inside a loop of its own: every other port, a
// close and a settings save go on meanwhile, and Close ends the attempt.
void uComm3::startConnect()
{
    QString host;
    quint16 port = 0;
    splitHostPort(m_address, host, port);
    const qint64 timeout = std::clamp<qint64>(
        Registry::readNumber(Hive::Machine, kCaptureKey, QStringLiteral("ConnectTimeoutMs"), 5000), 100, 60000);
    auto *socket = new QTcpSocket(this);
    m_connecting = socket;
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (socket == m_connecting)
            connectMade();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        if (socket == m_connecting)
            connectFailed();
    });
    m_connectDeadline.start(int(timeout));
    socket->connectToHost(host, port);
}

void uComm3::connectMade()
{
    m_connectDeadline.stop();
    QTcpSocket *socket = m_connecting.data();
    disconnect(socket, nullptr, this, nullptr);
    m_connecting = nullptr;
    adoptSocket(socket);
    m_lastError.clear();
    if (m_reopening) {
        m_reopening = false;
        emit PortBack();
        return;
    }
    tellOpenFinished();
}

// The connect time-out, or the connection's own error.
void uComm3::connectFailed()
{
    QTcpSocket *socket = m_connecting.data();
    if (!socket)
        return;
    m_connectDeadline.stop();
    m_lastError = socket->error() == QAbstractSocket::UnknownSocketError ? QStringLiteral("connect time-out")
                                                                         : socket->errorString();
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
    m_connecting = nullptr;
    if (m_reopening) {
        WriteDebugLog("Port " + m_address + " not reopened yet: " + m_lastError, dbmMax);
        scheduleReopen();
        return;
    }
    openFailed();
    tellOpenFinished();
}

// From the event loop, so that the owner's handler (which may show a box) never runs inside Open or inside
// the socket's own signal; a Close meanwhile cancels it.
void uComm3::tellOpenFinished()
{
    m_openSteps.post([this] {
        if (!m_openPending)
            return;
        m_openPending = false;
        emit OpenFinished();
    });
}

// The connection made is read on a thread of its own from now on, as a serial port is, so a busy
// user-interface thread never stalls its peer.
void uComm3::adoptSocket(QTcpSocket *socket)
{
    auto *reader = new WireLineReader(this);
    reader->UseJournal(m_journal);
    reader->Adopt(socket);
    attachReader(reader);
}

bool uComm3::IsOpen() const
{
    return m_reader && m_reader->IsOpen();
}

void uComm3::Close()
{
    m_openSteps.stop();
    m_journalSteps.stop();
    m_openPending = false;
    m_reopen.stop();
    m_connectDeadline.stop();
    m_reopening = false;
    m_reopenDelayMs = firstReopenMs();
    // A close asked for is no loss: the devices are cut off before they close, so an abort's own
    // "disconnected" reports nothing, schedules no reopen and never reaches an owner going away.
    if (m_connecting) {
        disconnect(m_connecting, nullptr, this, nullptr);
        m_connecting->abort();
        m_connecting->deleteLater();
        m_connecting = nullptr;
    }
    closeDevice();
    stopBounce();
}

void uComm3::onReadyRead()
{
    deliver(false);
}

void uComm3::deliver(bool evenWhenHeld)
{
    // Everything the port holds, in pieces: a handler that holds the port stops the loop.
    const QPointer<uComm3> alive(this);
    // Taken only when it can be handed over: while held, the bytes wait in the journal or the reader,
    // which are bounded.
    if (m_reader && (evenWhenHeld || !m_readHeld))
        m_readBytes += m_reader->Take();
    while (alive && (evenWhenHeld || !m_readHeld)) {
        QByteArray bytes;
        qsizetype replayed = 0;
        if (m_journal) {
            // Read back a chunk at a time: what is not handed over yet stays on disk.
            const qint64 at = m_journal->ReadOffset();
            bytes = m_journal->Read(kReadBufferBytes);
            replayed = qsizetype(std::clamp<qint64>(m_replayUntil - at, 0, bytes.size()));
        } else {
            bytes = m_readBytes.left(kReadBufferBytes);
            m_readBytes.remove(0, bytes.size());
        }
        if (bytes.isEmpty())
            return;
        // The bounce serves what is received from now on: the journal's rest went out when it came.
        for (const QPointer<QTcpSocket> &client : std::as_const(m_bounceClients)) {
            if (client && client->state() == QAbstractSocket::ConnectedState && replayed < bytes.size())
                client->write(bytes.mid(replayed));
        }
        m_replayed = replayed;
        emit DataReceived(platform::fromAnsi(bytes));
        if (alive)
            m_replayed = 0;
    }
}

void uComm3::SetReadHeld(bool held)
{
    m_readHeld = held;
    if (!held)
        deliver(false);
}

bool uComm3::LineBytesWaiting() const
{
    if (m_reader && m_reader->IsHolding())
        return true;
    return m_journal && (m_journal->IsFull() || m_journal->HasUnread());
}

void uComm3::Drain()
{
    // What the port read already; what the system still holds was never received, and a peer that never
    // stops cannot keep the close waiting. A journal keeps what it holds for the next start.
    if (m_journal)
        return;
    m_readHeld = false;
    deliver(true);
}

void uComm3::closeDevice()
{
    if (m_reader) {
        // May be called from the reader's own signal: its queued calls to this object go with it.
        disconnect(m_reader, nullptr, this, nullptr);
        m_reader->Close();
        m_reader->deleteLater();
        m_reader = nullptr;
        m_readBytes.clear();
    }
}

void uComm3::portLost(const QString &reason)
{
    if (m_reopening)
        return;
    // What came before the end is still handed over (with a journal, as the capture takes it).
    deliver(!m_journal);
    m_lastError = reason;
    closeDevice();
    m_reopening = true;
    m_reopenDelayMs = firstReopenMs();
    WriteDebugLog("Port " + m_address + " lost: " + reason, dbmNormal);
    emit PortLost(reason);
    scheduleReopen();
}

int uComm3::firstReopenMs()
{
    return int(std::clamp<qint64>(
        Registry::readNumber(Hive::Machine, kCaptureKey, QStringLiteral("FirstReopenMs"), kFirstReopenMs), 50, kLastReopenMs));
}

void uComm3::scheduleReopen()
{
    if (!m_reopening)
        return;
    m_reopen.start(m_reopenDelayMs);
    m_reopenDelayMs = std::min(m_reopenDelayMs * 2, kLastReopenMs);
}

void uComm3::tryReopen()
{
    if (!m_reopening)
        return;
    if (!IsNetworkAddress()) {
        if (!openSerial()) {
            WriteDebugLog("Port " + m_address + " not reopened yet: " + m_lastError, dbmMax);
            scheduleReopen();
            return;
        }
        m_reopening = false;
        m_lastError.clear();
        emit PortBack();
        return;
    }
    startConnect();
}

bool uComm3::StartNetworkBounce()
{
    stopBounce();
    if (m_bouncePort == 0)
        return false;
    const QString listen = Registry::readText(Hive::Machine, kCaptureKey, QStringLiteral("BounceListenAddress"),
                                              QStringLiteral("127.0.0.1"));
    QHostAddress address;
    if (!address.setAddress(listen)) {
        m_lastError = "not an address to listen on: " + listen;
        WriteDebugLog("Bounce port " + QString::number(m_bouncePort) + " not opened: " + m_lastError, dbmNormal);
        return false;
    }
    auto *server = new QTcpServer(this);
    if (!server->listen(address, m_bouncePort)) {
        m_lastError = server->errorString();
        WriteDebugLog("Bounce port " + QString::number(m_bouncePort) + " not opened: " + m_lastError, dbmNormal);
        delete server;
        return false;
    }
    connect(server, &QTcpServer::newConnection, this, [this, server] {
        while (QTcpSocket *client = server->nextPendingConnection()) {
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            // The bounce only serves: whatever a client sends is dropped.
            connect(client, &QTcpSocket::readyRead, client, [client] { client->readAll(); });
            m_bounceClients.removeAll(nullptr);
            m_bounceClients.append(client);
        }
    });
    m_bounceServer = server;
    return true;
}

bool uComm3::IsBouncing() const
{
    return m_bounceServer && m_bounceServer->isListening();
}

int uComm3::NetworkBounceClients() const
{
    return int(std::count_if(m_bounceClients.cbegin(), m_bounceClients.cend(), [](const QPointer<QTcpSocket> &client) {
        return client && client->state() == QAbstractSocket::ConnectedState;
    }));
}

void uComm3::stopBounce()
{
    for (const QPointer<QTcpSocket> &client : std::as_const(m_bounceClients)) {
        if (client)
            client->abort();
    }
    m_bounceClients.clear();
    if (m_bounceServer) {
        m_bounceServer->close();
        delete m_bounceServer.data();
    }
}

qint64 uComm3::Send(const QString &text)
{
    if (!IsOpen())
        return -1;
    return m_reader->Write(platform::toAnsi(text));
}
