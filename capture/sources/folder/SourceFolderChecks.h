#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

#include "capture/sources/RemoteFileSightings.h"
#include "newsdb/StoryOutcome.h"
#include "shared/FtpFindData.h"

class DownloadResults;
class QFileInfo;
class SourceSetAside;
class cFTP;
class cNewsStory;
class cSourceConfig;
class iSourceContext;

// A source's story and audio folder checks, on a local folder tree or on one of an FTP server. A local
// check looks at all its new files at once and, one settle interval later, takes each one whose size and
// lock stayed the same, file after file in steps on the source's step scheduler; an FTP check lists the
// server's folders and asks the web downloader for the new files, twenty a step. A check that goes on in
// steps ends with storyCheckOver or audioScanOver.
class SourceFolderChecks : public QObject
{
    Q_OBJECT
public:
    SourceFolderChecks(iSourceContext &source, SourceSetAside &setAside, DownloadResults &downloads,
                       QObject *parent = nullptr);
    ~SourceFolderChecks() override;

    // The story check of a folder source; True when it ended at once, False when it goes on in steps.
    bool CheckStoryFolder();
    // The audio scan of the audio folder; True when it ended at once, False when it goes on in steps.
    bool CheckAudioFolder();
    // True while a check goes on in queued steps.
    bool Pending() const { return m_folderCheck.has_value(); }
    // Ends the check in progress between two files (a close, a removal, new settings); the files not
    // taken yet are taken by the next check.
    void Stop();
    // True once after a story listing left a remote file it saw for the first time: the next check
    // should list it again soon.
    bool TakeStoryRelist();
    // The pause between the two looks at a folder's files that tell a finished file from one still being
    // written.
    void SetSettleMs(int settleMs) { m_settleMs = settleMs; }
    static constexpr int kDefaultSettleMs = 1000;
    // An FTP walk lists at most this many folders, so folders that lead back to their parents end.
    void SetMostFtpFolders(qsizetype most) { m_mostFtpFolders = most; }
    // The FTP story scans so far: a failure of a remote file is counted once a scan.
    qint64 FtpStoryScans() const { return m_ftpStoryScans; }

    // A file found on an FTP server, with the audio files of the same name that go with a story file
    // (each name whole, whatever it holds).
    struct FtpScanEntry
    {
        QString path;
        QStringList linked;
        // Not 0: path is a linked audio file of this story, filed before without it; asked for alone.
        qint32 storyReference = 0;
        // The file's last-write time as listed (FtpFindData::ftLastWriteTime): audio is asked for oldest first.
        qint64 written = 0;
    };
    // The story files of the folder tree that are new to the source, in the order they were found.
    void ScanDirectoryForStories(const QString &folder, QStringList &files);
    void ScanDirectoryForAudio(const QString &folder, QStringList &files);
    // On the connection the caller opened: the new files of remoteFolder (scanType 1 stories, 2 audio)
    // and, with walk, of every folder below it, breadth first; folders gets each folder found.
    void ScanFTPDirectoryForFiles(const QString &remoteFolder, qint32 scanType, QList<FtpScanEntry> &files,
                                  QStringList &folders, bool walk);
    // The processed key of a local file: its last-write time (UTC) text, "$" and the path; the path alone
    // when the time cannot be read.
    static QString GetProcessedFileKey(const QString &path);
    static QString GetFileWriteTime(const QString &path);
    // Deletes a remote file ("ftp://" optional, then the server and the path) from the FTP server of the
    // story or audio configuration that names that server, with that configuration's login.
    void DeleteFTPSourceFile(const QString &FileName);

signals:
    // A check that went on in steps has taken its last file or sent its last request.
    void storyCheckOver();
    void audioScanOver();
    // What the audio scan is doing ("" once it is done).
    void audioStatusChanged(const QString &text);

private:
    // A folder check carried from step to step: paths and sizes only, never a reference into the
    // configuration, which new settings may replace between two steps.
    struct FolderCheck
    {
        bool audio = false;
        QStringList files;
        QList<FtpScanEntry> remote;
        QString host;
        // The size of each file at the first look; a file missing here was not free to take then.
        QHash<QString, qint64> firstSizes;
        qsizetype next = 0;
    };
    // What DeleteFTPSourceFile sends: the server, the path on it and the login of the configuration
    // whose FTP folder holds the file; nothing for a file of neither folder.
    struct FtpDeletion
    {
        QString server;
        QString remotePath;
        QString userName;
        QString password;
        bool passive = false;
    };
    cSourceConfig *config() const;
    void log(const QString &text, qint32 level = 5, qint32 indent = 0) const;

