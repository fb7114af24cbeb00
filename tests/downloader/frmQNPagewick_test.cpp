// The web downloader's window in this process, with a requester window of the test on the real
// messaging, against HTTP and FTP servers on 127.0.0.1.
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "TestHome.h"
#include "WaitUntil.h"
#include "common/GeneralFunctions.h"
#include "common/ParameterText.h"
#include "downloader/frmQNPagewick.h"
#include "platform/ipc/MessageWindow.h"
#include "ScriptedPrompter.h"
#include "platform/registry/Registry.h"
#include "shared/CopyDataMessage.h"
#include "shared/qnGeneral.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QCloseEvent>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Client connections of this machine to a loopback port that are still open or half-closed (established or
// close-wait in /proc/net/tcp): a session that was never closed shows here.
int openConnectionsTo(int port)
{
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 4 || !fields[2].contains(':'))
            continue;
        const int remotePort = fields[2].split(':').last().toInt(nullptr, 16);
        if (remotePort == port && (fields[3] == "01" || fields[3] == "08"))
            ++count;
    }
    return count;
}

using testsupport::LoopbackServer;

const QString kUser = QStringLiteral("editor");
const QString kPassword = QStringLiteral("s3cret-pw");

// /file.txt and /empty.txt as files, /missing a 404 with a page, /moved a redirection to /file.txt,
// /elsewhere a redirection to a local file, /stall headers and a few bytes and then silence, /endless a
// body without end, /huge a body that announces a terabyte. Given a
// certificate and its key, it speaks HTTPS.
const char *kWebServer = R"(
import http.server, socketserver, ssl, sys, time
class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        if self.path == "/file.txt":
            self.answer(200, b"wire story " * 3000)
        elif self.path == "/moved":
            self.answer(302, b"", [("Location", "/file.txt")])
        elif self.path == "/elsewhere":
            self.answer(302, b"", [("Location", "file:///etc/hostname")])
        elif self.path in ("/endless", "/huge"):
            self.send_response(200)
            if self.path == "/huge":
                self.send_header("Content-Length", str(10 ** 12))
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"x" * 65536)
            except OSError:
                pass
        elif self.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"partial")
            self.wfile.flush()
            time.sleep(600)
        else:
            self.answer(404, b"<html>no such page</html>")
    def log_message(self, *args):
        pass
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 2:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

QString allLogText(const QString &folder)
{
    QString text;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        text += QString::fromUtf8(testsupport::readFile(it.next()));
    return text;
}

// A program that asks for files: a message window that keeps every text it is sent.
struct Requester
{
    Requester()
    {
        QObject::connect(&window, &platform::MessageWindow::copyDataReceived,
                         [this](const platform::CopyDataRecord &record, qint32 wParam, qint32 &) {
                             received.append(GetCopyDataString(record));
                             senders.append(wParam);
                         });
    }
    void ask(qint32 downloader, const QString &text) { SendCopyDataString(downloader, QString(), text, window.handle()); }

    platform::MessageWindow window;
    QStringList received;
    QList<qint32> senders;
};

class PagewickWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                 "FTP_PROXY", "ALL_PROXY"})
            qunsetenv(name);
        m_logs = testsupport::makeScratchFolder("logs");
        GeneralFunctions::SetDebugPath(m_logs);
        SetCommandLine({"/DEBUG=MAX"});
        ResetDebugMode();
        // The Temp folder of the default news database is where the downloader writes.
        m_temp = testsupport::homeDir() + "/News/Temp";
        ASSERT_TRUE(QDir().mkpath(m_temp));
        m_window = std::make_unique<frmQNPagewick>();
        ASSERT_TRUE(m_window->Form_Load());
        ASSERT_NE(m_window->WindowHandle(), 0);
    }

    void TearDown() override
    {
        m_window.reset();
        const QString log = allLogText(m_logs);
        EXPECT_FALSE(log.contains(kPassword)) << "a password reached the log";
        EXPECT_FALSE(log.contains("webuser")) << "the user information of an address reached the log";
    }

    // Runs the requests one tick each, as the runner timer would, each to its end (an HTTP transfer ends
    // in its worker); bounded by the count.
    void runPending()
    {
        for (int tick = 0; tick < 20 && !m_window->PendingRequests().isEmpty(); ++tick) {
            m_window->tmrDownloadFiles_Timer();
            ASSERT_TRUE(waitUntilIdle());
        }
        EXPECT_TRUE(m_window->PendingRequests().isEmpty());
    }

    // Lets the event loop run until no request is under way; False when one still is at the deadline.
    bool waitUntilIdle(const std::function<bool()> &andAlso = {})
    {
        return testsupport::waitUntil([&] { return !m_window->IsRunning() && (!andAlso || andAlso()); }, 60000);
    }

    LoopbackServer &web()
    {
        if (!m_web) {
            m_web = std::make_unique<LoopbackServer>(QStringList{"-u", "-c", QString::fromUtf8(kWebServer)}, "^(\\d+)");
            EXPECT_NE(m_web->port(), 0) << m_web->errors().toStdString();
        }
        return *m_web;
    }
    QString webAddress(const QString &path) { return QStringLiteral("http://127.0.0.1:%1%2").arg(web().port()).arg(path); }

    LoopbackServer &ftp()
    {
        if (!m_ftp) {
            m_ftpRoot = testsupport::makeScratchFolder("ftproot");
            m_ftp = testsupport::startFtpServer(m_ftpRoot, kUser, kPassword, true, m_ftpOneSession);
            EXPECT_NE(m_ftp->port(), 0) << m_ftp->errors().toStdString();
        }
        return *m_ftp;
    }
    QString ftpSource(const QString &path) { return QStringLiteral("127.0.0.1:%1/%2").arg(ftp().port()).arg(path); }
    QString ftpLogin() const { return " Username=" + kUser + " Password=" + kPassword + " PassiveMode=1"; }

    QString m_logs;
    QString m_temp;
    QString m_ftpRoot;
    bool m_ftpOneSession = false;
    std::unique_ptr<LoopbackServer> m_web;
    std::unique_ptr<LoopbackServer> m_ftp;
    std::unique_ptr<frmQNPagewick> m_window;
};

TEST_F(PagewickWindowTest, HttpDownloadsAnswerOnlyWholeSuccesses)
{
    web();
    Requester requester;
    const QString earlier = m_temp + "/earlier.txt";
    ASSERT_TRUE(testsupport::writeFile(earlier, "earlier copy"));
    struct Case
    {
        const char *name;
        QString path;
        bool answered;
    };
    const Case cases[] = {
        {"a file", "/file.txt", true},
        {"a redirection on the same server", "/moved", true},
        {"a 404 page", "/missing", false},
        {"a redirection to a local file", "/elsewhere", false},
        {"a refused scheme", "", false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        requester.received.clear();
        const QString source = row.path.isEmpty() ? QStringLiteral("file:///etc/hostname") : webAddress(row.path);
        const QString destination = m_temp + "/earlier.txt";
        ASSERT_TRUE(testsupport::writeFile(destination, "earlier copy"));
        requester.ask(m_window->WindowHandle(), "GET Type=HTTP Reference=R1 StoryReference=5 SourceFileName=" + source
                                                    + " DestinationFileName=" + destination);
        ASSERT_EQ(m_window->PendingRequests().size(), 1);
        runPending();
        if (row.answered) {
            ASSERT_EQ(requester.received.size(), 1);
            EXPECT_EQ(requester.received.first(),
                      "GOT Type=HTTP Reference=R1 StoryReference=5 SourceFileSize=0 SourceFileName=" + source
                          + " DestinationFileName=" + destination + " SourceFileLastWriteTime=");
            EXPECT_EQ(requester.senders.last(), m_window->WindowHandle());
            EXPECT_EQ(testsupport::readFile(destination), QByteArray("wire story ").repeated(3000));
        } else {
            EXPECT_TRUE(requester.received.isEmpty());
            EXPECT_FALSE(QFile::exists(destination)) << "a failed download leaves no file";
        }
    }
}

TEST_F(PagewickWindowTest, AnHttpsServerWhoseCertificateIsNotTrustedIsRefused)
{
    // A certificate of the test's own, which no authority of the machine vouches for.
    const QString folder = testsupport::makeScratchFolder("tls");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                              "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"});
    ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0) << openssl.readAllStandardError().toStdString();
    LoopbackServer secure(QStringList{"-u", "-c", QString::fromUtf8(kWebServer), folder + "/cert.pem", folder + "/key.pem"},
                          "^(\\d+)");
    ASSERT_NE(secure.port(), 0) << secure.errors().toStdString();

    Requester requester;
    const QString destination = m_temp + "/secure.txt";
    requester.ask(m_window->WindowHandle(), "GET Type=HTTP Reference=S1 SourceFileName=https://127.0.0.1:"
                                                + QString::number(secure.port()) + "/file.txt DestinationFileName="
                                                + destination);
    runPending();
    EXPECT_TRUE(requester.received.isEmpty());
    EXPECT_FALSE(QFile::exists(destination));
    // Refused for its certificate, not for want of a server.
    const QString log = allLogText(m_logs);
    EXPECT_TRUE(log.contains("/file.txt FAILED - ") && log.contains("certificate", Qt::CaseInsensitive)) << log.right(600).toStdString();
}

