// The built capture program, a process of its own, takes an unpaced burst of wire stories from a peer
// process and is killed (SIGKILL) at random moments, or closed (SIGTERM) with most of the burst still to
// file: what the port gave waits in the source's raw line journal, so after the restarts every story is
// filed once and whole, with no row made of a fragment, an end marker or another story's tail; the close
// ends at once. The line is a pseudo-terminal whose far side the peer keeps open (it keeps what is not
// read), or a TCP peer. On the embedded news database and on the server's. Four programs on one server's
// news database, one of them killed mid-burst, file every story of every line once and whole.
#include <gtest/gtest.h>

#include "tests/newsdb/NewsDbTestSupport.h"
#include "tests/capture/CaptureProgramRun.h"
#include "tests/capture/StationEngineTest.h"
#include "ChildProgram.h"
#include "../WireTestPeers.h"
#include "capture/frame/StorySpool.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextDocumentFragment>
#include <QtEndian>

#include <algorithm>
#include <csignal>
#include <sys/mount.h>

using namespace capturetest;

namespace {

const QString kBody = QStringLiteral("The river rose overnight and roads were closed.");

QByteArray burst(int stories)
{
    QByteArray bytes;
    for (int number = 1; number <= stories; ++number)
        bytes += wireStory(number);
    return bytes;
}

// How far into the line the journal's sealed records reach (its base and their lengths): what it holds of
// the line, whatever room it has reserved on disk beyond them (the file's size says nothing of that).
qint64 journalReach(const QString &path)
{
    constexpr qint64 kBaseAt = 16;
    constexpr qint64 kHeaderBytes = 72;
    constexpr qint64 kRecordHead = 8;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < kHeaderBytes)
        return 0;
    qint64 reach = qint64(qFromLittleEndian<quint64>(bytes.constData() + kBaseAt));
    for (qint64 at = kHeaderBytes; at + kRecordHead <= bytes.size();) {
        const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + at);
        if (length == 0 || length == 0xffffffffU || at + kRecordHead + length > bytes.size())
            break;
        reach += length;
        at += kRecordHead + length;
    }
    return reach;
}

