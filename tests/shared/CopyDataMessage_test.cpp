// Messages between two real programs: this test and the peer program (peer/MessagePeer.cpp).
#include "EventWait.h"
#include "platform/ipc/MessageHub.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/text/AnsiText.h"
#include "shared/CopyDataMessage.h"

#include "ChildProgram.h"
#include "EventLoopWatchdog.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kPagewickCaption = "Quensor Pagewick v4";

// The peer program, started by the test and read line by line.
class Peer
{
public:
    explicit Peer(const QStringList &arguments)
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/quensor_message_peer"));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~Peer()
    {
        // A serving peer is asked to end, so that it closes its window as a program does.
        if (m_handle != 0 && m_process.state() != QProcess::NotRunning
            && SendCopyData(m_handle, QString(), QStringLiteral("QUIT"), 0) == 1) {
            EXPECT_TRUE(testsupport::programEnded(m_process, 0, 20000));
        }
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The next line the peer prints, while this program keeps serving its own windows; "" after 10 s.
    QByteArray nextLine() { return testsupport::nextLine(m_process); }

    // For "serve": its window's handle once it is ready.
    qint32 readyHandle()
    {
        const QByteArray line = nextLine();
        m_handle = line.startsWith("READY ") ? line.mid(6).toInt() : 0;
        return m_handle;
    }

    bool finish() { return m_process.waitForFinished(10000); }
    void killHard() { ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL); m_process.waitForFinished(5000); }

private:
    QProcess m_process;
    qint32 m_handle = 0;
};

struct Received
{
    quint32 dwData = 0;
    qint32 cbData = 0;
    qint32 wParam = 0;
    QByteArray bytes;
    QString got;   // GetCopyDataString
    QString read;  // ReadCopyDataString
};

Received parseMessageLine(const QByteArray &line)
{
    const QList<QByteArray> parts = line.split(' ');
    auto unhex = [](const QByteArray &part) { return part == "-" ? QByteArray() : QByteArray::fromHex(part); };
    if (parts.size() != 7 || parts[0] != "MSG")
        return {};
    return {parts[1].toUInt(), parts[2].toInt(), parts[3].toInt(), unhex(parts[4]),
            QString::fromUtf8(unhex(parts[5])), QString::fromUtf8(unhex(parts[6]))};
}

TEST(CopyDataMessageReading, BothReadersGiveTheSameTextForEveryRecord)
{
    struct Case
    {
        const char *name;
        quint32 dwData;
        qint32 cbData;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"terminated text", 3, 4, QByteArray("abc\0", 4), QStringLiteral("abc")},
        {"terminated text cut at its first NUL", 3, 6, QByteArray("ab\0cd\0", 6), QStringLiteral("ab")},
        {"terminated text without its NUL", 3, 3, QByteArray("abc"), QStringLiteral("abc")},
        {"counted text keeps NULs", 4, 5, QByteArray("ab\0cd", 5), QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")},
        {"counted text reads only cbData bytes", 4, 2, QByteArray("abcd"), QStringLiteral("ab")},
        {"byte count beyond the bytes that came", 4, 99, QByteArray("ab"), QStringLiteral("ab")},
        {"euro sign and e acute", 4, 2, QByteArray("\x80\xE9"), QStringLiteral(u"\u20AC\u00E9")},
        {"marked UTF-8", 4, 10, QByteArray("\xEF\xBB\xBF\xC5\x81\xC3\xB3" "d\xC5\xBA"), QStringLiteral(u"\u0141\u00F3d\u017A")},
        {"marked UTF-8 terminated", 3, 6, QByteArray("\xEF\xBB\xBF\xC5\x81\0", 6), QStringLiteral(u"\u0141")},
        {"terminated with byte count 0", 3, 0, QByteArray("abc\0", 4), QString()},
        {"counted with byte count 0", 4, 0, QByteArray("abc"), QString()},
        {"negative byte count", 4, -1, QByteArray("abc"), QString()},
        {"other data kind", 5, 3, QByteArray("abc"), QString()},
        {"data kind 0", 0, 3, QByteArray("abc"), QString()},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const CopyDataMessage record {row.dwData, row.cbData, row.bytes};
        EXPECT_EQ(GetCopyDataString(record), row.text);
        EXPECT_EQ(ReadCopyDataString(record), row.text);
    }
}

