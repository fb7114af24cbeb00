/*
 * Runs Python servers as child processes for the tests and learns each one's port from what it
 * prints. The start functions build the interpreter's command line and the pattern that finds the
 * port; the constructor starts the process and blocks until the pattern matches, the process ends
 * or its output stays silent too long. The servers bind port 0, so the system picks a free port
 * and parallel runs do not collide. A port() of 0 after construction means that no port was read.
 */
#include "LoopbackServer.h"

#include <QRegularExpression>

namespace testsupport {

namespace {

// Reads its settings by position, so their order must agree with startFtpServer: argv[1] to
// argv[3] are folder, user and password, argv[4] to argv[6] the three switches as "1" or "0".
const char *kFtpServer = R"(
import sys, warnings
warnings.simplefilter("ignore")
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
authorizer = DummyAuthorizer()
authorizer.add_anonymous(sys.argv[1], perm="elradfmwMT")
authorizer.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm="elradfmwMT")
class Handler(FTPHandler):
    auth_failed_timeout = 0
if sys.argv[4] == "0":
    Handler.proto_cmds = {name: value for name, value in FTPHandler.proto_cmds.items() if name != "MLSD"}
if len(sys.argv) > 6 and sys.argv[6] == "1":
    # A server that drops the connection when asked for a listing, as a failing server does mid-scan.
    Handler.ftp_MLSD = lambda self, path: self.close()
    Handler.ftp_LIST = lambda self, path: self.close()
    Handler.ftp_NLST = lambda self, path: self.close()
Handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), Handler)
if len(sys.argv) > 5 and sys.argv[5] == "1":
    server.max_cons_per_ip = 1
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
)";

// Follows a handler script: serves its Handler on a free port of 127.0.0.1 and prints the port.
const char *kHandlerServing = R"(
Handler.log_message = lambda self, *args: None
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

} // namespace

QString systemPython()
{
    // An absolute path, so that another python3 earlier in PATH is not taken.
    return QStringLiteral("/usr/bin/python3");
}

LoopbackServer::LoopbackServer(const QStringList &arguments, const QString &portPattern)
{
    m_process.setProgram(systemPython());
    m_process.setArguments(arguments);
    // Keeps error output out of the text searched for the port, and leaves it for errors().
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted())
        return;
    const QRegularExpression pattern(portPattern);
    QByteArray output;
    // The 30 seconds apply to each wait, not to the whole loop. Output is gathered across reads,
    // as it may arrive in pieces.
    while (m_port == 0 && m_process.waitForReadyRead(30000)) {
        output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(output));
        if (match.hasMatch())
            m_port = match.captured(1).toInt();
    }
}

LoopbackServer::~LoopbackServer()
{
    m_process.kill();
    m_process.waitForFinished();
}

QString LoopbackServer::errors()
{
    // Reading empties the buffer, so a later call returns only what has come since.
    return QString::fromUtf8(m_process.readAllStandardError());
}

std::unique_ptr<LoopbackServer> startWebServer(const QString &root)
{
    // The -u matters: Python buffers its output to a pipe, and the line with the port would
    // otherwise not arrive while the server runs. From "port 40123" the pattern takes 40123.
    return std::make_unique<LoopbackServer>(
        QStringList{QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), root, QStringLiteral("0")},
        QStringLiteral("port (\\d+)"));
}

std::unique_ptr<LoopbackServer> startHandlerServer(const char *handlerScript, const QStringList &arguments)
{
    // The appended lines use http.server without importing it, so handlerScript must import it
    // under that name.
    return std::make_unique<LoopbackServer>(
        QStringList{QStringLiteral("-u"), QStringLiteral("-c"),
                    QString::fromUtf8(handlerScript) + QString::fromUtf8(kHandlerServing)} + arguments,
        QStringLiteral("^(\\d+)"));
}

std::unique_ptr<LoopbackServer> startFtpServer(const QString &root, const QString &user, const QString &password,
                                               bool machineListings, bool oneSession, bool dropOnListing)
{
    return std::make_unique<LoopbackServer>(
        QStringList{QStringLiteral("-u"), QStringLiteral("-c"), QString::fromUtf8(kFtpServer), root, user, password,
                    machineListings ? QStringLiteral("1") : QStringLiteral("0"),
                    oneSession ? QStringLiteral("1") : QStringLiteral("0"),
                    dropOnListing ? QStringLiteral("1") : QStringLiteral("0")},
        QStringLiteral("^(\\d+)"));
}

} // namespace testsupport
