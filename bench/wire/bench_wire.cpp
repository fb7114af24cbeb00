// A saturated 9600-baud wire feed (960 bytes a second of stories between "ZCZC" and "NNNN") written into
// one end of a socat pseudo-terminal pair for a while, first with the capture program's source window
// on the other end (this program started again with --capture: the whole program on its embedded news
// database), then with a bare QSerialPort reader (--bare) that only looks for the end markers. Prints
// each reader's CPU share over the feed and the delay from each end marker written to the story's
// StorySaved (for the bare reader: to the marker read), median and worst.
//
// Then an unpaced burst of stories written into the terminal as fast as it takes them, filed by the
// capture program into its embedded (SQLite) news database, beside SaveStory of the same stories in the
// same program (--savestory); with the capture program's resident memory after the first 1,000 stories
// and after the last, and how many stories were filed once, twice or not at all.
//
// Last, a backlog of stories waiting in the wire source's spool when the capture program starts (as after
// a stop of the news database), drained into SQLite while the line brings more at ten times its rate,
// beside SaveStory of the same stories.
//
// Last of all, four sources of one capture program at once: two wires on pseudo-terminals fed unpaced,
// a wire over TCP at ten times its line rate and a story folder fed five files a second (the peers are
// this process, the capture program another), the stories all of them filed a second beside SaveStory
// of as many stories; with the debug log off, then at "/DEBUG=NORMAL".
//
//   bench_wire [seconds=60] [burst stories=10000] [spooled stories=2000] [stories a pty wire=3000]
//   bench_wire line [seconds=60]   the line rate's feed alone, beside the bare reader
#include "bench/BenchFigures.h"
#include "bench/BenchHome.h"
#include "tests/capture/CaptureProgramRun.h"
#include "tests/newsdb/NewsDbTestSupport.h"

#include "capture/frame/StorySpool.h"
#include "capture/sources/wire/RawLineJournal.h"
#include "common/FileFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <fcntl.h>
#include <functional>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <set>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBytesPerSecond = 960;   // 9600 baud, 8N1
const QByteArray kStart = "ZCZC";
// The stories the line brings while a spooled backlog drains are numbered from here.
constexpr int kLineFirst = 50000;
const QByteArray kEnd = "NNNN";

// The bounds of the waits for a capture program: its start on a loaded machine, a filing that brought no
// story for this long (it has stopped), and filing time at ten stories a second, a tenth of the slowest
// rate seen on a loaded machine.
constexpr int kStartMs = 180000;
constexpr int kStalledMs = 120000;
int filingMs(int stories)
{
    return stories * 100;
}

