/*
 * Copies audio from source files into a destination of a chosen format. CopyAudioFile does a whole
 * copy in one call; to build a destination from several sources, CreateDestinationFile opens it,
 * AddFile appends to it and FinishDestAudioFile closes it. Both ways go through
 * PrepareDestination, OpenSourceAudio and RunCopyLoop and share the one destination record, so
 * only one destination can be under way at a time. That record holds a codec file or a WMA writer,
 * depending on the format type. Results are kept in m_lastErrorCode.
 */
#include "audio/cCopyAudioFileVKR.h"

#include "audio/AudioSampleConverter.h"
#include "audio/AudioSampleProcessor.h"
#include "audio/AudioTagCopier.h"
#include "audio/MP3EncoderSettings.h"
#include "audio/MultimediaAPI.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"

#include <QFile>

namespace {

const QString copyName = QStringLiteral("cCopyAudioFileVKR:CopyAudioFile");

// Pairs with the indenting Start line in CopyAudioFile: an early return there has to log through
// here once, or later log lines stay indented.
void logExit(const QString &reason)
{
    WriteDebugLog(QStringLiteral("Exit ") + copyName + QStringLiteral(" - ") + reason, 10, qnOutdent);
}

// The file attributes of the original platform that mean something here: 1 read-only. 128 (normal)
// and the others (hidden, system, archive) leave the file as it is.
void applyAttributes(const QString &name, qint32 attributes)
{
    // Write permissions are only taken away; a value without bit 1 does not give any back.
    if (attributes & 1)
        QFile::setPermissions(name, QFile::permissions(name)
                                        & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup
                                            | QFileDevice::WriteOther));
}

// The destination's format, what it leaves open taken from the source's: the whole format when none is
// given, else its channels, sample rate, WAVE format tag and (for WMA) a profile fitting the source.
void completeDestinationFormat(const AudioFormatClass &sourceFormat, std::shared_ptr<AudioFormatClass> &destination)
{
    // The pointer is a reference to the caller's, so the caller holds the completed format after
    // the copy.
    if (!destination)
        destination = sourceFormat.Clone();
    // The profile is chosen from the source's bit rate, sample rate and channels, not from values
    // already set in the destination, and only while no profile number is set.
    if (destination->FormatType() == 16 && destination->WMAProfile() == 0) {
        bool chosen = false;
        destination->ChooseWMAProfile(sourceFormat.BitRate(), sourceFormat.SampleRate(), sourceFormat.Channels(), chosen);
    }
    if (destination->Channels() <= 0)
        destination->SetChannels(sourceFormat.Channels());
    if (destination->SampleRate() <= 0)
        destination->SetSampleRate(sourceFormat.SampleRate());
    if (destination->FormatType() == 2 && destination->WaveFormatTag() <= 0)
        destination->SetWaveFormatTag(sourceFormat.WaveFormatTag());
}

} // namespace

cCopyAudioFileVKR::cCopyAudioFileVKR(QObject *parent)
    : QObject(parent),
      m_processor(std::make_unique<AudioSampleProcessor>()),
      m_converter(std::make_unique<AudioSampleConverter>())
{
}

cCopyAudioFileVKR::~cCopyAudioFileVKR()
{
    // An open writer means an unfinished file. After FinishDestAudioFile both pointers are null
    // and the file stays.
    if (m_destination.CodecFile || m_destination.WMAWriter)
        AbandonDestAudioFile();
    m_pendingTail.clear();
}

// Unlike CopyAudioFile, this fills in nothing: the format has to come with its type, sample rate
// and channel count. The destination then stays open for AddFile calls until FinishDestAudioFile
// or AbandonDestAudioFile.
qint32 cCopyAudioFileVKR::CreateDestinationFile(const QString &DestFileName,
                                                std::shared_ptr<AudioFormatClass> &clsDestinationFormat,
                                                qint32 DestFileAttributes, bool SilentMode)
{
    return PrepareDestination(DestFileName, clsDestinationFormat, m_destination, DestFileAttributes, SilentMode);
}

