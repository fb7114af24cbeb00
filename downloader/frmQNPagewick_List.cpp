// The request list of the web downloader: receiving, accepting, removing and showing requests.
#include "downloader/frmQNPagewick.h"

#include "common/DebugLog.h"
#include "downloader/DownloadMessages.h"
#include "shared/CopyDataMessage.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>

// Keeps the queue of download requests between their arrival as window messages and the runner's
// timer ticks. An arriving request is parsed, checked for its destination and for duplicates, and
// appended; the download timer is then started unless a request is already running. The runner
// works on the first entry and leaves it in m_downloadList until it has ended, successful or not,
// then calls RemoveFromDownloadList. When the requesting window no longer exists, it calls
// RemoveWindowRequests instead.
void frmQNPagewick::HWndGrab1_CopyDataReceivedEx(const platform::CopyDataRecord &record, qint32 wParam,
                                                 qint32 &result)
{
    Q_UNUSED(result);
    WriteDebugLog(QStringLiteral("Started HWndGrab1_CopyDataReceivedEx"), dbmNormal);
    const QString text = GetCopyDataString(record);
    if (IsDownloadRequest(text)) {
        WriteDebugLog(QStringLiteral("Received GET command from ") + QString::number(wParam) + QStringLiteral(" - ")
                          + RequestTextForLog(text),
                      dbmMax);
        AddToDownloadList(ReadDownloadRequest(text, wParam));
    }
    WriteDebugLog(QStringLiteral("Finished HWndGrab1_CopyDataReceivedEx"), dbmNormal);
}

// Relies on m_folders having been read just before. One bad path refuses the whole request, so an
// FTP item with a good main destination but a linked one outside the folders is not queued at all.
bool frmQNPagewick::isDestinationAllowed(const DownloadItem &item) const
{
    // A deletion writes nothing here; an empty destination is accepted and simply cannot be written.
    if (item.Type.compare(QLatin1String("FTPDELETE"), Qt::CaseInsensitive) == 0)
        return true;
    for (const QString &destination : {item.DestinationFileName, item.LinkedDestinationFileName}) {
        if (!destination.isEmpty() && !m_folders.Contains(destination))
            return false;
    }
    return true;
}

void frmQNPagewick::AddToDownloadList(const DownloadItem &item)
{
    WriteDebugLog(QStringLiteral("Started AddToDownloadList ") + AddressForLog(item.SourceFileName), dbmNormal);
    if (!m_internet) {
        WriteDebugLog(QStringLiteral("Exiting AddToDownloadList as no internet connection"), dbmNormal);
        return;
    }
    if (item.Type.isEmpty() || item.SourceFileName.isEmpty()) {
        WriteDebugLog(QStringLiteral("Exiting AddToDownloadList as no type/source/destination"), dbmNormal);
        return;
    }
    // Read again for every request: a news database made, or a Temp folder created, after the start counts.
    m_folders = DownloadFolders();
    if (!isDestinationAllowed(item)) {
        WriteDebugLog(QStringLiteral("Exiting AddToDownloadList as the destination is outside the download folders - ")
                          + AddressForLog(item.DestinationFileName) + QStringLiteral(" ")
                          + AddressForLog(item.LinkedDestinationFileName),
                      dbmNormal);
        return;
    }
    for (const DownloadItem &pending : std::as_const(m_downloadList)) {
        // Duplicates count only within one type and one window: two windows asking for the same
        // file both stay queued, since each is answered separately.
        if (pending.Type.compare(item.Type, Qt::CaseInsensitive) != 0 || pending.RequesterWindow != item.RequesterWindow)
            continue;
        if (pending.SourceFileName.compare(item.SourceFileName, Qt::CaseInsensitive) == 0) {
            WriteDebugLog(QStringLiteral("Exiting AddToDownloadList already in list"), dbmNormal);
            return;
        }
        // The pending request will fetch this file as its linked one. An empty linked source
        // cannot match, because an empty item source was turned away above.
        if (pending.LinkedSourceFileName.compare(item.SourceFileName, Qt::CaseInsensitive) == 0) {
            WriteDebugLog(QStringLiteral("Exiting AddToDownloadList already in linked list"), dbmNormal);
            return;
        }
    }
    m_downloadList.append(item);
    // A placeholder until UpdateQueuedList writes the real text. Starting a running QTimer
    // restarts its interval, so a burst of requests does not rebuild the text each time.
    txtQueued->setPlainText(QStringLiteral("Updating..."));
    tmrUpdateList->start();
    showRemaining();
    // While a request runs the timer stays off; finishRequest starts it again if entries are left.
    if (!m_running) {
        tmrDownloadFiles->stop();
        tmrDownloadFiles->start();
    }
    WriteDebugLog(QStringLiteral("Finished AddToDownloadList"), dbmNormal);
}

