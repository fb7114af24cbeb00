// GLib names a struct member "signals", which Qt defines as a keyword: GMime comes before any Qt header.
#include <gmime/gmime.h>

#include "capture/frame/cEmail.h"

#include "common/FileFunctions.h"
#include "common/HostText.h"
#include "common/ScopedCursor.h"
#include "platform/prompt/iPrompter.h"
#include "platform/registry/Registry.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <curl/curl.h>

#include <mutex>

namespace {

// Registry place of a note that holds the mail server's text while a send runs. SendEmail writes
// it before the transfer and removes it afterwards, whatever the result, so a note found at the
// start of a later send means an earlier one never got as far as the removal.
const QString kNoteKey = QStringLiteral("SOFTWARE\\Quensor\\Utils");
const QString kNoteValue = QStringLiteral("SendingToSMTPServer");
// The character set of saved message files.
constexpr const char *kFileCharset = "ISO-8859-9";

// GMime must be initialised before its other functions are used, so the two entries into it,
// composeMessage and LoadFromFile, call this first. The once flag makes repeated calls, also from
// several threads, harmless.
void initialiseGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Owns one GObject reference.
template <class T> struct GRef
{
    // May be null, as when the parser finds no message; the destructor then does nothing.
    T *object = nullptr;
    explicit GRef(T *o = nullptr) : object(o) {}
    ~GRef()
    {
        if (object)
            g_object_unref(object);
    }
    // A copy would drop the same reference a second time, so copying is ruled out.
    GRef(const GRef &) = delete;
    GRef &operator=(const GRef &) = delete;
};

// A header value is one line: a line break in it could start a header of its own.
QByteArray headerValue(const QString &text)
{
    QString line = text;
    for (QChar &c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    return line.trimmed().toUtf8();
}

void addAddresses(GMimeMessage *message, GMimeAddressType type, const QString &text)
{
    const QByteArray value = headerValue(QString(text).replace(';', ','));
    if (value.isEmpty())
        return;
    InternetAddressList *parsed = internet_address_list_parse(nullptr, value.constData());
    if (!parsed)
        return;
    // The message owns the list that receives the addresses. The parsed list belongs to this
    // function and is released once its entries have been appended.
    internet_address_list_append(g_mime_message_get_addresses(message, type), parsed);
    g_object_unref(parsed);
}

QString addressText(GMimeMessage *message, GMimeAddressType type)
{
    InternetAddressList *list = g_mime_message_get_addresses(message, type);
    if (!list || internet_address_list_length(list) == 0)
        return {};
    // FALSE asks for readable text instead of the encoded header form. The returned string is ours
    // to free.
    char *text = internet_address_list_to_string(list, nullptr, FALSE);
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// The bare addresses of a header, for the SMTP envelope.
QList<QByteArray> mailboxes(GMimeMessage *message, GMimeAddressType type)
{
    // Display names are dropped and groups are opened one level deep, so a header that names one
    // mailbox and a group of two yields three entries. Order and duplicates stay as they are in
    // the header.
    QList<QByteArray> result;
    InternetAddressList *list = g_mime_message_get_addresses(message, type);
    const int count = list ? internet_address_list_length(list) : 0;
    for (int i = 0; i < count; ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            if (const char *addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)); addr && *addr)
                result << QByteArray(addr);
        } else if (INTERNET_ADDRESS_IS_GROUP(address)) {
            InternetAddressList *members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
            for (int m = 0; members && m < internet_address_list_length(members); ++m) {
                InternetAddress *member = internet_address_list_get_address(members, m);
                if (INTERNET_ADDRESS_IS_MAILBOX(member))
                    result << QByteArray(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(member)));
            }
        }
    }
    return result;
}

// Returns a new reference that the caller must release. The text goes in before the encoding is
// chosen, because the choice depends on the content; the 7-bit limit lets the part pass through
// servers that take nothing wider.
GMimeObject *textPart(const char *subtype, const QString &text)
{
    GMimeTextPart *part = g_mime_text_part_new_with_subtype(subtype);
    g_mime_text_part_set_text(part, text.toUtf8().constData());
    g_mime_part_set_content_encoding(
        GMIME_PART(part), g_mime_part_get_best_content_encoding(GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT));
    return GMIME_OBJECT(part);
}