// Appends audio from one source to the open destination, which this method leaves open whatever
// the result, so the caller decides whether to go on, finish or abandon. A null start or end time
// goes into the copy loop as -1.
qint32 cCopyAudioFileVKR::AddFile(const QString &SourceFile, float *StartTime, float *EndTime, float RetainLastSecs)
{
    if (!FileFunctions::FileExists(SourceFile)) {
        m_lastErrorCode = crSourceInvalid;
        return m_lastErrorCode;
    }
    if (!m_destination.CodecFile && !m_destination.WMAWriter) {
        m_lastErrorCode = crDestinationInvalid;
        return m_lastErrorCode;
    }
    AudioFileRecord source;
    if (OpenSourceAudio(SourceFile, source) != 0) {
        m_lastErrorCode = crSourceNotOpened;
        return m_lastErrorCode;
    }
    m_sourceFilename = SourceFile;
    float start = StartTime ? *StartTime : -1;
    float end = EndTime ? *EndTime : -1;
    bool cancel = false;
    const qint32 result = RunCopyLoop(source, start, end, RetainLastSecs, cancel);
    CloseAudioRecord(source);
    // The times are written back after a failed copy too.
    if (StartTime)
        *StartTime = start;
    if (EndTime)
        *EndTime = end;
    m_lastErrorCode = result;
    // After a failed copy the source name is kept.
    if (result == 0)
        m_sourceFilename.clear();
    return m_lastErrorCode;
}

// Writes the samples still held back, then closes the destination. It returns nothing, so a
// failure shows only in m_lastErrorCode; success leaves the code of the previous step in place.
void cCopyAudioFileVKR::FinishDestAudioFile()
{
    bool written = true;
    if (m_pendingTailFrames > 0) {
        // Has to come before the close, while the writer still takes samples.
        written = writeToDestination(m_pendingTail);
        m_pendingTail.clear();
        m_pendingTailFrames = 0;
    }
    // Closes even after a failed write, so the writer is released either way.
    const bool closed = CloseAudioRecord(m_destination);
    if (!written || !closed) {
        // The writer has removed its unfinished file: the destination is not there to keep.
        WriteDebugLog(QStringLiteral("cCopyAudioFileVKR:FinishDestAudioFile - The destination could not be finished"), 10);
        m_lastErrorCode = crDestinationNotCreated;
    }
    m_destFileName.clear();
}

void cCopyAudioFileVKR::AbandonDestAudioFile()
{
    // Without a name there is no destination to give up, so a repeated call does nothing.
    if (m_destFileName.isEmpty())
        return;
    // Kept as a copy, because the member is cleared before the file is removed.
    const QString name = m_destFileName;
    // Dropping the writers deletes their unfinished file; nothing more is encoded for a file that goes.
    if (m_destination.CodecFile) {
        // The lengths have to be read before the writers are dropped.
        m_destination.Duration = float(m_destination.CodecFile->LengthMs() / 1000.0);
        m_destination.Length = m_destination.CodecFile->LengthFrames();
    } else if (m_destination.WMAWriter) {
        m_destination.Duration = float(m_destination.WMAWriter->LengthMs() / 1000.0);
        m_destination.Length = m_destination.WMAWriter->LengthFrames();
    }
    m_destination.CodecFile.reset();
    m_destination.WMAWriter.reset();
    m_pendingTail.clear();
    m_pendingTailFrames = 0;
    m_destFileName.clear();
    // Covers a file that is still there after the writers are gone.
    if (FileFunctions::FileSize(name) >= 0)
        QFile::remove(name);
}

