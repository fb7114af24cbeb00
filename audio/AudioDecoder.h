#pragma once

#include "audio/AudioSamples.h"

#include <QString>

#include <memory>

// Reads any audio file that FFmpeg can demux and decode as interleaved 16-bit frames at the file's own
// rate. A source of more than two channels is mixed down to stereo here, so every reader of this
// library sees one or two channels. Frames are counted from the stream's first sample; a seek lands on
// the exact frame for files whose timestamps are exact (PCM), and as near as the container allows for
// compressed ones.
class AudioDecoder
{
public:
    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    // False with error set when the file holds no decodable audio stream.
    bool Open(const QString &file, QString &error);
    void Close();
    bool IsOpen() const;

    int SampleRate() const;
    int Channels() const;          // channels delivered (1 or 2)
    int SourceChannels() const;    // channels in the file
    qint64 LengthFrames() const;   // from the container; an estimate for some compressed files
    qint64 BitRate() const;        // bits per second, 0 when unknown
    QString ContainerName() const; // FFmpeg's demuxer name ("wav", "mp3", "ogg", "asf", ...)
    QString CodecName() const;
    int CodecTag() const;          // the WAVE format tag of a WAVE stream
    int BitsPerSample() const;     // of a PCM stream, 0 when not PCM

    // Moves the read position to a frame. False only when the file cannot be read any more.
    bool Seek(qint64 frame);
    // Reads up to frames frames from the read position; fewer at the end of the stream. False (samples
    // empty, error set) when decoding fails.
    bool Read(qint64 frames, AudioSamples &samples, QString &error);
    qint64 Position() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
