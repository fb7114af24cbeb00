#pragma once

#include "audio/AudioSamples.h"

#include <QString>

#include <memory>

class AudioEncoder;

// Writes WMA files (Windows Media Audio 2 in an ASF container, FFmpeg's encoder). The profile chooses the
// bit rate: a profile text that holds a number of kbit/s ("WMA 96 kbit/s") wins over the profile number,
// which is itself the bit rate in kbit/s; without either, 128 kbit/s. A file that is not closed
// successfully is deleted.
class WMAFileWriter
{
public:
    WMAFileWriter();
    ~WMAFileWriter();
    WMAFileWriter(const WMAFileWriter &) = delete;
    WMAFileWriter &operator=(const WMAFileWriter &) = delete;

    void SetProfileText(const QString &text) { m_profileText = text; }
    void SetProfile(qint32 profile) { m_profile = profile; }
    void SetFormat(qint32 sampleRate, qint16 channels);
    bool CreateFile(const QString &file);
    bool WriteSamples(const AudioSamples &samples);
    qint32 LengthMs() const;
    qint32 LengthFrames() const;
    bool Close();
    QString LastError() const { return m_lastError; }

    // The bit rate in kbit/s that a profile number and text give.
    static qint32 ProfileBitRate(qint32 profile, const QString &profileText);

private:
    QString m_profileText;
    qint32 m_profile = 0;
    qint32 m_sampleRate = 0;
    qint16 m_channels = 0;
    qint64 m_framesWritten = 0;
    std::unique_ptr<AudioEncoder> m_encoder;
    QString m_lastError;
};
