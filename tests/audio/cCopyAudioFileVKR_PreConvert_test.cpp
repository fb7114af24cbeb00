// Files of the MPEG-4 family go through a temporary WAVE file; its failures and cancels.
#include "audio/AudioFormatClass.h"
#include "audio/cCopyAudioFileVKR.h"
#include "tests/audio/AudioTestFiles.h"

#include "SharedFixture.h"
#include "TestHome.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

// Points the temporary path at a private folder for each test, so that a pre-converted file left
// behind can be seen, and provides a destination format of 44100 Hz stereo.
class PreConvertTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::makeScratchFolder("preconvert");
        temporaryFolder = testsupport::makeScratchFolder("preconvert-temp");
        oldTemp = qgetenv("TMPDIR");
        // Set before a test creates its copier, because Qt reads TMPDIR when it is asked for the
        // temporary path.
        qputenv("TMPDIR", temporaryFolder.toUtf8());
        testsupport::prompts().clear();
        // Only the rate and the channels are set below; the type keeps the default of the class.
        format = std::make_shared<AudioFormatClass>();
        format->SetSampleRate(44100);
        format->SetChannels(2);
    }
    // Runs even when an ASSERT has ended the test early, so the private folder does not stay in
    // force for the next test.
    void TearDown() override { qputenv("TMPDIR", oldTemp); }

    // Hidden files are listed too, so a temporary name that begins with a dot would not go
    // unnoticed.
    bool temporaryFolderEmpty() const { return QDir(temporaryFolder).entryList(QDir::Files | QDir::Hidden).isEmpty(); }

    QString folder, temporaryFolder;
    QByteArray oldTemp;
    std::shared_ptr<AudioFormatClass> format;
};

// A loopback listener; -1 when none could be made.
int listenOnLoopback(quint16 &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The port stays 0, which lets the system pick a free one, so test processes running side by
    // side do not collide.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The order matters: the chosen port can be asked for only after bind, and a peer can connect
    // only after listen. The first step that fails skips the rest.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A feed writing to a loopback connection from a thread of its own, when asked to.
class LoopbackFeed
{
public:
    // The thread connects at once, without waiting for accept, because the listener's queue takes
    // the connection. It then sleeps until there are bytes to send or the feed is destroyed.
    explicit LoopbackFeed(quint16 port)
        : m_thread([this, port] { run(port); })
    {
    }
    ~LoopbackFeed()
    {
        {
            // The flag is set under the lock so that the thread cannot miss it between testing its
            // condition and going to sleep. The lock is released before join, since the thread
            // needs it to wake up.
            std::lock_guard<std::mutex> lock(m_lock);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // Hands over the one batch this feed sends: once it is out, the thread waits only for the end,
    // and later bytes would stay where they are.
    void send(QByteArray bytes)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bytes = std::move(bytes);
        }
        m_changed.notify_all();
    }
    // True once the bytes are in the system's hands, within the deadline.
    bool waitSent(int milliseconds)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The same condition variable also signals new bytes and quitting, so the wait tests
        // m_sent and is not content with being woken.
        return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_sent; });
    }

private:
    void run(quint16 port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Without a connection nothing is sent and m_sent stays false, so the caller sees it as a
        // timeout in waitSent.
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_quit || !m_bytes.isEmpty(); });
        if (connected && !m_bytes.isEmpty()) {
            // A send may take only part of the bytes; done keeps the place from which the next one
            // goes on.
            for (qsizetype done = 0; done < m_bytes.size();) {
                const ssize_t written = ::send(fd, m_bytes.constData() + done, size_t(m_bytes.size() - done), 0);
                if (written <= 0)
                    break;
                done += written;
            }
            m_sent = true;
            m_changed.notify_all();
        }
        // Holds the connection open until the feed is destroyed, so the reader does not meet the
        // end of the stream while the test is still running.
        m_changed.wait(lock, [this] { return m_quit; });
        ::close(fd);
    }

    // Guards m_bytes, m_sent and m_quit, which the test's thread and the feed's thread share.
    std::mutex m_lock;
    std::condition_variable m_changed;
    QByteArray m_bytes;
    bool m_sent = false;
    bool m_quit = false;
    // Declared last because members are initialised in this order: the thread starts running at
    // once and uses all the others.
    std::thread m_thread;
};

} // namespace