TEST(CopyDataMessageTransport, BothEncodingsArriveByteForByte)
{
    Peer peer({QStringLiteral("serve"), QStringLiteral("Encodings peer")});
    const qint32 handle = peer.readyHandle();
    ASSERT_NE(handle, 0);

    const QString ansiHigh = QStringLiteral(u"\u20AC\u201A\u2026\u0178\u00E9\u0081");  // 0x80 0x82 0x85 0x9F 0xE9 0x81
    const QString nonLatin = QStringLiteral(u"\u041C\u0438\u0440 \u4E2D");           // no ANSI code
    const QString lodz = QStringLiteral(u"Title=\"\u0141\u00F3d\u017A\" Body=x");
    const QString markLookalike = QStringLiteral(u"\u00EF\u00BB\u00BFabc");
    struct Case
    {
        const char *name;
        bool terminated;  // SendCopyDataString, else SendCopyData
        QString text;
        qint32 wParam;
        quint32 dwData;
        QByteArray bytes;
        QString readsAs;
    };
    const Case cases[] = {
        {"terminated plain text", true, QStringLiteral("GET Reference=WEBINDEX"), 0, 3,
         QByteArray("GET Reference=WEBINDEX", 23), QStringLiteral("GET Reference=WEBINDEX")},
        {"counted plain text", false, QStringLiteral("GOT Type=HTTP"), 12345, 4, QByteArray("GOT Type=HTTP"),
         QStringLiteral("GOT Type=HTTP")},
        {"terminated text is cut at an inner NUL", true, QStringLiteral("A") + QChar(0) + QStringLiteral("B"), -7,
         3, QByteArray("A\0B\0", 4), QStringLiteral("A")},
        {"counted text keeps an inner NUL", false, QStringLiteral("A") + QChar(0) + QStringLiteral("B"), 1, 4,
         QByteArray("A\0B", 3), QStringLiteral("A") + QChar(0) + QStringLiteral("B")},
        {"terminated ANSI 0x80-0x9F and accents", true, ansiHigh, 0, 3, QByteArray("\x80\x82\x85\x9F\xE9\x81\0", 7),
         ansiHigh},
        {"counted ANSI 0x80-0x9F and accents", false, ansiHigh, 0, 4, QByteArray("\x80\x82\x85\x9F\xE9\x81"),
         ansiHigh},
        {"counted text outside ANSI goes as marked UTF-8", false, nonLatin, 0, 4,
         QByteArray("\xEF\xBB\xBF") + nonLatin.toUtf8(), nonLatin},
        {"terminated text outside ANSI goes as marked UTF-8", true, lodz, 0, 3,
         QByteArray("\xEF\xBB\xBF") + lodz.toUtf8() + QByteArray(1, '\0'), lodz},
        {"a question mark alone stays ANSI", false, QStringLiteral("Why?"), 0, 4, QByteArray("Why?"),
         QStringLiteral("Why?")},
        {"ANSI text that looks like the mark goes as UTF-8", false, markLookalike, 0, 4,
         QByteArray("\xEF\xBB\xBF") + markLookalike.toUtf8(), markLookalike},
        {"empty terminated text goes counted", true, QString(), 0, 4, QByteArray(), QString()},
        {"empty counted text", false, QString(), 0, 4, QByteArray(), QString()},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const qint32 result = row.terminated ? SendCopyDataString(handle, QString(), row.text, row.wParam)
                                             : SendCopyData(handle, QString(), row.text, row.wParam);
        const Received got = parseMessageLine(peer.nextLine());
        EXPECT_EQ(got.dwData, row.dwData);
        EXPECT_EQ(got.cbData, row.bytes.size());
        EXPECT_EQ(got.bytes.toHex(), row.bytes.toHex());
        EXPECT_EQ(got.wParam, row.wParam);
        EXPECT_EQ(got.got, row.readsAs);
        EXPECT_EQ(got.read, row.readsAs);
        EXPECT_EQ(result, 1000 + row.bytes.size()) << "the receiver's result comes back to the sender";
    }
}

