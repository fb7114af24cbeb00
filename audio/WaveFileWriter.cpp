/*
 * Turns interleaved 16-bit samples into a RIFF WAVE file, either as PCM of the chosen width or as
 * IMA ADPCM blocks. Create checks the format chunk, opens the file and writes a header with zero
 * sizes, Write converts and appends samples, and Close goes back to fill in the sizes. PCM goes
 * straight to the file, while ADPCM samples wait in a buffer until a whole block is there. The
 * stored file name marks the file as unfinished: while it is set, Abandon, which the destructor
 * also calls, deletes the file.
 */
#include "audio/WaveFileWriter.h"

#include "audio/AudioSamples.h"

#include <QtEndian>

#include <algorithm>

namespace {

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

// The IMA ADPCM block encoder (the published algorithm: a 4-byte header per channel with the block's first
// sample and step index, then 4-bit codes, eight samples of one channel to each 4 bytes) and the samples
// waiting for a whole block.
struct WaveFileWriter::Adpcm
{
    struct Channel
    {
        int predictor = 0;
        // Carries over from block to block, so the step size stays adapted to the signal; each
        // block header records it.
        int index = 0;
    };
    // Counted per channel and including the header sample, so a mono block of 256 bytes has 1 +
    // 252 * 2 = 505.
    int samplesPerBlock = 0;
    Channel state[2];
    AudioSamples pending;

    static int encode(Channel &channel, int sample);
    QByteArray encodeBlock(const qint16 *samples, int channels);
};

namespace {

const int imaStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int imaIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

} // namespace

// One 4-bit code; the predictor follows what a decoder will rebuild from it.
int WaveFileWriter::Adpcm::encode(Channel &channel, int sample)
{
    // Example: predictor 0, index 0 and sample 10 give step 7. 10 >= 7 sets 4 and leaves 3, 3 >= 3
    // sets 2 and leaves 0, so the code is 6, the predictor becomes 0 + 7 + 3 = 10 and the index
    // moves to 6.
    int step = imaStepTable[channel.index];
    int difference = sample - channel.predictor;
    int code = 0;
    if (difference < 0) {
        code = 8;
        difference = -difference;
    }
    // A decoder adds this eighth of the step for every code, so it has to be counted here too, or
    // the two predictors would drift apart.
    int change = step >> 3;
    if (difference >= step) {
        code |= 4;
        difference -= step;
        change += step;
    }
    step >>= 1;
    if (difference >= step) {
        code |= 2;
        difference -= step;
        change += step;
    }
    step >>= 1;
    if (difference >= step) {
        code |= 1;
        change += step;
    }
    channel.predictor = std::clamp(channel.predictor + ((code & 8) ? -change : change), -32768, 32767);
    channel.index = std::clamp(channel.index + imaIndexTable[code & 7], 0, 88);
    return code;
}

QByteArray WaveFileWriter::Adpcm::encodeBlock(const qint16 *samples, int channels)
{
    QByteArray block;
    for (int c = 0; c < channels; ++c) {
        // Each block starts again from the true sample, so coding errors end with the block.
        state[c].predictor = samples[c];
        char header[4];
        qToLittleEndian(qint16(state[c].predictor), header);
        header[2] = char(state[c].index);
        header[3] = 0;
        block.append(header, 4);
    }
    const int codes = samplesPerBlock - 1;   // the first sample of each channel is in the header
    // Create accepts only a code count that is a multiple of 8, so the last group does not read
    // past the block.
    for (int group = 0; group < codes; group += 8)
        for (int c = 0; c < channels; ++c)
            for (int pair = 0; pair < 8; pair += 2) {
                const int first = encode(state[c], samples[size_t(1 + group + pair) * channels + c]);
                const int second = encode(state[c], samples[size_t(1 + group + pair + 1) * channels + c]);
                // The earlier sample takes the low half of the byte: codes 3 and 10 give 0xA3.
                block.append(char(first | (second << 4)));
            }
    return block;
}

WaveFileWriter::WaveFileWriter() = default;

WaveFileWriter::~WaveFileWriter()
{
    Abandon();
}

bool WaveFileWriter::IsOpen() const
{
    return m_file.isOpen();
}

bool WaveFileWriter::writeBytes(const QByteArray &bytes, QString &error)
{
    if (m_file.write(bytes) != bytes.size()) {
        error = QStringLiteral("The WAVE file could not be written: ") + m_file.errorString();
        return false;
    }
    return true;
}

bool WaveFileWriter::Create(const QString &file, const QByteArray &formatChunk, QString &error)
{
    // A file still unfinished from an earlier Create is deleted here, even when the new format is
    // then refused.
    Abandon();
    WaveFormatEx format;
    if (!WaveFormatEx::FromBytes(formatChunk, format) || format.channels == 0 || format.samplesPerSec == 0) {
        error = QStringLiteral("The WAVE format is incomplete");
        return false;
    }
    const bool pcm = format.formatTag == WaveFormatEx::tagPcm;
    if (pcm && (format.bitsPerSample == 0 || format.bitsPerSample % 8 != 0 || format.bitsPerSample > 32)) {
        error = QStringLiteral("The WAVE writer takes PCM of 8, 16, 24 or 32 bits");
        return false;
    }
    if (!pcm) {
        if (format.formatTag != WaveFormatEx::tagImaAdpcm || format.channels > 2 || format.extra.size() < 2
            || format.blockAlign <= 4 * format.channels) {
            error = QStringLiteral("The WAVE writer takes PCM or IMA ADPCM only (format tag %1)").arg(format.formatTag);
            return false;
        }
        auto adpcm = std::make_unique<Adpcm>();
        adpcm->samplesPerBlock = qFromLittleEndian<quint16>(format.extra.constData());
        // For stereo with a block of 2048 bytes this is (2048 - 8) * 2 / 2 + 1 = 2041, and 2040
        // divides by 8.
        if (adpcm->samplesPerBlock != (format.blockAlign - 4 * format.channels) * 2 / format.channels + 1
            || (adpcm->samplesPerBlock - 1) % 8 != 0) {
            error = QStringLiteral("The IMA ADPCM block size and samples per block do not agree");
            return false;
        }
        m_adpcm = std::move(adpcm);
    }

    m_file.setFileName(file);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("The WAVE file could not be created: ") + m_file.errorString();
        m_adpcm.reset();
        return false;
    }
    // Set only after the open succeeded, so Abandon cannot delete a file that this writer never
    // opened.
    m_fileName = file;
    m_format = format;
    m_formatChunk = formatChunk;
    m_dataBytes = 0;
    m_framesWritten = 0;

