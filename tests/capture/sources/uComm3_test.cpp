// The port control on its own: which addresses open a serial port and which a TCP connection, and where
// the network bounce listens.
#include <gtest/gtest.h>

#include "capture/sources/uComm3.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

using platform::Hive;
using platform::Registry;

namespace {

const QString kCaptureKey = "SOFTWARE\\Quensor\\Capture";

// A port nobody listens on at the moment.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool connects(const QHostAddress &address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    return socket.waitForConnected(3000);
}

} // namespace

TEST(uComm3Address, DeviceNumberOrHostAndPortDecideTheKind)
{
    Registry::writeText(Hive::Machine, kCaptureKey + "\\ComPorts", "COM7", "/dev/ttyUSB3");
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
            Registry::deleteValue(Hive::Machine, kCaptureKey, "BounceListenAddress");
        else
            Registry::writeText(Hive::Machine, kCaptureKey, "BounceListenAddress", c.setting);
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

TEST(uComm3Network, APeerThatNeverAnswersEndsTheOpenAtTheConnectTimeOut)
{
    // A listener whose queue is full and that takes no one in: the next connection is never answered.
    QTcpServer silent;
    silent.setListenBacklogSize(0);
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    silent.pauseAccepting();
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, silent.serverPort());
    ASSERT_TRUE(filler.waitForConnected(3000));

    Registry::writeNumber(Hive::Machine, kCaptureKey, "ConnectTimeoutMs", 300);
    uComm3 port;
    port.SetAddress("127.0.0.1:" + QString::number(silent.serverPort()));
    port.Open();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastError(), "connect time-out");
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
    ASSERT_TRUE(port.IsOpen());
    ASSERT_TRUE(peer.hasPendingConnections() || peer.waitForNewConnection(3000));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.IsReopening());
    QCoreApplication::processEvents();
    EXPECT_EQ(lost, 0);
}