// Removes the first exact match only. A RequesterWindow of 0 in the item matches an entry from any
// window.
void frmQNPagewick::RemoveFromDownloadList(const DownloadItem &item)
{
    WriteDebugLog(QStringLiteral("Start frmQNPagewick:RemoveFromDownloadList ") + AddressForLog(item.SourceFileName),
                  dbmMax);
    if (!m_internet) {
        WriteDebugLog(QStringLiteral("Exit frmQNPagewick:RemoveFromDownloadList - No internet handle"), dbmMax);
        return;
    }
    for (qsizetype index = 0; index < m_downloadList.size(); ++index) {
        const DownloadItem &pending = m_downloadList.at(index);
        if (pending.SourceFileName != item.SourceFileName || pending.DestinationFileName != item.DestinationFileName
            || (item.RequesterWindow != 0 && pending.RequesterWindow != item.RequesterWindow))
            continue;
        WriteDebugLog(QStringLiteral("Removing file ") + AddressForLog(item.SourceFileName)
                          + QStringLiteral(" from download request list"),
                      dbmMax);
        // The reference pending is invalid from here on, so the loop is left by returning.
        m_downloadList.removeAt(index);
        UpdateQueuedList();
        showRemaining();
        WriteDebugLog(QStringLiteral("Finish frmQNPagewick:RemoveFromDownloadList"), dbmMax);
        return;
    }
}

void frmQNPagewick::RemoveWindowRequests(qint32 window)
{
    // The index moves on only past a kept entry, since removal shifts the next one into its place.
    // With windows 7, 9, 7 and window 7 gone, index 0 is tested twice, then index 1, leaving 9.
    for (qsizetype index = 0; index < m_downloadList.size();) {
        const DownloadItem &pending = m_downloadList.at(index);
        if (pending.RequesterWindow != window) {
            ++index;
            continue;
        }
        // Only a file inside the download folders is ever removed.
        if (m_folders.Contains(pending.DestinationFileName) && QFileInfo::exists(pending.DestinationFileName))
            QFile::remove(pending.DestinationFileName);
        m_downloadList.removeAt(index);
    }
    UpdateQueuedList();
    showRemaining();
}

// The count includes the request being run, and an empty list clears the status.
void frmQNPagewick::showRemaining()
{
    setStatus(m_downloadList.isEmpty() ? QString()
                                       : QString::number(m_downloadList.size()) + QStringLiteral(" remaining"));
}

void frmQNPagewick::UpdateQueuedList()
{
    WriteDebugLog(QStringLiteral("Start frmQNPagewick:UpdateQueuedList"), dbmMax);
    // The text is about to be current, so a pending delayed update is no longer needed.
    tmrUpdateList->stop();
    QString text;
    for (const DownloadItem &pending : std::as_const(m_downloadList))
        text += PendingLine(pending) + QLatin1Char('\n');
    txtQueued->setPlainText(text);
    txtQueued->moveCursor(QTextCursor::Start);
    WriteDebugLog(QStringLiteral("Finish frmQNPagewick:UpdateQueuedList"), dbmMax);
}
