#pragma once

#include "platform/events/BackgroundJob.h"

#include <QObject>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class cWinINETSession;

// Result codes of UploadFile and DownloadFile; GetUploadResultDescription gives their texts.
enum enInternetResult {
    irSuccess = 0,
    irNoInternetConnection = 1,
    irCannotConnect = 2,
    irCannotWriteDestination = 3,
    irCannotReadSource = 4,
    irCancelled = 5
};

// Internet transfers: FTP upload (with an optional swap through a ".old" file), HTTP, HTTPS and FTP
// download, the URL encoders and decoders, the last server response and an ICMP echo.
//
// UploadFile, DownloadFile and SendRequest are synchronous on the calling thread and never let other
// events run inside them: a window that must stay live uses StartDownload or StartRequest, which do the
// same work on a worker thread and report its end as TransferEnded from the event loop.
//
// Only http, https and ftp addresses are used, redirections included; certificates are checked wherever
// TLS is used. A host text may carry ":port" (FTP default 21). No password is ever logged.
class cWinINET : public QObject
{
    Q_OBJECT

public:
    explicit cWinINET(QObject *parent = nullptr);
    ~cWinINET() override;

    // Uploads the local file source. fName is "host[:port]/remote/path" when hConnection is 0 (the call
    // connects and logs in itself, anonymously when UserName is empty), else the remote path on that
    // connection (a handle from OpenFtpConnection). A remote path is relative to the login folder unless
    // it starts with "/". hInternet is 0 or a handle from OpenInternetHandle. UploadToTempFile writes
    // under a temporary name in the target's folder and then swaps it in: an existing target becomes
    // target + ".old" until the new file has its name, and is restored if that rename fails.
    // PassiveUpload chooses passive FTP (else active) for the connection that the call makes; a kept
    // connection keeps the mode it was opened with.
    // Returns an enInternetResult: 1 bad internet handle, 2 no connection or login, 3 the remote file
    // could not be written or swapped, 4 the local file could not be measured, opened or read (a file that
    // shrinks while it is read is a read failure), 5 cancelled from UploadProgress. After a cancel or a
    // read failure the remote file being written is deleted.
    int UploadFile(const QString &source, const QString &fName, const QString &UserName,
                   const QString &Password, qint32 hInternet, qint32 hConnection, bool UploadToTempFile,
                   bool PassiveUpload);

    // Downloads the URL source (http, https or ftp; user and password of an FTP address may be in it) to
    // the local file fName. CallingReference, UserName, Password and hConnection are accepted and not used.
    // hInternet is 0 or a handle from OpenInternetHandle. PeriodicDoevents is accepted and not used: no
    // event runs inside the call (StartDownload keeps the caller's window live instead).
    // Returns 0 when the whole resource was written; 1 bad internet handle; 3 the local file could not be
    // written; 4 the URL is not accepted or could not be read whole (no connection, an HTTP error status,
    // a missing FTP file, a transfer cut short, a resource larger than DownloadLimit, which is logged as
    // such); 5 cancelled (CancelTransfer of a StartDownload). fName is replaced only on success: on failure
    // no partial file is left and a file that was there before stays as it was.
    int DownloadFile(const QString &source, const QString &fName, qint32 CallingReference = 0,
                     const QString &UserName = {}, const QString &Password = {}, qint32 hInternet = 0,
                     qint32 hConnection = 0, bool PeriodicDoevents = false);

    // The most bytes DownloadFile takes from one resource: an endless or huge answer stops there rather
    // than filling the disk. Above 0; kDefaultDownloadLimit until set.
    static constexpr qint64 kDefaultDownloadLimit = qint64(32) * 1024 * 1024;
    void SetDownloadLimit(qint64 bytes) { m_downloadLimit = bytes > 0 ? bytes : kDefaultDownloadLimit; }
    qint64 DownloadLimit() const { return m_downloadLimit; }

    // "+" for a space when ReplaceSpaces (else the space stays); characters that
    // GeneralFunctions::IsPlainCharacter accepts in mode 2 are copied; any other becomes "%" and at least
    // two hexadecimal digits of its ANSI code.
    QString URLEncode(const QString &SourceString, bool ReplaceSpaces);

    // The last server response received on this thread: for FTP the last reply (the lines of a multi-line
    // reply joined by CR LF), for HTTP the status line of the last answer; "" before any.
    QString GetLastInternetResponse();

    // Milliseconds that one ICMP echo to the computer took; -255 when no reply came within 2000 ms or the
    // name does not resolve to an IPv4 address; -1 when the echo could not be sent (the system does not
    // allow unprivileged ICMP echo sockets, see net.ipv4.ping_group_range) or the reply was an error.
    qint32 PingComputer(const QString &strComputerName);

    // The text of a result code; "" for any code outside 0..5.
    QString GetUploadResultDescription(int eResult);

