// A saturated 9600-baud wire feed (960 bytes a second of stories between "ZCZC" and "NNNN") written into
// one end of a socat pseudo-terminal pair for a while, first with the capture program's source window
// on the other end (this program started again with --capture: the whole program on its embedded news
// database), then with a bare QSerialPort reader (--bare) that only looks for the end markers. Prints
// each reader's CPU share over the feed and the delay from each end marker written to the story's
// StorySaved (for the bare reader: to the marker read), median and worst.
//
//   bench_wire [seconds=60]
#include "tests/capture/CaptureProgramRun.h"
#include "tests/newsdb/NewsDbTestSupport.h"

#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBytesPerSecond = 960;   // 9600 baud, 8N1
const QByteArray kStart = "ZCZC";
const QByteArray kEnd = "NNNN";

// Nanoseconds on the monotonic clock, which every process of the machine shares.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void report(qint64 ns, int story)
{
    std::printf("SAVED %lld %d\n", static_cast<long long>(ns), story);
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

// The capture program with one wire source on the terminal, reporting each saved story.
int runCapture(const QString &terminal)
{
    capturetest::writeSourceSlot(1, [](cSourceConfig &config) {
        capturetest::wireSource(config);
        cSourceText &text = config.TextConfiguration();
        text.story.SetRawPrefix(QString::fromLatin1(kStart));
        text.story.SetRawSuffix(QString::fromLatin1(kEnd));
        text.MinimumStorySize = 10;
        text.Title.Start = 1;
        text.Title.SetRawSuffix(QStringLiteral("{0D}{0A}"));
        text.Header.Start = 1;
        text.Header.SetRawSuffix(QStringLiteral("{0D}{0A}"));
    }, terminal);
    // A new embedded news database asks for the station's name.
    newsdbtest::InputBoxAnswerer answerer(QStringLiteral("Bench Radio"));
    capturetest::CaptureProgram program;
    if (!program.start({}) || !program.beginSources() || !program.main().NewsDatabase())
        return 3;
    const QRegularExpression numbered(QStringLiteral("BENCH STORY (\\d+)"));
    QObject::connect(program.main().NewsDatabase(), &cNewsDB::StorySaved, [&](qint32, cNewsStory *story, bool) {
        const QRegularExpressionMatch match = numbered.match(story ? story->Title() : QString());
        if (match.hasMatch())
            report(nowNs(), match.captured(1).toInt());
    });
    if (program.source(1)->StatusText() != QLatin1String("Running OK"))
        return 4;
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
    QObject::connect(&reader, &QProcess::readyReadStandardOutput, [&] {
        while (reader.canReadLine()) {
            const QList<QByteArray> words = reader.readLine().trimmed().split(' ');
            if (words.value(0) == "READY")
                ready = true;
            else if (words.value(0) == "SAVED" && words.size() == 3)
                savedNs.emplace(words[2].toInt(), words[1].toLongLong());
        }
    });
    const auto waitUntil = [](const std::function<bool()> &condition, int timeoutMs) {
        return capturetest::waitFor(condition, timeoutMs);
    };
    if (!waitUntil([&] { return ready || reader.state() == QProcess::NotRunning; }, 120000) || !ready) {
        result.error = mode + QStringLiteral(" reader did not start: ") + QString::fromLocal8Bit(reader.readAllStandardError());
        return result;
    }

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
    waitUntil([&] { return sent >= stream.size(); }, seconds * 1000 + 10000);
    pace.stop();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpuShare = (cpuSeconds(reader.processId()) - cpuBefore) / wall * 100.0;
    result.written = int(nextEnd);
    waitUntil([&] { return savedNs.size() >= nextEnd; }, 10000);

    for (size_t index = 0; index < nextEnd; ++index) {
        const auto saved = savedNs.find(int(index) + 1);
        if (saved != savedNs.end())
            result.delaysMs.push_back(double(saved->second - writtenNs[index]) / 1e6);
    }
    reader.kill();
    reader.waitForFinished(5000);
    return result;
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
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--capture"))
        return runCapture(arguments.value(2));
    if (arguments.value(1) == QLatin1String("--bare"))
        return runBare(arguments.value(2));
    const int seconds = std::max(5, arguments.value(1, QStringLiteral("60")).toInt());

    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quensor-bench-wire.XXXXXX"));
    const QString nearEnd = folder.path() + QStringLiteral("/near");
    const QString farEnd = folder.path() + QStringLiteral("/far");
    QProcess socat;
    socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + nearEnd,
                                          QStringLiteral("pty,raw,echo=0,link=") + farEnd});
    if (!socat.waitForStarted(5000)
        || !capturetest::waitFor([&] { return QFile::exists(nearEnd) && QFile::exists(farEnd); }, 10000)) {
        std::printf("socat could not make a pseudo-terminal pair\n");
        return 2;
    }
    std::printf("wire feed at 9600 baud (%.0f bytes/s) for %d s through a pseudo-terminal pair\n", kBytesPerSecond,
                seconds);
    const Result capture = feed(QStringLiteral("--capture"), nearEnd, farEnd, seconds, folder.path() + "/capture");
    print("capture program:", "end marker to StorySaved", capture);
    const Result bare = feed(QStringLiteral("--bare"), nearEnd, farEnd, seconds, folder.path() + "/bare");
    print("bare QSerialPort reader:", "end marker to marker read", bare);
    socat.terminate();
    socat.waitForFinished(5000);
    return capture.error.isEmpty() && bare.error.isEmpty() ? 0 : 1;
}
