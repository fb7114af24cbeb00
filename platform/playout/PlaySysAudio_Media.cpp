// What the host's media tools ask of the audio object: imports into a chosen cart (a plain audio file or
// a transport file), the change notice after an outside edit, and the list that the media browser shows.
#include "platform/playout/PlaySysAudio.h"

#include "platform/playout/AudioFile.h"
#include "platform/playout/IAudioCallback.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutDatabase.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/sql/DbConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

namespace {

// The largest audio file a transport file may unpack to (a safeguard against a damaged or hostile archive).
constexpr qint64 kMaxTransportAudioBytes = qint64(2) * 1024 * 1024 * 1024;

bool isTransportAudioName(const QString &name)
{
    static const QStringList audio{"wav", "mp3", "mp2", "ogg", "wma", "m4a", "mp4", "aac", "adts", "3gp", "3g2"};
    return audio.contains(QFileInfo(name).suffix().toLower());
}

// Closes a libzip archive when it goes out of scope.
struct ZipArchive
{
    zip_t *handle = nullptr;
    ~ZipArchive()
    {
        if (handle)
            zip_discard(handle);
    }
};

// The title that an export wrote beside an entry's audio: the "Title=" line of the entry of the same name
// ending ".txt"; "" when there is none.
QString exportedTitle(zip_t *archive, const QString &audioEntry)
{
    constexpr zip_uint64_t kMaxItemTextBytes = 1024 * 1024;
    const QString textEntry = audioEntry.chopped(QFileInfo(audioEntry).suffix().size()) + QStringLiteral("txt");
    const zip_int64_t index = zip_name_locate(archive, textEntry.toUtf8().constData(), 0);
    zip_stat_t stat;
    if (index < 0 || zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0
        || stat.size > kMaxItemTextBytes)
        return {};
    zip_file_t *entry = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!entry)
        return {};
    QByteArray text(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(entry, text.data(), stat.size);
    zip_fclose(entry);
    if (read != zip_int64_t(stat.size))
        return {};
    for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Title=")))
            return line.mid(6).trimmed();
    }
    return {};
}

// Imports a file into a cart: an item already there keeps its title, type and category, a new one takes
// those given.
bool importKeepingItem(PlaySysAudio &audio, qint32 mediaId, const QString &fileName, const QString &title,
                       qint32 itemType)
{
    AudioFile description;
    description.SetMediaId(mediaId);
    description.SetFileName(fileName);
    description.SetReplaceExisting(true);
    if (std::shared_ptr<PlayoutMediaItem> existing = audio.GetMediaItem(QString::number(mediaId))) {
        description.SetTitle(existing->Title());
        description.SetItemType(existing->ItemType());
        description.SetCategory(existing->Category());
    } else {
        description.SetTitle(title);
        description.SetItemType(itemType);
    }
    return audio.ImportAudioFile(description);
}

} // namespace

bool PlaySysAudio::ImportFileIntoMediaId(qint32 mediaId, const QString &fileName)
{
    return importKeepingItem(*this, mediaId, fileName, QFileInfo(fileName).completeBaseName(), 0);
}

bool PlaySysAudio::ImportTransportFile(qint32 mediaId, const QString &fileName, bool replaceExisting, qint32 flags,
                                       const QString &collection, bool quiet)
{
    Q_UNUSED(flags);
    Q_UNUSED(collection);
    Q_UNUSED(quiet);
    const qint32 silent = aoDefault | aoSilent;
    m_lastError.clear();
    int error = 0;
    ZipArchive archive{zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error)};
    if (!archive.handle)
        return fail("The transport file '" + fileName + "' cannot be read", silent);

    const zip_int64_t entries = zip_get_num_entries(archive.handle, 0);
    for (zip_int64_t index = 0; index < entries; ++index) {
        zip_stat_t stat;
        if (zip_stat_index(archive.handle, zip_uint64_t(index), 0, &stat) != 0 || !stat.name)
            continue;
        const QString entryName = QString::fromUtf8(stat.name);
        if (entryName.endsWith(QLatin1Char('/')) || !isTransportAudioName(entryName))
            continue;
        if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size == 0 || stat.size > zip_uint64_t(kMaxTransportAudioBytes))
            return fail("The audio in the transport file '" + fileName + "' is empty or too large", silent);

        // Only the entry's own name is used, in a folder of our own: a path inside the archive never
        // reaches outside it.
        QTemporaryDir folder;
        const QString unpacked = folder.filePath(QStringLiteral("transport.") + QFileInfo(entryName).suffix().toLower());
        QFile out(unpacked);
        zip_file_t *entry = zip_fopen_index(archive.handle, zip_uint64_t(index), 0);
        if (!folder.isValid() || !entry || !out.open(QIODevice::WriteOnly)) {
            if (entry)
                zip_fclose(entry);
            return fail("The audio in the transport file '" + fileName + "' cannot be unpacked", silent);
        }
        QByteArray buffer(64 * 1024, Qt::Uninitialized);
        zip_int64_t read = 0;
        qint64 total = 0;
        while ((read = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()))) > 0 && total <= kMaxTransportAudioBytes) {
            total += read;
            out.write(buffer.constData(), read);
        }
        zip_fclose(entry);
        out.close();
        if (read < 0 || total != qint64(stat.size))
            return fail("The audio in the transport file '" + fileName + "' is damaged", silent);

        if (!replaceExisting && GetMediaItem(QString::number(mediaId)))
            return fail("Cart " + QString::number(mediaId) + " already holds an item", silent);
        // The audio is unpacked under a name of our own: a new item is titled as the export wrote it,
        // else after the entry, and is news audio.
        QString title = exportedTitle(archive.handle, entryName);
        if (title.isEmpty())
            title = QFileInfo(entryName).completeBaseName();
        return importKeepingItem(*this, mediaId, unpacked, title, AudioFile::NewsAudio);
    }
    return fail("The transport file '" + fileName + "' holds no audio", silent);
}

void PlaySysAudio::SendNotification(qint32 eventReference, const QString &HDReference1, const QString &HDReference2,
                                    const QString &OtherInformation1, bool quiet)
{
    Q_UNUSED(OtherInformation1);
    notify(eventReference, HDReference1, HDReference2, quiet ? aoNoNotify : aoDefault);
}

QList<PlaySysAudio::MediaSummary> PlaySysAudio::FindMediaItems(const QString &titleContains, qint32 maxItems)
{
    m_lastError.clear();
    QList<MediaSummary> found;
    PlayoutDatabase *database = m_general.GetPlayoutDatabase();
    if (!database || maxItems < 1)
        return found;
    platform::DbConnection &db = database->Connection();
    std::optional<platform::DbRecordset> rows = db.query(
        "SELECT Media.MediaId, Media.ItemType, Media.AudioLength, ItemTitles.ItemTitle FROM Media LEFT JOIN ItemTitles "
        "ON Media.ItemTitleId = ItemTitles.ItemTitleId ORDER BY Media.MediaId",
        {});
    if (!rows) {
        m_lastError = db.lastError().description;
        return found;
    }
    const QString wanted = titleContains.trimmed();
    for (; !rows->eof() && found.size() < maxItems; rows->moveNext()) {
        const QString title = rows->value("ItemTitle").toString();
        if (!wanted.isEmpty() && !title.contains(wanted, Qt::CaseInsensitive))
            continue;
        found.append({rows->value("MediaId").toInt(), title, rows->value("ItemType").toInt(),
                      float(rows->value("AudioLength").toDouble())});
    }
    return found;
}
