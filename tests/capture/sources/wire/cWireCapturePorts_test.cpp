// Wire text on real ports: a socat pseudo-terminal pair and a loopback TCP feed, bounced to a second
// pseudo-terminal and to a TCP client of the network bounce, cut into stories and filed in a news
// database.
#include "tests/newsdb/NewsDbPlayoutFixture.h"
#include "../StandInDownloader.h"

#include "capture/config/CaptureRegistryKey.h"
#include "capture/config/cSourceConfig.h"
#include "capture/sources/cStoryProcessor.h"
#include "capture/sources/wire/cWireCapture.h"
#include "capture/sources/iStoryHost.h"
#include "capture/sources/wire/uComm3.h"
#include "newsmodel/cNewsStory.h"
#include "EventWait.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include <fcntl.h>
#include <poll.h>
#include <chrono>
#include <future>
#include <thread>
#include <unistd.h>

using testsupport::Engine;

namespace {

class QuietHost : public iStoryHost
{
public:
    qint16 SourceNumber() const override { return 1; }
    qint32 audioStartCart() const override { return 0; }
    qint32 audioEndCart() const override { return 0; }
    void SetProcessing(bool) override {}
    void WriteSourceLog(const QString &, qint32, qint32) override {}
    void SetDisplayStatus(qint32, const QString &) override {}
    void ShowStory(const QString &) override {}
    void ReportCorruptedStory(const cSourceConfig &, const cNewsStory &) override {}
    qint32 ReplyHandle() const override { return 0; }
};

// A socat pseudo-terminal pair: the capture opens one end, the test uses the other.
class PtyPair
{
public:
    explicit PtyPair(const QString &folder, const QString &name)
        : device(folder + '/' + name + QStringLiteral("-port")), peer(folder + '/' + name + QStringLiteral("-peer"))
    {
        m_socat.start(QStringLiteral("socat"),
                      {QStringLiteral("pty,raw,echo=0,link=") + device, QStringLiteral("pty,raw,echo=0,link=") + peer});
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && !(QFileInfo::exists(device) && QFileInfo::exists(peer)))
            testsupport::waitEvents(20);
    }
    ~PtyPair()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_socat.terminate();
        m_socat.waitForFinished(5000);
    }
    bool ready() const { return QFileInfo::exists(device) && QFileInfo::exists(peer); }
    int peerFd()
    {
        if (m_fd < 0)
            m_fd = ::open(QFile::encodeName(peer).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return m_fd;
    }
    void write(const QByteArray &bytes)
    {
        const int fd = peerFd();
        qsizetype done = 0;
        while (fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else
                testsupport::waitEvents(2);
        }
    }
    QByteArray readAvailable()
    {
        QByteArray all;
        char buffer[4096];
        for (ssize_t n; (n = ::read(peerFd(), buffer, sizeof buffer)) > 0;)
            all.append(buffer, n);
        return all;
    }

    const QString device;
    const QString peer;

private:
    QProcess m_socat;
    int m_fd = -1;
};

// A loopback port that was free a moment ago, for a bounce.
quint16 freeBouncePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

class WirePortsTest : public newsdbtest::NewsWithPlayoutTest
{
protected:
    void configure()
    {
        config.Name = QStringLiteral("Wire");
        config.DefaultStoryCategory = 200;
        cSourceText &text = config.TextConfiguration();
        text.MinimumStorySize = 10;
        // The first line is the title, the rest the body.
        text.Title.Start = 1;
        text.Title.SetRawSuffix(QStringLiteral("{0D}{0A}"));
        text.Header.Start = 1;
        text.Header.SetRawSuffix(QStringLiteral("{0D}{0A}"));
    }

