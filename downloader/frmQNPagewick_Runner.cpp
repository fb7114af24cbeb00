// The runner of the web downloader: one request per timer tick, answered when it succeeded.
#include "downloader/frmQNPagewick.h"

#include "common/DebugLog.h"
#include "common/cWinINETSession.h"
#include "downloader/DownloadMessages.h"
#include "platform/ipc/WindowMessages.h"
#include "shared/CopyDataMessage.h"
#include "shared/cFTP.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// One HTTP transfer: what the libcurl callbacks reach, and what its end is judged by. The transfer runs on a
// worker thread of its own; onBlock hands what the window shows to the window's thread, and stop is the
// window's word to end.
struct HttpTransfer
{
    QFile file;
    DownloadFolders::Folder folder;   // the destination's, which the file is made, kept or removed in
    QString name;                     // the destination's file name in it
    QString source;                   // the address, as the log shows it
    qint64 total = 0;
    qint64 limit = 0;
    bool writeFailed = false;
    bool tooLarge = false;
    std::function<void(qint64 count, qint64 total)> onBlock;   // on the work's thread
    std::atomic<bool> stop{false};    // the window is closing: the transfer ends
    CURLcode code = CURLE_OK;         // set by the work when the transfer has ended
    QString error;
};

namespace {

// Opens an HTTP destination for writing inside its checked folder, never through a link put in its place
// after the request was checked, and only as a regular file. False when it cannot be opened so.
bool openDestination(QFile &file, const DownloadFolders::Folder &folder, const QString &name)
{
    if (!folder.isOpen() || name.isEmpty())
        return false;
    const int fd = ::openat(folder.descriptor(), QFile::encodeName(name).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// Fetches an FTP file into a new file of the destination's checked folder and renames it over the
// destination there, so that neither a link put at the destination nor a folder swapped for one is
// followed. The FTP client writes by path: it is given the path through the open folder itself.
bool downloadBeside(const DownloadFolders::Folder &folder, const QString &name,
                    const std::function<bool(const QString &)> &download)
{
    if (!folder.isOpen() || name.isEmpty())
        return false;
    QByteArray partial;
    for (int attempt = 0; attempt < 16 && partial.isEmpty(); ++attempt) {
        const QByteArray candidate = ".QNPagewick4-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::openat(folder.descriptor(), candidate.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            partial = candidate;
        }
    }
    if (partial.isEmpty())
        return false;
    const QString throughFolder =
        QStringLiteral("/proc/self/fd/%1/").arg(folder.descriptor()) + QFile::decodeName(partial);
    if (!download(throughFolder)
        || ::renameat(folder.descriptor(), partial.constData(), folder.descriptor(), QFile::encodeName(name).constData())
               != 0) {
        ::unlinkat(folder.descriptor(), partial.constData(), 0);
        return false;
    }
    return true;
}

size_t writeHttpBlock(char *data, size_t size, size_t count, void *context)
{
    auto *transfer = static_cast<HttpTransfer *>(context);
    const auto bytes = qint64(size * count);
    transfer->total += bytes;
    if (transfer->total > transfer->limit) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->onBlock(bytes, transfer->total);
    if (transfer->stop)
        return 0;
    if (bytes > 0) {
        WriteDebugLog(QStringLiteral("Writing bytes to file"), dbmMax);
        if (transfer->file.write(data, bytes) != bytes) {
            transfer->writeFailed = true;
            return 0;
        }
    }
    return size_t(bytes);
}

// Ends the transfer once the window closes, however long libcurl would still wait.
int stopHttpWhenClosing(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<HttpTransfer *>(context)->stop ? 1 : 0;
}

// "ftp://" removed wherever it stands, in any letter case; then the host (up to the first "/") and the
// remote path after it. A source without "/" has no host.
void splitFtpSource(const QString &source, QString &stripped, QString &host, QString &remotePath)
{
    static const QRegularExpression scheme(QStringLiteral("ftp://"), QRegularExpression::CaseInsensitiveOption);
    stripped = source;
    stripped.remove(scheme);
    const qsizetype slash = stripped.indexOf(QLatin1Char('/'));
    host = slash < 0 ? QString() : stripped.left(slash);
    remotePath = slash < 0 ? QString() : stripped.mid(slash + 1);
}

QString downloadedText(qint64 total)
{
    return QStringLiteral(" Downloaded ") + (total == 0 ? QString() : QLocale::system().toString(total))
           + QStringLiteral(" bytes");
}

} // namespace

void frmQNPagewick::tmrDownloadFiles_Timer()
{
    WriteDebugLog(QStringLiteral("Start frmQNPagewick:tmrDownloadFiles_Timer"), dbmMax);
    if (m_downloadList.isEmpty()) {
        WriteDebugLog(QStringLiteral("Exit frmQNPagewick:tmrDownloadFiles_Timer - No downloads needed"), dbmMax);
        tmrDownloadFiles->stop();
        return;
    }
    // One request at a time: an HTTP transfer under way goes on in its worker.
    if (m_running) {
        WriteDebugLog(QStringLiteral("Exit frmQNPagewick:tmrDownloadFiles_Timer - A request is under way"), dbmMax);
        return;
    }
    DownloadItem item = m_downloadList.first();
    lblCurrentFile->setText(CurrentDownloadCaption(item));
    lblCurrentFile->repaint();

    if (!platform::isWindow(item.RequesterWindow)) {
        WriteDebugLog(QStringLiteral("Parent lost, so removing items from - ") + QString::number(item.RequesterWindow),
                      dbmMax);
        RemoveWindowRequests(item.RequesterWindow);
        lblCurrentFile->clear();
        WriteDebugLog(QStringLiteral("Exit frmQNPagewick:tmrDownloadFiles_Timer - Parent Lost"), dbmMax);
        return;
    }

    WriteDebugLog(QStringLiteral("Mark as Runnnig"), dbmMax);
    m_running = true;
    tmrDownloadFiles->stop();

    bool success = false;
    bool linkedSuccess = false;
    const QString type = item.Type.toUpper();
    if (type == QLatin1String("HTTP")) {
        WriteDebugLog(QStringLiteral("Calling Download HTTP File ") + AddressForLog(item.SourceFileName), dbmMax);
        // The transfer goes on in its worker while the window stays live; its end finishes the request.
        if (DownloadHTTPFile(item))
            return;
    } else if (type == QLatin1String("FTP")) {
        WriteDebugLog(QStringLiteral("Calling Download FTP File ") + AddressForLog(item.SourceFileName), dbmMax);
        success = DownloadFTPFile(item, false);
        if (success && !item.LinkedSourceFileName.isEmpty()) {
            WriteDebugLog(QStringLiteral("Downloading Linked FTP File ") + AddressForLog(item.LinkedSourceFileName),
                          dbmMax);
            linkedSuccess = DownloadFTPFile(item, true);
        }
    } else if (type == QLatin1String("FTPDELETE")) {
        WriteDebugLog(QStringLiteral("Deleting FTP File ") + AddressForLog(item.SourceFileName), dbmMax);
        success = DeleteFTPFile(item);
    }
    finishRequest(item, success, linkedSuccess);
}

void frmQNPagewick::finishRequest(DownloadItem item, bool success, bool linkedSuccess)
{
    if (m_closing) {
        WriteDebugLog(QStringLiteral("Exit frmQNPagewick:tmrDownloadFiles_Timer - Window Unloaded"), dbmMax);
        m_running = false;
        if (m_unloaded) {
            m_internet.reset();
            m_ftp.reset();
        }
        return;
    }
    if (success) {
        const QString result = BuildDownloadResult(item, linkedSuccess);
        WriteDebugLog(QStringLiteral("Posting to requesting application (") + QString::number(item.RequesterWindow)
                          + QStringLiteral(") : ") + AddressForLog(result),
                      dbmMax);
        if (item.RequesterWindow != 0)
            SendCopyData(item.RequesterWindow, QString(), result, WindowHandle());
    }
    RemoveFromDownloadList(item);

    lblCurrentFile->clear();
    if (!m_downloadList.isEmpty()) {
        WriteDebugLog(QStringLiteral("Re-enabling Download Timer"), dbmMax);
        tmrDownloadFiles->start();
    }
    m_running = false;
    WriteDebugLog(QStringLiteral("Finish frmQNPagewick:tmrDownloadFiles_Timer"), dbmMax);
}

bool frmQNPagewick::DownloadHTTPFile(DownloadItem &item)
{
    const QString source = AddressForLog(item.SourceFileName);
    const QString destination = item.DestinationFileName;
    WriteDebugLog(QStringLiteral("Start frmQNPagewick:DownloadHTTPFile ") + source, dbmMax);
    if (!m_internet) {
        WriteDebugLog(QStringLiteral("Exit frmQNPagewick:DownloadHTTPFile - No Internet Handle"), dbmMax);
        return false;
    }
    setStatus(QStringLiteral(" Download HTTP file.."));
    setStatus(QStringLiteral(" Opening Download file..(Creating ") + AddressForLog(destination) + QLatin1Char(')'));
    auto transfer = std::make_shared<HttpTransfer>();
    transfer->folder = m_folders.OpenFolderOf(destination);
    transfer->name = QFileInfo(destination).fileName();
    transfer->source = source;
    if (!openDestination(transfer->file, transfer->folder, transfer->name)) {
        WriteDebugLog(QStringLiteral("Create file ") + AddressForLog(destination) + QStringLiteral(" FAILED"), dbmMax);
        setStatus(QString());
        return false;
    }
    WriteDebugLog(QStringLiteral("Create file ") + AddressForLog(destination) + QStringLiteral(" OK - ")
                      + QString::number(transfer->file.handle()),
                  dbmMax);
    setStatus(QStringLiteral(" Downloading File - ") + source);
    WriteDebugLog(QStringLiteral("Open URL ") + source, dbmMax);

    transfer->limit = MaxDownloadBytes();
    m_internet->prepare();
    CURL *easy = m_internet->easy();
    curl_easy_setopt(easy, CURLOPT_URL, item.SourceFileName.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "QNPagewick4");
    // An error status (a 404 page) is a failure, not a file for the requester.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(ConnectTimeoutSeconds()));
    // A server that sends nothing for this long has stalled: the transfer is given up.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(StalledTransferSeconds()));
    // An endless or huge answer stops at the limit; one announced larger is refused before its body.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(transfer->limit));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeHttpBlock);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &stopHttpWhenClosing);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());

    // The session and the file are the work's alone until it hands back its end; the window ends the job
    // then, or on its way out.
    m_httpTransfer = transfer;
    m_transfer.End();   // the transfer before, which has handed back its last
    m_transfer.Start([this, session = m_internet, transfer, item](const platform::BackgroundJob::Worker &worker) {
        // The window's own thread shows the count.
        transfer->onBlock = [this, &worker](qint64 count, qint64 total) {
            WriteDebugLog(QStringLiteral("Read ") + QString::number(count) + QStringLiteral(" bytes from website ")
                              + QString::number(total) + QStringLiteral(" total"),
                          dbmMax);
            worker.Post([this, total] {
                const QString status = downloadedText(total);
                setStatus(status);
                setTrayTip(status);
            });
        };
        {
            const platform::BackgroundJob::OnStop onStop(worker, [&transfer, &session] {
                transfer->stop = true;
                session->stop();
            });
            transfer->code = session->perform();
        }
        // The window is going: the part written is nobody's, also when the window no longer waits for it.
        if (transfer->stop)
            ::unlinkat(transfer->folder.descriptor(), QFile::encodeName(transfer->name).constData(), 0);
        transfer->error = AddressForLog(session->errorText());
        transfer->onBlock = nullptr;
        worker.Post([this, item] { httpDownloadEnded(item); });
    });
    return true;
}

void frmQNPagewick::httpDownloadEnded(const DownloadItem &item)
{
    m_transfer.End();
    const std::shared_ptr<HttpTransfer> transfer = std::move(m_httpTransfer);
    finishRequest(item, transfer && httpDownloadKept(*transfer, item.DestinationFileName), false);
}

bool frmQNPagewick::httpDownloadKept(HttpTransfer &transfer, const QString &destination)
{
    const QString &source = transfer.source;
    const DownloadFolders::Folder &folder = transfer.folder;
    const QString &name = transfer.name;
    const CURLcode code = transfer.code;
    const QString &error = transfer.error;
    // The callbacks pointed at the transfer: they must not outlive it.
    if (m_internet) {
        CURL *easy = m_internet->easy();
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, nullptr);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    }
    QFile &file = transfer.file;

