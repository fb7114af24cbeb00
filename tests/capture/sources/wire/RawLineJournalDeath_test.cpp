// The raw line journal through the death of its reader: a reader process, fed by a peer process through a
// pseudo-terminal, dies right after a read returned and before anything else ran (killed from the read
// itself, or by a fault on another thread), again and again, and is started again on the same journal;
// what the journal holds at the end is everything the peer wrote, once and in order. A record a death left
// open is closed with what was read into it, one whose room holds more than a read could give is cut off
// as torn, and a journal of the older form is read from its mark and kept.
#include "TestHome.h"

#include "capture/sources/wire/RawLineJournal.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

QByteArray ferryStory(int number)
{
    return "ZCZC STORY " + QByteArray::number(number) + "\r\nThe ferry kept to the harbour.\r\nNNNN\r\n";
}

QByteArray journalBytes(RawLineJournal &journal)
{
    QByteArray all;
    for (QByteArray bytes = journal.Read(1 << 20); !bytes.isEmpty(); bytes = journal.Read(1 << 20))
        all += bytes;
    return all;
}

enum class Death { KilledInTheRead, FaultOnAnotherThread, None };

// The reader's process: reads the terminal into the journal until its read number `dieAfter` (of those
// that gave bytes) has returned, then dies there; without a death, until the journal holds `until` bytes.
[[noreturn]] void readerProcess(const QString &journalPath, const QByteArray &terminal, Death death, int dieAfter,
                                qint64 until, quint32 seed)
{
    const rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    RawLineJournal journal;
    const int fd = ::open(terminal.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !journal.Open(journalPath))
        ::_exit(3);
    termios raw {};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    std::atomic<bool> fault = false;
    std::thread faulting;
    if (death == Death::FaultOnAnotherThread) {
        faulting = std::thread([&] {
            while (!fault.load())
                std::this_thread::yield();
            // As the system ends a program whose thread touched what it must not: no handler of its own.
            std::signal(SIGSEGV, SIG_DFL);
            std::raise(SIGSEGV);
        });
    }
    QRandomGenerator random(seed);
    int reads = 0;
    while (death != Death::None || journal.EndOffset() < until) {
        pollfd wait {fd, POLLIN, 0};
        ::poll(&wait, 1, 1000);
        // Small reads and large ones: a line at its rate and a backlog.
        const qint64 room = random.bounded(2) ? random.bounded(1, 64) : 64 * 1024;
        const RawLineJournal::LineRead read = journal.AppendRead([&](char *into, qint64 size) {
            const qint64 got = ::read(fd, into, size_t(size));
            if (got > 0 && ++reads == dieAfter) {
                if (death == Death::KilledInTheRead)
                    std::raise(SIGKILL);
                fault = true;
                for (;;)
                    ::pause();
            }
            return got;
        }, room);
        if (read.noRoom || !read.unwritten.isEmpty())
            ::_exit(4);
    }
    journal.Close();
    ::_exit(0);
}

class ReaderTerminal
{
public:
    ReaderTerminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_slave = ::ptsname(m_master);
        // Opened once here, so that the line stays up between the readers (its bytes wait in it).
        if (!m_slave.isEmpty())
            m_keep = ::open(m_slave.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios raw {};
        ::tcgetattr(m_keep, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(m_keep, TCSANOW, &raw);
    }
    ~ReaderTerminal()
    {
        ::close(m_keep);
        ::close(m_master);
    }
    bool IsOpen() const { return m_keep >= 0; }
    QByteArray SlavePath() const { return m_slave; }
    // What the terminal takes of bytes from at, waiting up to a tick for room.
    qint64 Write(const QByteArray &bytes, qint64 at)
    {
        pollfd wait {m_master, POLLOUT, 0};
        if (::poll(&wait, 1, 10) <= 0)
            return 0;
        const ssize_t put = ::write(m_master, bytes.constData() + at, size_t(bytes.size() - at));
        return put > 0 ? put : 0;
    }

private:
    int m_master = -1;
    int m_keep = -1;
    QByteArray m_slave;
};

// Runs a reader to its death (or its end) while the peer, this process, writes on from at: a reader that is
// to die is given more stories as long as it lives. -1 when it did not end within a minute.
int runReader(ReaderTerminal &line, const QString &path, QByteArray &stream, qint64 &at, Death death, int dieAfter,
              quint32 seed)
{
    const pid_t reader = ::fork();
    if (reader == 0)
        readerProcess(path, line.SlavePath(), death, dieAfter, stream.size(), seed);
    QElapsedTimer deadline;
    deadline.start();
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(reader, &status, WNOHANG);
        if (ended == reader)
            return status;
        if (ended < 0 || deadline.hasExpired(60000)) {
            ::kill(reader, SIGKILL);
            ::waitpid(reader, &status, 0);
            return -1;
        }
        if (death != Death::None && at == stream.size())
            stream += ferryStory(int(stream.size()));
        // A few stories at a time, as the line brings them, until the reader is gone.
        if (at < stream.size())
            at += line.Write(stream.left(std::min<qint64>(stream.size(), at + QRandomGenerator::global()->bounded(40, 3000))), at);
        else
            ::poll(nullptr, 0, 10);
    }
}

