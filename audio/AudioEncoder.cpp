/*
 * Buffers interleaved 16-bit frames, cuts them into blocks of the size the encoder takes and muxes
 * the resulting packets into a file. Create builds the FFmpeg chain and must succeed before Write;
 * Write queues samples in pending and passes full blocks through encode and drainPackets, while
 * Close sends the short remainder, flushes and writes the trailer. Everything for one file sits in
 * State, so replacing State releases it all. A non-empty file name in State marks an unfinished
 * file on disk, which Abandon deletes.
 */
#include "audio/AudioEncoder.h"

#include "audio/AudioSamples.h"
#include "audio/FFmpegSupport.h"

#include <QFile>

#include <algorithm>

struct OutputCloser
{
    void operator()(AVFormatContext *context) const
    {
        // pb is null until avio_open has run and again after Close has closed it. The handle has
        // to go first, because freeing the context does not close it.
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

struct AudioEncoder::State
{
    QString file;
    std::unique_ptr<AVFormatContext, OutputCloser> output;
    ffmpeg::CodecPtr codec;
    ffmpeg::ResamplerPtr converter;
    ffmpeg::FramePtr frame;
    ffmpeg::PacketPtr packet;
    // Owned by output, so it must not be freed on its own or used after output is gone.
    AVStream *stream = nullptr;
    int channels = 0;
    int frameSize = 0;
    bool smallLastFrame = false;
    AudioSamples pending;
    qint64 framesWritten = 0;
    // Start time of the next block in frames; unlike framesWritten it also counts padding silence.
    qint64 framesSent = 0;

    bool drainPackets(QString &error);
    bool encode(const qint16 *samples, int frames, QString &error);
};

bool AudioEncoder::State::drainPackets(QString &error)
{
    for (;;) {
        int rc = avcodec_receive_packet(codec.get(), packet.get());
        // EAGAIN means the encoder wants more input before it gives another packet, EOF that a
        // flush has handed out the last one; both end the loop normally.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            error = QStringLiteral("The audio could not be encoded: ") + ffmpeg::errorText(rc);
            return false;
        }
        // The encoder stamps packets in 1/sampleRate units, but the muxer may have picked another
        // stream time base when the header was written.
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so it can be reused
        // without an unref.
        rc = av_interleaved_write_frame(output.get(), packet.get());
        if (rc < 0) {
            error = QStringLiteral("The audio file could not be written: ") + ffmpeg::errorText(rc);
            return false;
        }
    }
}

// Encodes frames frames (the last call of a file may pad them with silence up to a whole frame).
bool AudioEncoder::State::encode(const qint16 *samples, int frames, QString &error)
{
    int count = frames;
    // Kept outside the block below because samples points into it until swr_convert has read it.
    AudioSamples padded;
    // An encoder that needs whole blocks gets silence at the end: with a frameSize of 1152 in
    // stereo, a last 196 frames (392 samples) grow to 2304 samples.
    if (frames < frameSize && !smallLastFrame) {
        padded.assign(samples, samples + size_t(frames) * channels);
        padded.resize(size_t(frameSize) * channels, 0);
        samples = padded.data();
        count = frameSize;
    }
    // The encoder may still hold the previous buffer, so each block drops its reference and gets a
    // fresh one.
    av_frame_unref(frame.get());
    frame->nb_samples = count;
    frame->format = codec->sample_fmt;
    frame->sample_rate = codec->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    int rc = av_frame_get_buffer(frame.get(), 0);
    if (rc < 0) {
        error = QStringLiteral("No room for the samples to encode: ") + ffmpeg::errorText(rc);
        return false;
    }
    const uint8_t *in[1] = {reinterpret_cast<const uint8_t *>(samples)};
    rc = swr_convert(converter.get(), frame->extended_data, count, in, count);
    if (rc < 0) {
        error = QStringLiteral("The samples could not be prepared for the encoder: ") + ffmpeg::errorText(rc);
        return false;
    }
    frame->pts = framesSent;
    framesSent += count;
    rc = avcodec_send_frame(codec.get(), frame.get());
    if (rc < 0) {
        error = QStringLiteral("The audio could not be encoded: ") + ffmpeg::errorText(rc);
        return false;
    }
    return drainPackets(error);
}

AudioEncoder::AudioEncoder() : d(std::make_unique<State>()) 
{
    ffmpeg::quietLogging();
}

AudioEncoder::~AudioEncoder()
{
    Abandon();
}

bool AudioEncoder::Create(const QString &file, const Settings &settings, QString &error)
{
    // An earlier file still open in this object is deleted here, even if the new settings turn out
    // to be unusable.
    Abandon();
    const AVCodec *encoder = avcodec_find_encoder_by_name(settings.encoder);
    if (!encoder) {
        error = QStringLiteral("The encoder %1 is not available").arg(QLatin1String(settings.encoder));
        return false;
    }
    if (settings.channels < 1 || settings.channels > 2 || settings.sampleRate <= 0) {
        error = QStringLiteral("The encoder takes one or two channels at a positive rate");
        return false;
    }
    if (encoder->supported_samplerates) {
        bool found = false;
        for (const int *rate = encoder->supported_samplerates; *rate; ++rate)
            found = found || *rate == settings.sampleRate;
        if (!found) {
            error = QStringLiteral("The encoder %1 does not take %2 Hz")
                        .arg(QLatin1String(settings.encoder))
                        .arg(settings.sampleRate);
            return false;
        }
    }

    AVFormatContext *raw = nullptr;
    const QByteArray path = file.toUtf8();
    int rc = avformat_alloc_output_context2(&raw, nullptr, settings.muxer, path.constData());
    if (rc < 0 || !raw) {
        error = QStringLiteral("The container could not be set up: ") + ffmpeg::errorText(rc);
        return false;
    }
    d->output.reset(raw);
    d->codec.reset(avcodec_alloc_context3(encoder));
    AVCodecContext *codec = d->codec.get();
    codec->sample_rate = settings.sampleRate;
    codec->ch_layout = ffmpeg::defaultLayout(settings.channels);
    codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // Plain S16 is preferred wherever the encoder lists it; otherwise its first format stays and
    // the converter bridges the difference.
    if (encoder->sample_fmts)
        for (const AVSampleFormat *format = encoder->sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format)
            if (*format == AV_SAMPLE_FMT_S16)
                codec->sample_fmt = AV_SAMPLE_FMT_S16;
    if (settings.bitRate > 0)
        codec->bit_rate = settings.bitRate;
    codec->time_base = AVRational{1, settings.sampleRate};
    // Such containers keep the codec's setup data in their own header, which has to be requested
    // before avcodec_open2.
    if (d->output->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(codec, encoder, nullptr);
    if (rc < 0) {
        error = QStringLiteral("The encoder %1 refused the format: ").arg(QLatin1String(settings.encoder))
                + ffmpeg::errorText(rc);
        d = std::make_unique<State>();
        return false;
    }
    d->stream = avformat_new_stream(d->output.get(), nullptr);
    if (!d->stream || avcodec_parameters_from_context(d->stream->codecpar, codec) < 0) {
        error = QStringLiteral("The audio stream could not be added to the container");
        d = std::make_unique<State>();
        return false;
    }
    d->stream->time_base = codec->time_base;

    const AVChannelLayout layout = ffmpeg::defaultLayout(settings.channels);
    d->converter = ffmpeg::makeConverter(settings.sampleRate, layout, AV_SAMPLE_FMT_S16, settings.sampleRate,
                                         layout, codec->sample_fmt, error);
    if (!d->converter) {
        d = std::make_unique<State>();
        return false;
    }

    // The file name in State is still empty up to here, so failures so far only drop State and
    // remove nothing from disk.
    rc = avio_open(&d->output->pb, path.constData(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        error = QStringLiteral("The file could not be created: ") + ffmpeg::errorText(rc);
        d = std::make_unique<State>();
        return false;
    }
    d->file = file;   // from here on, a failure removes the file
    rc = avformat_write_header(d->output.get(), nullptr);
    if (rc < 0) {
        error = QStringLiteral("The file's header could not be written: ") + ffmpeg::errorText(rc);
        Abandon();
        return false;
    }
    d->channels = settings.channels;
    const bool variable = encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    d->frameSize = (codec->frame_size > 0 && !variable) ? codec->frame_size : 4096;
    d->smallLastFrame = variable || (encoder->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    d->frame.reset(av_frame_alloc());
    d->packet.reset(av_packet_alloc());
    return true;
}

bool AudioEncoder::Write(const qint16 *samples, qint64 frames, QString &error)
{
    if (!IsOpen()) {
        error = QStringLiteral("The audio file is not open");
        return false;
    }
    if (frames <= 0)
        return true;
    d->pending.insert(d->pending.end(), samples, samples + frames * d->channels);
    d->framesWritten += frames;
    const size_t frameSamples = size_t(d->frameSize) * d->channels;
    size_t used = 0;
    bool ok = true;
    // With a frameSize of 1152 in stereo a block is 2304 samples: 5000 pending samples give two
    // blocks and leave 392 for the next Write or for Close.
    while (ok && d->pending.size() - used >= frameSamples) {
        ok = d->encode(d->pending.data() + used, d->frameSize, error);
        used += frameSamples;
    }
    d->pending.erase(d->pending.begin(), d->pending.begin() + qint64(used));
    return ok;
}

bool AudioEncoder::Close(QString &error)
{
    if (!IsOpen()) {
        error = QStringLiteral("The audio file is not open");
        return false;
    }
    bool ok = true;
    if (!d->pending.empty())
        ok = d->encode(d->pending.data(), int(d->pending.size() / d->channels), error);
    d->pending.clear();
    if (ok) {
        // A null frame puts the encoder in flushing mode; drainPackets then collects what it held
        // back until EOF, and this must come before the trailer.
        const int rc = avcodec_send_frame(d->codec.get(), nullptr);
        ok = rc >= 0 || rc == AVERROR_EOF;
        if (!ok)
            error = QStringLiteral("The encoder could not be flushed: ") + ffmpeg::errorText(rc);
    }
    ok = ok && d->drainPackets(error);
    if (ok) {
        const int rc = av_write_trailer(d->output.get());
        ok = rc >= 0;
        if (!ok)
            error = QStringLiteral("The end of the file could not be written: ") + ffmpeg::errorText(rc);
    }
    if (ok) {
        // Closed by hand rather than by OutputCloser, so that a failed last write is noticed;
        // avio_closep clears pb, so it is not closed twice.
        ok = avio_closep(&d->output->pb) >= 0;
        if (!ok)
            error = QStringLiteral("The file could not be closed");
    }
    if (!ok) {
        Abandon();
        return false;
    }
    const qint64 written = d->framesWritten;
    // The new State has an empty file name, so the destructor's Abandon leaves the finished file
    // alone.
    d = std::make_unique<State>();
    d->framesWritten = written;
    return true;
}

void AudioEncoder::Abandon()
{
    const QString file = d->file;
    const qint64 written = d->framesWritten;
    d = std::make_unique<State>();   // closes the file before it is removed
    d->framesWritten = written;
    if (!file.isEmpty())
        QFile::remove(file);
}

bool AudioEncoder::IsOpen() const
{
    // output alone is not enough: Create sets it before the file exists.
    return d->output != nullptr && !d->file.isEmpty();
}

qint64 AudioEncoder::FramesWritten() const
{
    return d->framesWritten;
}