// Nanoseconds on the monotonic clock, which every process of the machine shares.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The processor time this process has used so far, every thread of it, in seconds.
double ownCpuSeconds()
{
    timespec used {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

// Waits for condition while the event loop runs, asleep between events (a tick wakes it every few
// milliseconds), so that this process leaves the machine's processors to the programs it measures.
bool waitSleeping(const std::function<bool()> &condition, int timeoutMs)
{
    QTimer tick;
    tick.start(2);
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The far end of the pseudo-terminal pair, raw and non-blocking, as a wire service's line writes into
// it. A write waits for room in the terminal but never past its stop: a reader that stopped reading (or
// went) leaves the writer waiting for nothing.
class FarEnd
{
public:
    explicit FarEnd(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios raw {};
        if (m_fd >= 0 && ::tcgetattr(m_fd, &raw) == 0) {
            ::cfmakeraw(&raw);
            ::tcsetattr(m_fd, TCSANOW, &raw);
        }
    }
    ~FarEnd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FarEnd(const FarEnd &) = delete;
    FarEnd &operator=(const FarEnd &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // True when every byte went in before stopped() said so.
    bool write(const QByteArray &bytes, const std::function<bool()> &stopped)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            if (stopped())
                return false;
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            pollfd room {m_fd, POLLOUT, 0};
            ::poll(&room, 1, 100);
        }
        return true;
    }

private:
    int m_fd;
};

// A story saved, and when. Unflushed, it waits for the caller's next flush: the time is in the line, so a
// reader that counts by the times it gives may leave the flushes to a timer rather than pay one a story.
void report(qint64 ns, int story, bool flush = true)
{
    std::printf("SAVED %lld %d\n", static_cast<long long>(ns), story);
    if (flush)
        std::fflush(stdout);
}

QByteArray wireStory(int number)
{
    // The title shares the start marker's line, so the first line of the captured text holds it.
    QByteArray story = kStart + " BENCH STORY " + QByteArray::number(number).rightJustified(5, '0') + "\r\n";
    for (int line = 0; line < 8; ++line)
        story += "FLOOD WATERS ROSE OVERNIGHT ALONG THE RIVER VALLEY AND ROADS WERE CLOSED.\r\n";
    return story + kEnd + "\r\n";
}

QString storyTitle(int number)
{
    return QStringLiteral("BENCH STORY ") + QString::number(number).rightJustified(5, '0');
}

// The number in a bench story's title, -1 for another story: read without a pattern, since the capture
// side pays for it a story and SaveStory's side does not.
int storyNumber(const cNewsStory *story)
{
    static const QString prefix = QStringLiteral("BENCH STORY ");
    const qsizetype at = story ? story->Title().indexOf(prefix) : -1;
    if (at < 0)
        return -1;
    const QStringView rest = QStringView(story->Title()).mid(at + prefix.size());
    qsizetype digits = 0;
    while (digits < rest.size() && rest[digits].isDigit())
        ++digits;
    return digits > 0 ? rest.left(digits).toInt() : -1;
}

// The stories of the burst, as the capture files them, straight through SaveStory.
int saveDirectly(cNewsDB &news, int count)
{
    QString body;
    for (int line = 0; line < 8; ++line)
        body += QStringLiteral("FLOOD WATERS ROSE OVERNIGHT ALONG THE RIVER VALLEY AND ROADS WERE CLOSED.\r\n");
    const Clock::time_point start = Clock::now();
    const double cpuBefore = ownCpuSeconds();
    for (int number = 1; number <= count; ++number) {
        auto story = news.GetNewStory();
        story->SetTitle(storyTitle(number));
        story->SetBody(body);
        story->SetCategory(1);
        story->SetStartDate(QDateTime::currentDateTime());
        if (!news.SaveStory(story.get(), false)) {
            std::fprintf(stderr, "SaveStory did not take story %d\n", number);
            return 5;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("SAVESTORY %d %.6f %.6f\n", count, seconds, ownCpuSeconds() - cpuBefore);
    std::fflush(stdout);
    return 0;
}

// The story rules of every source of the benchmark: the wire's markers, the title on the first line.
void benchStoryRules(cSourceConfig &config)
{
    cSourceText &text = config.TextConfiguration();
    text.story.SetRawPrefix(QString::fromLatin1(kStart));
    text.story.SetRawSuffix(QString::fromLatin1(kEnd));
    text.MinimumStorySize = 10;
    text.Title.Start = 1;
    text.Title.SetRawSuffix(QStringLiteral("{0D}{0A}"));
    text.Header.Start = 1;
    text.Header.SetRawSuffix(QStringLiteral("{0D}{0A}"));
}

// The capture program with one wire source on the terminal, reporting each saved story; with a count
// instead of a terminal, it files that many of the same stories through SaveStory itself and reports
// the rate; with spooled, that many stories wait in the source's spool when it starts, and the rate of
// their drain (first story filed to last) is reported.
int runCapture(const QString &terminal, int saveStories = 0, int spooled = 0)
{
    capturetest::writeSourceSlot(1, [](cSourceConfig &config) {
        capturetest::wireSource(config);
        benchStoryRules(config);
    }, terminal);
    // A new embedded news database asks for the station's name.
    newsdbtest::InputBoxAnswerer answerer(QStringLiteral("Bench Radio"));
    capturetest::CaptureProgram program;
    cSettings settings;
    settings.ReadSettings(capturetest::kProfile);
    const QString spoolFolder = FileFunctions::PathWithoutExtension(settings.SourceIniFile(1)) + QStringLiteral("-Spool");
    if (spooled > 0) {
        // The news database is made by a first start, which leaves nothing in the spool.
        if (!program.start({}) || !program.stop()) {
            std::fprintf(stderr, "the capture program's first start did not make its news database\n");
            return 3;
        }
        StorySpool spool(spoolFolder);
        for (int number = 1; number <= spooled; ++number)
            if (spool.Append({{QStringLiteral("CapturedText"), QString::fromLatin1(wireStory(number))}}).isEmpty()) {
                std::fprintf(stderr, "story %d could not be written into the spool %s\n", number, qPrintable(spool.Folder()));
                return 6;
            }
    }
    if (!program.start({}) || !program.main().Program().NewsDatabase()) {
        std::fprintf(stderr, "the capture program did not open its news database\n");
        return 3;
    }
    if (spooled > 0) {
        // The backlog's stories are numbered from 1, those the line brings meanwhile from kLineFirst; each
        // spooled story counts once.
        const QRegularExpression numbered(QStringLiteral("BENCH STORY (\\d+)"));
        std::set<int> drained;
        int again = 0;
        Clock::time_point first;
        Clock::time_point last = Clock::now();
        // The counting ends with this block: the program's close files what the port still holds, after it.
        QObject counting;
        QObject::connect(program.main().Program().NewsDatabase(), &cNewsDB::StorySaved, &counting, [&](qint32, cNewsStory *story, bool) {
            const int number = numbered.match(story ? story->Title() : QString()).captured(1).toInt();
            if (number < 1 || number > spooled)
                return;
            last = Clock::now();
            if (drained.empty())
                first = last;
            if (!drained.insert(number).second)
                ++again;
        });
        if (!program.beginSources()) {
            std::fprintf(stderr, "the capture program's sources did not begin\n");
            return 3;
        }
        if (drained.empty())
            last = Clock::now();
        // Until every spooled story was filed, or none was for a long while: the drain has stopped.
        waitSleeping([&] {
            return int(drained.size()) >= spooled || Clock::now() - last > std::chrono::milliseconds(kStalledMs);
        }, kStalledMs + filingMs(spooled));
        if (int(drained.size()) < spooled) {
            frmSource *source = program.source(1);
            std::fprintf(stderr, "the drain did not come to its end: %zu of %d spooled stories filed, the last %.0f s "
                                 "ago; %lld wait in the spool (the source counts %lld); the source says \"%s\"\n",
                         drained.size(), spooled, std::chrono::duration<double>(Clock::now() - last).count(),
                         static_cast<long long>(StorySpool(spoolFolder).Count()),
                         source ? static_cast<long long>(source->Runner().SpooledStoryCount()) : -1LL,
                         source ? qPrintable(source->StatusText()) : "nothing");
            return 7;
        }
        std::printf("DRAIN %zu %.6f %d\n", drained.size() - 1, std::chrono::duration<double>(last - first).count(), again);
        std::fflush(stdout);
        return 0;
    }
    if (!program.beginSources()) {
        std::fprintf(stderr, "the capture program's sources did not begin\n");
        return 3;
    }
    if (saveStories > 0)
        return saveDirectly(*program.main().Program().NewsDatabase(), saveStories);
    // The measuring side counts by the times the lines carry, so they are flushed by a timer rather than a
    // write a story that SaveStory's program does not pay.
    QObject::connect(program.main().Program().NewsDatabase(), &cNewsDB::StorySaved, [](qint32, cNewsStory *story, bool) {
        if (const int number = storyNumber(story); number >= 0)
            report(nowNs(), number, false);
    });
    QTimer flushes;
    QObject::connect(&flushes, &QTimer::timeout, [] { std::fflush(stdout); });
    flushes.start(20);
    // The connect is a queued step of the source window: the status says "Running OK" once it ran, which
    // on a busy machine may be a while after the sources began.
    frmSource *source = program.source(1);
    if (!source || !waitSleeping([source] { return source->StatusText() == QLatin1String("Running OK"); }, 120000)) {
        std::fprintf(stderr, "the wire source says \"%s\"\n", source ? qPrintable(source->StatusText()) : "nothing");
        return 4;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    // The journal's syncs so far, a few times a second, for the syncs a second of a phase.
    QTimer syncs;
    QObject::connect(&syncs, &QTimer::timeout, [source] {
        if (const RawLineJournal *journal = source->Runner().Spool().Journal()) {
            std::printf("SYNCS %llu\n", static_cast<unsigned long long>(journal->SyncCount()));
            std::fflush(stdout);
        }
    });
    syncs.start(200);
    return QCoreApplication::exec();
}

// The sources of the several-at-once run, by slot; each numbers its stories from its own base.
enum MultiSlot { kPtyOne = 1, kPtyTwo = 2, kTcpWire = 3, kFolder = 4 };
constexpr int kMultiSlots = 4;
int multiBase(int slot)
{
    return slot * 10000;
}
int multiSlotOf(int number)
{
    return number / 10000;
}

// The capture program with four sources at once: wires on two terminals and on a TCP peer, and a story
// folder; it reports each saved story once every source runs.
// The bounce base of the several-at-once run: every source's port free, and below the range the system gives
// connections their own ports from, where the TCP wire's connection and the machine's others once took a
// source's bounce port from under it.
bool moveBouncePortsApart()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const quint16 base = quint16(20000 + QRandomGenerator::global()->bounded(10000));
        bool free = true;
        for (int slot = 1; slot <= kMultiSlots && free; ++slot) {
            QTcpServer probe;
            free = probe.listen(QHostAddress::LocalHost, quint16(base + slot));
        }
        if (free) {
            platform::Registry::writeNumber(platform::Hive::Machine, kCaptureKey, QStringLiteral("BouncePortBase"), base);
            return true;
        }
    }
    return false;
}

int runMulti(const QStringList &arguments)
{
    const QString terminals[2] = {arguments.value(2), arguments.value(3)};
    const QString tcpPeer = arguments.value(4);
    const QString folder = arguments.value(5);
    const QStringList switches = arguments.mid(6);
    capturetest::writeProfileSources(kMultiSlots);
    for (int slot : {kPtyOne, kPtyTwo})
        capturetest::writeSourceSlot(slot, [](cSourceConfig &config) {
            capturetest::wireSource(config);
            benchStoryRules(config);
        }, terminals[slot - 1]);
    capturetest::writeSourceSlot(kTcpWire, [](cSourceConfig &config) {
        capturetest::wireSource(config);
        benchStoryRules(config);
    }, tcpPeer);
    capturetest::writeSourceSlot(kFolder, [folder](cSourceConfig &config) {
        capturetest::storyFolderSource(folder)(config);
        benchStoryRules(config);
    });
    if (!moveBouncePortsApart()) {
        std::fprintf(stderr, "no free bounce ports for the sources\n");
        return 3;
    }
    newsdbtest::InputBoxAnswerer answerer(QStringLiteral("Bench Radio"));
    capturetest::CaptureProgram program;
    if (!program.start(switches) || !program.main().Program().NewsDatabase()) {
        std::fprintf(stderr, "the capture program did not open its news database\n");
        return 3;
    }
    if (!program.beginSources()) {
        std::fprintf(stderr, "the capture program's sources did not begin\n");
        return 3;
    }
    const QRegularExpression numbered(QStringLiteral("BENCH STORY (\\d+)"));
    // The measuring side counts the stories by the times they carry: a flush a story would be a write the
    // capture program pays for every story and SaveStory's program does not.
    QObject::connect(program.main().Program().NewsDatabase(), &cNewsDB::StorySaved, [numbered](qint32, cNewsStory *story, bool) {
        const QRegularExpressionMatch match = numbered.match(story ? story->Title() : QString());
        if (match.hasMatch())
            report(nowNs(), match.captured(1).toInt(), false);
    });
    QTimer flushes;
    QObject::connect(&flushes, &QTimer::timeout, [] { std::fflush(stdout); });
    flushes.start(20);
    const auto running = [&program] {
        for (int slot = 1; slot <= kMultiSlots; ++slot) {
            frmSource *source = program.source(slot);
            if (!source || source->StatusText() != QLatin1String("Running OK"))
                return false;
        }
        return true;
    };
    if (!waitSleeping(running, 120000)) {
        for (int slot = 1; slot <= kMultiSlots; ++slot) {
            frmSource *source = program.source(slot);
            std::fprintf(stderr, "source %d says \"%s\"\n", slot, source ? qPrintable(source->StatusText()) : "nothing");
        }
        return 4;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// Reads the terminal and reports each end marker it sees, numbering the stories as they come.
int runBare(const QString &terminal)
{
    QSerialPort port(terminal);
    port.setBaudRate(9600);
    if (!port.open(QIODevice::ReadOnly))
        return 3;
    QByteArray pending;
    int stories = 0;
    QObject::connect(&port, &QSerialPort::readyRead, [&] {
        pending += port.readAll();
        qsizetype found;
        while ((found = pending.indexOf(kEnd)) >= 0) {
            report(nowNs(), ++stories);
            pending.remove(0, found + kEnd.size());
        }
        // A marker may be cut between two reads: only its length is kept back.
        if (pending.size() > kEnd.size())
            pending.remove(0, pending.size() - kEnd.size());
    });
    std::printf("READY\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// User plus system time of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

struct Result
{
    int written = 0;
    std::vector<double> delaysMs;
    double cpuShare = 0;
    double syncsPerSecond = -1;   // the raw line journal's, where the reader has one
    QString error;
};

// Feeds the stories into the far end of the pair for the time given, with the reader of mode on the near
// end; the delays of the stories it reported.
Result feed(const QString &mode, const QString &nearEnd, const QString &farEnd, int seconds, const QString &home)
{
    Result result;
    QDir().mkpath(home);
    QProcess reader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUENSOR_HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    reader.setProcessEnvironment(environment);
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(QCoreApplication::applicationFilePath(), {mode, nearEnd});
    std::map<int, qint64> savedNs;
    bool ready = false;
    qint64 syncs = -1;
    QObject::connect(&reader, &QProcess::readyReadStandardOutput, [&] {
        while (reader.canReadLine()) {
            const QList<QByteArray> words = reader.readLine().trimmed().split(' ');
            if (words.value(0) == "READY")
                ready = true;
            else if (words.value(0) == "SYNCS" && words.size() == 2)
                syncs = words[1].toLongLong();
            else if (words.value(0) == "SAVED" && words.size() == 3)
                savedNs.emplace(words[2].toInt(), words[1].toLongLong());
        }
    });
    const auto waitUntil = [](const std::function<bool()> &condition, int timeoutMs) {
        return waitSleeping(condition, timeoutMs);
    };
    if (!waitUntil([&] { return ready || reader.state() == QProcess::NotRunning; }, 180000) || !ready) {
        result.error = mode + QStringLiteral(" reader did not start: ") + QString::fromLocal8Bit(reader.readAllStandardError());
        return result;
    }

    // The capture program tells its journal's syncs a few times a second from READY on.
    if (mode == QLatin1String("--capture"))
        waitUntil([&] { return syncs >= 0; }, 5000);
    QSerialPort wire(farEnd);
    wire.setBaudRate(9600);
    if (!wire.open(QIODevice::WriteOnly)) {
        result.error = QStringLiteral("the far end did not open");
        return result;
    }
    QByteArray stream;
    std::vector<qint64> endsAt;   // offset in the stream just past each end marker
    while (stream.size() < qint64(kBytesPerSecond * seconds)) {
        stream += wireStory(int(endsAt.size()) + 1);
        endsAt.push_back(stream.lastIndexOf(kEnd) + kEnd.size());
    }
    stream.truncate(qsizetype(kBytesPerSecond * seconds));
    while (!endsAt.empty() && endsAt.back() > stream.size())
        endsAt.pop_back();

    std::vector<qint64> writtenNs(endsAt.size(), 0);
    const double cpuBefore = cpuSeconds(reader.processId());
    const qint64 syncsBefore = syncs;
    const Clock::time_point start = Clock::now();
    qsizetype sent = 0;
    size_t nextEnd = 0;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const qsizetype due = std::min(stream.size(), qsizetype(elapsed * kBytesPerSecond));
        if (due <= sent)
            return;
        wire.write(stream.mid(sent, due - sent));
        wire.waitForBytesWritten(100);
        sent = due;
        const qint64 now = nowNs();
        while (nextEnd < endsAt.size() && endsAt[nextEnd] <= sent)
            writtenNs[nextEnd++] = now;
    });
    pace.start(5);
    const bool fed = waitUntil([&] { return sent >= stream.size(); }, seconds * 1000 + 10000);
    pace.stop();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpuShare = (cpuSeconds(reader.processId()) - cpuBefore) / wall * 100.0;
    if (syncsBefore >= 0)
        result.syncsPerSecond = double(syncs - syncsBefore) / wall;
    result.written = int(nextEnd);
    waitUntil([&] { return savedNs.size() >= nextEnd; }, 10000);

    for (size_t index = 0; index < nextEnd; ++index) {
        const auto saved = savedNs.find(int(index) + 1);
        if (saved != savedNs.end())
            result.delaysMs.push_back(double(saved->second - writtenNs[index]) / 1e6);
    }
    reader.kill();
    reader.waitForFinished(5000);
    if (!fed)
        result.error = QStringLiteral("the feed wrote %1 of %2 bytes in %3 s").arg(sent).arg(stream.size()).arg(wall, 0, 'f', 1);
    return result;
}

double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

struct BurstResult
{
    int stories = 0;
    double captureRate = 0;
    double saveRate = 0;
    double residentAt1000 = 0;
    double residentAtEnd = 0;
    int once = 0;
    int more = 0;
    int missing = 0;
    double floodMs = 0;
    qint64 syncs = -1;          // the raw line journal's while the burst came, and the time it took
    qint64 burstBytes = 0;
    qint64 writtenMs = 0;
    double cpuMs = 0;           // the capture program's processor time a story filed, and SaveStory's
    double saveCpuMs = 0;
    QString error;
};

// This program again, in one of its modes, on its own home; each line it prints goes to onLine, up to the
// end of child, so what onLine touches is declared before child.
bool startChild(QProcess &child, const QStringList &arguments, const QString &home,
                const std::function<void(const QList<QByteArray> &)> &onLine)
{
    QDir().mkpath(home);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUENSOR_HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&child, &QProcess::readyReadStandardOutput, [&child, onLine] {
        while (child.canReadLine())
            onLine(child.readLine().trimmed().split(' '));
    });
    child.start(QCoreApplication::applicationFilePath(), arguments);
    return child.waitForStarted(10000);
}

// SaveStory of the same stories in a capture program of its own home: their rate in stories a second,
// with the processor time they took in cpuSeconds when asked; 0, with the reason in error, when it did
// not run to its end.
double saveStoryRate(int count, const QString &home, QString &error, double *cpuSeconds = nullptr)
{
    double seconds = 0;
    QProcess direct;
    if (!startChild(direct, {QStringLiteral("--savestory"), QString::number(count)}, home,
                    [&](const QList<QByteArray> &words) {
                        if (words.value(0) != "SAVESTORY" || words.size() != 4)
                            return;
                        seconds = words[2].toDouble();
                        if (cpuSeconds)
                            *cpuSeconds = words[3].toDouble();
                    })) {
        error = QStringLiteral("SaveStory of the same stories did not start");
        return 0;
    }
    const int deadlineMs = kStartMs + filingMs(count);
    if (!waitSleeping([&] { return direct.state() == QProcess::NotRunning; }, deadlineMs)) {
        direct.kill();
        direct.waitForFinished(5000);
        error = QStringLiteral("SaveStory of the same %1 stories did not end within %2 s").arg(count).arg(deadlineMs / 1000);
        return 0;
    }
    if (seconds <= 0) {
        error = QStringLiteral("SaveStory of the same stories did not run (code %1)").arg(direct.exitCode());
        return 0;
    }
    return count / seconds;
}

// The burst written unpaced into the far end (from a thread, as fast as the terminal takes it), filed by
// the capture program; then SaveStory of the same stories in a fresh capture program.
BurstResult burst(const QString &nearEnd, const QString &farEnd, int count, const QString &home)
{
    BurstResult result;
    result.stories = count;
    bool ready = false;
    std::map<int, int> filed;
    Clock::time_point lastSaved;
    Clock::time_point floodSaved;
    qint64 syncs = -1;
    QProcess capture;
    if (!startChild(capture, {QStringLiteral("--capture"), nearEnd}, home + "/burst", [&](const QList<QByteArray> &words) {
            if (words.value(0) == "READY")
                ready = true;
            if (words.value(0) == "SYNCS" && words.size() == 2)
                syncs = words[1].toLongLong();
            if (words.value(0) != "SAVED" || words.size() != 3)
                return;
            const Clock::time_point saved {std::chrono::nanoseconds(words[1].toLongLong())};
            if (words[2].toInt() == 0) {
                floodSaved = saved;
                return;
            }
            ++filed[words[2].toInt()];
            lastSaved = saved;
            if (filed.size() == 1000)
                result.residentAt1000 = residentMb(capture.processId());
        })
        || !waitSleeping([&] { return ready || capture.state() == QProcess::NotRunning; }, kStartMs) || !ready) {
        result.error = QStringLiteral("the capture program did not start");
        if (capture.state() == QProcess::NotRunning)
            result.error += QStringLiteral(" (it ended with code %1)").arg(capture.exitCode());
        return result;
    }
    QByteArray stream;
    for (int number = 1; number <= count; ++number)
        stream += wireStory(number);
    FarEnd line(farEnd);
    if (!line.isOpen()) {
        result.error = QStringLiteral("the far end did not open");
        return result;
    }
    // First a flood of empty stories and line ends, then one story: how long until that story is filed.
    constexpr int kFloodMs = 60000;
    const QByteArray flood = QByteArray("ZCZCNNNN").repeated(1000) + QByteArray("\r\n").repeated(3000) + wireStory(0);
    const Clock::time_point floodWritten = Clock::now();
    if (!line.write(flood, [&] { return Clock::now() - floodWritten > std::chrono::milliseconds(kFloodMs); })) {
        result.error = QStringLiteral("the capture program did not take the flood within %1 s").arg(kFloodMs / 1000);
        return result;
    }
    const Clock::time_point floodEnd = Clock::now();
    waitSleeping([&] { return floodSaved > floodWritten; }, kFloodMs);
    result.floodMs = floodSaved > floodWritten ? std::chrono::duration<double, std::milli>(floodSaved - floodEnd).count() : -1;

    const Clock::time_point start = Clock::now();
    const double cpuBefore = cpuSeconds(capture.processId());
    const qint64 syncsBefore = syncs;
    lastSaved = start;
    std::atomic<bool> stop = false;
    std::atomic<qint64> writtenMs = -1;
    std::thread writer([&] {
        line.write(stream, [&] { return stop.load(); });
        writtenMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    });
    // Done when every story came, or nothing more came for ten seconds.
    waitSleeping([&] { return int(filed.size()) >= count || Clock::now() - lastSaved > std::chrono::seconds(10); },
                 kStalledMs + filingMs(count));
    const double cpuUsed = cpuSeconds(capture.processId()) - cpuBefore;
    stop = true;
    writer.join();
    const double seconds = std::chrono::duration<double>(lastSaved - start).count();
    result.captureRate = seconds > 0 ? double(filed.size()) / seconds : 0;
    result.cpuMs = filed.empty() ? 0 : cpuUsed * 1000 / double(filed.size());
    // After the line handed the burst over, only its last group is synced.
    if (syncsBefore >= 0) {
        result.syncs = syncs - syncsBefore;
        result.burstBytes = stream.size();
        result.writtenMs = writtenMs;
    }
    result.residentAtEnd = residentMb(capture.processId());
    for (const auto &[number, times] : filed)
        (times == 1 ? result.once : result.more) += 1;
    result.missing = count - int(filed.size());
    capture.kill();
    capture.waitForFinished(5000);

    double saveCpu = 0;
    result.saveRate = saveStoryRate(count, home + "/savestory", result.error, &saveCpu);
    result.saveCpuMs = saveCpu * 1000 / count;
    return result;
}

// The spooled backlog drained by a capture program, beside SaveStory of the same stories in another;
// the ratio of their rates, 0 when either did not run.
double drainRatio(const QString &nearEnd, const QString &farEnd, int count, const QString &home)
{
    double drainSeconds = 0;
    int intervals = 0;
    int again = 0;
    std::atomic<bool> stop = false;
    QProcess drain;
    if (!startChild(drain, {QStringLiteral("--drain"), nearEnd, QString::number(count)}, home + "/drain",
                    [&](const QList<QByteArray> &words) {
                        if (words.value(0) == "DRAIN" && words.size() == 4) {
                            intervals = words[1].toInt();
                            drainSeconds = words[2].toDouble();
                            again = words[3].toInt();
                            // Its figure is in: the line need not keep the program's close busy.
                            stop = true;
                        }
                    })) {
        std::printf("  the drain did not start\n");
        return 0;
    }
    // Meanwhile the line goes on at ten times its rate, as after a stop of the server; the terminal holds
    // what comes before the port is open.
    std::thread line([&] {
        FarEnd far(farEnd);
        const Clock::time_point start = Clock::now();
        qint64 sent = 0;
        for (int number = kLineFirst; far.isOpen() && !stop; ++number) {
            const QByteArray story = wireStory(number);
            if (!far.write(story, [&] { return stop.load(); }))
                break;
            sent += story.size();
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(sent / (10 * kBytesPerSecond))));
        }
    });
    // The program ends its drain itself, with a message, when it stops filing.
    const int deadlineMs = kStartMs + kStalledMs + filingMs(count);
    const bool ended = waitSleeping([&] { return drain.state() == QProcess::NotRunning; }, deadlineMs);
    stop = true;
    line.join();
    if (!ended) {
        drain.kill();
        drain.waitForFinished(5000);
        std::printf("  the drain did not end within %d s (%s)\n", deadlineMs / 1000,
                    drainSeconds > 0 ? "its figure came, its close did not end" : "no figure came");
        return 0;
    }
    if (drainSeconds <= 0) {
        std::printf("  the drain did not run (code %d)\n", drain.exitCode());
        return 0;
    }
    QString error;
    const double saveRate = saveStoryRate(count, home + "/savestory", error);
    if (saveRate <= 0) {
        std::printf("  %s\n", qPrintable(error));
        return 0;
    }
    const double drainRate = intervals / drainSeconds;
    std::printf("  spool drain:               %8.1f stories/s   SaveStory of the same %.1f stories/s: %.2f of its rate%s\n",
                drainRate, saveRate, drainRate / saveRate,
                again > 0 ? qPrintable(QStringLiteral(" (%1 spooled stories filed more than once)").arg(again)) : "");
    return drainRate / saveRate;
}

// A loopback TCP wire peer on a thread of its own: it takes the capture program's connection (again after
// a drop) and sends numbered stories at ten times the line rate until stopped.
class TcpWirePeer
{
public:
    TcpWirePeer()
        : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 4) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~TcpWirePeer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    TcpWirePeer(const TcpWirePeer &) = delete;
    TcpWirePeer &operator=(const TcpWirePeer &) = delete;

    quint16 port() const { return m_port; }

private:
    void serve()
    {
        int number = multiBase(kTcpWire) + 1;
        while (!m_stop) {
            pollfd waiting {m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0)
                continue;
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            const Clock::time_point start = Clock::now();
            qint64 sent = 0;
            while (!m_stop) {
                const QByteArray story = wireStory(number);
                if (::send(connection, story.constData(), size_t(story.size()), MSG_NOSIGNAL) != story.size())
                    break;
                ++number;
                sent += story.size();
                std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(sent / (10 * kBytesPerSecond))));
            }
            ::close(connection);
        }
    }

    int m_listener;
    quint16 m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

