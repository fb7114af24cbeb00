// The import of an audio file into a cart: the file is converted into the cart's audio file in the
// media folder (16-bit PCM WAVE, 48 kHz stereo) by the converter that the base object was given, and
// the media item stored.
#include "platform/playout/PlaySysAudio.h"

#include "platform/playout/AudioFile.h"
#include "platform/playout/IAudioConverter.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace {

constexpr qint32 cartSampleRate = 48000;
constexpr qint16 cartChannels = 2;

bool replaceFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdString()), std::filesystem::path(to.toStdString()), error);
    return !error;
}

} // namespace

bool PlaySysAudio::ImportAudioFile(AudioFile &audioFile)
{
    // Imports run unattended (captured and downloaded audio): failures are results and LastError, no dialogs.
    const qint32 quiet = aoDefault | aoSilent;
    m_lastError.clear();
    if (!m_general.GetPlayoutDatabase())
        return fail(QStringLiteral("No playout database is connected"), quiet);
    IAudioConverter *converter = m_general.AudioConverter();
    if (!converter)
        return fail(QStringLiteral("The playout engine was given no audio converter"), quiet);
    const qint32 mediaId = audioFile.MediaId();
    const QString id = QString::number(mediaId);
    if (mediaId < 1)
        return fail("There is no cart " + id, quiet);
    const QFileInfo source(audioFile.FileName());
    if (!source.isFile() || source.size() <= 0)
        return fail("The file '" + audioFile.FileName() + "' cannot be imported: it is missing or empty", quiet);

    std::shared_ptr<PlayoutMediaItem> existing = GetMediaItem(id);
    if (existing && !audioFile.ReplaceExisting())
        return fail("Cart " + id + " already holds an item", quiet);

    const QString cartFile = GetCartFilePath(id);
    QDir().mkpath(QFileInfo(cartFile).absolutePath());
    // Converted beside the cart's file first, so a failed import leaves the cart as it was.
    const QString converted = cartFile + QStringLiteral(".import");
    float seconds = 0;
    QString reason;
    if (!converter->ConvertToWave(audioFile.FileName(), converted, cartSampleRate, cartChannels, seconds, reason)) {
        QFile::remove(converted);
        return fail("The file '" + audioFile.FileName() + "' could not be converted into cart " + id + ": " + reason,
                    quiet);
    }

    // The old audio is kept aside until the item is stored, and comes back if that fails.
    const QString kept = cartFile + QStringLiteral(".old");
    const bool hadAudio = QFileInfo::exists(cartFile);
    if ((hadAudio && !replaceFile(cartFile, kept)) || !replaceFile(converted, cartFile)) {
        QFile::remove(converted);
        if (hadAudio && !QFileInfo::exists(cartFile))
            replaceFile(kept, cartFile);
        return fail("The audio file of cart " + id + " could not be replaced", quiet);
    }

    PlayoutMediaItem item = existing ? *existing : PlayoutMediaItem();
    item.SetTitle(audioFile.Title());
    item.SetItemType(audioFile.ItemType());
    item.SetCategory(audioFile.Category());
    item.SetAudioLength(seconds);
    if (!SaveMediaItem(mediaId, item, lkSave, quiet)) {
        QFile::remove(cartFile);
        if (hadAudio)
            replaceFile(kept, cartFile);
        return false;
    }
    if (hadAudio)
        QFile::remove(kept);
    return true;
}
