#pragma once

// Small helpers for the FFmpeg objects: owners that free them, and the text of an error number.
// Only the audio library's own sources include this header.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "audio/FFmpegLibrary.h"

#include <QString>

#include <memory>

namespace ffmpeg {

struct FormatInputCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecContextFreer
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct PacketFreer
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FrameFreer
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct ResamplerFreer
{
    void operator()(SwrContext *context) const { swr_free(&context); }
};

using InputPtr = std::unique_ptr<AVFormatContext, FormatInputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;

// Keeps FFmpeg's own console messages to errors: what matters reaches the callers as results.
void quietLogging();

// "message (number)" for an FFmpeg error number.
QString errorText(int errorNumber);

// The default layout of a channel count (mono, stereo, ...).
AVChannelLayout defaultLayout(int channels);

// A converter of interleaved 16-bit samples to and from the layout and sample format of a codec, at one
// rate. Up to two channels it keeps levels: mono is copied to both sides of stereo, stereo is averaged
// into mono; more channels take FFmpeg's own down-mix.
ResamplerPtr makeConverter(int inRate, const AVChannelLayout &inLayout, AVSampleFormat inFormat, int outRate,
                           const AVChannelLayout &outLayout, AVSampleFormat outFormat, QString &error);

} // namespace ffmpeg