QByteArray openRecordJournal(const QString &path, const QByteArray &sealed, quint32 room, const QByteArray &read,
                             qint64 zerosAfter)
{
    {
        RawLineJournal journal;
        if (!journal.Open(path) || !journal.Append(sealed))
            return {};
    }
    QByteArray tail(8, '\0');
    qToLittleEndian<quint32>(0xffffffffU, tail.data());
    qToLittleEndian<quint32>(room, tail.data() + 4);
    tail += read + QByteArray(zerosAfter, '\0');
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(tail) != tail.size())
        return {};
    return tail;
}

} // namespace

TEST(RawLineJournalDeath, AReaderThatDiesRightAfterAReadLosesNothingTheLineGave)
{
    ReaderTerminal line;
    ASSERT_TRUE(line.IsOpen());
    QByteArray stream;
    const QString path = testsupport::homeDir() + "/death-Journal";
    qint64 at = 0;
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    struct DeathRound
    {
        Death death;
        int signal;
    };
    const DeathRound rounds[] = {{Death::KilledInTheRead, SIGKILL}, {Death::FaultOnAnotherThread, SIGSEGV}};
    for (int pass = 0; pass < 12; ++pass) {
        for (const DeathRound &round : rounds) {
            SCOPED_TRACE(pass);
            const int status = runReader(line, path, stream, at, round.death, random.bounded(1, 12), random.generate());
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), round.signal);
            // Between two readers the journal is what a start finds: its open record closed.
            RawLineJournal journal;
            ASSERT_TRUE(journal.Open(path));
            const QByteArray held = journalBytes(journal);
            ASSERT_EQ(held, stream.left(held.size())) << "bytes lost or doubled before offset " << held.size();
        }
    }
    // The last reader reads on until it holds everything the peer wrote.
    ASSERT_EQ(runReader(line, path, stream, at, Death::None, 0, random.generate()), 0);
    RawLineJournal journal;
    ASSERT_TRUE(journal.Open(path));
    const QByteArray held = journalBytes(journal);
    EXPECT_EQ(held.size(), stream.size());
    EXPECT_TRUE(held == stream) << "the journal differs from what the line gave";
}

TEST(RawLineJournalDeath, ARecordLeftOpenIsClosedWithWhatWasReadIntoItAndOneTornIsCutOff)
{
    const QByteArray sealed = ferryStory(1);
    struct Case
    {
        const char *name;
        quint32 room;
        QByteArray read;
        qint64 zerosAfter;
        QByteArray kept;
    };
    const Case cases[] = {
        {"a read into its room, zeros after it", 64, ferryStory(2).left(30), 4096, ferryStory(2).left(30)},
        {"a read that filled its room to the file's end", 30, ferryStory(2).left(30), 0, ferryStory(2).left(30)},
        {"a read that gave nothing", 64, {}, 4096, {}},
        {"the line's NUL bytes inside and at the end", 64, QByteArray("ab\0cd\0\0", 7), 100, QByteArray("ab\0cd", 5)},
        {"bytes past its room: torn by a power cut, not left by a read", 8, ferryStory(2).left(30), 100, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testsupport::homeDir() + "/open-Journal";
        QFile::remove(path);
        ASSERT_FALSE(openRecordJournal(path, sealed, c.room, c.read, c.zerosAfter).isEmpty());
        {
            RawLineJournal journal;
            ASSERT_TRUE(journal.Open(path));
            EXPECT_EQ(journal.EndOffset(), sealed.size() + c.kept.size());
            EXPECT_EQ(journalBytes(journal), sealed + c.kept);
            // The line goes on after it.
            ASSERT_TRUE(journal.Append(ferryStory(3)));
        }
        RawLineJournal again;
        ASSERT_TRUE(again.Open(path));
        EXPECT_EQ(journalBytes(again), sealed + c.kept + ferryStory(3));
    }
}

TEST(RawLineJournalDeath, AJournalOfTheOlderFormIsReadFromItsMarkAndKept)
{
    const QString path = testsupport::homeDir() + "/older-Journal";
    {
        RawLineJournal journal;
        ASSERT_TRUE(journal.Open(path));
        ASSERT_TRUE(journal.Append(ferryStory(1) + ferryStory(2)));
        ASSERT_TRUE(journal.Append(ferryStory(3)));
        ASSERT_TRUE(journal.SetConsumed(ferryStory(1).size()));
    }
    // The older form had the same header and records under its own name.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write("QNJRNL01", 8), 8);
    }
    {
        RawLineJournal journal;
        ASSERT_TRUE(journal.Open(path));
        EXPECT_FALSE(QFile::exists(path + ".unreadable"));
        EXPECT_EQ(journal.ConsumedOffset(), ferryStory(1).size());
        EXPECT_EQ(journalBytes(journal), ferryStory(2) + ferryStory(3));
        const RawLineJournal::LineRead read = journal.AppendRead([](char *into, qint64) {
            std::memcpy(into, "NNNN", 4);
            return qint64(4);
        }, 64);
        EXPECT_EQ(read.got, 4);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(8), "QNJRNL02");
    file.close();
    RawLineJournal again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(journalBytes(again), ferryStory(2) + ferryStory(3) + "NNNN");
}
