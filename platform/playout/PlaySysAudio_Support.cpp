// What the support file window asks of the engine: a cart packed into an archive,
// and the engine's own support files.
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/paths/QuensorHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace {

// Gives UTF-8 lines of the form Name=value, with CRLF after each one, the last included. Day 45000
// and second 3600 give "Created=45000 3600". The cart's text is folded onto one line: CRLF becomes
// LF first, then each LF becomes a backslash and an "n", so a CRLF leaves one mark and no stray
// CR.
QByteArray mediaItemText(const PlayoutMediaItem &item)
{
    QStringList lines{"MediaId=" + item.MediaId(),
                      "Title=" + item.Title(),
                      "Category=" + QString::number(item.Category()),
                      "ItemType=" + QString::number(item.ItemType()),
                      "Length=" + QString::number(item.AudioLength()),
                      "OutCue=" + item.OutCue(),
                      "Created=" + QString::number(item.CreatedDay()) + " " + QString::number(item.CreatedSeconds()),
                      "Modified=" + QString::number(item.LastModifiedDay()) + " "
                          + QString::number(item.LastModifiedSeconds()),
                      "Text=" + QString(item.Text()).replace("\r\n", "\n").replace('\n', QStringLiteral("\\n"))};
    return lines.join("\r\n").toUtf8() + "\r\n";
}

} // namespace

void PlaySysAudio::ExportCart(qint32 mediaId, const QString &archivePath, const QString &, bool, qint32, bool &done)
{
    // Cleared first so that each early return reports failure; it turns true only after zip_close
    // has written the archive.
    done = false;
    const std::shared_ptr<PlayoutMediaItem> item = GetMediaItem(QString::number(mediaId));
    const QString audioFile = GetCartFilePath(QString::number(mediaId));
    // Checked before zip_open, so a cart without audio leaves the archive path untouched.
    if (!item || audioFile.isEmpty() || !QFileInfo(audioFile).isFile()) {
        m_lastError = "Cart " + QString::number(mediaId) + " has no audio to export";
        return;
    }
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        m_lastError = "The archive " + archivePath + " could not be made";
        return;
    }
    // libzip does not copy this buffer and reads it only in zip_close, so the bytes must stay
    // alive and unchanged until then.
    const QByteArray text = mediaItemText(*item);
    const QString name = QString::number(mediaId);
    zip_source_t *audio = zip_source_file(archive, QFile::encodeName(audioFile).constData(), 0, -1);
    bool added = audio && zip_file_add(archive, (name + ".wav").toUtf8().constData(), audio, ZIP_FL_ENC_UTF_8) >= 0;
    // zip_file_add takes over the source only when it succeeds. After a refusal the source still
    // belongs to this method; after a success, freeing it here would free it twice.
    if (audio && !added)
        zip_source_free(audio);
    zip_source_t *details = added ? zip_source_buffer(archive, text.constData(), zip_uint64_t(text.size()), 0) : nullptr;
    added = details && zip_file_add(archive, (name + ".txt").toUtf8().constData(), details, ZIP_FL_ENC_UTF_8) >= 0;
    if (details && !added)
        zip_source_free(details);
    if (!added) {
        zip_discard(archive);
        QFile::remove(archivePath);
        m_lastError = "Cart " + name + " could not be packed";
        return;
    }
    // The packing itself happens here, so an unreadable audio file or a full disk shows up now. A
    // failed close leaves the archive handle open: its error text can still be read, and
    // zip_discard must release it.
    if (zip_close(archive) != 0) {
        m_lastError = "The archive " + archivePath + " could not be written: " + QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        QFile::remove(archivePath);
        return;
    }
    m_lastError.clear();
    done = true;
}

QStringList PlaySysGeneral::SupportFileList() const
{
    QStringList files;
    const QDir folder(platform::quensorHome() + "/Playout");
    for (const QFileInfo &file : folder.entryInfoList({"*.ini", "*.log"}, QDir::Files, QDir::Name))
        files << file.absoluteFilePath();
    return files;
}
