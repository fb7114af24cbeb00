#pragma once

// Audio fixtures that the tests make themselves: tones and silence of known length and level, written
// with the library's own WAVE writer (or an FFmpeg encoder), and readers that measure what came out.

#include "audio/AudioCodecFile.h"
#include "audio/AudioEncoder.h"
#include "audio/AudioSamples.h"
#include "audio/WaveFileWriter.h"
#include "audio/WaveFormatEx.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace audiotest {

// A stretch of a test signal: a sine of level percent of full scale (0 = silence) for seconds.
// The frequency is a hundredth of the rate, so every 25th sample of a period is an exact peak.
struct Segment
{
    double seconds;
    double level;
};

inline AudioSamples makeSignal(int rate, int channels, const std::vector<Segment> &segments)
{
    AudioSamples samples;
    qint64 n = 0;
    for (const Segment &segment : segments) {
        const qint64 frames = RoundHalfEven(segment.seconds * rate);
        const double amplitude = RoundHalfEven(segment.level / 100.0 * 32767.0);
        for (qint64 i = 0; i < frames; ++i, ++n) {
            const double value = amplitude * std::sin(2 * std::numbers::pi * double(n % 100) / 100.0);
            for (int c = 0; c < channels; ++c)
                samples.push_back(SaturateSample(value));
        }
    }
    return samples;
}

inline bool writeWave(const QString &path, int rate, int channels, const AudioSamples &samples)
{
    WaveFileWriter writer;
    QString error;
    return writer.Create(path, WaveFormatEx::Pcm16(quint16(channels), quint32(rate)).ToBytes(), error)
           && writer.Write(samples.data(), qint64(samples.size()) / channels, error) && writer.Close(error);
}

inline bool writeTone(const QString &path, int rate, int channels, const std::vector<Segment> &segments)
{
    return writeWave(path, rate, channels, makeSignal(rate, channels, segments));
}

// Encodes samples with an FFmpeg encoder into a container ("ipod" and "aac" make an M4A file).
inline bool encodeFile(const QString &path, const char *muxer, const char *encoder, int rate, int channels,
                       const AudioSamples &samples)
{
    AudioEncoder out;
    AudioEncoder::Settings settings;
    settings.muxer = muxer;
    settings.encoder = encoder;
    settings.sampleRate = rate;
    settings.channels = channels;
    settings.bitRate = 128000;
    QString error;
    return out.Create(path, settings, error) && out.Write(samples.data(), qint64(samples.size()) / channels, error)
           && out.Close(error);
}

struct Decoded
{
    bool ok = false;
    int rate = 0;
    int channels = 0;
    AudioSamples samples;
    double seconds() const { return channels && rate ? double(samples.size()) / channels / rate : 0; }
    qint64 frames() const { return channels ? qint64(samples.size()) / channels : 0; }
};

// Every frame of a file, as the library's reader delivers them.
inline Decoded decodeFile(const QString &path)
{
    Decoded result;
    AudioCodecFile file;
    if (file.OpenForReading(path) != 0)
        return result;
    result.rate = file.SampleRate();
    result.channels = file.Channels();
    AudioSamples chunk;
    while (file.ReadSamples(result.rate, chunk) && !chunk.empty())
        result.samples.insert(result.samples.end(), chunk.begin(), chunk.end());
    result.ok = true;
    return result;
}

// The peak of samples from frame first (inclusive) to frame last (exclusive), in percent of full scale.
inline double peakPercent(const AudioSamples &samples, int channels, qint64 first = 0, qint64 last = -1)
{
    const qint64 frames = qint64(samples.size()) / channels;
    last = last < 0 ? frames : std::min(last, frames);
    int peak = 0;
    for (qint64 i = std::max<qint64>(0, first) * channels; i < last * channels; ++i)
        peak = std::max(peak, std::abs(int(samples[size_t(i)])));
    return peak * 100.0 / 32767.0;
}

inline double rmsPercent(const AudioSamples &samples)
{
    double sum = 0;
    for (qint16 s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size())) * 100.0 / 32767.0;
}

} // namespace audiotest