// A pseudo-terminal that the peer process opened and keeps open on both sides: what the program does not
// read stays in the line, across its kills, and the peer's writes wait meanwhile.
class KeptLine
{
public:
    explicit KeptLine(const QString &name) : link(testsupport::homeDir() + "/" + name + "-line") {}
    ~KeptLine()
    {
        m_peer.closeWriteChannel();
        if (!m_peer.waitForFinished(2000))
            m_peer.kill();
        m_peer.waitForFinished(5000);
    }
    bool start()
    {
        QFile::remove(link);
        m_peer.start("python3", {"-u", "-c", QStringLiteral(R"(
import os, sys, tty
master, slave = os.openpty()
tty.setraw(slave)
os.symlink(os.ttyname(slave), sys.argv[1])
print("ready", flush=True)
for line in sys.stdin:
    data = bytes.fromhex(line.strip())
    while data:
        data = data[os.write(master, data):]
    print("written", flush=True)
)"), link});
        return m_peer.waitForStarted(5000) && waitFor([this] { return m_output.append(m_peer.readAll()).contains("ready"); }, 10000);
    }
    bool write(const QByteArray &bytes)
    {
        return m_peer.write(bytes.toHex() + "\n") == bytes.toHex().size() + 1 && m_peer.waitForBytesWritten(5000);
    }
    // The line took the last byte written: what the program did not read of it is at most the line's own buffer.
    bool written() { return m_output.append(m_peer.readAll()).contains("written"); }

    const QString link;

private:
    QProcess m_peer;
    QByteArray m_output;
};

// A TCP wire peer that sends everything at once to the first program that connects, and holds the
// connection until it ends.
class TcpBurstPeer
{
public:
    ~TcpBurstPeer()
    {
        m_peer.closeWriteChannel();
        if (!m_peer.waitForFinished(2000))
            m_peer.kill();
        m_peer.waitForFinished(5000);
    }
    quint16 start(const QByteArray &bytes)
    {
        m_peer.start("python3", {"-u", "-c", QStringLiteral(R"(
import socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(4)
print(server.getsockname()[1], flush=True)
data = bytes.fromhex(sys.stdin.readline().strip())
connection, _ = server.accept()
connection.sendall(data)
sys.stdin.readline()
)")});
        if (!m_peer.waitForStarted(5000) || !waitFor([this] { return m_peer.canReadLine(); }, 10000))
            return 0;
        const quint16 port = quint16(m_peer.readLine().trimmed().toUInt());
        m_peer.write(bytes.toHex() + "\n");
        m_peer.waitForBytesWritten(5000);
        return port;
    }

private:
    QProcess m_peer;
};

// The source's folder as a small file system of its own, which the test fills and empties; unmounted at
// the end. Needs the right to mount (the tests run as root).
class SmallDisk
{
public:
    explicit SmallDisk(const QString &folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=512k") == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    void fill() const
    {
        QFile file(filler());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (file.write(block) == block.size() && file.flush()) {
        }
    }
    bool empty() const { return QFile::remove(filler()); }

private:
    QString filler() const { return m_folder + "/filler"; }

    QString m_folder;
    bool m_mounted = false;
};

struct FiledRows
{
    QMap<int, int> times;    // how often each story was filed
    QStringList faults;      // rows that are not a whole story
};

class WireJournalTest : public BuiltProgramStationTest
{
protected:
    // Each stored story with its body as plain text, but the welcome story, which the news database files
    // at its first open and is no wire story.
    void forEachStory(const std::function<void(const QString &title, const QString &body)> &take)
    {
        platform::DbConnection connection;
        if (!connection.open(database))
            return;
        auto rows = connection.query("SELECT [Title], [Body] FROM [Stories]");
        for (; rows && !rows->eof(); rows->moveNext()) {
            const QString body = QTextDocumentFragment::fromHtml(rows->value(1).toString()).toPlainText().trimmed();
            if (!body.startsWith("Welcome to your new news database."))
                take(rows->value(0).toString(), body);
        }
    }

    FiledRows filedRows()
    {
        FiledRows filed;
        forEachStory([&](const QString &title, const QString &body) {
            if (title.startsWith("WIRE STORY ") && body == kBody)
                ++filed.times[title.mid(11).toInt()];
            else
                filed.faults << title + " | " + body.left(200);
        });
        return filed;
    }

    static QString journalFile()
    {
        cSettings settings;
        settings.ReadSettings(kProfile);
        return QFileInfo(settings.SourceIniFile(1)).path() + "/Settings-Journal";
    }

    // Started, and once its capture port is open (or tried), left to work for as long as until says.
    void startAndWaitForThePort(QProcess &program)
    {
        const int before = occurrences(programLog("ZephraWireDesk"), "S01-Opening Capture Port");
        startBuiltProgram(program);
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return occurrences(programLog("ZephraWireDesk"), "S01-Opening Capture Port") > before; },
                            60000))
            << "the capture port was not opened";
    }

    // Started on the line, its first story filed, then the disk filled and the rest of the stories written:
    // the journal cannot take them, so the line holds them.
    void fillTheDiskAfterTheFirstStory(QProcess &program, KeptLine &line, const SmallDisk &disk, int stories)
    {
        ASSERT_NO_FATAL_FAILURE(startAndWaitForThePort(program));
        ASSERT_TRUE(line.write(wireStory(1)));
        ASSERT_TRUE(waitFor([&] { return filedRows().times.contains(1); }, 60000));
        ASSERT_NO_FATAL_FAILURE(disk.fill());
        QByteArray rest;
        for (int number = 2; number <= stories; ++number)
            rest += wireStory(number);
        ASSERT_TRUE(line.write(rest));
    }

    // The line holds (the log says why: held) with bytes still to come, and the program is killed then;
    // once makeRoom gave room, the next start files every story once and whole: what the program had taken
    // from the line was in its journal, and the line kept the rest.
    void killWhileTheLineHolds(QProcess &program, const QString &held, const std::function<void()> &makeRoom, int stories)
    {
        ASSERT_TRUE(waitFor([&] { return occurrences(programLog("ZephraWireDesk"), held) > 0; }, 60000))
            << "the line was not held";
        program.kill();
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_LT(filedRows().times.size(), stories) << "every story was filed before the kill";
        makeRoom();
        ASSERT_NO_FATAL_FAILURE(expectEveryStoryOnceAndWhole(stories));
    }

    // Asked to close as the system does (SIGTERM): how long it took to end, in milliseconds.
    static qint64 timedClose(QProcess &program)
    {
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        const bool ended = program.waitForFinished(60000);
        EXPECT_TRUE(ended);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        return clock.elapsed();
    }

    // A close with nothing waiting, on this machine and build, is the measure: a loaded machine or a
    // sanitizer's exit check slows both closes alike, while a close that filed a backlog first, or waited
    // for a lock, would take many times as long.
    void closeIdle(qint64 &took)
    {
        QProcess idle;
        ASSERT_NO_FATAL_FAILURE(startAndWaitForThePort(idle));
        took = timedClose(idle);
    }
    static void expectAsQuickAsIdle(qint64 took, qint64 idleTook)
    {
        EXPECT_LT(took, std::max<qint64>(2000, 2 * idleTook + 1000))
            << "the close took " << took << " ms; one with nothing waiting " << idleTook << " ms";
    }

    void refuseStories(bool refuse)
    {
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(database));
        if (refuse)
            newsdbtest::refuseRows(connection, "Stories", "INSERT", "1=1");
        else
            newsdbtest::acceptRows(connection, "Stories", "INSERT");
    }

    void expectEveryStoryOnceAndWhole(int stories)
    {
        QProcess last;
        ASSERT_NO_FATAL_FAILURE(startAndWaitForThePort(last));
        const bool all = waitFor([&] { return filedRows().times.size() == stories; }, 240000);
        // The line is cut in order: once the last story is filed, a second filing of any would have come
        // before it, but for the spool's own drain.
        const QString spool = QFileInfo(journalFile()).path() + "/Settings-Spool";
        waitFor([&] { return StorySpool(spool).Count() == 0; }, 60000);
        EXPECT_TRUE(testsupport::stopProgram(last));
        const FiledRows filed = filedRows();
        EXPECT_TRUE(all) << filed.times.size() << " of " << stories << " stories filed";
        EXPECT_EQ(filed.times.size(), stories);
        for (auto it = filed.times.cbegin(); it != filed.times.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << "story " << it.key();
        EXPECT_TRUE(filed.faults.isEmpty()) << filed.faults.join("\n").toStdString();
    }
};

} // namespace

TEST_P(WireJournalTest, AnUnpacedBurstKilledAtRandomMomentsIsFiledOnceAndWhole)
{
    if (database.isEmpty())
        return;
    constexpr int kStories = 1000;
    KeptLine line("journalkill");
    ASSERT_TRUE(line.start());
    writeSourceSlot(1, wireStories, line.link);
    ASSERT_TRUE(line.write(burst(kStories)));
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    for (int kill = 0; kill < 3; ++kill) {
        QProcess killed;
        ASSERT_NO_FATAL_FAILURE(startAndWaitForThePort(killed));
        // Anywhere from the journal's first reads to well into the filing.
        const int moment = random.bounded(100, 2500);
        waitFor([] { return false; }, moment);
        killed.kill();
        ASSERT_TRUE(killed.waitForFinished(20000));
    }
    ASSERT_NO_FATAL_FAILURE(expectEveryStoryOnceAndWhole(kStories));
}

TEST_P(WireJournalTest, ATcpBurstReadBeforeAKillIsFiledOnceAndWholeAfterTheRestart)
{
    if (database.isEmpty())
        return;
    constexpr int kStories = 1000;
    const QByteArray bytes = burst(kStories);
    TcpBurstPeer peer;
    const quint16 port = peer.start(bytes);
    ASSERT_NE(port, 0);
    writeSourceSlot(1, wireStories, "127.0.0.1:" + QString::number(port));
    QProcess killed;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForThePort(killed));
    const QString journal = journalFile();
    // Everything the peer sent was read: it is in the journal, whatever was filed of it so far.
    ASSERT_TRUE(waitFor([&] { return journalReach(journal) >= bytes.size(); }, 60000));
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(20000));
    const qsizetype filedAtTheKill = filedRows().times.size();
    EXPECT_LT(filedAtTheKill, kStories) << "the kill came after the whole burst was filed";
    ASSERT_NO_FATAL_FAILURE(expectEveryStoryOnceAndWhole(kStories));
}