TEST(CopyDataMessageTransport, SenderFindsTheWindowByItsExactCaption)
{
    Peer peer({QStringLiteral("serve"), QString::fromLatin1(kPagewickCaption)});
    const qint32 handle = peer.readyHandle();
    ASSERT_NE(handle, 0);
    EXPECT_EQ(platform::findWindow(QString::fromLatin1(kPagewickCaption)), handle);

    struct Case
    {
        const char *caption;
        bool found;
    };
    const Case cases[] = {
        {"Quensor Pagewick v4", true},
        {"quensor pagewick v4", false},
        {"Quensor Pagewick v4 ", false},
        {"Quensor Pagewick", false},
        {"", false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.caption);
        const qint32 result = SendCopyData(0, QString::fromLatin1(row.caption), QStringLiteral("X"), 0);
        EXPECT_EQ(result, row.found ? 1001 : 0);
        if (row.found) {
            EXPECT_EQ(parseMessageLine(peer.nextLine()).got, QStringLiteral("X"));
        }
    }
    // A handle is used as it stands: the caption is not looked at.
    EXPECT_EQ(SendCopyDataString(handle, QStringLiteral("No window has this caption"), QStringLiteral("Y"), 0), 1002);
    EXPECT_EQ(parseMessageLine(peer.nextLine()).got, QStringLiteral("Y"));
}

TEST(CopyDataMessageTransport, MessageToAGoneWindowSendsNothingAndGivesZero)
{
    {
        Peer peer({QStringLiteral("serve"), QStringLiteral("Closing peer")});
        const qint32 handle = peer.readyHandle();
        ASSERT_NE(handle, 0);
        EXPECT_EQ(SendCopyData(handle, QString(), QStringLiteral("QUIT"), 0), 1);
        ASSERT_TRUE(peer.finish());
        EXPECT_FALSE(platform::isWindow(handle));
        EXPECT_EQ(SendCopyDataString(handle, QString(), QStringLiteral("late"), 0), 0);
        EXPECT_EQ(SendCopyData(0, QStringLiteral("Closing peer"), QStringLiteral("late"), 0), 0);
    }
    {
        // A program that is killed leaves its registration behind: it counts as gone and is cleared.
        Peer peer({QStringLiteral("serve"), QStringLiteral("Killed peer")});
        const qint32 handle = peer.readyHandle();
        ASSERT_NE(handle, 0);
        peer.killHard();
        EXPECT_TRUE(QFileInfo::exists(platform::MessageHub::socketPath(handle)));
        EXPECT_EQ(SendCopyData(0, QStringLiteral("Killed peer"), QStringLiteral("late"), 0), 0);
        EXPECT_EQ(SendCopyData(handle, QString(), QStringLiteral("late"), 0), 0);
        EXPECT_FALSE(QFileInfo::exists(platform::MessageHub::socketPath(handle)));
        EXPECT_FALSE(QFileInfo::exists(platform::MessageHub::captionPath(handle)));
    }
}