    QByteArray header = "RIFF" + le32(0) + "WAVE" + "fmt " + le32(quint32(formatChunk.size())) + formatChunk;
    if (formatChunk.size() % 2)
        header.append('\0');
    m_factOffset = -1;
    if (!pcm) {
        // Skips the chunk's id and size, to point at the frame count itself.
        m_factOffset = header.size() + 8;
        header += "fact" + le32(4) + le32(0);
    }
    header += "data" + le32(0);
    // Samples start here and the data size sits 4 bytes earlier; a 16-byte PCM format chunk gives
    // offset 12 + 24 + 8 = 44.
    m_dataOffset = header.size();
    if (!writeBytes(header, error)) {
        Abandon();
        return false;
    }
    return true;
}

bool WaveFileWriter::encodeBlocks(bool flush, QString &error)
{
    Adpcm &adpcm = *m_adpcm;
    const int channels = m_format.channels;
    const size_t blockSamples = size_t(adpcm.samplesPerBlock) * channels;
    size_t used = 0;
    for (;;) {
        // After a padded last block, used lies past the end of pending, and the unsigned
        // subtraction would wrap without this test.
        const size_t remaining = adpcm.pending.size() > used ? adpcm.pending.size() - used : 0;
        if (remaining < blockSamples && !(flush && remaining > 0))
            break;
        // A last, partial block is filled up with silence, as block codecs do.
        AudioSamples block(adpcm.pending.begin() + qint64(used),
                           adpcm.pending.begin() + qint64(std::min(adpcm.pending.size(), used + blockSamples)));
        block.resize(blockSamples, 0);
        used += blockSamples;

        const QByteArray bytes = adpcm.encodeBlock(block.data(), channels);
        if (!writeBytes(bytes, error))
            return false;
        m_dataBytes += bytes.size();
    }
    // Leaves the samples of an incomplete block at the front for the next call.
    adpcm.pending.erase(adpcm.pending.begin(), adpcm.pending.begin() + qint64(std::min(used, adpcm.pending.size())));
    return true;
}

