#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The published wave format structure (18 bytes, little-endian, then the extra bytes), and our stand-in
// for the system's format suggestion: for PCM and IMA ADPCM it completes a format the way the usual
// codecs do, for any other tag it reports that no codec is installed.
struct WaveFormatEx
{
    static constexpr quint16 tagPcm = 1;
    static constexpr quint16 tagImaAdpcm = 17;
    static constexpr int baseSize = 18;
    // The result code of a suggestion or tag query that no installed codec can answer.
    static constexpr int errNotPossible = 512;

    quint16 formatTag = 0;
    quint16 channels = 0;
    quint32 samplesPerSec = 0;
    quint32 avgBytesPerSec = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    quint16 extraSize = 0;
    QByteArray extra;   // extraSize bytes

    // The structure as size bytes (at least 18): the fields, the extra bytes, zeros up to size.
    // size -1 is exactly 18 + extraSize.
    QByteArray ToBytes(int size = -1) const;
    // Reads the structure from the start of a format chunk; false when it is shorter than 16 bytes.
    static bool FromBytes(const QByteArray &bytes, WaveFormatEx &format);

    // The 16-bit PCM layout of a channel count and rate.
    static WaveFormatEx Pcm16(quint16 channels, quint32 sampleRate);

    // The bytes of the "fmt " chunk of a RIFF WAVE file; false when the file is no such file.
    static bool ReadFormatChunk(const QString &file, QByteArray &chunk);

    // Tag details: 0 and the largest structure size of the tag, or errNotPossible for a tag we have no
    // codec for.
    static int TagDetails(quint16 tag, int &maxFormatSize);
    // Completes destination (its tag, channels and rate kept) for a conversion from source; 0 when done,
    // errNotPossible when the tag cannot take that source. IMA ADPCM uses the usual block rule:
    // 256 bytes per channel for each whole multiple of 11025 Hz (at least one), samples per block from
    // the 4-byte block header per channel and two samples per byte.
    static int Suggest(const WaveFormatEx &source, WaveFormatEx &destination);
};
