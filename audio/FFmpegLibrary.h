#pragma once

// FFmpeg's functions as the audio library calls them, found in FFmpeg's shared libraries at the first
// conversion rather than loaded with every program: FFmpeg and the codecs it needs are some eighty
// libraries, which made each program that carries the core library take twice as long to start, whether
// it ever touched audio or not. Included by FFmpegSupport.h after FFmpeg's headers; from then on each call
// of one of these names goes through the table. Where FFmpeg cannot be opened, each call fails as FFmpeg's
// own calls fail, with an error number, and errorText says why.

#include <QString>

// Every FFmpeg function the audio library calls.
#define QUENSOR_FFMPEG_FUNCTIONS(X) \
    X(av_channel_layout_compare) \
    X(av_channel_layout_copy) \
    X(av_channel_layout_default) \
    X(av_channel_layout_uninit) \
    X(av_dict_get) \
    X(av_dict_set) \
    X(av_find_best_stream) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_get_buffer) \
    X(av_frame_unref) \
    X(av_get_bits_per_sample) \
    X(av_guess_format) \
    X(av_interleaved_write_frame) \
    X(av_log_set_level) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_get_side_data) \
    X(av_packet_rescale_ts) \
    X(av_packet_unref) \
    X(av_read_frame) \
    X(av_rescale_q) \
    X(av_seek_frame) \
    X(av_strerror) \
    X(av_write_trailer) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_encoder_by_name) \
    X(avcodec_flush_buffers) \
    X(avcodec_free_context) \
    X(avcodec_get_name) \
    X(avcodec_open2) \
    X(avcodec_parameters_copy) \
    X(avcodec_parameters_from_context) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_receive_packet) \
    X(avcodec_send_frame) \
    X(avcodec_send_packet) \
    X(avformat_alloc_output_context2) \
    X(avformat_close_input) \
    X(avformat_find_stream_info) \
    X(avformat_free_context) \
    X(avformat_new_stream) \
    X(avformat_open_input) \
    X(avformat_write_header) \
    X(avio_closep) \
    X(avio_open) \
    X(swr_alloc_set_opts2) \
    X(swr_convert) \
    X(swr_free) \
    X(swr_get_out_samples) \
    X(swr_init) \
    X(swr_set_matrix)

namespace ffmpeg {

class FFmpegLibrary
{
public:
#define QUENSOR_FFMPEG_MEMBER(name) decltype(&::name) p_##name = nullptr;
    QUENSOR_FFMPEG_FUNCTIONS(QUENSOR_FFMPEG_MEMBER)
#undef QUENSOR_FFMPEG_MEMBER

    // Loaded once, at the first use, by whichever thread comes first.
    static const FFmpegLibrary &instance();

    bool loaded() const { return m_error.isEmpty(); }
    // Why FFmpeg could not be loaded; empty once it was.
    const QString &error() const { return m_error; }

private:
    FFmpegLibrary();
    QString m_error;
};

} // namespace ffmpeg

