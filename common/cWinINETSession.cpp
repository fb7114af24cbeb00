#include "common/cWinINETSession.h"

#include "common/HostText.h"

#include <QUrl>

#include <algorithm>
#include <cctype>
#include <mutex>

#include <unistd.h>

namespace {

// The only schemes this suite fetches, for the first address and for every redirection.
constexpr const char *kProtocols = "http,https,ftp";

thread_local QString t_lastResponse;

struct SList
{
    curl_slist *list = nullptr;
    ~SList() { curl_slist_free_all(list); }
};

bool isReplyEnd(const QByteArray &line)
{
    // "NNN text" (or a bare "NNN") ends an FTP reply; "NNN-text" and indented lines continue one.
    return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0]))
           && std::isdigit(static_cast<unsigned char>(line[1]))
           && std::isdigit(static_cast<unsigned char>(line[2])) && (line.size() == 3 || line[3] == ' ');
}

bool isReplyStart(const QByteArray &line)
{
    return line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] == '-';
}

} // namespace

std::unique_ptr<cWinINETSession> cWinINETSession::create()
{
    static std::once_flag once;
    static bool globalReady = false;
    std::call_once(once, [] { globalReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    if (!globalReady)
        return nullptr;
    std::unique_ptr<cWinINETSession> session(new cWinINETSession);
    session->m_easy = curl_easy_init();
    if (!session->m_easy)
        return nullptr;
    session->prepare();
    return session;
}

cWinINETSession::~cWinINETSession()
{
    m_closing = true;
    if (m_easy)
        curl_easy_cleanup(m_easy);
}

void cWinINETSession::prepare()
{
    curl_easy_reset(m_easy);
    m_error[0] = '\0';
    curl_easy_setopt(m_easy, CURLOPT_USERAGENT, "vb wininet");
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Verbose output would print the login, password included: never on.
    curl_easy_setopt(m_easy, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &cWinINETSession::onHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &cWinINETSession::onDiscard);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_SOCKOPTFUNCTION, &cWinINETSession::onSocketOpened);
    curl_easy_setopt(m_easy, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_CLOSESOCKETFUNCTION, &cWinINETSession::onSocketClosed);
    curl_easy_setopt(m_easy, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, 60L);
    curl_easy_setopt(m_easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, 120L);
    // A transfer that stalls for five minutes has failed rather than hanging the program for ever.
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, 300L);
}

CURLcode cWinINETSession::perform()
{
    m_pendingReply.clear();
    return m_performer.perform(m_easy);
}

QString cWinINETSession::errorText() const
{
    QString text = QString::fromUtf8(m_error).trimmed();
    if (!m_password.isEmpty())
        text.replace(m_password, QStringLiteral("****"));
    return text;
}

bool cWinINETSession::setFtpServer(const QString &hostText, const QString &user, const QString &password,
                                   bool passive)
{
    QString host;
    int port = 21;
    if (!SplitHostText(hostText, 21, host, port))
        return false;
    m_host = host;
    m_port = port;
    m_user = user;
    m_password = password;
    m_passive = passive;
    return true;
}

namespace {

QByteArray encodedFtpPath(const QString &remotePath)
{
    QByteArray path;
    QString rest = remotePath;
    if (rest.startsWith('/')) {
        // An absolute path: libcurl reads "%2F" as the server's root.
        path = "%2F";
        rest = rest.mid(1);
    }
    const QStringList segments = rest.split('/');
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            path += '/';
        path += QUrl::toPercentEncoding(segments[i]);
    }
    return path;
}

} // namespace

QString cWinINETSession::ftpDisplay(const QString &remotePath) const
{
    const QString login = m_user.isEmpty() ? QString() : m_user + '@';
    return QStringLiteral("ftp://%1%2:%3/%4").arg(login, m_host).arg(m_port).arg(remotePath);
}

void cWinINETSession::prepareFtp(const QString &remotePath)
{
    prepare();
    const QByteArray url = "ftp://" + m_host.toUtf8() + ':' + QByteArray::number(m_port) + '/'
                           + encodedFtpPath(remotePath);
    curl_easy_setopt(m_easy, CURLOPT_URL, url.constData());
    if (!m_user.isEmpty()) {
        curl_easy_setopt(m_easy, CURLOPT_USERNAME, m_user.toUtf8().constData());
        curl_easy_setopt(m_easy, CURLOPT_PASSWORD, m_password.toUtf8().constData());
    }
    if (!m_passive)
        curl_easy_setopt(m_easy, CURLOPT_FTPPORT, "-");
}