// Builds a fresh message from the mail's fields and hands its one reference to the caller. Date
// and message id are made here, so two calls for the same mail give different headers.
GMimeMessage *composeMessage(const EmailMessage &mail)
{
    initialiseGMime();
    GMimeMessage *message = g_mime_message_new(TRUE);
    addAddresses(message, GMIME_ADDRESS_TYPE_FROM, mail.From);
    addAddresses(message, GMIME_ADDRESS_TYPE_SENDER, mail.Sender);
    addAddresses(message, GMIME_ADDRESS_TYPE_TO, mail.To);
    g_mime_message_set_subject(message, headerValue(mail.Subject).constData(), "utf-8");
    GDateTime *now = g_date_time_new_now_local();
    g_mime_message_set_date(message, now);
    g_date_time_unref(now);
    char *id = g_mime_utils_generate_message_id("zephra.local");
    g_mime_message_set_message_id(message, id);
    g_free(id);

    // Both bodies give a multipart/alternative, one body gives a single part, and no body at all
    // gives an empty plain part, so the message has a MIME part in each case.
    GMimeObject *body = nullptr;
    if (!mail.TextBody.isEmpty() && !mail.HTMLBody.isEmpty()) {
        GMimeMultipart *alternative = g_mime_multipart_new_with_subtype("alternative");
        GMimeObject *plain = textPart("plain", mail.TextBody);
        GMimeObject *html = textPart("html", mail.HTMLBody);
        // Readers take the last alternative they can show, so plain text must come before HTML.
        g_mime_multipart_add(alternative, plain);
        g_mime_multipart_add(alternative, html);
        // The multipart holds references of its own; ours are dropped so that the parts go when
        // the message goes. The same holds for the body below.
        g_object_unref(plain);
        g_object_unref(html);
        body = GMIME_OBJECT(alternative);
    } else if (!mail.HTMLBody.isEmpty()) {
        body = textPart("html", mail.HTMLBody);
    } else {
        body = textPart("plain", mail.TextBody);
    }
    g_mime_message_set_mime_part(message, body);
    g_object_unref(body);
    return message;
}

// SMTP wants CRLF line ends, so they are forced here whatever the platform's own are.
QByteArray serialised(GMimeMessage *message)
{
    GMimeFormatOptions *options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    char *text = g_mime_object_to_string(GMIME_OBJECT(message), options);
    g_mime_format_options_free(options);
    QByteArray result(text);
    g_free(text);
    return result;
}

// Called by GMime for each part of a loaded message, with the EmailMessage as data. The last HTML
// part wins, while the first plain text that is not empty stays: plain "A", html "B", plain "C"
// load as text "A" and HTML "B". Other text subtypes count as plain.
void collectTexts(GMimeObject *, GMimeObject *part, gpointer data)
{
    if (!GMIME_IS_TEXT_PART(part))
        return;
    auto *mail = static_cast<EmailMessage *>(data);
    GMimeContentType *type = g_mime_object_get_content_type(part);
    char *text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
    const QString decoded = QString::fromUtf8(text);
    g_free(text);
    if (g_mime_content_type_is_type(type, "text", "html"))
        mail->HTMLBody = decoded;
    else if (mail->TextBody.isEmpty())
        mail->TextBody = decoded;
}

// The serialised message and how many of its bytes curl has already taken; sent never passes the
// size of data.
struct Upload
{
    QByteArray data;
    qsizetype sent = 0;
};

// Hands curl the next piece, at most size * count bytes. With 100000 bytes and room for 65536, the
// calls return 65536, then 34464, then 0, and 0 tells curl that the upload is complete.
size_t readUpload(char *buffer, size_t size, size_t count, void *userData)
{
    auto *upload = static_cast<Upload *>(userData);
    const qsizetype room = qsizetype(size * count);
    const qsizetype chunk = std::min(room, upload->data.size() - upload->sent);
    memcpy(buffer, upload->data.constData() + upload->sent, size_t(chunk));
    upload->sent += chunk;
    return size_t(chunk);
}

} // namespace

cEmail::cEmail() = default;
cEmail::~cEmail() = default;

QByteArray cEmail::MimeText() const
{
    GRef<GMimeMessage> message(composeMessage(m_message));
    return serialised(message.object);
}