// Does a complete copy: converts the source to a temporary WAVE file if it needs that, opens it,
// completes the destination format, creates the destination, runs the copy loop, closes both and
// copies the tags. Each failure stores its code, logs the exit, drops the temporary file and
// returns that same code.
qint32 cCopyAudioFileVKR::CopyAudioFile(const QString &SourceFile, const QString &DestFile,
                                        std::shared_ptr<AudioFormatClass> &clsDestinationFormat, float *StartTime,
                                        float *EndTime, bool CopyTags, qint32 DestFileAttributes, bool SilentMode)
{
    float start = StartTime ? *StartTime : -1;
    float end = EndTime ? *EndTime : -1;
    WriteDebugLog(QStringLiteral("Start ") + copyName + QStringLiteral(" from '") + SourceFile + QStringLiteral("' to '")
                      + DestFile + QStringLiteral(", Start=") + QString::number(start) + QStringLiteral(", End=")
                      + QString::number(end),
                  10, qnIndent);

    if (!FileFunctions::FileExists(SourceFile)) {
        m_lastErrorCode = crSourceInvalid;
        logExit(QStringLiteral("Source File Missing"));
        return crSourceInvalid;
    }

    // A temporary WAVE file of a pre-converted source goes on every way out, not only after success.
    QString temporary;
    const auto dropTemporary = [&temporary] {
        if (!temporary.isEmpty())
            QFile::remove(temporary);
        temporary.clear();
    };
    QString openName = SourceFile;
    if (IsMediaFoundationFile(SourceFile)) {
        // Runs before the destination format is completed, so the format handed over may still be
        // null.
        temporary = PreConvertToWave(SourceFile, clsDestinationFormat, SilentMode);
        if (temporary.isEmpty()) {
            m_lastErrorCode = crSourceInvalid;
            logExit(QStringLiteral("Media Foundation cannot process Source File"));
            return crSourceInvalid;
        }
        openName = temporary;
    }

    AudioFileRecord source;
    if (OpenSourceAudio(openName, source) != 0) {
        // Set before logExit, because GetLastErrorDescription builds its text from this code.
        m_lastErrorCode = crSourceNotOpened;
        logExit(QStringLiteral("Couldn't open Source File ") + GetLastErrorDescription());
        dropTemporary();
        return crSourceNotOpened;
    }
    // An empty or unreadable source is refused before a destination is made (or an old one deleted).
    if (!source.CodecFile) {
        m_lastErrorCode = crSourceInvalid;
        logExit(QStringLiteral("Source File Invalid"));
        dropTemporary();
        return crSourceInvalid;
    }
    // The original name, not the temporary one, since the tags are read from it below.
    m_sourceFilename = SourceFile;

    // Format is set here, as OpenSourceAudio makes a reader only once it has a format. The channel
    // count may already be lowered: a source of 6 channels that is read as 2 gives 2 to a
    // destination that names none, which then passes IsValidChannels.
    completeDestinationFormat(*source.Format, clsDestinationFormat);

    qint32 result = PrepareDestination(DestFile, clsDestinationFormat, m_destination, DestFileAttributes, SilentMode);
    if (result != 0) {
        // The source may be reading the temporary file, so it is closed before dropTemporary
        // removes that file.
        CloseAudioRecord(source);
        m_sourceFilename.clear();
        m_lastErrorCode = result;
        logExit(QStringLiteral("Failed to create Dest File ") + GetLastErrorDescription());
        dropTemporary();
        return result;
    }

    bool cancel = false;
    result = RunCopyLoop(source, start, end, 0, cancel);
    if (StartTime)
        *StartTime = start;
    if (EndTime)
        *EndTime = end;
    if (result != 0) {
        CloseAudioRecord(source);
        m_sourceFilename.clear();
        // Gives up the partly written destination, so that it is not left looking like a finished
        // copy.
        AbandonDestAudioFile();
        m_destFileName.clear();
        m_lastErrorCode = result;
        logExit(QStringLiteral("Failed to Add From File") + GetLastErrorDescription());
        dropTemporary();
        return result;
    }

    CloseAudioRecord(source);
    // A copy loop without errors is not enough: the destination counts only once its writer has
    // closed it.
    if (!CloseAudioRecord(m_destination)) {
        // A destination that could not be finished has been removed by its writer.
        QFile::remove(m_destFileName);
        m_sourceFilename.clear();
        m_destFileName.clear();
        m_lastErrorCode = crDestinationNotCreated;
        logExit(QStringLiteral("Failed to finish Dest File ") + GetLastErrorDescription());
        dropTemporary();
        return crDestinationNotCreated;
    }

    // The destination is closed by now, so the tag writer works on a finished file. Tags do not
    // decide the result: a failed read is passed over, a failed write is logged, and the copy
    // still succeeds.
    if (CopyTags) {
        AudioTagCopier tags;
        if (tags.ReadTags(m_sourceFilename) && !tags.WriteTags(m_destFileName))
            WriteDebugLog(QStringLiteral("cCopyAudioFileVKR:CopyAudioFile - Tags not copied: ") + tags.LastError(), 10);
    }
    m_sourceFilename.clear();
    m_destFileName.clear();

    // Does not use dropTemporary, because a failed removal is reported here. The result is still
    // crDone, as the copy itself is complete.
    if (!temporary.isEmpty() && !QFile::remove(temporary))
        ReportError(QStringLiteral("removing the Media Foundation Temporary file '") + temporary + QStringLiteral("'"),
                    errPermissionDenied, SilentMode);

    m_lastErrorCode = crDone;
    WriteDebugLog(QStringLiteral("Finish ") + copyName, 10, qnOutdent);
    return crDone;
}

