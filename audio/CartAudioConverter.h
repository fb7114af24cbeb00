#pragma once

#include "platform/playout/IAudioConverter.h"

// The playout engine's import conversion, done by the suite's audio copy (cCopyAudioFileVKR) without
// dialogs; hand one to PlaySysGeneral where it is made.
class CartAudioConverter : public IAudioConverter
{
public:
    bool ConvertToWave(const QString &source, const QString &destination, qint32 sampleRate, qint16 channels,
                       float &seconds, QString &error) override;
};