TEST_F(PagewickWindowTest, AStalledServerIsGivenUp)
{
    ASSERT_TRUE(platform::Registry::writeNumber(platform::Hive::Machine, "SOFTWARE\\Quensor\\Utils\\Pagewick4",
                                                "StalledTransferTimeout", 2));
    Requester requester;
    const QString destination = m_temp + "/stalled.txt";
    requester.ask(m_window->WindowHandle(),
                  "GET Type=HTTP SourceFileName=" + webAddress("/stall") + " DestinationFileName=" + destination);
    runPending();
    EXPECT_TRUE(requester.received.isEmpty());
    EXPECT_FALSE(QFile::exists(destination));
}

// An answer past the size limit is given up, its partial file removed and the reason logged; a file
// below the limit still comes whole.
TEST_F(PagewickWindowTest, AnAnswerLargerThanTheLimitIsGivenUp)
{
    ASSERT_TRUE(platform::Registry::writeNumber(platform::Hive::Machine, "SOFTWARE\\Quensor\\Utils\\Pagewick4",
                                                "MaxDownloadMB", 1));
    Requester requester;
    for (const char *path : {"/endless", "/huge", "/file.txt"}) {
        SCOPED_TRACE(path);
        requester.received.clear();
        const QString destination = m_temp + "/limited.txt";
        requester.ask(m_window->WindowHandle(),
                      "GET Type=HTTP SourceFileName=" + webAddress(path) + " DestinationFileName=" + destination);
        runPending();
        const bool whole = QString(path) == "/file.txt";
        EXPECT_EQ(requester.received.size(), whole ? 1 : 0);
        EXPECT_EQ(QFile::exists(destination), whole);
        QFile::remove(destination);
    }
    EXPECT_EQ(allLogText(m_logs).count("FAILED - the file is larger than the download limit of 1048576 bytes"), 2);
}

// An FTP file past the same size limit is given up the same way: no answer, nothing left in the folder,
// the reason logged; a file at the limit comes whole.
TEST_F(PagewickWindowTest, AnFtpFileLargerThanTheLimitIsGivenUp)
{
    ASSERT_TRUE(platform::Registry::writeNumber(platform::Hive::Machine, "SOFTWARE\\Quensor\\Utils\\Pagewick4",
                                                "MaxDownloadMB", 1));
    ftp();
    constexpr int kLimit = 1024 * 1024;
    ASSERT_TRUE(testsupport::writeFile(m_ftpRoot + "/news/over.mp3", QByteArray(kLimit + 1, 'o')));
    ASSERT_TRUE(testsupport::writeFile(m_ftpRoot + "/news/at.mp3", QByteArray(kLimit, 'a')));
    Requester requester;
    for (const char *name : {"over.mp3", "at.mp3"}) {
        SCOPED_TRACE(name);
        requester.received.clear();
        const QString destination = m_temp + "/limited.mp3";
        requester.ask(m_window->WindowHandle(), "GET Type=FTP SourceFileName=" + ftpSource(QStringLiteral("news/") + name)
                                                    + " DestinationFileName=" + destination + ftpLogin());
        runPending();
        const bool whole = QString(name) == "at.mp3";
        EXPECT_EQ(requester.received.size(), whole ? 1 : 0);
        EXPECT_EQ(QFileInfo(destination).size(), whole ? kLimit : 0);
        QFile::remove(destination);
        EXPECT_TRUE(QDir(m_temp).entryList({".QNPagewick4-*"}, QDir::Files | QDir::Hidden).isEmpty())
            << "no partial file is left";
    }
    EXPECT_EQ(allLogText(m_logs).count("couldn't retrieve file - the file is larger than the download limit of 1048576 bytes"), 1);
}