    void scanLocalFolder(const QString &folder, bool audio, QStringList &files, QSet<QString> &seen);
    // A link that leads outside root (canonical) is neither taken nor deleted: True, with a log line.
    bool skippedLinkOutside(const QFileInfo &entry, const QString &root, const QString &shownPath);
    bool checkLocalStoryFolder();
    bool checkLocalAudioFolder();
    bool startFolderSteps(bool audio, const QStringList &files);
    // False when the folder check has ended (new settings, a close) or the program is closing; the check
    // is then dropped.
    bool folderCheckGoesOn();
    void folderStep();
    // One story file; False while its story is saved apart (the check goes on from its follow-up).
    bool takeStoryFile(const QString &path);
    // What becomes of the file once its story was filed or refused; False while its linked audio's update
    // is saved apart (the check goes on from its follow-up).
    bool followStoryFile(const QString &key, const QString &path, const StoryOutcome &outcome,
                         const std::shared_ptr<cNewsStory> &story);
    void takeAudioFile(const QString &path);
    bool settled(const QString &path) const;
    QStringList linkedAudioCandidates(const QString &storyFile) const;
    // A file of the audio folder with a linked-audio extension: it goes with the story of its name, so a
    // story folder that is also the audio folder leaves it where it is.
    bool linkedAudioOfAStory(const QString &path) const;
    void finishFolderCheck(bool audio);
    // The audio files beside a filed story, from its extension firstExtension on, imported and linked;
    // False while the story's update is saved apart (a large body).
    bool importLinkedAudio(const std::shared_ptr<cNewsStory> &story, const QString &storyFile, qsizetype firstExtension);
    bool checkFtpFolder(bool audio);
    // The wanted files of one folder's listing (files) and the folders in it (folders).
    void scanFtpListing(const QString &remoteFolder, qint32 scanType, const QList<FtpFindData> &listing,
                        QList<FtpScanEntry> &files, QStringList &folders);
    // True when entry is the linked audio of a filed story whose import failed: asked for again (files)
    // unless it is in a cart or set aside since.
    bool askLinkedAudioAgain(const FtpFindData &entry, const QString &path, QList<FtpScanEntry> &files);
    // Adds to story the linked audio files listed beside its file name (name) that are new to the source;
    // False when one of them is not settled yet.
    bool addLinkedAudio(const QString &remoteFolder, const QList<FtpFindData> &listing, const QString &name,
                        const QStringList &extensions, FtpScanEntry &story);
    // Scans the folders found below remoteFolder, each once and at most m_mostFtpFolders of them.
    void walkFtpFolders(const QString &remoteFolder, qint32 scanType, QList<FtpScanEntry> &files, QStringList &folders);
    void ftpRequestStep();
    void requestFtpFile(bool audio, const QString &host, const QString &path, const QString &linkedPath,
                        qint32 storyReference = 0);
    // A remote file is asked for only once two listings a check apart show it with the same size and time,
    // so a file still being uploaded is left for a later check (the story and audio scans keep apart notes).
    bool remoteFileSettled(bool audio, const QString &path, const FtpFindData &entry);
    std::optional<FtpDeletion> ftpDeletionOf(const QString &FileName) const;
    // The server and the folder on it of an "ftp://" address ("" and "" for any other address).
    static std::pair<QString, QString> ftpHostAndFolder(const QString &address);

    iSourceContext &m_source;
    SourceSetAside &m_setAside;
    DownloadResults &m_downloads;
    std::unique_ptr<cFTP> m_ftp;
    QString m_ftpScanFailure;   // how the connection failed during the FTP scan under way, "" while it holds
    std::optional<FolderCheck> m_folderCheck;
    int m_settleMs = kDefaultSettleMs;
    qsizetype m_mostFtpFolders = 500;
    QSet<QString> m_skippedLinks;   // the links told of already
    RemoteFileSightings m_ftpStorySightings;
    RemoteFileSightings m_ftpAudioSightings;
    // The FTP story scans so far count the checks of remote files, the local folder checks those of local
    // ones (a failure is counted once a check).
    qint64 m_ftpStoryScans = 0;
    qint64 m_ftpAudioScans = 0;
    qint64 m_localStoryChecks = 0;
    // A story listing left a remote file it saw for the first time: the next check lists it again soon.
    bool m_ftpStoryUnsettled = false;
};
