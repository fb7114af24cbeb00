// Internet transfers against servers that the test starts on 127.0.0.1: pyftpdlib for FTP, python's
// http.server for HTTP, and a tiny server of our own that promises more bytes than it sends.
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "StallingServer.h"
#include "TestHome.h"
#include "common/GeneralFunctions.h"
#include "common/cWinINET.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The FTP server is started with this login. The password must stay a text that no log line would
// contain by chance, because TearDown searches the log for it.
const QString kUser = QStringLiteral("editor");
const QString kPassword = QStringLiteral("s3cret-pw");

// Answers "/redirect" with a redirection to a local file, and every other request with a Content-Length
// of 10000 and only 100 bytes before it hangs up.
const char *kOwnServer = R"(
import socket
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(5)
print(listener.getsockname()[1], flush=True)
while True:
    peer, _ = listener.accept()
    request = b""
    while b"\r\n\r\n" not in request:
        chunk = peer.recv(4096)
        if not chunk:
            break
        request += chunk
    if request.startswith(b"GET /redirect "):
        peer.sendall(b"HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n")
    else:
        peer.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 10000\r\nContent-Type: text/plain\r\n\r\n" + b"x" * 100)
    peer.close()
)";

// Answers a PUT with 201 and "ok" once its body is in; a PUT to "/hold" is not answered: the server makes
// the file argv[1] and stays silent until the client goes.
const char *kRequestServer = R"(
import sys, http.server
class Handler(http.server.BaseHTTPRequestHandler):
    def do_PUT(self):
        self.rfile.read(int(self.headers.get('Content-Length', 0)))
        if self.path == '/hold':
            open(sys.argv[1], 'w').close()
            self.rfile.read()
            self.close_connection = True
            return
        self.send_response(201)
        self.send_header('Content-Length', '2')
        self.end_headers()
        self.wfile.write(b'ok')
)";

using testsupport::LoopbackServer;

// The letters a to z over and over, so byte 26 is 'a' again. The same size gives the same bytes,
// and a lost or swapped block shows up in a comparison.
QByteArray sampleBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// Goes through subfolders too and gives paths relative to the folder. The sort is needed because
// the iterator promises no order, while the tests compare whole lists.
QStringList filesUnder(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

// Joins the contents of the files in the log folder, whatever their names, so the search for the
// password doesn't depend on how the log names them.
QString allLogText(const QString &folder)
{
    QString text;
    for (const QString &name : filesUnder(folder))
        text += QString::fromUtf8(testsupport::readFile(folder + QLatin1Char('/') + name));
    return text;
}

// Gives each test fresh folders for the log, the FTP root and local files. The FTP root is an
// ordinary local folder, so tests prepare and inspect the "remote" side on disk without going
// through the code under test.
class WinINETTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Loopback traffic must never take a detour through a proxy of the environment.
        for (const char *name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTP_PROXY",
                                 "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY"})
            qunsetenv(name);
    }

    void SetUp() override
    {
        // The log is redirected before a test makes its first transfer; lines written earlier
        // would escape the check in TearDown.
        m_logFolder = testsupport::makeScratchFolder(QStringLiteral("logs"));
        GeneralFunctions::SetDebugPath(m_logFolder);
        GeneralFunctions::SetDebugLevel(-1);   // every line, so that a leaked password would show
        m_root = testsupport::makeScratchFolder(QStringLiteral("ftproot"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // docs folder being there.
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("docs")));
        m_local = testsupport::makeScratchFolder(QStringLiteral("local"));
    }

    // Runs after the test body even when an assertion ended it early, so each test of this fixture
    // also checks that the password stays out of the log.
    void TearDown() override
    {
        EXPECT_FALSE(allLogText(m_logFolder).contains(kPassword)) << "a password reached the debug log";
    }

    // Starts the FTP server on the first call and hands out the same one afterwards, so tests
    // without FTP start none. The server lives as long as the fixture object.
    LoopbackServer &ftp()
    {
        if (!m_ftp) {
            m_ftp = testsupport::startFtpServer(m_root, kUser, kPassword);
            // ADD_FAILURE instead of an ASSERT macro, because those return without a value and
            // can't be used in a function that returns one. The test goes on with port 0 and fails
            // there.
            if (m_ftp->port() == 0)
                ADD_FAILURE() << "the FTP server did not start: " << m_ftp->errors().toStdString();
        }
        return *m_ftp;
    }
    // Host and port without a scheme, the form UploadFile takes in front of the path. The call
    // starts the server if it isn't running yet.
    QString ftpHost() { return QStringLiteral("127.0.0.1:%1").arg(ftp().port()); }

    // Creates or overwrites a file in the local folder and returns its full path, ready to be
    // passed as an upload source.
    QString writeLocal(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_local + QLatin1Char('/') + name;
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    }
    // Maps a path on the FTP server to the file on disk behind it.
    QString remoteFile(const QString &relative) const { return m_root + QLatin1Char('/') + relative; }

    QString m_logFolder;
    QString m_root;
    QString m_local;
    // Null until ftp() is first called.
    std::unique_ptr<LoopbackServer> m_ftp;
};

