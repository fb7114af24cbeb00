/*
 * Handles one audio file at a time, either read through an AudioDecoder or written through a
 * WaveFileWriter or AudioEncoder. Opening or creating a file first closes the one before. For
 * writing, a format setter and SetInputFormat come first; CreateFile compares the two, picks the
 * writer by kind, and WriteSamples then feeds it until Close. Rates, channels and lengths come
 * from the reader while there is one, and otherwise from the stored output format and the count of
 * frames written.
 */
#include "audio/AudioCodecFile.h"

#include "audio/AudioDecoder.h"
#include "audio/AudioEncoder.h"
#include "audio/MP3EncoderSettings.h"
#include "audio/WaveFileWriter.h"
#include "audio/WaveFormatEx.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace {

// The MP2 encoder takes only the bit rates of its table: the nearest one is used.
qint32 nearestMP2BitRate(qint32 sampleRate, qint32 bitRate)
{
    static const std::initializer_list<qint32> mpeg1 = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static const std::initializer_list<qint32> mpeg2 = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // Rates from 32000 Hz up use the first table, lower ones the second; both are in kbit/s. A bit
    // rate of zero or less becomes 192 or 64 to match.
    const auto &table = sampleRate >= 32000 ? mpeg1 : mpeg2;
    if (bitRate <= 0)
        bitRate = sampleRate >= 32000 ? 192 : 64;
    qint32 best = *table.begin();
    // Only a strictly smaller distance replaces best, so a tie keeps the lower rate: at 44100 Hz,
    // 144 is 16 away from both 128 and 160 and gives 128.
    for (qint32 candidate : table)
        if (std::abs(candidate - bitRate) < std::abs(best - bitRate))
            best = candidate;
    return best;
}

} // namespace

// Defined here and not in the header, where the types held by the unique_ptr members are only
// declared and could not be destroyed.
AudioCodecFile::AudioCodecFile() = default;
AudioCodecFile::~AudioCodecFile() = default;

bool AudioCodecFile::fail(const QString &error)
{
    m_lastError = error;
    return false;
}

qint32 AudioCodecFile::OpenForReading(const QString &file, qint32, qint32)
{
    Close();
    if (!QFileInfo(file).isFile()) {
        m_lastError = QStringLiteral("The file does not exist");
        return errFileNotFound;
    }
    auto reader = std::make_unique<AudioDecoder>();
    if (!reader->Open(file, m_lastError))
        return errInvalidFormat;
    // The reader becomes a member only once it has opened, so a failed opening leaves none behind;
    // the previous file is closed by then all the same.
    m_reader = std::move(reader);
    return 0;
}

qint32 AudioCodecFile::LengthFrames() const
{
    if (m_reader)
        return qint32(std::min<qint64>(m_reader->LengthFrames(), 0x7FFFFFFF));
    return qint32(std::min<qint64>(m_framesWritten, 0x7FFFFFFF));
}

qint32 AudioCodecFile::LengthMs() const
{
    const qint32 rate = SampleRate();
    if (rate <= 0)
        return 0;
    const qint64 frames = m_reader ? m_reader->LengthFrames() : m_framesWritten;
    // For example, 66150 frames at 44100 Hz give 1500 ms. The 64-bit count is used here, not the
    // clamped one of LengthFrames.
    return qint32(std::min<qint64>(RoundHalfEven(double(frames) * 1000.0 / rate), 0x7FFFFFFF));
}

qint32 AudioCodecFile::SampleRate() const
{
    return m_reader ? m_reader->SampleRate() : m_outRate;
}

qint16 AudioCodecFile::Channels() const
{
    return m_reader ? qint16(m_reader->Channels()) : m_outChannels;
}

void AudioCodecFile::Seek(qint32 frame, qint32, bool &result)
{
    result = m_reader && m_reader->Seek(frame);
}

bool AudioCodecFile::ReadSamples(qint32 count, AudioSamples &samples)
{
    samples.clear();
    if (!m_reader)
        return fail(QStringLiteral("The file is not open for reading"));
    return m_reader->Read(count, samples, m_lastError);
}

void AudioCodecFile::SetPCMFormat(qint32 sampleRate, qint16 channels, qint16 bitsPerSample)
{
    WaveFormatEx format = WaveFormatEx::Pcm16(quint16(channels), quint32(sampleRate));
    format.bitsPerSample = quint16(bitsPerSample > 0 ? bitsPerSample : 16);
    // Bytes of one frame: two channels of 16 bits take 4, which at 44100 Hz makes 176400 bytes per
    // second.
    format.blockAlign = quint16(channels * (format.bitsPerSample / 8));
    format.avgBytesPerSec = quint32(sampleRate) * format.blockAlign;
    m_waveFormat = format.ToBytes();
    m_outRate = sampleRate;
    m_outChannels = channels;
}

