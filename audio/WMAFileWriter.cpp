/*
 * Writes samples to a WMA file through an AudioEncoder, which exists only between a successful
 * CreateFile and Close. The format and profile are read when the file is created, so they must be
 * set before it. The frame count survives Close, so the lengths can still be asked for afterwards.
 */
#include "audio/WMAFileWriter.h"

#include "audio/AudioEncoder.h"

#include <QRegularExpression>

WMAFileWriter::WMAFileWriter() = default;
WMAFileWriter::~WMAFileWriter() = default;

// A number before "kbit" in the text wins over profile: "64 kbit/s" gives 64 whatever profile is.
// A number too large for an int converts to 0 and falls through to profile, then to 128.
qint32 WMAFileWriter::ProfileBitRate(qint32 profile, const QString &profileText)
{
    static const QRegularExpression number(QStringLiteral("(\\d+)\\s*kbit"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = number.match(profileText);
    if (match.hasMatch() && match.captured(1).toInt() > 0)
        return match.captured(1).toInt();
    return profile > 0 ? profile : 128;
}

void WMAFileWriter::SetFormat(qint32 sampleRate, qint16 channels)
{
    m_sampleRate = sampleRate;
    m_channels = channels;
}

bool WMAFileWriter::CreateFile(const QString &file)
{
    m_encoder.reset();
    m_framesWritten = 0;
    AudioEncoder::Settings settings;
    settings.muxer = "asf";
    settings.encoder = "wmav2";
    settings.sampleRate = m_sampleRate;
    settings.channels = m_channels;
    settings.bitRate = qint64(ProfileBitRate(m_profile, m_profileText)) * 1000;
    auto encoder = std::make_unique<AudioEncoder>();
    if (!encoder->Create(file, settings, m_lastError))
        return false;
    // Kept only after Create succeeded, so after a failure WriteSamples reports that the file is
    // not open.
    m_encoder = std::move(encoder);
    return true;
}

bool WMAFileWriter::WriteSamples(const AudioSamples &samples)
{
    if (!m_encoder || m_channels <= 0) {
        m_lastError = QStringLiteral("The WMA file is not open");
        return false;
    }
    // Whole frames only: 7 samples in stereo count as 3 frames, and the last sample is not passed
    // on.
    const qint64 frames = qint64(samples.size()) / m_channels;
    if (!m_encoder->Write(samples.data(), frames, m_lastError))
        return false;
    m_framesWritten += frames;
    return true;
}

qint32 WMAFileWriter::LengthMs() const
{
    // 66150 frames at 44100 per second give 1500 ms; a rate of zero gives 0 instead of a division
    // by it.
    return m_sampleRate > 0 ? qint32(RoundHalfEven(double(m_framesWritten) * 1000.0 / m_sampleRate)) : 0;
}

qint32 WMAFileWriter::LengthFrames() const
{
    return qint32(m_framesWritten);
}

bool WMAFileWriter::Close()
{
    // Closing twice, or without a file, counts as success. The encoder is dropped even when its
    // own Close fails.
    if (!m_encoder)
        return true;
    const bool ok = m_encoder->Close(m_lastError);
    m_encoder.reset();
    return ok;
}
