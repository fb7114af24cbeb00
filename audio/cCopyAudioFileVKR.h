#pragma once

#include "audio/AudioFileRecord.h"
#include "audio/AudioSamples.h"

#include <QObject>
#include <QString>

#include <memory>

class AudioFormatClass;
class AudioSampleConverter;
class AudioSampleProcessor;

// Copies audio from source files into a new destination file in a chosen format: a single copy
// (CopyAudioFile, optionally a stretch of the source and its tags), or a multi-file copy
// (CreateDestinationFile, AddFile..., FinishDestAudioFile or AbandonDestAudioFile) in which the last
// seconds of one item can be held back and mixed into the start of the next. Each item can be
// normalised (to a peak or a loudness percentage) and lose its quiet start (auto-top); rate and
// channels are converted to the destination's. Every operation runs on the caller's thread and
// returns a result code (CopyResult): crDone, or a negative number the reason (GetLastErrorDescription
// gives its text), crCancelled when an event handler cancelled. Nothing is thrown.
//
// The six events are raised synchronously from inside the operations, before they return; connect them
// directly (the by-reference Cancel only works that way). A failed single copy leaves no destination or
// temporary file behind.
class cCopyAudioFileVKR : public QObject
{
    Q_OBJECT

public:
    // The result codes of the operations (and LastErrorCode); GetLastErrorDescription gives their text.
    enum CopyResult : qint32 {
        crDone = 0,
        crSourceInvalid = -1,
        crDestinationInvalid = -2,
        crSampleRateInvalid = -3,
        crChannelsInvalid = -4,
        crSourceNotOpened = -5,
        crStartInvalid = -6,
        crEndInvalid = -7,
        crStartAfterEnd = -8,
        crCompressorMissing = -9,
        crDestinationNotCreated = -10,
        crNoDestinationFormat = -11,
        crDestinationFormatInvalid = -12,
        crRetainInvalid = -13,
        crCancelled = -14,
        crDestinationNotDeleted = -15,
        crNoAudioInRange = -16,
    };

    explicit cCopyAudioFileVKR(QObject *parent = nullptr);
    ~cCopyAudioFileVKR() override;   // abandons (deletes) a destination that is still open

    // Opens a new destination for AddFile; the format must hold a valid rate and channel count.
    qint32 CreateDestinationFile(const QString &DestFileName, std::shared_ptr<AudioFormatClass> &clsDestinationFormat,
                                 qint32 DestFileAttributes = 128, bool SilentMode = false);
    // Appends a source file (or the stretch between StartTime and EndTime, in seconds; -1 for the start
    // or the end) to the open destination, holding back its last RetainLastSecs seconds to mix into the
    // next item. When given, StartTime and EndTime receive the start and end actually used.
    qint32 AddFile(const QString &SourceFile, float *StartTime = nullptr, float *EndTime = nullptr,
                   float RetainLastSecs = 0);
    // Writes any held-back tail and closes the destination, keeping it.
    void FinishDestAudioFile();
    // Closes the destination and deletes it.
    void AbandonDestAudioFile();
    // Copies a source file, or a stretch of it, into a new file DestFile. Without a destination format
    // (an empty pointer) the source's format is used, and the caller's pointer receives it.
    qint32 CopyAudioFile(const QString &SourceFile, const QString &DestFile,
                         std::shared_ptr<AudioFormatClass> &clsDestinationFormat, float *StartTime = nullptr,
                         float *EndTime = nullptr, bool CopyTags = false, qint32 DestFileAttributes = 128,
                         bool SilentMode = false);
    // Finds where the audio of a file ends: the time in seconds of the last frame that still reaches
    // ExtroThresholdPerc percent of full scale (-1 when nothing does).
    qint32 AutoFindExtro(const QString &Filename, float ExtroThresholdPerc, float &RetExtroPosition, bool &Cancelled);
    QString GetLastErrorDescription() const;

