#pragma once

#include <QtGlobal>

// The MP3 encoder's settings: bit rate in kbit/s, channels and frames per second.
struct MP3EncoderSettings
{
    qint32 BitRate = 128;
    qint16 Channels = 2;
    qint32 SampleRate = 44100;
};
