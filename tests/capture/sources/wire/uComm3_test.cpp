// The port control on its own: which addresses open a serial port and which a TCP connection, where the
// network bounce listens, and that a connection made is read whatever this thread is doing.
#include <gtest/gtest.h>

#include "tests/capture/CaptureProgramRun.h"

#include "capture/sources/wire/uComm3.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

using capturetest::waitFor;
using platform::Hive;
using platform::Registry;

namespace {

// The port control's own machine values (the COM port names, the bounce's address).
const QString kPortsKey = "SOFTWARE\\Quensor\\Capture";

// A port nobody listens on at the moment.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A loopback listener whose queue is full and that takes no one in: a connection to it is never answered.
struct StalledListener
{
    StalledListener()
    {
        server.setListenBacklogSize(0);
        ready = server.listen(QHostAddress::LocalHost, 0);
        server.pauseAccepting();
        filler.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ready = ready && filler.waitForConnected(3000);
    }
    QString address() const { return "127.0.0.1:" + QString::number(server.serverPort()); }
    QTcpServer server;
    QTcpSocket filler;
    bool ready = false;
};

bool connects(const QHostAddress &address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    return socket.waitForConnected(3000);
}

} // namespace

TEST(uComm3Address, DeviceNumberOrHostAndPortDecideTheKind)
{
    Registry::writeText(Hive::Machine, kPortsKey + "\\ComPorts", "COM7", "/dev/ttyUSB3");
    struct Case
    {
        QString address;
        bool network;
        QString device;   // "" for TCP or for an address that is neither
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", false, "/dev/ttyUSB0"},
        {" 2 ", false, "/dev/ttyS1"},           // COM 2 by default
        {"7", false, "/dev/ttyUSB3"},           // COM 7 as the machine maps it
        {"127.0.0.1:4001", true, ""},
        {"[::1]:4001", true, ""},
        {"wire.example:23", true, ""},
        {"127.0.0.1:70000", false, ""},         // no such port
        {"0", false, ""},
        {"COM1", false, "/dev/ttyS0"},          // COM n spelt out
        {"com 2", false, "/dev/ttyS1"},
        {"COMX", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        uComm3 port;
        port.SetAddress(c.address);
        EXPECT_EQ(port.IsNetworkAddress(), c.network);
        EXPECT_EQ(port.SerialDevice(), c.device);
    }
    uComm3 neither;
    neither.SetAddress("wire feed");
    neither.Open();
    EXPECT_FALSE(neither.IsOpen());
    EXPECT_EQ(neither.LastError(), "not a serial device path (such as /dev/ttyUSB0), COMn or host:port");
}

TEST(uComm3Bounce, ListensOnLoopbackUnlessTheMachineNamesAnotherAddress)
{
    struct Case
    {
        QString setting;   // empty: no machine value
        bool listens;
        bool onIPv4Loopback;
        bool onIPv6Loopback;
    };
    const Case cases[] = {
        {{}, true, true, false},
        {"::1", true, false, true},
        {"0.0.0.0", true, true, false},
        {"not an address", false, false, false},
    };
    QTcpServer ipv6;
    const bool hasIPv6 = ipv6.listen(QHostAddress::LocalHostIPv6, 0);
    ipv6.close();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        if (c.setting == "::1" && !hasIPv6)
            continue;   // a machine without IPv6 loopback
        if (c.setting.isEmpty())
            Registry::deleteValue(Hive::Machine, kPortsKey, "BounceListenAddress");
        else
            Registry::writeText(Hive::Machine, kPortsKey, "BounceListenAddress", c.setting);
        uComm3 port;
        port.SetNetworkBouncePort(freePort());
        EXPECT_EQ(port.StartNetworkBounce(), c.listens);
        EXPECT_EQ(port.IsBouncing(), c.listens);
        EXPECT_EQ(connects(QHostAddress::LocalHost, port.NetworkBouncePort()), c.onIPv4Loopback);
        if (hasIPv6) {
            EXPECT_EQ(connects(QHostAddress::LocalHostIPv6, port.NetworkBouncePort()), c.onIPv6Loopback);
        }
        if (!c.listens) {
            EXPECT_EQ(port.LastError(), "not an address to listen on: " + c.setting);
        }
        port.Close();
        EXPECT_FALSE(port.IsBouncing());
    }
}

