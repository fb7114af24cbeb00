// A source's folder and FTP checks: the story and audio files of a local folder tree, or of a folder tree
// on an FTP server, that the source has not taken in yet, each known by its processed key; a local file is
// taken once it has settled, a remote one asked of the web downloader.
#include "capture/sources/folder/SourceFolderChecks.h"

#include "capture/config/cSourceConfig.h"
#include "capture/frame/CapturedFileLook.h"
#include "capture/sources/FiledStoryLookup.h"
#include "capture/sources/ProcessingStep.h"
#include "capture/sources/SourceSetAside.h"
#include "capture/sources/StoryFileContent.h"
#include "capture/sources/downloads/DownloadResults.h"
#include "capture/sources/iSourceContext.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/cStepScheduler.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "shared/DownloadMessage.h"
#include "shared/cFTP.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

constexpr qsizetype kMostFtpRequests = 500;
constexpr qsizetype kFtpRequestsPerStep = 20;
// How long one step of a folder check goes on taking files before it yields to the event loop.
constexpr qint64 kStepSliceMs = 20;

// The path of folder relative to base, with a trailing "/", as the scans' status lines show it.
QString shownBelow(const QString &base, const QString &folder)
{
    return QDir(base).relativeFilePath(folder) + QLatin1Char('/');
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Both paths canonical; an empty path (a link that leads nowhere) lies nowhere.
bool insideFolder(const QString &path, const QString &folder)
{
    return !path.isEmpty() && !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

// A listed name up to its first NUL, without the blanks around it.
QString listedName(const FtpFindData &entry)
{
    return entry.cFileName.section(QChar(0), 0, 0).trimmed();
}

QString fileStem(const QString &name)
{
    return name.contains(QLatin1Char('.')) ? name.left(name.lastIndexOf(QLatin1Char('.'))) : name;
}

// The processed key of a listed file: its last-write time's two halves, "$", ":" and the path.
QString ftpProcessedKey(const FtpFindData &entry, const QString &path)
{
    return QString::number(entry.lastWriteHigh()) + QLatin1Char('$') + QString::number(entry.lastWriteLow())
           + QLatin1Char(':') + path;
}

// The names of one FTP listing that a scan asks for: those the file-name filter takes, and, where the
// source links audio to its stories, which of them are audio that goes with a story of the same stem.
class FtpFileNames
{
public:
    FtpFileNames(const cTextFieldModifier &filter, const QString &linkedExtensions, const QList<FtpFindData> &listing)
        : m_prefix(filter.Prefix().trimmed().toUpper())
        , m_suffix(filter.Suffix().trimmed().toUpper())
        , m_linkedExtensions(linkedExtensions.split(QLatin1Char(','), Qt::SkipEmptyParts))
    {
        // The stems of the listed story files that are no linked audio themselves.
        for (const FtpFindData &entry : listing) {
            const QString name = listedName(entry);
            if (!entry.isDirectory() && wanted(name) && !hasLinkedExtension(name))
                m_storyStems.insert(fileStem(name).toLower());
        }
    }

    bool wanted(const QString &name) const
    {
        const QString upper = name.toUpper();
        return upper.startsWith(m_prefix) && upper.endsWith(m_suffix);
    }
    bool linkedToAStory(const QString &name) const
    {
        return hasLinkedExtension(name) && m_storyStems.contains(fileStem(name).toLower());
    }
    // Empty where the source links no audio to its stories.
    const QStringList &linkedExtensions() const { return m_linkedExtensions; }

private:
    bool hasLinkedExtension(const QString &name) const
    {
        return name.contains(QLatin1Char('.'))
               && m_linkedExtensions.contains(name.mid(name.lastIndexOf(QLatin1Char('.')) + 1), Qt::CaseInsensitive);
    }

    QString m_prefix;
    QString m_suffix;
    QStringList m_linkedExtensions;
    QSet<QString> m_storyStems;
};

} // namespace

SourceFolderChecks::SourceFolderChecks(iSourceContext &source, SourceSetAside &setAside, DownloadResults &downloads,
                                       QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_setAside(setAside)
    , m_downloads(downloads)
{
    m_ftp = std::make_unique<cFTP>();
}

SourceFolderChecks::~SourceFolderChecks() = default;

cSourceConfig *SourceFolderChecks::config() const
{
    return m_source.SourceConfig();
}

void SourceFolderChecks::log(const QString &text, qint32 level, qint32 indent) const
{
    m_source.WriteSourceLog(text, level, indent);
}


bool SourceFolderChecks::skippedLinkOutside(const QFileInfo &entry, const QString &root, const QString &shownPath)
{
    if (!entry.isSymLink() || insideFolder(entry.canonicalFilePath(), root))
        return false;
    // Told once: the link is met again at every check.
    if (!m_skippedLinks.contains(shownPath)) {
        m_skippedLinks.insert(shownPath);
        log(QStringLiteral("Skipped, a link that leads outside the folder: ") + shownPath, dbmNormal);
    }
    return true;
}

std::pair<QString, QString> SourceFolderChecks::ftpHostAndFolder(const QString &address)
{
    if (!address.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive))
        return {};
    const QString rest = address.mid(6);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    return {slash < 0 ? rest : rest.left(slash), slash < 0 ? QString() : rest.mid(slash)};
}

QString SourceFolderChecks::GetFileWriteTime(const QString &path)
{
    // UTC, so that a change of daylight saving time never makes an old file look new.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QDateTime written = QFileInfo(file).lastModified().toUTC();
    return written.isValid() ? written.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

QString SourceFolderChecks::GetProcessedFileKey(const QString &path)
{
    const QString time = GetFileWriteTime(path);
    return time.isEmpty() ? path : time + QLatin1Char('$') + path;
}

void SourceFolderChecks::ScanDirectoryForStories(const QString &folder, QStringList &files)
{
    QSet<QString> seen;
    scanLocalFolder(folder, false, files, seen);
}

void SourceFolderChecks::ScanDirectoryForAudio(const QString &folder, QStringList &files)
{
    QSet<QString> seen;
    scanLocalFolder(folder, true, files, seen);
}

void SourceFolderChecks::scanLocalFolder(const QString &folder, bool audio, QStringList &files, QSet<QString> &seen)
{
    if (folder.isEmpty() || !config())
        return;
    // A folder reached again through a link is not walked twice, so links that lead back end the walk.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || seen.contains(canonical))
        return;
    seen.insert(canonical);
    const cSourceText &text = config()->TextConfiguration();
    const cSourceAudio &sound = config()->AudioConfiguration();
    const QString what = audio ? QStringLiteral("ScanDirectoryForAudio ") : QStringLiteral("ScanDirectoryForStories ");
    log(QStringLiteral("Starting ") + what + folder, dbmNormal, qnIndent);
    m_source.SetStatusBarText((audio ? QStringLiteral("Scanning (Audio) - '") : QStringLiteral("Scanning (Stories) - '"))
                              + shownBelow(audio ? sound.AudioPath : text.StoryPath, folder) + QLatin1Char('\''));
    const cTextFieldModifier &modifier = audio ? sound.ModAudioFileFilename : text.ModStoryFileFilename;
    const QString configured = audio ? sound.AudioPath : text.StoryPath;
    const QString root = QFileInfo(configured.isEmpty() ? folder : configured).canonicalFilePath();
    int added = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                             QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (m_source.ProgramClosing())
            return;
        const QString name = entry.fileName();
        const QString path = joined(folder, name);
        // A link may lead anywhere: what lies outside the source's folder is neither taken nor deleted.
        if (skippedLinkOutside(entry, root, path))
            continue;
        if (entry.isDir()) {
            if (audio ? sound.CanScanFolder(name) : text.CanScanFolder(name))
                scanLocalFolder(path, audio, files, seen);
            continue;
        }
        if (!name.startsWith(modifier.Prefix()) || !name.endsWith(modifier.Suffix(), Qt::CaseInsensitive))
            continue;
        const QString key = GetProcessedFileKey(path);
        if (audio ? sound.AlreadyProcessedAudio(key) : (text.AlreadyProcessedStory(key) || m_setAside.List().Contains(key)))
            continue;
        files << path;
        ++added;
    }
    log(QStringLiteral("Finished ") + what + folder + QStringLiteral(" - Added ") + QString::number(added)
            + QStringLiteral(" item(s)"),
        dbmNormal, qnOutdent);
}

bool SourceFolderChecks::remoteFileSettled(bool audio, const QString &path, const FtpFindData &entry)
{
    RemoteFileSightings &sightings = audio ? m_ftpAudioSightings : m_ftpStorySightings;
    if (sightings.isSettled(path, entry.nFileSize, entry.ftLastWriteTime, audio ? m_ftpAudioScans : m_ftpStoryScans))
        return true;
    log(QStringLiteral("Left for a later check, until two listings agree on its size and time: ") + path,
        dbmMax);
    if (!audio)
        m_ftpStoryUnsettled = true;
    return false;
}

void SourceFolderChecks::ScanFTPDirectoryForFiles(const QString &remoteFolder, qint32 scanType, QList<FtpScanEntry> &files,
                                             QStringList &folders, bool walk)
{
    if (!config())
        return;
    log(QStringLiteral("Starting ScanFTPDirectoryForFiles ") + remoteFolder, dbmNormal, qnIndent);
    if (walk && scanType == 1)
        ++m_ftpStoryScans;
    if (walk && scanType == 2)
        ++m_ftpAudioScans;
    log(QStringLiteral("Retrieving Directory listing for '") + remoteFolder + QLatin1Char('\''), dbmNormal);
    if (m_ftp->List(remoteFolder)) {
        QList<FtpFindData> listing;
        for (qint32 i = 0; i < m_ftp->ListCount(); ++i)
            listing << m_ftp->ListItem(i);
        scanFtpListing(remoteFolder, scanType, listing, files, folders);
    } else if (m_ftpScanFailure.isEmpty() && m_ftp->LastError() > cFTP::kTransportError) {
        // Not an empty or missing folder: the connection itself failed, and the scan's end says so.
        m_ftpScanFailure = m_ftp->LastErrorDescription();
    }
    if (walk)
        walkFtpFolders(remoteFolder, scanType, files, folders);
    log(QStringLiteral("Finished ScanFTPDirectoryForFiles"), dbmNormal, qnOutdent);
}

void SourceFolderChecks::scanFtpListing(const QString &remoteFolder, qint32 scanType, const QList<FtpFindData> &listing,
                                   QList<FtpScanEntry> &files, QStringList &folders)
{
    const cSourceText &text = config()->TextConfiguration();
    const cSourceAudio &sound = config()->AudioConfiguration();
    const FtpFileNames names(scanType == 1 ? text.ModStoryFileFilename : sound.ModAudioFileFilename,
                             config()->AutoAssignAudioToStories ? text.StoryLinkedAudioExtensions : QString(),
                             listing);
    const qsizetype count = listing.size();
    for (qsizetype i = 0; i < count; ++i) {
        const FtpFindData &entry = listing[i];
        if (scanType == 1)
            m_source.SetStatusBarText(QStringLiteral("Scanning (Stories) - '%1/' (%2 of %3)").arg(remoteFolder).arg(i).arg(count));
        QString name = entry.cFileName.section(QChar(0), 0, 0);
        while (name.startsWith(QLatin1Char(' ')))
            name.remove(0, 1);
        const QString path = joined(remoteFolder, name);
        if (entry.isDirectory()) {
            if (name != QLatin1String(".") && name != QLatin1String(".."))
                folders << path;
            continue;
        }
        if (scanType == 1 && askLinkedAudioAgain(entry, path, files))
            continue;
        if (!names.wanted(name) || scanType < 1 || scanType > 2)
            continue;
        const QString key = ftpProcessedKey(entry, path);
        if (scanType == 2) {
            if (!sound.AlreadyProcessedAudio(key) && remoteFileSettled(true, path, entry)) {
                WriteDebugLog(QStringLiteral("Requesting: ") + key, dbmMax);
                files << FtpScanEntry{path, {}, 0, entry.ftLastWriteTime};
            }
            continue;
        }
        if (text.AlreadyProcessedStory(key) || m_setAside.List().Contains(key))
            continue;
        // Linked audio travels with its story, never as a story of its own.
        if (names.linkedToAStory(name))
            continue;
        // A story waits for its linked audio too, so the two are fetched together.
        const bool storySettled = remoteFileSettled(false, path, entry);
        FtpScanEntry story{path, {}};
        if (!addLinkedAudio(remoteFolder, listing, name, names.linkedExtensions(), story) || !storySettled)
            continue;
        WriteDebugLog(QStringLiteral("Requesting: ") + key, dbmMax);
        files << story;
    }
}

bool SourceFolderChecks::askLinkedAudioAgain(const FtpFindData &entry, const QString &path, QList<FtpScanEntry> &files)
{
    if (m_setAside.LinkedAudioRetries().isEmpty())
        return false;
    // Linked audio whose import failed beside its filed story (which may have left the server since) is
    // asked for again, alone, until it is in a cart or set aside.
    const QString audioKey = ftpProcessedKey(entry, path);
    const auto retry = m_setAside.LinkedAudioRetries().constFind(audioKey);
    if (retry == m_setAside.LinkedAudioRetries().cend())
        return false;
    if (!config()->AudioConfiguration().AlreadyProcessedAudio(audioKey) && !m_setAside.List().Contains(audioKey)) {
        WriteDebugLog(QStringLiteral("Requesting again: ") + audioKey, dbmMax);
        files << FtpScanEntry{path, {}, retry.value()};
    }
    return true;
}

bool SourceFolderChecks::addLinkedAudio(const QString &remoteFolder, const QList<FtpFindData> &listing, const QString &name,
                                   const QStringList &extensions, FtpScanEntry &story)
{
    bool settled = true;
    const QString stem = fileStem(name);
    for (const QString &extension : extensions) {
        const QString wanted = (stem + QLatin1Char('.') + extension).toLower();
        for (const FtpFindData &other : listing) {
            const QString otherName = listedName(other);
            // A file is never its own linked audio (an MP3 listed as a story links to itself).
            if (other.isDirectory() || otherName.toLower() != wanted || otherName == name.trimmed())
                continue;
            const QString otherPath = joined(remoteFolder, otherName);
            const QString otherKey = ftpProcessedKey(other, otherPath);
            if (config()->AudioConfiguration().AlreadyProcessedAudio(otherKey) || m_setAside.List().Contains(otherKey))
                continue;
            WriteDebugLog(QStringLiteral("Requesting: ") + otherKey, dbmMax);
            settled = remoteFileSettled(false, otherPath, other) && settled;
            story.linked << otherPath;
        }
    }
    return settled;
}

void SourceFolderChecks::walkFtpFolders(const QString &remoteFolder, qint32 scanType, QList<FtpScanEntry> &files,
                                   QStringList &folders)
{
    // Every folder once, and no more than m_mostFtpFolders of them: a server whose folders lead back to
    // their parents cannot keep the walk going for ever.
    QSet<QString> listed{remoteFolder};
    qsizetype next = 0;
    for (; next < folders.size() && listed.size() < m_mostFtpFolders; ++next) {
        if (listed.contains(folders[next]))
            continue;
        listed.insert(folders[next]);
        ScanFTPDirectoryForFiles(folders[next], scanType, files, folders, false);
    }
    if (next < folders.size())
        log(QStringLiteral("Stopped the folder walk after ") + QString::number(listed.size())
                + QStringLiteral(" folders"),
            dbmNormal);
    // Files no longer listed start afresh when they come back.
    if (scanType == 1)
        m_ftpStorySightings.dropUnseen(m_ftpStoryScans);
    else if (scanType == 2)
        m_ftpAudioSightings.dropUnseen(m_ftpAudioScans);
}

std::optional<SourceFolderChecks::FtpDeletion> SourceFolderChecks::ftpDeletionOf(const QString &FileName) const
{
    // Only the leading scheme and server go: a later occurrence of the server's name is part of the path.
    QString name = FileName;
    if (name.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive))
        name.remove(0, 6);
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    FtpDeletion deletion;
    deletion.server = slash < 0 ? name : name.left(slash);
    deletion.remotePath = slash < 0 ? QString() : name.mid(slash);

    // The login is that of the configuration whose server the file came from; a server that neither
    // names is never sent a login, and nothing outside that configuration's folder is deleted.
    const cSourceText &text = config()->TextConfiguration();
    const cSourceAudio &audio = config()->AudioConfiguration();
    const auto namesServer = [&](const QString &configured) {
        const QString host = ftpHostAndFolder(configured).first;
        return !host.isEmpty() && host.compare(deletion.server, Qt::CaseInsensitive) == 0;
    };
    const QString address = namesServer(text.StoryPath) ? text.StoryPath
                            : namesServer(audio.AudioPath) ? audio.AudioPath
                                                           : QString();
    QString folder = ftpHostAndFolder(address).second;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QString &path = deletion.remotePath;
    const bool inFolder = folder.isEmpty() || path.startsWith(folder + QLatin1Char('/'), Qt::CaseInsensitive);
    if (address.isEmpty() || path.isEmpty() || !inFolder || path.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return std::nullopt;
    const bool story = address == text.StoryPath;
    deletion.userName = story ? text.FTPUsername : audio.FTPUsername;
    deletion.password = story ? text.FTPPassword : audio.FTPPassword;
    deletion.passive = story ? text.FTPPassiveMode : audio.FTPPassiveMode;
    return deletion;
}

void SourceFolderChecks::DeleteFTPSourceFile(const QString &FileName)
{
    if (FileName.isEmpty() || !config())
        return;
    const std::optional<FtpDeletion> deletion = ftpDeletionOf(FileName);
    if (!deletion) {
        log(QStringLiteral("Not deleting ") + FileName + QStringLiteral(" - not a file of this source's FTP folders"),
            dbmNormal);
        return;
    }
    m_source.SetStatusBarText(QStringLiteral("Deleting source file - '") + FileFunctions::FileNamePart(FileName) + QLatin1Char('\''));
    log(QStringLiteral("Connecting to FTP site: ") + deletion->server + QLatin1Char(',') + deletion->userName,
        dbmNormal);
    if (m_source.ProgramClosing())
        return;
    log(QStringLiteral("FTP Logging in"), dbmMax);
    if (!m_ftp->Connect(deletion->server, 21, deletion->userName, deletion->password, deletion->passive)) {
        log(QStringLiteral("Couldn't connect to FTP Server ") + m_ftp->LastErrorDescription(), dbmMax);
        m_source.SetStatusBarText(QString());
        return;
    }
    if (!m_ftp->DeleteFile(deletion->remotePath))
        log(QStringLiteral("Couldn't delete from FTP Server ") + m_ftp->LastErrorDescription(), dbmMax);
    log(QStringLiteral("FTP Logging out"), dbmMax);
    if (!m_ftp->Disconnect())
        log(QStringLiteral("Couldn't logout from FTP Server ") + m_ftp->LastErrorDescription(), dbmMax);
    if (m_source.ProgramClosing())
        return;
    m_source.SetStatusBarText(QString());
}

bool SourceFolderChecks::CheckStoryFolder()
{
    m_source.SetStatusBarText(QStringLiteral("Scanning for story files..."));
    const bool finished = config()->TextConfiguration().StoryPath.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive)
                              ? checkFtpFolder(false)
                              : checkLocalStoryFolder();
    if (finished && !m_source.ProgramClosing())
        m_source.SetStatusBarText(QString());
    return finished;
}

