#pragma once

#include <QString>
#include <memory>

class AudioSettings;
class PlaySysAudio;
class PlaySysGeneral;
class QLockFile;
class frmSplash;
class qnDirectory;

// The program-wide objects that the tool initialisation makes and every later part of the capture
// program reaches: the profile, the audio settings, the playout engine's objects and the user directory.
struct ToolObjects
{
    QString ProfileName;
    std::unique_ptr<AudioSettings> Audio;
    std::unique_ptr<PlaySysGeneral> PlayoutGeneral;
    PlaySysAudio *PlayoutAudio = nullptr;   // owned by PlayoutGeneral
    std::unique_ptr<qnDirectory> UserDirectory;
    // Held while the program runs, so a second copy knows of the first.
    std::unique_ptr<QLockFile> InstanceLock;
    ToolObjects();
    ~ToolObjects();
};
ToolObjects &Tool();
// Releases every object (a fresh start of the program's work, and the end of the program).
void ReleaseToolObjects();

enum enInitialiseToolFlags { itfUserDirectory = 1, itfProfile = 4 };

// Reads the command line, refuses a second running copy (unless "/NOPREVCHECK"), makes the shared data
// folders, drives the first steps of the splash (unless "/SILENT" or splash is null), determines the
// profile ("/Profile=", else ForcedProfile, else the profile chooser) and makes the program-wide objects.
// True when the program may go on; False, with the reason in FailReason, when it must end.
bool InitialiseTool(const QString &ToolName, qint32 Flags, qint32 Reserved1, qint32 Reserved2, frmSplash *splash,
                    QString &FailReason, const QString &ForcedProfile = {});

// The lock file of a tool's single running copy in this $QUENSOR_HOME.
QString InstanceLockFile(const QString &ToolName);
