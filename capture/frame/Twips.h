#pragma once

#include <QtGlobal>

// The capture program's windows keep their layout rules in twips, as their stored sizes are; at the
// screen's 96 dots per inch 15 twips make one pixel.
constexpr int kTwipsPerPixel = 15;

inline int TwipsToPixels(int twips)
{
    return qRound(double(twips) / kTwipsPerPixel);
}

inline int PixelsToTwips(int pixels)
{
    return pixels * kTwipsPerPixel;
}
