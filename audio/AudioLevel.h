#pragma once

#include <QtGlobal>

// The peak level of a block of interleaved 16-bit samples, in percent of full scale (0 .. 100).
// leftPeak and rightPeak receive the peaks of the first two channels in percent (a mono block gives
// both the same); options is reserved and passed as 24.
float AudioScanBufferForMaxLevel(const qint16 *samples, qint32 byteCount, qint16 channels, float &leftPeak,
                                 float &rightPeak, qint32 options);