// A requester that swaps a checked folder of Temp for a link to a folder outside, after the request was
// accepted and before the runner writes: the file is made neither there nor anywhere, for HTTP and FTP.
TEST_F(PagewickWindowTest, AFolderSwappedForALinkAfterTheCheckIsNotFollowed)
{
    ftp();
    ASSERT_TRUE(testsupport::writeFile(m_ftpRoot + "/story.txt", "a story"));
    const QString outside = testsupport::makeScratchFolder("outside");
    Requester requester;
    struct Case
    {
        const char *name;
        QString request;
    };
    const Case cases[] = {
        {"HTTP", "GET Type=HTTP SourceFileName=" + webAddress("/file.txt")},
        {"FTP", "GET Type=FTP SourceFileName=" + ftpSource("story.txt") + ftpLogin()},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const QString folder = m_temp + "/swapped";
        ASSERT_TRUE(QDir().mkpath(folder));
        requester.received.clear();
        requester.ask(m_window->WindowHandle(), row.request + " DestinationFileName=" + folder + "/story.txt");
        ASSERT_EQ(m_window->PendingRequests().size(), 1) << "the request passed the check";
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QFile::link(outside, folder));
        runPending();
        EXPECT_TRUE(requester.received.isEmpty());
        EXPECT_TRUE(QDir(outside).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(outside).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
        ASSERT_TRUE(QFile::remove(folder));
    }
    // The same request to a plain folder is answered.
    requester.received.clear();
    ASSERT_TRUE(QDir().mkpath(m_temp + "/plain"));
    requester.ask(m_window->WindowHandle(), cases[1].request + " DestinationFileName=" + m_temp + "/plain/story.txt");
    runPending();
    EXPECT_EQ(requester.received.size(), 1);
    EXPECT_EQ(testsupport::readFile(m_temp + "/plain/story.txt"), "a story");
}

TEST_F(PagewickWindowTest, UserInformationOfAnAddressIsUsedButNeverLogged)
{
    Requester requester;
    const QString destination = m_temp + "/file.txt";
    const QString source = QStringLiteral("http://webuser:%1@127.0.0.1:%2/file.txt").arg(kPassword).arg(web().port());
    requester.ask(m_window->WindowHandle(), "GET Type=HTTP SourceFileName=" + source + " DestinationFileName=" + destination);
    runPending();
    ASSERT_EQ(requester.received.size(), 1);
    EXPECT_TRUE(QFile::exists(destination));
}