    // The splitter's source, as the source window is: the configuration's markers, the chunk bounced, the
    // port held as the splitter asks, and each story to onStory.
    struct PortHost : iWireCaptureHost
    {
        PortHost(const cSourceConfig &config, uComm3 &port, uComm3 *bounce)
            : config(config), port(port), bounce(bounce)
        {
        }
        std::pair<QString, QString> StoryMarkers() const override
        {
            const cTextField &story = config.TextConfiguration().story;
            return std::pair(story.Prefix(), story.Suffix());
        }
        void BounceChunk(const QString &chunk) override
        {
            if (bounce && bounce->IsOpen())
                bounce->Send(chunk);
        }
        QString DisplayText() const override { return {}; }
        void SetDisplayText(const QString &) override {}
        void StoryReceived(const WireStory &story) override { onStory(story.rawText); }
        bool SpoolFull() const override { return false; }
        void HoldPort(bool held) override { port.SetReadHeld(held); }
        bool LineBytesWaiting() const override { return false; }
        void StepEnded() override {}
        void ShowConfigurationError(const QString &) override {}
        void WriteSourceLog(const QString &, qint32, qint32) override {}

        const cSourceConfig &config;
        uComm3 &port;
        uComm3 *bounce;
        std::function<void(const QString &raw)> onStory;
    };

    // Wires a capture port to the splitter, as the source window does, each story to onStory.
    void attach(uComm3 &port, uComm3 *bounce, std::function<void(const QString &raw)> onStory)
    {
        capture = nullptr;
        line = std::make_unique<PortHost>(config, port, bounce);
        line->onStory = std::move(onStory);
        capture = std::make_unique<cWireCapture>(*line);
        QObject::connect(&port, &uComm3::DataReceived, [this](const QString &chunk) { capture->DataReceived(chunk); });
    }

    // The same, filing each story.
    void attach(uComm3 &port, uComm3 *bounce)
    {
        attach(port, bounce, [this](const QString &raw) { fileStory(raw); });
    }

    void fileStory(const QString &raw)
    {
        std::shared_ptr<cNewsStory> story;
        cStoryProcessor processor(host, config, news, location + QStringLiteral("/Temp"));
        if (processor.ProcessStory(story, raw, QString(), QString()))
            filed.push_back(news.GetStory(story->Reference()));
    }

    bool waitForStories(int count)
    {
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && int(filed.size()) < count)
            testsupport::waitEvents(20);
        return int(filed.size()) >= count;
    }

    QuietHost host;
    cSourceConfig config;
    std::unique_ptr<PortHost> line;
    std::unique_ptr<cWireCapture> capture;
    std::vector<std::shared_ptr<cNewsStory>> filed;
};

// Two agency framings: control characters around an ANPA-style story, "ZCZC" and "NNNN" around an
// IPTC-style one, with 7-bit and Latin-1 text.
struct Framing
{
    const char *name;
    const char *start;   // raw, as the configuration file holds it
    const char *end;
    QByteArray story;
    QString title;
    QString body;
};

std::vector<Framing> framings()
{
    return {
        {"ANPA 1312", "{01}", "{03}",
         QByteArray("\x01") + "Storm closes coast road\r\n\x02" + "Police closed the coast road at noon as waves broke over it.\r\n\x03",
         QStringLiteral("Storm closes coast road"),
         QStringLiteral("Police closed the coast road at noon as waves broke over it.")},
        {"IPTC 7901", "zczc", "NNNN",
         QByteArray("ZCZC Caf\xe9 wins prize\r\nThe caf\xe9 on the quay won the m\xfc" "sli award for its soup.\r\nNNNN"),
         QStringLiteral("Caf\u00e9 wins prize"), QStringLiteral("The caf\u00e9 on the quay won the m\u00fcsli award for its soup.")},
    };
}

