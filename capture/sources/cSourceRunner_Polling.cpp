// A source's polling timers: the story timer checks the index file, story folder or mailbox of
// the source on its interval, the audio timer its audio folder; the Tags of the two timers form one
// running marker, so a story check and an audio scan of one source never overlap.
#include "capture/config/cSourceConfig.h"
#include "capture/frame/CapturedFileLook.h"
#include "capture/sources/FiledStoryLookup.h"
#include "capture/sources/ProcessingStep.h"
#include "capture/sources/cSourceRunner.h"
#include "capture/sources/StoryFileContent.h"
#include "capture/sources/mail/SourceMailbox.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "shared/DownloadMessage.h"
#include "shared/cFTP.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

constexpr qsizetype kMostFtpRequests = 500;
constexpr qsizetype kFtpRequestsPerStep = 20;
// How soon a remote folder is listed again when its listing showed a file for the first time: a second
// listing that agrees on its size and time lets it be fetched, and a new source's first stories are not
// kept waiting a whole check interval.
constexpr qint32 kRemoteRelistSeconds = 5;
// How long one step of a folder check goes on taking files before it yields to the event loop.
constexpr qint64 kStepSliceMs = 20;

double stampNow()
{
    return double(QDateTime::currentSecsSinceEpoch());
}

bool waitedLongEnough(double stamp, qint32 interval)
{
    return stamp == 0 || stampNow() - stamp >= interval;
}

} // namespace

void cSourceRunner::setRunning(bool running)
{
    const QString marker = running ? QStringLiteral("1") : QStringLiteral("0");
    tmrCheckStoryIndex.setProperty("Tag", marker);
    tmrScanAudioFiles.setProperty("Tag", marker);
}

void cSourceRunner::tmrCheckStoryIndex_Timer()
{
    if (programClosing() || !clsSourceConfig || m_closed)
        return;
    tmrCheckStoryIndex.setInterval(m_tickMs);
    // Read afresh at each step: new settings may replace the configuration between two steps.
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    if (!waitedLongEnough(tLastStoryCheck, text.StoryCheckInterval))
        return;
    WriteSourceLog(QStringLiteral("Starting CheckStoryIndex_Timer"), dbmMax, qnIndent);
    if (tmrCheckStoryIndex.property("Tag").toString().toInt() != 0) {
        WriteSourceLog(QStringLiteral("Finished - already running"), dbmMax, qnOutdent);
        return;
    }
    setRunning(true);
    const ProcessingStep busy(*this);
    if (startStoryCheck(text))
        finishStoryCheck();
}

bool cSourceRunner::startStoryCheck(const cSourceText &text)
{
    switch (text.SourceType) {
    case 1:
        if (SourceIndex::IsWebAddress(text.StoryIndexFilename)) {
            WriteSourceLog(QStringLiteral("Downloading Story Index File"), dbmMax);
            m_index.DownloadStoryIndexFile();
            return true;
        }
        WriteSourceLog(QStringLiteral("Process Local Index File"), dbmMax);
        return m_index.CheckLocalIndex(text.StoryIndexFilename);
    case 2:
        return checkStoryFolder() && !programClosing();
    case 3:
        if (m_mailbox->Busy())
            return true;
        WriteSourceLog(QStringLiteral("Checking Email Server ") + text.EMailServer, dbmMax);
        return m_mailbox->CheckForStoryCheck(m_steps.generation());
    default:
        return true;
    }
}

void cSourceRunner::mailCheckOver(quint64 generation)
{
    // A story check ended by a close or new settings is over already.
    if (generation != m_steps.generation() || m_closed || programClosing() || !clsSourceConfig)
        return;
    finishStoryCheck();
}

void cSourceRunner::StampChecks(bool audioToo)
{
    tLastStoryCheck = double(QDateTime::currentSecsSinceEpoch());
    if (audioToo)
        tLastAudioCheck = tLastStoryCheck;
}

