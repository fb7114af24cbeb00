/*
 * Decodes the best audio stream of a file through FFmpeg into interleaved 16-bit frames, mono or
 * stereo, at the stream's own rate. Open sets up the container and codec and works out the length.
 * Read hands out frames from a buffer, which decodeOne fills by feeding packets to the codec and
 * convertFrame by appending the decoded frames in the output format. Seek either moves within that
 * buffer or records a target that the next Read decodes towards. All of this shares one State,
 * which Close replaces with a fresh one.
 */
#include "audio/AudioDecoder.h"

#include "audio/FFmpegSupport.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include <algorithm>
#include <cstring>

// Everything that belongs to one open file. A null input means that nothing is open.
struct AudioDecoder::State
{
    QString file;
    ffmpeg::InputPtr input;
    ffmpeg::CodecPtr codec;
    ffmpeg::PacketPtr packet;
    ffmpeg::FramePtr frame;
    ffmpeg::ResamplerPtr converter;   // none while the decoder already gives interleaved 16-bit frames
    // The sample format the converter was made for; with converterLayout it tells whether the next
    // frame can use it again.
    int converterFormat = -1;
    AVChannelLayout converterLayout{};
    int stream = -1;
    int rate = 0;
    int channels = 0;
    int sourceChannels = 0;
    // Stays 0 when neither the stream nor the container states a length and the packets are not
    // counted.
    qint64 lengthFrames = 0;
    // In the stream's time base. It is subtracted from timestamps, so that frame 0 is the start of
    // the stream even when its clock begins later.
    qint64 startTimestamp = 0;

    // Decoded frames not handed out yet: samples from offset on, the first at frame index bufferStart.
    AudioSamples buffer;
    size_t offset = 0;
    qint64 bufferStart = 0;
    qint64 seekTarget = -1;        // a seek waiting for its frame to be decoded
    bool alignToTimestamp = false; // after a container seek: the next frame's timestamp gives its index
    // The packets have run out, but the codec may still hold frames; decoderDrained is set once
    // those are out as well.
    bool inputEnded = false;
    bool decoderDrained = false;

    // Counts frames, not samples; the test avoids a division by zero before a file is open.
    qint64 available() const { return channels ? qint64(buffer.size() - offset) / channels : 0; }

    // Takes frames off the front without moving memory. With bufferStart 5000 and 1000 stereo
    // frames held, dropping 300 adds 600 to offset and makes bufferStart 5300. Asking for more
    // than is held drops just what is there.
    void drop(qint64 frames)
    {
        frames = std::min(frames, available());
        offset += size_t(frames) * channels;
        bufferStart += frames;
        if (offset == buffer.size()) {
            buffer.clear();
            offset = 0;
        }
    }

    void clearBuffer()
    {
        // Moves on past the discarded frames, so the next decoded one still gets its right index:
        // 500 frames held from 1000 leave 1500.
        bufferStart += available();
        buffer.clear();
        offset = 0;
    }

    bool convertFrame(QString &error);
    int decodeOne(QString &error);
};

namespace {

// A layout without a channel order is replaced by the default one for its channel count, so that
// comparing and converting have a definite layout to work with.
AVChannelLayout layoutOf(const AVChannelLayout &layout)
{
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels == 0)
        return ffmpeg::defaultLayout(std::max(1, layout.nb_channels));
    AVChannelLayout copy{};
    av_channel_layout_copy(&copy, &layout);
    return copy;
}

