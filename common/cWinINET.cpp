#include "common/cWinINET.h"

#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/cWinINETSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// The upload moves the local file in steps of this size; UploadProgress follows each step.
constexpr qint64 kUploadStep = 2048;

QString logName(const QString &procedure)
{
    return QStringLiteral("cWinINET:") + procedure;
}

// Control characters of outside text never reach a log line as they are: a line break would forge a line.
QString printable(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char('?');
    }
    return text;
}

bool isAcceptedUrl(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"));
}

// A remote path goes into raw FTP commands: a line break or NUL would start a command of its own.
bool isSafeRemotePath(const QString &path)
{
    return !path.contains(QLatin1Char('\r')) && !path.contains(QLatin1Char('\n')) && !path.contains(QChar(0));
}

// Ends a download once CancelTransfer asks, however long libcurl would still wait; libcurl calls this
// about once a second even while the server is silent.
int stopWhenCancelled(void *cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool> *>(cancel)->load() ? 1 : 0;
}

struct UploadState
{
    cWinINET *owner = nullptr;
    QFile *file = nullptr;
    qint64 size = 0;
    qint64 sent = 0;
    bool stepPending = false;   // a step was handed to libcurl and its UploadProgress is still due
    bool cancelled = false;
    bool readFailed = false;
};

struct DownloadState
{
    DownloadState(const QString &fileName, qint64 limit) : file(fileName), limit(limit) {}
    QSaveFile file;
    qint64 limit;
    qint64 received = 0;
    bool writeFailed = false;
    bool tooLarge = false;

    // The local file is made when the first bytes arrive (or at the end of an empty resource), so an
    // address that cannot be read fails as such before the local side is touched.
    bool ensureOpen()
    {
        if (!file.isOpen() && !file.open(QIODevice::WriteOnly))
            writeFailed = true;
        return !writeFailed;
    }
};