struct MultiResult
{
    double rate = 0;                 // stories filed a second, all sources together
    double saveRate = 0;             // SaveStory of as many stories
    double cpuMs = 0;                // the capture program's processor time a story filed
    double saveCpuMs = 0;            // SaveStory's, in a program of its own
    int filed[kMultiSlots + 1] = {};   // per slot, within the measured time
    int ptyOnce = 0;
    int ptyMore = 0;
    int ptyMissing = 0;
    double seconds = 0;
    QString error;
};

// One pass: a capture program with the four sources, fed at once from this process; the measured time
// runs from the first byte of the two terminals' stories to the last of them filed.
MultiResult multiPass(const QString nearEnds[2], const QString farEnds[2], int perTerminal, const QString &home,
                      const QStringList &switches)
{
    MultiResult result;
    const QString folder = home + QStringLiteral("/Folder");
    const QString staging = home + QStringLiteral("/Staging");
    QDir().mkpath(folder);
    QDir().mkpath(staging);
    TcpWirePeer tcp;
    if (tcp.port() == 0) {
        result.error = QStringLiteral("the TCP wire peer could not listen");
        return result;
    }
    bool ready = false;
    std::map<int, int> filed;
    std::vector<std::pair<qint64, int>> saved;   // when, which
    qint64 lastPtyNs = nowNs();
    int ptyFiled = 0;   // the terminals' stories filed, each once
    QProcess capture;
    const QStringList arguments = QStringList{QStringLiteral("--multi"), nearEnds[0], nearEnds[1],
                                              QStringLiteral("127.0.0.1:%1").arg(tcp.port()), folder}
                                  + switches;
    if (!startChild(capture, arguments, home + "/capture", [&](const QList<QByteArray> &words) {
            if (words.value(0) == "READY")
                ready = true;
            if (words.value(0) != "SAVED" || words.size() != 3)
                return;
            const int number = words[2].toInt();
            const qint64 ns = words[1].toLongLong();
            saved.emplace_back(ns, number);
            const int slot = multiSlotOf(number);
            if (++filed[number] == 1 && (slot == kPtyOne || slot == kPtyTwo) && number - multiBase(slot) <= perTerminal)
                ++ptyFiled;
            if (slot == kPtyOne || slot == kPtyTwo)
                lastPtyNs = ns;
        })
        || !waitSleeping([&] { return ready || capture.state() == QProcess::NotRunning; }, kStartMs) || !ready) {
        result.error = QStringLiteral("the capture program did not start");
        if (capture.state() == QProcess::NotRunning)
            result.error += QStringLiteral(" (it ended with code %1)").arg(capture.exitCode());
        return result;
    }
    std::atomic<bool> stop = false;
    const double cpuBefore = cpuSeconds(capture.processId());
    const qint64 startNs = nowNs();
    lastPtyNs = startNs;
    std::vector<std::thread> feeders;
    for (int terminal = 0; terminal < 2; ++terminal)
        feeders.emplace_back([&, terminal] {
            QByteArray stream;
            const int base = multiBase(terminal == 0 ? kPtyOne : kPtyTwo);
            for (int number = base + 1; number <= base + perTerminal; ++number)
                stream += wireStory(number);
            FarEnd line(farEnds[terminal]);
            if (line.isOpen())
                line.write(stream, [&] { return stop.load(); });
        });
    // Five files a second, each written whole beside the folder and moved in.
    feeders.emplace_back([&] {
        const Clock::time_point start = Clock::now();
        for (int file = 1; !stop; ++file) {
            const int number = multiBase(kFolder) + file;
            const QString name = QStringLiteral("/story%1.txt").arg(number);
            QFile out(staging + name);
            if (out.open(QIODevice::WriteOnly)) {
                out.write(wireStory(number));
                out.close();
                QFile::rename(staging + name, folder + name);
            }
            std::this_thread::sleep_until(start + std::chrono::milliseconds(200 * file));
        }
    });
    waitSleeping([&] {
        return ptyFiled >= 2 * perTerminal || nowNs() - std::max(lastPtyNs, startNs) > qint64(10) * 1000000000;
    }, kStalledMs + filingMs(2 * perTerminal));
    // The processor time of every story filed so far, whichever source it came from.
    const double cpuUsed = cpuSeconds(capture.processId()) - cpuBefore;
    const qint64 filedSoFar = std::count_if(saved.begin(), saved.end(), [startNs](const auto &entry) {
        return entry.first >= startNs;
    });
    stop = true;
    for (std::thread &feeder : feeders)
        feeder.join();
    const qint64 endNs = lastPtyNs;
    capture.kill();
    capture.waitForFinished(5000);
    result.seconds = double(endNs - startNs) / 1e9;
    int inWindow = 0;
    for (const auto &[ns, number] : saved) {
        if (ns < startNs || ns > endNs)
            continue;
        ++inWindow;
        const int slot = multiSlotOf(number);
        if (slot >= 1 && slot <= kMultiSlots)
            ++result.filed[slot];
    }
    for (int slot : {kPtyOne, kPtyTwo})
        for (int number = multiBase(slot) + 1; number <= multiBase(slot) + perTerminal; ++number) {
            const auto found = filed.find(number);
            (found == filed.end() ? result.ptyMissing : found->second == 1 ? result.ptyOnce : result.ptyMore) += 1;
        }
    if (result.seconds <= 0 || inWindow == 0) {
        result.error = QStringLiteral("no story of the terminals was filed");
        return result;
    }
    result.rate = inWindow / result.seconds;
    result.cpuMs = filedSoFar > 0 ? cpuUsed * 1000 / double(filedSoFar) : 0;
    double saveCpu = 0;
    result.saveRate = saveStoryRate(inWindow, home + "/savestory", result.error, &saveCpu);
    result.saveCpuMs = saveCpu * 1000 / inWindow;
    return result;
}

