// The source window's polling timers: the story timer checks the index file, story folder or mailbox of
// the source on its interval, the audio timer its audio folder; the Tags of the two timers form one
// running marker, so a story check and an audio scan of one source never overlap.
#include "capture/config/cSourceConfig.h"
#include "capture/frame/frmMain.h"
#include "capture/sources/SourceAudioImport.h"
#include "capture/sources/cFTP.h"
#include "capture/sources/frmSource.h"
#include "capture/sources/uPop3.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/text/FileText.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QTextEdit>

namespace {

// Both handlers set their timer to this on every tick that gets past the unloading test, so the
// timers tick every two seconds while the configured interval is tested separately against a
// stamp. An interval of 5 seconds is therefore met at the third tick, after about 6.
constexpr int kTickMs = 2000;
// Bounds one FTP pass by scanned entries, not by requests: further linked files of an entry come
// on top of it.
constexpr qsizetype kMostFtpRequests = 500;

double stampNow()
{
    return double(QDateTime::currentSecsSinceEpoch());
}

// The interval is in seconds, like the stamp. A stamp of 0 means no check has been made yet, so
// the first one is due at once. With a stamp of 1000 and an interval of 60, a tick at 1059 is too
// early and one at 1060 is due.
bool waitedLongEnough(double stamp, qint32 interval)
{
    return stamp == 0 || stampNow() - stamp >= interval;
}

QString requestPair(const QString &message, const char *key, const QString &value)
{
    return GeneralFunctions::AddParameter(message, QLatin1String(key), value);
}

} // namespace

// Both Tags are written together, so either handler needs to read only its own timer's Tag to
// learn that the other is at work. A Tag that was never set reads as 0, which counts as not
// running.
void frmSource::setRunning(bool running)
{
    const QString marker = running ? QStringLiteral("1") : QStringLiteral("0");
    tmrCheckStoryIndex.setProperty("Tag", marker);
    tmrScanAudioFiles.setProperty("Tag", marker);
}

// The order matters: the interval is tested before anything is logged, so idle ticks leave no
// trace, and the marker is tested before it is set. The stamp is taken when the work ends, so the
// interval counts from the end of one check to the start of the next.
void frmSource::tmrCheckStoryIndex_Timer()
{
    if (m_main.bUnloading || !clsSourceConfig)
        return;
    tmrCheckStoryIndex.setInterval(kTickMs);
    cSourceText &text = clsSourceConfig->TextConfiguration();
    if (!waitedLongEnough(tLastStoryCheck, text.StoryCheckInterval))
        return;
    WriteSourceLog(QStringLiteral("Starting CheckStoryIndex_Timer"), dbmMax, qnIndent);
    // The folder loops call HandleEvents in mid-work, so a tick may arrive during a check. Leaving
    // here does not touch the stamp, so the check stays due and is tried again at the next tick.
    if (tmrCheckStoryIndex.property("Tag").toString().toInt() != 0) {
        WriteSourceLog(QStringLiteral("Finished - already running"), dbmMax, qnOutdent);
        return;
    }
    setRunning(true);
    switch (text.SourceType) {
    case 1:
        if (IsWebAddress(text.StoryIndexFilename)) {
            WriteSourceLog(QStringLiteral("Downloading Story Index File"), dbmMax);
            DownloadStoryIndexFile();
        } else {
            WriteSourceLog(QStringLiteral("Process Local Index File"), dbmMax);
            ProcessIndexFile(text.StoryIndexFilename);
        }
        break;
    case 2:
        checkStoryFolder();
        // On unloading the marker stays at 1 and the stamp is left alone; both handlers return at
        // their first test from then on.
        if (m_main.bUnloading)
            return;
        break;
    case 3:
        // A mailbox control that is still active is left alone for this round. The stamp moves all
        // the same, so the next attempt comes a full interval later, not at the next tick.
        if (ctlPop3->Activity() == 0) {
            WriteSourceLog(QStringLiteral("Checking Email Server ") + text.EMailServer, dbmMax);
            SetStatusBarText(QStringLiteral("Checking email..."));
            CheckMailbox();
        }
        break;
    default:
        break;
    }
    tLastStoryCheck = stampNow();
    setRunning(false);
    // Must follow setRunning(false), or the audio handler would see the marker and leave. With
    // stories and audio both taken from folders, the audio scan runs straight after the stories,
    // but still only if its own interval has passed.
    if (clsSourceConfig->AudioConfiguration().SourceType == 2 && text.SourceType == 2)
        tmrScanAudioFiles_Timer();
    WriteSourceLog(QStringLiteral("Finished CheckStoryIndex_Timer"), dbmMax, qnOutdent);
}

