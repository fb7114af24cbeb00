/*
 * Decides when a source's story check and audio scan are due, starts them, and closes them off. A
 * tick passes the closing, interval and marker tests, then hands the work to the index, folder or
 * mailbox object. Work that ends at once goes straight to its finish method; work that goes on
 * later reaches the same method through a signal. Finishing stamps the time, clears the shared
 * running marker and closes the log indentation that the start opened, so a path that leaves early
 * has to consider all three.
 */
#include "capture/sources/polling/SourcePolling.h"

#include "capture/config/CaptureRegistryKey.h"
#include "capture/config/cSourceConfig.h"
#include "capture/sources/ProcessingStep.h"
#include "capture/sources/folder/SourceFolderChecks.h"
#include "capture/sources/iSourceContext.h"
#include "capture/sources/index/SourceIndex.h"
#include "capture/sources/mail/SourceMailbox.h"
#include "common/DebugLog.h"
#include "common/cStepScheduler.h"

#include <QDateTime>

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

// A stamp of 0 means due now, whatever the interval. Otherwise, with an interval of 60 and a stamp
// of 1000, the answer is false at 1059 and true at 1060.
bool waitedLongEnough(double stamp, qint32 interval)
{
    return stamp == 0 || stampNow() - stamp >= interval;
}

} // namespace

