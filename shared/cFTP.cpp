/*
 * Runs FTP operations over one libcurl session and keeps the current remote folder on the client
 * side. A transfer turns its name into an absolute path with remotePath, points the handle at it
 * with prepare, sets its own options and performs; single commands go through quoteCommand.
 * noteResult then turns the outcome into lLastError. m_session is set only once a login has
 * succeeded and goes with the next Disconnect or Connect. The private steps use it unchecked, so
 * the operations that reach them test IsConnected first.
 */
#include "shared/cFTP.h"

#include "common/DebugLog.h"
#include "common/cWinINETSession.h"
#include "shared/FtpListing.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <poll.h>
#include <sys/socket.h>

namespace {

constexpr int kLogLevel = 10;

// The folder of a remote path up to and including its last "/"; "" when it has none.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// What follows the last "/" of a remote path (the whole path when it has none).
QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

bool isPattern(const QString &name)
{
    return name.contains('*') || name.contains('?');
}

// The bytes come without a closing zero, so their length is passed on. Returning any other count
// would make libcurl end the transfer with a write error.
size_t appendTo(char *buffer, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(buffer, static_cast<qsizetype>(size * count));
    return size * count;
}

// The local file of a download and the most bytes it may take (0: no limit).
struct DownloadTarget
{
    // Borrowed from DownloadFile, which keeps it alive until the transfer has returned.
    QSaveFile &file;
    qint64 limit = 0;
    // Counts the bytes offered so far, before they are written.
    qint64 total = 0;
    // Tells a stop at the limit from a full disk, since libcurl reports both as a failed write.
    bool tooLarge = false;
};

// With a limit of 1000 and two chunks of 600 bytes, the first is written and the second brings
// total to 1200, so nothing of it is stored. A file of exactly 1000 bytes passes.
size_t writeTo(char *buffer, size_t size, size_t count, void *context)
{
    auto *target = static_cast<DownloadTarget *>(context);
    const qint64 length = static_cast<qint64>(size * count);
    target->total += length;
    // A server that does not announce the size is stopped at the limit; a short count ends the transfer.
    if (target->limit > 0 && target->total > target->limit) {
        target->tooLarge = true;
        return 0;
    }
    // A failed write gives -1, which as size_t cannot equal the length of the chunk, so libcurl
    // ends the transfer.
    return static_cast<size_t>(target->file.write(buffer, length));
}

// Returning 0 tells libcurl that the file has ended, so a read error has to abort instead of
// looking like that end.
size_t readFrom(char *buffer, size_t size, size_t count, void *source)
{
    const qint64 read = static_cast<QFile *>(source)->read(buffer, static_cast<qint64>(size * count));
    return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
}

// A host text with the port of the call when the text carries none of its own.
QString hostText(const QString &address, quint16 port)
{
    const QString host = address.trimmed();
    // More than one colon without brackets is taken as an IPv6 address: "::1" with port 21 becomes
    // "[::1]:21", while "host:2121" has one colon and keeps its own port.
    const bool bareV6 = !host.startsWith('[') && host.count(':') > 1;
    const bool hasPort = !bareV6 && (host.startsWith('[') ? host.contains("]:") : host.contains(':'));
    if (hasPort)
        return host;
    const QString bracketed = bareV6 ? '[' + host + ']' : host;
    return port == 0 ? bracketed : bracketed + ':' + QString::number(port);
}

// Whether the server has closed the control connection that the session still holds (one the session
// closed itself, after a failed step, needs no logout).
bool closedByServer(const cWinINETSession &session)
{
    const curl_socket_t socket = session.controlSocket();
    if (socket == CURL_SOCKET_BAD)
        return false;
    // The time-out of 0 makes this a look at the present state, so a disconnect does not wait
    // here.
    pollfd probe{socket, POLLIN, 0};
    if (::poll(&probe, 1, 0) <= 0)
        return false;   // nothing waiting: the connection stands
    if (probe.revents & (POLLERR | POLLNVAL))
        return true;
    char byte = 0;
    // A closed connection counts as readable but yields 0 bytes. Peeking leaves any waiting bytes
    // in place for the session, which may still read them.
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

} // namespace

cFTP::cFTP() = default;

cFTP::~cFTP()
{
    Disconnect();
}

bool cFTP::IsConnected() const
{
    return m_session != nullptr;
}

bool cFTP::Connect(const QString &ServerAddress, quint16 Port, const QString &UserName, const QString &Password,
                   bool PassiveMode)
{
    WriteDebugLog(QStringLiteral("Start cFTP:Connect ") + ServerAddress, kLogLevel, qnIndent);
    lLastError = 0;
    if (ServerAddress.isEmpty()) {
        WriteDebugLog(QStringLiteral("Exit cFTP:Connect - No Server Address"), kLogLevel, qnOutdent);
        return false;
    }
    // A second Connect would otherwise leave the first connection open for the object's lifetime.
    m_session.reset();
    // The new session stays local until the login has worked, so a failed Connect leaves the
    // object unconnected.
    std::unique_ptr<cWinINETSession> session = cWinINETSession::create();
    if (!session) {
        lLastError = kTransportError + CURLE_FAILED_INIT;
        WriteDebugLog(QStringLiteral("Exit cFTP:Connect - No Internet Handle"), kLogLevel, qnOutdent);
        return false;
    }
    // This result stands when setFtpServer turns the host text down, in which case no login is
    // tried.
    CURLcode code = CURLE_URL_MALFORMAT;
    if (session->setFtpServer(hostText(ServerAddress, Port), UserName, Password, PassiveMode))
        code = session->login();
    if (code != CURLE_OK) {
        // noteResult would read m_session, which is still null here, so the local session is
        // handed over directly.
        noteFailure(*session, code);
        WriteDebugLog(QStringLiteral("Exit cFTP:Connect - No Session Handle"), kLogLevel, qnOutdent);
        return false;
    }
    char *entryPath = nullptr;
    curl_easy_getinfo(session->easy(), CURLINFO_FTP_ENTRY_PATH, &entryPath);
    // The login folder becomes the base for relative names; when libcurl has no absolute path for
    // it, the root takes its place.
    m_directory = entryPath && entryPath[0] == '/' ? QDir::cleanPath(QString::fromUtf8(entryPath)) : QStringLiteral("/");
    m_session = std::move(session);
    lLastError = 0;
    WriteDebugLog(QStringLiteral("Finish cFTP:Connect"), kLogLevel, qnOutdent);
    return true;
}

bool cFTP::Disconnect()
{
    WriteDebugLog(QStringLiteral("Start cFTP:Disconnect"), kLogLevel, qnIndent);
    // This has to come before the reset, because the check needs the socket of the session.
    const bool loggedOut = !m_session || !closedByServer(*m_session);
    m_session.reset();
    m_directory.clear();
    lLastError = loggedOut ? 0 : kConnectionClosed;
    WriteDebugLog(QStringLiteral("Finish cFTP:Disconnect"), kLogLevel, qnOutdent);
    return loggedOut;
}

QString cFTP::LastErrorDescription() const
{
    if (lLastError == 0)
        return QString();
    // m_errorText belongs to one failure. Codes set directly, such as kNotConnected, do not touch
    // it, so it is used only while both codes agree.
    if (lLastError == m_describedError && !m_errorText.isEmpty())
        return m_errorText;
    switch (lLastError) {
    case kNoMoreFiles: return QStringLiteral("No more files");
    case kNotConnected: return QStringLiteral("Not connected to an FTP server");
    case kCannotReadLocal: return QStringLiteral("The local file cannot be read");
    case kCannotWriteLocal: return QStringLiteral("The local file cannot be written");
    case kFileExists: return QStringLiteral("The local file exists already");
    case kFileTooLarge: return QStringLiteral("The file is larger than a download may be");
    case kConnectionClosed: return QStringLiteral("The server had closed the connection");
    default: break;
    }
    // 12007 gives libcurl's text for its code 7. The client's own codes above 12000 have been
    // answered by the switch already.
    if (lLastError > kTransportError)
        return QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(lLastError - kTransportError)));
    return QStringLiteral("The server refused with reply %1").arg(lLastError);
}

