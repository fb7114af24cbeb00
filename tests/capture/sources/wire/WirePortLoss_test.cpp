// A wire source of the capture program, run without any window, whose feed goes away and comes back: a
// loopback TCP peer that closes and listens again, a pseudo-terminal whose far end closes and is made
// again, a bounce port that another program holds; and a burst that the program is closed, the source
// removed or its settings saved in the middle of. The peers write from a process or thread of their own.
#include <gtest/gtest.h>
#include "ScriptedPrompter.h"

#include "tests/newsdb/NewsDbTestSupport.h"
#include "tests/capture/CaptureProgramRun.h"
#include "../HeadlessSources.h"
#include "../WireTestPeers.h"

#include "capture/config/CaptureRegistryKey.h"
#include "capture/sources/wire/uComm3.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "EventWait.h"

#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace capturetest;

namespace {

// Waits in the event loop without spinning, so that the process's own CPU time says what the program spent.
bool waitQuietly(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        testsupport::waitEvents(50);
    }
    return true;
}

double cpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int storiesTitled(HeadlessSources &program, const QString &title)
{
    auto rows = program.program().NewsDatabase()->ADOConnection()->query(
        "SELECT COUNT(*) FROM [Stories] WHERE [Title] = ?", {title});
    return rows && !rows->eof() ? rows->value(0).toInt() : -1;
}

// A lost port is tried again after this, not after the product's 5 s, so that a case sees several
// reopens fail and one succeed within a second or two.
constexpr int kFirstReopenMs = 200;

void shortenReopen()
{
    setPortMilliseconds("FirstReopenMs", kFirstReopenMs);
}

// The program started with source 1 capturing the wire on address (its bounce on a free port unless the
// case chose the base); its runner, or null.
cSourceRunner *startWithWireSource(HeadlessSources &program, const QString &address)
{
    writeSourceSlot(1, wireStories, address);
    if (!program.start() || !program.beginSources())
        return nullptr;
    return program.source(1);
}

} // namespace

// The peer sends a story and closes; a second later, after reopens have failed, it listens again and sends
// the next one.
TEST(WirePortLoss, ATcpFeedThatClosesIsReconnectedAndItsNextStoryFiled)
{
    shortenReopen();
    const quint16 port = unusedLoopbackPort();
    ASSERT_NE(port, 0);
    const QString peerScript = R"(
import socket, sys, time
def serve(story, keep):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(('127.0.0.1', int(sys.argv[1])))
    server.listen(1)
    print('LISTENING', flush=True)
    client, _ = server.accept()
    client.sendall(story)
    time.sleep(keep)
    client.close()
    server.close()
serve(b'ZCZC BEFORE THE BREAK\r\nThe first story of the feed, long enough to file.\r\nNNNN\r\n', 1)
time.sleep(1)
serve(b'ZCZC AFTER THE BREAK\r\nThe feed came back and this story is filed.\r\nNNNN\r\n', 120)
)";
    QProcess peer;
    peer.start("python3", {"-c", peerScript, QString::number(port)});
    ASSERT_TRUE(waitFor([&] { return peer.canReadLine(); }, 10000)) << peer.readAllStandardError().toStdString();
    peer.readLine();

    const QString address = "127.0.0.1:" + QString::number(port);
    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
    cSourceRunner *source = startWithWireSource(program, address);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Status().LampText(), "Running OK");
    ASSERT_TRUE(waitFor([&] { return program.recentCount(source) == 1; }, 20000));

    ASSERT_TRUE(waitFor([&] { return source->Status().Lamp() == cSourceRunner::ledRed; }, 20000));
    EXPECT_TRUE(source->Status().LampText().startsWith("Capture port lost: ")) << source->Status().LampText().toStdString();
    ASSERT_TRUE(waitFor([&] { return source->Status().Lamp() == cSourceRunner::ledGreen && program.recentCount(source) == 2; }, 40000));
    EXPECT_EQ(source->Status().LampText(), "Running OK");
    EXPECT_EQ(program.recentTitles(source).count("AFTER THE BREAK"), 1);
    const QString log = debugLog();
    EXPECT_EQ(occurrences(log, "Capture port " + address + " lost: "), 1);
    EXPECT_EQ(occurrences(log, "Capture port " + address + " reopened"), 1);
    ASSERT_TRUE(program.stop());
    peer.kill();
    peer.waitForFinished(5000);
}

