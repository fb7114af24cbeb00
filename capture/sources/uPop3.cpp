#include "capture/sources/uPop3.h"

#include "capture/sources/cMailMessage.h"
#include "common/HostText.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <curl/curl.h>

#include <map>

// One logged-on connection: libcurl keeps it open between the transfers of one easy handle, so the
// message numbers of the listing stay valid until the handle is released (which sends QUIT and so
// commits the deletions).
struct Pop3Session
{
    uPop3 &control;
    CURL *curl = curl_easy_init();
    QByteArray base;
    QByteArray received;
    qint64 limit = 0;
    char error[CURL_ERROR_SIZE] = {};
    bool greeted = false;

    explicit Pop3Session(uPop3 &owner) : control(owner) {}
    ~Pop3Session()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
    Pop3Session(const Pop3Session &) = delete;
    Pop3Session &operator=(const Pop3Session &) = delete;

    static size_t write(char *data, size_t size, size_t count, void *user)
    {
        auto *session = static_cast<Pop3Session *>(user);
        const size_t bytes = size * count;
        if (session->received.size() + qint64(bytes) > session->limit)
            return 0;   // aborts the transfer
        session->received.append(data, qsizetype(bytes));
        return bytes;
    }

    // Follows the dialogue for the state events; nothing of it is kept or logged.
    static int trace(CURL *, curl_infotype type, char *data, size_t size, void *user)
    {
        auto *session = static_cast<Pop3Session *>(user);
        const QByteArray line = QByteArray(data, qsizetype(std::min<size_t>(size, 5))).toUpper();
        if (type == CURLINFO_HEADER_IN && !session->greeted) {
            session->greeted = true;
            session->control.setState(uPop3::psConnected);
        } else if (type == CURLINFO_HEADER_OUT) {
            if (line.startsWith("USER") || line.startsWith("AUTH") || line.startsWith("APOP"))
                session->control.setState(uPop3::psSendingUser);
            else if (line.startsWith("PASS"))
                session->control.setState(uPop3::psSendingPassword);
        }
        return 0;
    }

    bool open(const QString &host, int port)
    {
        if (!curl)
            return false;
        const QString shown = host.contains(':') ? '[' + host + ']' : host;
        base = QStringLiteral("pop3://%1:%2/").arg(shown).arg(port).toUtf8();
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "pop3");
        curl_easy_setopt(curl, CURLOPT_USERNAME, control.UserName.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, control.Password.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(control.ConnectTimeout));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(control.ConnectTimeout) * 20);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Pop3Session::write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Pop3Session::trace);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        return true;
    }

    // One command: a listing (command on the mailbox), a download (no command) or a deletion (DELE,
    // which answers with no body).
    CURLcode run(const char *command, const QByteArray &messageNumber, qint64 byteLimit)
    {
        received.clear();
        limit = byteLimit;
        error[0] = 0;
        curl_easy_setopt(curl, CURLOPT_URL, (base + messageNumber).constData());
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, command);
        curl_easy_setopt(curl, CURLOPT_NOBODY, command && qstrcmp(command, "DELE") == 0 ? 1L : 0L);
        return curl_easy_perform(curl);
    }

    QString reason(CURLcode code) const
    {
        return error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(code));
    }
};

namespace {

// A unique id as RFC 1939 allows it: 1 to 70 printable characters.
bool isUniqueId(const QByteArray &id)
{
    if (id.isEmpty() || id.size() > 70)
        return false;
    for (char c : id)
        if (c < 0x21 || c > 0x7e)
            return false;
    return true;
}

} // namespace

uPop3::uPop3(QObject *parent) : QObject(parent)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

void uPop3::setState(qint32 state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit StateChanged(state);
}

QString uPop3::mailboxKey() const
{
    return Server.trimmed().toLower() + '\t' + UserName.trimmed();
}