TEST_P(WirePortsTest, SerialStoriesAreFiledAndBouncedByteForByte)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // A marker sent a byte at a time stays undecided until its last byte, however long a loaded machine
    // holds this thread or the terminals' relay between two bytes: the pause after which the start of a
    // marker counts as text is longer than any such hold.
    platform::Registry::writeNumber(platform::Hive::Machine, kCaptureKey, QStringLiteral("MarkerSettleMs"), 60000);
    const auto settleBack = qScopeGuard(
        [] { platform::Registry::deleteValue(platform::Hive::Machine, kCaptureKey, QStringLiteral("MarkerSettleMs")); });
    const QString folder = testsupport::makeScratchFolder(QStringLiteral("pty"));
    PtyPair wire(folder, QStringLiteral("wire"));
    PtyPair echo(folder, QStringLiteral("bounce"));
    ASSERT_TRUE(wire.ready() && echo.ready()) << "socat did not make its pseudo-terminals";
    configure();

    uComm3 port;
    port.SetAddress(wire.device);
    const quint16 bouncePort = freeBouncePort();
    ASSERT_NE(bouncePort, 0);
    port.SetNetworkBouncePort(bouncePort);
    uComm3 bounce;
    bounce.SetAddress(echo.device);
    port.Open();
    bounce.Open();
    ASSERT_TRUE(port.IsOpen()) << port.LastError().toStdString();
    ASSERT_TRUE(bounce.IsOpen()) << bounce.LastError().toStdString();
    ASSERT_TRUE(port.StartNetworkBounce());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, bouncePort);
    ASSERT_TRUE(client.waitForConnected(5000));
    testsupport::waitEvents(100);
    attach(port, &bounce);

    QByteArray sent;
    int expected = 0;
    for (const Framing &framing : framings()) {
        for (const bool slowly : {false, true}) {
            SCOPED_TRACE(std::string(framing.name) + (slowly ? " byte by byte" : " in one write"));
            config.TextConfiguration().story.SetRawPrefix(QLatin1String(framing.start));
            config.TextConfiguration().story.SetRawSuffix(QLatin1String(framing.end));
            if (slowly) {
                for (const char byte : framing.story) {
                    wire.write(QByteArray(1, byte));
                    testsupport::waitEvents(3);
                }
            } else {
                wire.write(framing.story);
            }
            sent += framing.story;
            ++expected;
            ASSERT_TRUE(waitForStories(expected));
            const auto &story = filed.back();
            EXPECT_EQ(story->Title(), framing.title);
            EXPECT_EQ(story->Body(), framing.body);
        }
    }

    // Bytes that wire text rarely holds go out unchanged too.
    const QByteArray unusual("\x00\x80\x81\x8d\x9f\xff tail", 10);
    wire.write(unusual);
    sent += unusual;
    QByteArray bounced;
    QByteArray served;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && (bounced.size() < sent.size() || served.size() < sent.size())) {
        testsupport::waitEvents(20);
        bounced += echo.readAvailable();
        served += client.readAll();
    }
    EXPECT_EQ(bounced.toHex(), sent.toHex());
    EXPECT_EQ(served.toHex(), sent.toHex());
}

TEST_P(WirePortsTest, NetworkFeedStoriesAreFiled)
{
    OPEN_NEWS_WITH_PLAYOUT();
    configure();
    config.TextConfiguration().story.SetRawPrefix(QStringLiteral("ZCZC"));
    config.TextConfiguration().story.SetRawSuffix(QStringLiteral("NNNN"));
    QTcpServer feed;
    ASSERT_TRUE(feed.listen(QHostAddress::LocalHost, 0));
    uComm3 port;
    port.SetAddress(QStringLiteral("127.0.0.1:") + QString::number(feed.serverPort()));
    port.Open();
    const QDeadlineTimer connectDeadline(10000);
    while (!connectDeadline.hasExpired() && port.IsOpening())
        testsupport::waitEvents(20);
    ASSERT_TRUE(port.IsOpen()) << port.LastError().toStdString();
    ASSERT_TRUE(feed.hasPendingConnections() || feed.waitForNewConnection(5000));
    QTcpSocket *peer = feed.nextPendingConnection();
    attach(port, nullptr);

    peer->write("ZCZC Harbour reopens\r\nShips sail again after the storm passed.\r\nNNNN\r\nZCZC Second story\r\n"
                "Another body long enough to file.\r\nNNNN");
    peer->flush();
    ASSERT_TRUE(waitForStories(2));
    EXPECT_EQ(filed[0]->Title(), QStringLiteral("Harbour reopens"));
    EXPECT_EQ(filed.back()->Body(), QStringLiteral("Another body long enough to file."));
}

// One write of the wire service's side, made from a thread of its own so that bytes arrive while the
// capture works: once the capture's open story reads afterOpenStory (what it had is split, a partial
// marker at its end taken as text after the pause that settles it), or once it is filing its first story.
struct PeerWrite
{
    QByteArray bytes;
    QString afterOpenStory;
    bool whileFiling = false;
};

