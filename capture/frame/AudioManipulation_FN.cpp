/*
 * Lets a user edit a media item in the external audio editor, import a file into one, or pick one
 * in the media browser, and holds the process functions that the editing needs. Editing runs on
 * its own: EditAudioExternally checks the right and the program, starts it through StartProcess
 * and returns, and the result arrives later in a callback from the event loop. Importing and
 * browsing finish before they return. The playout engine, user directory and profile are fetched
 * through Tool() when needed, and the pointers among them are tested for null before use.
 */
#include "capture/frame/AudioManipulation_FN.h"

#include "audio/MultimediaAPI.h"
#include "capture/frame/Vuver45_Common.h"
#include "capture/frame/frmMediaBrowser.h"
#include "capture/frame/uMediaBrowser.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/CommonHelpers.h"
#include "common/ScopedCursor.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/directory/qnDirectory.h"
#include "platform/playout/IAudioCallback.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/prompt/iPrompter.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

using platform::Hive;
using platform::PromptAnswer;
using platform::PromptDefault;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::Registry;

namespace {

const QString kEditorKey = QStringLiteral("Software\\Corvane\\Tools\\Zephra v4.5\\GlivexEdit5");
const QString kAudioSettingsKey = QStringLiteral("SOFTWARE\\Quensor\\AudioSettings");
// The same name serves as registry value and as user preference, so the folder is kept in both
// places.
const QString kImportFolderValue = QStringLiteral("ImportAudioWizardPath");
// How long a wait of "until idle" lasts at most: the process functions' wait time.
constexpr int kProcessWaitMs = 10000;

// Captions and patterns alternate, separated by '|'. The filter only narrows what the dialog
// shows; ImportFileToMediaId checks the chosen file itself, so a file picked under "All files" can
// still be refused.
const QString kImportFilter = QStringLiteral(
    "All Audio Files (*.ogg;*.mp2;*.mp3;*.wav;*.3g*;*.aac;*.adts;*.m4a;*.mp4)|*.ogg;*.mp2;*.mp3;*.wav;*.3g*;*.aac;*.adts;*.m4a;*.mp4"
    "|Transport Files (*.zip)|*.zip"
    "|Importable Files (*.3g*;*.aac;*.adts;*.m4a;*.mp4)|*.3g*;*.aac;*.adts;*.m4a;*.mp4"
    "|AAC Files (*.aac;*.adts)|*.aac;*.adts"
    "|Ogg/Vorbis Files (*.ogg)|*.ogg"
    "|MPEG 2 Files (*.mp2)|*.mp2"
    "|mp3 Files (*.mp3)|*.mp3"
    "|mp4 Files (*.m4a;*.mp4)|*.m4a;*.mp4"
    "|Microsoft WAV Files (*.wav)|*.wav"
    "|All files (*.*)|*.*");

void logDetail(const QString &text)
{
    WriteDebugLog(text, dbmMax);
}

// A program started with this one's output channels, or null (logged) when it could not be.
std::unique_ptr<QProcess> startForwarded(const QString &path, const QStringList &arguments)
{
    // Forwarding passes the output straight to this program's own channels, so none of it collects
    // in buffers that no code here reads.
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(path, arguments);
    // Waiting for the start lets the callers report a failure at once and read a valid process id
    // straight afterwards.
    if (!process->waitForStarted(kProcessWaitMs)) {
        logDetail("The program '" + path + "' could not be started: " + process->errorString());
        return nullptr;
    }
    return process;
}

// Null without a user directory or without a current user; callers have to test for it.
std::shared_ptr<DirectoryUser> currentUser()
{
    return Tool().UserDirectory ? Tool().UserDirectory->CurrentUser() : nullptr;
}

// The user's preference wins, and the registry value is handed over as its default. Without a
// current user the registry value is used directly.
QString lastImportFolder()
{
    const QString stored = Registry::readText(Hive::User, kAudioSettingsKey, kImportFolderValue);
    if (std::shared_ptr<DirectoryUser> user = currentUser())
        return user->Preferences().Preference(kImportFolderValue, stored);
    return stored;
}

// Writes both places, so that the folder is also found when no directory user is available.
void rememberImportFolder(const QString &folder)
{
    Registry::writeText(Hive::User, kAudioSettingsKey, kImportFolderValue, folder);
    if (std::shared_ptr<DirectoryUser> user = currentUser())
        user->Preferences().WritePreference(kImportFolderValue, folder, QString());
}

} // namespace