// The median of three passes of the four sources at once, printed; 0 when a pass did not run.
double multiSources(const QString nearEnds[2], const QString farEnds[2], int perTerminal, const QString &home,
                    const QStringList &switches, const char *label)
{
    constexpr int kPasses = 3;
    std::printf("4 sources at once%s: 2 wires on pseudo-terminals fed %d stories each unpaced, 1 TCP wire at ten "
                "times line rate, a folder fed 5 files a second, into SQLite, %d passes\n",
                label, perTerminal, kPasses);
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    const double loadAtStart = bench::loadAverage();
    for (int pass = 1; pass <= kPasses; ++pass) {
        const MultiResult run = multiPass(nearEnds, farEnds, perTerminal, home + "/pass" + QString::number(pass), switches);
        if (!run.error.isEmpty()) {
            std::printf("  pass %d: %s\n", pass, qPrintable(run.error));
            return 0;
        }
        const double ratio = run.rate / run.saveRate;
        ratios.push_back(ratio);
        const double cpuRatio = run.cpuMs > 0 ? run.saveCpuMs / run.cpuMs : 0;
        cpuRatios.push_back(cpuRatio);
        std::printf("  pass %d: %8.1f stories/s in %.1f s (pty %.1f + %.1f, TCP %.1f, folder %.1f a second); "
                    "SaveStory %.1f stories/s: %.2f of its rate; terminals' stories filed once %d, more %d, not at all %d; "
                    "processor time a story %.2f ms beside SaveStory's %.2f ms (%.2f)\n",
                    pass, run.rate, run.seconds, run.filed[kPtyOne] / run.seconds, run.filed[kPtyTwo] / run.seconds,
                    run.filed[kTcpWire] / run.seconds, run.filed[kFolder] / run.seconds, run.saveRate, ratio,
                    run.ptyOnce, run.ptyMore, run.ptyMissing, run.cpuMs, run.saveCpuMs, cpuRatio);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(cpuRatios.begin(), cpuRatios.end());
    // Where the processors are free and a commit's sync is short, the rate comes near this one.
    std::printf("  processor time a story%s: SaveStory's %.2f of the capture program's (median of %d passes, %.2f to %.2f)\n",
                label, cpuRatios[cpuRatios.size() / 2], kPasses, cpuRatios.front(), cpuRatios.back());
    std::printf("  4 sources at once%s: %.2f of SaveStory (median of %d passes, %.2f to %.2f)\n", label,
                ratios[ratios.size() / 2], kPasses, ratios.front(), ratios.back());
    std::printf("  load average %.1f at the start, %.1f at the end\n", loadAtStart, bench::loadAverage());
    return ratios[ratios.size() / 2];
}

void print(const char *who, const char *what, const Result &result)
{
    if (!result.error.isEmpty()) {
        std::printf("  %-26s %s\n", who, qPrintable(result.error));
        return;
    }
    std::vector<double> delays = result.delaysMs;
    std::sort(delays.begin(), delays.end());
    const double median = delays.empty() ? 0 : delays[delays.size() / 2];
    const double worst = delays.empty() ? 0 : delays.back();
    std::printf("  %-26s CPU %5.1f %%   %s: median %7.1f ms, worst %7.1f ms   (%zu of %d stories)\n", who,
                result.cpuShare, what, median, worst, delays.size(), result.written);
    if (result.syncsPerSecond >= 0)
        std::printf("  %-26s raw line journal: %.1f syncs a second\n", "", result.syncsPerSecond);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The capture program as the tests run it: what it asks, the scripted prompter answers.
    platform::SetPrompter(testsupport::sharedPrompts());
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--capture"))
        return runCapture(arguments.value(2));
    if (arguments.value(1) == QLatin1String("--savestory"))
        return runCapture(QString(), std::max(1, arguments.value(2).toInt()));
    if (arguments.value(1) == QLatin1String("--bare"))
        return runBare(arguments.value(2));
    if (arguments.value(1) == QLatin1String("--drain"))
        return runCapture(arguments.value(2), 0, std::max(2, arguments.value(3).toInt()));
    if (arguments.value(1) == QLatin1String("--multi"))
        return runMulti(arguments);
    // "multi [stories a pty wire]" runs the four sources at once alone.
    const bool multiOnly = arguments.value(1) == QLatin1String("multi");
    // "line [seconds]" the line rate's feed alone, beside the bare reader.
    const bool lineOnly = arguments.value(1) == QLatin1String("line");
    const int seconds = std::max(5, arguments.value(lineOnly ? 2 : 1, QStringLiteral("60")).toInt());
    const int burstStories = std::max(1000, arguments.value(2, QStringLiteral("10000")).toInt());
    const int spooledStories = std::max(100, arguments.value(3, QStringLiteral("2000")).toInt());
    const int multiStories = std::max(100, arguments.value(multiOnly ? 2 : 4, QStringLiteral("3000")).toInt());

    const bench::BenchHome folder("wire");
    const QString nearEnd = folder.path() + QStringLiteral("/near");
    const QString farEnd = folder.path() + QStringLiteral("/far");
    const QString nearEnds[2] = {nearEnd, folder.path() + QStringLiteral("/near2")};
    const QString farEnds[2] = {farEnd, folder.path() + QStringLiteral("/far2")};
    QProcess socats[2];
    for (int pair = 0; pair < 2; ++pair) {
        socats[pair].start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + nearEnds[pair],
                                                     QStringLiteral("pty,raw,echo=0,link=") + farEnds[pair]});
        if (!socats[pair].waitForStarted(5000) || !waitSleeping([&] {
                return QFile::exists(nearEnds[pair]) && QFile::exists(farEnds[pair]);
            }, 10000)) {
            std::printf("socat could not make a pseudo-terminal pair\n");
            return 2;
        }
    }
    const auto multiFigures = [&] {
        const double quiet = multiSources(nearEnds, farEnds, multiStories, folder.path() + "/multi", {}, "");
        const double logged = multiSources(nearEnds, farEnds, multiStories, folder.path() + "/multilog",
                                           {QStringLiteral("/DEBUG=NORMAL")}, " at /DEBUG=NORMAL");
        return quiet > 0 && logged > 0;
    };
    const auto endPairs = [&] {
        for (QProcess &socat : socats) {
            socat.terminate();
            socat.waitForFinished(5000);
        }
    };
    if (multiOnly) {
        const bool ran = multiFigures();
        endPairs();
        return ran ? 0 : 1;
    }
    std::printf("wire feed at 9600 baud (%.0f bytes/s) for %d s through a pseudo-terminal pair\n", kBytesPerSecond,
                seconds);
    const Result capture = feed(QStringLiteral("--capture"), nearEnd, farEnd, seconds, folder.path() + "/capture");
    print("capture program:", "end marker to StorySaved", capture);
    const Result bare = feed(QStringLiteral("--bare"), nearEnd, farEnd, seconds, folder.path() + "/bare");
    print("bare QSerialPort reader:", "end marker to marker read", bare);
    if (capture.error.isEmpty() && bare.error.isEmpty() && bare.cpuShare > 0)
        std::printf("  line rate: the capture program's processor time %.1fx the bare reader's (goal: at most 2x)\n",
                    capture.cpuShare / bare.cpuShare);
    if (lineOnly) {
        endPairs();
        return capture.error.isEmpty() && bare.error.isEmpty() ? 0 : 1;
    }

    // The burst's ratio is the median of several passes (each a fresh capture program and a fresh SaveStory
    // run), so that one slow moment of the disk does not swing it.
    constexpr int kBurstPasses = 3;
    std::printf("unpaced burst of %d stories through the pseudo-terminal pair into SQLite, %d passes\n", burstStories,
                kBurstPasses);
    QString burstError;
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    const double burstLoad = bench::loadAverage();
    for (int pass = 1; pass <= kBurstPasses; ++pass) {
        const BurstResult flood = burst(nearEnd, farEnd, burstStories, folder.path() + "/pass" + QString::number(pass));
        if (!flood.error.isEmpty()) {
            burstError = flood.error;
            std::printf("  pass %d: %s\n", pass, qPrintable(flood.error));
            break;
        }
        const double ratio = flood.saveRate > 0 ? flood.captureRate / flood.saveRate : 0.0;
        ratios.push_back(ratio);
        if (flood.floodMs < 0)
            std::printf("  pass %d: after 1000 empty stories and 6 KB of line ends, one story was not filed within 60 s\n",
                        pass);
        else
            std::printf("  pass %d: after 1000 empty stories and 6 KB of line ends, one story filed %.1f ms after it was "
                        "written\n", pass, flood.floodMs);
        std::printf("  capture program:           %8.1f stories/s   filed once %d, more than once %d, not at all %d\n",
                    flood.captureRate, flood.once, flood.more, flood.missing);
        std::printf("  SaveStory of the same:     %8.1f stories/s   capture at %.2f of its rate\n", flood.saveRate,
                    ratio);
        const double cpuRatio = flood.cpuMs > 0 ? flood.saveCpuMs / flood.cpuMs : 0;
        cpuRatios.push_back(cpuRatio);
        std::printf("  processor time a story:    %8.2f ms         beside SaveStory's %.2f ms (%.2f)\n", flood.cpuMs,
                    flood.saveCpuMs, cpuRatio);
        std::printf("  capture program resident:  %8.1f MB after 1000 stories, %.1f MB after %d (%+.1f MB)\n",
                    flood.residentAt1000, flood.residentAtEnd, burstStories, flood.residentAtEnd - flood.residentAt1000);
        if (flood.syncs >= 0)
            std::printf("  raw line journal:          %8lld syncs for the burst's %lld KB, which the line handed over in %lld ms\n",
                        static_cast<long long>(flood.syncs), static_cast<long long>(flood.burstBytes / 1024),
                        static_cast<long long>(flood.writtenMs));
    }
    if (burstError.isEmpty()) {
        std::sort(ratios.begin(), ratios.end());
        std::printf("  burst: capture at %.2f of SaveStory's rate (median of %d passes, %.2f to %.2f)\n",
                    ratios[ratios.size() / 2], kBurstPasses, ratios.front(), ratios.back());
        std::sort(cpuRatios.begin(), cpuRatios.end());
        std::printf("  burst, processor time a story: SaveStory's %.2f of the capture program's (median of %d passes, "
                    "%.2f to %.2f)\n", cpuRatios[cpuRatios.size() / 2], kBurstPasses, cpuRatios.front(), cpuRatios.back());
        std::printf("  load average %.1f at the burst's start, %.1f at its end\n", burstLoad, bench::loadAverage());
    }

    std::printf("a backlog of %d stories in the wire source's spool at the start, drained into SQLite while the line "
                "brings more at ten times its rate, %d passes\n",
                spooledStories, kBurstPasses);
    std::vector<double> drains;
    for (int pass = 1; pass <= kBurstPasses; ++pass) {
        const double ratio = drainRatio(nearEnd, farEnd, spooledStories, folder.path() + "/drain" + QString::number(pass));
        if (ratio <= 0)
            break;
        drains.push_back(ratio);
    }
    if (drains.size() == size_t(kBurstPasses)) {
        std::sort(drains.begin(), drains.end());
        std::printf("  spool drain: %.2f of SaveStory (median of %d passes, %.2f to %.2f)\n", drains[drains.size() / 2],
                    kBurstPasses, drains.front(), drains.back());
    }
    const bool multiRan = multiFigures();
    endPairs();
    return capture.error.isEmpty() && bare.error.isEmpty() && burstError.isEmpty()
                   && drains.size() == size_t(kBurstPasses) && multiRan
               ? 0
               : 1;
}
