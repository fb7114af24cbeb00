// A source's folder scans: the story and audio files of a local folder tree, or of a folder tree
// on an FTP server, that the source has not taken in yet, each known by its processed key.
#include "capture/config/cSourceConfig.h"
#include "capture/sources/cSourceRunner.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "shared/cFTP.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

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

bool cSourceRunner::skippedLinkOutside(const QFileInfo &entry, const QString &root, const QString &shownPath)
{
    if (!entry.isSymLink() || insideFolder(entry.canonicalFilePath(), root))
        return false;
    // Told once: the link is met again at every check.
    if (!m_skippedLinks.contains(shownPath)) {
        m_skippedLinks.insert(shownPath);
        WriteSourceLog(QStringLiteral("Skipped, a link that leads outside the folder: ") + shownPath, dbmNormal);
    }
    return true;
}

std::pair<QString, QString> cSourceRunner::ftpHostAndFolder(const QString &address)
{
    if (!address.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive))
        return {};
    const QString rest = address.mid(6);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    return {slash < 0 ? rest : rest.left(slash), slash < 0 ? QString() : rest.mid(slash)};
}

QString cSourceRunner::GetFileWriteTime(const QString &path)
{
    // UTC, so that a change of daylight saving time never makes an old file look new.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QDateTime written = QFileInfo(file).lastModified().toUTC();
    return written.isValid() ? written.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

QString cSourceRunner::GetProcessedFileKey(const QString &path)
{
    const QString time = GetFileWriteTime(path);
    return time.isEmpty() ? path : time + QLatin1Char('$') + path;
}

void cSourceRunner::ScanDirectoryForStories(const QString &folder, QStringList &files)
{
    QSet<QString> seen;
    scanLocalFolder(folder, false, files, seen);
}

void cSourceRunner::ScanDirectoryForAudio(const QString &folder, QStringList &files)
{
    QSet<QString> seen;
    scanLocalFolder(folder, true, files, seen);
}

void cSourceRunner::scanLocalFolder(const QString &folder, bool audio, QStringList &files, QSet<QString> &seen)
{
    if (folder.isEmpty() || !clsSourceConfig)
        return;
    // A folder reached again through a link is not walked twice, so links that lead back end the walk.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || seen.contains(canonical))
        return;
    seen.insert(canonical);
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    const cSourceAudio &sound = clsSourceConfig->AudioConfiguration();
    const QString what = audio ? QStringLiteral("ScanDirectoryForAudio ") : QStringLiteral("ScanDirectoryForStories ");
    WriteSourceLog(QStringLiteral("Starting ") + what + folder, dbmNormal, qnIndent);
    SetStatusBarText((audio ? QStringLiteral("Scanning (Audio) - '") : QStringLiteral("Scanning (Stories) - '"))
                     + shownBelow(audio ? sound.AudioPath : text.StoryPath, folder) + QLatin1Char('\''));
    const cTextFieldModifier &modifier = audio ? sound.ModAudioFileFilename : text.ModStoryFileFilename;
    const QString configured = audio ? sound.AudioPath : text.StoryPath;
    const QString root = QFileInfo(configured.isEmpty() ? folder : configured).canonicalFilePath();
    int added = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                             QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (programClosing())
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
    WriteSourceLog(QStringLiteral("Finished ") + what + folder + QStringLiteral(" - Added ") + QString::number(added)
                       + QStringLiteral(" item(s)"),
                   dbmNormal, qnOutdent);
}

bool cSourceRunner::remoteFileSettled(bool audio, const QString &path, const FtpFindData &entry)
{
    RemoteFileSightings &sightings = audio ? m_ftpAudioSightings : m_ftpStorySightings;
    if (sightings.isSettled(path, entry.nFileSize, entry.ftLastWriteTime, audio ? m_ftpAudioScans : m_ftpStoryScans))
        return true;
    WriteSourceLog(QStringLiteral("Left for a later check, until two listings agree on its size and time: ") + path,
                   dbmMax);
    if (!audio)
        m_ftpStoryUnsettled = true;
    return false;
}

void cSourceRunner::ScanFTPDirectoryForFiles(const QString &remoteFolder, qint32 scanType, QList<FtpScanEntry> &files,
                                             QStringList &folders, bool walk)
{
    if (!clsSourceConfig)
        return;
    WriteSourceLog(QStringLiteral("Starting ScanFTPDirectoryForFiles ") + remoteFolder, dbmNormal, qnIndent);
    if (walk && scanType == 1)
        ++m_ftpStoryScans;
    if (walk && scanType == 2)
        ++m_ftpAudioScans;
    WriteSourceLog(QStringLiteral("Retrieving Directory listing for '") + remoteFolder + QLatin1Char('\''), dbmNormal);
    if (clsFTP->List(remoteFolder)) {
        QList<FtpFindData> listing;
        for (qint32 i = 0; i < clsFTP->ListCount(); ++i)
            listing << clsFTP->ListItem(i);
        scanFtpListing(remoteFolder, scanType, listing, files, folders);
    }
    if (walk)
        walkFtpFolders(remoteFolder, scanType, files, folders);
    WriteSourceLog(QStringLiteral("Finished ScanFTPDirectoryForFiles"), dbmNormal, qnOutdent);
}

void cSourceRunner::scanFtpListing(const QString &remoteFolder, qint32 scanType, const QList<FtpFindData> &listing,
                                   QList<FtpScanEntry> &files, QStringList &folders)
{
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    const cSourceAudio &sound = clsSourceConfig->AudioConfiguration();
    const FtpFileNames names(scanType == 1 ? text.ModStoryFileFilename : sound.ModAudioFileFilename,
                             clsSourceConfig->AutoAssignAudioToStories ? text.StoryLinkedAudioExtensions : QString(),
                             listing);
    const qsizetype count = listing.size();
    for (qsizetype i = 0; i < count; ++i) {
        const FtpFindData &entry = listing[i];
        if (scanType == 1)
            SetStatusBarText(QStringLiteral("Scanning (Stories) - '%1/' (%2 of %3)").arg(remoteFolder).arg(i).arg(count));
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

bool cSourceRunner::askLinkedAudioAgain(const FtpFindData &entry, const QString &path, QList<FtpScanEntry> &files)
{
    if (m_setAside.LinkedAudioRetries().isEmpty())
        return false;
    // Linked audio whose import failed beside its filed story (which may have left the server since) is
    // asked for again, alone, until it is in a cart or set aside.
    const QString audioKey = ftpProcessedKey(entry, path);
    const auto retry = m_setAside.LinkedAudioRetries().constFind(audioKey);
    if (retry == m_setAside.LinkedAudioRetries().cend())
        return false;
    if (!clsSourceConfig->AudioConfiguration().AlreadyProcessedAudio(audioKey) && !m_setAside.List().Contains(audioKey)) {
        WriteDebugLog(QStringLiteral("Requesting again: ") + audioKey, dbmMax);
        files << FtpScanEntry{path, {}, retry.value()};
    }
    return true;
}

bool cSourceRunner::addLinkedAudio(const QString &remoteFolder, const QList<FtpFindData> &listing, const QString &name,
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
            if (clsSourceConfig->AudioConfiguration().AlreadyProcessedAudio(otherKey) || m_setAside.List().Contains(otherKey))
                continue;
            WriteDebugLog(QStringLiteral("Requesting: ") + otherKey, dbmMax);
            settled = remoteFileSettled(false, otherPath, other) && settled;
            story.linked << otherPath;
        }
    }
    return settled;
}

void cSourceRunner::walkFtpFolders(const QString &remoteFolder, qint32 scanType, QList<FtpScanEntry> &files,
                                   QStringList &folders)
{
    // Every folder once, and no more than MostFtpFolders of them: a server whose folders lead back to
    // their parents cannot keep the walk going for ever.
    QSet<QString> listed{remoteFolder};
    qsizetype next = 0;
    for (; next < folders.size() && listed.size() < MostFtpFolders; ++next) {
        if (listed.contains(folders[next]))
            continue;
        listed.insert(folders[next]);
        ScanFTPDirectoryForFiles(folders[next], scanType, files, folders, false);
    }
    if (next < folders.size())
        WriteSourceLog(QStringLiteral("Stopped the folder walk after ") + QString::number(listed.size())
                           + QStringLiteral(" folders"),
                       dbmNormal);
    // Files no longer listed start afresh when they come back.
    if (scanType == 1)
        m_ftpStorySightings.dropUnseen(m_ftpStoryScans);
    else if (scanType == 2)
        m_ftpAudioSightings.dropUnseen(m_ftpAudioScans);
}

std::optional<cSourceRunner::FtpDeletion> cSourceRunner::ftpDeletionOf(const QString &FileName) const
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
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    const cSourceAudio &audio = clsSourceConfig->AudioConfiguration();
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

void cSourceRunner::DeleteFTPSourceFile(const QString &FileName)
{
    if (FileName.isEmpty() || !clsSourceConfig)
        return;
    const std::optional<FtpDeletion> deletion = ftpDeletionOf(FileName);
    if (!deletion) {
        WriteSourceLog(QStringLiteral("Not deleting ") + FileName + QStringLiteral(" - not a file of this source's FTP folders"),
                       dbmNormal);
        return;
    }
    SetStatusBarText(QStringLiteral("Deleting source file - '") + FileFunctions::FileNamePart(FileName) + QLatin1Char('\''));
    WriteSourceLog(QStringLiteral("Connecting to FTP site: ") + deletion->server + QLatin1Char(',') + deletion->userName,
                   dbmNormal);
    if (programClosing())
        return;
    WriteSourceLog(QStringLiteral("FTP Logging in"), dbmMax);
    if (!clsFTP->Connect(deletion->server, 21, deletion->userName, deletion->password, deletion->passive)) {
        WriteSourceLog(QStringLiteral("Couldn't connect to FTP Server ") + QString::number(clsFTP->LastError()), dbmMax);
        SetStatusBarText(QString());
        return;
    }
    if (!clsFTP->DeleteFile(deletion->remotePath))
        WriteSourceLog(QStringLiteral("Couldn't delete from FTP Server ") + QString::number(clsFTP->LastError()), dbmMax);
    WriteSourceLog(QStringLiteral("FTP Logging out"), dbmMax);
    clsFTP->Disconnect();
    if (programClosing())
        return;
    SetStatusBarText(QString());
}