// --- Upload ------------------------------------------------------------------------------------------

TEST_F(WinINETTest, UploadWritesTheTargetWithAndWithoutTheOldFileSwap)
{
    struct Case
    {
        const char *name;
        bool named;
        bool tempFile;
        bool passive;
        bool targetExists;
    };
    // The rows vary login, swap, transfer mode and an existing target. The swap writes a temporary
    // file first and then puts it in place of the target; a direct upload writes the target
    // itself.
    const Case cases[] = {
        {"anonymous, direct, new target", false, false, true, false},
        {"anonymous, direct, over a target", false, false, true, true},
        {"anonymous, swap, new target", false, true, true, false},
        {"anonymous, swap over an existing target", false, true, true, true},
        {"named login, swap, active mode", true, true, false, true},
        {"named login, direct, active mode", true, false, false, false},
    };
    // The blocks end at 2048, 4096 and 5000 bytes, which is 40.96, 81.92 and 100 percent; rounded,
    // these are the 41, 82 and 100 expected below.
    const QByteArray content = sampleBytes(5000);   // three steps of at most 2048 bytes
    const QString source = writeLocal(QStringLiteral("news.txt"), content);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, so a file left by the row before can't pass for this row's result
        // or count as an existing target.
        QDir(remoteFile(QStringLiteral("docs"))).removeRecursively();
        QDir(m_root).mkpath(QStringLiteral("docs"));
        if (c.targetExists) {
            ASSERT_TRUE(testsupport::writeFile(remoteFile(QStringLiteral("docs/news.txt")), "the old story"));
        }

        cWinINET inet;
        QList<qint16> progress;
        // The slot gets cancel by reference and runs directly inside UploadFile, so the list is
        // complete when the call returns.
        QObject::connect(&inet, &cWinINET::UploadProgress, [&](qint16 percent, bool &) { progress << percent; });
        // The two zeros stand where a kept internet handle and connection would go. Without them
        // the upload makes its own connection from the host in the target.
        const int result = inet.UploadFile(source, ftpHost() + QStringLiteral("/docs/news.txt"),
                                           c.named ? kUser : QString(), c.named ? kPassword : QString(), 0, 0,
                                           c.tempFile, c.passive);
        EXPECT_EQ(result, 0) << inet.GetLastInternetResponse().toStdString();
        EXPECT_EQ(testsupport::readFile(remoteFile(QStringLiteral("docs/news.txt"))), content);
        // Neither the temporary file nor the ".old" copy is left behind.
        EXPECT_EQ(filesUnder(remoteFile(QStringLiteral("docs"))), QStringList{QStringLiteral("news.txt")});
        EXPECT_EQ(progress, (QList<qint16>{41, 82, 100}));
        // The last response must begin with a three-digit reply code, as FTP servers send it.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{3}")).match(inet.GetLastInternetResponse()).hasMatch());
    }
}

// A target with no folder part must not end up elsewhere. The listing covers the whole root, so a
// stray copy in docs or a leftover of the swap would show.
TEST_F(WinINETTest, UploadOfAFileWithoutFolderStaysInTheLoginFolder)
{
    const QString source = writeLocal(QStringLiteral("a.txt"), "abc");
    cWinINET inet;
    EXPECT_EQ(inet.UploadFile(source, ftpHost() + QStringLiteral("/a.txt"), {}, {}, 0, 0, true, true), 0);
    EXPECT_EQ(testsupport::readFile(remoteFile(QStringLiteral("a.txt"))), "abc");
    EXPECT_EQ(filesUnder(m_root), QStringList{QStringLiteral("a.txt")});
}

