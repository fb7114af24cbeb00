#pragma once

#include "audio/AudioSamples.h"

#include <QtGlobal>

#include <vector>

// Sample operations on interleaved 16-bit audio of the channel count and rate last set.
class AudioSampleProcessor
{
public:
    void SetChannels(qint16 channels);
    void SetSampleRate(qint32 sampleRate);

    // Loudness weighting in place: a second-order high-pass at lowHz (the ear hears little of the low
    // end) and a +4 dB high shelf from highHz (and a lot of the presence range). The filter runs on from
    // one call to the next; setting the channels or the rate starts it afresh.
    void WeightSamples(AudioSamples &samples, double lowHz, double highHz);
    // A level in decibels of full scale as a percentage of full scale.
    void DecibelsToPercent(float decibels, float &result) const;
    // A percentage of full scale as the sample value that the trim operations compare with.
    void PercentToThreshold(float percentage, float &result) const;
    // Keeps the samples from the first frame in which any channel reaches threshold (|sample| >= it);
    // empty when none does. The hold-off argument is reserved (0).
    void TrimLeading(AudioSamples &samples, float threshold, double holdOff) const;
    // Keeps the samples up to and including the last frame in which any channel reaches threshold;
    // empty when none does.
    void TrimTrailing(AudioSamples &samples, float threshold, double holdOff) const;
    // Scales every sample by percentage / 100, rounded and kept within the 16-bit range.
    void ApplyGain(AudioSamples &samples, float percentage) const;
    // A new array as long as a: a at volumeA percent plus the same place of b at volumeB percent (b past
    // its end counts as silence).
    AudioSamples MixSamples(AudioSamples &a, float volumeA, AudioSamples &b, float volumeB) const;
    AudioSamples CloneSamples(AudioSamples &samples) const { return samples; }

private:
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    struct FilterState
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    static double run(const Biquad &filter, FilterState &state, double input);
    void resetFilters();

    int m_channels = 2;
    int m_sampleRate = 44100;
    double m_weightLow = -1;
    double m_weightHigh = -1;
    Biquad m_highPass;
    Biquad m_shelf;
    std::vector<FilterState> m_highPassState;
    std::vector<FilterState> m_shelfState;
};