void frmSource::checkStoryFolder()
{
    SetStatusBarText(QStringLiteral("Scanning for story files..."));
    if (clsSourceConfig->TextConfiguration().StoryPath.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive))
        checkFtpFolder(false);
    else
        checkLocalStoryFolder();
    // The status bar is left untouched once the program is unloading.
    if (!m_main.bUnloading)
        SetStatusBarText(QString());
}

// Takes each story file from the folder through to its linked audio. A file that cannot be opened,
// or that yields no story, is neither entered in the processed list nor deleted.
void frmSource::checkLocalStoryFolder()
{
    cSourceText &text = clsSourceConfig->TextConfiguration();
    const QString folder = text.StoryPath;
    WriteSourceLog(QStringLiteral("Scanning Directory for files ") + folder, dbmMax);
    QStringList files;
    ScanDirectoryForStories(folder, files);
    SetStatusBarText(QStringLiteral("Processing new story files..."));
    lblTextCapture->setText(folder);
    for (const QString &path : files) {
        HandleEvents();
        // Tested again after every HandleEvents, because the program may have begun unloading or
        // the configuration may have gone meanwhile, and text refers into that configuration.
        if (m_main.bUnloading || !clsSourceConfig)
            return;
        // A file still being written is left for a later check.
        if (!audioImport().IsNoLongerBeingWritten(path))
            continue;
        const QString key = GetProcessedFileKey(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString storyText = platform::fromFileText(file.readAll());
        file.close();
        showRawStory(storyText);
        std::shared_ptr<cNewsStory> none;
        const std::shared_ptr<cNewsStory> story = ProcessStory(none, storyText, path, path);
        if (!story)
            continue;
        AddRecentStory(story.get());
        // Entered in the list before the file is removed, so the record does not depend on the
        // removal succeeding.
        text.AddStoryToProcessedList(key);
        if (text.DeleteAfterImport)
            QFile::remove(path);
        // Runs last and may find the story file already deleted; only its path is used, to derive
        // the audio file names.
        importLinkedAudio(*story, path);
    }
}

// Looks in the audio folder for files that share the story file's base name, imports each as a
// cart and attaches it to the story. Without a database the carts are still made, but nothing is
// attached or saved.
void frmSource::importLinkedAudio(cNewsStory &story, const QString &storyFile)
{
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    cSourceAudio &sound = clsSourceConfig->AudioConfiguration();
    // A story that already has audio items is left as it is, so nothing is added to audio it
    // brought with it.
    if (!clsSourceConfig->AutoAssignAudioToStories || text.StoryLinkedAudioExtensions.isEmpty()
        || (story.HDItems() && story.HDItems()->Count() > 0))
        return;
    cNewsDB *database = m_main.NewsDatabase();
    PlaySysAudio *playout = database ? database->PlayoutSysAudio() : nullptr;
    // Every extension is tried: a story with a WAVE and an MP3 file beside it gets both.
    for (const QString &extension : text.StoryLinkedAudioExtensions.split(QLatin1Char(','))) {
        // With an audio path of /audio, a base name of flood and the extensions "wav,mp3", this
        // tries /audio/flood.wav and then /audio/flood.mp3. The extensions are not trimmed, so the
        // setting needs them without spaces or leading dots.
        const QString candidate = sound.AudioPath + QLatin1Char('/') + FileFunctions::BaseNamePart(storyFile)
                                  + QLatin1Char('.') + extension;
        if (!FileFunctions::FileExists(candidate))
            continue;
        const QString key = GetProcessedFileKey(candidate);
        if (sound.AlreadyProcessedAudio(key))
            continue;
        // A result of 0 or less means there is no cart: the file is then not listed as processed,
        // not deleted and not attached.
        const qint32 cart = ProcessAudio(candidate, QString(), true, 0);
        if (cart <= 0)
            continue;
        AddRecentItem(nitAudio, 0, QDateTime::currentDateTime(), FileFunctions::BaseNamePart(candidate),
                      QString::number(cart), QString());
        sound.AddAudioToProcessedList(key);
        // The text configuration's delete setting governs audio files too.
        if (text.DeleteAfterImport)
            QFile::remove(candidate);
        if (const auto item = playout ? playout->GetMediaItem(QString::number(cart), PlaySysAudio::lkRead, false) : nullptr)
            story.HDItems()->Add(item, 1, 0, QString(), 0, true);
        // Saved inside the loop, once for each imported file, so audio already attached is kept if
        // a later extension brings nothing.
        if (database) {
            database->SaveStory(&story, true);
            database->AppendToLog(QStringLiteral("Added Cart ") + QString::number(cart) + QStringLiteral(" to Story ")
                                  + story.Title());
        }
    }
}

// Only lists the remote folder and asks for the files; the transfers themselves are requested
// through requestFtpFile after this connection has been closed. The flag selects the address,
// login and passive mode of the audio or the text configuration.
void frmSource::checkFtpFolder(bool audio)
{
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    const cSourceAudio &sound = clsSourceConfig->AudioConfiguration();
    const QString address = audio ? sound.AudioPath : text.StoryPath;
    const auto [host, folder] = ftpHostAndFolder(address);
    SetStatusBarText((audio ? QStringLiteral("Scanning (Audio) - '") : QStringLiteral("Scanning (Stories) - '")) + folder
                     + QStringLiteral("/'"));
    const QString &userName = audio ? sound.FTPUsername : text.FTPUsername;
    WriteSourceLog(QStringLiteral("Connecting to FTP site: ") + host + QLatin1Char(',') + userName, dbmNormal);
    if (m_main.bUnloading)
        return;
    WriteSourceLog(QStringLiteral("FTP Logging in"), dbmMax);
    QList<FtpScanEntry> files;
    // A failed connection leaves the file list empty, so the code below runs through without
    // making a request.
    if (!clsFTP->Connect(host, 21, userName, audio ? sound.FTPPassword : text.FTPPassword,
                         audio ? sound.FTPPassiveMode : text.FTPPassiveMode)) {
        WriteSourceLog(QStringLiteral("Couldn't connect to FTP Server ") + QString::number(clsFTP->LastError()), dbmMax);
    } else {
        QStringList folders;
        ScanFTPDirectoryForFiles(folder, audio ? 2 : 1, files, folders, true);
        WriteSourceLog(QStringLiteral("FTP Logging out"), dbmMax);
        clsFTP->Disconnect();
        if (m_main.bUnloading)
            return;
    }
    // With 730 files found, 500 are requested in this pass and the other 230 are not.
    const qsizetype count = qMin(kMostFtpRequests, files.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString progress = QStringLiteral("(%1 of %2)").arg(i + 1).arg(count);
        if (!audio) {
            WriteSourceLog(QStringLiteral("Requesting Files...") + progress, dbmMax);
            // Events are handled at entries 0, 20, 40 and so on, and in the story pass only.
            if (i % 20 == 0)
                HandleEvents();
        }
        SetStatusBarText((audio ? QStringLiteral("Requesting Audio Files...") : QStringLiteral("Requesting Story Files..."))
                         + progress);
        // value(0) gives an empty string when nothing is linked, which requestFtpFile takes as no
        // linked file. An entry with three linked files makes three requests: the story with the
        // first, then one for each of the other two.
        const FtpScanEntry &entry = files[i];
        // The first linked file travels with its story; each further one is a request of its own.
        requestFtpFile(audio, host, entry.path, entry.linked.value(0));
        for (qsizetype l = 1; l < entry.linked.size(); ++l)
            requestFtpFile(true, host, entry.linked[l], QString());
    }
}

void frmSource::requestFtpFile(bool audio, const QString &host, const QString &path, const QString &linkedPath)
{
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    const cSourceAudio &sound = clsSourceConfig->AudioConfiguration();
    // An audio file linked to a story may lie on the story server, where the audio login need not
    // apply. The audio login is used only if the audio path is itself an FTP address on this same
    // host; otherwise the text login is used.
    const bool audioLogin = audio && sound.AudioPath.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive)
                            && ftpHostAndFolder(sound.AudioPath).first == host;
    const auto remoteName = [&](const QString &remotePath) {
        // Puts exactly one slash between host and path when the path has none: "news/a.txt" and
        // "/news/a.txt" both become host/news/a.txt.
        return remotePath.startsWith(QLatin1Char('/')) ? host + remotePath : host + QLatin1Char('/') + remotePath;
    };
    const QString source = remoteName(path);
    const QString destination = downloadDestinationFor(path);
    // Without a local destination nothing is logged, noted or sent, and a linked file is dropped
    // along with it.
    if (destination.isEmpty())
        return;
    const QString linkedSource = linkedPath.isEmpty() ? QString() : remoteName(linkedPath);
    const QString linkedDestination = linkedPath.isEmpty() ? QString() : downloadDestinationFor(linkedPath);
    // Builds the same request twice, without the password for the log and with it for sending, so
    // the password stays out of the source log.
    const auto build = [&](bool withPassword) {
        QString request = QStringLiteral("GET");
        // Follows the kind of file, not the login: linked audio fetched with the text login is
        // still marked FTPAUDIO.
        request = requestPair(request, "Reference", audio ? QStringLiteral("FTPAUDIO") : QStringLiteral("FTPSTORY"));
        request = requestPair(request, "Type", QStringLiteral("FTP"));
        request = requestPair(request, "SourceFileName", source);
        request = requestPair(request, "DestinationFileName", destination);
        if (!linkedDestination.isEmpty()) {
            request = requestPair(request, "LinkedSourceFileName", linkedSource);
            request = requestPair(request, "LinkedDestinationFileName", linkedDestination);
        }
        request = requestPair(request, "Username", audioLogin ? sound.FTPUsername : text.FTPUsername);
        if (withPassword)
            request = requestPair(request, "Password", audioLogin ? sound.FTPPassword : text.FTPPassword);
        request = requestPair(request, "PassiveMode",
                       (audioLogin ? sound.FTPPassiveMode : text.FTPPassiveMode) ? QStringLiteral("1") : QStringLiteral("0"));
        return request;
    };
    WriteSourceLog((audio ? QStringLiteral("Requesting audio file via FTP from Pagewick ")
                          : QStringLiteral("Requesting file via FTP from Pagewick "))
                       + build(false),
                   dbmNormal);
    // sendDownloadRequest is told only the main file's destination and source, so the linked pair
    // is noted separately, before the request goes out.
    if (!linkedDestination.isEmpty())
        NoteDownloadRequest(linkedDestination, linkedSource);
    sendDownloadRequest(build(true), destination, source);
}