// Open only begins a TCP connection; its end is told from the event loop, and one that was not made is
// tried again as a lost port is.
TEST(uComm3Network, AConnectionIsMadeFromTheEventLoopAndOneNotMadeIsTriedAgain)
{
    enum class Peer { Listening, Refusing, Stalled };
    struct Case
    {
        const char *name;
        Peer peer;
        bool opened;
        QString error;   // the start of LastError
    };
    const Case cases[] = {{"a peer that listens", Peer::Listening, true, {}},
                          {"nobody listens", Peer::Refusing, false, "Connection refused"},
                          {"a peer that never answers", Peer::Stalled, false, "connect time-out"}};
    Registry::writeNumber(Hive::Machine, kPortsKey, "ConnectTimeoutMs", 300);
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        QTcpServer listening;
        StalledListener stalled;
        ASSERT_TRUE(stalled.ready);
        QString address = stalled.address();
        if (row.peer == Peer::Listening) {
            ASSERT_TRUE(listening.listen(QHostAddress::LocalHost, 0));
            address = "127.0.0.1:" + QString::number(listening.serverPort());
        } else if (row.peer == Peer::Refusing) {
            address = "127.0.0.1:" + QString::number(freePort());
        }
        uComm3 port;
        int finished = 0;
        QObject::connect(&port, &uComm3::OpenFinished, [&] { ++finished; });
        port.SetAddress(address);
        port.Open();
        EXPECT_TRUE(port.IsOpening());
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(finished, 0) << "told inside Open";
        ASSERT_TRUE(waitFor([&] { return finished > 0; }));
        EXPECT_FALSE(port.IsOpening());
        EXPECT_EQ(port.IsOpen(), row.opened);
        EXPECT_EQ(port.IsReopening(), !row.opened);
        EXPECT_TRUE(port.LastError().startsWith(row.error)) << port.LastError().toStdString();
        port.Close();
        EXPECT_FALSE(port.IsReopening());
        EXPECT_EQ(finished, 1);
    }
    Registry::deleteValue(Hive::Machine, kPortsKey, "ConnectTimeoutMs");
}

// A close, or the port going away, in the middle of a connection that hangs: nothing is told afterwards and
// nothing connects later, when the peer takes connections again. Both ports hang at once, so that one wait
// past the first reopen covers the two.
TEST(uComm3Network, ACloseDuringAHangingConnectionEndsItForGood)
{
    // A reopen left behind would come a fifth of a second after the time-out, well inside the wait.
    constexpr int kReopenMs = 200;
    Registry::writeNumber(Hive::Machine, kPortsKey, "ConnectTimeoutMs", 1000);
    Registry::writeNumber(Hive::Machine, kPortsKey, "FirstReopenMs", kReopenMs);
    struct Hanging
    {
        bool destroyed;
        StalledListener stalled;
        std::unique_ptr<uComm3> port = std::make_unique<uComm3>();
        int told = 0;
        int connections = 0;
    };
    Hanging closed{false}, destroyed{true};
    for (Hanging *row : {&closed, &destroyed}) {
        ASSERT_TRUE(row->stalled.ready);
        for (auto signal : {&uComm3::OpenFinished, &uComm3::PortBack})
            QObject::connect(row->port.get(), signal, [row] { ++row->told; });
        row->port->SetAddress(row->stalled.address());
        row->port->Open();
        ASSERT_TRUE(row->port->IsOpening());
    }
    waitFor([] { return false; }, 200);
    for (Hanging *row : {&closed, &destroyed}) {
        if (row->destroyed)
            row->port.reset();
        else
            row->port->Close();
        // The peer takes everyone in from now on: the filler, and whoever connects after it.
        QObject::connect(&row->stalled.server, &QTcpServer::newConnection, [row] {
            while (row->stalled.server.nextPendingConnection())
                ++row->connections;
        });
        row->stalled.server.resumeAccepting();
    }
    waitFor([] { return false; }, 1000 + kReopenMs + 2000);
    for (Hanging *row : {&closed, &destroyed}) {
        SCOPED_TRACE(row->destroyed ? "the port goes away" : "the port is closed");
        EXPECT_EQ(row->connections, 1) << "only the filler";
        EXPECT_EQ(row->told, 0);
        if (row->port) {
            EXPECT_FALSE(row->port->IsOpening() || row->port->IsOpen() || row->port->IsReopening());
        }
    }
    Registry::deleteValue(Hive::Machine, kPortsKey, "ConnectTimeoutMs");
    Registry::deleteValue(Hive::Machine, kPortsKey, "FirstReopenMs");
}