TEST_F(WinINETTest, CancelInTheFirstProgressEventStopsAndRemovesTheRemoteFile)
{
    // At 2048 bytes a step this takes 49 steps, so a cancel in the first event comes long before
    // the end.
    const QString source = writeLocal(QStringLiteral("big.bin"), sampleBytes(100000));
    for (const bool tempFile : {false, true}) {
        SCOPED_TRACE(tempFile ? "with the swap" : "direct");
        // Written again for each round, because the direct upload of the first round removes it.
        ASSERT_TRUE(testsupport::writeFile(remoteFile(QStringLiteral("docs/big.bin")), "kept"));
        cWinINET inet;
        int events = 0;
        // Setting the reference is how a handler asks for the stop. The counter shows that no
        // further event follows the one that cancelled.
        QObject::connect(&inet, &cWinINET::UploadProgress, [&](qint16, bool &cancel) {
            ++events;
            cancel = true;
        });
        EXPECT_EQ(inet.UploadFile(source, ftpHost() + QStringLiteral("/docs/big.bin"), {}, {}, 0, 0, tempFile, true),
                  5);
        EXPECT_EQ(events, 1);
        if (tempFile) {
            // The target was never touched; only the temporary file was written and is gone again.
            EXPECT_EQ(testsupport::readFile(remoteFile(QStringLiteral("docs/big.bin"))), "kept");
            EXPECT_EQ(filesUnder(remoteFile(QStringLiteral("docs"))), QStringList{QStringLiteral("big.bin")});
        } else {
            // A direct upload has already overwritten the old target when the cancel comes, so
            // removing the partial file leaves the folder empty.
            EXPECT_TRUE(filesUnder(remoteFile(QStringLiteral("docs"))).isEmpty());
        }
    }
}

TEST_F(WinINETTest, SourceThatShrinksWhileReadEndsWithAReadFailure)
{
    const QString source = writeLocal(QStringLiteral("shrinking.bin"), sampleBytes(10000));
    cWinINET inet;
    int events = 0;
    // The first event comes after 2048 of the 10000 bytes. With the file cut to 3000, the second
    // step can get 952 more, and then the data ends short of the measured size.
    QObject::connect(&inet, &cWinINET::UploadProgress, [&](qint16, bool &) {
        if (++events == 1)
            QFile::resize(source, 3000);   // shorter than measured: the third step finds no more data
    });
    // Code 4 is a failure to read the source. It must not pass for success just because the end of
    // the file was reached.
    EXPECT_EQ(inet.UploadFile(source, ftpHost() + QStringLiteral("/docs/s.bin"), {}, {}, 0, 0, false, true), 4);
    EXPECT_LE(events, 3);
    EXPECT_TRUE(filesUnder(remoteFile(QStringLiteral("docs"))).isEmpty()) << "the partial remote file stays";
}

// With 0 bytes there is no block to send and no percentage to work out, yet the target must still
// be created, here through the swap.
TEST_F(WinINETTest, EmptyFileIsUploadedWithoutProgressEvents)
{
    const QString source = writeLocal(QStringLiteral("empty.txt"), QByteArray());
    cWinINET inet;
    int events = 0;
    QObject::connect(&inet, &cWinINET::UploadProgress, [&](qint16, bool &) { ++events; });
    EXPECT_EQ(inet.UploadFile(source, ftpHost() + QStringLiteral("/docs/empty.txt"), {}, {}, 0, 0, true, true), 0);
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(QFile::exists(remoteFile(QStringLiteral("docs/empty.txt"))));
    // Checked along with exists() above, since QFileInfo also gives a size of 0 for a file that
    // isn't there.
    EXPECT_EQ(QFileInfo(remoteFile(QStringLiteral("docs/empty.txt"))).size(), 0);
}