// The exact number of frames of a stream: the packets' durations less the encoder delay and padding
// that they mark for skipping. Reads the packets without decoding them; -1 when that does not work.
qint64 countFrames(const QString &file, int rate)
{
    // Opens the file a second time, so that reading to its end does not move the decoder's own
    // read position.
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, file.toUtf8().constData(), nullptr, nullptr) < 0)
        return -1;
    ffmpeg::InputPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return -1;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0)
        return -1;
    const AVRational timeBase = input->streams[stream]->time_base;
    ffmpeg::PacketPtr packet(av_packet_alloc());
    qint64 frames = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            // One packet without a duration makes the sum useless, so the caller keeps its
            // estimate.
            if (packet->duration <= 0) {
                av_packet_unref(packet.get());
                return -1;
            }
            // With a time base of 1/14112000, a duration of 368640 is 1152 frames at 44100 Hz.
            frames += av_rescale_q(packet->duration, timeBase, AVRational{1, rate});
            size_t size = 0;
            // Two little-endian 32-bit counts lead this data: the samples to skip at the packet's
            // start and at its end. A packet of 1152 frames with 1105 to skip adds 47.
            const uint8_t *skip = av_packet_get_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
            if (skip && size >= 8)
                frames -= qint64(AV_RL32(skip)) + qint64(AV_RL32(skip + 4));
        }
        av_packet_unref(packet.get());
    }
    return std::max<qint64>(0, frames);
}

} // namespace

// Appends the decoded frame to the buffer: the buffer grows first, is written in place and then
// shrinks to what was really produced. On failure it goes back to its old length, so no unwritten
// samples are left in it.
bool AudioDecoder::State::convertFrame(QString &error)
{
    const int count = frame->nb_samples;
    if (count <= 0)
        return true;
    const AVChannelLayout frameLayout = layoutOf(frame->ch_layout);
    // AV_SAMPLE_FMT_S16 is interleaved, with all channels in data[0], so such a frame can be
    // copied as it is.
    const bool direct = frame->format == AV_SAMPLE_FMT_S16 && frameLayout.nb_channels == channels;
    const size_t start = buffer.size();
    buffer.resize(start + size_t(count) * channels);
    if (direct) {
        memcpy(buffer.data() + start, frame->data[0], size_t(count) * channels * sizeof(qint16));
        return true;
    }
    // The converter is kept from frame to frame and made again only when the sample format or the
    // channel layout changes in mid-stream.
    if (!converter || converterFormat != frame->format || av_channel_layout_compare(&converterLayout, &frameLayout) != 0) {
        const AVChannelLayout outLayout = ffmpeg::defaultLayout(channels);
        converter = ffmpeg::makeConverter(rate, frameLayout, AVSampleFormat(frame->format), rate, outLayout,
                                          AV_SAMPLE_FMT_S16, error);
        if (!converter) {
            buffer.resize(start);
            return false;
        }
        converterFormat = frame->format;
        av_channel_layout_uninit(&converterLayout);
        av_channel_layout_copy(&converterLayout, &frameLayout);
    }
    uint8_t *out[1] = {reinterpret_cast<uint8_t *>(buffer.data() + start)};
    // Input and output rates are equal, so room for count frames is enough. Planar formats have
    // one plane per channel, hence extended_data.
    const int done = swr_convert(converter.get(), out, count, const_cast<const uint8_t **>(frame->extended_data), count);
    if (done < 0) {
        buffer.resize(start);
        error = QStringLiteral("The decoded samples could not be converted: ") + ffmpeg::errorText(done);
        return false;
    }
    buffer.resize(start + size_t(done) * channels);
    return true;
}

