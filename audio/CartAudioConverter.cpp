/*
 * Sets up a 16-bit PCM format with the caller's rate and channels and passes it to a
 * cCopyAudioFileVKR that lives for one conversion.
 */
#include "audio/CartAudioConverter.h"

#include "audio/AudioFormatClass.h"
#include "audio/cCopyAudioFileVKR.h"

#include <memory>

bool CartAudioConverter::ConvertToWave(const QString &source, const QString &destination, qint32 sampleRate,
                                       qint16 channels, float &seconds, QString &error)
{
    cCopyAudioFileVKR copier;
    auto format = std::make_shared<AudioFormatClass>();
    format->SetFormatType(2);
    format->SetWaveFormatTag(1);
    format->SetBitsPerSample(16);
    format->SetSampleRate(sampleRate);
    format->SetChannels(channels);
    // Zero means success. Only then is seconds set; otherwise error is set and seconds keeps its
    // value.
    if (copier.CopyAudioFile(source, destination, format, nullptr, nullptr, false, 128, true) != 0) {
        error = copier.GetLastErrorDescription();
        return false;
    }
    seconds = copier.DestinationDuration();
    return true;
}