// Each failure must come back as its own code, and the file already on the server must keep its
// content with nothing added beside it.
TEST_F(WinINETTest, UploadFailuresGiveTheirCodesAndLeaveTheServerAlone)
{
    const QString source = writeLocal(QStringLiteral("story.txt"), "story");
    ASSERT_TRUE(testsupport::writeFile(remoteFile(QStringLiteral("docs/story.txt")), "kept"));
    struct Case
    {
        const char *name;
        QString source;
        QString target;
        QString user;
        QString password;
        int expected;
    };
    // Code 4 is the local file, 2 the connection or login, 3 the remote write. Port 70000 is above
    // the limit of 65535. The wrong password contains the right one, so TearDown would also find
    // it in the log if a rejected login were written there.
    const Case cases[] = {
        {"missing local file", m_local + QStringLiteral("/missing.txt"), ftpHost() + QStringLiteral("/docs/story.txt"),
         {}, {}, 4},
        {"wrong password", source, ftpHost() + QStringLiteral("/docs/story.txt"), kUser,
         kPassword + QStringLiteral("x"), 2},
        {"nobody listens on the port", source, QStringLiteral("127.0.0.1:1/docs/story.txt"), {}, {}, 2},
        {"port out of range", source, QStringLiteral("127.0.0.1:70000/docs/story.txt"), {}, {}, 2},
        {"a login hidden in the host", source, QStringLiteral("me@127.0.0.1/docs/story.txt"), {}, {}, 2},
        {"folder that does not exist", source, ftpHost() + QStringLiteral("/nowhere/story.txt"), {}, {}, 3},
        {"line break in the remote path", source, ftpHost() + QStringLiteral("/docs/x\r\nDELE story.txt"), {}, {},
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cWinINET inet;
        EXPECT_EQ(inet.UploadFile(c.source, c.target, c.user, c.password, 0, 0, true, true), c.expected);
        // This also covers the row with the line break: if the text after it reached the server as
        // a command of its own, DELE would have removed story.txt.
        EXPECT_EQ(testsupport::readFile(remoteFile(QStringLiteral("docs/story.txt"))), "kept");
        EXPECT_EQ(filesUnder(remoteFile(QStringLiteral("docs"))), QStringList{QStringLiteral("story.txt")});
    }
}

// With a connection handle the target is just a path on the server, and the login arguments stay
// empty because the connection is logged in already.
TEST_F(WinINETTest, KeptConnectionCarriesSeveralUploads)
{
    cWinINET inet;
    // Handles are numbers, and 0 means that opening failed. The connection is opened under an
    // internet handle, so this comes first.
    const qint32 internet = inet.OpenInternetHandle();
    ASSERT_NE(internet, 0);
    const qint32 connection = inet.OpenFtpConnection(internet, ftpHost(), kUser, kPassword, true);
    ASSERT_NE(connection, 0);
    for (const QString &name : {QStringLiteral("one.txt"), QStringLiteral("two.txt")}) {
        const QString source = writeLocal(name, name.toUtf8());
        EXPECT_EQ(inet.UploadFile(source, QStringLiteral("docs/") + name, {}, {}, internet, connection, true, true), 0);
        EXPECT_EQ(testsupport::readFile(remoteFile(QStringLiteral("docs/") + name)), name.toUtf8());
    }
    // A refused login gives 0 and must not disturb the connection opened before, which carries
    // another upload further down.
    EXPECT_EQ(inet.OpenFtpConnection(internet, ftpHost(), kUser, QStringLiteral("wrong"), true), 0);
    // Numbers that were never handed out as handles: an unknown connection gives 2, an unknown
    // internet handle gives 1.
    EXPECT_EQ(inet.UploadFile(m_local + QStringLiteral("/one.txt"), QStringLiteral("docs/x.txt"), {}, {}, internet,
                              connection + 100, false, true),
              2);
    EXPECT_EQ(inet.UploadFile(m_local + QStringLiteral("/one.txt"), ftpHost() + QStringLiteral("/docs/x.txt"), {}, {},
                              internet + 100, 0, false, true),
              1);

    // A handler that calls back during the transfer finds the connection busy.
    const QString big = writeLocal(QStringLiteral("big.bin"), sampleBytes(5000));
    // The -1 marks that the nested call hasn't been tried, so of the three events only the first
    // makes it. closed starts as true so that the later check for false proves the handler ran.
    int nested = -1;
    bool closed = true;
    QObject::connect(&inet, &cWinINET::UploadProgress, [&](qint16, bool &) {
        if (nested == -1) {
            // This runs inside the outer UploadFile, on the same connection. The upload must be
            // refused with 2 and the close with false, or the commands of two transfers would mix.
            nested = inet.UploadFile(big, QStringLiteral("docs/nested.bin"), {}, {}, 0, connection, false, true);
            closed = inet.CloseInternetHandle(connection);
        }
    });
    // The outer upload must still succeed after the attempts made from its own handler.
    EXPECT_EQ(inet.UploadFile(big, QStringLiteral("docs/big.bin"), {}, {}, 0, connection, false, true), 0);
    EXPECT_EQ(nested, 2);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(QFile::exists(remoteFile(QStringLiteral("docs/nested.bin"))));

    // Idle again, the connection can be closed, once: after that the number is no longer a handle
    // and a second close gives false.
    EXPECT_TRUE(inet.CloseInternetHandle(connection));
    EXPECT_FALSE(inet.CloseInternetHandle(connection));
}

// --- Download ----------------------------------------------------------------------------------------

TEST_F(WinINETTest, DownloadWritesOnlyAWholeResource)
{
    const QString served = testsupport::makeScratchFolder(QStringLiteral("web"));
    // Long enough that the page can't arrive as one small piece; the comparison covers all 70000
    // bytes.
    const QByteArray page = sampleBytes(70000);
    ASSERT_TRUE(testsupport::writeFile(served + QStringLiteral("/index.xml"), page));
    ASSERT_TRUE(testsupport::writeFile(remoteFile(QStringLiteral("docs/wire.txt")), "wire story"));
    const auto http = testsupport::startWebServer(served);
    ASSERT_NE(http->port(), 0) << http->errors().toStdString();
    // Runs the script with unbuffered output. It prints its port as the first line, and the
    // expression picks that number out; without it port() stays 0.
    LoopbackServer own({QStringLiteral("-u"), QStringLiteral("-c"), QString::fromUtf8(kOwnServer)},
                       QStringLiteral("^(\\d+)"));
    ASSERT_NE(own.port(), 0) << own.errors().toStdString();
    const QString web = QStringLiteral("http://127.0.0.1:%1/").arg(http->port());

    struct Case
    {
        const char *name;
        QString url;
        int expected;
        QByteArray content;   // what fName holds afterwards
        QString response;     // the start of the last server response
    };
    // In the rows that expect 4 the target must keep "earlier copy", so a download may replace it
    // only once the whole resource has arrived. The FTP row carries the password in its URL, which
    // puts logged addresses under the check in TearDown as well.
    const Case cases[] = {
        {"a file", web + QStringLiteral("index.xml"), 0, page, QStringLiteral("HTTP/1.0 200")},
        {"a missing file (404)", web + QStringLiteral("missing.xml"), 4, "earlier copy", QStringLiteral("HTTP/1.0 404")},
        {"a transfer cut short", QStringLiteral("http://127.0.0.1:%1/feed").arg(own.port()), 4, "earlier copy",
         QStringLiteral("HTTP/1.1 200")},
        {"a redirection to a local file", QStringLiteral("http://127.0.0.1:%1/redirect").arg(own.port()), 4,
         "earlier copy", QStringLiteral("HTTP/1.1 302")},
        {"an FTP file", QStringLiteral("ftp://%1:%2@%3/docs/wire.txt").arg(kUser, kPassword, ftpHost()), 0, "wire story",
         QStringLiteral("2")},
        {"a missing FTP file", QStringLiteral("ftp://%1/docs/none.txt").arg(ftpHost()), 4, "earlier copy",
         QStringLiteral("550")},
        {"a scheme that is not fetched", QStringLiteral("file://") + served + QStringLiteral("/index.xml"), 4,
         "earlier copy", {}},
        {"no address at all", QStringLiteral("index.xml"), 4, "earlier copy", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = m_local + QStringLiteral("/download.xml");
        // Put back for each row, because a successful download replaces it.
        ASSERT_TRUE(testsupport::writeFile(target, "earlier copy"));
        cWinINET inet;
        EXPECT_EQ(inet.DownloadFile(c.url, target), c.expected);
        EXPECT_EQ(testsupport::readFile(target), c.content);
        // A temporary file beside the target would appear in this list, whether the download
        // succeeded or failed.
        EXPECT_EQ(filesUnder(m_local), QStringList{QStringLiteral("download.xml")}) << "a partial copy stays";
        // The rows with an address that isn't fetched expect no particular server response.
        if (!c.response.isEmpty()) {
            EXPECT_TRUE(inet.GetLastInternetResponse().startsWith(c.response))
                << inet.GetLastInternetResponse().toStdString();
        }
    }
}

// The synchronous calls never let another event run inside them: a window stays live only through the
// worker forms below. PeriodicDoevents is accepted and changes nothing.
TEST_F(WinINETTest, NoEventRunsInsideAnUploadADownloadOrARequest)
{
    ASSERT_TRUE(testsupport::writeFile(remoteFile(QStringLiteral("docs/a.txt")), "a"));
    // The argument is the file that the script makes for "/hold"; the requests here go to "/put"
    // and are answered.
    const auto http = testsupport::startHandlerServer(kRequestServer, {m_local + QStringLiteral("/held")});
    ASSERT_NE(http->port(), 0) << http->errors().toStdString();
    const QString source = writeLocal(QStringLiteral("up.bin"), sampleBytes(5000));
    const QString download = QStringLiteral("ftp://%1/docs/a.txt").arg(ftpHost());
    const QString put = QStringLiteral("http://127.0.0.1:%1/put").arg(http->port());
    struct Case
    {
        const char *name;
        std::function<int(cWinINET &)> call;
    };
    // Each row makes one blocking call and returns its result. The request row also checks the
    // reply inside the function, while the object that holds it still exists.
    const Case cases[] = {
        {"an upload", [&](cWinINET &inet) {
             return inet.UploadFile(source, ftpHost() + QStringLiteral("/docs/up.bin"), {}, {}, 0, 0, true, true);
         }},
        {"a download", [&](cWinINET &inet) { return inet.DownloadFile(download, m_local + QStringLiteral("/a.txt")); }},
        {"a download with PeriodicDoevents", [&](cWinINET &inet) {
             return inet.DownloadFile(download, m_local + QStringLiteral("/a.txt"), 0, {}, {}, 0, 0, true);
         }},
        {"a request", [&](cWinINET &inet) {
             const int result = inet.SendRequest(QStringLiteral("PUT"), put, {}, sampleBytes(5000), {});
             EXPECT_EQ(inet.ReplyStatus(), 201);
             EXPECT_EQ(inet.ReplyBody(), "ok");
             return result;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool timerRan = false;
        // Due at once, so the timer would fire as soon as the call let the event loop run, even
        // for a moment.
        QTimer::singleShot(0, [&] { timerRan = true; });
        cWinINET inet;
        EXPECT_EQ(c.call(inet), 0);
        EXPECT_FALSE(timerRan);
        // Shows that the timer really was waiting and not lost. It must also fire before the round
        // ends, because it refers to a local variable.
        EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 60000));
    }
}

TEST_F(WinINETTest, DownloadIntoAFolderThatDoesNotExistCannotWrite)
{
    // The remote file exists, so the 3 below can only come from the local side.
    ASSERT_TRUE(testsupport::writeFile(remoteFile(QStringLiteral("docs/a.txt")), "a"));
    cWinINET inet;
    EXPECT_EQ(inet.DownloadFile(QStringLiteral("ftp://%1/docs/a.txt").arg(ftpHost()),
                                m_local + QStringLiteral("/no/such/folder/a.txt")),
              3);
    // The same download succeeds with a valid handle and gives 1 with the next number, which was
    // not handed out. The handle alone makes the difference.
    const qint32 internet = inet.OpenInternetHandle();
    EXPECT_EQ(inet.DownloadFile(QStringLiteral("ftp://%1/docs/a.txt").arg(ftpHost()), m_local + QStringLiteral("/b.txt"),
                                0, {}, {}, internet),
              0);
    EXPECT_EQ(inet.DownloadFile(QStringLiteral("ftp://%1/docs/a.txt").arg(ftpHost()), m_local + QStringLiteral("/b.txt"),
                                0, {}, {}, internet + 1),
              1);
}

// --- Requests ----------------------------------------------------------------------------------------

// The request runs on a worker thread; once the body is in, the server says nothing more. The progress
// event still comes, on the worker, so a handler's cancel ends the request.
TEST_F(WinINETTest, ARequestOnAWorkerHearsACancelWhileTheServerIsSilent)
{
    // The server makes this file once it has read the whole body, which tells the test that the
    // request is now waiting for an answer.
    const QString held = m_local + QStringLiteral("/held");
    const auto http = testsupport::startHandlerServer(kRequestServer, {held});
    ASSERT_NE(http->port(), 0) << http->errors().toStdString();
    cWinINET inet;
    // Atomic because the test's thread sets it while the handler reads it on the worker.
    std::atomic<bool> stop{false};
    std::atomic<bool> onTheWorker{true};
    const std::thread::id mainThread = std::this_thread::get_id();
    // Connected without a receiver object, so the slot runs directly on the thread that emits the
    // signal. A queued call could not hand the cancel back.
    QObject::connect(&inet, &cWinINET::SendProgress, [&](qint16, bool &cancel) {
        if (std::this_thread::get_id() == mainThread)
            onTheWorker = false;
        cancel = stop;
    });
    // A plain int is enough: the worker writes it, and it is read only after join().
    int result = -1;
    std::thread worker([&] {
        result = inet.SendRequest(QStringLiteral("PUT"), QStringLiteral("http://127.0.0.1:%1/hold").arg(http->port()), {},
                                  sampleBytes(5000), {});
    });
    // The outcome is kept and asserted after join(). A fatal assertion here would leave the
    // function with the thread still joinable, and its destructor would then end the program.
    const bool wasHeld = QTest::qWaitFor([&] { return QFile::exists(held); }, 60000);
    stop = true;
    worker.join();
    ASSERT_TRUE(wasHeld);
    // Code 5 also proves that the handler was called after stop was set, since nothing else ends
    // this request with a cancel.
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(onTheWorker);
}

// --- On a worker: StartDownload, StartRequest ---------------------------------------------------------

// A page and a request come from the worker: the call returns at once, TransferEnded brings the result
// from the event loop, and a second transfer is refused while one is under way.
TEST_F(WinINETTest, AWorkerTransferEndsFromTheEventLoop)
{
    const QString served = testsupport::makeScratchFolder(QStringLiteral("served"));
    ASSERT_TRUE(testsupport::writeFile(served + QStringLiteral("/page.htm"), "<p>page</p>"));
    const auto web = testsupport::startWebServer(served);
    ASSERT_NE(web->port(), 0) << web->errors().toStdString();
    const auto requests = testsupport::startHandlerServer(kRequestServer, {m_local + QStringLiteral("/held")});
    ASSERT_NE(requests->port(), 0) << requests->errors().toStdString();
    const QString target = m_local + QStringLiteral("/page.htm");
    struct Case
    {
        const char *name;
        std::function<bool(cWinINET &)> start;
        int expected;
        QByteArray page;   // what the target holds afterwards
    };
    // The request writes no file, so its row expects an empty target, as does the missing page.
    const Case cases[] = {
        {"a page", [&](cWinINET &inet) {
             return inet.StartDownload(QStringLiteral("http://127.0.0.1:%1/page.htm").arg(web->port()), target);
         }, 0, "<p>page</p>"},
        {"a missing page", [&](cWinINET &inet) {
             return inet.StartDownload(QStringLiteral("http://127.0.0.1:%1/none.htm").arg(web->port()), target);
         }, 4, {}},
        {"a request", [&](cWinINET &inet) {
             return inet.StartRequest(QStringLiteral("PUT"), QStringLiteral("http://127.0.0.1:%1/put").arg(requests->port()),
                                      {}, sampleBytes(5000), {});
         }, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed for each row, so that the page from the first row can't remain for the later
        // ones.
        QFile::remove(target);
        cWinINET inet;
        std::vector<int> ended;
        QObject::connect(&inet, &cWinINET::TransferEnded, [&](int result) { ended.push_back(result); });
        ASSERT_TRUE(c.start(inet));
        EXPECT_TRUE(inet.Transferring());
        // The refused start must leave the running transfer alone; below, exactly one end with the
        // expected result arrives.
        EXPECT_FALSE(c.start(inet)) << "one transfer at a time";
        EXPECT_TRUE(ended.empty()) << "the end never comes inside the call";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.empty(); }, 60000));
        // Comparing the whole list checks the result and also that the signal came once.
        EXPECT_EQ(ended, std::vector<int>{c.expected});
        EXPECT_FALSE(inet.Transferring());
        EXPECT_EQ(testsupport::readFile(target), c.page);
        // Only the request row has an empty page and an expected 0, so it alone must give 201.
        // Both downloads, the failed one included, must leave the status at 0.
        EXPECT_EQ(inet.ReplyStatus(), c.page.isEmpty() && c.expected == 0 ? 201 : 0);
    }
}