// Judges by the name alone and does not open the file: "Jingle.MP3" gives 4. The extensions listed
// here are decided before the Media Foundation test, and whatever matches nothing gives 1.
// ImportFileToMediaId relies on 2 standing for wav and for nothing else.
qint32 GetAudioFileType(const QString &FileName)
{
    const QString extension = FileFunctions::FileExtension(FileName).toLower();
    if (extension == QLatin1String("wav"))
        return 2;
    if (extension == QLatin1String("mp3"))
        return 4;
    if (extension == QLatin1String("ogg"))
        return 8;
    if (extension == QLatin1String("wma"))
        return 16;
    if (extension == QLatin1String("mp2"))
        return 32;
    if (IsMediaFoundationFile(FileName))
        return 32768;
    return 1;
}

// Without a current user the answer is False and no message appears, even with ShowMessage set;
// the message is shown only when a known user lacks the right.
bool CanEditMediaItem(qint32 mediaId, bool ShowMessage)
{
    const std::shared_ptr<DirectoryUser> user = currentUser();
    if (!user)
        return false;
    if (user->CanEditMedia(mediaId))
        return true;
    if (ShowMessage)
        platform::Prompter().show("You are not allowed to edit Media ID " + QString::number(mediaId),
                                  PromptButtons::Ok, PromptIcon::Exclamation);
    return false;
}

// The registry entry takes precedence over the folder below this program. Whether the file exists
// is not checked here; EditAudioExternally does that.
QString AudioEditorPath()
{
    QString folder = Registry::readText(Hive::Machine, kEditorKey, QStringLiteral("AppLocation"));
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/Tools/GlivexEdit5");
    return folder + QStringLiteral("/ZephraGlivexEdit5");
}

// Each option is one list element, so a profile or database name with spaces reaches the editor in
// one piece without added quotes.
QStringList AudioEditorArguments(qint32 mediaId)
{
    QString database;
    if (PlaySysGeneral *general = Tool().PlayoutGeneral.get()) {
        // The location entry comes first, and the database name is used only when that entry is
        // empty. Without a playout object the option is still passed, with nothing after the
        // equals sign.
        database = general->GetLocation(10);
        if (database.isEmpty())
            database = general->DatabaseName();
    }
    // The station number is program-wide and nothing in this program sets it.
    const qint32 stationId = 0;
    // The editor checks that it was started by a program of the suite; each start carries a new value.
    const QString validation = GeneralFunctions::NewGuidText(false);
    return {QStringLiteral("/profile=") + Tool().ProfileName, QStringLiteral("/database=") + database,
            QStringLiteral("/StationId=") + QString::number(stationId), QStringLiteral("/mediaId=") + QString::number(mediaId),
            QStringLiteral("/validation=") + validation};
}