    // Letters and digits copied, space "+", any other character "%" and two upper-case hex digits of its
    // ANSI code.
    QString URLEncode2(const QString &sWork);
    // The inverse of URLEncodeB2. A "%" not followed by two hexadecimal digits stands for itself, and an
    // odd last byte becomes a character of its own: bad input never raises.
    QString URLDecodeB2(const QString &sWork);
    // "+" becomes a space, "%" with two hexadecimal digits the character of that ANSI code; a malformed
    // escape stays as it stands. Bad input never raises.
    QString URLDecode2(const QString &sWork);
    // Works on the UTF-16 little-endian bytes of the text: bytes of letters are copied, 32 becomes "+",
    // every other byte "%" and two upper-case hex digits.
    QString URLEncodeB2(const QString &sWork);

    // Sends one HTTP or HTTPS request (method "PUT" or "POST") to address with a body: the file bodyFile
    // when it is not empty, else the bytes body; headers are "Name: value" lines. The reply's status and
    // body are kept (ReplyStatus, ReplyBody) whatever the status. SendProgress follows the body on its way
    // and may cancel, as may CancelTransfer.
    // Returns 0 when the server answered (any status), 1 when it could not be reached or the exchange
    // broke off, 4 for an address that is not http or https or a body file that cannot be read, 5 when
    // cancelled. (cWinINET_Send.cpp)
    int SendRequest(const QString &method, const QString &address, const QString &bodyFile, const QByteArray &body,
                    const QStringList &headers);
    long ReplyStatus() const { return m_replyStatus; }
    QByteArray ReplyBody() const { return m_replyBody; }

    // DownloadFile (on its own internet handle) and SendRequest on a worker thread, each on an object of
    // its own: the call returns at once, and TransferEnded brings the result from the event loop of this
    // object's thread (ReplyStatus and ReplyBody are read then). One transfer at a time: false, and nothing
    // started, while one is under way. This object's SendProgress is not raised for them: CancelTransfer
    // is their cancel.
    bool StartDownload(const QString &source, const QString &fName);
    bool StartRequest(const QString &method, const QString &address, const QString &bodyFile, const QByteArray &body,
                      const QStringList &headers);
    bool Transferring() const { return m_transferring; }
    // Ends the transfer under way at once (its result is 5), waiting for its worker a moment at most
    // (platform::BackgroundJob::kEndWaitMs); no TransferEnded follows. The object's end does the same.
    void CancelTransfer();
    // From any thread, never waiting: the DownloadFile or SendRequest that runs on this object now, and any
    // later one, ends at once as cancelled (5), also while its server is silent. For an object that a
    // worker makes for one transfer.
    void StopTransfers();

    // Handles for callers that want to keep one session or one logged-in FTP connection over several
    // calls. They belong to this object and are closed with it. 0 means failure. A handle serves one call
    // at a time: while it carries a transfer (an event handler calling back during it), another call
    // with it is refused (1 for an internet handle, 2 for a connection) and it cannot be closed.
    qint32 OpenInternetHandle();
    // Connects to host[:port] and logs in (anonymously when UserName is empty); 0 when that fails.
    qint32 OpenFtpConnection(qint32 hInternet, const QString &host, const QString &UserName = {},
                             const QString &Password = {}, bool Passive = true);
    // False for an unknown handle or one that is carrying a transfer.
    bool CloseInternetHandle(qint32 handle);

signals:
    // Raised by UploadFile after every step of at most 2048 bytes; Progress is 0..100. A handler (it must
    // be connected directly) sets CancelUpload to true to stop the upload.
    void UploadProgress(qint16 Progress, bool &CancelUpload);
    // Raised by SendRequest, on the thread that sends it, whenever the share of the body sent changes and
    // about once a second while it does not (a silent server); Progress is 0..100. A handler (connected
    // directly) sets Cancel to true to stop the request.
    void SendProgress(qint16 Progress, bool &Cancel);
    // The end of StartDownload's or StartRequest's transfer: its result code. A handler may destroy this
    // object.
    void TransferEnded(int result);

private:
    cWinINETSession *session(qint32 handle, bool wantConnection) const;
    bool startWorker(bool keepsReply, std::function<int(cWinINET &own)> transfer);
    // The transfer of a download or a request, which StopTransfers reaches.
    CURLcode performStoppable(cWinINETSession &session);

    std::map<qint32, std::unique_ptr<cWinINETSession>> m_handles;
    qint32 m_lastHandle = 0;
    qint64 m_downloadLimit = kDefaultDownloadLimit;
    long m_replyStatus = 0;
    QByteArray m_replyBody;
    std::atomic<bool> m_cancel{false};    // read by the transfer's callbacks on whatever thread runs it
    std::mutex m_performingLock;          // guards m_performing, which StopTransfers reads from elsewhere
    cWinINETSession *m_performing = nullptr;
    bool m_transferring = false;          // from StartDownload or StartRequest until its end or cancel
    // Last, so that it goes first: the transfer of StartDownload or StartRequest under way.
    platform::BackgroundJob m_job;
};