    QString SourceFilename() const { return m_sourceFilename; }
    QString DestFileName() const { return m_destFileName; }
    QString CopyDescription() const { return m_copyDescription; }
    void SetCopyDescription(const QString &strNewValue) { m_copyDescription = strNewValue; }
    bool Normalise() const { return m_normalise; }
    void SetNormalise(bool bNewValue) { m_normalise = bNewValue; }
    float NormalisePercentage() const { return m_normalisePercentage; }
    void SetNormalisePercentage(float sNewValue);   // kept within 0.00001 .. 500
    float CurrentItemScaleFactor() const { return m_currentItemScaleFactor; }
    float CurrentItemMaxPercentage() const { return m_currentItemMaxPercentage; }
    qint16 CurrentItemPeakValue() const { return m_currentItemPeakValue; }
    bool AutoTop() const { return m_autoTop; }
    void SetAutoTop(bool bNewValue) { m_autoTop = bNewValue; }
    float AutoTopThreshold() const { return m_autoTopThreshold; }
    void SetAutoTopThreshold(float sNewValue);   // kept within 0.00001 .. 100
    float MixVolume() const { return m_mixVolume; }
    void SetMixVolume(float sNewValue);          // kept within 0.00001 .. 100
    qint32 LastErrorCode() const { return m_lastErrorCode; }
    float DestinationDuration() const { return m_destination.Duration; }
    // 0 peak, 1 loudness; any other value works as peak.
    qint32 NormalisationMode() const { return m_normalisationMode; }
    void SetNormalisationMode(qint32 eNewValue) { m_normalisationMode = eNewValue; }

signals:
    void ScanAudioStart(bool &Cancel);
    void ScanAudioProgress(qint16 PercentComplete, bool &Cancel);
    void ScanAudioEnd();
    void AddAudioStart(bool &Cancel);
    void AddAudioProgress(qint16 PercentComplete, bool &Cancel);
    void AddAudioEnd();

private:
    qint32 PrepareDestination(const QString &name, std::shared_ptr<AudioFormatClass> &format, AudioFileRecord &record,
                              qint32 attributes, bool silent);
    qint32 RunCopyLoop(AudioFileRecord &source, float &StartTime, float &EndTime, float RetainLastSecs, bool &cancel);
    // The parts of RunCopyLoop (cCopyAudioFileVKR_CopyLoop.cpp). The stretch of the source one copy covers,
    // in source frames; retainStart is where the held-back tail begins (-1: none).
    struct CopyRange
    {
        qint64 startFrame = 0;
        qint64 count = 0;
        qint64 retainStart = -1;
    };
    // Checks the start and end times (-1 for the source's own ends, which they receive) and works out the
    // range; crDone, or the code of what is wrong.
    qint32 copyRange(const AudioFileRecord &source, float &StartTime, float &EndTime, float RetainLastSecs,
                     CopyRange &range) const;
    // The level scan of a normalised copy: sets the item's peak and its scale factor. False when cancelled.
    bool scanLevels(AudioFileRecord &source, const CopyRange &range, qint16 &lastPercentage, bool &cancel);
    // The add pass: converts, trims, scales, mixes, holds back and writes the range. False only when the
    // destination could not be written (a cancel is in cancel).
    bool copyPass(AudioFileRecord &source, const CopyRange &range, qint16 &lastPercentage, bool &cancel);
    // Raises a progress event only when the whole percentage changes; false when a handler cancelled.
    bool announce(void (cCopyAudioFileVKR::*progress)(qint16, bool &), qint64 position, qint64 count,
                  qint16 &lastPercentage, bool &cancel);
    QString PreConvertToWave(const QString &SourceFile, const std::shared_ptr<AudioFormatClass> &format, bool SilentMode);
    qint32 OpenSourceAudio(const QString &name, AudioFileRecord &record);
    qint32 CreateDestinationAudio(const QString &name, AudioFileRecord &record, qint32 attributes, bool silent);
    bool CloseAudioRecord(AudioFileRecord &record);
    static bool IsValidSampleRate(qint32 sampleRate);
    static bool IsValidChannels(qint32 channels);

    // The add pass of RunCopyLoop writes through this: the destination's writer, its length counted.
    bool writeToDestination(const AudioSamples &samples);

    QString m_sourceFilename;
    QString m_destFileName;
    QString m_copyDescription;
    bool m_autoTop = false;
    float m_autoTopThreshold = 0;
    bool m_normalise = false;
    float m_normalisePercentage = 0;
    float m_mixVolume = 75;
    float m_currentItemMaxPercentage = 0;
    float m_currentItemScaleFactor = 0;
    qint16 m_currentItemPeakValue = 0;
    AudioSamples m_pendingTail;
    qint32 m_pendingTailFrames = 0;
    AudioFileRecord m_destination;
    std::unique_ptr<AudioSampleProcessor> m_processor;
    std::unique_ptr<AudioSampleConverter> m_converter;
    qint32 m_normalisationMode = 0;
    qint32 m_lastErrorCode = 0;
};
