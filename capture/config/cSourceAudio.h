#pragma once

#include "audio/AudioFormatClass.h"
#include "capture/config/cProcessedItemList.h"
#include "capture/config/cTextFieldModifier.h"

#include <QString>

// The audio capture settings of one source: where audio files come from, which files are taken, how often
// the source looks, the import format, and the processed-audio list. Searches ignore letter case.
class cSourceAudio
{
public:
    cSourceAudio();

    // The format a new settings object starts with: WAVE (kind 2), PCM (tag 1), 44100 Hz, 16 bits.
    static ::AudioFormatClass NewAudioFormat();

    // 0 none, 2 audio files in a folder (AudioPath), 5 audio files that captured stories link to.
    qint32 SourceType = 0;
    QString AudioPath;
    QString ScanPathIncludeFolders;
    QString ScanPathExcludeFolders;
    // Put around audio file names taken from stories; in folder scans only names that start with its
    // decoded prefix and end with its decoded suffix are taken.
    cTextFieldModifier ModAudioFileFilename;
    cTextFieldModifier ModCartTitle;
    QString FTPUsername;
    QString FTPPassword;
    bool FTPPassiveMode = false;
    qint32 AudioCheckInterval = 0;
    bool CreateRemotePreview = false;

    // The import format: the object itself, not a copy; callers change the format through it. The file
    // stores its text form (the "Format" key).
    ::AudioFormatClass &AudioFormatClass() { return m_audioFormat; }
    const ::AudioFormatClass &AudioFormatClass() const { return m_audioFormat; }

    bool AddAudioToProcessedList(const QString &Reference);
    bool AlreadyProcessedAudio(const QString &Reference) const;
    void ClearProcessedAudio();
    QString ProcessedAudioListFileName() const;
    // Whether a sub-folder (its name alone) of the audio folder may be scanned.
    bool CanScanFolder(const QString &TestPath) const;
    // Reads the processed-audio list file (when it holds anything) and remembers its name.
    bool LoadProcessedAudioList(const QString &fileName);

private:
    ::AudioFormatClass m_audioFormat;
    cProcessedItemList m_processedAudio;
};