// With "/news" as the current folder, "a.txt" becomes "/news/a.txt", "../img" becomes "/img" and
// "/img/" becomes "/img". The result has no closing "/" except for the root itself.
QString cFTP::remotePath(const QString &name) const
{
    if (name.startsWith('/'))
        return QDir::cleanPath(name);
    if (name.isEmpty())
        return m_directory;
    return QDir::cleanPath(m_directory + '/' + name);
}

void cFTP::noteResult(CURLcode code)
{
    if (code == CURLE_OK) {
        lLastError = 0;
        return;
    }
    noteFailure(*m_session, code);
}

// A reply of 400 or more is a refusal and becomes the code as it is, such as 550. Otherwise
// libcurl's code is added to 12000, so a failed connection (7) becomes 12007.
void cFTP::noteFailure(const cWinINETSession &session, CURLcode code)
{
    const long reply = session.responseCode();
    lLastError = reply >= 400 ? static_cast<qint32>(reply) : kTransportError + code;
    // The server's own words for a refusal (its last reply, which carries the code), else libcurl's.
    const QString serverReply = cWinINETSession::lastResponse().trimmed();
    m_errorText = reply >= 400 && serverReply.startsWith(QString::number(reply)) ? serverReply : session.errorText();
    m_describedError = lLastError;
}