// Writes everything to a non-blocking descriptor, waiting for room as a writer on a real line does.
void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else {
            pollfd room{fd, POLLOUT, 0};
            ::poll(&room, 1, 100);
        }
    }
}

TEST_P(WirePortsTest, StoriesFileWithoutWaitingForAFurtherByte)
{
    OPEN_NEWS_WITH_PLAYOUT();
    configure();
    config.TextConfiguration().story.SetRawPrefix(QStringLiteral("ZCZC"));
    config.TextConfiguration().story.SetRawSuffix(QStringLiteral("NNNN"));
    const QByteArray first = "ZCZC Harbour reopens\r\nShips sail again after the storm passed.\r\nNNNN\r\n";
    const QByteArray second = "ZCZC Ferry resumes\r\nThe first ferry left at dawn with a full deck.\r\nNNNN";
    // Three million characters pass the story limit twice, as ten million would nine times.
    const QByteArray huge(3000000, 'A');
    const qint64 limit = 1024 * 1024;
    struct Case
    {
        const char *name;
        std::vector<PeerWrite> writes;
        bool file;              // the stories go to the news database (not the huge ones)
        QList<qsizetype> sizes; // of the raw stories the capture cut
    };
    const Case cases[] = {
        {"two stories in one write", {{first + second}}, true, {60, 2, 64}},
        {"a story written while the one before is filed", {{first}, {second, {}, true}}, true, {60, 2, 64}},
        {"a marker's first letters, then a pause", {{"ZCZCMAYOR JOHN"}, {"NNNN", "MAYOR JOHN"}}, false, {10}},
        {"three million characters in one write", {{"ZCZC" + huge + "NNNN"}}, false,
         {limit, limit, 3000000 - 2 * limit}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const QString folder = testsupport::makeScratchFolder(QStringLiteral("pty"));
        PtyPair wire(folder, QStringLiteral("wire"));
        ASSERT_TRUE(wire.ready()) << "socat did not make its pseudo-terminals";
        uComm3 port;
        port.SetAddress(wire.device);
        port.Open();
        ASSERT_TRUE(port.IsOpen()) << port.LastError().toStdString();
        filed.clear();
        QStringList raws;
        std::promise<void> filingStarted;
        bool signalled = false;
        attach(port, nullptr, [&](const QString &raw) {
            raws << raw;
            if (!signalled) {
                signalled = true;
                filingStarted.set_value();
                // The writer gets its turn while this story is being filed.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            if (row.file)
                fileStory(raw);
        });

        const int fd = wire.peerFd();
        ASSERT_GE(fd, 0);
        std::future<void> filing = filingStarted.get_future();
        QString awaitedStory;
        std::promise<void> storyOpen;
        std::future<void> opened = storyOpen.get_future();
        std::thread writer([&] {
            for (const PeerWrite &write : row.writes) {
                if (write.whileFiling)
                    filing.wait();
                if (!write.afterOpenStory.isEmpty())
                    opened.wait();
                writeAll(fd, write.bytes);
            }
        });
        for (const PeerWrite &write : row.writes)
            if (!write.afterOpenStory.isEmpty())
                awaitedStory = write.afterOpenStory;
        const QDeadlineTimer deadline(180000);
        while (!deadline.hasExpired() && raws.size() < row.sizes.size()) {
            if (!awaitedStory.isEmpty() && capture->RawStoryText() == awaitedStory) {
                awaitedStory.clear();
                storyOpen.set_value();
            }
            testsupport::waitEvents(20);
        }
        EXPECT_TRUE(awaitedStory.isEmpty()) << "the open story never read " << awaitedStory.toStdString();
        if (!awaitedStory.isEmpty())
            storyOpen.set_value();   // lets the writer end
        writer.join();
        QList<qsizetype> sizes;
        for (const QString &raw : raws)
            sizes << raw.size();
        EXPECT_EQ(sizes, row.sizes);
        if (row.sizes.size() == 1)
            EXPECT_EQ(raws.value(0), QStringLiteral("MAYOR JOHN"));
        if (row.file)
            EXPECT_EQ(filed.size(), 2u);
        capture.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, WirePortsTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