TEST(CopyDataMessageTransport, LargeTextArrivesWhole)
{
    Peer peer({QStringLiteral("serve"), QStringLiteral("Large peer")});
    const qint32 handle = peer.readyHandle();
    ASSERT_NE(handle, 0);
    QString text;
    for (int index = 0; text.size() < 3 * 1024 * 1024; ++index)
        text += QStringLiteral("Body=\"line %1 \u00E9\u20AC\" ").arg(index);
    const QByteArray bytes = platform::toAnsi(text);
    EXPECT_EQ(SendCopyData(handle, QString(), text, 0), 1000 + bytes.size());
    EXPECT_EQ(peer.nextLine(), "BIG " + QByteArray::number(bytes.size()) + ' '
                                   + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

TEST(CopyDataMessageTransport, NullMessageTellsWhetherTheWindowResponds)
{
    Peer receiver({QStringLiteral("serve"), QString::fromLatin1(kPagewickCaption)});
    const qint32 handle = receiver.readyHandle();
    ASSERT_NE(handle, 0);
    EXPECT_TRUE(platform::sendNullMessage(handle, 500));

    // Another program keeps the receiver busy without letting it serve anything.
    Peer blocker({QStringLiteral("send"), QString::number(handle), QString(), QStringLiteral("4"),
                  QByteArray("BLOCK 3000").toHex(), QStringLiteral("0")});
    EXPECT_TRUE(receiver.nextLine().startsWith("MSG 4 "));
    EXPECT_FALSE(platform::sendNullMessage(handle, 300)) << "a window that does not answer in time";
    EXPECT_EQ(blocker.nextLine(), QByteArray("RESULT 2"));
    EXPECT_TRUE(platform::sendNullMessage(handle, 2000)) << "it answers once it is free again";
    EXPECT_FALSE(platform::sendNullMessage(0, 500));
}

TEST(CopyDataMessageTransport, ProgramsCallingEachOtherBackDoNotDeadlock)
{
    // As the downloader answers a source window while the source window's request is still being
    // handled: the peer sends to this program while this program waits for the peer.
    platform::MessageWindow window(QStringLiteral("Source window"));
    ASSERT_NE(window.handle(), 0);
    QStringList echoes;
    QObject::connect(&window, &platform::MessageWindow::copyDataReceived,
                     [&](const platform::CopyDataRecord &record, qint32, qint32 &result) {
        echoes << GetCopyDataString(record);
        result = echoes.size() * 10;
    });
    Peer peer({QStringLiteral("serve"), QString::fromLatin1(kPagewickCaption)});
    ASSERT_NE(peer.readyHandle(), 0);

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const qint32 result = SendCopyDataString(0, QString::fromLatin1(kPagewickCaption),
                                                 QStringLiteral("CALLBACK %1").arg(round), window.handle());
        EXPECT_EQ(result, 100 + round * 10);
        ASSERT_EQ(echoes.size(), round);
        EXPECT_EQ(echoes.last(), QStringLiteral("ECHO %1").arg(round));
    }
}

TEST(CopyDataMessageTransport, MessagesFromOneSenderArriveInOrder)
{
    platform::MessageWindow window;
    ASSERT_NE(window.handle(), 0);
    QStringList arrived;
    QObject::connect(&window, &platform::MessageWindow::copyDataReceived,
                     [&](const platform::CopyDataRecord &record, qint32, qint32 &) { arrived << GetCopyDataString(record); });
    Peer peer({QStringLiteral("serve"), QStringLiteral("Burst peer")});
    const qint32 handle = peer.readyHandle();
    ASSERT_NE(handle, 0);

    constexpr int kCount = 200;
    EXPECT_EQ(SendCopyData(handle, QString(), QStringLiteral("BURST %1").arg(kCount), window.handle()), kCount);
    ASSERT_EQ(arrived.size(), kCount);
    for (int index = 0; index < kCount; ++index)
        EXPECT_EQ(arrived[index], QStringLiteral("SEQ %1").arg(index));
}

TEST(CopyDataMessageTransport, RequestsAndResultsInBurstsBothWaysKeepTheEventLoopTurning)
{
    // As a source window asks the web downloader for files while the downloader's results for earlier
    // requests stream in: this program's requests go from queued steps, the peer's results arrive on
    // this program's window meanwhile, each of them a connection of its own. A connection accepted by
    // a sender's wait must leave nothing for the window's own accepting to block on.
    platform::MessageWindow window(QStringLiteral("Busy source window"));
    ASSERT_NE(window.handle(), 0);
    int results = 0;
    QObject::connect(&window, &platform::MessageWindow::copyDataReceived,
                     [&](const platform::CopyDataRecord &record, qint32, qint32 &result) {
        if (GetCopyDataString(record).startsWith(QLatin1String("RESULT ")))
            ++results;
        result = 1;
    });
    Peer peer({QStringLiteral("volley"), QStringLiteral("Busy downloader")});
    const qint32 handle = peer.readyHandle();
    ASSERT_NE(handle, 0);

    constexpr int kRequests = 600;
    constexpr int kResultsEach = 3;
    int requests = 0;
    int answered = 0;
    testsupport::EventLoopWatchdog watchdog;
    std::function<void()> request = [&] {
        if (SendCopyData(handle, QString(), QStringLiteral("REQUEST %1").arg(kResultsEach), window.handle()) == 1)
            ++answered;
        if (++requests < kRequests)
            QTimer::singleShot(0, request);
    };
    QTimer::singleShot(0, request);
    const QDeadlineTimer deadline(60000);
    while ((requests < kRequests || results < kRequests * kResultsEach) && !deadline.hasExpired())
        testsupport::waitEvents(5);
    EXPECT_EQ(answered, kRequests);
    EXPECT_EQ(results, kRequests * kResultsEach);
    EXPECT_EQ(SendCopyData(handle, QString(), QStringLiteral("QUIT"), 0), 1);
    EXPECT_EQ(peer.nextLine(), "SENT " + QByteArray::number(kRequests * kResultsEach));
}

TEST(CopyDataMessageTransport, ConnectionFromAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running a sender under another uid needs root; this test runs as uid " << ::geteuid();
    // A runtime folder of this test alone, below its private home, whose modes it may change without
    // disturbing the tests that run beside it.
    const QString runtime = testsupport::makeScratchFolder(QStringLiteral("runtime"));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    platform::MessageWindow window(QStringLiteral("Guarded window"));
    ASSERT_NE(window.handle(), 0);
    int received = 0;
    QObject::connect(&window, &platform::MessageWindow::copyDataReceived,
                     [&](const platform::CopyDataRecord &, qint32, qint32 &result) { ++received; result = 5; });

    // Open the folders and the socket to everyone, so that only the window's own check of its peer
    // stands between the other user and the window.
    const QString socket = platform::MessageHub::socketPath(window.handle());
    const QString folder = QFileInfo(socket).path();
    ASSERT_EQ(QFileInfo(folder).path(), runtime);
    QStringList opened {folder};
    for (QString above = runtime; above != QLatin1String("/") && !above.isEmpty(); above = QFileInfo(above).path()) {
        if ((QFileInfo(above).permissions() & QFileDevice::ExeOther) == 0)
            opened << above;
    }
    std::vector<QByteArray> paths;
    for (const QString &path : opened)
        paths.push_back(QFile::encodeName(path));
    for (const QByteArray &path : paths)
        ASSERT_EQ(::chmod(path.constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socket).constData(), 0777), 0);

    Peer stranger({QStringLiteral("raw"), socket, QStringLiteral("65534")});
    const QByteArray strangerAnswer = stranger.nextLine();
    Peer same({QStringLiteral("raw"), socket, QStringLiteral("0")});
    const QByteArray sameAnswer = same.nextLine();

    for (const QByteArray &path : paths)
        ::chmod(path.constData(), 0700);
    ::chmod(QFile::encodeName(socket).constData(), 0700);

    EXPECT_EQ(strangerAnswer, QByteArray("REFUSED"));
    EXPECT_EQ(sameAnswer, QByteArray("ANSWER 5")) << "the same user's connection on the same path is served";
    EXPECT_EQ(received, 1);
}

} // namespace