    if (m_closing) {
        file.close();
        ::unlinkat(folder.descriptor(), QFile::encodeName(name).constData(), 0);
        setTrayTip(QString());
        WriteDebugLog(QStringLiteral("Exit frmQNPagewick:DownloadHTTPFile - Window Unloaded"), dbmMax);
        return false;
    }
    WriteDebugLog(QStringLiteral("Finished download loop"), dbmMax);
    if (code != CURLE_OK || transfer.writeFailed) {
        const bool tooLarge = transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
        WriteDebugLog(QStringLiteral("Open URL ") + source + QStringLiteral(" FAILED - ")
                          + (tooLarge ? QStringLiteral("the file is larger than the download limit of ")
                                            + QString::number(transfer.limit) + QStringLiteral(" bytes")
                                      : error),
                      tooLarge ? dbmNormal : dbmMax);
        setStatus(QString());
        setTrayTip(QString());
        file.close();
        WriteDebugLog(QStringLiteral("Deleting destination file") + AddressForLog(destination), dbmMax);
        ::unlinkat(folder.descriptor(), QFile::encodeName(name).constData(), 0);
        WriteDebugLog(QStringLiteral("Exit frmQNPagewick:DownloadHTTPFile - failed to get the file from the URL"),
                      dbmMax);
        return false;
    }
    WriteDebugLog(QStringLiteral("Open URL ") + source + QStringLiteral(" OK"), dbmMax);
    setStatus(QStringLiteral(" Finished downloading file"));
    WriteDebugLog(QStringLiteral("Closing File ") + QString::number(file.handle()), dbmMax);
    file.close();
    setTrayTip(QString());
    setStatus(QString());
    WriteDebugLog(QStringLiteral("Finish frmQNPagewick:DownloadHTTPFile"), dbmMax);
    return true;
}

