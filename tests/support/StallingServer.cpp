/*
 * Runs a Python script as a child process and follows it through empty files rather than through
 * its output. The constructor makes the marks folder and passes its path to the script, which
 * serves one client at a time and leaves held1, gone1, held2 and so on there. held() and gone()
 * only look for those files and return at once, so a caller has to poll them.
 */
#include "StallingServer.h"

#include "TestHome.h"

#include <QFile>

namespace testsupport {

namespace {

// argv[1] the folder of the marks, argv[2] "http" or "pop3".
const char *kStallingServer = R"(
import os, socket, sys
folder, protocol = sys.argv[1], sys.argv[2]

def start_http(peer):
    request = b""
    while b"\r\n\r\n" not in request:
        chunk = peer.recv(4096)
        if not chunk:
            break
        request += chunk
    peer.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + b"x" * 100)

def start_pop3(peer):
    peer.sendall(b"+OK silent POP3 ready\r\n")
    for raw in peer.makefile("rb"):
        command = raw.strip().split(b" ")[0].upper()
        if command == b"CAPA":
            peer.sendall(b"+OK\r\nUSER\r\nUIDL\r\n.\r\n")
        elif command in (b"USER", b"PASS"):
            peer.sendall(b"+OK\r\n")
        elif command == b"UIDL":
            return
        else:
            peer.sendall(b"-ERR unknown\r\n")

listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(5)
print(listener.getsockname()[1], flush=True)
count = 0
while True:
    peer, _ = listener.accept()
    start_http(peer) if protocol == "http" else start_pop3(peer)
    count += 1
    open(os.path.join(folder, "held%d" % count), "w").close()
    # A client that closes with the answer's start still unread resets the line: that is going too.
    try:
        while peer.recv(4096):
            pass
    except ConnectionResetError:
        pass
    open(os.path.join(folder, "gone%d" % count), "w").close()
    peer.close()
)";

} // namespace

// m_marks must stay declared before m_server, whose arguments use it. The folder starts empty, so
// marks of an earlier server cannot answer for this one. The pattern matches the port line the
// script prints once it listens.
StallingServer::StallingServer(Protocol protocol)
    : m_marks(makeScratchFolder(QStringLiteral("stalling-server")))
    , m_server({QStringLiteral("-u"), QStringLiteral("-c"), QString::fromUtf8(kStallingServer), m_marks,
                protocol == Protocol::Http ? QStringLiteral("http") : QStringLiteral("pop3")},
               QStringLiteral("^(\\d+)"))
{
}

// The second client is accepted only after the first has gone, so held(2) stays false until then.
bool StallingServer::held(int connection) const
{
    return QFile::exists(m_marks + QStringLiteral("/held") + QString::number(connection));
}

bool StallingServer::gone(int connection) const
{
    return QFile::exists(m_marks + QStringLiteral("/gone") + QString::number(connection));
}

} // namespace testsupport