CURLcode cWinINETSession::login()
{
    prepareFtp(QString());
    curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    return perform();
}

CURLcode cWinINETSession::quote(const QStringList &commands)
{
    prepareFtp(QString());
    SList list;
    for (const QString &command : commands) {
        // A line break would end the command early and let the rest pass as a command of its own.
        if (command.contains('\r') || command.contains('\n') || command.contains(QChar(0)))
            return CURLE_BAD_FUNCTION_ARGUMENT;
        curl_slist *grown = curl_slist_append(list.list, command.toUtf8().constData());
        if (!grown)
            return CURLE_OUT_OF_MEMORY;
        list.list = grown;
    }
    curl_easy_setopt(m_easy, CURLOPT_QUOTE, list.list);
    curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    const CURLcode result = perform();
    curl_easy_setopt(m_easy, CURLOPT_QUOTE, nullptr);
    return result;
}

long cWinINETSession::responseCode() const
{
    long code = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::optional<bool> cWinINETSession::remoteFileExists(const QString &remotePath)
{
    CURLcode result = quote({QStringLiteral("MDTM ") + remotePath});
    long code = responseCode();
    if (result == CURLE_QUOTE_ERROR && code >= 500 && code <= 504) {
        // A server without MDTM: SIZE answers the same question in binary mode.
        result = quote({QStringLiteral("TYPE I"), QStringLiteral("SIZE ") + remotePath});
        code = responseCode();
    }
    if (result == CURLE_OK)
        return true;
    if (result == CURLE_QUOTE_ERROR && code == 550)
        return false;
    return std::nullopt;
}

bool cWinINETSession::renameRemote(const QString &from, const QString &to)
{
    return quote({QStringLiteral("RNFR ") + from, QStringLiteral("RNTO ") + to}) == CURLE_OK;
}

bool cWinINETSession::deleteRemote(const QString &remotePath)
{
    return quote({QStringLiteral("DELE ") + remotePath}) == CURLE_OK;
}

int cWinINETSession::onSocketOpened(void *session, curl_socket_t socket, curlsocktype purpose)
{
    auto *self = static_cast<cWinINETSession *>(session);
    if (purpose == CURLSOCKTYPE_IPCXN && self->m_controlSocket == CURL_SOCKET_BAD)
        self->m_controlSocket = socket;
    return CURL_SOCKOPT_OK;
}

int cWinINETSession::onSocketClosed(void *session, curl_socket_t socket)
{
    auto *self = static_cast<cWinINETSession *>(session);
    if (socket == self->m_controlSocket)
        self->m_controlSocket = CURL_SOCKET_BAD;
    return ::close(socket);
}

QString cWinINETSession::lastResponse()
{
    return t_lastResponse;
}

size_t cWinINETSession::onHeader(char *buffer, size_t size, size_t count, void *session)
{
    const size_t bytes = size * count;
    auto *self = static_cast<cWinINETSession *>(session);
    if (!self->m_closing) {
        QByteArray line(buffer, static_cast<qsizetype>(bytes));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        self->collectResponseLine(line);
    }
    return bytes;
}

size_t cWinINETSession::onDiscard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

void cWinINETSession::collectResponseLine(const QByteArray &line)
{
    if (line.startsWith("HTTP/")) {
        t_lastResponse = QString::fromLatin1(line);
        return;
    }
    if (m_pendingReply.isEmpty() && !isReplyStart(line) && !isReplyEnd(line))
        return;   // header lines of an HTTP answer, or libcurl's own lines about an FTP file
    if (!m_pendingReply.isEmpty())
        m_pendingReply += "\r\n";
    m_pendingReply += line;
    if (isReplyEnd(line) && (m_pendingReply.size() == line.size() || line.left(3) == m_pendingReply.left(3))) {
        t_lastResponse = QString::fromUtf8(m_pendingReply);
        m_pendingReply.clear();
    }
}
