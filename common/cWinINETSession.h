#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "common/CurlPerformer.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

// Used by cWinINET and by the FTP client cFTP: one libcurl easy handle with the fixed options of this
// suite (agent name, the accepted protocols, certificate checks, no verbose output), and, for an FTP
// connection, the server and login that every FTP step of it uses. The easy handle keeps its
// connections alive between steps, so a connection logs in once.
class cWinINETSession
{
public:
    static std::unique_ptr<cWinINETSession> create();
    ~cWinINETSession();

    cWinINETSession(const cWinINETSession &) = delete;
    cWinINETSession &operator=(const cWinINETSession &) = delete;

    CURL *easy() const { return m_easy; }

    // A session serves one call at a time: an event handled during a transfer cannot start another
    // transfer on it, nor close it.
    bool inUse() const { return m_inUse; }
    void setInUse(bool inUse) { m_inUse = inUse; }

    // Clears the options of the previous step and sets the fixed ones again; live connections stay.
    void prepare();
    CURLcode perform();
    // From any thread, never waiting: the transfer under way ends at once (CURLE_ABORTED_BY_CALLBACK), and
    // so does every later one of this session.
    void stop() { m_performer.stop(); }
    // libcurl's text for the last failed step, with the login password masked.
    QString errorText() const;

    // The FTP server of this session. hostText is "host", "host:port" or "[v6 address]:port"; false when
    // it is not a host text.
    bool setFtpServer(const QString &hostText, const QString &user, const QString &password, bool passive);
    bool isFtpConnection() const { return !m_host.isEmpty(); }
    // The server's address for logs: "ftp://user@host:port/path", never with the password.
    QString ftpDisplay(const QString &remotePath) const;
    // prepare() plus the address of remotePath (relative to the login folder unless it starts with "/")
    // and the login; remotePath "" addresses the login folder itself.
    void prepareFtp(const QString &remotePath);

    // Connects and logs in (or checks that the kept connection still answers).
    CURLcode login();
    // Sends raw FTP commands, in order, from the login folder; stops at the first refused one.
    CURLcode quote(const QStringList &commands);
    // The code of the last FTP reply (or HTTP status) of the last step.
    long responseCode() const;

    // FTP steps of the upload; each is a result, never an exception.
    std::optional<bool> remoteFileExists(const QString &remotePath);
    bool renameRemote(const QString &from, const QString &to);
    bool deleteRemote(const QString &remotePath);

    // The socket of the session's control connection (the first it opens while it holds none), so that a
    // logout can tell whether the server still holds it; CURL_SOCKET_BAD while there is none.
    curl_socket_t controlSocket() const { return m_controlSocket; }

    // The last server response received on this thread (see cWinINET::GetLastInternetResponse).
    static QString lastResponse();

private:
    cWinINETSession() = default;
    static size_t onHeader(char *buffer, size_t size, size_t count, void *session);
    static size_t onDiscard(char *buffer, size_t size, size_t count, void *session);
    static int onSocketOpened(void *session, curl_socket_t socket, curlsocktype purpose);
    static int onSocketClosed(void *session, curl_socket_t socket);
    void collectResponseLine(const QByteArray &line);

    CurlPerformer m_performer;   // goes after the easy handle, closing the connections it kept
    CURL *m_easy = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
    QByteArray m_pendingReply;   // lines of a multi-line FTP reply not yet complete
    bool m_closing = false;      // the sign-off when the handle is closed is nobody's response
    bool m_inUse = false;
    curl_socket_t m_controlSocket = CURL_SOCKET_BAD;

    QString m_host;              // FTP server, empty for a plain internet handle
    int m_port = 21;
    QString m_user;
    QString m_password;
    bool m_passive = true;
};
