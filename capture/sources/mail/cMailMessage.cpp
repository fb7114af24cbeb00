// GLib names a struct member "signals", which Qt defines as a keyword: GMime comes before any Qt header.
#include <gmime/gmime.h>

#include "capture/sources/mail/cMailMessage.h"

#include "newsmodel/BareFileName.h"

#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <mutex>

namespace {

// FromMime calls this for each mail; call_once makes threads that arrive together wait until
// GMime's one initialisation is done.
void startGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Keeps the instant and drops the sender's offset: 10:00 +0200 becomes 08:00 UTC. The date stays
// the caller's to release.
QDateTime utcFromGlib(GDateTime *date)
{
    if (!date)
        return {};
    return QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), Qt::UTC);
}

// The date of the newest Received header: the text after its last ";".
QDateTime receivedDate(GMimeMessage *message)
{
    // Each server puts its Received header on top, so the first one found is the newest.
    const char *received = g_mime_object_get_header(GMIME_OBJECT(message), "Received");
    if (!received)
        return {};
    const QByteArray text(received);
    const qsizetype semicolon = text.lastIndexOf(';');
    if (semicolon < 0)
        return {};
    // This decoded date belongs to the function and is released below, unlike the message's own
    // date in FromMime.
    GDateTime *date = g_mime_utils_header_decode_date(text.mid(semicolon + 1).trimmed().constData());
    const QDateTime result = utcFromGlib(date);
    if (date)
        g_date_time_unref(date);
    return result;
}

// Undoes the part's transfer encoding (base64, for example); a part without content gives an empty
// array.
QByteArray decodedContent(GMimePart *part)
{
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GMimeStream *stream = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, stream);
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    // The bytes belong to the stream, so they are copied before it is released.
    QByteArray result(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
    g_object_unref(stream);
    return result;
}

// Called by GMime for each part of the mail, containers included; data is the mail that FromMime
// is filling.
void collectPart(GMimeObject *, GMimeObject *object, gpointer data)
{
    auto *mail = static_cast<cMailMessage *>(data);
    if (GMIME_IS_MESSAGE_PART(object) || !GMIME_IS_PART(object))
        return;
    GMimePart *part = GMIME_PART(object);
    const char *name = g_mime_part_get_filename(part);
    // A file name alone makes an attachment, so a named text part never becomes a body.
    const bool isAttachment = g_mime_part_is_attachment(part) || (name && *name);
    GMimeContentType *type = g_mime_object_get_content_type(object);
    if (!isAttachment && GMIME_IS_TEXT_PART(object)) {
        const bool html = g_mime_content_type_is_type(type, "text", "html");
        QString &body = html ? mail->HTMLBody : mail->TextBody;
        // The first text that is not empty wins for each body; later ones are dropped. Text other
        // than HTML counts as plain.
        if (body.isEmpty()) {
            char *text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
            body = QString::fromUtf8(text);
            g_free(text);
        }
        return;
    }
    // Unnamed parts that are not text land here too, with an empty name.
    mail->Attachments.append({QString::fromUtf8(name ? name : ""), decodedContent(part)});
}

// Where the headers begin: mail servers hand on mails that start with a line of blanks (or an empty
// line), which would otherwise read as a mail without headers.
qsizetype headerStart(const QByteArray &mime)
{
    qsizetype start = 0;
    while (start < mime.size()) {
        qsizetype end = mime.indexOf('\n', start);
        if (end < 0)
            end = mime.size();
        for (qsizetype index = start; index < end; ++index) {
            const char character = mime.at(index);
            // Returns the line's start, not the character's index: " \r\n\r\nSubject: x" gives 5.
            if (character != ' ' && character != '\t' && character != '\r')
                return start;
        }
        // A blank last line without a line feed puts start one past the size: two spaces give 3.
        start = end + 1;
    }
    return start;
}

} // namespace

QString cMailMessage::Attachment::BareName() const
{
    // Splits at both separators, whatever system the sender used: "C:\docs\a.mp3" gives "a.mp3".
    return BareFileName(FileName.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1));
}

bool cMailMessage::Attachment::SaveToFile(const QString &path) const
{
    // QSaveFile replaces the target only on commit, so a failed write leaves a file already at
    // path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(Data) != Data.size())
        return false;
    return file.commit();
}

std::unique_ptr<cMailMessage> cMailMessage::FromMime(const QByteArray &mime, const QDateTime &receivedTime)
{
    startGMime();
    // An all-blank text can give a start beyond the end; the bound keeps the length below from
    // going negative.
    const qsizetype start = std::min(headerStart(mime), mime.size());
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(mime.constData() + start, size_t(mime.size() - start));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (!message)
        return nullptr;
    GMimeHeaderList *headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    // GMime can return a message even for text without headers, so the header count decides.
    if (!headers || g_mime_header_list_get_count(headers) == 0) {
        g_object_unref(message);
        return nullptr;
    }

    auto mail = std::make_unique<cMailMessage>();
    mail->Subject = QString::fromUtf8(g_mime_message_get_subject(message));
    if (InternetAddressList *from = g_mime_message_get_from(message); from && internet_address_list_length(from) > 0) {
        char *text = internet_address_list_to_string(from, nullptr, FALSE);
        mail->From = QString::fromUtf8(text);
        g_free(text);
    }
    mail->SentOn = utcFromGlib(g_mime_message_get_date(message));
    mail->ReceivedTime = receivedDate(message);
    // uPop3 passes the time of the download here.
    if (!mail->ReceivedTime.isValid())
        mail->ReceivedTime = receivedTime.toUTC();
    // collectPart copies bodies and attachments, so the mail needs nothing of the GMime message
    // once it is released.
    g_mime_message_foreach(message, collectPart, mail.get());
    g_object_unref(message);
    return mail;
}
