#include "capture/sources/mail/uPop3.h"

#include "capture/sources/mail/cMailMessage.h"
#include "common/CurlPerformer.h"
#include "common/HostText.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <curl/curl.h>

#include <atomic>
#include <map>

namespace {

// How long the sign-off waits for the server's answer.
constexpr int kQuitSeconds = 5;
// Bounds of one check: mails delivered, and the size of one mail (a larger one is delivered as no
// message).
constexpr qsizetype kMaxMailsPerCheck = 200;
constexpr qint64 kMaxMailBytes = 64 * 1024 * 1024;

} // namespace

// One logged-on connection: libcurl keeps it open between the transfers of one easy handle, so the
// message numbers of the listing stay valid until the handle is released (which sends QUIT and so
// commits the deletions). Its exchanges run on the control's job, one at a time; breakOff ends the one in
// progress at once.
struct Pop3Session
{
    uPop3 &control;
    CURL *curl = curl_easy_init();
    std::unique_ptr<CurlPerformer> performer = std::make_unique<CurlPerformer>();
    // The exchange under way, through which the state events go back to the control's thread.
    const platform::BackgroundJob::Worker *worker = nullptr;
    QByteArray base;
    QByteArray received;
    // A downloaded mail, read on the exchange's thread: a large one takes the window thread seconds.
    std::unique_ptr<cMailMessage> message;
    qint64 limit = 0;
    char error[CURL_ERROR_SIZE] = {};
    bool greeted = false;
    std::atomic<bool> stop{false};

    explicit Pop3Session(uPop3 &owner) : control(owner) {}
    ~Pop3Session() { close(); }
    Pop3Session(const Pop3Session &) = delete;
    Pop3Session &operator=(const Pop3Session &) = delete;

    // Signs off (QUIT), waiting a few seconds at most for a server that no longer answers.
    void close()
    {
        if (!curl)
            return;
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(kQuitSeconds));
        curl_easy_cleanup(curl);
        curl = nullptr;
        performer.reset();   // the kept connection's sign-off
    }

    // From the thread that stops the control, while an exchange runs.
    void breakOff()
    {
        stop = true;
        performer->stop();
    }

    static size_t write(char *data, size_t size, size_t count, void *user)
    {
        auto *session = static_cast<Pop3Session *>(user);
        const size_t bytes = size * count;
        if (session->received.size() + qint64(bytes) > session->limit)
            return 0;   // aborts the transfer
        session->received.append(data, qsizetype(bytes));
        return bytes;
    }

    // libcurl asks about once a second, also while it waits for a silent server.
    static int progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Pop3Session *>(user)->stop ? 1 : 0;
    }

    // Follows the dialogue for the state events, which the control raises on its own thread; nothing of
    // it is kept or logged.
    static int trace(CURL *, curl_infotype type, char *data, size_t size, void *user)
    {
        auto *session = static_cast<Pop3Session *>(user);
        const QByteArray line = QByteArray(data, qsizetype(std::min<size_t>(size, 5))).toUpper();
        qint32 state = uPop3::psIdle;
        if (type == CURLINFO_HEADER_IN && !session->greeted) {
            session->greeted = true;
            state = uPop3::psConnected;
        } else if (type == CURLINFO_HEADER_OUT) {
            if (line.startsWith("USER") || line.startsWith("AUTH") || line.startsWith("APOP"))
                state = uPop3::psSendingUser;
            else if (line.startsWith("PASS"))
                state = uPop3::psSendingPassword;
        }
        if (state != uPop3::psIdle && session->worker) {
            uPop3 *control = &session->control;
            session->worker->Post([control, state] { control->setState(state); });
        }
        return 0;
    }

    bool open(const QString &host, int port, const QString &userName, const QString &password, long connectTimeout)
    {
        if (!curl)
            return false;
        const QString shown = host.contains(':') ? '[' + host + ']' : host;
        base = QStringLiteral("pop3://%1:%2/").arg(shown).arg(port).toUtf8();
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "pop3");
        curl_easy_setopt(curl, CURLOPT_USERNAME, userName.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeout);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, connectTimeout * 20);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Pop3Session::write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Pop3Session::progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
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
        if (stop)
            return CURLE_ABORTED_BY_CALLBACK;
        curl_easy_setopt(curl, CURLOPT_URL, (base + messageNumber).constData());
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, command);
        curl_easy_setopt(curl, CURLOPT_NOBODY, command && qstrcmp(command, "DELE") == 0 ? 1L : 0L);
        return performer->perform(curl);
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

void uPop3::SetMailbox(const QString &server, const QString &userName, const QString &password)
{
    m_server = server;
    m_userName = userName;
    m_password = password;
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
    return m_server.trimmed().toLower() + '\t' + m_userName.trimmed();
}