bool frmQNPagewick::DownloadFTPFile(DownloadItem &item, bool linked)
{
    const QString source = linked ? item.LinkedSourceFileName : item.SourceFileName;
    const QString destination = linked ? item.LinkedDestinationFileName : item.DestinationFileName;
    WriteDebugLog(QStringLiteral("Started DownloadFTPFile ") + AddressForLog(source), dbmNormal);
    if (!m_internet || !m_ftp) {
        WriteDebugLog(QStringLiteral("Exiting DownloadFTPFile as no internet connection"), dbmNormal);
        return false;
    }
    setStatus(QStringLiteral(" Download FTP file.."));
    prgProgress->setValue(0);
    const QFileInfo existing(destination);
    if ((existing.exists() || existing.isSymLink()) && !QFile::remove(destination)) {
        WriteDebugLog(QStringLiteral("Exiting DownloadFTPFile as couldn't remove existing temporary destination file"),
                      dbmNormal);
        return false;
    }
    QString stripped;
    QString host;
    splitFtpSource(source, stripped, host, m_remotePath);
    WriteDebugLog(QStringLiteral("Setting up FTP download from - ") + AddressForLog(stripped), dbmNormal);
    setStatus(QStringLiteral(" Downloading FTP file - ") + AddressForLog(m_remotePath));
    WriteDebugLog(QStringLiteral("'GET'ting file from server - ") + AddressForLog(stripped), dbmNormal);

    QString failure;
    const qint64 limit = MaxDownloadBytes();
    m_ftp->SetMaxDownloadBytes(limit);
    if (!m_ftp->Connect(host, 0, item.Username, item.Password, item.PassiveMode)) {
        failure = QStringLiteral("no connection to the server (%1)").arg(m_ftp->LastError());
    } else if (!downloadBeside(m_folders.OpenFolderOf(destination), QFileInfo(destination).fileName(),
                               [this](const QString &partial) {
                   return m_ftp->DownloadFile(m_remotePath, partial, false, 0x10, cFTP::FTP_TRANSFER_TYPE_BINARY, 0);
               })) {
        failure = m_ftp->LastError() == cFTP::kFileTooLarge
                      ? QStringLiteral("the file is larger than the download limit of %1 bytes").arg(limit)
                      : QStringLiteral("the server did not send the file (%1)").arg(m_ftp->LastError());
    } else {
        const QString time = GetRemoteFileTime(m_remotePath);
        (linked ? item.LinkedSourceFileLastWriteTime : item.SourceFileLastWriteTime) = time;
    }
    m_ftp->Disconnect();

    if (m_closing) {
        WriteDebugLog(QStringLiteral("Exiting DownloadFTPFile as Pagewick has been unloaded"), dbmNormal);
        return false;
    }
    if (!failure.isEmpty()) {
        WriteDebugLog(QStringLiteral("Exiting DownloadFTPFile as couldn't retrieve file - ") + failure, dbmNormal);
        setStatus(QString());
        return false;
    }
    WriteDebugLog(QStringLiteral("Retrieved file from Server"), dbmNormal);
    m_remotePath.clear();
    prgProgress->setValue(100);
    const QFileInfo written(destination);
    const qint64 length = written.exists() ? written.size() : -1;
    WriteDebugLog(QStringLiteral("Retrieved file from Server, Recieved File length - ") + QString::number(length),
                  dbmNormal);
    if (length < 1) {
        WriteDebugLog(QStringLiteral("Exiting DownloadFTPFile as source file was 0 bytes"), dbmNormal);
        setStatus(QString());
        prgProgress->setValue(0);
        return false;
    }
    // The result carries a signed 32-bit size: a larger file says so as the largest it can.
    (linked ? item.LinkedSourceFileSize : item.SourceFileSize) = qint32(qMin<qint64>(length, INT32_MAX));
    setStatus(QStringLiteral(" Finished reading file."));
    setStatus(QString());
    prgProgress->setValue(0);
    WriteDebugLog(QStringLiteral("Finished DownloadFTPFile"), dbmNormal);
    return true;
}