// Callers set the options of their transfer after this call and before perform.
void cFTP::prepare(const QString &path)
{
    m_session->prepareFtp(path);
    // Every command names its full path: the server's own current folder is never relied on.
    curl_easy_setopt(m_session->easy(), CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
}

// The path goes into the command unchanged, so callers pass the absolute result of remotePath.
bool cFTP::quoteCommand(const QString &verb, const QString &path)
{
    const CURLcode code = m_session->quote({verb + ' ' + path});
    noteResult(code);
    return code == CURLE_OK;
}

bool cFTP::goTo(const QString &directory)
{
    return SetRemoteDirectory(directory);
}

// Tries MLSD first and falls back to LIST only when the reply says that the command is not
// supported. Entries are appended to the caller's list, and lines that give no entry are skipped.
// On failure, notFolder tells whether the path may still name a file.
bool cFTP::readFolder(const QString &folder, QList<FtpFindData> &entries, bool &notFolder)
{
    notFolder = false;
    QByteArray listing;
    auto read = [&](const char *command) {
        // Anything received before a refused MLSD must not end up in front of the LIST answer.
        listing.clear();
        // A closing "/" makes libcurl treat the path as a folder to list instead of a file to
        // fetch; the root has one already.
        prepare(folder == QLatin1String("/") ? folder : folder + '/');
        curl_easy_setopt(m_session->easy(), CURLOPT_CUSTOMREQUEST, command);
        curl_easy_setopt(m_session->easy(), CURLOPT_WRITEFUNCTION, &appendTo);
        curl_easy_setopt(m_session->easy(), CURLOPT_WRITEDATA, &listing);
        return m_session->perform();
    };
    bool machineListing = true;
    CURLcode code = read("MLSD");
    const long reply = m_session->responseCode();
    if (code != CURLE_OK && (reply == 500 || reply == 502 || reply == 504)) {
        // A server without machine listings.
        machineListing = false;
        code = read("LIST");
    }
    noteResult(code);
    if (code != CURLE_OK) {
        // Servers answer with these codes when the path is no folder, but 550 also when it does
        // not exist, so List has to look further.
        notFolder = lLastError == 501 || lLastError == 550;
        return false;
    }
    // One moment serves the whole listing, so times without a year are all resolved against the
    // same now.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (QByteArray line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const std::optional<FtpFindData> entry = machineListing ? FtpListing::parseMlsdLine(line)
                                                                : FtpListing::parseListLine(line, now);
        if (entry)
            entries << *entry;
    }
    return true;
}

// A pattern in the last part filters the listing of its folder; any other path is tried as a
// folder first and then as a single file.
bool cFTP::List(const QString &Path)
{
    if (!IsConnected())
        return false;
    lLastError = 0;
    const QString target = remotePath(Path);
    const QString last = nameOf(target);
    QList<FtpFindData> entries;
    bool notFolder = false;
    bool read = false;
    if (isPattern(last)) {
        read = readFolder(folderOf(target).isEmpty() ? QStringLiteral("/") : QDir::cleanPath(folderOf(target)),
                          entries, notFolder);
        // Taken literally, "*.*" would leave out names without a dot, such as "README".
        const QString pattern = last == QLatin1String("*.*") ? QStringLiteral("*") : last;
        // The converted expression is anchored, so the whole name has to match: "*.txt" does not
        // take "a.txt.bak".
        const QRegularExpression match(
            QRegularExpression::wildcardToRegularExpression(pattern),
            QRegularExpression::CaseInsensitiveOption);
        entries.removeIf([&](const FtpFindData &entry) { return !match.match(entry.cFileName).hasMatch(); });
    } else {
        read = readFolder(target, entries, notFolder);
        // For "/news/a.txt" this reads "/news" and keeps only the entry named exactly "a.txt". The
        // root is left out because it has no folder above it.
        if (!read && notFolder && target != QLatin1String("/")) {
            // One file: its entry in the listing of its folder; when there is none, the folder's refusal
            // stands.
            const qint32 refusal = lLastError;
            read = readFolder(QDir::cleanPath(folderOf(target)), entries, notFolder);
            entries.removeIf([&](const FtpFindData &entry) { return entry.cFileName != last; });
            if (read && entries.isEmpty()) {
                // The second reading succeeded and set lLastError to 0, so the first refusal is
                // put back.
                lLastError = refusal;
                return false;
            }
        }
    }
    if (!read)
        return false;
    // This holds for both outcomes below: an empty listing fails with it, and a filled one leaves
    // it behind as the end of the list.
    lLastError = kNoMoreFiles;
    if (entries.isEmpty())
        return false;
    // The stored listing is replaced only here, which is why each failure above leaves the earlier
    // one readable.
    aFileList = entries;
    return true;
}