// A close asked for is no loss: the connection's own "disconnected" reports nothing and starts no reopening,
// so a source that was removed or is being reconfigured never connects again behind its owner's back.
TEST(uComm3Network, AClosedConnectionIsNeitherReportedLostNorReopened)
{
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    uComm3 port;
    int lost = 0;
    QObject::connect(&port, &uComm3::PortLost, [&lost] { ++lost; });
    port.SetAddress("127.0.0.1:" + QString::number(peer.serverPort()));
    port.Open();
    ASSERT_TRUE(waitFor([&] { return port.IsOpen(); }));
    ASSERT_TRUE(peer.hasPendingConnections() || peer.waitForNewConnection(3000));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.IsReopening());
    QCoreApplication::processEvents();
    EXPECT_EQ(lost, 0);
}

// A TCP wire feed is read on a thread of its own, as a serial port is: a peer in another process goes on
// sending while this (the user-interface) thread is held busy, far past what the system's buffers hold
// for a reader that does not read, and everything it sent is handed over whole and in order afterwards.
TEST(uComm3Network, AConnectionIsReadWhileTheUserInterfaceThreadIsBusy)
{
    constexpr int lines = 400000;   // "00000000\r\n" each: 4 MB, a small part of what the reader may hold
    const QString peerScript = QStringLiteral(R"(
import socket, sys
server = socket.socket()
server.bind(('127.0.0.1', 0))
server.listen(1)
print('port', server.getsockname()[1], flush=True)
connection, _ = server.accept()
# A small send buffer of its own, so that what the system holds between the two ends stays small.
connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 32768)
connection.sendall(b''.join(b'%08d\r\n' % i for i in range(int(sys.argv[1]))))
print('sent', flush=True)
sys.stdin.read()
)");
    QProcess peer;
    peer.start("python3", {"-c", peerScript, QString::number(lines)});
    ASSERT_TRUE(peer.waitForStarted(10000));
    // The peer's next line, waited for without the event loop: this thread is busy meanwhile.
    const auto peerSays = [&peer] {
        while (!peer.canReadLine())
            if (!peer.waitForReadyRead(60000))
                return QByteArray();
        return peer.readLine().trimmed();
    };
    const QByteArray listening = peerSays();
    ASSERT_TRUE(listening.startsWith("port ")) << listening.toStdString() << peer.readAllStandardError().toStdString();

    uComm3 port;
    QByteArray received;
    QObject::connect(&port, &uComm3::DataReceived, [&received](const QString &text) { received += text.toLatin1(); });
    port.SetAddress("127.0.0.1:" + QString::fromLatin1(listening.mid(5)));
    port.Open();
    ASSERT_TRUE(waitFor([&] { return port.IsOpen(); }, 30000)) << port.LastError().toStdString();

    EXPECT_EQ(peerSays(), "sent") << "the peer stalled while this thread was busy";
    ASSERT_TRUE(waitFor([&] { return received.size() >= lines * 10; }, 60000)) << received.size();
    QByteArray expected;
    expected.reserve(lines * 10);
    for (int i = 0; i < lines; ++i)
        expected += QByteArray::number(i).rightJustified(8, '0') + "\r\n";
    EXPECT_TRUE(received == expected) << received.size();
    port.Close();
    peer.closeWriteChannel();
    EXPECT_TRUE(peer.waitForFinished(30000));
}
