// The copy loop: the range check, a level scan for normalising, then the add pass that converts, trims,
// scales, mixes, holds back and writes one item.
#include "audio/cCopyAudioFileVKR.h"

#include "audio/AudioLevel.h"
#include "audio/AudioSampleConverter.h"
#include "audio/AudioSampleProcessor.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/ShellSort.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Comparing at this precision lets two times that differ by less than a millisecond count as
// equal: 12.3458 and 12.3461 both become 12.346.
double roundTo3Decimals(double value)
{
    return double(RoundHalfEven(value * 1000.0)) / 1000.0;
}

// Position over count as a whole percentage, so 44100 of 176400 gives 25. The count must not be
// zero; the loops guarantee that by calling only while position is below count.
qint16 percentOf(qint64 position, qint64 count)
{
    return qint16(GeneralFunctions::Clamp(qint32(RoundHalfEven(double(position) / double(count) * 100.0)), 0, 100));
}

} // namespace

// Runs one item through the range check, the optional level scan and the add pass. Both files must
// already be open. StartTime and EndTime come back holding the times used, because copyRange fills
// them in.
qint32 cCopyAudioFileVKR::RunCopyLoop(AudioFileRecord &source, float &StartTime, float &EndTime, float RetainLastSecs,
                                      bool &cancel)
{
    // Each exit goes through here, so LastErrorCode matches the returned code.
    const auto result = [this](qint32 code) {
        m_lastErrorCode = code;
        return code;
    };

    // Checks and range: nothing is read, raised or allocated before they pass.
    if (!source.CodecFile || !source.Format)
        return result(crSourceInvalid);
    // A destination counts as open with either a codec file or a WMA writer.
    if (!m_destination.CodecFile && !m_destination.WMAWriter)
        return result(crDestinationInvalid);
    CopyRange range;
    if (const qint32 refused = copyRange(source, StartTime, EndTime, RetainLastSecs, range); refused != crDone)
        return result(refused);

    // The scan works on samples as the source delivers them, so the processor gets the source's
    // layout first; copyPass switches it to the destination's.
    m_processor->SetChannels(source.Format->Channels());
    m_processor->SetSampleRate(source.Format->SampleRate());
    // 100 means unchanged level. It stays in force when scanLevels finds no usable factor, and
    // copyPass then skips the gain.
    m_currentItemScaleFactor = 100;

    // Shared by both passes. Starting at 0 means that a copy without a scan raises no event for 0
    // percent.
    qint16 lastPercentage = 0;
    bool written = true;
    // A cancelled scan skips the add pass but leaves written true, so the call ends as crCancelled
    // and not as a destination failure.
    if (!m_normalise || scanLevels(source, range, lastPercentage, cancel))
        written = copyPass(source, range, lastPercentage, cancel);

    // The end of the call: the closing events unless cancelled (or the destination failed).
    if (!written) {
        WriteDebugLog(QStringLiteral("cCopyAudioFileVKR:RunCopyLoop - The destination could not be written"), 10);
        return result(crDestinationNotCreated);
    }
    if (!cancel) {
        // A handler can still set cancel on this last event; the result is then crCancelled
        // although the whole item has been processed.
        emit AddAudioProgress(100, cancel);
        emit AddAudioEnd();
    }
    return result(cancel ? crCancelled : crDone);
}

// Turns the two times into frames. An end at or beyond the duration is cut back to it, while a
// start beyond the duration is refused. The frame count that passes is at least 1, which the
// percentage calculation relies on.
qint32 cCopyAudioFileVKR::copyRange(const AudioFileRecord &source, float &StartTime, float &EndTime,
                                    float RetainLastSecs, CopyRange &range) const
{
    const qint32 sourceRate = source.Format->SampleRate();
    range.startFrame = 0;
    if (StartTime == -1)
        StartTime = 0;
    else if (StartTime < 0 || StartTime > source.Duration)
        return crStartInvalid;
    else
        range.startFrame = RoundHalfEven(double(StartTime) * sourceRate);

    qint64 endFrame = 0;
    // Using source.Length here, rather than a product of time and rate, keeps the last frames from
    // being lost to float rounding.
    if (EndTime == -1 || roundTo3Decimals(EndTime) >= roundTo3Decimals(source.Duration)) {
        EndTime = source.Duration;
        endFrame = source.Length;
    } else {
        endFrame = RoundHalfEven(double(EndTime) * sourceRate);
    }
    // An end before the start, including a negative end other than -1, is refused here; equal
    // frames fall through to crNoAudioInRange.
    if (range.startFrame > endFrame)
        return crStartAfterEnd;
    range.count = endFrame - range.startFrame;
    if (range.count <= 0)
        return crNoAudioInRange;

    // Counted from the start of the range, not of the source. With 441000 frames at 44100 and 3
    // seconds to retain, it is 441000 - 132300 = 308700. A retain time longer than the range gives
    // 0, so the whole item is held back.
    range.retainStart =
        RetainLastSecs > 0
            ? RoundHalfEven(GeneralFunctions::ClampDouble(double(range.count) - double(RetainLastSecs) * sourceRate, 0,
                                                          double(range.count)))
            : -1;
    return crDone;
}