#define av_channel_layout_compare ffmpeg::FFmpegLibrary::instance().p_av_channel_layout_compare
#define av_channel_layout_copy ffmpeg::FFmpegLibrary::instance().p_av_channel_layout_copy
#define av_channel_layout_default ffmpeg::FFmpegLibrary::instance().p_av_channel_layout_default
#define av_channel_layout_uninit ffmpeg::FFmpegLibrary::instance().p_av_channel_layout_uninit
#define av_dict_get ffmpeg::FFmpegLibrary::instance().p_av_dict_get
#define av_dict_set ffmpeg::FFmpegLibrary::instance().p_av_dict_set
#define av_find_best_stream ffmpeg::FFmpegLibrary::instance().p_av_find_best_stream
#define av_frame_alloc ffmpeg::FFmpegLibrary::instance().p_av_frame_alloc
#define av_frame_free ffmpeg::FFmpegLibrary::instance().p_av_frame_free
#define av_frame_get_buffer ffmpeg::FFmpegLibrary::instance().p_av_frame_get_buffer
#define av_frame_unref ffmpeg::FFmpegLibrary::instance().p_av_frame_unref
#define av_get_bits_per_sample ffmpeg::FFmpegLibrary::instance().p_av_get_bits_per_sample
#define av_guess_format ffmpeg::FFmpegLibrary::instance().p_av_guess_format
#define av_interleaved_write_frame ffmpeg::FFmpegLibrary::instance().p_av_interleaved_write_frame
#define av_log_set_level ffmpeg::FFmpegLibrary::instance().p_av_log_set_level
#define av_packet_alloc ffmpeg::FFmpegLibrary::instance().p_av_packet_alloc
#define av_packet_free ffmpeg::FFmpegLibrary::instance().p_av_packet_free
#define av_packet_get_side_data ffmpeg::FFmpegLibrary::instance().p_av_packet_get_side_data
#define av_packet_rescale_ts ffmpeg::FFmpegLibrary::instance().p_av_packet_rescale_ts
#define av_packet_unref ffmpeg::FFmpegLibrary::instance().p_av_packet_unref
#define av_read_frame ffmpeg::FFmpegLibrary::instance().p_av_read_frame
#define av_rescale_q ffmpeg::FFmpegLibrary::instance().p_av_rescale_q
#define av_seek_frame ffmpeg::FFmpegLibrary::instance().p_av_seek_frame
#define av_strerror ffmpeg::FFmpegLibrary::instance().p_av_strerror
#define av_write_trailer ffmpeg::FFmpegLibrary::instance().p_av_write_trailer
#define avcodec_alloc_context3 ffmpeg::FFmpegLibrary::instance().p_avcodec_alloc_context3
#define avcodec_find_encoder_by_name ffmpeg::FFmpegLibrary::instance().p_avcodec_find_encoder_by_name
#define avcodec_flush_buffers ffmpeg::FFmpegLibrary::instance().p_avcodec_flush_buffers
#define avcodec_free_context ffmpeg::FFmpegLibrary::instance().p_avcodec_free_context
#define avcodec_get_name ffmpeg::FFmpegLibrary::instance().p_avcodec_get_name
#define avcodec_open2 ffmpeg::FFmpegLibrary::instance().p_avcodec_open2
#define avcodec_parameters_copy ffmpeg::FFmpegLibrary::instance().p_avcodec_parameters_copy
#define avcodec_parameters_from_context ffmpeg::FFmpegLibrary::instance().p_avcodec_parameters_from_context
#define avcodec_parameters_to_context ffmpeg::FFmpegLibrary::instance().p_avcodec_parameters_to_context
#define avcodec_receive_frame ffmpeg::FFmpegLibrary::instance().p_avcodec_receive_frame
#define avcodec_receive_packet ffmpeg::FFmpegLibrary::instance().p_avcodec_receive_packet
#define avcodec_send_frame ffmpeg::FFmpegLibrary::instance().p_avcodec_send_frame
#define avcodec_send_packet ffmpeg::FFmpegLibrary::instance().p_avcodec_send_packet
#define avformat_alloc_output_context2 ffmpeg::FFmpegLibrary::instance().p_avformat_alloc_output_context2
#define avformat_close_input ffmpeg::FFmpegLibrary::instance().p_avformat_close_input
#define avformat_find_stream_info ffmpeg::FFmpegLibrary::instance().p_avformat_find_stream_info
#define avformat_free_context ffmpeg::FFmpegLibrary::instance().p_avformat_free_context
#define avformat_new_stream ffmpeg::FFmpegLibrary::instance().p_avformat_new_stream
#define avformat_open_input ffmpeg::FFmpegLibrary::instance().p_avformat_open_input
#define avformat_write_header ffmpeg::FFmpegLibrary::instance().p_avformat_write_header
#define avio_closep ffmpeg::FFmpegLibrary::instance().p_avio_closep
#define avio_open ffmpeg::FFmpegLibrary::instance().p_avio_open
#define swr_alloc_set_opts2 ffmpeg::FFmpegLibrary::instance().p_swr_alloc_set_opts2
#define swr_convert ffmpeg::FFmpegLibrary::instance().p_swr_convert
#define swr_free ffmpeg::FFmpegLibrary::instance().p_swr_free
#define swr_get_out_samples ffmpeg::FFmpegLibrary::instance().p_swr_get_out_samples
#define swr_init ffmpeg::FFmpegLibrary::instance().p_swr_init
#define swr_set_matrix ffmpeg::FFmpegLibrary::instance().p_swr_set_matrix