bool AudioCodecFile::UseFormatOfFile(const QString &file)
{
    QByteArray chunk;
    WaveFormatEx format;
    if (!WaveFormatEx::ReadFormatChunk(file, chunk) || !WaveFormatEx::FromBytes(chunk, format))
        return fail(QStringLiteral("The file holds no WAVE format"));
    // The chunk is kept as it was read, so that codec fields beyond the rate and channels reach
    // the new file too. Nothing is changed before both checks have passed.
    m_waveFormat = chunk;
    m_outRate = qint32(format.samplesPerSec);
    m_outChannels = qint16(format.channels);
    return true;
}

void AudioCodecFile::SetMP3Encoder(const MP3EncoderSettings &settings)
{
    m_outRate = settings.SampleRate;
    m_outChannels = settings.Channels;
    m_bitRate = settings.BitRate;
}

// Only the nominal bit rate is used; the limits and the managed flag have no effect.
void AudioCodecFile::SetOggFormat(qint32 sampleRate, qint16 channels, qint32 bitRate, qint32, qint32, bool)
{
    m_outRate = sampleRate;
    m_outChannels = channels;
    m_bitRate = bitRate;
}

void AudioCodecFile::SetMP2Format(qint32 sampleRate, qint32 bitRate, qint16 channels)
{
    m_outRate = sampleRate;
    m_outChannels = channels;
    m_bitRate = nearestMP2BitRate(sampleRate, bitRate);
}

void AudioCodecFile::SetInputFormat(qint32 sampleRate, qint16 channels)
{
    m_inRate = sampleRate;
    m_inChannels = channels;
}

bool AudioCodecFile::CreateFile(const QString &file, qint32 kind)
{
    Close();
    m_framesWritten = 0;
    // Nothing is resampled on this path, so the formats must agree. After a 44100 Hz output
    // format, a forgotten SetInputFormat leaves m_inRate at 0 and fails here.
    if (m_inRate != m_outRate || m_inChannels != m_outChannels)
        return fail(QStringLiteral("The samples to write do not have the file's rate and channels"));
    if (kind == kindWave) {
        auto wave = std::make_unique<WaveFileWriter>();
        if (!wave->Create(file, m_waveFormat, m_lastError))
            return false;
        m_wave = std::move(wave);
        return true;
    }
    AudioEncoder::Settings settings;
    settings.sampleRate = m_outRate;
    settings.channels = m_outChannels;
    // From kbit/s to bit/s, widened before the multiplication: 192 becomes 192000.
    settings.bitRate = qint64(m_bitRate) * 1000;
    switch (kind) {
    case kindMP3:
        settings.muxer = "mp3";
        settings.encoder = "libmp3lame";
        if (settings.bitRate <= 0)
            settings.bitRate = 128000;
        break;
    case kindOgg:
        settings.muxer = "ogg";
        settings.encoder = "libvorbis";
        break;
    case kindMP2:
        settings.muxer = "mp2";
        settings.encoder = "mp2";
        break;
    default:
        return fail(QStringLiteral("There is no writer for this kind of file (%1)").arg(kind));
    }
    auto encoder = std::make_unique<AudioEncoder>();
    if (!encoder->Create(file, settings, m_lastError))
        return false;
    m_encoder = std::move(encoder);
    return true;
}

bool AudioCodecFile::WriteSamples(const AudioSamples &samples)
{
    // Also keeps the division below from dividing by zero.
    if (m_outChannels <= 0)
        return fail(QStringLiteral("The file is not open for writing"));
    // The samples are interleaved: 2048 of them in stereo are 1024 frames.
    const qint64 frames = qint64(samples.size()) / m_outChannels;
    bool ok = false;
    if (m_wave)
        ok = m_wave->Write(samples.data(), frames, m_lastError);
    else if (m_encoder)
        ok = m_encoder->Write(samples.data(), frames, m_lastError);
    else
        return fail(QStringLiteral("The file is not open for writing"));
    if (ok)
        m_framesWritten += frames;
    return ok;
}

bool AudioCodecFile::Close()
{
    bool ok = true;
    if (m_wave)
        ok = m_wave->Close(m_lastError);
    else if (m_encoder)
        ok = m_encoder->Close(m_lastError);
    // All three go even when finishing failed. The formats and m_framesWritten stay, so the length
    // of a written file can still be asked for after Close.
    m_wave.reset();
    m_encoder.reset();
    m_reader.reset();
    return ok;
}
