#pragma once

#include "audio/AudioSamples.h"

#include <QByteArray>
#include <QString>

#include <memory>

class AudioDecoder;
class AudioEncoder;
class WaveFileWriter;
struct MP3EncoderSettings;

// Reads any supported audio file (WAVE, MP3, MP2, Ogg Vorbis, WMA, MPEG-4 audio, ...) as interleaved
// 16-bit frames at its own rate, at most two channels (more are mixed down to stereo); writes WAVE (PCM
// or IMA ADPCM, our own RIFF writer), MP3, Ogg Vorbis and MP2. Failures are results; LastError() says
// why. A file being written that is not closed successfully is deleted.
class AudioCodecFile
{
public:
    // The kinds of file CreateFile makes.
    enum Kind { kindOther = 0, kindWave = 1, kindMP3 = 2, kindOgg = 6, kindMP2 = 12 };
    // OpenForReading's error numbers.
    static constexpr qint32 errFileNotFound = 53;
    static constexpr qint32 errInvalidFormat = 321;

    AudioCodecFile();
    ~AudioCodecFile();
    AudioCodecFile(const AudioCodecFile &) = delete;
    AudioCodecFile &operator=(const AudioCodecFile &) = delete;

    // Reading.
    void UseWMAReader(bool use) { m_useWMAReader = use; }   // every reader here reads WMA as well
    // 0, or the number of the error that stopped the opening.
    qint32 OpenForReading(const QString &file, qint32 mode = 0, qint32 flags = 1);
    qint32 LengthMs() const;
    qint32 LengthFrames() const;
    qint32 SampleRate() const;
    qint16 Channels() const;   // of the frames read or written
    // Moves the read position to a frame (unit 3: frames).
    void Seek(qint32 frame, qint32 unit, bool &result);
    // Up to count frames from the read position; fewer (or none) at the end. False when decoding fails.
    bool ReadSamples(qint32 count, AudioSamples &samples);

    // Writing: a format, then CreateFile, WriteSamples and Close.
    void SetPCMFormat(qint32 sampleRate, qint16 channels, qint16 bitsPerSample);
    // Takes the output format from the "fmt " chunk of an existing WAVE file; false when it has none.
    bool UseFormatOfFile(const QString &file);
    void SetMP3Encoder(const MP3EncoderSettings &settings);
    void SetOggFormat(qint32 sampleRate, qint16 channels, qint32 bitRate, qint32 minBitRate, qint32 maxBitRate,
                      bool managed);
    void SetMP2Format(qint32 sampleRate, qint32 bitRate, qint16 channels);
    void SetInputFormat(qint32 sampleRate, qint16 channels);
    bool CreateFile(const QString &file, qint32 kind);
    bool WriteSamples(const AudioSamples &samples);
    // Finishes a file being written (false, the file deleted, when that fails), or closes a reader.
    bool Close();

    QString LastError() const { return m_lastError; }

private:
    bool fail(const QString &error);

    bool m_useWMAReader = false;
    std::unique_ptr<AudioDecoder> m_reader;
    std::unique_ptr<WaveFileWriter> m_wave;
    std::unique_ptr<AudioEncoder> m_encoder;
    QByteArray m_waveFormat;   // the "fmt " chunk for a WAVE file
    qint32 m_outRate = 0;
    qint16 m_outChannels = 0;
    qint32 m_bitRate = 0;      // kbit/s
    qint32 m_inRate = 0;
    qint16 m_inChannels = 0;
    qint64 m_framesWritten = 0;
    QString m_lastError;
};