// Returns false for a cancel that was already set, even when the percentage has not moved and no
// event is raised.
bool cCopyAudioFileVKR::announce(void (cCopyAudioFileVKR::*progress)(qint16, bool &), qint64 position, qint64 count,
                                 qint16 &lastPercentage, bool &cancel)
{
    const qint16 percentage = percentOf(position, count);
    if (percentage != lastPercentage) {
        (this->*progress)(percentage, cancel);
        lastPercentage = percentage;
    }
    return !cancel;
}

// Reads the range once without writing anything. Peak mode scales by the highest peak; loudness
// mode measures 50 ms windows, picks one high-ranking level and limits the gain by the peak.
// copyPass seeks back and reads the same range again.
bool cCopyAudioFileVKR::scanLevels(AudioFileRecord &source, const CopyRange &range, qint16 &lastPercentage,
                                   bool &cancel)
{
    emit ScanAudioStart(cancel);
    if (cancel)
        return false;
    AudioCodecFile &reader = *source.CodecFile;
    const qint32 sourceRate = source.Format->SampleRate();
    const qint16 sourceChannels = source.Format->Channels();
    const qint64 count = range.count;

    // The level function's work buffer: 8 bytes per frame of the larger rate, as four channels of a
    // one-second chunk need, and more for a source with more channels than that, so a chunk always fits.
    const size_t workFrames = size_t(std::max(sourceRate, m_destination.Format->SampleRate()));
    std::vector<qint16> work(workFrames * size_t(std::max<int>(4, sourceChannels)));
    AudioSamples samples;
    bool seekOk = false;
    reader.Seek(qint32(range.startFrame), 3, seekOk);
    m_currentItemMaxPercentage = 0;
    m_currentItemPeakValue = 0;
    const bool loudness = m_normalisationMode == 1;
    // 50 ms in frames, 2205 at 44100. The minimum of 1 keeps the window usable at very low rates.
    const qint64 window = std::max<qint64>(1, RoundHalfEven(50.0 / 1000.0 * sourceRate));
    std::vector<double> levels;
    if (loudness)
        levels.reserve(size_t(RoundHalfEven(double(count) / double(window))));

    // No percentage equals -1, so the first round always announces 0.
    lastPercentage = -1;
    qint64 position = 0;
    while (position < count) {
        if (!announce(&cCopyAudioFileVKR::ScanAudioProgress, position, count, lastPercentage, cancel))
            return false;
        const qint64 chunk = std::min<qint64>(sourceRate, count - position);
        if (chunk <= 0)
            break;
        if (!reader.ReadSamples(qint32(chunk), samples))
            WriteDebugLog(QStringLiteral("cCopyAudioFileVKR:RunCopyLoop - ") + reader.LastError(), 10);
        if (samples.empty())
            break;
        // Advances by the frames actually delivered, since a read may return fewer than requested.
        position += RoundHalfEven(double(samples.size()) / sourceChannels);

        const size_t fitting = std::min(samples.size(), work.size());
        std::memcpy(work.data(), samples.data(), fitting * sizeof(qint16));
        float left = 0;
        float right = 0;
        // The length is passed in bytes, two per sample.
        const float peak = AudioScanBufferForMaxLevel(work.data(), qint32(fitting * 2), sourceChannels, left, right, 24);
        if (peak > m_currentItemMaxPercentage) {
            m_currentItemMaxPercentage = peak;
            // The percentage as a 16-bit level: 50 percent gives 16383.5, rounded to 16384.
            m_currentItemPeakValue = qint16(RoundHalfEven(peak / 100.0 * 32767));
        }

        if (loudness) {
            // Comes after the peak scan, so the peak percentage that limits the gain is taken from
            // the audio before weighting.
            m_processor->WeightSamples(samples, 150.0, 390.0);
            const bool stereo = sourceChannels >= 2;
            double sumA = 0;
            double sumB = 0;
            // The sums restart with each chunk. One second at 44100 holds exactly 20 windows;
            // frames after the last full window of a chunk are not counted.
            qint64 n = 0;
            const size_t frames = samples.size() / size_t(sourceChannels);
            for (size_t frame = 0; frame < frames; ++frame) {
                const qint16 first = samples[frame * sourceChannels];
                m_currentItemPeakValue = std::max(m_currentItemPeakValue, first);
                sumA += double(first) * first;
                if (stereo) {
                    const qint16 second = samples[frame * sourceChannels + 1];
                    m_currentItemPeakValue = std::max(m_currentItemPeakValue, second);
                    sumB += double(second) * second;
                }
                if (++n == window) {
                    if (stereo)
                        sumA = (sumA + sumB) / 2;
                    // A silent window counts as an RMS of 1, about -90.3 dB, because the logarithm
                    // of zero has no finite value.
                    const double rms = sumA > 0 ? std::sqrt(sumA / double(n)) : 1;
                    levels.push_back(20 * std::log(rms / 32767) / std::log(10.0));
                    sumA = sumB = 0;
                    n = 0;
                }
            }
        }
    }

    // A silent item (no peak at all) keeps its level: there is nothing to scale, and a gain worked
    // out from a zero peak or a floor loudness would be unbounded.
    if (m_currentItemMaxPercentage > 0) {
        float factor = 0;
        // An item too short to fill one window has no levels and is scaled by its peak instead.
        if (loudness && !levels.empty()) {
            ShellSortMemory(levels.data(), int(levels.size()), sizeof(double), CompareDoubles);
            // Picks the level at 95 percent of the sorted list: with 200 levels k is 190 and index
            // 189 is read.
            const size_t k = std::min<size_t>(levels.size(), size_t(RoundHalfEven(double(levels.size()) * 0.95)));
            float loudPercent = 0;
            m_processor->DecibelsToPercent(float(levels[std::max<size_t>(k, 1) - 1]), loudPercent);
            const float loud = float(GeneralFunctions::ClampDouble(loudPercent, 0, 100));
            if (loud > 0) {
                // With a target of 90 and a loudness of 30 the factor is 3. A peak of 50 percent
                // would then reach 150, so the factor drops to 100 / 50 = 2, stored as 200.
                factor = m_normalisePercentage / loud;
                if (factor * m_currentItemMaxPercentage > 100)
                    factor = 100 / m_currentItemMaxPercentage;   // the loudest peak stays within full scale
                factor *= 100;
            }
        } else {
            factor = m_normalisePercentage / m_currentItemMaxPercentage * 100;
        }
        if (factor > 0 && std::isfinite(factor))
            m_currentItemScaleFactor = factor;
    }

    emit ScanAudioProgress(100, cancel);
    emit ScanAudioEnd();
    return !cancel;
}