// 1 when a frame was added to the buffer, 0 at the end of the stream, -1 on a failure.
int AudioDecoder::State::decodeOne(QString &error)
{
    // Asks the codec for a frame first and feeds it one packet whenever it wants more input, until
    // a frame comes out or the stream ends.
    for (;;) {
        int rc = avcodec_receive_frame(codec.get(), frame.get());
        if (rc == 0) {
            // Taken before convertFrame appends: the timestamp may set bufferStart only if this
            // frame will be the first in the buffer.
            const bool wasEmpty = available() == 0;
            if (alignToTimestamp) {
                alignToTimestamp = false;
                const int64_t stamp = frame->best_effort_timestamp;
                if (stamp != AV_NOPTS_VALUE && wasEmpty) {
                    const AVStream *st = input->streams[stream];
                    // With a time base of 1/1000, a start of 500 and a rate of 44100, stamp 2500
                    // is frame 88200. Without a timestamp, bufferStart keeps the estimate that
                    // Seek gave it.
                    bufferStart = av_rescale_q(stamp - startTimestamp, st->time_base, AVRational{1, rate});
                }
            }
            const bool ok = convertFrame(error);
            av_frame_unref(frame.get());
            if (!ok)
                return -1;
            // Frames before the target are thrown away. With the target at 88700, a block of 1024
            // frames from 88200 loses 500 and the seek is done; a block of 400 is dropped whole,
            // and the target waits for the next one.
            if (seekTarget >= 0) {
                if (bufferStart < seekTarget)
                    drop(seekTarget - bufferStart);
                if (available() > 0) {
                    // A container that lands after the frame asked for is taken as having reached it.
                    bufferStart = std::min(bufferStart, seekTarget);
                    seekTarget = -1;
                }
            }
            return 1;
        }
        if (rc == AVERROR_EOF) {
            decoderDrained = true;
            return 0;
        }
        if (rc != AVERROR(EAGAIN)) {
            error = QStringLiteral("The audio could not be decoded: ") + ffmpeg::errorText(rc);
            return -1;
        }
        // The codec wants input that no longer exists; without this exit the loop would not end.
        if (inputEnded) {
            decoderDrained = true;
            return 0;
        }
        for (;;) {
            rc = av_read_frame(input.get(), packet.get());
            if (rc < 0) {
                // The end of the file, or a read error: either way the stream ends here.
                avcodec_send_packet(codec.get(), nullptr);
                // The null packet just sent puts the codec into draining, so the outer loop goes
                // on to collect the frames it still holds.
                inputEnded = true;
                break;
            }
            if (packet->stream_index != stream) {
                av_packet_unref(packet.get());
                continue;
            }
            rc = avcodec_send_packet(codec.get(), packet.get());
            // Released right after sending, since the codec keeps its own reference and the packet
            // is used again for the next read.
            av_packet_unref(packet.get());
            if (rc == AVERROR_INVALIDDATA)
                continue;   // a damaged packet is passed over, as players do
            if (rc < 0 && rc != AVERROR(EAGAIN)) {
                error = QStringLiteral("The audio could not be decoded: ") + ffmpeg::errorText(rc);
                return -1;
            }
            break;
        }
    }
}

AudioDecoder::AudioDecoder() : d(std::make_unique<State>()) 
{
    ffmpeg::quietLogging();
}

AudioDecoder::~AudioDecoder()
{
    // Goes through Close because the channel layout in State is not owned by a smart pointer.
    Close();
}