TEST_F(PreConvertTest, SuccessfulConversionRaisesItsScanEventsBeforeTheCopy)
{
    const QString source = folder + "/clip.mp4";
    ASSERT_TRUE(audiotest::encodeFile(source, "mp4", "aac", 48000, 1, audiotest::makeSignal(48000, 1, {{3.0, 40}})));
    cCopyAudioFileVKR copier;
    QStringList events;
    QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioStart, [&](bool &) { events << "ScanAudioStart"; });
    QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioProgress, [&](qint16 percent, bool &cancel) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
        cancel = true;   // not looked at while converting
        events << "ScanAudioProgress";
    });
    QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioEnd, [&] { events << "ScanAudioEnd"; });
    QObject::connect(&copier, &cCopyAudioFileVKR::AddAudioStart, [&](bool &) { events << "AddAudioStart"; });
    ASSERT_EQ(copier.CopyAudioFile(source, folder + "/clip.wav", format), 0);
    // Three is the least there can be: the start and end of the conversion and the start of the
    // copy. Progress reports depend on how long the conversion takes, so their number is left
    // open.
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(events.first(), "ScanAudioStart");
    EXPECT_EQ(events.count("ScanAudioEnd"), 1);
    // The copy announces itself only after the conversion has ended, and the two do not overlap.
    EXPECT_EQ(events.last(), "AddAudioStart");
    const auto decoded = audiotest::decodeFile(folder + "/clip.wav");
    EXPECT_EQ(decoded.rate, 44100);
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_NEAR(decoded.seconds(), 3.0, 0.05);
    EXPECT_TRUE(temporaryFolderEmpty());
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

TEST_F(PreConvertTest, UnconvertibleFileIsReportedAndLeavesNothing)
{
    const QString source = folder + "/broken.m4a";
    ASSERT_TRUE(testsupport::writeFile(source, QByteArray(5000, 'z')));
    // Both runs must fail with the same code and description; silent decides only whether the user
    // is told.
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        testsupport::prompts().clear();
        cCopyAudioFileVKR copier;
        EXPECT_EQ(copier.CopyAudioFile(source, folder + "/broken.wav", format, nullptr, nullptr, false, 128, silent), -1);
        EXPECT_EQ(copier.GetLastErrorDescription(), "The source file was invalid");
        const auto shown = testsupport::prompts().shown();
        ASSERT_EQ(shown.size(), silent ? 0 : 1);
        if (!silent) {
            // Only the beginning is compared, up to the temporary folder, because the name of the
            // temporary file is not known to the test.
            EXPECT_TRUE(shown.first().text.startsWith(
                "The file '" + source + "' cannot be imported because it could not be converted to a temporary WAV file '"
                + temporaryFolder));
            EXPECT_EQ(shown.first().icon, platform::PromptIcon::Exclamation);
        }
        EXPECT_FALSE(QFile::exists(folder + "/broken.wav"));
        EXPECT_TRUE(temporaryFolderEmpty());
    }
}

TEST_F(PreConvertTest, CancelAtTheStartStopsSilently)
{
    const QString source = folder + "/clip.m4a";
    ASSERT_TRUE(audiotest::encodeFile(source, "ipod", "aac", 44100, 2, audiotest::makeSignal(44100, 2, {{1.0, 40}})));
    cCopyAudioFileVKR copier;
    // The result is -1, as for a broken file, but no prompt appears although silent was not asked
    // for: the user who cancelled needs no message.
    QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioStart, [](bool &cancel) { cancel = true; });
    EXPECT_EQ(copier.CopyAudioFile(source, folder + "/clip.wav", format), -1);
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
    EXPECT_FALSE(QFile::exists(folder + "/clip.wav"));
    EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(PreConvertTest, WithoutADestinationFormatTheSourceKeepsItsOwn)
{
    const QString source = folder + "/clip.m4a";
    ASSERT_TRUE(audiotest::encodeFile(source, "ipod", "aac", 22050, 1, audiotest::makeSignal(22050, 1, {{1.0, 40}})));
    cCopyAudioFileVKR copier;
    std::shared_ptr<AudioFormatClass> none;
    ASSERT_EQ(copier.CopyAudioFile(source, folder + "/clip.wav", none), 0);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->FormatType(), 2);
    // The source's 22050 Hz mono comes through the temporary WAVE file unchanged, so the
    // pre-conversion neither resamples nor adds channels here.
    EXPECT_EQ(none->SampleRate(), 22050);
    EXPECT_EQ(none->Channels(), 1);
    EXPECT_TRUE(temporaryFolderEmpty());
}