TEST_F(PagewickWindowTest, FtpDownloadsWithTheirLinkedFiles)
{
    // A server that takes one session at a time: each file's time comes from the session that fetched it.
    m_ftpOneSession = true;
    ftp();
    ASSERT_TRUE(testsupport::writeFile(m_ftpRoot + "/news/story.txt", "a story"));
    ASSERT_TRUE(testsupport::writeFile(m_ftpRoot + "/news/story.wav", "RIFF audio"));
    ASSERT_TRUE(testsupport::writeFile(m_ftpRoot + "/news/empty.txt", ""));
    Requester requester;
    struct Case
    {
        const char *name;
        QString source;
        QString linked;
        bool answered;
        bool linkedPairs;
        bool emptyFileStays;
    };
    const Case cases[] = {
        {"a file and its audio", "ftp://" + ftpSource("news/story.txt"), ftpSource("news/story.wav"), true, true, false},
        {"upper-case scheme, linked file missing", "FTP://" + ftpSource("news/story.txt"), ftpSource("news/none.wav"),
         true, false, false},
        {"a file of 0 bytes", ftpSource("news/empty.txt"), QString(), false, false, true},
        {"a missing file", ftpSource("news/none.txt"), QString(), false, false, false},
        {"no host part", "story.txt", QString(), false, false, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        requester.received.clear();
        const QString destination = m_temp + "/story.txt";
        const QString linkedDestination = m_temp + "/story.wav";
        QFile::remove(destination);
        QFile::remove(linkedDestination);
        QString request = "GET Type=FTP Reference=F StoryReference=3 SourceFileName=" + row.source
                          + " DestinationFileName=" + destination + ftpLogin();
        if (!row.linked.isEmpty())
            request += " LinkedSourceFileName=" + row.linked + " LinkedDestinationFileName=" + linkedDestination;
        requester.ask(m_window->WindowHandle(), request);
        runPending();
        if (!row.answered) {
            EXPECT_TRUE(requester.received.isEmpty());
            // An empty file that arrived stays; nothing else is left behind.
            EXPECT_EQ(QFile::exists(destination), row.emptyFileStays);
            continue;
        }
        ASSERT_EQ(requester.received.size(), 1);
        const QString result = requester.received.first();
        EXPECT_TRUE(result.startsWith("GOT Type=FTP Reference=F StoryReference=3 SourceFileSize=7 ")) << result.toStdString();
        EXPECT_EQ(GetParameterValue(result, "SourceFileName"), row.source);
        EXPECT_EQ(GetParameterValue(result, "DestinationFileName"), destination);
        const QString time = GetParameterValue(result, "SourceFileLastWriteTime");
        EXPECT_TRUE(time.contains('$') && time != "0$0") << time.toStdString();
        EXPECT_EQ(testsupport::readFile(destination), "a story");
        EXPECT_EQ(result.contains("LinkedSourceFileSize="), row.linkedPairs);
        if (row.linkedPairs) {
            EXPECT_EQ(GetParameterValue(result, "LinkedSourceFileSize"), "10");
            EXPECT_EQ(GetParameterValue(result, "LinkedSourceFileName"), row.linked);
            EXPECT_EQ(GetParameterValue(result, "LinkedDestinationFileName"), linkedDestination);
            EXPECT_NE(GetParameterValue(result, "LinkedSourceFileLastWriteTime"), "");
            EXPECT_EQ(testsupport::readFile(linkedDestination), "RIFF audio");
        }
    }
    // No download leaves its connection open.
    EXPECT_EQ(openConnectionsTo(ftp().port()), 0);
}

TEST_F(PagewickWindowTest, FtpDeletionsAnswerOnlyWhenTheFileWentAway)
{
    ftp();
    ASSERT_TRUE(testsupport::writeFile(m_ftpRoot + "/news/done.txt", "filed"));
    Requester requester;
    requester.ask(m_window->WindowHandle(), "GET Type=FTPDELETE Reference=D SourceFileName=" + ftpSource("news/done.txt") + ftpLogin());
    runPending();
    ASSERT_EQ(requester.received.size(), 1);
    EXPECT_TRUE(requester.received.first().startsWith("GOT Type=FTPDELETE Reference=D SourceFileSize=0 "));
    EXPECT_FALSE(QFile::exists(m_ftpRoot + "/news/done.txt"));

    // The same file again: the server refuses, and a failed deletion is no success.
    requester.received.clear();
    requester.ask(m_window->WindowHandle(), "GET Type=FTPDELETE SourceFileName=" + ftpSource("news/done.txt") + ftpLogin());
    runPending();
    EXPECT_TRUE(requester.received.isEmpty());

    // A wrong password is refused by the server.
    ASSERT_TRUE(testsupport::writeFile(m_ftpRoot + "/news/kept.txt", "kept"));
    requester.ask(m_window->WindowHandle(), "GET Type=FTPDELETE SourceFileName=" + ftpSource("news/kept.txt")
                                                + " Username=" + kUser + " Password=wrong");
    runPending();
    EXPECT_TRUE(requester.received.isEmpty());
    EXPECT_TRUE(QFile::exists(m_ftpRoot + "/news/kept.txt"));
}

TEST_F(PagewickWindowTest, DuplicatesAreRefusedPerWindowAndType)
{
    Requester first;
    Requester second;
    const qint32 downloader = m_window->WindowHandle();
    const QString source = "SourceFileName=host/news/story.txt DestinationFileName=" + m_temp + "/a.txt";
    first.ask(downloader, "GET Type=FTP " + source + " LinkedSourceFileName=host/news/story.wav");
    first.ask(downloader, "get Type=ftp " + source);                                   // the same, other case
    first.ask(downloader, "GET Type=FTP SourceFileName=HOST/news/STORY.TXT");             // the same, ignoring case
    first.ask(downloader, "GET Type=FTP SourceFileName=host/news/story.wav");             // its linked file
    first.ask(downloader, "GET Type=FTPDELETE SourceFileName=host/news/story.txt");       // another type
    second.ask(downloader, "GET Type=FTP " + source);                                  // another window
    first.ask(downloader, "GET Type=FTP SourceFileName=host/news/other.txt");             // another source
    first.ask(downloader, "GOT Type=FTP SourceFileName=host/news/third.txt");             // not a request
    first.ask(downloader, "GET Type=FTP");                                                // no source
    first.ask(downloader, "GET SourceFileName=host/news/fourth.txt");                     // no type
    first.ask(downloader, "GET Type=HTTP SourceFileName=http://h/x DestinationFileName=/tmp/outside.txt");
    first.ask(downloader, "GET Type=HTTP SourceFileName=http://h/y DestinationFileName=" + m_temp + "/../escape.txt");
    first.ask(downloader, "GET Type=FTP SourceFileName=h/z DestinationFileName=" + m_temp
                              + "/z.txt LinkedSourceFileName=h/z.wav LinkedDestinationFileName=/tmp/z.wav");
    first.ask(downloader, "GET Type=HTTP SourceFileName=http://h/empty");                 // an empty destination

    QStringList sources;
    for (const DownloadItem &item : m_window->PendingRequests())
        sources << item.Type + " " + item.SourceFileName + " " + QString::number(item.RequesterWindow == first.window.handle());
    EXPECT_EQ(sources, QStringList({"FTP host/news/story.txt 1", "FTPDELETE host/news/story.txt 1",
                                    "FTP host/news/story.txt 0", "FTP host/news/other.txt 1", "HTTP http://h/empty 1"}));
    EXPECT_EQ(m_window->StatusText(), "5 remaining");
}

TEST_F(PagewickWindowTest, FoldersConfiguredAfterTheStartCount)
{
    Requester requester;
    const QString later = testsupport::makeScratchFolder("later");
    const QString request = "GET Type=HTTP SourceFileName=http://h/x DestinationFileName=" + later + "/x.txt";
    requester.ask(m_window->WindowHandle(), request);
    EXPECT_TRUE(m_window->PendingRequests().isEmpty());
    ASSERT_TRUE(platform::Registry::writeList(platform::Hive::Machine, "SOFTWARE\\Quensor\\Utils\\Pagewick4",
                                              "DownloadFolders", {later}));
    requester.ask(m_window->WindowHandle(), request);
    EXPECT_EQ(m_window->PendingRequests().size(), 1);
}

TEST_F(PagewickWindowTest, AnAnsweredRequestIsAcceptedAgain)
{
    Requester requester;
    const QString request = "GET Type=HTTP SourceFileName=" + webAddress("/file.txt") + " DestinationFileName=" + m_temp + "/a.txt";
    requester.ask(m_window->WindowHandle(), request);
    requester.ask(m_window->WindowHandle(), request);
    EXPECT_EQ(m_window->PendingRequests().size(), 1);
    runPending();
    EXPECT_EQ(requester.received.size(), 1);
    requester.ask(m_window->WindowHandle(), request);
    EXPECT_EQ(m_window->PendingRequests().size(), 1);
    runPending();
    EXPECT_EQ(requester.received.size(), 2);
}

// The runner's pace is a machine value, a second without it; a window made after it is set runs its
// requests on its own timer at that pace.
TEST_F(PagewickWindowTest, TheRunnersIntervalIsAMachineValueWithinItsBounds)
{
    const QString key = QStringLiteral("SOFTWARE\\Quensor\\Utils\\Pagewick4");
    EXPECT_EQ(frmQNPagewick::RunnerIntervalMs(), 1000);
    const std::pair<qint64, int> values[] = {{100, 100}, {10, 50}, {-5, 50}, {3600000, 60000}};
    for (const auto &[stored, used] : values) {
        SCOPED_TRACE(stored);
        ASSERT_TRUE(platform::Registry::writeNumber(platform::Hive::Machine, key, "RunnerIntervalMs", stored));
        EXPECT_EQ(frmQNPagewick::RunnerIntervalMs(), used);
    }

    ASSERT_TRUE(platform::Registry::writeNumber(platform::Hive::Machine, key, "RunnerIntervalMs", 100));
    m_window.reset();
    m_window = std::make_unique<frmQNPagewick>();
    ASSERT_TRUE(m_window->Form_Load());
    Requester requester;
    for (const char *path : {"/file.txt", "/moved"})
        requester.ask(m_window->WindowHandle(), "GET Type=HTTP SourceFileName=" + webAddress(path)
                                                    + " DestinationFileName=" + m_temp + path + ".txt");
    ASSERT_TRUE(waitUntilIdle([&] { return requester.received.size() == 2; }));
    EXPECT_TRUE(m_window->PendingRequests().isEmpty());
}

TEST_F(PagewickWindowTest, ARequesterThatWentAwayHasItsRequestsDropped)
{
    auto gone = std::make_unique<Requester>();
    Requester staying;
    const QString kept = m_temp + "/kept.txt";
    const QString partial = m_temp + "/partial.txt";
    ASSERT_TRUE(testsupport::writeFile(partial, "left over"));
    gone->ask(m_window->WindowHandle(), "GET Type=HTTP SourceFileName=" + webAddress("/file.txt") + " DestinationFileName=" + partial);
    gone->ask(m_window->WindowHandle(), "GET Type=HTTP SourceFileName=" + webAddress("/moved") + " DestinationFileName=" + m_temp + "/b.txt");
    staying.ask(m_window->WindowHandle(), "GET Type=HTTP SourceFileName=" + webAddress("/file.txt") + " DestinationFileName=" + kept);
    gone.reset();
    ASSERT_EQ(m_window->PendingRequests().size(), 3);

    m_window->tmrDownloadFiles_Timer();   // finds the first requester gone
    ASSERT_EQ(m_window->PendingRequests().size(), 1);
    EXPECT_FALSE(QFile::exists(partial)) << "the files of a requester that went away are removed";
    runPending();
    EXPECT_EQ(staying.received.size(), 1);
    EXPECT_TRUE(QFile::exists(kept));
}

TEST_F(PagewickWindowTest, ThePendingListShowsEachRequest)
{
    Requester requester;
    const qint32 downloader = m_window->WindowHandle();
    requester.ask(downloader, "GET Type=HTTP SourceFileName=http://webuser:pw@news.example/feeds/today/index.xml");
    requester.ask(downloader, "GET Type=FTP SourceFileName=host/news/story.txt LinkedSourceFileName=host/news/story.wav");
    requester.ask(downloader, "GET Type=FTPDELETE SourceFileName=host/news/story.txt");
    EXPECT_EQ(m_window->PendingText(), "Updating...");
    m_window->UpdateQueuedList();
    EXPECT_EQ(m_window->PendingText(),
              "http://news.example/.../index.xml\nhost/news/story.txt + .wav\nDel:host/news/story.txt\n");
    EXPECT_EQ(m_window->StatusText(), "3 remaining");
    EXPECT_EQ(m_window->windowTitle(), "Quensor Pagewick v4");
    EXPECT_EQ(platform::findWindow("Quensor Pagewick v4"), m_window->WindowHandle());
}

TEST_F(PagewickWindowTest, ClosingDuringATransferGivesItUpUnanswered)
{
    Requester requester;
    const QString destination = m_temp + "/stalled.txt";
    requester.ask(m_window->WindowHandle(),
                  "GET Type=HTTP SourceFileName=" + webAddress("/stall") + " DestinationFileName=" + destination);
    bool unloaded = false;
    QObject::connect(m_window.get(), &frmQNPagewick::Unloaded, [&unloaded] { unloaded = true; });
    // The transfer goes on in its worker while the window handles its events: the close comes among them.
    m_window->tmrDownloadFiles_Timer();
    ASSERT_TRUE(m_window->IsRunning());
    QTimer::singleShot(500, m_window.get(), [this] { m_window->close(); });
    ASSERT_TRUE(waitUntilIdle([&unloaded] { return unloaded; }));
    EXPECT_TRUE(unloaded);
    EXPECT_TRUE(requester.received.isEmpty());
    EXPECT_EQ(m_window->PendingRequests().size(), 1) << "a request given up by the closing stays where it was";
    EXPECT_FALSE(QFile::exists(destination));
    EXPECT_EQ(platform::findWindow("Quensor Pagewick v4"), 0);
}

TEST_F(PagewickWindowTest, TheExitMenuAsksOnce)
{
    QAction *exit = nullptr;
    for (QAction *action : m_window->findChildren<QAction *>()) {
        if (action->text() == "E&xit")
            exit = action;
    }
    ASSERT_NE(exit, nullptr);
    auto &prompts = testsupport::prompts();
    prompts.clear();
    prompts.queueAnswer(platform::PromptAnswer::No);
    exit->trigger();
    EXPECT_NE(platform::findWindow("Quensor Pagewick v4"), 0) << "No keeps the downloader running";
    prompts.queueAnswer(platform::PromptAnswer::Yes);
    exit->trigger();
    EXPECT_EQ(platform::findWindow("Quensor Pagewick v4"), 0);
    ASSERT_EQ(prompts.shown().size(), 2);
    EXPECT_EQ(prompts.shown().first().text, "Are you sure you want to quit from the Pagewick?");
    EXPECT_EQ(prompts.shown().first().buttons, platform::PromptButtons::YesNo);
}

// Enter on either quit question is No: an unanswered box keeps the resident downloader running.
TEST_F(PagewickWindowTest, TheQuitQuestionsDefaultToNo)
{
    QAction *exit = nullptr;
    for (QAction *action : m_window->findChildren<QAction *>()) {
        if (action->text() == "E&xit")
            exit = action;
    }
    ASSERT_NE(exit, nullptr);
    auto &prompts = testsupport::prompts();
    prompts.clear();
    exit->trigger();
    // The close box: a close that comes from the window system.
    QCloseEvent closeBox;
    QSpontaneKeyEvent::setSpontaneous(&closeBox);
    QApplication::instance()->notify(m_window.get(), &closeBox);
    EXPECT_FALSE(closeBox.isAccepted());
    EXPECT_NE(platform::findWindow("Quensor Pagewick v4"), 0);
    ASSERT_EQ(prompts.shown().size(), 2);
    EXPECT_EQ(prompts.shown()[1].text, "Are you sure you want to quit from the Quensor Pagewick v4?");
    for (const platform::PromptRecord &question : prompts.shown()) {
        EXPECT_EQ(question.buttons, platform::PromptButtons::YesNo);
        EXPECT_EQ(question.defaultAnswer, platform::PromptAnswer::No);
    }
}

TEST(PagewickWindowShell, OneCopyRunsAndThePositionIsKeptOnlyFromAWindowOnShow)
{
    SetCommandLine({"/nominimise"});
    const QString key = QStringLiteral("SOFTWARE\\Quensor\\Utils\\Pagewick4");
    {
        frmQNPagewick first;
        ASSERT_TRUE(first.Form_Load());
        EXPECT_TRUE(first.isVisible());
        EXPECT_FALSE(first.isMinimized());
        frmQNPagewick second;
        EXPECT_FALSE(second.Form_Load()) << "a second copy ends at once";
        EXPECT_EQ(platform::findWindow("Quensor Pagewick v4"), first.WindowHandle());
        first.move(40, 50);
        first.close();
    }
    EXPECT_EQ(platform::Registry::readNumber(platform::Hive::User, key, "Left"), 40);
    EXPECT_EQ(platform::Registry::readNumber(platform::Hive::User, key, "Top"), 50);
    {
        frmQNPagewick again;
        ASSERT_TRUE(again.Form_Load());
        EXPECT_EQ(again.pos(), QPoint(40, 50));
        again.showMinimized();
        again.move(300, 300);
    }
    EXPECT_EQ(platform::Registry::readNumber(platform::Hive::User, key, "Left"), 40) << "a minimised window keeps the place";
    {
        // What a tray does with the window: hidden, not minimised. Nobody saw it where it stands.
        frmQNPagewick inTray;
        ASSERT_TRUE(inTray.Form_Load());
        inTray.hide();
        inTray.move(500, 500);
        EXPECT_FALSE(inTray.isMinimized());
    }
    EXPECT_EQ(platform::Registry::readNumber(platform::Hive::User, key, "Left"), 40) << "a window in the tray keeps the place";
    EXPECT_EQ(platform::Registry::readNumber(platform::Hive::User, key, "Top"), 50);
    SetCommandLine({});
    frmQNPagewick hidden;
    ASSERT_TRUE(hidden.Form_Load());
    EXPECT_TRUE(hidden.isMinimized() || !hidden.isVisible());
}

} // namespace