TEST_P(WireJournalTest, ACloseWithABacklogEndsAtOnceAndTheNextStartFilesIt)
{
    if (database.isEmpty())
        return;
    constexpr int kStories = 2000;
    KeptLine line("journalclose");
    ASSERT_TRUE(line.start());
    writeSourceSlot(1, wireStories, line.link);
    qint64 idleTook = 0;
    ASSERT_NO_FATAL_FAILURE(closeIdle(idleTook));
    QProcess closed;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForThePort(closed));
    ASSERT_TRUE(line.write(burst(kStories)));
    ASSERT_TRUE(waitFor([&] { return line.written() && !filedRows().times.isEmpty(); }, 60000));
    expectAsQuickAsIdle(timedClose(closed), idleTook);
    EXPECT_LT(filedRows().times.size(), kStories) << "the burst was filed before the close";
    ASSERT_NO_FATAL_FAILURE(expectEveryStoryOnceAndWhole(kStories));
}

// A close leaves most of a burst in the journal, and the slot's capture port is then cleared: the next
// start has no port to open, but cuts the journal's rest and files every story once and whole, and the
// log says so.
TEST_P(WireJournalTest, ABacklogLeftInTheJournalIsFiledAfterTheSlotsPortIsCleared)
{
    if (database.isEmpty())
        return;
    constexpr int kStories = 2000;
    KeptLine line("journalportless");
    ASSERT_TRUE(line.start());
    writeSourceSlot(1, wireStories, line.link);
    QProcess closed;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForThePort(closed));
    ASSERT_TRUE(line.write(burst(kStories)));
    // Everything the line gave was read into the journal: the next start opens no port to read the rest.
    ASSERT_TRUE(waitFor([&] { return line.written() && journalReach(journalFile()) >= burst(kStories).size(); }, 60000));
    EXPECT_TRUE(testsupport::stopProgram(closed));
    ASSERT_LT(filedRows().times.size(), kStories) << "the burst was filed before the close";

    writeSourceSlot(1, wireStories, QString());
    const QString told = "S01-The slot has no capture port, but what an earlier capture kept waits";
    QProcess portless;
    startBuiltProgram(portless);
    ASSERT_TRUE(portless.waitForStarted(10000));
    const bool all = waitFor([&] { return filedRows().times.size() == kStories; }, 240000);
    EXPECT_TRUE(testsupport::stopProgram(portless));
    const FiledRows filed = filedRows();
    EXPECT_TRUE(all) << filed.times.size() << " of " << kStories << " stories filed";
    for (auto it = filed.times.cbegin(); it != filed.times.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << "story " << it.key();
    EXPECT_TRUE(filed.faults.isEmpty()) << filed.faults.join("\n").toStdString();
    EXPECT_EQ(occurrences(programLog("ZephraWireDesk"), told), 1);
}

