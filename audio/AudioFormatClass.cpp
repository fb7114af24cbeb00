/*
 * Fills, completes, stores and describes an audio format whose kind is a number (2, 4, 8, 16 or
 * 32). ReadFromFile takes the values from AudioDecoder, ChooseWMAProfile picks a bit rate step for
 * a WMA target, and FormatText and SetFormatText form a round trip through key=value pairs. They
 * all work on the same plain fields, so a new stored field needs a key in both text methods.
 */
#include "audio/AudioFormatClass.h"

#include "audio/AudioDecoder.h"

#include <QStringList>

#include <algorithm>

void AudioFormatClass::ReadFromFile(const QString &file, bool &ok)
{
    AudioDecoder reader;
    QString error;
    ok = reader.Open(file, error);
    if (!ok)
        return;
    const QString container = reader.ContainerName();
    const QString codec = reader.CodecName();
    qint32 type = 0;
    if (container == QLatin1String("wav"))
        type = 2;
    else if (container == QLatin1String("mp3"))
        type = codec == QLatin1String("mp2") ? 32 : 4;   // one demuxer reads both MPEG audio layers
    else if (container == QLatin1String("ogg"))
        type = 8;
    else if (container == QLatin1String("asf"))
        type = 16;
    m_formatType = type;
    m_sampleRate = reader.SampleRate();
    // The file's own channel count, since Channels would report a multichannel source as stereo.
    m_channels = qint16(reader.SourceChannels());
    // Rounds bits per second to the nearest kbit/s: 127600 becomes 128, and an unknown rate of 0
    // stays 0.
    m_bitRate = qint32((reader.BitRate() + 500) / 1000);
    const int bits = reader.BitsPerSample();
    // Streams that are not PCM report 0 bits and are described as 16-bit.
    m_bitsPerSample = qint16(bits > 0 ? bits : 16);
    m_waveFormatTag = qint16(type == 2 ? reader.CodecTag() : 0);
}

std::shared_ptr<AudioFormatClass> AudioFormatClass::Clone() const
{
    return std::make_shared<AudioFormatClass>(*this);
}

void AudioFormatClass::ChooseWMAProfile(qint32 bitRate, qint32 sampleRate, qint16 channels, bool &result)
{
    static const qint32 profiles[] = {32, 48, 64, 96, 128, 160, 192};
    // Takes the highest step not above the source: 100 gives 96, 320 is capped to 192, and an
    // unknown rate counts as 128. Below 32 the lowest step, 32, is used all the same.
    const qint32 wanted = bitRate > 0 ? std::min(bitRate, 192) : 128;
    qint32 chosen = profiles[0];
    for (qint32 profile : profiles)
        if (profile <= wanted)
            chosen = profile;
    m_wmaProfile = chosen;
    m_wmaProfileText = QStringLiteral("WMA %1 kbit/s").arg(chosen);
    m_bitRate = chosen;
    if (m_sampleRate <= 0)
        m_sampleRate = sampleRate;
    if (m_channels <= 0)
        m_channels = channels;
    result = true;
}

QString AudioFormatClass::FormatText() const
{
    QString profileText = m_wmaProfileText;
    // A semicolon would end the pair early when SetFormatText splits the text; the change to a
    // comma is not undone on reading.
    profileText.replace(QLatin1Char(';'), QLatin1Char(','));
    // The profile text goes in last, so a percent sign followed by a digit in it is not taken for
    // a placeholder.
    return QStringLiteral("Type=%1;Rate=%2;Channels=%3;BitRate=%4;Bits=%5;Tag=%6;WMAProfile=%7;WMAProfileText=%8")
        .arg(m_formatType)
        .arg(m_sampleRate)
        .arg(m_channels)
        .arg(m_bitRate)
        .arg(m_bitsPerSample)
        .arg(m_waveFormatTag)
        .arg(m_wmaProfile)
        .arg(profileText);
}

void AudioFormatClass::SetFormatText(const QString &text)
{
    for (const QString &pair : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int equals = pair.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = pair.left(equals).trimmed().toLower();
        const QString value = pair.mid(equals + 1).trimmed();
        bool isNumber = false;
        const int number = value.toInt(&isNumber);
        // Tested before the number check because its value is free text; an empty one clears the
        // field. Other keys with a non-numeric value are skipped, so "Rate=48000;Bits=x" changes
        // the rate alone.
        if (key == QLatin1String("wmaprofiletext"))
            m_wmaProfileText = value;
        else if (!isNumber)
            continue;
        else if (key == QLatin1String("type"))
            m_formatType = number;
        else if (key == QLatin1String("rate"))
            m_sampleRate = number;
        else if (key == QLatin1String("channels"))
            m_channels = qint16(number);
        else if (key == QLatin1String("bitrate"))
            m_bitRate = number;
        else if (key == QLatin1String("bits"))
            m_bitsPerSample = qint16(number);
        else if (key == QLatin1String("tag"))
            m_waveFormatTag = qint16(number);
        else if (key == QLatin1String("wmaprofile"))
            m_wmaProfile = number;
    }
}

QString AudioFormatClass::FormatDescription() const
{
    QString kind;
    switch (m_formatType) {
    case 2:
        kind = m_waveFormatTag == 17 ? QStringLiteral("WAVE IMA ADPCM")
                                     : QStringLiteral("WAVE PCM %1-bit").arg(m_bitsPerSample);
        break;
    case 4:
        kind = QStringLiteral("MP3, %1 kbit/s").arg(m_bitRate);
        break;
    case 8:
        kind = QStringLiteral("Ogg Vorbis, %1 kbit/s").arg(m_bitRate);
        break;
    case 16:
        // The text of a chosen profile already names its bit rate, as in "WMA 128 kbit/s".
        kind = m_wmaProfileText.isEmpty() ? QStringLiteral("WMA, %1 kbit/s").arg(m_bitRate) : m_wmaProfileText;
        break;
    case 32:
        kind = QStringLiteral("MP2, %1 kbit/s").arg(m_bitRate);
        break;
    default:
        kind = QStringLiteral("Unknown format %1").arg(m_formatType);
        break;
    }
    const QString channels = m_channels == 1   ? QStringLiteral("Mono")
                             : m_channels == 2 ? QStringLiteral("Stereo")
                                               : QStringLiteral("%1 channels").arg(m_channels);
    return QStringLiteral("%1, %2 Hz, %3").arg(kind).arg(m_sampleRate).arg(channels);
}