QSet<QString> uPop3::loadHandled() const
{
    if (HandledListFile.isEmpty())
        return m_handledInMemory;
    QFile file(HandledListFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // The first line names the mailbox: another mailbox's ids mean nothing here.
    if (lines.isEmpty() || lines.first() != mailboxKey())
        return {};
    return QSet<QString>(lines.begin() + 1, lines.end());
}

void uPop3::saveHandled(const QSet<QString> &handled) const
{
    if (HandledListFile.isEmpty()) {
        const_cast<uPop3 *>(this)->m_handledInMemory = handled;
        return;
    }
    QSaveFile file(HandledListFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QByteArray text = mailboxKey().toUtf8() + '\n';
    for (const QString &id : handled)
        text += id.toUtf8() + '\n';
    file.write(text);
    file.commit();
}

void uPop3::Check()
{
    if (m_state != psIdle)
        return;
    QString host;
    int port = 110;
    if (!SplitHostText(Server, 110, host, port)) {
        emit LoginFailed(QStringLiteral("The mail server '") + Server + QStringLiteral("' is not a valid host name"));
        return;
    }
    setState(psConnecting);
    {
        Pop3Session session(*this);
        if (!session.open(host, port)) {
            setState(psIdle);
            return;
        }
        const CURLcode listed = session.run("UIDL", {}, 4 * 1024 * 1024);
        if (listed != CURLE_OK) {
            setState(psDisconnecting);
            emit LoginFailed(session.reason(listed));
        } else {
            setState(psLoggedOn);
            setState(psChecking);
            // Message number by unique id, in the server's order.
            std::map<int, QString> onServer;
            for (const QByteArray &line : session.received.split('\n')) {
                const QList<QByteArray> fields = line.trimmed().split(' ');
                bool numeric = false;
                const int number = fields.value(0).toInt(&numeric);
                if (fields.size() == 2 && numeric && number > 0 && isUniqueId(fields[1]))
                    onServer[number] = QString::fromLatin1(fields[1]);
            }
            QSet<QString> handled;
            const QSet<QString> remembered = loadHandled();
            QList<std::pair<int, QString>> fresh;
            for (const auto &[number, id] : onServer) {
                if (remembered.contains(id))
                    handled.insert(id);
                else if (fresh.size() < MaxMailsPerCheck)
                    fresh.append({number, id});
            }
            saveHandled(handled);
            for (qsizetype i = 0; i < fresh.size(); ++i) {
                const auto &[number, id] = fresh[i];
                setState(psDownloading);
                const QByteArray messageNumber = QByteArray::number(number);
                const CURLcode fetched = session.run(nullptr, messageNumber, MaxMailBytes);
                if (fetched != CURLE_OK && fetched != CURLE_WRITE_ERROR)
                    break;   // the connection is gone: the rest wait for the next check
                const qint64 bytes = session.received.size();
                std::unique_ptr<cMailMessage> message;
                if (fetched == CURLE_OK)
                    message = cMailMessage::FromMime(session.received, QDateTime::currentDateTimeUtc());
                session.received.clear();
                bool wasHandled = false;
                m_keepCurrent = false;
                emit NewEmail(message.get(), id, wasHandled);
                // A mail is remembered once it was filed, before the deletion, so a deletion that fails never
                // brings it back; one that could not be read, or was set aside, is remembered and left on the
                // server for a person to look at. One its handler could not file is fetched again next time.
                if (wasHandled || !message) {
                    handled.insert(id);
                    saveHandled(handled);
                }
                const bool deleted = message && wasHandled && !m_keepCurrent
                                     && session.run("DELE", messageNumber, 0) == CURLE_OK;
                emit Progress(qint32(i + 1), qint32(fresh.size()), id, bytes, deleted);
                // A mail over the size bound aborted its transfer, and with it the connection.
                if (fetched != CURLE_OK)
                    break;
            }
            setState(psDisconnecting);
        }
    }
    setState(psIdle);
}