// Another program holds the news database's write lock (SQLite) or the stories' table lock (the server)
// while a story is being saved, and the program is asked to close: the close ends at once, as one with
// nothing waiting does, rather than after the lock's time-outs; the story waits for the next start, which
// files it once the lock is gone.
TEST_P(WireJournalTest, ACloseWhileAnotherProgramHoldsTheDatabaseLockEndsAtOnceAndTheStoryIsFiledNext)
{
    if (database.isEmpty())
        return;
    KeptLine line("journallocked");
    ASSERT_TRUE(line.start());
    writeSourceSlot(1, wireStories, line.link);
    qint64 idleTook = 0;
    ASSERT_NO_FATAL_FAILURE(closeIdle(idleTook));
    QProcess closed;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForThePort(closed));
    // The lock is held from a thread of this process, another program to the one under test, until the
    // close is over.
    DatabaseLockHolder holder(database, GetParam());
    ASSERT_TRUE(holder.Taken()) << "the lock could not be taken";
    const QString receiving = "S01-Starting Serial_StoryReceived";
    const int before = occurrences(programLog("ZephraWireDesk"), receiving);
    ASSERT_TRUE(line.write(wireStory(1)));
    // The story is cut and its save waits for the lock.
    ASSERT_TRUE(waitFor([&] { return occurrences(programLog("ZephraWireDesk"), receiving) > before; }, 60000));
    expectAsQuickAsIdle(timedClose(closed), idleTook);
    EXPECT_TRUE(filedRows().times.isEmpty());
    holder.Release();
    ASSERT_NO_FATAL_FAILURE(expectEveryStoryOnceAndWhole(1));
}

