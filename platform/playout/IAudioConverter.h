#pragma once

#include <QString>

// The audio conversion that the playout engine imports files through. The engine sits below the audio
// layer, so whoever makes its base object (PlaySysGeneral) hands it one; audio/CartAudioConverter is the
// suite's own.
class IAudioConverter
{
public:
    virtual ~IAudioConverter() = default;

    // Converts the audio file source into a new 16-bit PCM WAVE file destination with the given sample rate
    // and channel count. True when written, with seconds set to the length of the converted audio; false,
    // with no destination file left behind and error saying why.
    virtual bool ConvertToWave(const QString &source, const QString &destination, qint32 sampleRate,
                               qint16 channels, float &seconds, QString &error) = 0;
};