// Reached from its own timer and directly from the story check. A source type other than 2 scans
// nothing, but still moves the stamp and clears the status texts.
void frmSource::tmrScanAudioFiles_Timer()
{
    if (m_main.bUnloading || !clsSourceConfig)
        return;
    WriteSourceLog(QStringLiteral("Starting ScanAudioFiles_Timer"), dbmNormal, qnIndent);
    tmrScanAudioFiles.setInterval(kTickMs);
    if (tmrScanAudioFiles.property("Tag").toString().toInt() != 0) {
        WriteSourceLog(QStringLiteral("Exit ScanAudioFiles_Timer as already running"), dbmNormal, qnOutdent);
        return;
    }
    cSourceAudio &sound = clsSourceConfig->AudioConfiguration();
    if (!waitedLongEnough(tLastAudioCheck, sound.AudioCheckInterval)) {
        WriteSourceLog(QStringLiteral("Exit ScanAudioFiles_Timer as not waited long enough"), dbmNormal, qnOutdent);
        return;
    }
    setRunning(true);
    if (sound.SourceType == 2) {
        if (sound.AudioPath.left(6).compare(QLatin1String("ftp://"), Qt::CaseInsensitive) == 0) {
            checkFtpFolder(true);
            if (m_main.bUnloading)
                return;
        } else {
            lblAudioStatus->setText(QStringLiteral("Scanning..."));
            SetStatusBarText(QStringLiteral("Scanning for audio files..."));
            QStringList files;
            ScanDirectoryForAudio(sound.AudioPath, files);
            lblAudioStatus->setText(QStringLiteral("Processing..."));
            SetStatusBarText(QStringLiteral("Processing new audio files..."));
            for (const QString &path : files) {
                HandleEvents();
                if (m_main.bUnloading || !clsSourceConfig)
                    return;
                const QString key = GetProcessedFileKey(path);
                const qint32 cart = ProcessAudio(path, QString(), true, 0);
                // As with linked audio, a file that gives no cart is neither listed as processed
                // nor deleted.
                if (cart <= 0)
                    continue;
                const QString title = FileFunctions::BaseNamePart(path);
                AddRecentItem(nitAudio, 0, QDateTime::currentDateTime(), title, QString::number(cart), QString());
                // A missing database costs only the log entry; the file is still listed as
                // processed.
                if (cNewsDB *database = m_main.NewsDatabase())
                    database->AppendToLog(QStringLiteral("Saved Audio  ") + title + QStringLiteral(" to Cart")
                                          + QString::number(cart));
                sound.AddAudioToProcessedList(key);
                if (clsSourceConfig->TextConfiguration().DeleteAfterImport)
                    QFile::remove(path);
            }
        }
    }
    // Taken after the work, so a long scan does not use up the waiting time before the next one.
    tLastAudioCheck = stampNow();
    lblAudioStatus->setText(QString());
    SetStatusBarText(QString());
    setRunning(false);
    WriteSourceLog(QStringLiteral("Finished ScanAudioFiles_Timer"), dbmNormal, qnOutdent);
}