// The source's folder is a small file system of its own, which the test fills: the journal (and the
// spool) cannot be written, so the line keeps its bytes, and once there is room again every story comes.
TEST_P(WireJournalTest, AFullDiskHoldsTheLineAndLosesNothing)
{
    if (database.isEmpty())
        return;
    constexpr int kStories = 300;
    KeptLine line("journalfull");
    ASSERT_TRUE(line.start());
    const SmallDisk disk(QFileInfo(journalFile()).path());
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    writeSourceSlot(1, wireStories, line.link);
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(fillTheDiskAfterTheFirstStory(program, line, disk, kStories));
    ASSERT_TRUE(waitFor([&] { return occurrences(programLog("ZephraWireDesk"), "the wire text waits in the port until it can be") > 0; },
                        60000))
        << "the journal's write that failed was not logged";
    EXPECT_LT(filedRows().times.size(), kStories);
    ASSERT_TRUE(disk.empty());
    ASSERT_TRUE(waitFor([&] { return filedRows().times.size() == kStories; }, 120000));
    EXPECT_TRUE(testsupport::stopProgram(program));
    const FiledRows filed = filedRows();
    for (auto it = filed.times.cbegin(); it != filed.times.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << "story " << it.key();
    EXPECT_TRUE(filed.faults.isEmpty()) << filed.faults.join("\n").toStdString();
    EXPECT_GT(occurrences(programLog("ZephraWireDesk"), "S01-The raw line journal takes the wire text again"), 0);
}

// While the line holds, the program has taken from it only what its journal holds: killed then, nothing
// is lost. Held at the journal's bound (the news database refuses, the spool is full, the journal fills),
// and held by a full disk.
TEST_P(WireJournalTest, KilledWhileTheJournalIsAtItsBoundLosesNothing)
{
    if (database.isEmpty())
        return;
    // Well past what the journal and the port could take while held.
    constexpr int kStories = 1500;
    KeptLine line("journalbound");
    ASSERT_TRUE(line.start());
    // The spool's bound, which the journal shares: a few stories.
    platform::Registry::writeNumber(platform::Hive::Machine, kCaptureKey, "WireSpoolLimitBytes", 2000);
    writeSourceSlot(1, wireStories, line.link);
    ASSERT_NO_FATAL_FAILURE(refuseStories(true));
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForThePort(program));
    ASSERT_TRUE(line.write(burst(kStories)));
    ASSERT_NO_FATAL_FAILURE(killWhileTheLineHolds(program, "the wire text waits in the port until stories leave it",
                                                  [&] { refuseStories(false); }, kStories));
}

TEST_P(WireJournalTest, KilledWhileAFullDiskHoldsTheLineLosesNothing)
{
    if (database.isEmpty())
        return;
    constexpr int kStories = 1500;
    KeptLine line("journaldiskkill");
    ASSERT_TRUE(line.start());
    const SmallDisk disk(QFileInfo(journalFile()).path());
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    writeSourceSlot(1, wireStories, line.link);
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(fillTheDiskAfterTheFirstStory(program, line, disk, kStories));
    ASSERT_NO_FATAL_FAILURE(killWhileTheLineHolds(program, "the wire text waits in the port until it can be",
                                                  [&] { ASSERT_TRUE(disk.empty()); }, kStories));
}

INSTANTIATE_ON_ENGINES(WireJournalTest);

namespace {

// Four stations of one newsroom, each a capture program of its own (a profile of its own in one home)
// with a wire line of its own, all filing into one news database on the server.
class WireFourProgramsTest : public WireJournalTest
{
protected:
    static constexpr int kPrograms = 4;

    static QString profile(int program) { return "Desk" + QString::number(program + 1); }

    // Story number of line program: its title and body name both, so a story spliced with another's tail
    // shows.
    static QString title(int program, int number)
    {
        return "WIRE STORY " + QString::number(program + 1) + "-" + QString::number(number);
    }
    static QString body(int program, int number)
    {
        return "Story " + QString::number(number) + " of line " + QString::number(program + 1)
               + ": the river rose overnight and roads were closed.";
    }
    static QByteArray burstOf(int program, int stories)
    {
        QByteArray bytes;
        for (int number = 1; number <= stories; ++number)
            bytes += "ZCZC " + title(program, number).toLatin1() + "\r\n" + body(program, number).toLatin1() + "\r\nNNNN\r\n";
        return bytes;
    }

