#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The capture program's work on the playout system's media items (carts): editing one in the outside
// audio editor, importing an audio file into one, and picking one in the cart browser.

// A playout log whose player may be playing audio (an import of a compressed file then asks first).
class IPlayoutLog
{
public:
    virtual ~IPlayoutLog() = default;
    virtual bool AudioPlaying() const = 0;
};

// Audio format type codes of an audio file's extension (any case): wav 2, mp3 4, ogg 8, wma 16, mp2 32,
// the container files that the platform's decoder reads as such (m4a, mp4, aac, ...) 32768, others 1.
qint32 GetAudioFileType(const QString &FileName);

// The current user of the user directory may edit the media id; without a directory or a current user,
// no (and nothing is shown). A refusal shows "You are not allowed to edit Media ID " + id when asked to.
bool CanEditMediaItem(qint32 mediaId, bool ShowMessage);

// The audio editor's program file: machine value "Software\Corvane\Tools\Zephra v4.5\GlivexEdit5"
// AppLocation (the folder), else the program's folder + "/Tools/GlivexEdit5"; the file is
// "ZephraGlivexEdit5" in that folder.
QString AudioEditorPath();
// The editor's arguments, one a switch: "/profile=", "/database=", "/StationId=", "/mediaId=", "/validation=".
QStringList AudioEditorArguments(qint32 mediaId);

// Opens the media item in the audio editor. True when the editor was started; the call returns at once and
// the editor's end is judged when the event loop hears of it, so the program's work goes on while the user
// edits and nothing of it runs nested inside the caller. A normal end with exit code 0 is a done edit: the
// playout engine is told that the item was saved. An editor that crashed or ended with another code is a
// failure, and is logged. edited, when given, hears at the end whether the edit was done.
bool EditAudioExternally(qint32 &mediaId, const std::function<void(bool done)> &edited = {});

// Imports an audio file into the media item; an empty file name asks the user for one. False, with a
// message box or a log line saying why, for a refused, missing or empty file, or a cancelled question;
// else the playout engine's result.
bool ImportFileToMediaId(qint32 &mediaId, const QString &FileName = {}, const IPlayoutLog *PlayoutLog = nullptr);

// Lets the user pick a media item in a new cart browser, which runs its own dialog loop: modal when ShowModal
// is 1, else holding up no other window. The chosen media id, or "" when the user cancelled
// (Escape or the close box). The window is unloaded before the answer returns.
QString BrowseForCart(QString &InitialHDRef, qint32 &ShowModal);

// What RunProcessAndWait reports of the process it started.
struct ProcessInformation
{
    qint64 ProcessId = 0;
    bool Finished = false;   // it ended while waited for
    bool Crashed = false;    // it ended by a signal, not by its own exit
};
// Starts the program by path with its arguments (one each, no shell) and waits as WaitMode says: -1 until
// it ends, in waits of TimeoutMs; 0 not at all; any other value for at most that many milliseconds (9999:
// the process functions' wait time). No events are handled while it waits (nothing may run nested inside
// the caller): a program that runs long is started with StartProcess instead. True when started.
// CreationFlags, ShowWindow and InheritHandles have no meaning here and are kept for the callers' sake.
bool RunProcessAndWait(const QString &ProgramPath, const QStringList &Arguments, qint32 CreationFlags, qint16 WaitMode,
                       qint32 ShowWindow, bool &InheritHandles, ProcessInformation &Info, qint32 TimeoutMs,
                       qint32 &ExitCode);

// Starts the program by path with its arguments and returns at once: True when started. Its end reaches
// ended from the event loop (Finished set, Crashed when a signal ended it, the exit code otherwise).
using ProcessEnded = std::function<void(const ProcessInformation &Info, qint32 ExitCode)>;
bool StartProcess(const QString &ProgramPath, const QStringList &Arguments, ProcessEnded ended);

