/*
 * Sets up what the FFmpeg callers share: the log level, error texts, channel layouts and sample
 * converters. Each call goes through the FFmpegLibrary table, so the first of them loads FFmpeg.
 */
#include "audio/FFmpegSupport.h"

#include <vector>

namespace ffmpeg {

void quietLogging()
{
    // The initialiser of a static runs once, even with several threads, so later calls cost
    // nothing and do not reset the level.
    static const bool done = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(done);
}

QString errorText(int errorNumber)
{
    // Without FFmpeg, av_strerror is a stub that leaves the text empty, so the loading error is
    // given instead of the number.
    if (!FFmpegLibrary::instance().loaded())
        return FFmpegLibrary::instance().error();
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorNumber, text, sizeof text);
    return QString::fromUtf8(text) + QStringLiteral(" (") + QString::number(errorNumber) + QLatin1Char(')');
}

AVChannelLayout defaultLayout(int channels)
{
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    return layout;
}

ResamplerPtr makeConverter(int inRate, const AVChannelLayout &inLayout, AVSampleFormat inFormat, int outRate,
                           const AVChannelLayout &outLayout, AVSampleFormat outFormat, QString &error)
{
    SwrContext *raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout *>(&outLayout), outFormat, outRate,
                                 const_cast<AVChannelLayout *>(&inLayout), inFormat, inRate, 0, nullptr);
    ResamplerPtr context(raw);
    if (rc < 0 || !context) {
        error = QStringLiteral("The sample converter could not be made: ") + errorText(rc);
        return {};
    }
    const int inChannels = inLayout.nb_channels;
    const int outChannels = outLayout.nb_channels;
    if (inChannels <= 2 && outChannels <= 2 && inChannels != outChannels) {
        // FFmpeg's default matrix lowers a mono source by 3 dB on each side; a playout copy keeps its level.
        std::vector<double> matrix(size_t(inChannels) * outChannels);
        // One row per output channel, inChannels apart: stereo to mono gives {0.5, 0.5}, mono to
        // stereo {1.0, 1.0}. The halves keep two full-scale sides from exceeding full scale.
        for (int out = 0; out < outChannels; ++out)
            for (int in = 0; in < inChannels; ++in)
                matrix[size_t(out) * inChannels + in] = outChannels == 1 ? 1.0 / inChannels : 1.0;
        // The matrix has to be set before swr_init, which builds the mixing from it.
        rc = swr_set_matrix(context.get(), matrix.data(), inChannels);
        if (rc < 0) {
            error = QStringLiteral("The channel matrix could not be set: ") + errorText(rc);
            return {};
        }
    }
    rc = swr_init(context.get());
    if (rc < 0) {
        error = QStringLiteral("The sample converter could not start: ") + errorText(rc);
        return {};
    }
    return context;
}

} // namespace ffmpeg