void cSourceRunner::finishStoryCheck()
{
    tLastStoryCheck = stampNow();
    if (std::exchange(m_ftpStoryUnsettled, false) && clsSourceConfig)
        tLastStoryCheck -= std::max(0, clsSourceConfig->TextConfiguration().StoryCheckInterval - kRemoteRelistSeconds);
    setRunning(false);
    if (clsSourceConfig && clsSourceConfig->AudioConfiguration().SourceType == 2
        && clsSourceConfig->TextConfiguration().SourceType == 2)
        tmrScanAudioFiles_Timer();
    WriteSourceLog(QStringLiteral("Finished CheckStoryIndex_Timer"), dbmMax, qnOutdent);
}

bool cSourceRunner::checkStoryFolder()
{
    SetStatusBarText(QStringLiteral("Scanning for story files..."));
    const bool finished = clsSourceConfig->TextConfiguration().StoryPath.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive)
                              ? checkFtpFolder(false)
                              : checkLocalStoryFolder();
    if (finished && !programClosing())
        SetStatusBarText(QString());
    return finished;
}

bool cSourceRunner::checkLocalStoryFolder()
{
    const QString folder = clsSourceConfig->TextConfiguration().StoryPath;
    WriteSourceLog(QStringLiteral("Scanning Directory for files ") + folder, dbmMax);
    ++m_localStoryChecks;
    QStringList files;
    ScanDirectoryForStories(folder, files);
    if (programClosing())
        return true;
    SetStatusBarText(QStringLiteral("Processing new story files..."));
    SetTextCaption(folder);
    return startFolderSteps(false, files);
}

bool cSourceRunner::checkLocalAudioFolder()
{
    const QString folder = clsSourceConfig->AudioConfiguration().AudioPath;
    emit audioStatusChanged(QStringLiteral("Scanning..."));
    SetStatusBarText(QStringLiteral("Scanning for audio files..."));
    QStringList files;
    ScanDirectoryForAudio(folder, files);
    if (programClosing())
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
    SetStatusBarText(QStringLiteral("Processing new audio files..."));
    return startFolderSteps(true, files);
}

QStringList cSourceRunner::linkedAudioCandidates(const QString &storyFile) const
{
    QStringList candidates;
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    if (!clsSourceConfig->AutoAssignAudioToStories || text.StoryLinkedAudioExtensions.isEmpty())
        return candidates;
    const QString folder = clsSourceConfig->AudioConfiguration().AudioPath;
    for (const QString &extension : text.StoryLinkedAudioExtensions.split(QLatin1Char(',')))
        candidates << folder + QLatin1Char('/') + FileFunctions::BaseNamePart(storyFile) + QLatin1Char('.') + extension;
    return candidates;
}

bool cSourceRunner::linkedAudioOfAStory(const QString &path) const
{
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    return clsSourceConfig->AutoAssignAudioToStories && text.IsAllowedAudioExtension(FileFunctions::FileExtension(path))
           && QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath()
                  == QFileInfo(clsSourceConfig->AudioConfiguration().AudioPath).canonicalFilePath();
}

bool cSourceRunner::startFolderSteps(bool audio, const QStringList &files)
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
    m_steps.post([this] { folderStep(); }, m_settleMs);
    return false;
}

bool cSourceRunner::settled(const QString &path) const
{
    const auto first = m_folderCheck->firstSizes.constFind(path);
    if (first == m_folderCheck->firstSizes.cend())
        return false;
    const CapturedFileLook look = LookAtCapturedFile(path);
    return look.locked && look.size == first.value();
}

bool cSourceRunner::folderCheckGoesOn()
{
    if (!m_folderCheck || m_closed)
        return false;
    if (programClosing() || !clsSourceConfig) {
        // The program is closing: the markers stay as they are, as after a scan's early end.
        m_folderCheck.reset();
        return false;
    }
    return true;
}

