/*
 * Packs and unpacks the wave format structure, computes formats for PCM and IMA ADPCM, and finds
 * the format chunk of a WAVE file. ReadFormatChunk gives raw chunk bytes, which FromBytes turns
 * into fields; ToBytes goes the other way, and the numbers are little-endian throughout. Suggest
 * reads the tag, channels and rate that the caller put into the destination and fills in the rest,
 * with ADPCM block sizes that agree with the check in WaveFileWriter::Create.
 */
#include "audio/WaveFormatEx.h"

#include <QFile>
#include <QtEndian>

namespace {

void put16(QByteArray &bytes, int offset, quint16 value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

void put32(QByteArray &bytes, int offset, quint32 value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

} // namespace

QByteArray WaveFormatEx::ToBytes(int size) const
{
    const int natural = baseSize + extra.size();
    if (size < 0)
        size = natural;
    // The fixed fields below fill the first 18 bytes, so a smaller buffer would be overrun.
    size = qMax(size, baseSize);
    QByteArray bytes(size, '\0');
    put16(bytes, 0, formatTag);
    put16(bytes, 2, channels);
    put32(bytes, 4, samplesPerSec);
    put32(bytes, 8, avgBytesPerSec);
    put16(bytes, 12, blockAlign);
    put16(bytes, 14, bitsPerSample);
    put16(bytes, 16, extraSize);
    // A size below the natural one cuts the extra bytes short.
    const int extraRoom = qMin<int>(extra.size(), size - baseSize);
    if (extraRoom > 0)
        memcpy(bytes.data() + baseSize, extra.constData(), extraRoom);
    return bytes;
}

bool WaveFormatEx::FromBytes(const QByteArray &bytes, WaveFormatEx &format)
{
    if (bytes.size() < 16)
        return false;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    format = WaveFormatEx();
    format.formatTag = qFromLittleEndian<quint16>(data);
    format.channels = qFromLittleEndian<quint16>(data + 2);
    format.samplesPerSec = qFromLittleEndian<quint32>(data + 4);
    format.avgBytesPerSec = qFromLittleEndian<quint32>(data + 8);
    format.blockAlign = qFromLittleEndian<quint16>(data + 12);
    format.bitsPerSample = qFromLittleEndian<quint16>(data + 14);
    // A plain PCM chunk may end after 16 bytes; extraSize then stays 0 and extra stays empty.
    if (bytes.size() >= baseSize) {
        format.extraSize = qFromLittleEndian<quint16>(data + 16);
        // mid stops at the end of the data, so extra can be shorter than extraSize says.
        format.extra = bytes.mid(baseSize, format.extraSize);
    }
    return true;
}

WaveFormatEx WaveFormatEx::Pcm16(quint16 channels, quint32 sampleRate)
{
    WaveFormatEx format;
    format.formatTag = tagPcm;
    format.channels = channels;
    format.samplesPerSec = sampleRate;
    format.blockAlign = static_cast<quint16>(channels * 2);
    // Stereo at 44100 Hz has 4 bytes per frame and so 176400 bytes per second.
    format.avgBytesPerSec = sampleRate * format.blockAlign;
    format.bitsPerSample = 16;
    return format;
}

int WaveFormatEx::TagDetails(quint16 tag, int &maxFormatSize)
{
    switch (tag) {
    case tagPcm:
        maxFormatSize = 16;   // PCM needs no extra-size field
        return 0;
    case tagImaAdpcm:
        maxFormatSize = baseSize + 2;
        return 0;
    default:
        maxFormatSize = 0;
        return errNotPossible;
    }
}

int WaveFormatEx::Suggest(const WaveFormatEx &source, WaveFormatEx &destination)
{
    // Copied first, because destination is overwritten below.
    const quint16 channels = destination.channels;
    const quint32 rate = destination.samplesPerSec;
    if (source.formatTag != tagPcm || channels == 0 || rate == 0 || channels != source.channels
        || rate != source.samplesPerSec)
        return errNotPossible;

    switch (destination.formatTag) {
    case tagPcm: {
        const quint16 bits = source.bitsPerSample ? source.bitsPerSample : 16;
        if (bits % 8 != 0 || bits > 32)
            return errNotPossible;
        destination = Pcm16(channels, rate);
        destination.bitsPerSample = bits;
        destination.blockAlign = static_cast<quint16>(channels * bits / 8);
        destination.avgBytesPerSec = rate * destination.blockAlign;
        return 0;
    }
    case tagImaAdpcm: {
        if (channels > 2 || (source.bitsPerSample != 16 && source.bitsPerSample != 0))
            return errNotPossible;
        // Example, stereo at 44100 Hz: multiple 4, block 256 * 2 * 4 = 2048 bytes, (2048 - 8) * 8
        // / 8 + 1 = 2041 samples per block, 44251 bytes per second. At 8000 Hz the division gives
        // 0 and the minimum of 1 applies.
        const quint32 multiple = qMax<quint32>(1, rate / 11025);
        const quint32 blockAlign = 256 * channels * multiple;
        const quint32 samplesPerBlock = (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
        destination = WaveFormatEx();
        destination.formatTag = tagImaAdpcm;
        destination.channels = channels;
        destination.samplesPerSec = rate;
        destination.blockAlign = static_cast<quint16>(blockAlign);
        destination.avgBytesPerSec = static_cast<quint32>(quint64(rate) * blockAlign / samplesPerBlock);
        destination.bitsPerSample = 4;
        destination.extraSize = 2;
        destination.extra = QByteArray(2, '\0');
        qToLittleEndian(static_cast<quint16>(samplesPerBlock), destination.extra.data());
        return 0;
    }
    default:
        return errNotPossible;
    }
}

bool WaveFormatEx::ReadFormatChunk(const QString &file, QByteArray &chunk)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = in.read(12);
    if (head.size() != 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return false;
    for (;;) {
        const QByteArray chunkHead = in.read(8);
        // Also the way out for a file without a format chunk: the chunk headers run out.
        if (chunkHead.size() != 8)
            return false;
        const quint32 size = qFromLittleEndian<quint32>(chunkHead.constData() + 4);
        if (chunkHead.startsWith("fmt ")) {
            // The upper limit keeps a damaged size field from asking for a huge read.
            if (size < 16 || size > 65536)
                return false;
            chunk = in.read(size);
            return chunk.size() == int(size);
        }
        // Chunks are padded to an even length: a size of 5 moves on by 6 bytes.
        if (!in.seek(in.pos() + size + (size % 2)))
            return false;
    }
}
