// The program object's life: its timers and message window, the start-up timer's tick, its part of a
// close, and the notification e-mails.
#include "capture/frame/cCaptureProgram.h"

#include "capture/config/CaptureRegistryKey.h"
#include "capture/config/cSourceConfig.h"
#include "capture/frame/CaptureUtilities.h"
#include "capture/frame/Vuver45_Common.h"
#include "capture/frame/cCaptureNotifications.h"
#include "capture/frame/cSettings.h"
#include "common/iCommonWindows.h"
#include "dbsettings/cNewsDBWindows.h"
#include "shared/qnGeneral.h"
#include "newsdb/cNewsDB.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/playout/PlaySysGeneral.h"

int cCaptureProgram::StartupDelayMs()
{
    return captureMachineMs(QStringLiteral("StartupDelayMs"), kStartupDelayMs);
}

cCaptureProgram::cCaptureProgram(iCaptureAsk &ask, RunnerFactory runners, QObject *parent)
    : QObject(parent)
    , m_ask(ask)
    , m_runnerFactory(std::move(runners))
{
    // The news database asks its questions (the station's name at a first start) and draws its icons
    // through the core library's windows, which ask through the process's prompter; the same windows
    // show this program's own error messages (its copy of the common library). With or without windows.
    SetCommonWindows(UseNewsDBWindows());
    timerStartup.setInterval(StartupDelayMs());
    timerStartup.setSingleShot(false);
    connect(&timerStartup, &QTimer::timeout, this, &cCaptureProgram::timerStartup_Timer);
    tmrTwitter.setInterval(60000);
    connect(&tmrTwitter, &QTimer::timeout, this, &cCaptureProgram::tmrTwitter_Timer);
    uHWndGrab1 = new platform::MessageWindow({}, this);
    connect(uHWndGrab1, &platform::MessageWindow::copyDataReceived, this,
            [this](const platform::CopyDataRecord &record, qint32, qint32 &) { uHWndGrab1_CopyDataReceivedEx(record); },
            Qt::DirectConnection);
    tmrIndexLogs.setInterval(60000);
    connect(&tmrIndexLogs, &QTimer::timeout, this, &cCaptureProgram::tmrIndexLogs_Timer);
    tmrDiskSpace.setInterval(20000);
    connect(&tmrDiskSpace, &QTimer::timeout, this, &cCaptureProgram::tmrDiskSpace_Timer);
}

cCaptureProgram::~cCaptureProgram()
{
    finishFeedAppends();
    for (const QPointer<QObject> &closed : m_closedSources)
        delete closed.data();
    if (m_database)
        disconnect(m_database.get(), nullptr, this, nullptr);
    if (Tool().PlayoutGeneral)
        Tool().PlayoutGeneral->RemoveCallback(this);
}

bool cCaptureProgram::commandLineHas(const QString &word) const
{
    return CommandLine().contains(word, Qt::CaseInsensitive);
}

void cCaptureProgram::setStatusText(const QString &text)
{
    emit statusTextChanged(text);
}

void cCaptureProgram::timerStartup_Timer()
{
    timerStartup.stop();
    BeginSources();
    tmrIndexLogs.start();
    // Tweets and feed items kept when the program last ran are filed before anything new comes.
    if (SpooledFeedItemCount() > 0)
        QTimer::singleShot(0, this, &cCaptureProgram::FileSpooledFeedItems);
    if (commandLineHas(QStringLiteral("/disabletwitterrss")))
        tmrTwitter.stop();
    else
        tmrTwitter.start();
}

QString cCaptureProgram::CloseRefusal(bool byUser) const
{
    if (byUser && !bFullyLoaded)
        return QStringLiteral("You must wait for Zephra News Capture to finish loading before you can quit");
    if (byUser && bLoadingSources)
        return QStringLiteral("You must wait for Zephra News Capture to finish re-loading the Sources before you can quit");
    if (SourceProcessing())
        return QStringLiteral("You must wait for Zephra News Capture to finish processing the current Story/Index before you can quit");
    if (HouseKeeping())
        return QStringLiteral("You must wait for Zephra News Capture to finish it's 'House Keeping' before you can quit");
    return {};
}

void cCaptureProgram::StopRounds()
{
    bUnloading = true;
    tmrDiskSpace.stop();
    tmrIndexLogs.stop();
    timerStartup.stop();
}

void cCaptureProgram::LogAction(qint32 ApplicationID, qint32 ActionReference, const QString &Action,
                                const QString &Notes, qint32 Success)
{
    LogActionToDirectory(ApplicationID, ActionReference, Action, Notes, Success);
}

void cCaptureProgram::CorruptedStoryReceived(const cSourceConfig *source, const cNewsStory *story)
{
    if (!source || !story || !m_settings || !m_database)
        return;
    cCaptureNotifications(*m_settings, *m_database->Settings()).CorruptedStoryReceived(source->Name, *story);
}

void cCaptureProgram::SendChirpmoleFailureEmail(const QString &EmailBody)
{
    if (!m_settings || !m_database)
        return;
    cCaptureNotifications(*m_settings, *m_database->Settings()).SendChirpmoleFailureEmail(EmailBody);
}