QString frmQNPagewick::GetRemoteFileTime(const QString &path)
{
    // Asked on the session that fetched the file: a server that allows one session per login would
    // refuse a second one, and the time, missing, would make a new key for the same file.
    qint64 time = 0;
    if (m_ftp && m_ftp->IsConnected() && m_ftp->List(QLatin1Char('/') + path) && m_ftp->ListCount() > 0)
        time = m_ftp->ListItem(0).ftLastWriteTime;
    return LastWriteTimeText(time);
}

bool frmQNPagewick::DeleteFTPFile(DownloadItem &item)
{
    WriteDebugLog(QStringLiteral("Started DeleteFTPFile ") + AddressForLog(item.SourceFileName), dbmNormal);
    if (!m_internet || !m_ftp) {
        WriteDebugLog(QStringLiteral("Exiting DeleteFTPFile as no internet connection"), dbmNormal);
        return false;
    }
    setStatus(QStringLiteral(" Download FTP file.."));
    prgProgress->setValue(0);
    QString stripped;
    QString host;
    QString remotePath;
    splitFtpSource(item.SourceFileName, stripped, host, remotePath);
    WriteDebugLog(QStringLiteral("Setting up FTP Delete from - ") + AddressForLog(stripped), dbmNormal);
    setStatus(QStringLiteral(" Deleting FTP file - ") + AddressForLog(remotePath));
    WriteDebugLog(QStringLiteral("'DEL'eting file from server - ") + AddressForLog(stripped), dbmNormal);

    // A deletion counts as done only when the server confirmed it.
    QString failure;
    if (!m_ftp->Connect(host, 0, item.Username, item.Password, item.PassiveMode))
        failure = QStringLiteral("no connection to the server (%1)").arg(m_ftp->LastError());
    else if (!m_ftp->DeleteFile(remotePath))
        failure = QStringLiteral("the server did not delete the file (%1)").arg(m_ftp->LastError());
    m_ftp->Disconnect();

    if (m_closing) {
        WriteDebugLog(QStringLiteral("Exiting DeleteFTPFile as Pagewick has been unloaded"), dbmNormal);
        return false;
    }
    if (!failure.isEmpty()) {
        WriteDebugLog(QStringLiteral("Exiting DeleteFTPFile as couldn't delete file - ") + failure, dbmNormal);
        setStatus(QString());
        return false;
    }
    WriteDebugLog(QStringLiteral("Deleted file from Server"), dbmNormal);
    setStatus(QStringLiteral(" Finished deleting file."));
    setStatus(QString());
    prgProgress->setValue(0);
    WriteDebugLog(QStringLiteral("Finished DeleteFTPFile"), dbmNormal);
    return true;
}