// The far end of the terminal goes away: the lamp turns red, the program spends next to no CPU while the
// device is missing, and once the pair is made again the port is reopened and the next story filed.
TEST(WirePortLoss, ATerminalWhoseFarEndClosesIsReopenedWithoutSpinning)
{
    shortenReopen();
    TerminalPair pair("wire");
    ASSERT_TRUE(pair.make());
    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
    cSourceRunner *source = startWithWireSource(program, pair.nearEnd);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->Status().LampText(), "Running OK");
    ASSERT_TRUE(pair.write(wireStory(1)));
    ASSERT_TRUE(waitFor([&] { return program.recentCount(source) == 1; }, 20000));

    pair.close();
    ASSERT_TRUE(waitQuietly([&] { return source->Status().Lamp() == cSourceRunner::ledRed; }, 20000));
    EXPECT_TRUE(source->Status().LampText().startsWith("Capture port lost: ")) << source->Status().LampText().toStdString();
    // Missing for a span of several reopens: a port that spun would spend most of it.
    const double before = cpuSeconds();
    waitQuietly([] { return false; }, 10 * kFirstReopenMs);
    ASSERT_TRUE(pair.make());
    ASSERT_TRUE(waitQuietly([&] { return source->Status().Lamp() == cSourceRunner::ledGreen; }, 40000));
    const double spent = cpuSeconds() - before;
    EXPECT_LT(spent, 0.5) << "CPU seconds while the device was missing";
    EXPECT_EQ(source->Status().LampText(), "Running OK");
    ASSERT_TRUE(pair.write(wireStory(2)));
    ASSERT_TRUE(waitFor([&] { return program.recentCount(source) == 2; }, 20000));
    EXPECT_EQ(occurrences(debugLog(), "Capture port " + pair.nearEnd + " lost: "), 1);
    ASSERT_TRUE(program.stop());
}

// The terminal is not there when the program starts (an adapter plugged in later): the failed open is told
// once, the lamp stays red and the log says it is tried again; once the pair is made the port opens, the
// lamp turns green and the stories written are filed.
TEST(WirePortLoss, ATerminalMissingAtTheStartIsOpenedOnceItIsThereAndItsStoriesFiled)
{
    shortenReopen();
    TerminalPair pair("late");
    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
    cSourceRunner *source = startWithWireSource(program, pair.nearEnd);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->Wire().CapturePort().IsOpen());
    EXPECT_TRUE(source->Wire().CapturePort().IsReopening());
    EXPECT_EQ(source->Status().Lamp(), cSourceRunner::ledRed);
    EXPECT_EQ(source->Status().LampText(), "Serial port could not be opened");
    EXPECT_EQ(program.portFailures(source), QStringList{"Couldn't open port " + pair.nearEnd + " for data capture"});
    EXPECT_EQ(occurrences(debugLog(), "S01-Capture port " + pair.nearEnd + " could not be opened: "), 1);
    // Several tries fail while it is missing, without another box.
    waitQuietly([] { return false; }, 5 * kFirstReopenMs);
    EXPECT_EQ(source->Status().LampText(), "Serial port could not be opened");

    ASSERT_TRUE(pair.make());
    ASSERT_TRUE(waitQuietly([&] { return source->Status().Lamp() == cSourceRunner::ledGreen; }, 40000))
        << source->Status().LampText().toStdString();
    EXPECT_EQ(source->Status().LampText(), "Running OK");
    EXPECT_EQ(source->Status().TextCaption(), "Serial : Using " + pair.nearEnd);
    EXPECT_EQ(occurrences(debugLog(), "S01-Capture port " + pair.nearEnd + " reopened"), 1);
    ASSERT_TRUE(pair.write(wireStory(1) + wireStory(2)));
    ASSERT_TRUE(waitFor([&] { return program.recentCount(source) == 2; }, 20000));
    EXPECT_EQ(program.recentTitles(source), QStringList({"WIRE STORY 1", "WIRE STORY 2"}));
    EXPECT_EQ(program.portFailures(source).size(), 1);
    ASSERT_TRUE(program.stop());
}