bool WaveFileWriter::Write(const qint16 *samples, qint64 frames, QString &error)
{
    if (!IsOpen()) {
        error = QStringLiteral("The WAVE file is not open");
        return false;
    }
    if (frames <= 0)
        return true;
    const qint64 count = frames * m_format.channels;
    // Counts real frames only; the silence that fills the last ADPCM block stays out of the fact
    // chunk.
    m_framesWritten += frames;
    if (m_adpcm) {
        m_adpcm->pending.insert(m_adpcm->pending.end(), samples, samples + count);
        return encodeBlocks(false, error);
    }
    const int bytesPerSample = m_format.bitsPerSample / 8;
    QByteArray bytes(int(count * bytesPerSample), '\0');
    char *out = bytes.data();
    for (qint64 i = 0; i < count; ++i) {
        const qint16 value = samples[i];
        switch (bytesPerSample) {
        case 1:
            *out++ = char(quint8((value >> 8) + 128));   // 8-bit WAVE samples are unsigned
            break;
        case 2:
            qToLittleEndian(value, out);
            out += 2;
            break;
        // The 16-bit value fills the two upper bytes, which keeps the level the same at the wider
        // size.
        case 3:
            *out++ = 0;
            qToLittleEndian(value, out);
            out += 2;
            break;
        default:
            qToLittleEndian(qint16(0), out);
            qToLittleEndian(value, out + 2);
            out += 4;
            break;
        }
    }
    m_dataBytes += bytes.size();
    return writeBytes(bytes, error);
}

bool WaveFileWriter::Close(QString &error)
{
    if (!IsOpen()) {
        error = QStringLiteral("The WAVE file is not open");
        return false;
    }
    bool ok = !m_adpcm || encodeBlocks(true, error);
    // Chunks take up an even length: the pad byte counts in the RIFF size but not in the data
    // size.
    if (ok && m_dataBytes % 2)
        ok = writeBytes(QByteArray(1, '\0'), error);
    // The sizes are 32-bit: a RIFF file cannot describe more than 4 GiB.
    const qint64 riffSize = m_dataOffset - 8 + m_dataBytes + (m_dataBytes % 2);
    if (ok && riffSize > 0xFFFFFFFFLL) {
        error = QStringLiteral("The WAVE file grew past the 4 GiB that its sizes can describe");
        ok = false;
    }
    if (ok)
        ok = m_file.seek(4) && writeBytes(le32(quint32(riffSize)), error) && m_file.seek(m_dataOffset - 4)
             && writeBytes(le32(quint32(m_dataBytes)), error);
    if (ok && m_factOffset >= 0)
        ok = m_file.seek(m_factOffset) && writeBytes(le32(quint32(m_framesWritten)), error);
    // Buffered data may fail to reach the file only now, while the result can still be reported as
    // a failure.
    if (ok)
        ok = m_file.flush();
    if (!ok) {
        if (error.isEmpty())
            error = QStringLiteral("The WAVE file could not be finished: ") + m_file.errorString();
        Abandon();
        return false;
    }
    m_file.close();
    // Tells Abandon and the destructor that the file is finished and must stay.
    m_fileName.clear();
    m_adpcm.reset();
    return true;
}

void WaveFileWriter::Abandon()
{
    if (m_file.isOpen())
        m_file.close();
    if (!m_fileName.isEmpty())
        QFile::remove(m_fileName);
    m_fileName.clear();
    m_adpcm.reset();
}
