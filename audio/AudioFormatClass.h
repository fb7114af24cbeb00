#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// An audio format description: the kind of file (2 WAVE, 4 MP3, 8 Ogg Vorbis, 16 WMA, 32 MP2; 0 or less
// is no valid type), frames per second, channels, the encoder bit rate in kbit/s, the sample size and
// codec tag of a WAVE file (17 IMA ADPCM, otherwise PCM) and the chosen WMA profile.
// A new object describes 16-bit PCM WAVE, 44100 Hz, stereo.
class AudioFormatClass
{
public:
    qint32 FormatType() const { return m_formatType; }
    void SetFormatType(qint32 value) { m_formatType = value; }
    qint32 SampleRate() const { return m_sampleRate; }
    void SetSampleRate(qint32 value) { m_sampleRate = value; }
    qint16 Channels() const { return m_channels; }
    void SetChannels(qint16 value) { m_channels = value; }
    qint32 BitRate() const { return m_bitRate; }
    void SetBitRate(qint32 value) { m_bitRate = value; }
    qint16 BitsPerSample() const { return m_bitsPerSample; }
    void SetBitsPerSample(qint16 value) { m_bitsPerSample = value; }
    qint16 WaveFormatTag() const { return m_waveFormatTag; }
    void SetWaveFormatTag(qint16 value) { m_waveFormatTag = value; }
    qint32 WMAProfile() const { return m_wmaProfile; }
    QString WMAProfileText() const { return m_wmaProfileText; }

    // Fills the object with the format of an existing audio file; ok false (the object unchanged) when
    // the file cannot be read as audio. A file of another kind than the five types reads with type 0.
    void ReadFromFile(const QString &file, bool &ok);
    std::shared_ptr<AudioFormatClass> Clone() const;
    // Completes a WMA format for a source of these values (bit rate in kbit/s): a profile that does not
    // exceed what the source carries, at the destination's own rate and channels where they are set.
    void ChooseWMAProfile(qint32 bitRate, qint32 sampleRate, qint16 channels, bool &result);

    // The stored text form ("Type=4;Rate=44100;Channels=2;BitRate=128;Bits=16;Tag=1;WMAProfile=0;
    // WMAProfileText=") and back; keys missing from a text keep their values.
    QString FormatText() const;
    void SetFormatText(const QString &text);
    // A readable description ("MP3, 128 kbit/s, 44100 Hz, Stereo").
    QString FormatDescription() const;

private:
    qint32 m_formatType = 2;
    qint32 m_sampleRate = 44100;
    qint16 m_channels = 2;
    qint32 m_bitRate = 128;
    qint16 m_bitsPerSample = 16;
    qint16 m_waveFormatTag = 1;
    qint32 m_wmaProfile = 0;
    QString m_wmaProfileText;
};
