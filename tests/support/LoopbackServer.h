#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

// The Debian interpreter, which has the test servers' modules (pyftpdlib, aiosmtpd).
QString systemPython();

// A server process of the system Python on 127.0.0.1 that prints its port once it listens (the first
// capture of portPattern in its output); killed when the object goes.
class LoopbackServer
{
public:
    LoopbackServer(const QStringList &arguments, const QString &portPattern);
    ~LoopbackServer();

    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    int port() const { return m_port; }
    QString errors();

private:
    QProcess m_process;
    int m_port = 0;
};

// Python's http.server on 127.0.0.1 serving the files of the folder root.
std::unique_ptr<LoopbackServer> startWebServer(const QString &root);

// Python's http.server on 127.0.0.1 answering through the class Handler (a BaseHTTPRequestHandler) that
// handlerScript defines with the imports it needs; arguments are the script's sys.argv[1:]. The handler
// logs nothing.
std::unique_ptr<LoopbackServer> startHandlerServer(const char *handlerScript, const QStringList &arguments = {});

// pyftpdlib on 127.0.0.1 serving the folder root with every right, to anonymous logins and to user with
// password. Without machineListings it answers MLSD as a command it does not know, so that clients
// fall back to LIST. With oneSession it takes one connection at a time from an address, as servers that
// allow one session per login do. With dropOnListing it closes the connection when asked for a listing.
std::unique_ptr<LoopbackServer> startFtpServer(const QString &root, const QString &user, const QString &password,
                                               bool machineListings = true, bool oneSession = false,
                                               bool dropOnListing = false);

} // namespace testsupport
