#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <vector>

// Signed 16-bit samples, interleaved by channel: a frame is one sample per channel.
using AudioSamples = std::vector<qint16>;

// Fractional values become integers by rounding to the nearest, halves to the even neighbour (the
// default rounding mode of the floating-point unit, which nothing in this library changes).
inline qint64 RoundHalfEven(double value)
{
    if (!std::isfinite(value))
        return 0;
    constexpr double limit = 9.0e18;   // inside the 64-bit range, far beyond any frame count or sample
    return static_cast<qint64>(std::nearbyint(std::clamp(value, -limit, limit)));
}

// A sample value kept within the 16-bit range.
inline qint16 SaturateSample(double value)
{
    const qint64 rounded = RoundHalfEven(value);
    if (rounded > 32767)
        return 32767;
    if (rounded < -32768)
        return -32768;
    return static_cast<qint16>(rounded);
}