// The copy of a long file waits for its conversion without handling the caller's events (nothing of the
// caller runs nested inside it), and what a peer sends meanwhile waits whole in the system's buffers.
TEST_F(PreConvertTest, ALongConversionRunsNoEventsOfTheCallerAndLosesNoBytesSentMeanwhile)
{
    // Long enough that its conversion outlasts the first progress slice (a tenth of a second) several times
    // over on a fast machine: a quiet one converts a minute of it in 60 to 120 ms. Its encoding costs more
    // than the conversion, so it is made once for the run's test processes.
    constexpr double kSeconds = 300;
    // The function is given the path at which to make the file. The name spells out length, rate
    // and layout, so a change to one of them belongs in the name as well, or a file already made
    // could be taken for the new one.
    const QString source = testsupport::sharedFixture("preconvert-300s-44100-stereo.m4a", [](const QString &path) {
        return audiotest::encodeFile(path, "ipod", "aac", 44100, 2, audiotest::makeSignal(44100, 2, {{kSeconds, 40}}));
    });
    ASSERT_FALSE(source.isEmpty());
    quint16 port = 0;
    const int listener = listenOnLoopback(port);
    ASSERT_GE(listener, 0);
    // Connects from its own thread, so the blocking accept on the next line has a peer to wait
    // for.
    LoopbackFeed feed(port);
    const int connection = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    ASSERT_GE(connection, 0);
    // The caller reads the connection from its event loop, as a port is read.
    QByteArray received;
    // A notifier fires only from a running event loop. Bytes that arrive during the copy therefore
    // stay in the socket unless the copier processes events.
    QSocketNotifier readable(qintptr(connection), QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        // Must not block, since it runs inside the event loop. A closed or failed connection
        // switches the notifier off, which would otherwise keep firing.
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            received.append(buffer, got);
        else
            readable.setEnabled(false);
    });
    const QByteArray story = "ZCZC FLASH\r\nThe bridge is closed.\r\nNNNN\r\n";

    bool queuedStepRan = false;
    // Runs at the first pass of any event loop on this thread, which makes it the detector for
    // nested event handling.
    QTimer::singleShot(0, [&] { queuedStepRan = true; });
    int progressEvents = 0;
    bool nestedStep = false;
    bool sentWhileConverting = false;
    QElapsedTimer clock;
    qint64 convertedAfter = 0;
    cCopyAudioFileVKR copier;
    QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioProgress, [&](qint16, bool &) {
        // Checked at each report and kept once true, so a single nested event is enough to fail
        // the test.
        nestedStep = nestedStep || queuedStepRan;
        // The feed writes while the conversion runs: the first report waits until its bytes are sent.
        if (progressEvents++ == 0) {
            // Waiting here keeps the converter's caller busy until the bytes have left the feed,
            // so they are certain to arrive in the middle of the conversion and not after it.
            feed.send(story);
            sentWhileConverting = feed.waitSent(10000);
        }
    });
    QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioEnd, [&] { convertedAfter = clock.elapsed(); });
    clock.start();
    ASSERT_EQ(copier.CopyAudioFile(source, folder + "/long.wav", format), 0);
    const qint64 copiedAfter = clock.elapsed();
    // Without a single report the feed would never have been started, and the checks on nested
    // events would prove nothing.
    EXPECT_GE(progressEvents, 1);
    EXPECT_TRUE(sentWhileConverting);
    EXPECT_FALSE(nestedStep) << "an event of the caller ran inside the conversion";
    EXPECT_FALSE(queuedStepRan);
    // The bytes were sent long ago; that none have been read shows the notifier has not fired.
    EXPECT_TRUE(received.isEmpty());
    EXPECT_NEAR(audiotest::decodeFile(folder + "/long.wav").seconds(), kSeconds, 0.05);
    std::cout << "[ figure ] " << kSeconds << " s of AAC: converted in " << convertedAfter << " ms, copied whole in "
              << copiedAfter << " ms" << std::endl;

    // Back in the event loop the queued step runs and the bytes are read whole.
    QElapsedTimer deadline;
    deadline.start();
    // One pass may handle only the queued step, so it repeats until all 41 bytes are in, and gives
    // up after ten seconds.
    while (received.size() < story.size() && deadline.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_TRUE(queuedStepRan);
    EXPECT_EQ(received, story);
    // Switched off before the descriptor is closed, so the notifier does not watch a number the
    // system may hand out again.
    readable.setEnabled(false);
    ::close(connection);
}
