/*
 * Builds the header of an empty WAVE file in memory and saves it in one go, and sorts audio files
 * by type number or extension. CreateAudioFile gets its format from WaveFormatEx in two steps,
 * first a PCM format and then one for the requested tag. The byte helpers append to the same
 * array, so the order of the calls is the layout of the file.
 */
#include "audio/MultimediaAPI.h"

#include "audio/WaveFormatEx.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"

#include <QSaveFile>
#include <QtEndian>

namespace {

// Takes exactly four bytes without looking for a terminator, so short names carry their space, as
// "fmt " does.
void appendFourCC(QByteArray &bytes, const char *fourCC)
{
    bytes.append(fourCC, 4);
}

void append32(QByteArray &bytes, quint32 value)
{
    // RIFF numbers are little-endian on every host: 38 is stored as the bytes 26 00 00 00 in
    // hexadecimal.
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

// The reason brings its own closing bracket. The outdent matches the indent of the start line, so
// each early return goes through here to keep the log's nesting level.
bool exitWith(const QString &reason)
{
    WriteDebugLog(QStringLiteral("Exit CreateAudioFile (") + reason, 5, qnOutdent);
    return false;
}

} // namespace

bool CreateAudioFile(const QString &FileName, qint32 SampleRate, qint16 Channels, qint16 FormatTag)
{
    WriteDebugLog(QStringLiteral("Start CreateAudioFile"), 5, qnIndent);
    if (FileName.isEmpty())
        return exitWith(QStringLiteral("Filename = \"\")"));
    if (SampleRate == 0)
        return exitWith(QStringLiteral("SampleRate = 0)"));
    if (Channels == 0)
        return exitWith(QStringLiteral("Channels = 0)"));

    const WaveFormatEx source = WaveFormatEx::Pcm16(static_cast<quint16>(Channels), static_cast<quint32>(SampleRate));

    // The PCM suggestion made here is the source of the second one below, and its channels and
    // rate are carried over into that request.
    WaveFormatEx first;
    first.formatTag = WaveFormatEx::tagPcm;
    first.channels = static_cast<quint16>(Channels);
    first.samplesPerSec = static_cast<quint32>(SampleRate);
    int rc = WaveFormatEx::Suggest(source, first);
    if (rc != 0)
        return exitWith(QStringLiteral("acmFormatSuggestFailed. rc = ") + QString::number(rc));

    int maxSize = 0;
    rc = WaveFormatEx::TagDetails(static_cast<quint16>(FormatTag), maxSize);
    if (rc != 0)
        return exitWith(QStringLiteral("acmFormatTagDetails failed. rc = ") + QString::number(rc));
    // The codec's largest format size, but not less than the fixed part of the structure; it is
    // also the length written for the "fmt " chunk.
    const int formatSize = qMax(maxSize, WaveFormatEx::baseSize);

    WaveFormatEx suggested;
    suggested.formatTag = static_cast<quint16>(FormatTag);
    suggested.channels = first.channels;
    suggested.samplesPerSec = first.samplesPerSec;
    bool result = WaveFormatEx::Suggest(first, suggested) == 0;

    if (result) {
        // RIFF "WAVE", the "fmt " chunk (padded to an even length) and an empty "data" chunk.
        const QByteArray formatBytes = suggested.ToBytes(formatSize);
        const int pad = formatSize % 2;
        QByteArray file;
        appendFourCC(file, "RIFF");
        // Counts all that follows this field: "WAVE" (4), the "fmt " chunk's header (8), its body
        // and pad byte, and the "data" header (8). A format of 18 bytes gives 38, in a file of 46.
        append32(file, static_cast<quint32>(4 + 8 + formatSize + pad + 8));
        appendFourCC(file, "WAVE");
        appendFourCC(file, "fmt ");
        // The chunk's own size leaves out the pad byte, while the RIFF size above includes it.
        append32(file, static_cast<quint32>(formatSize));
        file.append(formatBytes);
        if (pad)
            file.append('\0');
        appendFourCC(file, "data");
        append32(file, 0);

        // Written through a save file, so that a failure leaves no half-written file behind.
        QSaveFile out(FileName);
        // The order matters: commit moves the finished file into place and runs only if every byte
        // was accepted.
        result = out.open(QIODevice::WriteOnly) && out.write(file) == file.size() && out.commit();
    }
    WriteDebugLog(QStringLiteral("Finish CreateAudioFile"), 5, qnOutdent);
    return result;
}

QString GetAudioFileExtension(qint32 FormatType)
{
    // The values are compared whole, not as bit flags: 6, which is 2 and 4 together, gives an
    // empty string.
    switch (FormatType) {
    case 2:
        return QStringLiteral("wav");
    case 4:
        return QStringLiteral("mp3");
    case 8:
        return QStringLiteral("ogg");
    case 16:
        return QStringLiteral("wma");
    case 32:
        return QStringLiteral("mp2");
    default:
        return {};
    }
}

bool IsMediaFoundationFile(const QString &FileName)
{
    static const QStringList extensions = {
        QStringLiteral("3g2"), QStringLiteral("3gp"), QStringLiteral("3gp2"), QStringLiteral("3gpp"),
        QStringLiteral("aac"), QStringLiteral("adts"), QStringLiteral("m4a"), QStringLiteral("m4v"),
        QStringLiteral("mp4"), QStringLiteral("sami"), QStringLiteral("smi")};
    const QString extension = FileFunctions::FileExtension(FileName).toLower();
    return !extension.isEmpty() && extensions.contains(extension);
}
