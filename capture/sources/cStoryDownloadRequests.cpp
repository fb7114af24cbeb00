#include "capture/sources/cStoryDownloadRequests.h"

#include "capture/config/cSourceAudio.h"
#include "capture/frame/DownloadNames.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "shared/CopyDataMessage.h"
#include "shared/DownloaderCaption.h"


namespace {


QString pair(const QString &message, const char *key, const QString &value)
{
    return GeneralFunctions::AddParameter(message, QLatin1String(key), value);
}

} // namespace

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
    if (m_noteRequest)
        m_noteRequest(destination, source);
    SendCopyDataString(0, kDownloaderCaption, request, m_replyHandle);
}

void cStoryDownloadRequests::SendConfirmation(const QString &confirmURL) const
{
    QString request = QStringLiteral("GET");
    request = pair(request, "Reference", QStringLiteral("NEWSMLCONFIRM"));
    request = pair(request, "Type", QStringLiteral("HTTP"));
    request = pair(request, "SourceFileName", confirmURL);
    const QString destination = DestinationName(QString());
    request = pair(request, "DestinationFileName", destination);
    send(request, destination, confirmURL);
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
    const QString extension = safeDownloadExtension(name);
    const QString destination = DestinationName(extension);
    if (image)
        name.replace(QStringLiteral("GetAudio.aspx"), QStringLiteral("GetAttachment.aspx"), Qt::CaseSensitive);

    const bool ftp = m_audio.AudioPath.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive);
    const bool web = m_audio.AudioPath.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
                     || m_audio.AudioPath.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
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

    // Built twice, so the logged form never held the password.
    const auto build = [&](bool withPassword) {
        QString request = QStringLiteral("GET");
        request = pair(request, "Reference", reference);
        request = pair(request, "Type", ftp ? QStringLiteral("FTP") : QStringLiteral("HTTP"));
        request = pair(request, "StoryReference", QString::number(storyReference));
        request = pair(request, "SourceFileName", source);
        request = pair(request, "DestinationFileName", destination);
        if (ftp) {
            request = pair(request, "Username", m_audio.FTPUsername);
            if (withPassword)
                request = pair(request, "Password", m_audio.FTPPassword);
            request = pair(request, "PassiveMode", m_audio.FTPPassiveMode ? QStringLiteral("1") : QStringLiteral("0"));
        }
        return request;
    };
    if (m_log)
        m_log(logText + build(false), dbmNormal, qnNone);
    send(build(true), destination, source);
}
