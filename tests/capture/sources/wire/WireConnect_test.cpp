// A wire source of the capture program, run without any window, whose TCP peer is not there yet when it
// starts, or whose connection hangs: the program goes on with its other sources meanwhile, files the
// stories once the peer is there, and a close, a removal or a settings save in the middle of a hanging
// connection ends it for good. The peers run in a process of their own.
#include <gtest/gtest.h>

#include "tests/newsdb/NewsDbTestSupport.h"
#include "tests/capture/CaptureProgramRun.h"
#include "tests/capture/StationEngineTest.h"
#include "../HeadlessSources.h"
#include "ScratchDatabase.h"
#include "../WireTestPeers.h"

#include "capture/sources/wire/uComm3.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>

using namespace capturetest;

namespace {

// The wire service's side on loopback. Late: it listens on the port only once released. Stalled: it
// listens at once with a full queue that takes no one in, so a connection to it hangs, until released.
// Either way it then takes every connection in, says "ACCEPTED" for each, and sends it the stories.
class WirePeer
{
public:
    enum class Kind { Late, Stalled };
    ~WirePeer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool start(Kind kind, const QByteArray &stories)
    {
        const QString script = QStringLiteral(R"(
import socket, sys
kind, port, stories = sys.argv[1], int(sys.argv[2]), bytes.fromhex(sys.argv[3])
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
kept = []
if kind == 'stalled':
    server.bind(('127.0.0.1', 0))
    server.listen(0)
    kept.append(socket.create_connection(server.getsockname()))
    print(server.getsockname()[1], flush=True)
    sys.stdin.readline()
    kept.append(server.accept()[0])
    server.listen(16)
else:
    print(port, flush=True)
    sys.stdin.readline()
    server.bind(('127.0.0.1', port))
    server.listen(4)
print('RELEASED', flush=True)
while True:
    client = server.accept()[0]
    print('ACCEPTED', flush=True)
    client.sendall(stories)
    kept.append(client)
)");
        const quint16 late = kind == Kind::Late ? unusedLoopbackPort() : 0;
        m_process.start("python3", {"-c", script, kind == Kind::Late ? "late" : "stalled", QString::number(late),
                                    QString::fromLatin1(stories.toHex())});
        if (!m_process.waitForStarted(5000) || !waitFor([this] { return m_process.canReadLine(); }))
            return false;
        port = quint16(m_process.readLine().trimmed().toUInt());
        return port != 0;
    }
    QString address() const { return "127.0.0.1:" + QString::number(port); }
    bool release()
    {
        if (m_process.write("go\n") != 3 || !m_process.waitForBytesWritten(5000))
            return false;
        return waitFor([this] { return readLines().contains("RELEASED"); });
    }
    int accepted() { return int(readLines().count("ACCEPTED")); }
    quint16 port = 0;

private:
    QByteArrayList readLines()
    {
        while (m_process.canReadLine())
            m_lines << m_process.readLine().trimmed();
        return m_lines;
    }
    QProcess m_process;
    QByteArrayList m_lines;
};

void setConnectTimeout(int milliseconds)
{
    setPortMilliseconds("ConnectTimeoutMs", milliseconds);
}

class WireConnectTest : public StationEngineTest
{
protected:
    void SetUp() override
    {
        StationEngineTest::SetUp();
        setPortMilliseconds("FirstReopenMs", 200);
    }

    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
};

} // namespace

// Nobody listens when the program starts: the failed open is told as always, the port is tried again,
// and once the peer listens the source runs and files what it sends.
TEST_P(WireConnectTest, APeerThatIsNotThereYetIsConnectedLaterAndItsStoriesFiled)
{
    if (database.isEmpty())
        return;
    WirePeer peer;
    ASSERT_TRUE(peer.start(WirePeer::Kind::Late, wireStory(1) + wireStory(2)));
    const QString address = peer.address();
    writeSourceSlot(1, wireStories, address);
    cSourceRunner *source = startedSource(program);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Status().Lamp(), cSourceRunner::ledRed);
    EXPECT_EQ(source->Status().LampText(), "Serial port could not be opened");
    EXPECT_EQ(source->Status().TextCaption(), "Serial : Problem opening Com Port " + address);
    EXPECT_TRUE(source->Wire().CapturePort().IsReopening());
    EXPECT_FALSE(source->Wire().CapturePort().IsBouncing());
    const QStringList told = {"Couldn't open port " + address + " for data capture"};
    EXPECT_EQ(program.portFailures(source), told);

    ASSERT_TRUE(peer.release());
    ASSERT_TRUE(waitFor([&] { return filedWireStories(database).size() == 2; }, 30000));
    EXPECT_EQ(filedWireStories(database), (QList<int>{1, 2}));
    EXPECT_EQ(peer.accepted(), 1);
    ASSERT_TRUE(waitFor([&] { return source->Status().Lamp() == cSourceRunner::ledGreen; }));
    EXPECT_EQ(source->Status().LampText(), "Running OK");
    EXPECT_EQ(source->Status().TextCaption(), "Serial : Using " + address);
    EXPECT_TRUE(source->Wire().CapturePort().IsBouncing());
    EXPECT_EQ(program.recentCount(source), 2);
    EXPECT_EQ(program.portFailures(source), told);
    const QString log = debugLog();
    EXPECT_EQ(occurrences(log, "Port " + address + " not opened: "), 1);
    EXPECT_EQ(occurrences(log, "Capture port " + address + " reopened"), 1);
    ASSERT_TRUE(program.stop());
}