bool AudioDecoder::Open(const QString &file, QString &error)
{
    Close();
    AVFormatContext *raw = nullptr;
    int rc = avformat_open_input(&raw, file.toUtf8().constData(), nullptr, nullptr);
    if (rc < 0) {
        error = QStringLiteral("The file could not be opened: ") + ffmpeg::errorText(rc);
        return false;
    }
    // Owned from here on. When avformat_open_input fails it frees the context itself, so the path
    // above has nothing to release.
    d->input.reset(raw);
    rc = avformat_find_stream_info(d->input.get(), nullptr);
    if (rc < 0) {
        error = QStringLiteral("The file's streams could not be read: ") + ffmpeg::errorText(rc);
        Close();
        return false;
    }
    const AVCodec *decoder = nullptr;
    d->stream = av_find_best_stream(d->input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (d->stream < 0 || !decoder) {
        error = QStringLiteral("The file holds no audio that can be decoded");
        Close();
        return false;
    }
    AVStream *st = d->input->streams[d->stream];
    d->codec.reset(avcodec_alloc_context3(decoder));
    if (!d->codec || avcodec_parameters_to_context(d->codec.get(), st->codecpar) < 0) {
        error = QStringLiteral("The audio decoder could not be set up");
        Close();
        return false;
    }
    // The codec parameters do not carry the time base, which the codec needs to make sense of
    // packet timestamps; it has to be set before the codec is opened.
    d->codec->pkt_timebase = st->time_base;
    rc = avcodec_open2(d->codec.get(), decoder, nullptr);
    if (rc < 0) {
        error = QStringLiteral("The audio decoder could not be opened: ") + ffmpeg::errorText(rc);
        Close();
        return false;
    }
    d->rate = st->codecpar->sample_rate;
    d->sourceChannels = st->codecpar->ch_layout.nb_channels;
    // Later steps divide by both values, so a stream without them is refused here.
    if (d->rate <= 0 || d->sourceChannels <= 0) {
        error = QStringLiteral("The audio stream has no sample rate or channels");
        Close();
        return false;
    }
    d->channels = std::min(d->sourceChannels, 2);
    d->startTimestamp = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // The stream's own duration comes first, then the container's, which counts microseconds:
    // 2500000 at 48000 Hz are 120000 frames.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        d->lengthFrames = av_rescale_q(st->duration, st->time_base, AVRational{1, d->rate});
    else if (d->input->duration != AV_NOPTS_VALUE && d->input->duration > 0)
        d->lengthFrames = av_rescale_q(d->input->duration, AV_TIME_BASE_Q, AVRational{1, d->rate});
    // MPEG audio states its length in whole codec frames, encoder delay and padding included, or only
    // estimates it: the packets tell the exact count.
    const AVCodecID codecId = st->codecpar->codec_id;
    if (d->input->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE || codecId == AV_CODEC_ID_MP3
        || codecId == AV_CODEC_ID_MP2 || codecId == AV_CODEC_ID_MP1) {
        // Reads through the whole file, so opening takes longer for long ones; on -1 the length
        // found above stands.
        const qint64 counted = countFrames(file, d->rate);
        if (counted >= 0)
            d->lengthFrames = counted;
    }
    d->packet.reset(av_packet_alloc());
    d->frame.reset(av_frame_alloc());
    // Kept for Seek, which opens the file again when the container cannot seek.
    d->file = file;
    return true;
}

void AudioDecoder::Close()
{
    // The new State is made before the old one goes, so d is not null between calls and the other
    // methods use it unchecked.
    auto fresh = std::make_unique<State>();
    av_channel_layout_uninit(&d->converterLayout);
    d = std::move(fresh);
}

bool AudioDecoder::IsOpen() const
{
    return d->input != nullptr;
}

int AudioDecoder::SampleRate() const
{
    return d->rate;
}

int AudioDecoder::Channels() const
{
    return d->channels;
}

int AudioDecoder::SourceChannels() const
{
    return d->sourceChannels;
}

qint64 AudioDecoder::LengthFrames() const
{
    return d->lengthFrames;
}

qint64 AudioDecoder::BitRate() const
{
    if (!d->input)
        return 0;
    const qint64 streamRate = d->input->streams[d->stream]->codecpar->bit_rate;
    // Falls back to the container's total rate, and to 0 when that is unknown too.
    return streamRate > 0 ? streamRate : std::max<qint64>(0, d->input->bit_rate);
}

QString AudioDecoder::ContainerName() const
{
    return d->input ? QString::fromLatin1(d->input->iformat->name) : QString();
}

QString AudioDecoder::CodecName() const
{
    return d->codec ? QString::fromLatin1(avcodec_get_name(d->codec->codec_id)) : QString();
}

int AudioDecoder::CodecTag() const
{
    return d->input ? int(d->input->streams[d->stream]->codecpar->codec_tag) : 0;
}

int AudioDecoder::BitsPerSample() const
{
    if (!d->input)
        return 0;
    const AVCodecParameters *parameters = d->input->streams[d->stream]->codecpar;
    // The PCM codecs are numbered together, ahead of the ADPCM ones.
    if (parameters->codec_id < AV_CODEC_ID_PCM_S16LE || parameters->codec_id >= AV_CODEC_ID_ADPCM_IMA_QT)
        return 0;
    // For example, 16 for AV_CODEC_ID_PCM_S16LE; compressed formats have returned 0 above.
    return av_get_bits_per_sample(parameters->codec_id);
}

// Chooses the cheapest of three ways: dropping buffered frames, decoding forward, or moving the
// container. The last two only note the target, so a decoding failure shows up in the next Read
// and not here.
bool AudioDecoder::Seek(qint64 frame)
{
    if (!d->input)
        return false;
    frame = std::max<qint64>(0, frame);
    const qint64 decodedEnd = d->bufferStart + d->available();
    // With 1000 frames held from 5000, a seek to 5400 drops 400 and one to 6000 empties the
    // buffer. While an earlier seek is pending, bufferStart is not settled yet, so this way is
    // closed.
    if (d->seekTarget < 0 && frame >= d->bufferStart && frame <= decodedEnd) {
        d->drop(frame - d->bufferStart);
        return true;
    }
    if (d->seekTarget < 0 && frame > decodedEnd && frame - decodedEnd <= 2 * qint64(d->rate)) {
        // A short way forward: decoding there is cheaper and exact.
        d->clearBuffer();
        d->seekTarget = frame;
        return true;
    }
    // Land a little early, so that decoders that need a run-in have one, then decode to the frame.
    AVStream *st = d->input->streams[d->stream];
    // Half a second early: frame 100000 at 44100 Hz lands at 77950.
    const qint64 landing = std::max<qint64>(0, frame - d->rate / 2);
    const int64_t stamp = d->startTimestamp + av_rescale_q(landing, AVRational{1, d->rate}, st->time_base);
    if (av_seek_frame(d->input.get(), d->stream, stamp, AVSEEK_FLAG_BACKWARD) < 0) {
        // A container that cannot seek is read again from its start.
        const QString file = d->file;
        // The name was copied because Open closes first, which destroys the State it came from.
        QString error;
        if (!Open(file, error))
            return false;
        // The reopened stream counts from frame 0, so everything before the target is decoded and
        // dropped.
        d->seekTarget = frame;
        return true;
    }
    // Drops what the codec held from the old position and takes it out of draining, so that
    // seeking back works after the end was reached.
    avcodec_flush_buffers(d->codec.get());
    d->buffer.clear();
    d->offset = 0;
    // An estimate only: the next frame's timestamp corrects it where there is one.
    d->bufferStart = landing;
    d->inputEnded = false;
    d->decoderDrained = false;
    d->alignToTimestamp = true;
    d->seekTarget = frame;
    return true;
}

// Near the end fewer frames come back than asked for, and after that none, still with true: an
// empty result is how callers see the end.
bool AudioDecoder::Read(qint64 frames, AudioSamples &samples, QString &error)
{
    samples.clear();
    if (!d->input || frames <= 0)
        return d->input != nullptr;
    while ((d->seekTarget >= 0 || d->available() < frames) && !d->decoderDrained) {
        const int rc = d->decodeOne(error);
        if (rc < 0)
            return false;
        if (rc == 0)
            break;
    }
    if (d->seekTarget >= 0)
        return true;   // the position asked for lies beyond the end of the stream
    const qint64 taken = std::min(frames, d->available());
    const auto first = d->buffer.begin() + qint64(d->offset);
    samples.assign(first, first + taken * d->channels);
    d->drop(taken);
    // Closes the gap at the front once it exceeds 1048576 samples and half the buffer, so fewer
    // samples are moved than were used up. With offset 1200000 of 2000000, the remaining 800000
    // move to the front. bufferStart stays, as it names the same frame.
    if (d->offset > (1u << 20) && d->offset * 2 > d->buffer.size()) {
        d->buffer.erase(d->buffer.begin(), d->buffer.begin() + qint64(d->offset));
        d->offset = 0;
    }
    return true;
}

qint64 AudioDecoder::Position() const
{
    // A pending seek already counts as the position, though its frame has not been decoded.
    return d->seekTarget >= 0 ? d->seekTarget : d->bufferStart;
}
