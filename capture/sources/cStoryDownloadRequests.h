#pragma once

#include "capture/sources/StoryLogWriter.h"

#include <QString>

#include <functional>

class cSourceAudio;

// The requests a captured story makes of the web downloader: the confirmation call of a NewsML item,
// and one request per image and per linked audio file that the story names. Each goes as a "GET"
// parameter text to the downloader's window; the answer, if any, comes to the window named by the reply
// handle. Nothing here waits for an answer or checks that the downloader runs.
class cStoryDownloadRequests
{
public:
    // tempFolder: the news database's Temp folder, where the downloader writes the files.
    // noteRequest, when given, learns each local file name asked for (the source accepts results only
    // for those).
    cStoryDownloadRequests(const cSourceAudio &audio, const QString &tempFolder, qint32 replyHandle,
                           StoryLogWriter log, std::function<void(const QString &destination, const QString &source)> noteRequest = {});

    void SendConfirmation(const QString &confirmURL) const;
    void RequestImage(qint32 storyReference, const QString &entry) const;
    void RequestAudio(qint32 storyReference, const QString &entry) const;

    // The address of an entry below the audio path: one "/" between them unless either side has it.
    static QString JoinedSourceName(const QString &audioPath, const QString &name);
    QString DestinationName(const QString &extension) const;

private:
    void requestFile(qint32 storyReference, const QString &entry, bool image) const;
    void send(const QString &request, const QString &destination, const QString &source) const;

    const cSourceAudio &m_audio;
    QString m_tempFolder;
    qint32 m_replyHandle;
    StoryLogWriter m_log;
    std::function<void(const QString &destination, const QString &source)> m_noteRequest;
};
