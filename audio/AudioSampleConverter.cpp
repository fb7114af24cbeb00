/*
 * Wraps one FFmpeg resampler that lives across Convert calls, so a stream can be fed in chunks
 * without seams. The two format setters only store values and Start builds the resampler from
 * them. Both formats must be set before Start and left alone until the stream ends, because
 * Convert sizes its buffers from the same fields.
 */
#include "audio/AudioSampleConverter.h"

#include "audio/FFmpegSupport.h"

struct AudioSampleConverter::State
{
    ffmpeg::ResamplerPtr resampler;
};

AudioSampleConverter::AudioSampleConverter() : d(std::make_unique<State>()) {}
AudioSampleConverter::~AudioSampleConverter() = default;

void AudioSampleConverter::SetInputFormat(qint32 sampleRate, qint16 channels)
{
    m_inRate = sampleRate;
    m_inChannels = channels;
}

void AudioSampleConverter::SetOutputFormat(qint32 sampleRate, qint16 channels, qint16)
{
    m_outRate = sampleRate;
    m_outChannels = channels;
}

void AudioSampleConverter::Start(qint32, bool &result)
{
    d->resampler.reset();
    result = false;
    if (m_inRate <= 0 || m_outRate <= 0 || m_inChannels <= 0 || m_outChannels <= 0) {
        m_lastError = QStringLiteral("The converter's formats are not set");
        return;
    }
    d->resampler = ffmpeg::makeConverter(m_inRate, ffmpeg::defaultLayout(m_inChannels), AV_SAMPLE_FMT_S16, m_outRate,
                                         ffmpeg::defaultLayout(m_outChannels), AV_SAMPLE_FMT_S16, m_lastError);
    result = d->resampler != nullptr;
}

QByteArray AudioSampleConverter::Convert(const AudioSamples &samples, bool last)
{
    if (!d->resampler || m_inChannels <= 0)
        return {};
    const int inFrames = int(samples.size() / size_t(m_inChannels));
    // An upper bound that includes frames the resampler already holds; the array is cut to the
    // real length at the end.
    const int room = swr_get_out_samples(d->resampler.get(), inFrames) + 16;
    QByteArray bytes(room * m_outChannels * int(sizeof(qint16)), Qt::Uninitialized);
    uint8_t *out[1] = {reinterpret_cast<uint8_t *>(bytes.data())};
    const uint8_t *in[1] = {reinterpret_cast<const uint8_t *>(samples.data())};
    int done = swr_convert(d->resampler.get(), out, room, inFrames > 0 ? in : nullptr, inFrames);
    if (done < 0) {
        m_lastError = QStringLiteral("The samples could not be converted: ") + ffmpeg::errorText(done);
        return {};
    }
    int total = done;
    if (last) {
        for (;;) {
            // Each round asks how much is still held back and appends it to the frames already
            // written; the loop ends when nothing more comes out.
            const int rest = swr_get_out_samples(d->resampler.get(), 0);
            if (rest <= 0)
                break;
            bytes.resize((total + rest + 16) * m_outChannels * int(sizeof(qint16)));
            // The resize may have moved the array, so the pointer is taken again; after 1000
            // stereo frames it stands at byte 4000.
            out[0] = reinterpret_cast<uint8_t *>(bytes.data()) + total * m_outChannels * sizeof(qint16);
            done = swr_convert(d->resampler.get(), out, rest + 16, nullptr, 0);
            if (done <= 0)
                break;
            total += done;
        }
    }
    bytes.resize(total * m_outChannels * int(sizeof(qint16)));
    return bytes;
}