QSet<QString> uPop3::loadHandled() const
{
    if (m_handledListFile.isEmpty())
        return m_handledInMemory;
    QFile file(m_handledListFile);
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
    if (m_handledListFile.isEmpty()) {
        const_cast<uPop3 *>(this)->m_handledInMemory = handled;
        return;
    }
    QSaveFile file(m_handledListFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QByteArray text = mailboxKey().toUtf8() + '\n';
    for (const QString &id : handled)
        text += id.toUtf8() + '\n';
    file.write(text);
    file.commit();
}

uPop3::~uPop3()
{
    m_job.End();
    m_session.reset();
}

bool uPop3::stopping() const
{
    return !m_session || m_session->stop || m_ending;
}

void uPop3::Abort()
{
    // The exchange in progress ends on its own, so the sign-off still commits the deletions made so far;
    // only the control's end breaks it off.
    if (m_session)
        m_ending = true;
    // A held check ends from the event loop, as it would after its mail.
    if (m_held)
        QMetaObject::invokeMethod(this, &uPop3::Resume, Qt::QueuedConnection);
}

void uPop3::Resume()
{
    if (std::exchange(m_held, false))
        afterMail(false);
}

void uPop3::Check()
{
    if (m_state != psIdle)
        return;
    QString host;
    int port = 110;
    if (!SplitHostText(m_server, 110, host, port)) {
        emit LoginFailed(QStringLiteral("The mail server '") + m_server + QStringLiteral("' is not a valid host name"));
        return;
    }
    setState(psConnecting);
    m_ending = false;
    m_session = std::make_shared<Pop3Session>(*this);
    if (!m_session->open(host, port, m_userName, m_password, long(m_connectTimeout))) {
        m_session.reset();
        setState(psIdle);
        return;
    }
    runExchange("UIDL", {}, 4 * 1024 * 1024, &uPop3::listed);
}

void uPop3::runExchange(const char *command, const QByteArray &messageNumber, qint64 byteLimit, void (uPop3::*next)(int))
{
    m_job.End();   // the exchange before, which has handed back its last
    // The session travels with the work, so the exchange never outlives what it works on.
    m_job.Start([this, session = m_session, command, messageNumber, byteLimit,
                 next](const platform::BackgroundJob::Worker &worker) {
        int code = CURLE_OK;
        {
            const platform::BackgroundJob::OnStop onStop(worker, [&session] { session->breakOff(); });
            session->worker = &worker;
            code = session->run(command, messageNumber, byteLimit);
            session->worker = nullptr;
        }
        if (!command && !messageNumber.isEmpty() && code == CURLE_OK)
            session->message = cMailMessage::FromMime(session->received, QDateTime::currentDateTimeUtc());
        worker.Post([this, next, code] { (this->*next)(code); });
    });
}

void uPop3::listed(int code)
{
    if (stopping()) {
        endCheck();
        return;
    }
    if (code != CURLE_OK) {
        setState(psDisconnecting);
        emit LoginFailed(m_session->reason(CURLcode(code)));
        endCheck();
        return;
    }
    setState(psLoggedOn);
    setState(psChecking);
    // Message number by unique id, in the server's order.
    std::map<int, QString> onServer;
    for (const QByteArray &line : m_session->received.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        bool numeric = false;
        const int number = fields.value(0).toInt(&numeric);
        if (fields.size() == 2 && numeric && number > 0 && isUniqueId(fields[1]))
            onServer[number] = QString::fromLatin1(fields[1]);
    }
    m_session->received.clear();
    m_handled.clear();
    m_fresh.clear();
    m_next = 0;
    const QSet<QString> remembered = loadHandled();
    for (const auto &[number, id] : onServer) {
        if (remembered.contains(id))
            m_handled.insert(id);
        else if (m_fresh.size() < kMaxMailsPerCheck)
            m_fresh.append({number, id});
    }
    saveHandled(m_handled);
    nextMail();
}

void uPop3::nextMail()
{
    if (stopping() || m_next >= m_fresh.size()) {
        endCheck();
        return;
    }
    setState(psDownloading);
    runExchange(nullptr, QByteArray::number(m_fresh[m_next].first), kMaxMailBytes, &uPop3::fetched);
}

void uPop3::fetched(int code)
{
    // Broken off, or the connection is gone: this mail and the rest wait for the next check.
    if (stopping() || (code != CURLE_OK && code != CURLE_WRITE_ERROR)) {
        endCheck();
        return;
    }
    m_fetchCode = code;
    m_fetchBytes = m_session->received.size();
    const QString id = m_fresh[m_next].second;
    std::unique_ptr<cMailMessage> message = std::move(m_session->message);
    m_session->received.clear();
    bool wasHandled = false;
    m_keepCurrent = false;
    m_holdAsked = false;
    emit NewEmail(message.get(), id, wasHandled);
    // A mail is remembered once it was filed, before the deletion, so a deletion that fails never
    // brings it back; one that could not be read, or was set aside, is remembered and left on the
    // server for a person to look at. One its handler could not file is fetched again next time.
    if (wasHandled || !message) {
        m_handled.insert(id);
        saveHandled(m_handled);
    }
    if (message && wasHandled && !m_keepCurrent && !stopping())
        runExchange("DELE", QByteArray::number(m_fresh[m_next].first), 0, &uPop3::deletedOne);
    else if (std::exchange(m_holdAsked, false) && !wasHandled && !stopping())
        m_held = true;
    else
        afterMail(false);
}

void uPop3::deletedOne(int code)
{
    afterMail(code == CURLE_OK);
}

void uPop3::afterMail(bool deleted)
{
    emit Progress(qint32(m_next + 1), qint32(m_fresh.size()), m_fresh[m_next].second, m_fetchBytes, deleted);
    ++m_next;
    // A mail over the size bound aborted its transfer, and with it the connection.
    if (m_fetchCode != CURLE_OK) {
        endCheck();
        return;
    }
    nextMail();
}

void uPop3::endCheck()
{
    setState(psDisconnecting);
    m_job.End();
    // The sign-off commits the deletions; it too waits on the server (a few seconds at most), so it runs on
    // the job, which the control's end lets go.
    m_job.Start([this, session = m_session](const platform::BackgroundJob::Worker &worker) {
        session->close();
        worker.Post([this] { closed(CURLE_OK); });
    });
}

void uPop3::closed(int)
{
    m_job.End();
    m_session.reset();
    m_fresh.clear();
    setState(psIdle);
    emit CheckFinished();
}