SourcePolling::SourcePolling(iSourceContext &source, SourceIndex &index, SourceFolderChecks &folders,
                             SourceMailbox &mailbox, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_index(index)
    , m_folders(folders)
    , m_mailbox(mailbox)
{
    tmrCheckStoryIndex.setInterval(5000);
    tmrScanAudioFiles.setInterval(5000);
    // These signals end checks whose start returned false; the timer methods call the same finish
    // methods directly when the start returned true.
    connect(&m_index, &SourceIndex::storyCheckOver, this, &SourcePolling::finishStoryCheck);
    connect(&m_folders, &SourceFolderChecks::storyCheckOver, this, &SourcePolling::finishStoryCheck);
    connect(&m_folders, &SourceFolderChecks::audioScanOver, this, &SourcePolling::finishAudioScan);
    connect(&m_mailbox, &SourceMailbox::storyCheckOver, this, &SourcePolling::mailCheckOver);
    connect(&tmrCheckStoryIndex, &QTimer::timeout, this, &SourcePolling::tmrCheckStoryIndex_Timer);
    connect(&tmrScanAudioFiles, &QTimer::timeout, this, &SourcePolling::tmrScanAudioFiles_Timer);
}

void SourcePolling::ReadTick()
{
    // Running timers keep their interval until their next tick sets it from this value, and the
    // Plan methods use it at once, so it has to be read before them.
    m_tickMs = captureMachineMs(QStringLiteral("PollTickMs"), kDefaultTickMs);
}

void SourcePolling::Reset()
{
    // Stop leaves the two planned flags alone, so that a later Start would run the same timers
    // again; they are cleared here for that reason.
    Stop();
    m_storyTimerOn = false;
    m_audioTimerOn = false;
}

void SourcePolling::ForgetLastChecks()
{
    tLastStoryCheck = 0;
    tLastAudioCheck = 0;
}

void SourcePolling::PlanStoryChecks()
{
    // Holds for the first tick: source 3 with a tick of 2000 ms starts after 6000 ms, and the
    // timer method then changes to the plain tick.
    tmrCheckStoryIndex.setInterval(m_source.SourceNumber() * m_tickMs);
    m_storyTimerOn = true;
}

void SourcePolling::PlanAudioScans()
{
    // The extra quarter tick keeps the first scan off the source's own story tick: 6500 ms against
    // 6000 ms for source 3 with a tick of 2000 ms.
    tmrScanAudioFiles.setInterval(m_source.SourceNumber() * m_tickMs + m_tickMs / 4);
    m_audioTimerOn = true;
}

void SourcePolling::Start()
{
    if (m_storyTimerOn)
        tmrCheckStoryIndex.start();
    else
        tmrCheckStoryIndex.stop();
    if (m_audioTimerOn)
        tmrScanAudioFiles.start();
    else
        tmrScanAudioFiles.stop();
}

void SourcePolling::Stop()
{
    tmrCheckStoryIndex.stop();
    tmrScanAudioFiles.stop();
}

void SourcePolling::StopChecks()
{
    // Asked before the Stop calls below, while the folder and index objects can still tell that
    // work is pending.
    if (m_folders.Pending() || m_index.Scanning()) {
        m_source.WriteSourceLog(
            QStringLiteral("The check in progress ends here; the files not taken yet wait for the next check"), dbmNormal, 0);
        setRunning(false);
    }
    // The log's indentation closes what the check opened, as its own end would have.
    m_index.Stop();
    m_folders.Stop();
    // A mail check that was stopped sends the story check no ordinary end, so the marker is
    // cleared and the indentation closed here.
    if (m_mailbox.Stop()) {
        setRunning(false);
        m_source.WriteSourceLog(QStringLiteral("Finished CheckStoryIndex_Timer - stopped"), dbmMax, qnOutdent);
    }
}

void SourcePolling::setRunning(bool running)
{
    // Both timers get the same value, so each timer method need look at its own Tag alone to see
    // the other's work too. A Tag not set yet reads as 0, not running.
    const QString marker = running ? QStringLiteral("1") : QStringLiteral("0");
    tmrCheckStoryIndex.setProperty("Tag", marker);
    tmrScanAudioFiles.setProperty("Tag", marker);
}

void SourcePolling::tmrCheckStoryIndex_Timer()
{
    const cSourceConfig *config = m_source.SourceConfig();
    if (m_source.ProgramClosing() || !config || m_source.Closed())
        return;
    tmrCheckStoryIndex.setInterval(m_tickMs);
    // Read afresh at each step: new settings may replace the configuration between two steps.
    const cSourceText &text = config->TextConfiguration();
    // Tested before the first log line, so ticks that come too early write nothing.
    if (!waitedLongEnough(tLastStoryCheck, text.StoryCheckInterval))
        return;
    m_source.WriteSourceLog(QStringLiteral("Starting CheckStoryIndex_Timer"), dbmMax, qnIndent);
    if (tmrCheckStoryIndex.property("Tag").toString().toInt() != 0) {
        m_source.WriteSourceLog(QStringLiteral("Finished - already running"), dbmMax, qnOutdent);
        return;
    }
    // Set before the check starts, because finishStoryCheck clears it and may run before this
    // method returns. When startStoryCheck returns false, the marker stays set after the return.
    setRunning(true);
    const ProcessingStep busy(m_source);
    if (startStoryCheck(text))
        finishStoryCheck();
}

bool SourcePolling::startStoryCheck(const cSourceText &text)
{
    switch (text.SourceType) {
    case 1:
        if (SourceIndex::IsWebAddress(text.StoryIndexFilename)) {
            m_source.WriteSourceLog(QStringLiteral("Downloading Story Index File"), dbmMax, 0);
            m_index.DownloadStoryIndexFile();
            return true;
        }
        m_source.WriteSourceLog(QStringLiteral("Process Local Index File"), dbmMax, 0);
        return m_index.CheckLocalIndex(text.StoryIndexFilename);
    case 2:
        return m_folders.CheckStoryFolder() && !m_source.ProgramClosing();
    case 3:
        // A mail check is already under way: this story check ends at once and is stamped, so the
        // next try comes a full interval later.
        if (m_mailbox.Busy())
            return true;
        m_source.WriteSourceLog(QStringLiteral("Checking Email Server ") + text.EMailServer, dbmMax, 0);
        // The generation comes back with storyCheckOver, where mailCheckOver compares it with the
        // current one.
        return m_mailbox.CheckForStoryCheck(m_source.Steps().generation());
    default:
        return true;
    }
}

// Finishing for an outdated generation would stamp the time and clear the marker of a check
// started since, letting a second one overlap it.
void SourcePolling::mailCheckOver(quint64 generation)
{
    // A story check ended by a close or new settings is over already.
    if (generation != m_source.Steps().generation() || m_source.Closed() || m_source.ProgramClosing()
        || !m_source.SourceConfig())
        return;
    finishStoryCheck();
}

void SourcePolling::CheckStoriesAgain()
{
    if (!m_storyTimerOn || !tmrCheckStoryIndex.isActive())
        return;
    // The marker may also stand for an audio scan. Either way the request is kept until
    // finishStoryCheck takes it up.
    if (tmrCheckStoryIndex.property("Tag").toString().toInt() != 0) {
        m_checkAgain = true;
        return;
    }
    m_checkAgain = false;
    // A zero stamp gets the queued call past the interval test. The call goes through the event
    // loop, so the new check starts after the current method has returned, not nested inside
    // finishStoryCheck.
    tLastStoryCheck = 0;
    QTimer::singleShot(0, this, &SourcePolling::tmrCheckStoryIndex_Timer);
}

void SourcePolling::StampChecks(bool audioToo)
{
    tLastStoryCheck = stampNow();
    if (audioToo)
        tLastAudioCheck = tLastStoryCheck;
}

void SourcePolling::finishStoryCheck()
{
    // Counted from the end of the check, so a long check does not shorten the pause after it.
    tLastStoryCheck = stampNow();
    const cSourceConfig *config = m_source.SourceConfig();
    // The relist request is taken even without a configuration. Moving the stamp back makes the
    // next check due early: with an interval of 60 it goes back 55 seconds, leaving 5. With an
    // interval of 3 the difference is negative, max gives 0 and the normal 3 seconds apply.
    if (m_folders.TakeStoryRelist() && config)
        tLastStoryCheck -= std::max(0, config->TextConfiguration().StoryCheckInterval - kRemoteRelistSeconds);
    // Has to come before the audio scan below, which would otherwise find the marker set and
    // leave.
    setRunning(false);
    // With stories and audio both in folders, the scan follows the story check directly instead of
    // waiting for its own tick; its interval test still applies.
    if (config && config->AudioConfiguration().SourceType == 2 && config->TextConfiguration().SourceType == 2)
        tmrScanAudioFiles_Timer();
    m_source.WriteSourceLog(QStringLiteral("Finished CheckStoryIndex_Timer"), dbmMax, qnOutdent);
    // The flag is cleared before the call, since CheckStoriesAgain sets it again if the audio scan
    // just started holds the marker.
    if (std::exchange(m_checkAgain, false))
        CheckStoriesAgain();
}

void SourcePolling::tmrScanAudioFiles_Timer()
{
    const cSourceConfig *config = m_source.SourceConfig();
    if (m_source.ProgramClosing() || !config || m_source.Closed())
        return;
    // Opens the indentation before the tests, so the early exits below each close it with their
    // own line.
    m_source.WriteSourceLog(QStringLiteral("Starting ScanAudioFiles_Timer"), dbmNormal, qnIndent);
    tmrScanAudioFiles.setInterval(m_tickMs);
    if (tmrScanAudioFiles.property("Tag").toString().toInt() != 0) {
        m_source.WriteSourceLog(QStringLiteral("Exit ScanAudioFiles_Timer as already running"), dbmNormal, qnOutdent);
        return;
    }
    const cSourceAudio &sound = config->AudioConfiguration();
    if (!waitedLongEnough(tLastAudioCheck, sound.AudioCheckInterval)) {
        m_source.WriteSourceLog(QStringLiteral("Exit ScanAudioFiles_Timer as not waited long enough"), dbmNormal,
                                qnOutdent);
        return;
    }
    setRunning(true);
    const ProcessingStep busy(m_source);
    bool finished = true;
    // For other source types there is nothing to scan here; the scan counts as finished and is
    // stamped, so it waits a full interval.
    if (sound.SourceType == 2) {
        finished = m_folders.CheckAudioFolder();
        if (m_source.ProgramClosing())
            return;
    }
    if (finished)
        finishAudioScan();
}

void SourcePolling::finishAudioScan()
{
    // Reached directly or through audioScanOver; the empty texts clear what the scan was showing.
    tLastAudioCheck = stampNow();
    emit audioStatusChanged(QString());
    m_source.SetStatusBarText(QString());
    setRunning(false);
    m_source.WriteSourceLog(QStringLiteral("Finished ScanAudioFiles_Timer"), dbmNormal, qnOutdent);
}