// Describes the most recently stored code, so the code has to be set before this is called. A code
// outside the list is shown by its number.
QString cCopyAudioFileVKR::GetLastErrorDescription() const
{
    switch (m_lastErrorCode) {
    case crDone:
        return QStringLiteral("No problem");
    case crSourceInvalid:
        return QStringLiteral("The source file was invalid");
    case crDestinationInvalid:
        return QStringLiteral("The destination file was invalid");
    case crSampleRateInvalid:
        return QStringLiteral("The sample rate was invalid");
    case crChannelsInvalid:
        return QStringLiteral("The number of channels was invalid");
    case crSourceNotOpened:
        return QStringLiteral("The source file could not be opened");
    case crStartInvalid:
        return QStringLiteral("The Start Position in the source file was invalid");
    case crEndInvalid:
        return QStringLiteral("The End Position in the source file was invalid");
    case crStartAfterEnd:
        return QStringLiteral("The Start Position was after the End Position");
    case crCompressorMissing:
        return QStringLiteral("GlivexCompress could not load");
    case crDestinationNotCreated:
        return QStringLiteral("The destination file could not be created");
    case crNoDestinationFormat:
        return QStringLiteral("No Destination Audio Format was supplied");
    case crDestinationFormatInvalid:
        return QStringLiteral("The Destination Audio Format Type was invalid");
    case crRetainInvalid:
        return QStringLiteral("The amount of audio to retain was invalid");
    case crDestinationNotDeleted:
        return QStringLiteral("The existing destination file could not be deleted");
    case crNoAudioInRange:
        return QStringLiteral("There was no audio to between the Start and End positions");
    default:
        return QStringLiteral("Unknown problem, the code was ") + QString::number(m_lastErrorCode);
    }
}

void cCopyAudioFileVKR::SetNormalisePercentage(float sNewValue)
{
    // The lower bound lies just above zero, so 0 or a negative value becomes 0.00001, and 600
    // becomes 500.
    m_normalisePercentage = float(GeneralFunctions::ClampDouble(sNewValue, 0.00001, 500));
}

void cCopyAudioFileVKR::SetAutoTopThreshold(float sNewValue)
{
    // The upper bound is 100 here, so 250 becomes 100.
    m_autoTopThreshold = float(GeneralFunctions::ClampDouble(sNewValue, 0.00001, 100));
}

void cCopyAudioFileVKR::SetMixVolume(float sNewValue)
{
    m_mixVolume = float(GeneralFunctions::ClampDouble(sNewValue, 0.00001, 100));
}

// The first check that fails decides the code: an empty name together with a null format gives
// crDestinationInvalid. No file is touched until all checks have passed, so a refused format
// leaves an existing destination file in place.
qint32 cCopyAudioFileVKR::PrepareDestination(const QString &name, std::shared_ptr<AudioFormatClass> &format,
                                             AudioFileRecord &record, qint32 attributes, bool silent)
{
    if (name.isEmpty())
        m_lastErrorCode = crDestinationInvalid;
    else if (!format)
        m_lastErrorCode = crNoDestinationFormat;
    else if (format->FormatType() <= 0)
        m_lastErrorCode = crDestinationFormatInvalid;
    else if (!IsValidSampleRate(format->SampleRate()))
        m_lastErrorCode = crSampleRateInvalid;
    else if (!IsValidChannels(format->Channels()))
        m_lastErrorCode = crChannelsInvalid;
    else {
        // Shared with the caller, not copied. writeToDestination uses its channels and sample rate
        // later, so they must not change while the destination is open.
        record.Format = format;
        const qint32 created = CreateDestinationAudio(name, record, attributes, silent);
        if (created == -1) {
            m_lastErrorCode = crDestinationNotDeleted;
        } else if (created == 0) {
            // The name is stored only for a file that was created, and AbandonDestAudioFile acts
            // only when there is a name.
            m_destFileName = name;
            m_lastErrorCode = crDone;
        } else {
            m_lastErrorCode = crDestinationNotCreated;
        }
    }
    return m_lastErrorCode;
}