// While source 1's connection hangs (its time-out a minute away), source 2 files what its terminal brings.
TEST_P(WireConnectTest, AnotherSourceFilesItsStoriesWhileAConnectionHangs)
{
    if (database.isEmpty())
        return;
    WirePeer hanging;
    ASSERT_TRUE(hanging.start(WirePeer::Kind::Stalled, {}));
    TerminalPair pair("other");
    ASSERT_TRUE(pair.make());
    writeProfileSources(2);
    writeSourceSlot(1, wireStories, hanging.address());
    writeSourceSlot(2, wireStories, pair.nearEnd);
    setConnectTimeout(60000);
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.beginSources(false));
    cSourceRunner *waiting = program.source(1);
    cSourceRunner *terminal = program.source(2);
    ASSERT_TRUE(waiting && terminal);
    ASSERT_TRUE(waiting->Wire().CapturePort().IsOpening());
    EXPECT_TRUE(terminal->Wire().CapturePort().IsOpen());

    ASSERT_TRUE(pair.write(wireStory(1) + wireStory(2)));
    ASSERT_TRUE(waitFor([&] { return filedWireStories(database).size() == 2; }, 30000));
    EXPECT_EQ(filedWireStories(database), (QList<int>{1, 2}));
    EXPECT_EQ(program.recentCount(terminal), 2);
    EXPECT_TRUE(waiting->Wire().CapturePort().IsOpening()) << "the stories waited for the connect time-out";
    EXPECT_EQ(program.recentCount(waiting), 0);
    // The program closes with the connection still hanging.
    ASSERT_TRUE(program.stop());
    EXPECT_EQ(hanging.accepted(), 0);
}

INSTANTIATE_ON_ENGINES(WireConnectTest);

// The program closes, the source is removed or its settings are saved while its connection hangs: nothing
// crashes, and once the peer takes connections again only the new settings' connection is made. The
// wait afterwards is long enough for a connection left behind to be made, and for a time-out left running
// to reopen the port. Each a case of its own.
namespace {

struct HangingCase
{
    const char *name;
    Action action;
    int connections;   // made after the peer is released
};

// The case's name, for ctest's listing.
void PrintTo(const HangingCase &row, std::ostream *out)
{
    *out << row.name;
}

const HangingCase kHangingCases[] = {{"AClose", Action::CloseProgram, 0},
                                     {"ARemoval", Action::RemoveSource, 0},
                                     {"ASettingsSave", Action::SaveSettings, 1}};

} // namespace

class WireConnectHanging : public ::testing::TestWithParam<HangingCase>
{
};

TEST_P(WireConnectHanging, EndsTheHangingConnection)
{
    const HangingCase &row = GetParam();
    constexpr int kTimeoutMs = 2000;
    constexpr int kFirstReopenMs = 200;
    WirePeer peer;
    ASSERT_TRUE(peer.start(WirePeer::Kind::Stalled, wireStory(1)));
    writeSourceSlot(1, wireStories, peer.address());
    setConnectTimeout(kTimeoutMs);
    setPortMilliseconds("FirstReopenMs", kFirstReopenMs);
    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
    cSourceRunner *source = startedSource(program, 1, false);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->Wire().CapturePort().IsOpening());

    const QPointer<cSourceRunner> runner(source);
    switch (row.action) {
    case Action::CloseProgram:
        ASSERT_TRUE(program.stop());
        break;
    case Action::RemoveSource:
        ASSERT_TRUE(program.program().CloseSource(1));
        // As the program's own event loop does once the removal has returned to it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(runner) << "the runner outlived its removal";
        break;
    case Action::SaveSettings:
        // As the settings window hands the saved settings to the program.
        program.program().SourceSettingsSaved(1);
        EXPECT_TRUE(source->Wire().CapturePort().IsOpening());
        break;
    }
    ASSERT_TRUE(peer.release());
    QElapsedTimer sinceRelease;
    sinceRelease.start();
    // The connection that is due is waited for, however busy the machine; then the rest of the quiet
    // spell, in which one left behind would show.
    if (row.connections > 0) {
        EXPECT_TRUE(waitFor([&] { return peer.accepted() >= row.connections && program.recentCount(source) == 1; }, 60000));
    }
    const int quietMs = kTimeoutMs + kFirstReopenMs + 2000;
    waitFor([&] { return peer.accepted() > row.connections || sinceRelease.elapsed() >= quietMs; }, quietMs);
    EXPECT_EQ(peer.accepted(), row.connections);
    if (row.action == Action::SaveSettings) {
        EXPECT_EQ(source->Status().LampText(), "Running OK");
        EXPECT_EQ(program.recentCount(source), 1);
    }
    ASSERT_TRUE(program.stop());
}

INSTANTIATE_TEST_SUITE_P(During, WireConnectHanging, ::testing::ValuesIn(kHangingCases),
                         [](const ::testing::TestParamInfo<HangingCase> &info) { return std::string(info.param.name); });