// True means only that the editor has started. The callback then reports the outcome once, when
// the editor ends; after a False return it is never called, so a caller must handle that case
// itself.
bool EditAudioExternally(qint32 &mediaId, const std::function<void(bool done)> &edited)
{
    logDetail(QStringLiteral("Start EditAudioExternally"));
    if (!CanEditMediaItem(mediaId, true)) {
        logDetail(QStringLiteral("Exit EditAudioExternally - Can't edit HD Item"));
        return false;
    }
    const QString program = AudioEditorPath();
    if (!QFileInfo(program).isFile()) {
        platform::Prompter().show("GlivexEdit could not be found in '" + program + "' please contact Corvane for assistance",
                                  PromptButtons::Ok, PromptIcon::Exclamation);
        return false;
    }
    // The id is copied because the callback runs long after this function has returned, when the
    // caller's variable behind the reference may be gone.
    const qint32 id = mediaId;
    // The edit takes minutes: its end is judged when it comes, with the playout engine looked up afresh.
    const auto judge = [id, edited](const ProcessInformation &info, qint32 exitCode) {
        // Only a normal end with code 0 is a finished edit: a crash leaves the item in an unknown state.
        const bool done = !info.Crashed && exitCode == 0;
        // Only a finished edit is announced to the playout engine as saved media. An exit code of
        // 3, for example, just writes a log entry and reports False to the caller.
        if (done) {
            if (PlaySysAudio *audio = Tool().PlayoutAudio)
                audio->SendNotification(IAudioCallback::aeMediaSaved, QString::number(id), QString(), QString(), false);
        } else if (info.Crashed) {
            WriteDebugLog("The audio editor crashed while editing Media ID " + QString::number(id), dbmNormal);
        } else {
            WriteDebugLog("The audio editor ended with exit code " + QString::number(exitCode) + " for Media ID "
                              + QString::number(id),
                          dbmNormal);
        }
        logDetail(QStringLiteral("Finish EditAudioExternally"));
        // The caller may pass an empty function when it does not need the result; calling that
        // would throw.
        if (edited)
            edited(done);
    };
    // When the start fails, the callback never runs, so the closing log line has to be written
    // here.
    if (!StartProcess(program, AudioEditorArguments(mediaId), judge)) {
        logDetail(QStringLiteral("Finish EditAudioExternally"));
        return false;
    }
    return true;
}

// WaitMode selects the behaviour: 0 starts the program and lets it go, -1 waits until it ends,
// 9999 waits up to 10 seconds, and another positive value is the wait in milliseconds, so 500 is
// half a second. True means that the program started, not that it ended; Info.Finished tells that.
bool RunProcessAndWait(const QString &ProgramPath, const QStringList &Arguments, qint32 CreationFlags, qint16 WaitMode,
                       qint32 ShowWindow, bool &InheritHandles, ProcessInformation &Info, qint32 TimeoutMs,
                       qint32 &ExitCode)
{
    // These three parameters have no effect here, so callers cannot control the window or handle
    // inheritance through them.
    Q_UNUSED(CreationFlags);
    Q_UNUSED(ShowWindow);
    Q_UNUSED(InheritHandles);
    ScopedCursor busy(Qt::WaitCursor);
    // Cleared first, so that a failed start does not leave the results of an earlier call in the
    // caller's variables.
    Info = ProcessInformation();
    ExitCode = 0;
    // A detached program has no process object here, so its end is never seen and ExitCode stays
    // 0.
    if (WaitMode == 0) {
        qint64 pid = 0;
        const bool started = QProcess::startDetached(ProgramPath, Arguments, QString(), &pid);
        Info.ProcessId = pid;
        return started;
    }
    std::unique_ptr<QProcess> process = startForwarded(ProgramPath, Arguments);
    if (!process)
        return false;
    Info.ProcessId = process->processId();
    if (WaitMode == -1) {
        // In this mode TimeoutMs is the length of one wait and not a limit for the whole. The
        // minimum of 1 keeps a value of 0 from turning the loop into a busy spin. The state is
        // tested as well, because waitForFinished also returns false for a process that has
        // already ended.
        const int slice = qMax(1, int(TimeoutMs));
        while (!process->waitForFinished(slice) && process->state() != QProcess::NotRunning)
            continue;
    } else {
        process->waitForFinished(WaitMode == 9999 ? kProcessWaitMs : int(WaitMode));
    }
    Info.Finished = process->state() == QProcess::NotRunning;
    Info.Crashed = Info.Finished && process->exitStatus() == QProcess::CrashExit;
    // 0 is also given for a program that is still running, so a caller must look at Info.Finished
    // and Info.Crashed before reading 0 as success.
    ExitCode = Info.Finished ? process->exitCode() : 0;
    logDetail(QStringLiteral("GetExitCodeProcess Returned:") + (Info.Finished ? QStringLiteral("1") : QStringLiteral("0"))
              + QStringLiteral(", exitcode: ") + QString::number(ExitCode) + (Info.Crashed ? QStringLiteral(" (crashed)") : QString()));
    if (!Info.Finished) {
        // A program that was not waited for to its end runs on; its process object goes when it ends.
        QProcess *running = process.release();
        // The destructor of QProcess kills a program that is still running, so the object must
        // leave the unique_ptr. From here on nothing owns it, and it deletes itself on the
        // finished signal, which needs a running event loop.
        QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
    }
    return true;
}

