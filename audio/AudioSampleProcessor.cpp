/*
 * Edits blocks of interleaved samples in place or, when mixing, builds a new array. WeightSamples
 * alone keeps state between calls: one history per channel for each of its two filters.
 * resetFilters sizes these, so SetChannels or SetSampleRate must be called before it.
 * DecibelsToPercent and PercentToThreshold chain to turn a level into the threshold of the trim
 * methods.
 */
#include "audio/AudioSampleProcessor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void AudioSampleProcessor::SetChannels(qint16 channels)
{
    m_channels = std::max<int>(1, channels);
    resetFilters();
}

void AudioSampleProcessor::SetSampleRate(qint32 sampleRate)
{
    m_sampleRate = std::max(1, sampleRate);
    resetFilters();
}

void AudioSampleProcessor::resetFilters()
{
    // Makes the next WeightSamples compute its coefficients again, since they depend on the rate.
    m_weightLow = m_weightHigh = -1;
    m_highPassState.assign(size_t(m_channels), FilterState());
    m_shelfState.assign(size_t(m_channels), FilterState());
}

double AudioSampleProcessor::run(const Biquad &filter, FilterState &state, double input)
{
    const double output = filter.b0 * input + filter.b1 * state.x1 + filter.b2 * state.x2 - filter.a1 * state.y1
                          - filter.a2 * state.y2;
    state.x2 = state.x1;
    state.x1 = input;
    state.y2 = state.y1;
    state.y1 = output;
    return output;
}

void AudioSampleProcessor::WeightSamples(AudioSamples &samples, double lowHz, double highHz)
{
    const double nyquist = m_sampleRate / 2.0;
    if (lowHz != m_weightLow || highHz != m_weightHigh) {
        m_weightLow = lowHz;
        m_weightHigh = highHz;
        m_highPass = Biquad();
        m_shelf = Biquad();
        // A corner at or below 0, or from half the sample rate up (22050 at 44100 Hz), leaves the
        // default Biquad, which passes samples unchanged.
        if (lowHz > 0 && lowHz < nyquist) {
            const double w0 = 2 * std::numbers::pi * lowHz / m_sampleRate;
            const double alpha = std::sin(w0) / (2 * std::numbers::sqrt2 / 2);
            const double cosine = std::cos(w0);
            const double a0 = 1 + alpha;
            m_highPass = {(1 + cosine) / 2 / a0, -(1 + cosine) / a0, (1 + cosine) / 2 / a0, -2 * cosine / a0,
                          (1 - alpha) / a0};
        }
        if (highHz > 0 && highHz < nyquist) {
            // The square root of the wanted gain: the shelf reaches its square, and 1.259 squared
            // is about 1.585, which is +4 dB.
            const double gain = std::pow(10.0, 4.0 / 40.0);
            const double w0 = 2 * std::numbers::pi * highHz / m_sampleRate;
            const double cosine = std::cos(w0);
            const double alpha = std::sin(w0) / 2 * std::numbers::sqrt2;
            const double root = 2 * std::sqrt(gain) * alpha;
            const double a0 = (gain + 1) - (gain - 1) * cosine + root;
            m_shelf = {gain * ((gain + 1) + (gain - 1) * cosine + root) / a0,
                       -2 * gain * ((gain - 1) + (gain + 1) * cosine) / a0,
                       gain * ((gain + 1) + (gain - 1) * cosine - root) / a0,
                       2 * ((gain - 1) - (gain + 1) * cosine) / a0,
                       ((gain + 1) - (gain - 1) * cosine - root) / a0};
        }
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        // Each block has to start with the first channel, or samples would run through another
        // channel's history.
        const size_t channel = i % size_t(m_channels);
        double value = run(m_highPass, m_highPassState[channel], samples[i]);
        value = run(m_shelf, m_shelfState[channel], value);
        samples[i] = SaturateSample(value);
    }
}

void AudioSampleProcessor::DecibelsToPercent(float decibels, float &result) const
{
    // Amplitude decibels: -20 gives 10 percent, which PercentToThreshold turns into 3276.7.
    result = float(100.0 * std::pow(10.0, double(decibels) / 20.0));
}

void AudioSampleProcessor::PercentToThreshold(float percentage, float &result) const
{
    result = float(double(percentage) / 100.0 * 32767.0);
}

void AudioSampleProcessor::TrimLeading(AudioSamples &samples, float threshold, double) const
{
    const size_t channels = size_t(m_channels);
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(int(samples[i])) >= threshold) {
            // Goes back to the start of the frame: in stereo a hit at sample 7 removes samples 0
            // to 5.
            samples.erase(samples.begin(), samples.begin() + qint64(i - i % channels));
            return;
        }
    samples.clear();
}

void AudioSampleProcessor::TrimTrailing(AudioSamples &samples, float threshold, double) const
{
    const size_t channels = size_t(m_channels);
    for (size_t i = samples.size(); i-- > 0;)
        if (std::abs(int(samples[i])) >= threshold) {
            // Rounds up to the frame's end: a stereo hit at sample 6 keeps 8 samples. The minimum
            // stops resize from adding a sample when the block ends in a partial frame.
            samples.resize(std::min(samples.size(), (i / channels + 1) * channels));
            return;
        }
    samples.clear();
}

void AudioSampleProcessor::ApplyGain(AudioSamples &samples, float percentage) const
{
    const double factor = double(percentage) / 100.0;
    for (qint16 &sample : samples)
        sample = SaturateSample(sample * factor);
}

AudioSamples AudioSampleProcessor::MixSamples(AudioSamples &a, float volumeA, AudioSamples &b, float volumeB) const
{
    const double factorA = double(volumeA) / 100.0;
    const double factorB = double(volumeB) / 100.0;
    AudioSamples mixed(a.size());
    // Both parts are summed before saturating, so 45000 from a and -20000 from b give 25000 with
    // no clipping in between.
    for (size_t i = 0; i < a.size(); ++i)
        mixed[i] = SaturateSample(a[i] * factorA + (i < b.size() ? b[i] * factorB : 0.0));
    return mixed;
}
