// The extro search: where the audio of a file ends before its quiet tail.
#include "audio/cCopyAudioFileVKR.h"

#include "audio/AudioSampleProcessor.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"

#include <algorithm>

// Reads backwards from the end in chunks of up to ten seconds and trims each one's quiet end; the
// first chunk with anything left holds the answer. If nothing reaches the threshold the result is
// still 0, with the position at -1. Cancelled is not cleared here, so pass it in as false.
qint32 cCopyAudioFileVKR::AutoFindExtro(const QString &Filename, float ExtroThresholdPerc, float &RetExtroPosition,
                                        bool &Cancelled)
{
    RetExtroPosition = -1;
    if (!FileFunctions::FileExists(Filename)) {
        m_lastErrorCode = crSourceInvalid;
        return m_lastErrorCode;
    }
    AudioFileRecord record;
    if (OpenSourceAudio(Filename, record) != 0) {
        m_lastErrorCode = crSourceNotOpened;
        return m_lastErrorCode;
    }
    if (!record.CodecFile) {
        m_lastErrorCode = crSourceInvalid;
        return m_lastErrorCode;
    }
    if (record.Length < 0) {
        CloseAudioRecord(record);
        m_lastErrorCode = crStartAfterEnd;
        return m_lastErrorCode;
    }

    AudioCodecFile &reader = *record.CodecFile;
    const qint16 channels = record.Format->Channels();
    const qint32 rate = record.Format->SampleRate();
    // The processor is shared with the copy operations, which set their own layout again before
    // using it.
    m_processor->SetChannels(channels);
    m_processor->SetSampleRate(rate);

    emit ScanAudioStart(Cancelled);
    if (!Cancelled) {
        const qint64 count = record.Length;
        qint64 scanned = 0;
        qint16 lastPercentage = -1;
        qint64 readPosition = count;
        AudioSamples samples;
        bool stopped = false;
        while (scanned < count) {
            const qint16 percentage = qint16(
                GeneralFunctions::Clamp(qint32(RoundHalfEven(double(scanned) / double(count) * 100.0)), 0, 100));
            if (percentage != lastPercentage) {
                emit ScanAudioProgress(percentage, Cancelled);
                if (Cancelled) {
                    stopped = true;
                    break;
                }
                lastPercentage = percentage;
            }
            // For 25 seconds at 44100 the reads start at frames 661500, 220500 and 0, the last one
            // only 220500 frames long.
            const qint64 chunk = std::min<qint64>(10 * qint64(rate), count - scanned);
            if (chunk < 1)
                break;
            readPosition -= chunk;
            bool seekOk = false;
            reader.Seek(qint32(readPosition), 3, seekOk);
            reader.ReadSamples(qint32(chunk), samples);
            if (samples.empty())
                break;
            scanned += RoundHalfEven(double(samples.size()) / channels);

            float threshold = 0;
            m_processor->PercentToThreshold(ExtroThresholdPerc, threshold);
            m_processor->TrimTrailing(samples, threshold, 0.0);
            if (!samples.empty()) {
                // Counted from where this chunk was read, so a chunk that came back short (a length
                // that the container overstated) still gives the true end.
                const qint64 endFrame = readPosition + RoundHalfEven(double(samples.size()) / channels);
                // If 300000 frames remain of the chunk read at 661500, the end is frame 961500,
                // about 21.8 seconds.
                RetExtroPosition = float(double(endFrame) / rate);
                // Chunks still unread lie earlier in the file, so they cannot hold a later end.
                break;
            }
        }
        // A cancel during the scan skips the closing events. One set by the 100 percent event
        // still gives the cancelled code, while a position already found stays in
        // RetExtroPosition.
        if (!stopped) {
            emit ScanAudioProgress(100, Cancelled);
            emit ScanAudioEnd();
        }
    }
    CloseAudioRecord(record);
    m_lastErrorCode = Cancelled ? -14 : 0;
    return m_lastErrorCode;
}