qint32 cFTP::ListCount() const
{
    return static_cast<qint32>(aFileList.size());
}

FtpFindData cFTP::ListItem(qint32 Index) const
{
    if (Index < 0 || Index >= aFileList.size())
        return {};
    return aFileList.at(Index);
}

// "a.txt" with Path "/news" sends CWD /, CWD /news and DELE /news/a.txt. The current folder stays
// at "/news" afterwards, even when the server refuses the deletion.
bool cFTP::DeleteFile(const QString &Filename, const QString &Path)
{
    if (!IsConnected()) {
        lLastError = kNotConnected;
        return false;
    }
    if (!Path.isEmpty()) {
        if (!goTo(QStringLiteral("/")))
            return false;
        if (Path.contains('/') && !goTo(Path))
            return false;
    }
    return quoteCommand(QStringLiteral("DELE"), remotePath(Filename));
}

// "/news/old" moves the current folder to "/news" and then sends RMD /news/old, so the folder
// being removed is not the current one.
bool cFTP::DeleteDirectory(const QString &Path)
{
    if (!IsConnected()) {
        lLastError = kNotConnected;
        return false;
    }
    if (!goTo(QStringLiteral("/")))
        return false;
    if (Path.contains('/') && !folderOf(Path).isEmpty() && !goTo(folderOf(Path)))
        return false;
    return quoteCommand(QStringLiteral("RMD"), remotePath(nameOf(Path)));
}

bool cFTP::CreateDirectory(const QString &Path)
{
    if (!IsConnected()) {
        lLastError = kNotConnected;
        return false;
    }
    return quoteCommand(QStringLiteral("MKD"), remotePath(Path));
}

bool cFTP::GetRemoteDirectory(QString &DirectoryOut, qint32 &BufLen)
{
    if (!IsConnected()) {
        lLastError = kNotConnected;
        return false;
    }
    DirectoryOut = m_directory;
    BufLen = static_cast<qint32>(m_directory.size());
    lLastError = 0;
    return true;
}

bool cFTP::SetRemoteDirectory(const QString &Directory)
{
    if (!IsConnected())
        return false;
    const QString target = remotePath(Directory);
    if (!quoteCommand(QStringLiteral("CWD"), target))
        return false;
    // The folder moves only after the server accepted CWD, so a refused change leaves relative
    // names resolving as before.
    m_directory = target;
    return true;
}

bool cFTP::UploadFile(const QString &LocalFilePath, const QString &RemoteFilename, qint32 TransferType, qint32)
{
    if (!IsConnected())
        return false;
    // Opened before the server is asked for anything, so an unreadable local file leaves the
    // remote one untouched.
    QFile source(LocalFilePath);
    if (!source.open(QIODevice::ReadOnly)) {
        lLastError = kCannotReadLocal;
        return false;
    }
    prepare(remotePath(RemoteFilename));
    CURL *easy = m_session->easy();
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &readFrom);
    curl_easy_setopt(easy, CURLOPT_READDATA, &source);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.size()));
    curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, TransferType == FTP_TRANSFER_TYPE_ASCII ? 1L : 0L);
    const CURLcode code = m_session->perform();
    noteResult(code);
    return code == CURLE_OK;
}

