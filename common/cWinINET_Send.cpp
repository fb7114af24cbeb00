// One HTTP(S) request with a body (a file or bytes) and extra headers, whose reply is kept.
#include "common/cWinINET.h"

#include "common/DebugLog.h"
#include "common/cWinINETSession.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <cmath>

namespace {

// Bounds of one request: a server that stops answering ends it rather than holding the window.
constexpr long kSendConnectSeconds = 30;
constexpr long kSendStalledSeconds = 60;
// While the share sent stays the same (the server is silent), SendProgress is raised again this often, so a
// handler's Cancel is heard in a stall too.
constexpr qint64 kSendProgressRepeatMs = 1000;

struct SendState
{
    cWinINET *owner = nullptr;
    QIODevice *body = nullptr;
    QByteArray reply;
    qint16 lastProgress = -1;
    QElapsedTimer sinceProgress;
    const std::atomic<bool> *cancel = nullptr;   // CancelTransfer's word
    bool cancelled = false;
};

size_t readSendBody(char *buffer, size_t size, size_t count, void *state)
{
    auto *send = static_cast<SendState *>(state);
    const qint64 got = send->body->read(buffer, qint64(size * count));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

size_t keepSendReply(char *buffer, size_t size, size_t count, void *state)
{
    static_cast<SendState *>(state)->reply.append(buffer, qsizetype(size * count));
    return size * count;
}

// Raises SendProgress whenever the sent share changes and about once a second while it does not. libcurl
// calls this about once a second even while the server is silent.
int followSend(void *state, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    auto *send = static_cast<SendState *>(state);
    const qint16 progress =
        uploadTotal > 0 ? qint16(std::lround(100.0 * double(uploaded) / double(uploadTotal))) : qint16(0);
    if (progress != send->lastProgress || send->sinceProgress.hasExpired(kSendProgressRepeatMs)) {
        send->lastProgress = progress;
        send->sinceProgress.start();
        bool cancel = false;
        emit send->owner->SendProgress(progress, cancel);
        send->cancelled = send->cancelled || cancel;
    }
    send->cancelled = send->cancelled || *send->cancel;
    return send->cancelled ? 1 : 0;
}

} // namespace

int cWinINET::SendRequest(const QString &method, const QString &address, const QString &bodyFile,
                          const QByteArray &body, const QStringList &headers)
{
    const QString name = QStringLiteral("cWinINET:SendRequest");
    WriteDebugLog(QStringLiteral("Start ") + name, dbmNormal, qnIndent);
    const auto exitWith = [&name](int result, const QString &reason) {
        WriteDebugLog(QStringLiteral("Exit ") + name + QStringLiteral(" - ") + reason, dbmNormal, qnOutdent);
        return result;
    };
    m_replyStatus = 0;
    m_replyBody.clear();
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return exitWith(irCannotReadSource, QStringLiteral("Not an http or https address"));

    QFile file(bodyFile);
    QBuffer bytes;
    bytes.setData(body);
    QIODevice *device = bodyFile.isEmpty() ? static_cast<QIODevice *>(&bytes) : &file;
    if (!device->open(QIODevice::ReadOnly))
        return exitWith(irCannotReadSource, QStringLiteral("Cannot read the body file"));
    std::unique_ptr<cWinINETSession> internet = cWinINETSession::create();
    if (!internet)
        return exitWith(irNoInternetConnection, QStringLiteral("No internet handle"));

    SendState send;
    send.owner = this;
    send.body = device;
    send.cancel = &m_cancel;
    internet->prepare();
    CURL *easy = internet->easy();
    curl_slist *headerList = nullptr;
    // No "Expect: 100-continue" pause before the body.
    headerList = curl_slist_append(headerList, "Expect:");
    for (const QString &header : headers)
        headerList = curl_slist_append(headerList, header.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_URL, url.toEncoded().constData());
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.toUpper().toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(device->size()));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &readSendBody);
    curl_easy_setopt(easy, CURLOPT_READDATA, &send);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keepSendReply);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &send);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &followSend);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &send);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kSendConnectSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kSendStalledSeconds);
    const CURLcode transfer = performStoppable(*internet);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headerList);

    // A stop may end the transfer before the progress call hears it.
    if (send.cancelled || (transfer == CURLE_ABORTED_BY_CALLBACK && m_cancel))
        return exitWith(irCancelled, QStringLiteral("Cancelled"));
    if (transfer != CURLE_OK)
        return exitWith(irNoInternetConnection, QStringLiteral("The request failed: ") + internet->errorText());
    m_replyStatus = internet->responseCode();
    m_replyBody = send.reply;
    WriteDebugLog(QStringLiteral("Reply status ") + QString::number(m_replyStatus), dbmMax);
    WriteDebugLog(QStringLiteral("Finish ") + name, dbmNormal, qnOutdent);
    return irSuccess;
}
