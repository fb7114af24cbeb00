/*
 * Turns the audio path and file entries of a story into requests for a separate downloader, sent
 * as copy-data messages to its window. A request gets a local destination name first, is reported
 * to the noteRequest callback next, and only then leaves through send. Images and audio share
 * requestFile, which picks FTP or web by the scheme of the audio path; the confirmation call takes
 * its own full address and bypasses that choice.
 */
#include "capture/sources/cStoryDownloadRequests.h"

#include "capture/config/cSourceAudio.h"
#include "capture/frame/DownloadNames.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "shared/CopyDataMessage.h"
#include "shared/DownloadMessage.h"
#include "shared/DownloaderCaption.h"


// The audio settings are held by reference and must outlive this object; the folder and both
// callbacks are its own. Either callback may be empty, so each is tested before it is called.
cStoryDownloadRequests::cStoryDownloadRequests(const cSourceAudio &audio, const QString &tempFolder,
                                               qint32 replyHandle, StoryLogWriter log,
                                               std::function<void(const QString &destination, const QString &source)> noteRequest)
    : m_audio(audio), m_tempFolder(tempFolder), m_replyHandle(replyHandle), m_log(std::move(log)),
      m_noteRequest(std::move(noteRequest))
{
}

QString cStoryDownloadRequests::JoinedSourceName(const QString &audioPath, const QString &name)
{
    if (!audioPath.endsWith('/') && !name.startsWith('/'))
        return audioPath + '/' + name;
    return audioPath + name;
}

QString cStoryDownloadRequests::DestinationName(const QString &extension) const
{
    return localDownloadName(m_tempFolder, extension);
}

void cStoryDownloadRequests::send(const QString &request, const QString &destination, const QString &source) const
{
    // Noted before the message goes out, so that the destination is known by the time an answer
    // can arrive.
    if (m_noteRequest)
        m_noteRequest(destination, source);
    SendCopyDataString(0, kDownloaderCaption, request, m_replyHandle);
}

void cStoryDownloadRequests::SendConfirmation(const QString &confirmURL) const
{
    DownloadMessage message;
    message.Reference = QStringLiteral("NEWSMLCONFIRM");
    message.Type = QStringLiteral("HTTP");
    message.SourceFileName = confirmURL;
    // No extension is asked for, because the confirmation is a call to an address and not a media
    // file.
    message.DestinationFileName = DestinationName(QString());
    using Pair = DownloadMessage::Pair;
    // Neither a story reference nor a login is listed here, so the request carries none.
    const QString request =
        message.RequestText({Pair::Reference, Pair::Type, Pair::SourceFileName, Pair::DestinationFileName});
    send(request, message.DestinationFileName, confirmURL);
}

void cStoryDownloadRequests::RequestImage(qint32 storyReference, const QString &entry) const
{
    requestFile(storyReference, entry, true);
}

void cStoryDownloadRequests::RequestAudio(qint32 storyReference, const QString &entry) const
{
    requestFile(storyReference, entry, false);
}

void cStoryDownloadRequests::requestFile(qint32 storyReference, const QString &entry, bool image) const
{
    QString name = m_audio.ModAudioFileFilename.ProcessField(entry);
    // Taken before the page name is swapped below, so the local file name follows the entry as the
    // source's rule left it.
    const QString extension = safeDownloadExtension(name);
    const QString destination = DestinationName(extension);
    // An image entry "GetAudio.aspx?id=7" is fetched as "GetAttachment.aspx?id=7"; a name without
    // that exact spelling is unchanged.
    if (image)
        name.replace(QStringLiteral("GetAudio.aspx"), QStringLiteral("GetAttachment.aspx"), Qt::CaseSensitive);

    const bool ftp = m_audio.AudioPath.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive);
    const bool web = m_audio.AudioPath.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
                     || m_audio.AudioPath.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
    // With a path of another kind, such as a local folder or an empty text, nothing is noted,
    // logged or sent.
    if ((!ftp && !web) || destination.isEmpty())
        return;
    const QString source = JoinedSourceName(m_audio.AudioPath, name);
    QString reference;
    QString logText;
    if (ftp) {
        reference = image ? QStringLiteral("FTPATTACH") : QStringLiteral("FTPAUDIO");
        logText = image ? QStringLiteral("Requesting image file via FTP from Pagewick ")
                        : QStringLiteral("Requesting audio file via FTP from Pagewick ");
    } else {
        reference = image ? QStringLiteral("WEBATTACH") : QStringLiteral("WEBAUDIO");
        logText = image ? QStringLiteral("Requesting image file via HTTP from Pagewick ")
                        : QStringLiteral("Requesting audio file via HTTP from Pagewick ");
    }

    DownloadMessage message;
    message.Reference = reference;
    message.Type = ftp ? QStringLiteral("FTP") : QStringLiteral("HTTP");
    message.StoryReference = storyReference;
    message.SourceFileName = source;
    message.DestinationFileName = destination;
    message.Username = m_audio.FTPUsername;
    message.Password = m_audio.FTPPassword;
    message.PassiveMode = m_audio.FTPPassiveMode;
    using Pair = DownloadMessage::Pair;
    QList<Pair> pairs{Pair::Reference, Pair::Type, Pair::StoryReference, Pair::SourceFileName, Pair::DestinationFileName};
    // The login was set on the message for both kinds, but enters the text only for FTP, where
    // these pairs are listed.
    if (ftp)
        pairs.append({Pair::Username, Pair::Password, Pair::PassiveMode});
    // The logged form never held the password.
    if (m_log)
        m_log(logText + message.RequestText(pairs, false), dbmNormal, qnNone);
    send(message.RequestText(pairs), destination, source);
}
