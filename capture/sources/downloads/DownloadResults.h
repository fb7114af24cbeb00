#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "capture/sources/DownloadRequestBook.h"

class cNewsStory;
class iSourceContext;
class SourceSetAside;
struct StoryFile;
namespace platform {
struct CopyDataRecord;
}

// What the download results need of the source's other checks: the downloaded index to be read, the FTP
// check count a failure counts at, and the deletion of a remote file taken in.
class iDownloadChecks
{
public:
    virtual ~iDownloadChecks() = default;
    virtual void IndexDownloaded(const QString &indexFile) = 0;
    virtual qint64 FtpStoryScans() const = 0;
    virtual void DeleteFTPSourceFile(const QString &FileName) = 0;
};

// What a source asks of the web downloader and what it fetched: every answer is taken in by its Reference (an index, a
// story, audio, an attachment), recorded as processed, cleaned up and, when the source asks for it,
// deleted from its FTP server. Only an answer to a request the source noted names files it may touch.
class DownloadResults
{
public:
    DownloadResults(iSourceContext &source, iDownloadChecks &checks, SourceSetAside &setAside);

    // The downloader's message to the source's receiver; the record lives only while this runs.
    void Receive(const platform::CopyDataRecord &record);
    // One answer of the web downloader, by its Reference.
    void HandleDownloadResult(const QString &message);
    // A local file the source asked the web downloader to write from source.
    void NoteDownloadRequest(const QString &destination, const QString &source) { m_requested.Note(destination, source); }
    const DownloadRequestBook &RequestedDownloads() const { return m_requested; }
    // A local name in the source's Temp folder for a download of address ("" while no database is open).
    QString DownloadDestinationFor(const QString &address) const;
    // Sends a request to the web downloader, noted so that only its answer is acted on.
    void SendDownloadRequest(const QString &request, const QString &destination, const QString &source);
    // Attaches a downloaded file to the story and deletes the local copy; the story's reference when the
    // file was attached, 0 otherwise.
    qint32 ProcessAttachment(const QString &FileName, const QString &DisplayName, const bool &LinkToStory,
                             const qint32 &StoryReference);
    // The processed-list key of a remote name: its part from the first "/" on, after the time text and ":".
    static QString RemoteProcessedKey(const QString &name, const QString &timeText);

private:
    // One answer of the web downloader, its fields read once.
    struct DownloadResult
    {
        QString reference;   // upper case: "WEBSTORY", "FTPAUDIO", ...
        qint32 storyReference = 0;
        QString sourceFileName;
        QString destinationFileName;
        qint32 sourceFileSize = 0;
        QString sourceWriteTime;
        QString linkedSourceFileName;
        QString linkedDestinationFileName;
        QString linkedWriteTime;
    };
    static DownloadResult readDownloadResult(const QString &message);
    bool resultNamesRequestedFiles(const QString &message) const;
    // Takes in a result by its Reference; the line that closes the result's log: how the handling ended.
    QString takeDownloadResult(const DownloadResult &result, const QString &message);
    // A downloaded story file: filed, noted as filed before, refused or left to be asked for again; its
    // local copies removed, and what is done with deleted from the FTP server when the source asks for it.
    void fileDownloadedStory(const DownloadResult &result);
    // remoteDone gets the remote files that may leave the server.
    void takeDownloadedStory(const DownloadResult &result, const StoryFile &file, QStringList &remoteDone);
    void noteDownloadedStory(const DownloadResult &result, QStringList &remoteDone);
    static QString downloadedStoryKey(const DownloadResult &result);
    // The linked audio of a story just filed, into a cart and onto the story; remoteDone gets what may
    // leave the server.
    void fileLinkedAudio(const DownloadResult &result, cNewsStory &story, QStringList &remoteDone);
    void refuseDownloadedStory(const DownloadResult &result, const QString &notText, const QString &refusal,
                               QStringList &remoteDone);
    void fileDownloadedAudio(const DownloadResult &result);
    void attachDownloadedFile(const DownloadResult &result);
    void addAudioRow(const QString &SourceFileName, qint32 StoryReference, qint32 cart);
    void log(const QString &text, qint32 level = 5, qint32 indent = 0) const;

    iSourceContext &m_source;
    iDownloadChecks &m_checks;
    SourceSetAside &m_setAside;
    DownloadRequestBook m_requested;
};