void cSourceRunner::folderStep()
{
    if (!folderCheckGoesOn())
        return;
    const quint64 generation = m_steps.generation();
    const ProcessingStep busy(*this);
    const bool audio = m_folderCheck->audio;
    // File after file for a slice of time, then the event loop gets its turn (a close, a removal or new
    // settings come in there, between two files): a backlog costs the window one layout and paint a
    // slice, not one a file.
    QElapsedTimer slice;
    slice.start();
    while (m_folderCheck->next < m_folderCheck->files.size()) {
        const QString path = m_folderCheck->files.at(m_folderCheck->next++);
        if (audio)
            takeAudioFile(path);
        else
            takeStoryFile(path);
        // A file's step may have ended the check (new settings, a close): nothing more of it then.
        if (generation != m_steps.generation() || !m_folderCheck)
            return;
        if (slice.elapsed() >= kStepSliceMs || programClosing() || !clsSourceConfig || m_closed)
            break;
    }
    if (m_folderCheck->next < m_folderCheck->files.size())
        m_steps.post([this] { folderStep(); });
    else
        finishFolderCheck(audio);
}

void cSourceRunner::finishFolderCheck(bool audio)
{
    m_folderCheck.reset();
    if (audio) {
        finishAudioScan();
        return;
    }
    if (programClosing())
        return;
    SetStatusBarText(QString());
    finishStoryCheck();
}

void cSourceRunner::takeStoryFile(const QString &path)
{
    // A file still being written is left for a later check.
    if (!settled(path)) {
        WriteSourceLog(QStringLiteral("Left for a later check, still being written: ") + path, dbmMax);
        return;
    }
    const QString key = GetProcessedFileKey(path);
    // Filed already when the program stopped between the story's save and the note of its key: only
    // noted now. A database that cannot be asked files nothing; the file waits for a later check.
    cNewsDB *database = newsDatabase();
    const FiledStory earlier = database ? LookUpFiledStory(*database, clsSourceConfig->SourceDBReference, path,
                                                           QFileInfo(path).lastModified())
                                        : FiledStory::Unknown;
    if (earlier == FiledStory::Unknown) {
        WriteSourceLog(QStringLiteral("Left for a later check, the News Database could not be asked: ") + path, dbmMax);
        return;
    }
    if (earlier == FiledStory::Filed) {
        WriteSourceLog(QStringLiteral("Story filed before, now noted as processed: ") + path, dbmNormal);
        cSourceText &text = clsSourceConfig->TextConfiguration();
        text.AddStoryToProcessedList(key);
        if (text.DeleteAfterImport)
            QFile::remove(path);
        return;
    }
    const StoryFile file = ReadStoryFile(path);
    if (!file.read)
        return;
    if (!file.notText.isEmpty()) {
        m_setAside.NotText(key, path, file.notText, linkedAudioOfAStory(path) ? QString() : path);
        return;
    }
    std::shared_ptr<cNewsStory> story;
    const StoryOutcome outcome = ProcessStory(story, file.text, path, path);
    if (!clsSourceConfig)
        return;
    if (!outcome) {
        // A file that made no story stays in the folder (it may yet be mended); one that fails the same
        // way at three checks running is set aside. A refusal of the database is no fault of the file.
        m_setAside.Failing(key, path, path, m_localStoryChecks, outcome.textRefusal());
        return;
    }
    m_setAside.List().forget(key);
    AddRecentStory(story.get());
    cSourceText &text = clsSourceConfig->TextConfiguration();
    text.AddStoryToProcessedList(key);
    if (text.DeleteAfterImport)
        QFile::remove(path);
    importLinkedAudio(*story, path);
}

void cSourceRunner::takeAudioFile(const QString &path)
{
    if (!settled(path)) {
        WriteSourceLog(QStringLiteral("Left for a later scan, still being written: ") + path, dbmMax);
        return;
    }
    const QString key = GetProcessedFileKey(path);
    const qint32 cart = ProcessAudio(path, QString(), true, 0);
    if (cart <= 0 || !clsSourceConfig)
        return;
    const QString title = FileFunctions::BaseNamePart(path);
    AddRecentItem(nitAudio, 0, QDateTime::currentDateTime(), title, QString::number(cart), QString());
    if (cNewsDB *database = newsDatabase())
        database->AppendToLog(QStringLiteral("Saved Audio  ") + title + QStringLiteral(" to Cart") + QString::number(cart));
    clsSourceConfig->AudioConfiguration().AddAudioToProcessedList(key);
    if (clsSourceConfig->TextConfiguration().DeleteAfterImport)
        QFile::remove(path);
}