    struct Filed
    {
        QMap<QString, int> times;   // by title
        QList<int> perProgram = QList<int>(kPrograms, 0);
        QStringList faults;
    };

    Filed filed()
    {
        Filed result;
        forEachStory([&](const QString &rowTitle, const QString &rowBody) {
            const QStringList numbers = rowTitle.mid(11).split('-');
            const int program = numbers.value(0).toInt() - 1;
            const int number = numbers.value(1).toInt();
            if (rowTitle.startsWith("WIRE STORY ") && numbers.size() == 2 && program >= 0 && program < kPrograms
                && rowTitle == title(program, number) && rowBody == body(program, number)) {
                if (++result.times[rowTitle] == 1)
                    ++result.perProgram[program];
            } else {
                result.faults << rowTitle + " | " + rowBody.left(200);
            }
        });
        return result;
    }

    void start(QProcess &program, int index)
    {
        startBuiltProgram(program, {"/Profile=" + profile(index), "/NOPREVCHECK"});
        ASSERT_TRUE(program.waitForStarted(10000));
    }
};

} // namespace

// Four programs file unpaced bursts into one news database on the server; one of them is killed while
// its burst is being filed and started again: every story of every line is filed once and whole, none
// spliced with another's tail, and the others go on meanwhile.
TEST_P(WireFourProgramsTest, OneOfFourProgramsKilledMidBurstLosesNothingAndSplicesNothing)
{
    if (database.isEmpty())
        return;
    constexpr int kStories = 300;
    std::vector<std::unique_ptr<KeptLine>> lines;
    for (int index = 0; index < kPrograms; ++index) {
        lines.push_back(std::make_unique<KeptLine>("desk" + QString::number(index + 1)));
        ASSERT_TRUE(lines.back()->start());
        writeSourceSlot(1, [index](cSourceConfig &config) {
            wireStories(config);
            config.Name = "Wire line " + QString::number(index + 1);
        }, lines.back()->link, {}, profile(index));
        ASSERT_TRUE(lines.back()->write(burstOf(index, kStories)));
    }
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    const int victim = int(random.bounded(kPrograms));
    const int killAt = int(random.bounded(1, kStories / 2));
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int index = 0; index < kPrograms; ++index) {
        programs.push_back(std::make_unique<QProcess>());
        ASSERT_NO_FATAL_FAILURE(start(*programs.back(), index));
    }
    // Mid-burst: some of its stories are filed, not all.
    ASSERT_TRUE(waitFor([&] { return filed().perProgram[victim] >= killAt; }, 120000))
        << "program " << victim + 1 << " filed " << filed().perProgram[victim] << " of " << killAt;
    programs[size_t(victim)]->kill();
    ASSERT_TRUE(programs[size_t(victim)]->waitForFinished(20000));
    const int atTheKill = filed().perProgram[victim];
    EXPECT_LT(atTheKill, kStories) << "the kill came after program " << victim + 1 << " filed its whole burst";
    programs[size_t(victim)] = std::make_unique<QProcess>();
    ASSERT_NO_FATAL_FAILURE(start(*programs[size_t(victim)], victim));

    const bool all = waitFor([&] { return filed().times.size() == kPrograms * kStories; }, 240000);
    for (const std::unique_ptr<QProcess> &program : programs)
        EXPECT_TRUE(testsupport::stopProgram(*program));
    const Filed result = filed();
    EXPECT_TRUE(all) << result.times.size() << " of " << kPrograms * kStories << " stories filed";
    for (int index = 0; index < kPrograms; ++index)
        EXPECT_EQ(result.perProgram[index], kStories) << "line " << index + 1;
    for (auto it = result.times.cbegin(); it != result.times.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_TRUE(result.faults.isEmpty()) << result.faults.join("\n").toStdString();
}

// Many programs on one database is what the server is for.
INSTANTIATE_TEST_SUITE_P(Engines, WireFourProgramsTest, ::testing::Values(testsupport::Engine::PostgreSQL),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);