// A result of 0 does not promise a reader: an empty file, or one whose format cannot be read, also
// gives 0 but leaves CodecFile null. Only a reader that fails to open gives its error code.
// CopyAudioFile tests CodecFile to tell these cases apart.
qint32 cCopyAudioFileVKR::OpenSourceAudio(const QString &name, AudioFileRecord &record)
{
    if (FileFunctions::FileSize(name) <= 0)
        return 0;
    record.Format = std::make_shared<AudioFormatClass>();
    bool ok = false;
    record.Format->ReadFromFile(name, ok);
    if (!ok) {
        record.Format.reset();
        return 0;
    }
    record.CodecFile = std::make_unique<AudioCodecFile>();
    if (FileFunctions::FileExtension(name).toUpper() == QLatin1String("WMA"))
        record.CodecFile->UseWMAReader(true);
    const qint32 error = record.CodecFile->OpenForReading(name, 0, 1);
    if (error != 0) {
        WriteDebugLog(QStringLiteral("cCopyAudioFileVKR:OpenSourceAudio - ") + record.CodecFile->LastError(), 10);
        record.CodecFile.reset();
        return error;
    }
    if (record.CodecFile->Channels() != record.Format->Channels()) {
        // The reader mixes a source of more than two channels down to stereo; the copy works on that.
        WriteDebugLog(QStringLiteral("cCopyAudioFileVKR:OpenSourceAudio - %1 channels mixed down to %2")
                          .arg(record.Format->Channels())
                          .arg(record.CodecFile->Channels()),
                      10);
        record.Format->SetChannels(record.CodecFile->Channels());
    }
    // Milliseconds become seconds: 2500 gives 2.5.
    record.Duration = float(record.CodecFile->LengthMs() / 1000.0);
    record.Length = record.CodecFile->LengthFrames();
    return 0;
}

// Returns 0 when the destination was created, -1 when an old file could not be deleted and 1 for a
// later failure; PrepareDestination turns these into result codes. record.Format has to be set
// before the call.
qint32 cCopyAudioFileVKR::CreateDestinationAudio(const QString &name, AudioFileRecord &record, qint32 attributes,
                                                 bool silent)
{
    if (FileFunctions::FileSize(name) >= 0 && !QFile::remove(name)) {
        ReportError(QStringLiteral("deleting the destination file ") + name, errPermissionDenied, silent);
        return -1;
    }
    const AudioFormatClass &format = *record.Format;
    const auto failed = [&](const QString &why) {
        // Logged first, because the text can come from a writer that is dropped next. The writers
        // in turn go before the file is removed.
        WriteDebugLog(QStringLiteral("cCopyAudioFileVKR:CreateDestinationAudio - ") + why, 10);
        record.CodecFile.reset();
        record.WMAWriter.reset();
        // Whatever the writer made of the file before it failed goes with it.
        if (FileFunctions::FileSize(name) >= 0)
            QFile::remove(name);
        return 1;
    };

    if (format.FormatType() == 16) {
        record.WMAWriter = std::make_unique<WMAFileWriter>();
        if (!format.WMAProfileText().isEmpty())
            record.WMAWriter->SetProfileText(format.WMAProfileText());
        // Set even with a profile text, since the number counts when the text holds no bit rate.
        // The text "WMA 96 kbit/s" with profile 128 gives 96.
        record.WMAWriter->SetProfile(format.WMAProfile());
        record.WMAWriter->SetFormat(format.SampleRate(), format.Channels());
        if (!record.WMAWriter->CreateFile(name))
            return failed(record.WMAWriter->LastError());
    } else {
        record.CodecFile = std::make_unique<AudioCodecFile>();
        AudioCodecFile &writer = *record.CodecFile;
        qint32 kind = AudioCodecFile::kindOther;
        switch (format.FormatType()) {
        case 2:
            kind = AudioCodecFile::kindWave;
            if (format.WaveFormatTag() == 17) {
                // The IMA ADPCM layout comes from an empty template file of that format.
                const QString templateFile = GetTempFile(QString(), QStringLiteral("WAV"));
                // The chain stops at the first failure, so no template is made without a name. The
                // template is removed only after UseFormatOfFile has read it, and also when a step
                // failed.
                const bool made = !templateFile.isEmpty()
                                  && CreateAudioFile(templateFile, format.SampleRate(), format.Channels(), 17)
                                  && writer.UseFormatOfFile(templateFile);
                if (!templateFile.isEmpty())
                    QFile::remove(templateFile);
                if (!made)
                    return failed(QStringLiteral("No IMA ADPCM format for this rate and channel count"));
            } else {
                // A WAVE tag other than 17 leads to PCM, with 16 bits when the format names no
                // sample size.
                writer.SetPCMFormat(format.SampleRate(), format.Channels(),
                                    format.BitsPerSample() > 0 ? format.BitsPerSample() : 16);
            }
            break;
        case 4: {
            kind = AudioCodecFile::kindMP3;
            MP3EncoderSettings settings;
            settings.BitRate = format.BitRate();
            settings.Channels = format.Channels();
            settings.SampleRate = format.SampleRate();
            writer.SetMP3Encoder(settings);
            break;
        }
        case 8:
            kind = AudioCodecFile::kindOgg;
            writer.SetOggFormat(format.SampleRate(), format.Channels(), format.BitRate(), 0, 0, true);
            break;
        case 32:
            kind = AudioCodecFile::kindMP2;
            writer.SetMP2Format(format.SampleRate(), format.BitRate(), format.Channels());
            break;
        // Other types keep kindOther without codec settings, and the result of CreateFile decides
        // about them.
        default:
            break;
        }
        // The input is declared in the destination's own rate and channel count, so samples have
        // to be converted to that layout before writeToDestination gets them.
        writer.SetInputFormat(format.SampleRate(), format.Channels());
        if (!writer.CreateFile(name, kind))
            return failed(writer.LastError());
        writer.SetInputFormat(format.SampleRate(), format.Channels());
    }
    record.Duration = 0;
    record.Length = 0;
    // Applied once the file has been created. 128 is skipped outright, while 33 contains bit 1 and
    // makes the file read-only.
    if (attributes != 128)
        applyAttributes(name, attributes);
    return 0;
}

