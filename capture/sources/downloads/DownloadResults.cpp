// A source's download results: every file the web downloader fetched for this source is taken
// in by its Reference (an index, a story, audio, an attachment), recorded as processed, cleaned up and,
// when the source asks for it, deleted from its FTP server.
#include "capture/config/cSourceConfig.h"
#include "capture/frame/DownloadNames.h"
#include "capture/sources/FiledStoryLookup.h"
#include "capture/sources/cStoryProcessor.h"
#include "capture/sources/SourceSetAside.h"
#include "capture/sources/StoryFileContent.h"
#include "capture/sources/downloads/DownloadResults.h"
#include "capture/sources/iSourceContext.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/ParameterText.h"
#include "common/TextFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/category/CategoryItem.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "shared/CopyDataMessage.h"
#include "shared/DownloadMessage.h"
#include "shared/DownloaderCaption.h"
#include "shared/cFTP.h"

#include <QDateTime>
#include <QFile>

#include <cmath>
#include <exception>
#include <limits>

namespace {

// A step of a result's handling that fails (an object it calls gives up with an error) counts as not
// done; the handling goes on with the next step, so the local copy is still cleaned up.
template<typename Step, typename Result>
Result guarded(Step step, Result failed)
{
    try {
        return step();
    } catch (const std::exception &) {
        return failed;
    } catch (...) {
        return failed;
    }
}

bool removeLocal(const QString &path)
{
    return !path.isEmpty() && QFile::remove(path);
}

// The time of a remote file from its two signed halves ("high$low", 100 ns since 1601 UTC); invalid
// for "0$0" or anything else.
QDateTime remoteWriteTime(const QString &text)
{
    const QStringList halves = text.split(QLatin1Char('$'));
    bool highRead = false;
    bool lowRead = false;
    const qint64 high = halves.value(0).toLongLong(&highRead);
    const qint64 low = halves.value(1).toLongLong(&lowRead);
    if (halves.size() != 2 || !highRead || !lowRead)
        return {};
    const qint64 fileTime = qint64((quint64(quint32(high)) << 32) | quint32(low));
    constexpr qint64 kMsecsFrom1601To1970 = 11644473600000LL;
    if (fileTime <= 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(fileTime / 10000 - kMsecsFrom1601To1970, Qt::UTC);
}

} // namespace

DownloadResults::DownloadResults(iSourceContext &source, iDownloadChecks &checks, SourceSetAside &setAside)
    : m_source(source)
    , m_checks(checks)
    , m_setAside(setAside)
{
}

void DownloadResults::log(const QString &text, qint32 level, qint32 indent) const
{
    m_source.WriteSourceLog(text, level, indent);
}

void DownloadResults::Receive(const platform::CopyDataRecord &record)
{
    // The record lives only while this runs: its text is read first.
    HandleDownloadResult(ReadCopyDataString(record));
}

QString DownloadResults::RemoteProcessedKey(const QString &name, const QString &timeText)
{
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    const QString path = slash < 0 ? name : name.mid(slash);
    return timeText.isEmpty() ? path : timeText + QLatin1Char(':') + path;
}

bool DownloadResults::resultNamesRequestedFiles(const QString &message) const
{
    const QString folder = m_source.DownloadTempFolder();
    const DownloadMessage result = DownloadMessage::Read(message);
    return m_requested.Contains(result.DestinationFileName, result.SourceFileName, folder)
           && (result.LinkedDestinationFileName.isEmpty()
               || m_requested.Contains(result.LinkedDestinationFileName, result.LinkedSourceFileName, folder));
}

void DownloadResults::addAudioRow(const QString &SourceFileName, qint32 StoryReference, qint32 cart)
{
    const QString fileName = FileFunctions::FileNamePart(SourceFileName);
    QString title = fileName;
    QString category;
    cNewsDB *database = m_source.NewsDatabase();
    if (StoryReference != 0 && database) {
        if (const auto story = database->GetStoryDisplay(StoryReference)) {
            title = QStringLiteral("Added ") + fileName + QStringLiteral(" to '") + story->Title() + QLatin1Char('\'');
            const auto tree = database->StoryCategories();
            if (const platform::CategoryItem *node = tree ? tree->FindItem(story->Category()) : nullptr)
                category = node->Description();
        }
    }
    m_source.AddRecentItem(nitAudio, 0, QDateTime::currentDateTime(), title, QString::number(cart), category);
    if (database)
        database->AppendToLog(QStringLiteral("Saved Audio  ") + title + QStringLiteral(" to Cart") + QString::number(cart));
}

DownloadResults::DownloadResult DownloadResults::readDownloadResult(const QString &message)
{
    const DownloadMessage read = DownloadMessage::Read(message);
    DownloadResult result;
    result.reference = read.Reference.toUpper();
    result.storyReference = read.StoryReference;
    result.sourceFileName = read.SourceFileName;
    result.destinationFileName = read.DestinationFileName;
    result.sourceFileSize = read.SourceFileSize;
    result.sourceWriteTime = read.SourceFileLastWriteTime;
    result.linkedSourceFileName = read.LinkedSourceFileName;
    result.linkedDestinationFileName = read.LinkedDestinationFileName;
    result.linkedWriteTime = read.LinkedSourceFileLastWriteTime;
    return result;
}

void DownloadResults::HandleDownloadResult(const QString &message)
{
    log(QStringLiteral("Starting uHWndGrab1_CopyDataReceivedEx"), dbmNormal, qnIndent);
    log(QStringLiteral("String: ") + message, dbmNormal);
    const DownloadResult result = readDownloadResult(message);
    WriteDebugLog(QStringLiteral("Recieved ") + QString::number(result.sourceFileSize) + QLatin1Char(':')
                      + result.sourceFileName,
                  dbmNormal, qnNone);
    log(takeDownloadResult(result, message), dbmNormal, qnOutdent);
}

QString DownloadResults::takeDownloadResult(const DownloadResult &result, const QString &message)
{
    const QString finished = QStringLiteral("Finished uHWndGrab1_CopyDataReceivedEx");
    static const QStringList kinds = {"WEBINDEX", "WEBSTORY", "WEBAUDIO", "WEBATTACH",
                                      "FTPATTACH", "FTPSTORY", "FTPAUDIO", "NEWSMLCONFIRM"};
    const QString &reference = result.reference;
    if (!kinds.contains(reference) || !m_source.SourceConfig())
        return finished;
    if (reference == QLatin1String("WEBINDEX") && result.destinationFileName.isEmpty())
        return finished;
    // Only an answer to a request of this source names files it may read, import or delete.
    if (!resultNamesRequestedFiles(message))
        return QStringLiteral("Exit as the result names a file this source did not ask for");
    m_requested.Forget(result.destinationFileName);
    m_requested.Forget(result.linkedDestinationFileName);

    if (reference == QLatin1String("WEBINDEX")) {
        m_checks.IndexDownloaded(result.destinationFileName);
        return finished;
    }
    if (reference == QLatin1String("NEWSMLCONFIRM")) {
        removeLocal(result.destinationFileName);
        return finished;
    }
    m_source.StampChecks(true);
    if (FileFunctions::FileSize(result.destinationFileName) <= 0) {
        removeLocal(result.destinationFileName);
        removeLocal(result.linkedDestinationFileName);
        return QStringLiteral("Exit as destination file is empty");
    }
    if (reference == QLatin1String("WEBSTORY") || reference == QLatin1String("FTPSTORY"))
        fileDownloadedStory(result);
    else if (reference == QLatin1String("WEBAUDIO") || reference == QLatin1String("FTPAUDIO"))
        fileDownloadedAudio(result);
    else if (reference == QLatin1String("WEBATTACH") || reference == QLatin1String("FTPATTACH"))
        attachDownloadedFile(result);
    return finished;
}

void DownloadResults::fileDownloadedStory(const DownloadResult &result)
{
    // Files taken in (or refused for good) and so removed from the server when the source asks for it.
    QStringList remoteDone;
    takeDownloadedStory(result, m_source.ReadStoryFile(result.destinationFileName), remoteDone);
    removeLocal(result.linkedDestinationFileName);
    removeLocal(result.destinationFileName);
    if (result.reference == QLatin1String("FTPSTORY") && m_source.SourceConfig()->TextConfiguration().DeleteAfterImport) {
        for (const QString &name : remoteDone)
            m_checks.DeleteFTPSourceFile(name);
    }
}

QString DownloadResults::downloadedStoryKey(const DownloadResult &result)
{
    return result.reference == QLatin1String("FTPSTORY")
               ? RemoteProcessedKey(result.sourceFileName, result.sourceWriteTime)
               : result.sourceFileName;
}

void DownloadResults::takeDownloadedStory(const DownloadResult &result, const StoryFile &file, QStringList &remoteDone)
{
    const bool ftp = result.reference == QLatin1String("FTPSTORY");
    // Filed already when the program stopped between the story's save and the note of its key: only
    // noted now. A database that cannot be asked files nothing; the file is asked for again.
    cNewsDB *database = m_source.NewsDatabase();
    const FiledStory earlier =
        database ? LookUpFiledStory(*database, m_source.SourceConfig()->SourceDBReference, result.sourceFileName,
                                    ftp ? remoteWriteTime(result.sourceWriteTime) : QDateTime())
                 : FiledStory::Unknown;
    if (earlier == FiledStory::Filed) {
        log(QStringLiteral("Story filed before, now noted as processed: ") + result.sourceFileName,
                       dbmNormal);
        noteDownloadedStory(result, remoteDone);
        return;
    }
    if (!file.read)
        return;
    if (!file.notText.isEmpty()) {
        refuseDownloadedStory(result, file.notText, QString(), remoteDone);
        return;
    }
    if (earlier == FiledStory::Unknown)
        return;
    std::shared_ptr<cNewsStory> story;
    const StoryOutcome outcome = guarded(
        [&] { return m_source.ProcessStory(story, file.text, result.sourceFileName, result.destinationFileName); },
        StoryOutcome());
    if (outcome) {
        if (ftp && !result.linkedDestinationFileName.isEmpty())
            fileLinkedAudio(result, *story, remoteDone);
        m_source.AddRecentStory(story.get());
        noteDownloadedStory(result, remoteDone);
    } else if (outcome.withdrawn) {
        // Its agency withdrew the item: done with as a filed one is, with nothing filed.
        log(outcome.reason + QStringLiteral(", nothing filed: ") + result.sourceFileName, dbmNormal);
        noteDownloadedStory(result, remoteDone);
    } else if (cStoryProcessor::isTooShort(m_source.SourceConfig()->TextConfiguration(), file.text)) {
        refuseDownloadedStory(result, QString(), outcome.textRefusal(), remoteDone);
    } else if (ftp && !outcome.textRefusal().isEmpty()) {
        // A file that made no story stays on the server (it may yet be whole at the next check); one
        // that fails the same way at three checks running is set aside and no longer fetched.
        m_setAside.Failing(downloadedStoryKey(result), result.sourceFileName, QString(), m_checks.FtpStoryScans(),
                           outcome.textRefusal());
    }
}

void DownloadResults::noteDownloadedStory(const DownloadResult &result, QStringList &remoteDone)
{
    m_source.SourceConfig()->TextConfiguration().AddStoryToProcessedList(downloadedStoryKey(result));
    remoteDone << result.sourceFileName;
}

void DownloadResults::fileLinkedAudio(const DownloadResult &result, cNewsStory &story, QStringList &remoteDone)
{
    cNewsDB *database = m_source.NewsDatabase();
    const qint32 cart = guarded(
        [&] {
            // A story the database refuses gets no cart yet: its audio is asked for again at the next check.
            if (database && !database->SaveStory(&story, true))
                return qint32(0);
            return m_source.ProcessAudio(result.linkedDestinationFileName, result.linkedSourceFileName, true, story.Reference());
        },
        qint32(0));
    const QString key = RemoteProcessedKey(result.linkedSourceFileName, result.linkedWriteTime);
    if (cart > 0) {
        PlaySysAudio *playout = database ? database->PlayoutSysAudio() : nullptr;
        if (const auto item = playout ? playout->GetMediaItem(QString::number(cart), PlaySysAudio::lkRead, false)
                                      : nullptr)
            story.HDItems()->Add(item, 1, 0, QString(), 0, true);
        m_source.SourceConfig()->AudioConfiguration().AddAudioToProcessedList(key);
        remoteDone << result.linkedSourceFileName;
    } else {
        // Asked for again at the next check, until it is in a cart or set aside.
        if (!m_setAside.Failing(key, result.linkedSourceFileName, QString(), m_checks.FtpStoryScans(), SourceSetAside::LinkedAudioFailure()))
            m_setAside.RetryLinkedAudio(key, story.Reference());
    }
}

void DownloadResults::refuseDownloadedStory(const DownloadResult &result, const QString &notText,
                                            const QString &refusal, QStringList &remoteDone)
{
    // Refused for good, so the file stays on the server: a file that is not text is set aside now,
    // a short one after three checks running. Its audio is news all the same: it leaves the server
    // only once it is in a cart.
    const bool ftp = result.reference == QLatin1String("FTPSTORY");
    if (ftp && !result.linkedDestinationFileName.isEmpty()) {
        const qint32 cart = guarded(
            [&] { return m_source.ProcessAudio(result.linkedDestinationFileName, result.linkedSourceFileName, true, 0); },
            qint32(0));
        if (cart > 0) {
            m_source.SourceConfig()->AudioConfiguration().AddAudioToProcessedList(
                RemoteProcessedKey(result.linkedSourceFileName, result.linkedWriteTime));
            remoteDone << result.linkedSourceFileName;
        }
    }
    const QString storyKey = downloadedStoryKey(result);
    if (!notText.isEmpty())
        m_setAside.NotText(storyKey, result.sourceFileName, notText, QString());
    else if (ftp)
        m_setAside.Failing(storyKey, result.sourceFileName, QString(), m_checks.FtpStoryScans(), refusal);
}

void DownloadResults::fileDownloadedAudio(const DownloadResult &result)
{
    const bool ftp = result.reference == QLatin1String("FTPAUDIO");
    const qint32 cart = guarded(
        [&] { return m_source.ProcessAudio(result.destinationFileName, result.sourceFileName, true, result.storyReference); },
        qint32(0));
    const QString key = RemoteProcessedKey(result.sourceFileName, result.sourceWriteTime);
    if (cart > 0) {
        addAudioRow(result.sourceFileName, result.storyReference, cart);
        m_source.SourceConfig()->AudioConfiguration().AddAudioToProcessedList(key);
        m_setAside.List().forget(key);
        m_setAside.ForgetLinkedAudio(key);
    } else if (ftp && m_setAside.LinkedAudioRetries().contains(key)) {
        // The linked audio of a filed story, asked for again: set aside after three checks running.
        if (m_setAside.Failing(key, result.sourceFileName, QString(), m_checks.FtpStoryScans(), SourceSetAside::LinkedAudioFailure()))
            m_setAside.ForgetLinkedAudio(key);
    }
    removeLocal(result.destinationFileName);
    if (ftp && m_source.SourceConfig()->TextConfiguration().DeleteAfterImport && cart > 0)
        m_checks.DeleteFTPSourceFile(result.sourceFileName);
}

void DownloadResults::attachDownloadedFile(const DownloadResult &result)
{
    const qint32 attached = guarded(
        [&] { return ProcessAttachment(result.destinationFileName, result.sourceFileName, true, result.storyReference); },
        qint32(0));
    removeLocal(result.destinationFileName);
    if (result.reference == QLatin1String("FTPATTACH") && m_source.SourceConfig()->TextConfiguration().DeleteAfterImport
        && attached > 0)
        m_checks.DeleteFTPSourceFile(result.sourceFileName);
}

qint32 DownloadResults::ProcessAttachment(const QString &FileName, const QString &DisplayName, const bool &LinkToStory,
                                        const qint32 &StoryReference)
{
    Q_UNUSED(DisplayName);
    cNewsDB *database = m_source.NewsDatabase();
    if (!database)
        return 0;
    WriteDebugLog(QStringLiteral("Start ProcessAttachment (") + FileName + QLatin1Char(')'), dbmNormal, qnIndent);
    if (FileFunctions::FileSize(FileName) <= 0) {
        WriteDebugLog(QStringLiteral("Finish ProcessAttachment - file not found or empty"), dbmNormal, qnOutdent);
        return 0;
    }
    qint32 attachedTo = 0;
    if (LinkToStory && StoryReference > 0) {
        if (const auto story = database->GetStory(StoryReference)) {
            QString attachmentName;
            if (database->AddAttachmentToStory(story.get(), FileName, attachmentName))
                attachedTo = StoryReference;
        }
    }
    WriteDebugLog(QStringLiteral("Deleting attachment file ") + FileName, dbmNormal);
    QFile file(FileName);
    if (!file.remove())
        WriteDebugLog(QStringLiteral("Error deleting attachment file ") + FileName + QStringLiteral(" (") + file.errorString()
                          + QLatin1Char(')'),
                      dbmNormal);
    WriteDebugLog(QStringLiteral("Finish ProcessAttachment"), dbmNormal, qnOutdent);
    return attachedTo;
}

QString DownloadResults::DownloadDestinationFor(const QString &address) const
{
    const QString folder = m_source.DownloadTempFolder();
    return folder.isEmpty() ? QString()
                            : localDownloadName(folder, safeDownloadExtension(address));
}

void DownloadResults::SendDownloadRequest(const QString &request, const QString &destination, const QString &source)
{
    NoteDownloadRequest(destination, source);
    SendCopyDataString(0, kDownloaderCaption, request, m_source.ReplyHandle());
}