// The server answers the headers and a little of the body, then stalls until the client goes: a cancel
// or the object's end stops the transfer within about a second, without a TransferEnded and without a
// partial file.
TEST_F(WinINETTest, ACancelOrTheEndOfTheObjectStopsAStalledWorkerTransfer)
{
    // One server serves both rounds and numbers its connections, so the cancel round waits for
    // connection 1 and the other round for connection 2.
    testsupport::StallingServer stall(testsupport::StallingServer::Protocol::Http);
    ASSERT_NE(stall.port(), 0) << stall.errors().toStdString();
    const QString address = QStringLiteral("http://127.0.0.1:%1/stall").arg(stall.port());
    const QString target = m_local + QStringLiteral("/stalled.bin");
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "the object's end" : "a cancel");
        const int connection = destroy ? 2 : 1;
        // Held by a pointer so that the second round can destroy the object in the middle of its
        // transfer.
        auto inet = std::make_unique<cWinINET>();
        int ended = 0;
        QObject::connect(inet.get(), &cWinINET::TransferEnded, [&](int) { ++ended; });
        ASSERT_TRUE(inet->StartDownload(address, target));
        // Waits until the server has the connection in its stall. Stopping earlier would test a
        // transfer that had hardly begun.
        ASSERT_TRUE(QTest::qWaitFor([&] { return stall.held(connection); }, 60000));
        if (destroy)
            inet.reset();
        else
            inet->CancelTransfer();
        EXPECT_TRUE(QTest::qWaitFor([&] { return stall.gone(connection); }, 60000));
        // Gives an end signal that might still be queued the chance to arrive before the count is
        // checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(ended, 0);
        EXPECT_FALSE(QFile::exists(target));
        // The pointer is null after the round that destroyed the object.
        if (inet)
            EXPECT_FALSE(inet->Transferring());
    }
}