// Serves sources and destinations alike. Length and duration are read before the close, because
// the object is gone afterwards. A failed close still releases the object, so a second call finds
// nothing to do and returns true.
bool cCopyAudioFileVKR::CloseAudioRecord(AudioFileRecord &record)
{
    bool ok = true;
    if (record.CodecFile) {
        record.Duration = float(record.CodecFile->LengthMs() / 1000.0);
        record.Length = record.CodecFile->LengthFrames();
        if (!record.CodecFile->Close()) {
            WriteDebugLog(QStringLiteral("cCopyAudioFileVKR:CloseAudioRecord - ") + record.CodecFile->LastError(), 10);
            ok = false;
        }
        record.CodecFile.reset();
    }
    if (record.WMAWriter) {
        record.Duration = float(record.WMAWriter->LengthMs() / 1000.0);
        record.Length = record.WMAWriter->LengthFrames();
        if (!record.WMAWriter->Close()) {
            WriteDebugLog(QStringLiteral("cCopyAudioFileVKR:CloseAudioRecord - ") + record.WMAWriter->LastError(), 10);
            ok = false;
        }
        record.WMAWriter.reset();
    }
    return ok;
}

// A fixed list and not a range: 16000 and 24000 are refused although rates below and above them
// pass.
bool cCopyAudioFileVKR::IsValidSampleRate(qint32 sampleRate)
{
    switch (sampleRate) {
    case 8000:
    case 11025:
    case 22050:
    case 32000:
    case 33075:
    case 44100:
    case 48000:
    case 96000:
        return true;
    default:
        return false;
    }
}

bool cCopyAudioFileVKR::IsValidChannels(qint32 channels)
{
    return channels == 1 || channels == 2;
}

// Hands samples to whichever writer is open and returns false when there is none.
// m_destination.Format has to be set, which PrepareDestination does.
bool cCopyAudioFileVKR::writeToDestination(const AudioSamples &samples)
{
    const AudioFormatClass &format = *m_destination.Format;
    bool ok = false;
    if (m_destination.CodecFile)
        ok = m_destination.CodecFile->WriteSamples(samples);
    else if (m_destination.WMAWriter)
        ok = m_destination.WMAWriter->WriteSamples(samples);
    if (!ok)
        return false;
    // One frame holds a sample for each channel: 2048 samples in stereo are 1024 frames, about
    // 0.023 seconds at 44100 Hz.
    const qint64 frames = RoundHalfEven(double(samples.size()) / format.Channels());
    // Running totals while the file is open; closing or abandoning replaces them with the writer's
    // own figures.
    m_destination.Length += qint32(frames);
    m_destination.Duration += float(double(frames) / format.SampleRate());
    return true;
}