bool SourceFolderChecks::checkLocalStoryFolder()
{
    const QString folder = config()->TextConfiguration().StoryPath;
    log(QStringLiteral("Scanning Directory for files ") + folder, dbmMax);
    ++m_localStoryChecks;
    QStringList files;
    ScanDirectoryForStories(folder, files);
    if (m_source.ProgramClosing())
        return true;
    m_source.SetStatusBarText(QStringLiteral("Processing new story files..."));
    m_source.SetTextCaption(folder);
    return startFolderSteps(false, files);
}

bool SourceFolderChecks::checkLocalAudioFolder()
{
    const QString folder = config()->AudioConfiguration().AudioPath;
    emit audioStatusChanged(QStringLiteral("Scanning..."));
    m_source.SetStatusBarText(QStringLiteral("Scanning for audio files..."));
    QStringList files;
    ScanDirectoryForAudio(folder, files);
    if (m_source.ProgramClosing())
        return true;
    // Oldest first: each import takes the next cart of the ring, so the newest file must come last.
    QList<std::pair<QDateTime, QString>> written;
    for (const QString &path : std::as_const(files))
        written.append({QFileInfo(path).lastModified(), path});
    std::stable_sort(written.begin(), written.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    files.clear();
    for (const auto &entry : std::as_const(written))
        files << entry.second;
    emit audioStatusChanged(QStringLiteral("Processing..."));
    m_source.SetStatusBarText(QStringLiteral("Processing new audio files..."));
    return startFolderSteps(true, files);
}

QStringList SourceFolderChecks::linkedAudioCandidates(const QString &storyFile) const
{
    QStringList candidates;
    const cSourceText &text = config()->TextConfiguration();
    if (!config()->AutoAssignAudioToStories || text.StoryLinkedAudioExtensions.isEmpty())
        return candidates;
    const QString folder = config()->AudioConfiguration().AudioPath;
    for (const QString &extension : text.StoryLinkedAudioExtensions.split(QLatin1Char(',')))
        candidates << folder + QLatin1Char('/') + FileFunctions::BaseNamePart(storyFile) + QLatin1Char('.') + extension;
    return candidates;
}

bool SourceFolderChecks::linkedAudioOfAStory(const QString &path) const
{
    const cSourceText &text = config()->TextConfiguration();
    return config()->AutoAssignAudioToStories && text.IsAllowedAudioExtension(FileFunctions::FileExtension(path))
           && QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath()
                  == QFileInfo(config()->AudioConfiguration().AudioPath).canonicalFilePath();
}

bool SourceFolderChecks::startFolderSteps(bool audio, const QStringList &files)
{
    if (files.isEmpty())
        return true;
    // One look at every file now and one more just before each is taken, a settle interval or more
    // later: a finished file costs no wait of its own, and one whose size or lock changed in between
    // is still being written and waits for a later check.
    FolderCheck check;
    check.audio = audio;
    check.files = files;
    QStringList looked = files;
    if (!audio) {
        for (const QString &path : files)
            looked << linkedAudioCandidates(path);
    }
    for (const QString &path : std::as_const(looked)) {
        const CapturedFileLook look = LookAtCapturedFile(path);
        if (look.locked)
            check.firstSizes.insert(path, look.size);
    }
    m_folderCheck = std::move(check);
    m_source.Steps().post([this] { folderStep(); }, m_settleMs);
    return false;
}

bool SourceFolderChecks::settled(const QString &path) const
{
    const auto first = m_folderCheck->firstSizes.constFind(path);
    if (first == m_folderCheck->firstSizes.cend())
        return false;
    const CapturedFileLook look = LookAtCapturedFile(path);
    return look.locked && look.size == first.value();
}

bool SourceFolderChecks::folderCheckGoesOn()
{
    if (!m_folderCheck || m_source.Closed())
        return false;
    if (m_source.ProgramClosing() || !config()) {
        // The program is closing: the markers stay as they are, as after a scan's early end.
        m_folderCheck.reset();
        return false;
    }
    return true;
}

void SourceFolderChecks::folderStep()
{
    if (!folderCheckGoesOn())
        return;
    const quint64 generation = m_source.Steps().generation();
    const ProcessingStep busy(m_source);
    const bool audio = m_folderCheck->audio;
    // File after file for a slice of time, then the event loop gets its turn (a close, a removal or new
    // settings come in there, between two files): a backlog costs the window one layout and paint a
    // slice, not one a file.
    QElapsedTimer slice;
    slice.start();
    while (m_folderCheck->next < m_folderCheck->files.size()) {
        const QString path = m_folderCheck->files.at(m_folderCheck->next++);
        if (audio) {
            takeAudioFile(path);
        } else if (!takeStoryFile(path)) {
            return;   // its story is being saved apart: the check goes on once it is
        }
        // A file's step may have ended the check (new settings, a close): nothing more of it then.
        if (generation != m_source.Steps().generation() || !m_folderCheck)
            return;
        if (slice.elapsed() >= kStepSliceMs || m_source.ProgramClosing() || !config() || m_source.Closed())
            break;
    }
    if (m_folderCheck->next < m_folderCheck->files.size())
        m_source.Steps().post([this] { folderStep(); });
    else
        finishFolderCheck(audio);
}

void SourceFolderChecks::finishFolderCheck(bool audio)
{
    m_folderCheck.reset();
    if (audio) {
        emit audioScanOver();
        return;
    }
    if (m_source.ProgramClosing())
        return;
    m_source.SetStatusBarText(QString());
    emit storyCheckOver();
}

bool SourceFolderChecks::takeStoryFile(const QString &path)
{
    // A file still being written is left for a later check.
    if (!settled(path)) {
        log(QStringLiteral("Left for a later check, still being written: ") + path, dbmMax);
        return true;
    }
    const QString key = GetProcessedFileKey(path);
    // Filed already when the program stopped between the story's save and the note of its key: only
    // noted now. A database that cannot be asked files nothing; the file waits for a later check.
    cNewsDB *database = m_source.NewsDatabase();
    const FiledStory earlier = database ? LookUpFiledStory(*database, config()->SourceDBReference, path,
                                                           QFileInfo(path).lastModified())
                                        : FiledStory::Unknown;
    if (earlier == FiledStory::Unknown) {
        log(QStringLiteral("Left for a later check, the News Database could not be asked: ") + path, dbmMax);
        return true;
    }
    if (earlier == FiledStory::Filed) {
        log(QStringLiteral("Story filed before, now noted as processed: ") + path, dbmNormal);
        cSourceText &text = config()->TextConfiguration();
        text.AddStoryToProcessedList(key);
        if (text.DeleteAfterImport)
            QFile::remove(path);
        return true;
    }
    const StoryFile file = m_source.ReadStoryFile(path);
    if (!file.read)
        return true;
    if (!file.notText.isEmpty()) {
        m_setAside.NotText(key, path, file.notText, linkedAudioOfAStory(path) ? QString() : path);
        return true;
    }
    std::shared_ptr<cNewsStory> story;
    const std::optional<StoryOutcome> outcome = m_source.ProcessStoryThen(
        story, file.text, path, path, [this, key, path](StoryOutcome saved, std::shared_ptr<cNewsStory> stored) {
            if (!m_folderCheck)
                return;
            if (followStoryFile(key, path, saved, stored))
                m_source.Steps().post([this] { folderStep(); });
        });
    if (!outcome)
        return false;
    return followStoryFile(key, path, *outcome, story);
}

bool SourceFolderChecks::followStoryFile(const QString &key, const QString &path, const StoryOutcome &outcome,
                                         const std::shared_ptr<cNewsStory> &story)
{
    if (!config())
        return true;
    cSourceText &text = config()->TextConfiguration();
    if (outcome.withdrawn) {
        // Its agency withdrew the item: done with as a filed one is, with nothing filed.
        log(outcome.reason + QStringLiteral(", nothing filed: ") + path, dbmNormal);
        m_setAside.List().forget(key);
        text.AddStoryToProcessedList(key);
        if (text.DeleteAfterImport)
            QFile::remove(path);
        return true;
    }
    if (!outcome) {
        // A file that made no story stays in the folder (it may yet be mended); one that fails the same
        // way at three checks running is set aside. A refusal of the database is no fault of the file.
        m_setAside.Failing(key, path, path, m_localStoryChecks, outcome.textRefusal());
        return true;
    }
    m_setAside.List().forget(key);
    m_source.AddRecentStory(story.get());
    text.AddStoryToProcessedList(key);
    if (text.DeleteAfterImport)
        QFile::remove(path);
    return importLinkedAudio(story, path, 0);
}

void SourceFolderChecks::takeAudioFile(const QString &path)
{
    if (!settled(path)) {
        log(QStringLiteral("Left for a later scan, still being written: ") + path, dbmMax);
        return;
    }
    const QString key = GetProcessedFileKey(path);
    const qint32 cart = m_source.ProcessAudio(path, QString(), true, 0);
    if (cart <= 0 || !config())
        return;
    const QString title = FileFunctions::BaseNamePart(path);
    m_source.AddRecentItem(nitAudio, 0, QDateTime::currentDateTime(), title, QString::number(cart), QString());
    if (cNewsDB *database = m_source.NewsDatabase())
        database->AppendToLog(QStringLiteral("Saved Audio  ") + title + QStringLiteral(" to Cart") + QString::number(cart));
    config()->AudioConfiguration().AddAudioToProcessedList(key);
    if (config()->TextConfiguration().DeleteAfterImport)
        QFile::remove(path);
}

bool SourceFolderChecks::importLinkedAudio(const std::shared_ptr<cNewsStory> &story, const QString &storyFile,
                                           qsizetype firstExtension)
{
    if (!config())
        return true;
    const cSourceText &text = config()->TextConfiguration();
    cSourceAudio &sound = config()->AudioConfiguration();
    if (!config()->AutoAssignAudioToStories || text.StoryLinkedAudioExtensions.isEmpty()
        || (firstExtension == 0 && story->HDItems() && story->HDItems()->Count() > 0))
        return true;
    cNewsDB *database = m_source.NewsDatabase();
    PlaySysAudio *playout = database ? database->PlayoutSysAudio() : nullptr;
    // Every extension is tried: a story with a WAVE and an MP3 file beside it gets both.
    const QStringList extensions = text.StoryLinkedAudioExtensions.split(QLatin1Char(','));
    for (qsizetype e = firstExtension; e < extensions.size(); ++e) {
        const QString candidate = sound.AudioPath + QLatin1Char('/') + FileFunctions::BaseNamePart(storyFile)
                                  + QLatin1Char('.') + extensions.at(e);
        if (!FileFunctions::FileExists(candidate)
            || skippedLinkOutside(QFileInfo(candidate), QFileInfo(sound.AudioPath).canonicalFilePath(), candidate))
            continue;
        const QString key = GetProcessedFileKey(candidate);
        if (sound.AlreadyProcessedAudio(key))
            continue;
        if (!settled(candidate)) {
            log(QStringLiteral("Left for a later scan, still being written: ") + candidate, dbmMax);
            continue;
        }
        const qint32 cart = m_source.ProcessAudio(candidate, QString(), true, 0);
        if (cart <= 0)
            continue;
        m_source.AddRecentItem(nitAudio, 0, QDateTime::currentDateTime(), FileFunctions::BaseNamePart(candidate),
                               QString::number(cart), QString());
        sound.AddAudioToProcessedList(key);
        if (text.DeleteAfterImport)
            QFile::remove(candidate);
        if (const auto item = playout ? playout->GetMediaItem(QString::number(cart), PlaySysAudio::lkRead, false) : nullptr)
            story->HDItems()->Add(item, 1, 0, QString(), 0, true);
        if (!database)
            continue;
        const QString added = QStringLiteral("Added Cart ") + QString::number(cart) + QStringLiteral(" to Story ");
        // A large story's update is saved apart too: the next extension, and then the check's next file,
        // follow its commit, unless the check ended meanwhile.
        const quint64 generation = m_source.Steps().generation();
        if (database->SaveStoryApart(story, true, QString(),
                                     [checks = QPointer<SourceFolderChecks>(this), story, storyFile, e, added,
                                      generation](StoryOutcome) {
                                         if (!checks || !checks->m_folderCheck
                                             || checks->m_source.Steps().generation() != generation)
                                             return;
                                         if (cNewsDB *news = checks->m_source.NewsDatabase())
                                             news->AppendToLog(added + story->Title());
                                         if (checks->importLinkedAudio(story, storyFile, e + 1))
                                             checks->m_source.Steps().post([checks] {
                                                 if (checks)
                                                     checks->folderStep();
                                             });
                                     }))
            return false;
        const StoryOutcome linked = database->SaveStory(story.get(), true);
        database->AppendToLog(linked ? added + story->Title()
                                     : QStringLiteral("Couldn't link Cart ") + QString::number(cart)
                                           + QStringLiteral(" to Story ") + story->Title() + QStringLiteral(" - ")
                                           + linked.reason);
    }
    return true;
}

bool SourceFolderChecks::checkFtpFolder(bool audio)
{
    const cSourceText &text = config()->TextConfiguration();
    const cSourceAudio &sound = config()->AudioConfiguration();
    const QString address = audio ? sound.AudioPath : text.StoryPath;
    const auto [host, folder] = ftpHostAndFolder(address);
    m_source.SetStatusBarText((audio ? QStringLiteral("Scanning (Audio) - '") : QStringLiteral("Scanning (Stories) - '")) + folder
                              + QStringLiteral("/'"));
    const QString &userName = audio ? sound.FTPUsername : text.FTPUsername;
    log(QStringLiteral("Connecting to FTP site: ") + host + QLatin1Char(',') + userName, dbmNormal);
    if (m_source.ProgramClosing())
        return true;
    log(QStringLiteral("FTP Logging in"), dbmMax);
    FolderCheck check;
    check.audio = audio;
    check.host = host;
    if (!m_ftp->Connect(host, 21, userName, audio ? sound.FTPPassword : text.FTPPassword,
                         audio ? sound.FTPPassiveMode : text.FTPPassiveMode)) {
        log(QStringLiteral("Couldn't connect to FTP Server ") + m_ftp->LastErrorDescription(), dbmMax);
    } else {
        QStringList folders;
        m_ftpScanFailure.clear();
        ScanFTPDirectoryForFiles(folder, audio ? 2 : 1, check.remote, folders, true);
        log(QStringLiteral("FTP Logging out"), dbmMax);
        const bool loggedOut = m_ftp->Disconnect();
        const QString failure = !m_ftpScanFailure.isEmpty() ? m_ftpScanFailure
                                : loggedOut                 ? QString()
                                                            : m_ftp->LastErrorDescription();
        if (!failure.isEmpty()) {
            log(QStringLiteral("Couldn't logout from FTP Server ") + failure, dbmMax);
            log(QStringLiteral("Couldn't Abort connection from FTP Server ") + failure, dbmMax);
        }
        if (m_source.ProgramClosing())
            return true;
    }
    // Audio goes into the carts oldest first, so the ring of carts erases the oldest and keeps the newest.
    if (audio)
        std::stable_sort(check.remote.begin(), check.remote.end(),
                         [](const FtpScanEntry &a, const FtpScanEntry &b) { return a.written < b.written; });
    check.remote = check.remote.mid(0, qMin(kMostFtpRequests, check.remote.size()));
    if (check.remote.isEmpty())
        return true;
    // The requests go out twenty a step, so the source's other work goes on between them.
    m_folderCheck = std::move(check);
    ftpRequestStep();
    return false;
}

void SourceFolderChecks::ftpRequestStep()
{
    if (!folderCheckGoesOn())
        return;
    const ProcessingStep busy(m_source);
    const bool audio = m_folderCheck->audio;
    const QString host = m_folderCheck->host;
    const qsizetype count = m_folderCheck->remote.size();
    for (qsizetype done = 0; done < kFtpRequestsPerStep && m_folderCheck->next < count; ++done) {
        const qsizetype i = m_folderCheck->next++;
        const QString progress = QStringLiteral("(%1 of %2)").arg(i + 1).arg(count);
        if (!audio)
            log(QStringLiteral("Requesting Files...") + progress, dbmMax);
        m_source.SetStatusBarText((audio ? QStringLiteral("Requesting Audio Files...") : QStringLiteral("Requesting Story Files..."))
                                  + progress);
        const FtpScanEntry entry = m_folderCheck->remote.at(i);
        if (entry.storyReference != 0) {
            requestFtpFile(true, host, entry.path, QString(), entry.storyReference);
            continue;
        }
        // The first linked file travels with its story; each further one is a request of its own.
        requestFtpFile(audio, host, entry.path, entry.linked.value(0));
        for (qsizetype l = 1; l < entry.linked.size(); ++l)
            requestFtpFile(true, host, entry.linked[l], QString());
    }
    if (m_folderCheck->next < count)
        m_source.Steps().post([this] { ftpRequestStep(); });
    else
        finishFolderCheck(audio);
}

void SourceFolderChecks::requestFtpFile(bool audio, const QString &host, const QString &path, const QString &linkedPath,
                                   qint32 storyReference)
{
    const cSourceText &text = config()->TextConfiguration();
    const cSourceAudio &sound = config()->AudioConfiguration();
    const bool audioLogin = audio && sound.AudioPath.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive)
                            && ftpHostAndFolder(sound.AudioPath).first == host;
    const auto remoteName = [&](const QString &remotePath) {
        return remotePath.startsWith(QLatin1Char('/')) ? host + remotePath : host + QLatin1Char('/') + remotePath;
    };
    const QString source = remoteName(path);
    const QString destination = m_downloads.DownloadDestinationFor(path);
    if (destination.isEmpty())
        return;
    const QString linkedSource = linkedPath.isEmpty() ? QString() : remoteName(linkedPath);
    const QString linkedDestination = linkedPath.isEmpty() ? QString() : m_downloads.DownloadDestinationFor(linkedPath);
    DownloadMessage message;
    message.Reference = audio ? QStringLiteral("FTPAUDIO") : QStringLiteral("FTPSTORY");
    message.Type = QStringLiteral("FTP");
    message.SourceFileName = source;
    message.DestinationFileName = destination;
    message.StoryReference = storyReference;
    message.LinkedSourceFileName = linkedSource;
    message.LinkedDestinationFileName = linkedDestination;
    message.Username = audioLogin ? sound.FTPUsername : text.FTPUsername;
    message.Password = audioLogin ? sound.FTPPassword : text.FTPPassword;
    message.PassiveMode = audioLogin ? sound.FTPPassiveMode : text.FTPPassiveMode;
    using Pair = DownloadMessage::Pair;
    QList<Pair> pairs{Pair::Reference, Pair::Type, Pair::SourceFileName, Pair::DestinationFileName};
    if (storyReference != 0)
        pairs.append(Pair::StoryReference);
    if (!linkedDestination.isEmpty())
        pairs.append({Pair::LinkedSourceFileName, Pair::LinkedDestinationFileName});
    pairs.append({Pair::Username, Pair::Password, Pair::PassiveMode});
    log((audio ? QStringLiteral("Requesting audio file via FTP from Pagewick ")
               : QStringLiteral("Requesting file via FTP from Pagewick "))
            + message.RequestText(pairs, false),
        dbmNormal);
    if (!linkedDestination.isEmpty())
        m_downloads.NoteDownloadRequest(linkedDestination, linkedSource);
    m_downloads.SendDownloadRequest(message.RequestText(pairs), destination, source);
}

bool SourceFolderChecks::CheckAudioFolder()
{
    const QString &address = config()->AudioConfiguration().AudioPath;
    return address.left(6).compare(QLatin1String("ftp://"), Qt::CaseInsensitive) == 0 ? checkFtpFolder(true)
                                                                                       : checkLocalAudioFolder();
}

void SourceFolderChecks::Stop()
{
    // The log's indentation closes what the check opened, as its own end would have.
    if (m_folderCheck) {
        if (m_folderCheck->audio)
            log(QStringLiteral("Finished ScanAudioFiles_Timer - stopped"), dbmNormal, qnOutdent);
        else
            log(QStringLiteral("Finished CheckStoryIndex_Timer - stopped"), dbmMax, qnOutdent);
    }
    m_folderCheck.reset();
}

bool SourceFolderChecks::TakeStoryRelist()
{
    return std::exchange(m_ftpStoryUnsettled, false);
}
