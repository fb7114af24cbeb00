// A wire source of the capture program, run without any window, opens its capture port on a
// pseudo-terminal and on a loopback TCP peer, serves what it receives on its bounce port (the machine's
// bounce base + the source number: a free one here), and re-feeds it on an RS232 bounce port.
#include <gtest/gtest.h>

#include "tests/newsdb/NewsDbTestSupport.h"
#include "tests/capture/CaptureProgramRun.h"
#include "../HeadlessSources.h"
#include "../WireTestPeers.h"

#include "capture/config/CaptureRegistryKey.h"
#include "capture/sources/wire/uComm3.h"

#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

using namespace capturetest;
using newsdbtest::InputBoxAnswerer;

namespace {

const QByteArray kWireText = "ZCZC\r\nFLOOD WARNING FOR THE RIVER VALLEY\r\nNNNN\r\n";

// The far end of a feed, as the wire service's side of it: a pseudo-terminal or a TCP peer on loopback.
class FeedPeer
{
public:
    virtual ~FeedPeer() = default;
    // The address the slot file names, and the one the text caption shows.
    virtual QString captureAddress() const = 0;
    virtual bool send(const QByteArray &bytes) = 0;
};

class TerminalPeer : public FeedPeer
{
public:
    TerminalPeer()
        : m_pair("capture")
    {
        m_port.setPortName(m_pair.farEnd);
    }
    bool open() { return m_pair.make() && m_port.open(QIODevice::ReadWrite); }
    QString captureAddress() const override { return m_pair.nearEnd; }
    bool send(const QByteArray &bytes) override { return m_port.write(bytes) == bytes.size() && m_port.flush(); }

private:
    TerminalPair m_pair;
    QSerialPort m_port;
};

class NetworkPeer : public FeedPeer
{
public:
    NetworkPeer() { m_server.listen(QHostAddress::LocalHost, 0); }
    bool ready() const { return m_server.isListening(); }
    QString captureAddress() const override { return "127.0.0.1:" + QString::number(m_server.serverPort()); }
    bool send(const QByteArray &bytes) override
    {
        if (!m_client && !waitFor([this] { return m_server.hasPendingConnections(); }))
            return false;
        if (!m_client)
            m_client = m_server.nextPendingConnection();
        return m_client->write(bytes) == bytes.size();
    }

private:
    QTcpServer m_server;
    QTcpSocket *m_client = nullptr;   // the server's child
};

// Reads from the device until it has received the bytes or the time is up.
QByteArray receive(QIODevice &device, qsizetype size)
{
    QByteArray received;
    waitFor([&] {
        received += device.readAll();
        return received.size() >= size;
    });
    return received;
}

} // namespace

TEST(WirePorts, CapturePortOnATerminalAndOnANetworkPeerServesItsBouncePort)
{
    struct Case
    {
        const char *what;
        bool network;
        bool serialBounce;   // the text is fed out again on a second terminal
        QString comNumber;   // the slot names the terminal by a COM number that a machine setting maps
    };
    const Case cases[] = {
        {"pseudo-terminal", false, false, {}},
        {"loopback TCP peer", true, false, {}},
        {"pseudo-terminal with an RS232 bounce port", false, true, {}},
        {"pseudo-terminal as COM 3", false, false, "3"},
    };
    InputBoxAnswerer answerer;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<FeedPeer> peer;
        if (c.network) {
            auto network = std::make_unique<NetworkPeer>();
            ASSERT_TRUE(network->ready());
            peer = std::move(network);
        } else {
            auto terminal = std::make_unique<TerminalPeer>();
            ASSERT_TRUE(terminal->open());
            peer = std::move(terminal);
        }
        std::unique_ptr<TerminalPair> refeed;
        QSerialPort refeedEnd;
        if (c.serialBounce) {
            refeed = std::make_unique<TerminalPair>("bounce");
            ASSERT_TRUE(refeed->make());
            refeedEnd.setPortName(refeed->farEnd);
            ASSERT_TRUE(refeedEnd.open(QIODevice::ReadOnly));
        }
        QString address = peer->captureAddress();
        QString caption = "Serial : Using " + address;
        if (!c.comNumber.isEmpty()) {
            platform::Registry::writeText(platform::Hive::Machine, "SOFTWARE\\Quensor\\Capture\\ComPorts",
                                          "COM" + c.comNumber, address);
            address = c.comNumber;
            caption = "Serial : Using Com Port " + address;
        }
        writeSourceSlot(1, wireSource, address, refeed ? refeed->nearEnd : QString());
        const quint16 bouncePort = moveBouncePort();
        ASSERT_NE(bouncePort, 0);

        HeadlessSources program;
        cSourceRunner *source = startedSource(program);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->Status().Lamp(), cSourceRunner::ledGreen);
        EXPECT_EQ(source->Status().LampText(), "Running OK");
        EXPECT_EQ(source->Status().TextCaption(), caption);
        EXPECT_TRUE(source->Wire().CapturePort().IsOpen());
        EXPECT_EQ(source->Wire().CapturePort().IsNetworkAddress(), c.network);
        ASSERT_TRUE(source->Wire().CapturePort().IsBouncing());
        EXPECT_EQ(source->Wire().BouncePort().IsOpen(), c.serialBounce);

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, bouncePort);
        ASSERT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
        // The bounce takes the client in from the event loop; the feed speaks once it has.
        ASSERT_TRUE(waitFor([&] { return source->Wire().CapturePort().NetworkBounceClients() == 1; }));
        ASSERT_TRUE(peer->send(kWireText));
        EXPECT_EQ(receive(client, kWireText.size()), kWireText);
        if (c.serialBounce) {
            EXPECT_EQ(receive(refeedEnd, kWireText.size()), kWireText);
        }

        ASSERT_TRUE(program.stop());
        // The ports went with the program: the bounce port takes no one any more.
        EXPECT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, bouncePort);
        EXPECT_FALSE(late.waitForConnected(2000));
    }
}