void cSourceRunner::stopSteps()
{
    m_steps.stop();
    m_spoolSteps.stop();
    // A drain's step that is running ends the drain itself.
    if (!m_spoolSteps.isRunning())
        m_spoolNames.clear();
    if (m_folderCheck || m_index.Scanning()) {
        WriteSourceLog(QStringLiteral("The check in progress ends here; the files not taken yet wait for the next check"),
                       dbmNormal);
        setRunning(false);
    }
    // The log's indentation closes what the check opened, as its own end would have.
    m_index.Stop();
    if (m_folderCheck) {
        if (m_folderCheck->audio)
            WriteSourceLog(QStringLiteral("Finished ScanAudioFiles_Timer - stopped"), dbmNormal, qnOutdent);
        else
            WriteSourceLog(QStringLiteral("Finished CheckStoryIndex_Timer - stopped"), dbmMax, qnOutdent);
    }
    m_folderCheck.reset();
    if (m_mailbox->Stop()) {
        setRunning(false);
        WriteSourceLog(QStringLiteral("Finished CheckStoryIndex_Timer - stopped"), dbmMax, qnOutdent);
    }
}

void cSourceRunner::importLinkedAudio(cNewsStory &story, const QString &storyFile)
{
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    cSourceAudio &sound = clsSourceConfig->AudioConfiguration();
    if (!clsSourceConfig->AutoAssignAudioToStories || text.StoryLinkedAudioExtensions.isEmpty()
        || (story.HDItems() && story.HDItems()->Count() > 0))
        return;
    cNewsDB *database = newsDatabase();
    PlaySysAudio *playout = database ? database->PlayoutSysAudio() : nullptr;
    // Every extension is tried: a story with a WAVE and an MP3 file beside it gets both.
    for (const QString &extension : text.StoryLinkedAudioExtensions.split(QLatin1Char(','))) {
        const QString candidate = sound.AudioPath + QLatin1Char('/') + FileFunctions::BaseNamePart(storyFile)
                                  + QLatin1Char('.') + extension;
        if (!FileFunctions::FileExists(candidate)
            || skippedLinkOutside(QFileInfo(candidate), QFileInfo(sound.AudioPath).canonicalFilePath(), candidate))
            continue;
        const QString key = GetProcessedFileKey(candidate);
        if (sound.AlreadyProcessedAudio(key))
            continue;
        if (!settled(candidate)) {
            WriteSourceLog(QStringLiteral("Left for a later scan, still being written: ") + candidate, dbmMax);
            continue;
        }
        const qint32 cart = ProcessAudio(candidate, QString(), true, 0);
        if (cart <= 0)
            continue;
        AddRecentItem(nitAudio, 0, QDateTime::currentDateTime(), FileFunctions::BaseNamePart(candidate),
                      QString::number(cart), QString());
        sound.AddAudioToProcessedList(key);
        if (text.DeleteAfterImport)
            QFile::remove(candidate);
        if (const auto item = playout ? playout->GetMediaItem(QString::number(cart), PlaySysAudio::lkRead, false) : nullptr)
            story.HDItems()->Add(item, 1, 0, QString(), 0, true);
        if (database) {
            database->SaveStory(&story, true);
            database->AppendToLog(QStringLiteral("Added Cart ") + QString::number(cart) + QStringLiteral(" to Story ")
                                  + story.Title());
        }
    }
}