// RemoteFilename is taken from the root even without a leading "/": "news/a.txt" moves to "/news"
// and fetches "/news/a.txt". The current folder stays there whether or not the transfer succeeds,
// and also when FailIfExists refuses the local file.
bool cFTP::DownloadFile(const QString &RemoteFilename, const QString &LocalFilePath, bool FailIfExists, qint32,
                        qint32 TransferType, qint32)
{
    WriteDebugLog(QStringLiteral("Start cFTP:DownloadFile"), kLogLevel, qnIndent);
    if (!IsConnected()) {
        WriteDebugLog(QStringLiteral("Exit cFTP:DownloadFile - No Session Handle"), kLogLevel, qnOutdent);
        return false;
    }
    WriteDebugLog(QStringLiteral("SetRemoteDirectory to '/'"), kLogLevel);
    if (!goTo(QStringLiteral("/"))) {
        WriteDebugLog(QStringLiteral("Exit cFTP:DownloadFile - Failed to set Remote Directory"), kLogLevel, qnOutdent);
        return false;
    }
    if (RemoteFilename.contains('/')) {
        const QString folder = folderOf(RemoteFilename);
        WriteDebugLog(QStringLiteral("SetRemoteDirectory to '") + folder + '\'', kLogLevel);
        if (!goTo(folder)) {
            WriteDebugLog(QStringLiteral("Exit cFTP:DownloadFile - Failed to Set Remote Directory"), kLogLevel,
                          qnOutdent);
            return false;
        }
    }

    bool result = false;
    if (FailIfExists && QFile::exists(LocalFilePath)) {
        lLastError = kFileExists;
    } else {
        // Written beside the target and renamed over it only when the whole file has come.
        QSaveFile target(LocalFilePath);
        if (!target.open(QIODevice::WriteOnly)) {
            lLastError = kCannotWriteLocal;
        } else {
            prepare(remotePath(nameOf(RemoteFilename)));
            DownloadTarget download{target, m_maxDownloadBytes};
            CURL *easy = m_session->easy();
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeTo);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &download);
            curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, TransferType == FTP_TRANSFER_TYPE_ASCII ? 1L : 0L);
            // A file the server announces larger than the limit is refused before its bytes come.
            if (m_maxDownloadBytes > 0)
                curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_maxDownloadBytes));
            const CURLcode code = m_session->perform();
            // The handle outlives the local download record, so the pointer to it is taken back.
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
            noteResult(code);
            // The limit shows in two ways: libcurl refuses by size, or writeTo stops the transfer
            // and sets tooLarge. This has to follow noteResult, which would otherwise overwrite
            // the code.
            if (download.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
                lLastError = kFileTooLarge;
                WriteDebugLog(QStringLiteral("The file is larger than the download limit of ")
                                  + QString::number(m_maxDownloadBytes) + QStringLiteral(" bytes"),
                              kLogLevel);
            }
            // commit also fails when an earlier write did. Without a commit, QSaveFile discards
            // its temporary file on leaving the scope, and an existing local file stays as it was.
            if (code == CURLE_OK && !target.commit())
                lLastError = kCannotWriteLocal;
            else
                result = code == CURLE_OK;
        }
    }
    WriteDebugLog(QStringLiteral("FTPGetFile Result: ") + (result ? QStringLiteral("True") : QStringLiteral("False")),
                  kLogLevel);
    WriteDebugLog(QStringLiteral("Finish cFTP:DownloadFile"), kLogLevel, qnOutdent);
    return result;
}

bool cFTP::GetRemoteFileSize(const QString &RemoteFilename, qint64 &FileSizeOut, qint32, qint32)
{
    if (!IsConnected())
        return false;
    const CURLcode code = m_session->quote({QStringLiteral("TYPE I"), QStringLiteral("SIZE ") + remotePath(RemoteFilename)});
    noteResult(code);
    if (code != CURLE_OK)
        return false;
    // "213 <size>"
    const QString reply = cWinINETSession::lastResponse();
    bool ok = false;
    // "213 4096" gives 4096; a missing or non-numeric second word leaves ok false.
    const qint64 size = reply.section(' ', 1, 1).trimmed().toLongLong(&ok);
    // An unusable answer becomes 12008, and FileSizeOut keeps the caller's value.
    if (!reply.startsWith(QLatin1String("213")) || !ok) {
        lLastError = kTransportError + CURLE_WEIRD_SERVER_REPLY;
        return false;
    }
    FileSizeOut = size;
    lLastError = 0;
    return true;
}