size_t writeDownload(char *buffer, size_t size, size_t count, void *state)
{
    auto *download = static_cast<DownloadState *>(state);
    const qint64 bytes = static_cast<qint64>(size * count);
    download->received += bytes;
    if (download->received > download->limit) {
        download->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (!download->ensureOpen() || download->file.write(buffer, bytes) != bytes) {
        download->writeFailed = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return static_cast<size_t>(bytes);
}

// Marks a session as serving the current call for as long as the call runs.
class SessionUse
{
public:
    explicit SessionUse(cWinINETSession *session) : m_session(session) { m_session->setInUse(true); }
    ~SessionUse() { m_session->setInUse(false); }
    SessionUse(const SessionUse &) = delete;
    SessionUse &operator=(const SessionUse &) = delete;

private:
    cWinINETSession *m_session;
};

// Raises the UploadProgress of the step last handed to libcurl; false when the handler cancelled.
bool raiseStepProgress(UploadState &upload)
{
    if (!upload.stepPending)
        return true;
    upload.stepPending = false;
    const double percent = std::nearbyint(double(upload.sent) / double(upload.size) * 100.0);
    const auto progress = static_cast<qint16>(GeneralFunctions::Clamp(static_cast<qint32>(percent), 0, 100));
    bool cancel = false;
    emit upload.owner->UploadProgress(progress, cancel);
    upload.cancelled = cancel;
    return !cancel;
}

// Hands libcurl the next step of the local file. The UploadProgress of a step is raised when libcurl comes
// back for more, that is once the step has gone to the server, so a cancel in the first event stops after
// the first step; the last step's event follows the end of the transfer.
size_t readUpload(char *buffer, size_t size, size_t count, void *state)
{
    auto *upload = static_cast<UploadState *>(state);
    if (!raiseStepProgress(*upload))
        return CURL_READFUNC_ABORT;
    if (upload->sent >= upload->size)
        return 0;
    const qint64 wanted = std::min({kUploadStep, static_cast<qint64>(size * count), upload->size - upload->sent});
    const qint64 got = upload->file->read(buffer, wanted);
    if (got <= 0) {
        // A failed read, or a file that shrank since it was measured: the upload cannot be whole.
        upload->readFailed = true;
        return CURL_READFUNC_ABORT;
    }
    upload->sent += got;
    upload->stepPending = true;
    return static_cast<size_t>(got);
}

} // namespace

cWinINET::cWinINET(QObject *parent) : QObject(parent) {}

cWinINET::~cWinINET()
{
    CancelTransfer();
}

cWinINETSession *cWinINET::session(qint32 handle, bool wantConnection) const
{
    const auto found = m_handles.find(handle);
    if (found == m_handles.end() || found->second->isFtpConnection() != wantConnection || found->second->inUse())
        return nullptr;
    return found->second.get();
}

int cWinINET::UploadFile(const QString &source, const QString &fName, const QString &UserName,
                         const QString &Password, qint32 hInternet, qint32 hConnection, bool UploadToTempFile,
                         bool PassiveUpload)
{
    const QString name = logName(QStringLiteral("UploadFile"));
    WriteDebugLog(QStringLiteral("Start ") + name, dbmNormal, qnIndent);
    const auto exitWith = [&name](int result, const QString &reason) {
        WriteDebugLog(QStringLiteral("Exit ") + name + QStringLiteral(" - ") + reason, dbmNormal, qnOutdent);
        return result;
    };

    if (hInternet != 0 && !session(hInternet, false))
        return exitWith(irNoInternetConnection, QStringLiteral("Unknown or busy internet handle"));

    cWinINETSession *ftp = nullptr;
    std::unique_ptr<cWinINETSession> ownConnection;
    QString remotePath;
    if (hConnection != 0) {
        ftp = session(hConnection, true);
        if (!ftp)
            return exitWith(irCannotConnect, QStringLiteral("Unknown or busy connection handle"));
        remotePath = fName;
    } else {
        const QString target = fName.contains(QLatin1Char('/')) ? fName : fName + QLatin1Char('/');
        const qsizetype slash = target.indexOf(QLatin1Char('/'));
        remotePath = target.mid(slash + 1);
        ownConnection = cWinINETSession::create();
        if (!ownConnection)
            return exitWith(irNoInternetConnection, QStringLiteral("No internet handle"));
        if (!ownConnection->setFtpServer(target.left(slash), UserName, Password, PassiveUpload))
            return exitWith(irCannotConnect, QStringLiteral("Not a host: ") + printable(target.left(slash)));
        if (ownConnection->login() != CURLE_OK)
            return exitWith(irCannotConnect, QStringLiteral("No connection to ") + ownConnection->ftpDisplay({})
                                                 + QStringLiteral(": ") + ownConnection->errorText());
        ftp = ownConnection.get();
    }
    const SessionUse use(ftp);
    WriteDebugLog(QStringLiteral("Uploading '") + printable(source) + QStringLiteral("' to ")
                      + printable(ftp->ftpDisplay(remotePath)),
                  dbmMax);
    if (!isSafeRemotePath(remotePath))
        return exitWith(irCannotWriteDestination, QStringLiteral("The remote path holds a line break"));

    // The local file is checked before the remote one is opened, so a missing source never truncates
    // or litters the server.
    const double size = FileFunctions::FileSize(source);
    if (size < 0)
        return exitWith(irCannotReadSource, QStringLiteral("Cannot measure '") + printable(source) + QLatin1Char('\''));
    QFile file(source);
    // Unbuffered, so that each step is a read of the file as it is now.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return exitWith(irCannotReadSource, QStringLiteral("Cannot open '") + printable(source) + QLatin1Char('\''));

    QString writePath = remotePath;
    if (UploadToTempFile) {
        const QString localTemp = GetTempFile(QString(), FileFunctions::FileExtension(remotePath));
        if (localTemp.isEmpty())
            return exitWith(irCannotWriteDestination, QStringLiteral("No temporary name"));
        QFile::remove(localTemp);   // only its name is wanted
        // A target without a folder keeps its temporary file in the login folder, not the server's root.
        const QString folder = FileFunctions::FolderPart(remotePath);
        writePath = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + FileFunctions::FileNamePart(localTemp);
    }

    UploadState upload;
    upload.owner = this;
    upload.file = &file;
    upload.size = static_cast<qint64>(size);
    ftp->prepareFtp(writePath);
    CURL *easy = ftp->easy();
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(easy, CURLOPT_READDATA, &upload);
    const CURLcode transfer = ftp->perform();
    const QString transferError = ftp->errorText();
    file.close();
    if (transfer == CURLE_OK)
        raiseStepProgress(upload);

    int result = irSuccess;
    if (upload.cancelled || upload.readFailed) {
        ftp->deleteRemote(writePath);
        result = upload.cancelled ? irCancelled : irCannotReadSource;
        WriteDebugLog(upload.cancelled ? QStringLiteral("The upload was cancelled")
                                       : QStringLiteral("The local file could not be read to its end"),
                      dbmNormal);
    } else if (transfer != CURLE_OK) {
        if (UploadToTempFile)
            ftp->deleteRemote(writePath);
        result = irCannotWriteDestination;
        WriteDebugLog(QStringLiteral("Writing the remote file failed: ") + transferError, dbmNormal);
    } else if (UploadToTempFile) {
        const QString oldPath = remotePath + QStringLiteral(".old");
        const std::optional<bool> targetExists = ftp->remoteFileExists(remotePath);
        if (!targetExists.has_value() || (*targetExists && !ftp->renameRemote(remotePath, oldPath))) {
            // The target stays as it was; the new file stays on the server under its temporary name.
            result = irCannotWriteDestination;
            WriteDebugLog(QStringLiteral("The existing file could not be moved aside"), dbmNormal);
        } else if (ftp->renameRemote(writePath, remotePath)) {
            ftp->deleteRemote(oldPath);
        } else {
            ftp->deleteRemote(writePath);
            if (*targetExists)
                ftp->renameRemote(oldPath, remotePath);
            result = irCannotWriteDestination;
            WriteDebugLog(QStringLiteral("The new file could not take the target's name"), dbmNormal);
        }
    }
    WriteDebugLog(QStringLiteral("Finish ") + name + QStringLiteral(" - ") + GetUploadResultDescription(result),
                  dbmNormal, qnOutdent);
    return result;
}

int cWinINET::DownloadFile(const QString &source, const QString &fName, qint32 CallingReference,
                           const QString &UserName, const QString &Password, qint32 hInternet, qint32 hConnection,
                           bool PeriodicDoevents)
{
    Q_UNUSED(CallingReference)
    Q_UNUSED(UserName)
    Q_UNUSED(Password)
    Q_UNUSED(hConnection)
    const QString name = logName(QStringLiteral("DownloadFile"));
    WriteDebugLog(QStringLiteral("Start ") + name, dbmNormal, qnIndent);
    const auto exitWith = [&name](int result, const QString &reason) {
        WriteDebugLog(QStringLiteral("Exit ") + name + QStringLiteral(" - ") + reason, dbmNormal, qnOutdent);
        return result;
    };
    WriteDebugLog(QStringLiteral("Downloading ") + AddressForLog(source) + QStringLiteral(" to '")
                      + printable(fName) + QLatin1Char('\''),
                  dbmMax);

    cWinINETSession *internet = nullptr;
    std::unique_ptr<cWinINETSession> ownInternet;
    if (hInternet != 0) {
        internet = session(hInternet, false);
        if (!internet)
            return exitWith(irNoInternetConnection, QStringLiteral("Unknown or busy internet handle"));
    } else {
        ownInternet = cWinINETSession::create();
        if (!ownInternet)
            return exitWith(irNoInternetConnection, QStringLiteral("No internet handle"));
        internet = ownInternet.get();
    }
    const SessionUse use(internet);
    if (!isAcceptedUrl(source))
        return exitWith(irCannotReadSource, QStringLiteral("Not an http, https or ftp address"));
    if (fName.isEmpty())
        return exitWith(irCannotWriteDestination, QStringLiteral("No local file name"));

    Q_UNUSED(PeriodicDoevents)
    DownloadState download(fName, m_downloadLimit);
    internet->prepare();
    CURL *easy = internet->easy();
    curl_easy_setopt(easy, CURLOPT_URL, source.toUtf8().constData());
    // An error status is a failure, not a page to keep.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // A server that announces more than the limit is refused before its first byte.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_downloadLimit));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeDownload);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &download);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &stopWhenCancelled);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &m_cancel);
    const CURLcode transfer = performStoppable(*internet);

    // Nothing but a whole resource replaces fName: on any failure the partial copy is discarded.
    if (transfer == CURLE_ABORTED_BY_CALLBACK && m_cancel) {
        download.file.cancelWriting();
        return exitWith(irCancelled, QStringLiteral("Cancelled"));
    }
    if (download.writeFailed) {
        download.file.cancelWriting();
        return exitWith(irCannotWriteDestination, QStringLiteral("Cannot write '") + printable(fName) + QLatin1Char('\''));
    }
    if (download.tooLarge || transfer == CURLE_FILESIZE_EXCEEDED) {
        download.file.cancelWriting();
        return exitWith(irCannotReadSource, QStringLiteral("The resource is larger than the download limit of ")
                                                + QString::number(m_downloadLimit) + QStringLiteral(" bytes"));
    }
    if (transfer != CURLE_OK) {
        download.file.cancelWriting();
        return exitWith(irCannotReadSource, QStringLiteral("Reading the address failed: ")
                                                + AddressForLog(internet->errorText()));
    }
    if (!download.ensureOpen() || !download.file.commit())
        return exitWith(irCannotWriteDestination, QStringLiteral("Cannot write '") + printable(fName) + QLatin1Char('\''));
    WriteDebugLog(QStringLiteral("Finish ") + name, dbmNormal, qnOutdent);
    return irSuccess;
}

bool cWinINET::StartDownload(const QString &source, const QString &fName)
{
    return startWorker(false, [source, fName](cWinINET &own) {
        const qint32 internet = own.OpenInternetHandle();
        return own.DownloadFile(source, fName, 0, {}, {}, internet);
    });
}

bool cWinINET::StartRequest(const QString &method, const QString &address, const QString &bodyFile,
                            const QByteArray &body, const QStringList &headers)
{
    return startWorker(true, [method, address, bodyFile, body, headers](cWinINET &own) {
        return own.SendRequest(method, address, bodyFile, body, headers);
    });
}

bool cWinINET::startWorker(bool keepsReply, std::function<int(cWinINET &own)> transfer)
{
    if (m_transferring)
        return false;
    const qint64 limit = m_downloadLimit;
    m_transferring = m_job.Start([this, keepsReply, limit, transfer = std::move(transfer)](
                                     const platform::BackgroundJob::Worker &worker) {
        // An object of the worker's own: the transfer touches nothing of this one, which may go first.
        cWinINET own;
        own.SetDownloadLimit(limit);
        const platform::BackgroundJob::OnStop onStop(worker, [&own] { own.StopTransfers(); });
        const int result = transfer(own);
        // Runs from this object's event loop only while the job lives; a cancel or this object's end drops it.
        worker.Post([this, keepsReply, result, status = own.m_replyStatus, body = own.m_replyBody] {
            m_job.End();   // the work has handed back its last and is returning
            m_transferring = false;
            if (keepsReply) {
                m_replyStatus = status;
                m_replyBody = body;
            }
            emit TransferEnded(result);   // last: a handler may destroy this object
        });
    });
    return m_transferring;
}

void cWinINET::CancelTransfer()
{
    m_job.End();
    m_transferring = false;
}

void cWinINET::StopTransfers()
{
    m_cancel = true;
    const std::lock_guard guard(m_performingLock);
    if (m_performing)
        m_performing->stop();
}

CURLcode cWinINET::performStoppable(cWinINETSession &session)
{
    {
        const std::lock_guard guard(m_performingLock);
        if (m_cancel)
            return CURLE_ABORTED_BY_CALLBACK;
        m_performing = &session;
    }
    const CURLcode result = session.perform();
    const std::lock_guard guard(m_performingLock);
    m_performing = nullptr;
    return result;
}

QString cWinINET::GetLastInternetResponse()
{
    return cWinINETSession::lastResponse();
}

QString cWinINET::GetUploadResultDescription(int eResult)
{
    switch (eResult) {
    case irSuccess:
        return QStringLiteral("Upload Successful");
    case irNoInternetConnection:
        return QStringLiteral("No Internet Connection");
    case irCannotConnect:
        return QStringLiteral("Unable to connect to server");
    case irCannotWriteDestination:
        return QStringLiteral("Unable to write destination file");
    case irCannotReadSource:
        return QStringLiteral("Unable to read source file");
    case irCancelled:
        return QStringLiteral("The user cancelled the operation");
    default:
        return QString();
    }
}

qint32 cWinINET::OpenInternetHandle()
{
    auto internet = cWinINETSession::create();
    if (!internet)
        return 0;
    m_handles.emplace(++m_lastHandle, std::move(internet));
    return m_lastHandle;
}

qint32 cWinINET::OpenFtpConnection(qint32 hInternet, const QString &host, const QString &UserName,
                                   const QString &Password, bool Passive)
{
    const QString name = logName(QStringLiteral("OpenFtpConnection"));
    WriteDebugLog(QStringLiteral("Start ") + name, dbmNormal, qnIndent);
    if (!session(hInternet, false)) {
        WriteDebugLog(QStringLiteral("Exit ") + name + QStringLiteral(" - Unknown or busy internet handle"), dbmNormal,
                      qnOutdent);
        return 0;
    }
    auto connection = cWinINETSession::create();
    if (!connection || !connection->setFtpServer(host, UserName, Password, Passive)
        || connection->login() != CURLE_OK) {
        WriteDebugLog(QStringLiteral("Exit ") + name + QStringLiteral(" - No connection to ") + printable(host)
                          + (connection ? QStringLiteral(": ") + connection->errorText() : QString()),
                      dbmNormal, qnOutdent);
        return 0;
    }
    m_handles.emplace(++m_lastHandle, std::move(connection));
    WriteDebugLog(QStringLiteral("Finish ") + name, dbmNormal, qnOutdent);
    return m_lastHandle;
}

bool cWinINET::CloseInternetHandle(qint32 handle)
{
    const auto found = m_handles.find(handle);
    if (found == m_handles.end() || found->second->inUse())
        return false;
    m_handles.erase(found);
    return true;
}
