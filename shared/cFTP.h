#pragma once

#include "shared/FtpFindData.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <curl/curl.h>

#include <memory>

class cWinINETSession;

// The FTP client of the source windows and the web downloader: one connection to one server, logged in
// once by Connect and kept until Disconnect, with the listing of the last folder it read.
//
// Nothing is raised: every operation reports success as a Boolean and leaves the code of its last
// failure in LastError: the server's reply code when the server refused (530 not logged in, 550 no such
// file, ...), 18 after the last entry of a listing, kTransportError + libcurl's code when no answer came
// (no connection, a time-out), 6 for an operation on an object that is not connected, 2 when the local
// file of an upload cannot be read, 3 when the local file of a download cannot be written, 80 when a
// download must not replace an existing local file, kFileTooLarge when a download passed the limit set
// by SetMaxDownloadBytes, kConnectionClosed from a Disconnect that found the connection closed by the
// server; 0 after a success. LastErrorDescription says the same in words.
//
// The current remote folder belongs to the object: it starts as the login folder, the folder changes
// below move it, and every name that does not start with "/" is taken from it. Names travel as UTF-8.
// Log lines (level 10) come from Connect, Disconnect and DownloadFile only; no password is ever logged.
// Every operation blocks until the server answers, within the connection's time-outs.
class cFTP
{
public:
    static constexpr qint32 kTransportError = 12000;
    static constexpr qint32 kNoMoreFiles = 18;
    static constexpr qint32 kFileExists = 80;
    static constexpr qint32 kNotConnected = 6;
    static constexpr qint32 kCannotReadLocal = 2;
    static constexpr qint32 kCannotWriteLocal = 3;
    static constexpr qint32 kFileTooLarge = kTransportError + CURLE_FILESIZE_EXCEEDED;
    // A logout that found the connection closed by the server: no logout could be sent.
    static constexpr qint32 kConnectionClosed = kTransportError + CURLE_SEND_ERROR;
    // Transfer types: text (line ends as the server sends them) or image (bytes as they are).
    static constexpr qint32 FTP_TRANSFER_TYPE_ASCII = 1;
    static constexpr qint32 FTP_TRANSFER_TYPE_BINARY = 2;

    cFTP();
    ~cFTP();  // disconnects

    cFTP(const cFTP &) = delete;
    cFTP &operator=(const cFTP &) = delete;

    // Connects to ServerAddress ("host", "host:port" or "[v6 address]:port"; a port in the address wins
    // over Port, and Port 0 means 21) and logs in, anonymously when UserName is empty. PassiveMode False
    // makes the transfers active. A connection the object already had is closed first. False when the
    // address is empty or no host text, the server cannot be reached or the login is refused.
    bool Connect(const QString &ServerAddress, quint16 Port = 0, const QString &UserName = {},
                 const QString &Password = {}, bool PassiveMode = false);
    // Logs out and closes the connection. False when the server had closed it already, so that no
    // logout reached it (LastError says so); True otherwise, also when there was no connection.
    bool Disconnect();
    bool IsConnected() const;

    // Reads the listing of Path: a folder, one file, or a pattern with * and ? in its last part (matched
    // without regard to case; "*.*" is every entry); "" is the current folder. False when nothing was
    // found (an empty folder too): the listing read before then stays.
    bool List(const QString &Path);
    qint32 ListCount() const;
    // The entry at Index of the last listing; a record of zeros outside 0 .. ListCount() - 1.
    FtpFindData ListItem(qint32 Index) const;

    // Deletes Filename; when Path is not empty, first goes to the root folder and, when Path holds a
    // "/", on to Path.
    bool DeleteFile(const QString &Filename, const QString &Path = {});
    // Goes to the root folder and on to the folder of Path (when it holds a "/"), and removes the
    // folder named by the last part of Path.
    bool DeleteDirectory(const QString &Path);
    bool CreateDirectory(const QString &Path);
    // The current remote folder ("/news"); BufLen receives its length.
    bool GetRemoteDirectory(QString &DirectoryOut, qint32 &BufLen);
    // Moves the current folder to Directory (from the current folder unless it starts with "/"), once
    // the server confirms that it exists.
    bool SetRemoteDirectory(const QString &Directory);
    // Uploads the local file to RemoteFilename, replacing a remote file of that name.
    // Caching is accepted and has no effect: nothing is cached.
    bool UploadFile(const QString &LocalFilePath, const QString &RemoteFilename,
                    qint32 TransferType = FTP_TRANSFER_TYPE_BINARY, qint32 Caching = 0);
    // Goes to the root folder and on to the folder of RemoteFilename (when it holds a "/") and fetches
    // the file to LocalFilePath. The local file is written whole or not at all: on failure no partial
    // file is left and a file that was there stays as it was. FailIfExists refuses to replace one.
    // LocalFileFlags and Caching are accepted and have no effect.
    bool DownloadFile(const QString &RemoteFilename, const QString &LocalFilePath, bool FailIfExists,
                      qint32 LocalFileFlags = 0, qint32 TransferType = FTP_TRANSFER_TYPE_BINARY,
                      qint32 Caching = 0);
    // The most bytes one download may bring (0, the default: no limit). A larger file is refused, or
    // stopped when its bytes pass the limit, and nothing of it is kept.
    void SetMaxDownloadBytes(qint64 bytes) { m_maxDownloadBytes = qMax<qint64>(0, bytes); }
    // The size of the remote file in bytes.
    bool GetRemoteFileSize(const QString &RemoteFilename, qint64 &FileSizeOut,
                           qint32 TransferType = FTP_TRANSFER_TYPE_BINARY, qint32 Caching = 0);
    qint32 LastError() const { return lLastError; }
    // The last failure in words, for a log: the server's reply ("550 No such file or directory"),
    // libcurl's account of a transport failure, or what the client's own codes mean; "" after a success.
    QString LastErrorDescription() const;

private:
    QString remotePath(const QString &name) const;
    void noteResult(CURLcode code);
    void noteFailure(const cWinINETSession &session, CURLcode code);
    void prepare(const QString &path);
    bool goTo(const QString &directory);
    bool quoteCommand(const QString &verb, const QString &path);
    bool readFolder(const QString &folder, QList<FtpFindData> &entries, bool &notFolder);

    std::unique_ptr<cWinINETSession> m_session;  // the connection; null while not connected
    QString m_directory;                          // the current remote folder, absolute
    qint32 lLastError = 0;
    qint32 m_describedError = 0;                  // the failure that m_errorText describes
    QString m_errorText;
    qint64 m_maxDownloadBytes = 0;
    QList<FtpFindData> aFileList;
};