TEST(WirePortLoss, ABouncePortThatIsTakenTurnsTheLampYellowWithNoBoxAndTheCaptureGoesOn)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    platform::Registry::writeNumber(platform::Hive::Machine, kCaptureKey, "BouncePortBase", holder.serverPort() - 1);
    TerminalPair pair("wire");
    ASSERT_TRUE(pair.make());
    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
    cSourceRunner *source = startWithWireSource(program, pair.nearEnd);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Status().Lamp(), cSourceRunner::ledYellow);
    const QString reason = "Network bounce port " + QString::number(holder.serverPort()) + " could not be opened: ";
    EXPECT_TRUE(source->Status().LampText().startsWith(reason)) << source->Status().LampText().toStdString();
    EXPECT_FALSE(source->Wire().CapturePort().IsBouncing());
    EXPECT_GE(occurrences(debugLog(), reason), 1);
    // Nobody is asked or told anything: the capture itself goes on, and so does the next start.
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty())
        << testsupport::prompts().shown().first().text.toStdString();
    EXPECT_TRUE(program.portFailures(source).isEmpty()) << program.portFailures(source).join('\n').toStdString();
    ASSERT_TRUE(pair.write(wireStory(1)));
    EXPECT_TRUE(waitFor([&] { return program.recentCount(source) == 1; }, 20000));
    ASSERT_TRUE(program.stop());
    ASSERT_TRUE(program.start() && program.beginSources());
    source = program.source(1);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Status().Lamp(), cSourceRunner::ledYellow);
    ASSERT_TRUE(pair.write(wireStory(2)));
    EXPECT_TRUE(waitFor([&] { return storiesTitled(program, "WIRE STORY 2") == 1; }, 20000));
    ASSERT_TRUE(program.stop());
}

