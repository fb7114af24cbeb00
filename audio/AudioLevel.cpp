/*
 * Finds the loudest absolute sample in one pass, over all channels for the result and separately
 * for the first two.
 */
#include "audio/AudioLevel.h"

#include <algorithm>
#include <cstdlib>

float AudioScanBufferForMaxLevel(const qint16 *samples, qint32 byteCount, qint16 channels, float &leftPeak,
                                 float &rightPeak, qint32)
{
    leftPeak = rightPeak = 0;
    if (!samples || byteCount < 2 || channels <= 0)
        return 0;
    const qint32 count = byteCount / 2;
    int peaks[2] = {0, 0};
    int overall = 0;
    for (qint32 i = 0; i < count; ++i) {
        // Widened to int first, as 32768, the magnitude of -32768, does not fit 16 bits.
        const int magnitude = std::abs(int(samples[i]));
        overall = std::max(overall, magnitude);
        // Interleaving makes the remainder the channel: in stereo, sample 5 belongs to the right.
        const int channel = int(i % channels);
        if (channel < 2)
            peaks[channel] = std::max(peaks[channel], magnitude);
    }
    // -32768 has no positive twin: it counts as full scale.
    const auto percent = [](int magnitude) { return float(std::min(100.0, magnitude * 100.0 / 32767.0)); };
    leftPeak = percent(peaks[0]);
    rightPeak = percent(channels == 1 ? peaks[0] : peaks[1]);
    return percent(overall);
}
