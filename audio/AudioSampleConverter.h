#pragma once

#include "audio/AudioSamples.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Converts interleaved 16-bit audio from one rate and channel count to another (FFmpeg's resampler).
// Mono becomes stereo on both sides at full level; stereo becomes mono as the average of the two.
class AudioSampleConverter
{
public:
    AudioSampleConverter();
    ~AudioSampleConverter();
    AudioSampleConverter(const AudioSampleConverter &) = delete;
    AudioSampleConverter &operator=(const AudioSampleConverter &) = delete;

    void SetInputFormat(qint32 sampleRate, qint16 channels);
    void SetOutputFormat(qint32 sampleRate, qint16 channels, qint16 bitsPerSample);
    // Starts a conversion with the formats set (mode 1: a stream of chunks); result false when the
    // formats cannot be converted.
    void Start(qint32 mode, bool &result);
    // The converted samples as bytes (16-bit, low byte first). The resampler holds back a few frames
    // for its filter; last true also hands those out, so a stream ends complete.
    QByteArray Convert(const AudioSamples &samples, bool last = false);
    QString LastError() const { return m_lastError; }

private:
    struct State;
    std::unique_ptr<State> d;
    qint32 m_inRate = 0;
    qint16 m_inChannels = 0;
    qint32 m_outRate = 0;
    qint16 m_outChannels = 0;
    QString m_lastError;
};