bool cSourceRunner::checkFtpFolder(bool audio)
{
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    const cSourceAudio &sound = clsSourceConfig->AudioConfiguration();
    const QString address = audio ? sound.AudioPath : text.StoryPath;
    const auto [host, folder] = ftpHostAndFolder(address);
    SetStatusBarText((audio ? QStringLiteral("Scanning (Audio) - '") : QStringLiteral("Scanning (Stories) - '")) + folder
                     + QStringLiteral("/'"));
    const QString &userName = audio ? sound.FTPUsername : text.FTPUsername;
    WriteSourceLog(QStringLiteral("Connecting to FTP site: ") + host + QLatin1Char(',') + userName, dbmNormal);
    if (programClosing())
        return true;
    WriteSourceLog(QStringLiteral("FTP Logging in"), dbmMax);
    FolderCheck check;
    check.audio = audio;
    check.host = host;
    if (!clsFTP->Connect(host, 21, userName, audio ? sound.FTPPassword : text.FTPPassword,
                         audio ? sound.FTPPassiveMode : text.FTPPassiveMode)) {
        WriteSourceLog(QStringLiteral("Couldn't connect to FTP Server ") + QString::number(clsFTP->LastError()), dbmMax);
    } else {
        QStringList folders;
        ScanFTPDirectoryForFiles(folder, audio ? 2 : 1, check.remote, folders, true);
        WriteSourceLog(QStringLiteral("FTP Logging out"), dbmMax);
        clsFTP->Disconnect();
        if (programClosing())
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

void cSourceRunner::ftpRequestStep()
{
    if (!folderCheckGoesOn())
        return;
    const ProcessingStep busy(*this);
    const bool audio = m_folderCheck->audio;
    const QString host = m_folderCheck->host;
    const qsizetype count = m_folderCheck->remote.size();
    for (qsizetype done = 0; done < kFtpRequestsPerStep && m_folderCheck->next < count; ++done) {
        const qsizetype i = m_folderCheck->next++;
        const QString progress = QStringLiteral("(%1 of %2)").arg(i + 1).arg(count);
        if (!audio)
            WriteSourceLog(QStringLiteral("Requesting Files...") + progress, dbmMax);
        SetStatusBarText((audio ? QStringLiteral("Requesting Audio Files...") : QStringLiteral("Requesting Story Files..."))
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
        m_steps.post([this] { ftpRequestStep(); });
    else
        finishFolderCheck(audio);
}

void cSourceRunner::requestFtpFile(bool audio, const QString &host, const QString &path, const QString &linkedPath,
                                   qint32 storyReference)
{
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    const cSourceAudio &sound = clsSourceConfig->AudioConfiguration();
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
    WriteSourceLog((audio ? QStringLiteral("Requesting audio file via FTP from Pagewick ")
                          : QStringLiteral("Requesting file via FTP from Pagewick "))
                       + message.RequestText(pairs, false),
                   dbmNormal);
    if (!linkedDestination.isEmpty())
        NoteDownloadRequest(linkedDestination, linkedSource);
    m_downloads.SendDownloadRequest(message.RequestText(pairs), destination, source);
}

void cSourceRunner::tmrScanAudioFiles_Timer()
{
    if (programClosing() || !clsSourceConfig || m_closed)
        return;
    WriteSourceLog(QStringLiteral("Starting ScanAudioFiles_Timer"), dbmNormal, qnIndent);
    tmrScanAudioFiles.setInterval(m_tickMs);
    if (tmrScanAudioFiles.property("Tag").toString().toInt() != 0) {
        WriteSourceLog(QStringLiteral("Exit ScanAudioFiles_Timer as already running"), dbmNormal, qnOutdent);
        return;
    }
    const cSourceAudio &sound = clsSourceConfig->AudioConfiguration();
    if (!waitedLongEnough(tLastAudioCheck, sound.AudioCheckInterval)) {
        WriteSourceLog(QStringLiteral("Exit ScanAudioFiles_Timer as not waited long enough"), dbmNormal, qnOutdent);
        return;
    }
    setRunning(true);
    const ProcessingStep busy(*this);
    bool finished = true;
    if (sound.SourceType == 2) {
        finished = sound.AudioPath.left(6).compare(QLatin1String("ftp://"), Qt::CaseInsensitive) == 0 ? checkFtpFolder(true)
                                                                                                      : checkLocalAudioFolder();
        if (programClosing())
            return;
    }
    if (finished)
        finishAudioScan();
}

void cSourceRunner::finishAudioScan()
{
    tLastAudioCheck = stampNow();
    emit audioStatusChanged(QString());
    SetStatusBarText(QString());
    setRunning(false);
    WriteSourceLog(QStringLiteral("Finished ScanAudioFiles_Timer"), dbmNormal, qnOutdent);
}