// Returns as soon as the program has started. A failed start returns False and never calls ended.
bool StartProcess(const QString &ProgramPath, const QStringList &Arguments, ProcessEnded ended)
{
    ScopedCursor busy(Qt::WaitCursor);
    std::unique_ptr<QProcess> process = startForwarded(ProgramPath, Arguments);
    if (!process)
        return false;
    // The process id is saved now because QProcess no longer knows it once the program has ended.
    ProcessInformation info;
    info.ProcessId = process->processId();
    // The process object goes once it has reported its end; a program still running when this one
    // closes runs on.
    QProcess *running = process.release();
    // The process object is also the context of the connection, so the handler and the caller's
    // function stored in it are destroyed along with it.
    QObject::connect(running, &QProcess::finished, running,
                     [running, info, ended = std::move(ended)](int exitCode, QProcess::ExitStatus status) mutable {
                         info.Finished = true;
                         info.Crashed = status == QProcess::CrashExit;
                         // Qt's exit code means nothing after a crash, so 0 is passed on and
                         // Info.Crashed carries the news.
                         const qint32 code = info.Crashed ? 0 : exitCode;
                         logDetail(QStringLiteral("GetExitCodeProcess Returned:1, exitcode: ") + QString::number(code)
                                   + (info.Crashed ? QStringLiteral(" (crashed)") : QString()));
                         // The object is still sending its signal at this point, so it may only be
                         // deleted later, from the event loop.
                         running->deleteLater();
                         if (ended)
                             ended(info, code);
                     });
    return true;
}

