// A source's polling timers: the story timer checks the index file, story folder or mailbox of
// the source on its interval, the audio timer its audio folder; the Tags of the two timers form one
// running marker, so a story check and an audio scan of one source never overlap.
#include "capture/config/cSourceConfig.h"
#include "capture/sources/ProcessingStep.h"
#include "capture/sources/cSourceRunner.h"
#include "capture/sources/mail/SourceMailbox.h"
#include "common/DebugLog.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>

namespace {

// How soon a remote folder is listed again when its listing showed a file for the first time: a second
// listing that agrees on its size and time lets it be fetched, and a new source's first stories are not
// kept waiting a whole check interval.
constexpr qint32 kRemoteRelistSeconds = 5;

double stampNow()
{
    return double(QDateTime::currentSecsSinceEpoch());
}

bool waitedLongEnough(double stamp, qint32 interval)
{
    return stamp == 0 || stampNow() - stamp >= interval;
}

} // namespace

void cSourceRunner::setRunning(bool running)
{
    const QString marker = running ? QStringLiteral("1") : QStringLiteral("0");
    tmrCheckStoryIndex.setProperty("Tag", marker);
    tmrScanAudioFiles.setProperty("Tag", marker);
}

void cSourceRunner::tmrCheckStoryIndex_Timer()
{
    if (ProgramClosing() || !clsSourceConfig || m_closed)
        return;
    tmrCheckStoryIndex.setInterval(m_tickMs);
    // Read afresh at each step: new settings may replace the configuration between two steps.
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    if (!waitedLongEnough(tLastStoryCheck, text.StoryCheckInterval))
        return;
    WriteSourceLog(QStringLiteral("Starting CheckStoryIndex_Timer"), dbmMax, qnIndent);
    if (tmrCheckStoryIndex.property("Tag").toString().toInt() != 0) {
        WriteSourceLog(QStringLiteral("Finished - already running"), dbmMax, qnOutdent);
        return;
    }
    setRunning(true);
    const ProcessingStep busy(*this);
    if (startStoryCheck(text))
        finishStoryCheck();
}

bool cSourceRunner::startStoryCheck(const cSourceText &text)
{
    switch (text.SourceType) {
    case 1:
        if (SourceIndex::IsWebAddress(text.StoryIndexFilename)) {
            WriteSourceLog(QStringLiteral("Downloading Story Index File"), dbmMax);
            m_index.DownloadStoryIndexFile();
            return true;
        }
        WriteSourceLog(QStringLiteral("Process Local Index File"), dbmMax);
        return m_index.CheckLocalIndex(text.StoryIndexFilename);
    case 2:
        return m_folders.CheckStoryFolder() && !ProgramClosing();
    case 3:
        if (m_mailbox->Busy())
            return true;
        WriteSourceLog(QStringLiteral("Checking Email Server ") + text.EMailServer, dbmMax);
        return m_mailbox->CheckForStoryCheck(m_steps.generation());
    default:
        return true;
    }
}

void cSourceRunner::mailCheckOver(quint64 generation)
{
    // A story check ended by a close or new settings is over already.
    if (generation != m_steps.generation() || m_closed || ProgramClosing() || !clsSourceConfig)
        return;
    finishStoryCheck();
}

void cSourceRunner::StampChecks(bool audioToo)
{
    tLastStoryCheck = double(QDateTime::currentSecsSinceEpoch());
    if (audioToo)
        tLastAudioCheck = tLastStoryCheck;
}

void cSourceRunner::finishStoryCheck()
{
    tLastStoryCheck = stampNow();
    if (m_folders.TakeStoryRelist() && clsSourceConfig)
        tLastStoryCheck -= std::max(0, clsSourceConfig->TextConfiguration().StoryCheckInterval - kRemoteRelistSeconds);
    setRunning(false);
    if (clsSourceConfig && clsSourceConfig->AudioConfiguration().SourceType == 2
        && clsSourceConfig->TextConfiguration().SourceType == 2)
        tmrScanAudioFiles_Timer();
    WriteSourceLog(QStringLiteral("Finished CheckStoryIndex_Timer"), dbmMax, qnOutdent);
}

void cSourceRunner::stopSteps()
{
    m_steps.stop();
    m_wire.Spool().Stop();
    if (m_folders.Pending() || m_index.Scanning()) {
        WriteSourceLog(QStringLiteral("The check in progress ends here; the files not taken yet wait for the next check"),
                       dbmNormal);
        setRunning(false);
    }
    // The log's indentation closes what the check opened, as its own end would have.
    m_index.Stop();
    m_folders.Stop();
    if (m_mailbox->Stop()) {
        setRunning(false);
        WriteSourceLog(QStringLiteral("Finished CheckStoryIndex_Timer - stopped"), dbmMax, qnOutdent);
    }
}

void cSourceRunner::tmrScanAudioFiles_Timer()
{
    if (ProgramClosing() || !clsSourceConfig || m_closed)
        return;
    WriteSourceLog(QStringLiteral("Starting ScanAudioFiles_Timer"), dbmNormal, qnIndent);
    tmrScanAudioFiles.setInterval(m_tickMs);
    if (tmrScanAudioFiles.property("Tag").toString().toInt() != 0) {
        WriteSourceLog(QStringLiteral("Exit ScanAudioFiles_Timer as already running"), dbmNormal, qnOutdent);
        return;
    }
    const cSourceAudio &sound = clsSourceConfig->AudioConfiguration();
    if (!waitedLongEnough(tLastAudioCheck, sound.AudioCheckInterval)) {
        WriteSourceLog(QStringLiteral("Exit ScanAudioFiles_Timer as not waited long enough"), dbmNormal, qnOutdent);
        return;
    }
    setRunning(true);
    const ProcessingStep busy(*this);
    bool finished = true;
    if (sound.SourceType == 2) {
        finished = m_folders.CheckAudioFolder();
        if (ProgramClosing())
            return;
    }
    if (finished)
        finishAudioScan();
}

void cSourceRunner::finishAudioScan()
{
    tLastAudioCheck = stampNow();
    emit audioStatusChanged(QString());
    SetStatusBarText(QString());
    setRunning(false);
    WriteSourceLog(QStringLiteral("Finished ScanAudioFiles_Timer"), dbmNormal, qnOutdent);
}