namespace {

// A loopback TCP wire peer on a thread of its own: sends numbered stories back to back, as fast as the
// connection takes them, and takes the next connection when one breaks.
class BurstPeer
{
public:
    explicit BurstPeer(int stories)
        : m_stories(stories)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(m_listener, 4) == 0
            && ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~BurstPeer()
    {
        stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    quint16 port = 0;
    std::atomic<bool> stop = false;
    std::atomic<int> sent = 0;

private:
    void run()
    {
        int connection = -1;
        while (!stop && sent < m_stories) {
            if (connection < 0) {
                pollfd waiting {m_listener, POLLIN, 0};
                if (::poll(&waiting, 1, 50) == 1)
                    connection = ::accept(m_listener, nullptr, nullptr);
                continue;
            }
            const QByteArray story = wireStory(sent + 1);
            qsizetype done = 0;
            while (!stop && done < story.size()) {
                pollfd room {connection, POLLOUT, 0};
                if (::poll(&room, 1, 50) != 1)
                    continue;
                const ssize_t n = ::send(connection, story.constData() + done, size_t(story.size() - done), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += n;
            }
            if (done == story.size()) {
                ++sent;
            } else {
                ::close(connection);
                connection = -1;
            }
        }
        if (connection >= 0)
            ::close(connection);
    }
    int m_stories;
    int m_listener = -1;
    std::thread m_thread;
};

} // namespace

// In the middle of a burst the program closes, the source is removed or its settings are saved: nothing
// crashes, and every story the port had delivered is filed, once, what the close left in the raw line
// journal at the next start. Each a case of its own.
namespace {

struct BurstCase
{
    const char *name;
    Action action;
};

// The case's name, for ctest's listing.
void PrintTo(const BurstCase &row, std::ostream *out)
{
    *out << row.name;
}

const BurstCase kBurstCases[] = {
    {"AClose", Action::CloseProgram}, {"ARemoval", Action::RemoveSource}, {"ASettingsSave", Action::SaveSettings}};

} // namespace

class WirePortLossBurst : public ::testing::TestWithParam<BurstCase>
{
};

TEST_P(WirePortLossBurst, ABurstSurvivesIt)
{
    const Action action = GetParam().action;
    shortenReopen();
    // Enough that the action meets the burst with much of it still to file, and the settings save its
    // sixtieth story on the new connection.
    BurstPeer peer(200);
    ASSERT_NE(peer.port, 0);
    writeSourceSlot(1, wireStories, "127.0.0.1:" + QString::number(peer.port));
    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
    ASSERT_TRUE(program.start());
    cSourceRunner *source = program.source(1);
    ASSERT_TRUE(source);
    // Everything the port delivers, from its first byte on.
    QByteArray delivered;
    QObject::connect(&source->Wire().CapturePort(), &uComm3::DataReceived, source,
                     [&](const QString &chunk) { delivered += chunk.toLatin1(); });
    // Every story filed, from the first on: the port opens and files while the sources begin.
    QStringList titles;
    QObject::connect(program.program().NewsDatabase(), &cNewsDB::StorySaved,
                     [&](qint32, cNewsStory *story, bool) { titles << story->Title(); });
    ASSERT_TRUE(program.beginSources());
    ASSERT_TRUE(waitFor([&] { return titles.size() >= 20; }, 30000));

    switch (action) {
    case Action::CloseProgram:
        ASSERT_TRUE(program.stop());
        break;
    case Action::RemoveSource: {
        const QPointer<cSourceRunner> removed(source);
        ASSERT_TRUE(program.program().CloseSource(1));
        // A removed source never connects again while it waits to be deleted.
        waitFor([] { return false; }, 5 * kFirstReopenMs);
        if (removed) {
            EXPECT_FALSE(removed->Wire().CapturePort().IsOpen() || removed->Wire().CapturePort().IsReopening());
        }
        break;
    }
    case Action::SaveSettings:
        // The slot's settings saved, as the settings window hands them to the program.
        program.program().SourceSettingsSaved(1);
        // The source goes on with the rest of the burst on a new connection. On a quick machine the burst
        // may be filed before the save, so the wait is for the reload's end too.
        waitFor([&] { return titles.size() >= 60 && source->Status().LampText() == "Running OK"; }, 30000);
        EXPECT_GE(titles.size(), 60);
        EXPECT_EQ(source->Status().LampText(), "Running OK");
        break;
    }
    peer.stop = true;
    if (action != Action::CloseProgram) {
        ASSERT_TRUE(program.stop());
    }
    const int complete = int(delivered.count("NNNN"));
    // What the close left unfiled waits in the journal, and the next start files it.
    ASSERT_TRUE(program.start());
    QObject::connect(program.program().NewsDatabase(), &cNewsDB::StorySaved,
                     [&](qint32, cNewsStory *story, bool) { titles << story->Title(); });
    ASSERT_TRUE(program.beginSources());
    EXPECT_TRUE(waitFor([&] { return titles.size() >= complete; }, 60000));
    ASSERT_TRUE(program.stop());
    EXPECT_GE(titles.size(), complete);
    // A settings save ends the story that the closed connection left open when the new connection's first
    // story begins.
    EXPECT_LE(titles.size(), complete + (action == Action::SaveSettings ? 2 : 1));
    EXPECT_EQ(QSet<QString>(titles.cbegin(), titles.cend()).size(), titles.size()) << "a story filed twice";
}

INSTANTIATE_TEST_SUITE_P(During, WirePortLossBurst, ::testing::ValuesIn(kBurstCases),
                         [](const ::testing::TestParamInfo<BurstCase> &info) { return std::string(info.param.name); });
