#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// Writes interleaved 16-bit frames through an FFmpeg encoder into a container (MP3, Ogg Vorbis, MP2,
// WMA). A file that is not closed successfully is deleted, so a failed or abandoned encoding leaves
// nothing half-written behind.
class AudioEncoder
{
public:
    struct Settings
    {
        const char *muxer = nullptr;     // FFmpeg muxer name: "mp3", "ogg", "mp2", "asf"
        const char *encoder = nullptr;   // FFmpeg encoder name: "libmp3lame", "libvorbis", "mp2", "wmav2"
        int sampleRate = 0;
        int channels = 0;
        qint64 bitRate = 0;              // bits per second; 0 leaves the encoder's default
    };

    AudioEncoder();
    ~AudioEncoder();   // deletes the file when it was not closed
    AudioEncoder(const AudioEncoder &) = delete;
    AudioEncoder &operator=(const AudioEncoder &) = delete;

    bool Create(const QString &file, const Settings &settings, QString &error);
    bool Write(const qint16 *samples, qint64 frames, QString &error);
    // Flushes the encoder and finishes the file; false (the file deleted) when that fails.
    bool Close(QString &error);
    // Stops and deletes the file.
    void Abandon();
    bool IsOpen() const;
    qint64 FramesWritten() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