// --- Texts, encoders, ping ---------------------------------------------------------------------------

TEST(WinINETText, ResultDescriptions)
{
    // These are the codes the transfers return, 0 to 5. A number on either side of that range
    // gives an empty text, not an error.
    const std::pair<int, const char *> cases[] = {
        {0, "Upload Successful"},
        {1, "No Internet Connection"},
        {2, "Unable to connect to server"},
        {3, "Unable to write destination file"},
        {4, "Unable to read source file"},
        {5, "The user cancelled the operation"},
        {6, ""},
        {-1, ""},
    };
    cWinINET inet;
    for (const auto &[code, text] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(inet.GetUploadResultDescription(code), QString::fromUtf8(text));
    }
}

TEST(WinINETText, EncodersAndDecoders)
{
    // Picks the method that a row of the table goes through.
    enum Coder { Encode, EncodeSpaces, Encode2, EncodeB2, Decode2, DecodeB2 };
    struct Case
    {
        Coder coder;
        QString input;
        QString expected;
    };
    // Outside the B2 forms a character becomes one Windows-1252 byte, so the euro sign is %80.
    // URLEncode keeps - _ . and ~, while URLEncode2 escapes - and the dot. The B2 forms use two
    // bytes a character, low byte first: "A" is A%00. In "%zz%00" the bad escape stays as text,
    // giving the bytes 25 7A 7A 00, which are U+7A25 and "z".
    const Case cases[] = {
        {Encode2, QStringLiteral("a b&c"), QStringLiteral("a+b%26c")},
        {Encode2, QString(), QString()},
        {Encode2, QStringLiteral("x-y.\u00e9"), QStringLiteral("x%2Dy%2E%E9")},
        {Encode, QStringLiteral("a b"), QStringLiteral("a b")},
        {EncodeSpaces, QStringLiteral("a b"), QStringLiteral("a+b")},
        {EncodeSpaces, QStringLiteral("a-b_c.d~e/f?\u20ac"), QStringLiteral("a-b_c.d~e%2Ff%3F%80")},
        {EncodeB2, QStringLiteral("Ab 1"), QStringLiteral("A%00b%00+%00%31%00")},
        {DecodeB2, QStringLiteral("A%00b%00+%00%31%00"), QStringLiteral("Ab 1")},
        {Decode2, QStringLiteral("a+b%26c"), QStringLiteral("a b&c")},
        {Decode2, QStringLiteral("50%zz"), QStringLiteral("50%zz")},
        {Decode2, QStringLiteral("caf%E9"), QStringLiteral("caf\u00e9")},
        // Malformed input is kept, never an error.
        {Decode2, QStringLiteral("%%41"), QStringLiteral("%A")},
        {Decode2, QStringLiteral("100%"), QStringLiteral("100%")},
        {Decode2, QStringLiteral("%4"), QStringLiteral("%4")},
        {DecodeB2, QStringLiteral("%zz%00"), QString(QChar(0x7A25)) + QLatin1Char('z')},
        {DecodeB2, QStringLiteral("A%00b"), QStringLiteral("Ab")},
    };
    cWinINET inet;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        QString actual;
        switch (c.coder) {
        case Encode: actual = inet.URLEncode(c.input, false); break;
        case EncodeSpaces: actual = inet.URLEncode(c.input, true); break;
        case Encode2: actual = inet.URLEncode2(c.input); break;
        case EncodeB2: actual = inet.URLEncodeB2(c.input); break;
        case Decode2: actual = inet.URLDecode2(c.input); break;
        case DecodeB2: actual = inet.URLDecodeB2(c.input); break;
        }
        EXPECT_EQ(actual, c.expected);
    }
    // The last character has no place in Windows-1252, so it survives only with two bytes a
    // character. The round trip also covers umlauts, spaces and the euro sign.
    const QString unicode = QStringLiteral("Gr\u00fc\u00dfe \u20ac \u4e2d");
    EXPECT_EQ(inet.URLDecodeB2(inet.URLEncodeB2(unicode)), unicode);
}

TEST(WinINETPing, LoopbackAnswersWhereTheSystemAllowsEchoSockets)
{
    // Opens the kind of ICMP socket that needs no root rights but that the system may refuse, so
    // the test knows which result to expect here.
    const int probe = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    const bool allowed = probe >= 0;
    if (allowed)
        ::close(probe);
    cWinINET inet;
    const qint32 result = inet.PingComputer(QStringLiteral("127.0.0.1"));
    // Where the socket is allowed, loopback must answer with a value of 0 or more. Where it isn't,
    // the call must report -1, so the test checks something in both cases.
    if (allowed) {
        EXPECT_GE(result, 0);
    } else {
        EXPECT_EQ(result, -1) << "echo sockets are not allowed here (net.ipv4.ping_group_range)";
    }
}

} // namespace