// An empty FileName opens a file dialog. The checks run from cheap to costly, and the playout
// engine is called only after all have passed. A null PlayoutLog skips the warning about importing
// during playback. False covers refusal, cancelling and failure alike; only some of these show a
// message.
bool ImportFileToMediaId(qint32 &mediaId, const QString &FileName, const IPlayoutLog *PlayoutLog)
{
    const QString id = QString::number(mediaId);
    logDetail("Start AudioManipulation_FN:ImportFileToMediaId mediaId=" + id + ", filename=" + FileName);
    QString file = FileName;
    // Kept separately, because file is filled by the dialog and no longer shows afterwards where
    // the name came from.
    const bool asked = file.isEmpty();
    if (asked) {
        file = ChooseOpenFile(nullptr, "Select the file to import into Media ID " + id + ":", lastImportFolder(), kImportFilter)
                   .trimmed();
        if (file.isEmpty()) {
            logDetail(QStringLiteral("Exit AudioManipulation_FN:ImportFileToMediaId - User cancelled file dialog"));
            return false;
        }
    }
    const QString extension = FileFunctions::FileExtension(file).toLower();
    // The extension was put in lower case above, so "WAV" matches too. Other formats get through
    // only if they pass the Media Foundation test.
    static const QStringList importable{"mp2", "mp3", "ogg", "wma", "wav", "zip"};
    if (!importable.contains(extension) && !IsMediaFoundationFile(file)) {
        platform::Prompter().show("You cannot import '" + FileFunctions::FileNamePart(file)
                                           + "' because it is not a supported audio format!\n\n"
                                             "Please open it in your Audio Editor and change the Export format to WAV, OGG, MP3, MP2 or WMA",
                                  PromptButtons::Ok, PromptIcon::Exclamation);
        logDetail(QStringLiteral("Exit AudioManipulation_FN:ImportFileToMediaId - Cannot import, invalid format"));
        return false;
    }
    // A size of zero or less ends the import with a log entry but no message box.
    if (!(FileFunctions::FileSize(file) > 0)) {
        logDetail(QStringLiteral("Exit AudioManipulation_FN:ImportFileToMediaId - File not found/no length"));
        return false;
    }
    // Only a folder chosen in the dialog is remembered, not that of a file named by the caller.
    // This happens before the import, so the folder is kept even if the user declines below or the
    // import fails.
    if (asked)
        rememberImportFolder(FileFunctions::FolderPart(file));
    // Every type except wav counts as compressed here, zip included. The question appears only
    // while audio is playing, and its default is No.
    if (GetAudioFileType(file) != 2 && PlayoutLog && PlayoutLog->AudioPlaying()
        && platform::Prompter().show(QStringLiteral("You should avoid importing compressed files while you are playing audio "
                                                         "as it can cause pausing and stuttering on some computers\n\n"
                                                         "Are you sure you want to continue?"),
                                     PromptButtons::YesNo, PromptIcon::Question, {}, nullptr,
                                     PromptDefault::Second)
               != PromptAnswer::Yes) {
        logDetail(QStringLiteral("Exit AudioManipulation_FN:ImportFileToMediaId - User exit as currentl running log"));
        return false;
    }
    PlaySysAudio *audio = Tool().PlayoutAudio;
    if (!audio) {
        logDetail(QStringLiteral("Exit AudioManipulation_FN:ImportFileToMediaId - No playout audio"));
        return false;
    }
    // Set only after the last question, so the wait cursor covers the import alone and not the
    // dialogs before it.
    ScopedCursor busy(Qt::WaitCursor);
    bool result = false;
    // A zip is handed over as a transport file; every other format goes directly into the media
    // item.
    if (extension == QLatin1String("zip")) {
        result = audio->ImportTransportFile(mediaId, file, true, 0, QString(), true);
    } else {
        result = audio->ImportFileIntoMediaId(mediaId, file);
        logDetail(QStringLiteral("Import Result:") + (result ? QStringLiteral("True") : QStringLiteral("False")));
    }
    if (!result)
        WriteDebugLog("The import into Media ID " + id + " failed: " + audio->LastError(), dbmNormal);
    return result;
}

// Returns the chosen reference, or an empty string after Cancel, so callers can test the result
// alone. Whatever ShowModal says, the call returns only when the browser is closed. InitialHDRef
// is read but not changed.
QString BrowseForCart(QString &InitialHDRef, qint32 &ShowModal)
{
    logDetail("Start AudioManipulation_FN:BrowseForCart InitialHDRef=" + InitialHDRef + ",ShowModal=" + QString::number(ShowModal));
    const QString initial = InitialHDRef.trimmed();
    frmMediaBrowser browser;
    if (Tool().UserDirectory)
        browser.ctlBrowser->SetCurrentUser(currentUser());
    if (browser.ctlBrowser->DisplayMode() == 3)
        browser.ctlBrowser->SetDisplayMode(2);
    if (!initial.isEmpty())
        browser.SetHDReference(initial);
    // Modeless, the browser has no owner to hold up: the other windows take input while the answer waits
    // in the browser's own loop.
    browser.setWindowModality(ShowModal == 1 ? Qt::ApplicationModal : Qt::WindowModal);
    browser.exec();
    QString chosen;
    if (browser.Cancelled()) {
        logDetail(QStringLiteral("Cancelled"));
    } else {
        chosen = browser.HDReference();
        logDetail("Selected " + chosen);
    }
    // Unloading comes after HDReference has been read, so the choice is already copied into chosen
    // when the browser is taken down.
    browser.Unload();
    logDetail(QStringLiteral("Finish AudioManipulation_FN:BrowseForCart"));
    return chosen;
}