// Trimming, gain and mixing all happen after conversion, on destination-format samples.
// m_pendingTail carries the held-back end of one item into the next call. A cancel returns true,
// so the caller must check cancel as well.
bool cCopyAudioFileVKR::copyPass(AudioFileRecord &source, const CopyRange &range, qint16 &lastPercentage,
                                 bool &cancel)
{
    AudioCodecFile &reader = *source.CodecFile;
    const qint32 sourceRate = source.Format->SampleRate();
    const qint16 sourceChannels = source.Format->Channels();
    const qint32 destinationRate = m_destination.Format->SampleRate();
    const qint16 destinationChannels = m_destination.Format->Channels();
    const bool convert = sourceRate != destinationRate || sourceChannels != destinationChannels;
    const qint64 count = range.count;

    m_processor->SetChannels(destinationChannels);
    m_processor->SetSampleRate(destinationRate);
    m_converter->SetInputFormat(sourceRate, sourceChannels);
    m_converter->SetOutputFormat(destinationRate, destinationChannels, 16);
    bool converterStarted = false;
    m_converter->Start(1, converterStarted);
    if (convert && !converterStarted) {
        // Nothing converted would be written: the destination cannot be made from this source.
        WriteDebugLog(QStringLiteral("cCopyAudioFileVKR:RunCopyLoop - ") + m_converter->LastError(), 10);
        return false;
    }

    emit AddAudioStart(cancel);
    if (cancel)
        return true;

    AudioSamples samples;
    bool seekOk = false;
    reader.Seek(qint32(range.startFrame), 3, seekOk);
    qint64 position = 0;
    // Without auto-top the item counts as started at once, so nothing is trimmed.
    bool started = !m_autoTop;
    bool retaining = false;
    bool converterDrained = false;
    AudioSamples newTail;
    while (position < count) {
        if (!announce(&cCopyAudioFileVKR::AddAudioProgress, position, count, lastPercentage, cancel))
            return true;

        qint64 chunk = sourceRate;
        // With 100000 frames and retainStart at 55900, the reads at 44100 are 44100, then 11800 up
        // to the boundary, then the remaining 44100 as the tail. No read straddles the boundary,
        // so a block is either written or held back as a whole.
        if (range.retainStart >= 0) {
            if (position >= range.retainStart) {
                retaining = true;
                chunk = count - position;   // the whole rest in one read
            } else if (position + chunk >= range.retainStart) {
                chunk = range.retainStart - position;   // the read stops exactly there
            }
        }
        chunk = std::min(chunk, count - position);
        // While an earlier tail is waiting, reads are no longer than its frame count. A retained
        // stretch may therefore arrive in several reads.
        if (m_pendingTailFrames > 0)
            chunk = std::min<qint64>(chunk, m_pendingTailFrames);
        if (chunk <= 0)
            break;

        if (!reader.ReadSamples(qint32(chunk), samples))
            WriteDebugLog(QStringLiteral("cCopyAudioFileVKR:RunCopyLoop - ") + reader.LastError(), 10);
        bool lastChunk = false;
        if (samples.empty()) {
            // A source shorter than it said: the resampler still holds the last few frames.
            if (!convert || converterDrained)
                break;
            // The converter is called once more with no input to flush it. Position does not move,
            // so converterDrained is what ends the loop if the next read is empty too.
            lastChunk = true;
        } else {
            position += RoundHalfEven(double(samples.size()) / sourceChannels);
            lastChunk = position >= count;
        }

        if (convert) {
            const QByteArray bytes = m_converter->Convert(samples, lastChunk);
            converterDrained = lastChunk;
            samples.resize(size_t(bytes.size()) / 2);
            std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(qint16));
        }

        if (m_autoTop && !started) {
            float threshold = 0;
            m_processor->PercentToThreshold(m_autoTopThreshold, threshold);
            // A chunk that is quiet throughout comes back empty and the search goes on. Once
            // something remains, later quiet passages are left alone.
            m_processor->TrimLeading(samples, threshold, 0.0);
            if (!samples.empty())
                started = true;
        }
        // Skipping here also leaves the pending tail untouched, so it is mixed with the first
        // audible chunk and not with the trimmed silence.
        if (!started)
            continue;

        // Applied before mixing, so only the new item is scaled; the pending tail already received
        // its own item's gain.
        if (m_currentItemScaleFactor != 100 && m_normalise)
            m_processor->ApplyGain(samples, m_currentItemScaleFactor);
        const qint64 outFrames = RoundHalfEven(double(samples.size()) / destinationChannels);
        if (m_pendingTailFrames > 0) {
            if (m_pendingTail.size() >= 2)
                samples = m_processor->MixSamples(samples, m_mixVolume, m_pendingTail, m_mixVolume);
            if (outFrames >= m_pendingTailFrames) {
                m_pendingTail.clear();
                m_pendingTailFrames = 0;
            } else {
                // The block was shorter than the tail: the part already mixed is dropped from the
                // front and the rest waits for the next block.
                m_pendingTail.erase(m_pendingTail.begin(),
                                    m_pendingTail.begin() + qint64(std::min(samples.size(), m_pendingTail.size())));
                m_pendingTailFrames = qint32(RoundHalfEven(double(m_pendingTail.size()) / destinationChannels));
            }
        }
        // Held-back audio is collected after gain and mixing, ready for the next item, and is not
        // written now.
        if (retaining) {
            if (newTail.empty())
                newTail = m_processor->CloneSamples(samples);
            else
                newTail.insert(newTail.end(), samples.begin(), samples.end());
        } else if (!writeToDestination(samples)) {
            return false;
        }
    }

    // If the new item was shorter than the old tail, the unmixed rest follows the new tail: a 5
    // second tail over a fully retained 2 second item leaves 2 mixed seconds plus 3 old ones.
    // After a cancel the new tail is discarded.
    if (!cancel && !newTail.empty()) {
        newTail.insert(newTail.end(), m_pendingTail.begin(), m_pendingTail.end());
        m_pendingTail = m_processor->CloneSamples(newTail);
        m_pendingTailFrames = qint32(RoundHalfEven(double(m_pendingTail.size()) / destinationChannels));
    }
    return true;
}