// Sends synchronously: the call returns when the transfer has ended or timed out. On false,
// ReturnFailReason says why; on true it is left untouched. SilentMode skips the question about an
// earlier server, so no prompt appears here.
bool cEmail::SendEmail(QString &ReturnFailReason, bool SilentMode)
{
    if (MailServer.trimmed().isEmpty()) {
        ReturnFailReason = QStringLiteral("Mail Server not configured.");
        return false;
    }
    // Sender and recipient are required, but a subject alone is enough content.
    if (m_message.From.trimmed().isEmpty() || m_message.To.trimmed().isEmpty()
        || (m_message.TextBody.isEmpty() && m_message.HTMLBody.isEmpty() && m_message.Subject.isEmpty())) {
        ReturnFailReason = QStringLiteral("Email not configured correctly.");
        return false;
    }
    if (!SilentMode) {
        const QString note = platform::Registry::readText(platform::Hive::User, kNoteKey, kNoteValue);
        // The whole server text is compared, so the same host written with another port does not
        // match. The prompt defaults to its second button, and any answer but Yes ends the send.
        if (note.compare(MailServer, Qt::CaseInsensitive) == 0) {
            const auto answer = platform::Prompter().show(
                QStringLiteral("The last time an email was being sent via the mail server '") + MailServer
                    + QStringLiteral("', it was not successfully sent.\n\nAre you sure you want to try and use this "
                                     "server again?"),
                platform::PromptButtons::YesNo, platform::PromptIcon::Question, QString(), nullptr,
                platform::PromptDefault::Second);
            if (answer != platform::PromptAnswer::Yes) {
                ReturnFailReason = QStringLiteral("User decided not to use the previously failed mail server '")
                                   + MailServer + QStringLiteral("'");
                return false;
            }
        }
    }

    QString host;
    int port = 25;
    if (!SplitHostText(MailServer, 25, host, port)) {
        ReturnFailReason = QStringLiteral("Mail Server not configured.");
        return false;
    }
    GRef<GMimeMessage> message(composeMessage(m_message));
    Upload upload{serialised(message.object)};
    QList<QByteArray> from = mailboxes(message.object, GMIME_ADDRESS_TYPE_FROM);
    const QList<QByteArray> recipients = mailboxes(message.object, GMIME_ADDRESS_TYPE_TO);
    // The check above saw only that the fields hold text; this one makes sure that the text parsed
    // into real mailboxes, without which there is no envelope.
    if (from.isEmpty() || recipients.isEmpty()) {
        ReturnFailReason = QStringLiteral("Email not configured correctly.");
        return false;
    }

    CURL *curl = curl_easy_init();
    if (!curl) {
        ReturnFailReason = QStringLiteral("Email not initialised correctly.");
        return false;
    }
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(host).arg(port).toUtf8();
    // The envelope has room for one sender, so the first From address is used even if the header
    // lists more.
    const QByteArray envelopeFrom = '<' + from.first() + '>';
    curl_slist *rcpt = nullptr;
    for (const QByteArray &to : recipients)
        rcpt = curl_slist_append(rcpt, ('<' + to + '>').constData());
    const QByteArray user = UserName.toUtf8();
    const QByteArray password = Password.toUtf8();
    // At least one second, since curl reads 0 as its own default. A SendTimeout of 30 allows 30
    // seconds to connect and 120 for the whole transfer; 0 gives 1 and 4.
    const long connectTimeout = std::max<long>(1, SendTimeout);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, envelopeFrom.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    // Curl keeps this pointer, the recipient list and the error buffer without copying them, so
    // all three must live until the transfer has ended.
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, connectTimeout * 4);
    // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A server that offers STARTTLS gets it, with its certificate checked.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    // Without a user name no login is set up, and a password alone is ignored.
    if (!UserName.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    // Starts out empty, so that after a failure an empty buffer means curl wrote no detail and its
    // general text for the code is used instead.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

    platform::Registry::writeText(platform::Hive::User, kNoteKey, kNoteValue, MailServer);
    CURLcode code;
    {
        const ScopedCursor busy(Qt::WaitCursor);
        code = curl_easy_perform(curl);
    }
    platform::Registry::deleteValue(platform::Hive::User, kNoteKey, kNoteValue);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        ReturnFailReason = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
        // The reason goes back to the caller, so the password is masked in it. The test for an
        // empty password matters: replacing an empty string would insert the mask throughout the
        // text.
        if (!Password.isEmpty())
            ReturnFailReason.replace(Password, QStringLiteral("****"));
        return false;
    }
    return true;
}

// Replaces the mail's fields with those of a saved message; server and login settings stay. A
// missing or empty file leaves the old message in place, but any later failure leaves an empty
// one.
bool cEmail::LoadFromFile(const QString &Filename)
{
    if (FileFunctions::FileSize(Filename) <= 0)
        return false;
    // Cleared before parsing because collectTexts keeps a plain text that is already there.
    m_message = EmailMessage();
    QFile file(Filename);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QStringDecoder decoder(kFileCharset);
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return false;
    // The text is Internet message format: its bytes are what the parser reads.
    QStringEncoder encoder(kFileCharset);
    QByteArray bytes = encoder.encode(text);
    initialiseGMime();
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.object));
    GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.object, nullptr));
    if (!message.object || !g_mime_message_get_mime_part(message.object))
        return false;
    m_message.From = addressText(message.object, GMIME_ADDRESS_TYPE_FROM);
    m_message.Sender = addressText(message.object, GMIME_ADDRESS_TYPE_SENDER);
    m_message.To = addressText(message.object, GMIME_ADDRESS_TYPE_TO);
    m_message.Subject = QString::fromUtf8(g_mime_message_get_subject(message.object));
    g_mime_message_foreach(message.object, collectTexts, &m_message);
    // Text without a single address or subject header is no message.
    if (m_message.From.isEmpty() && m_message.To.isEmpty() && m_message.Sender.isEmpty() && m_message.Subject.isEmpty()) {
        m_message = EmailMessage();
        return false;
    }
    return true;
}

// Writes a newly composed message, creating the folder if needed and replacing an existing file. A
// short write counts as failure.
bool cEmail::SaveToFile(const QString &Filename) const
{
    const QString folder = FileFunctions::FolderPart(Filename);
    if (!folder.isEmpty() && !FileFunctions::FolderExists(folder) && !FileFunctions::CreateFolder(folder))
        return false;
    QStringEncoder encoder(kFileCharset);
    // fromLatin1 turns each byte into one character, so the encoder sees the MIME text byte by
    // byte; ASCII passes through unchanged.
    const QByteArray bytes = encoder.encode(QString::fromLatin1(MimeText()));
    QFile file(Filename);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}
