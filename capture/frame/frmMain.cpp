#include "capture/frame/frmMain.h"

#include "capture/config/CaptureRegistryKey.h"
#include "capture/frame/AudioSettings.h"
#include "capture/frame/CaptureUtilities.h"
#include "capture/frame/Vuver45_Common.h"
#include "capture/frame/cSettings.h"
#include "capture/frame/frmAbout.h"
#include "capture/frame/frmMediaBrowser.h"
#include "capture/frame/frmPad.h"
#include "capture/frame/frmSplash.h"
#include "capture/frame/iSourceWindow.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/ScopedCursor.h"
#include "common/iCommonWindows.h"
#include "dbsettings/cNewsDBWindows.h"
#include "newsdb/cNewsDB.h"
#include "platform/directory/qnDirectory.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/paths/QuensorHome.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/prompt/PromptService.h"
#include "platform/registry/Registry.h"
#include "shared/qnGeneral.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStorageInfo>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

using platform::Hive;
using platform::Registry;

namespace {

const QString kProductName = QStringLiteral("Zephra News Capture");
frmMain *g_current = nullptr;

void logLine(const QString &text, int level = dbmNormal)
{
    WriteDebugLog(text, level);
}

QString versionText()
{
    return QCoreApplication::applicationVersion();
}

void refuse(const QString &text, frmMain::CloseReason reason, QWidget *parent)
{
    logLine("Close refused: " + text);
    if (reason != frmMain::crSystem)
        platform::PromptService::instance().show(text, platform::PromptButtons::Ok, platform::PromptIcon::Exclamation,
                                                 kProductName, parent);
}

} // namespace

int frmMain::StartupDelayMs()
{
    return captureMachineMs(QStringLiteral("StartupDelayMs"), kStartupDelayMs);
}

frmMain::frmMain(SourceWindowFactory factory, QWidget *parent)
    : QMainWindow(parent)
    , m_factory(std::move(factory))
{
    setObjectName(QStringLiteral("frmMain"));
    setAttribute(Qt::WA_QuitOnClose, false);
    g_current = this;
    // The news database asks its questions and draws its icons through the core library's windows; the
    // same windows show this program's own error messages (its copy of the common library).
    SetCommonWindows(UseNewsDBWindows());
    buildWindow();

    timerStartup.setInterval(StartupDelayMs());
    timerStartup.setSingleShot(false);
    connect(&timerStartup, &QTimer::timeout, this, &frmMain::timerStartup_Timer);
    tmrTwitter.setInterval(60000);
    connect(&tmrTwitter, &QTimer::timeout, this, &frmMain::tmrTwitter_Timer);
    uHWndGrab1 = new platform::MessageWindow({}, this);
    connect(uHWndGrab1, &platform::MessageWindow::copyDataReceived, this,
            [this](const platform::CopyDataRecord &record, qint32, qint32 &) { uHWndGrab1_CopyDataReceivedEx(record); },
            Qt::DirectConnection);
    tmrIndexLogs.setInterval(60000);
    connect(&tmrIndexLogs, &QTimer::timeout, this, &frmMain::tmrIndexLogs_Timer);
    tmrDiskSpace.setInterval(20000);
    connect(&tmrDiskSpace, &QTimer::timeout, this, &frmMain::tmrDiskSpace_Timer);
    m_systemCloseRetry.setInterval(250);
    connect(&m_systemCloseRetry, &QTimer::timeout, this, [this] {
        if (bFullyLoaded && !bLoadingSources && QueryUnload(crSystem))
            close();
    });
    m_splashClose.setSingleShot(true);
    m_splashClose.setInterval(100);
    connect(&m_splashClose, &QTimer::timeout, this, &frmMain::closeOwnSplash);
}

frmMain::~frmMain()
{
    if (g_current == this)
        g_current = nullptr;
    delete m_cartBrowser.data();
    if (Tool().PlayoutGeneral)
        Tool().PlayoutGeneral->RemoveCallback(this);
}

void frmMain::buildWindow()
{
    setWindowTitle(QStringLiteral("Zephra News Capture QX by Corvane"));
    buildMenus();

    m_workspace = new QMdiArea(this);
    m_workspace->setObjectName(QStringLiteral("workspace"));
    m_workspace->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_workspace->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_workspace);

    picDirectCapture = new QWidget(this);
    picDirectCapture->setObjectName(QStringLiteral("picDirectCapture"));
    auto *panelLayout = new QVBoxLayout(picDirectCapture);
    panelLayout->setContentsMargins(4, 2, 4, 2);
    auto *caption = new QLabel(QStringLiteral("Recent Tweets and Feed Items"), picDirectCapture);
    panelLayout->addWidget(caption);
    listRecentTweets = new QTreeWidget(picDirectCapture);
    listRecentTweets->setObjectName(QStringLiteral("listRecentTweets"));
    listRecentTweets->setHeaderLabels({QStringLiteral("Received"), QStringLiteral("Tweet, feed item or cart")});
    listRecentTweets->setRootIsDecorated(false);
    listRecentTweets->header()->resizeSection(0, 110);
    panelLayout->addWidget(listRecentTweets);
    picDirectCapture->setFixedHeight(110);
    auto *dock = new QDockWidget(this);
    dock->setObjectName(QStringLiteral("dockDirectCapture"));
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setWidget(picDirectCapture);
    addDockWidget(Qt::BottomDockWidgetArea, dock);

    m_statusText = new QLabel(this);
    statusBar()->addWidget(m_statusText, 1);
}

QLabel *frmMain::addStatusLamp()
{
    auto *lamp = new QLabel(this);
    lamp->setStyleSheet(QStringLiteral("QLabel { background: #f0c800; color: black; padding: 0 6px; }"));
    statusBar()->addPermanentWidget(lamp);
    return lamp;
}

frmMain *frmMain::Current()
{
    return g_current;
}

frmPad &frmMain::PadWindow()
{
    if (!m_pad)
        m_pad = new frmPad(this);
    return *m_pad;
}

frmMediaBrowser *frmMain::CartBrowser() const
{
    return m_cartBrowser;
}

frmMediaBrowser *frmMain::StartupCartBrowser() const
{
    return m_startupCartBrowser;
}

iSourceWindow *frmMain::SourceWindow(int index) const
{
    return index >= 1 && index < int(m_sources.size()) ? m_sources[index] : nullptr;
}

bool frmMain::commandLineHas(const QString &word) const
{
    return CommandLine().contains(word, Qt::CaseInsensitive);
}

bool frmMain::Load()
{
    SetDebugMode();
    mnuFile->setEnabled(false);

    m_splash = std::make_unique<frmSplash>();
    m_splash->SetNumberIcons(5);
    m_splash->SetIconInfo(1, QStringLiteral("local"), QStringLiteral("Local Settings"));
    m_splash->SetIconInfo(2, QStringLiteral("security"), QStringLiteral("User Security"));
    m_splash->SetIconInfo(3, QStringLiteral("playout"), QStringLiteral("Audio Engine"));
    m_splash->SetIconInfo(4, QStringLiteral("validate"), QStringLiteral("Validate Database"));
    m_splash->SetIconInfo(5, QStringLiteral("opendatabase"), QStringLiteral("Open Database"));
    m_splash->SetLastIconChangedIndex(0);

    QString reason;
    if (!InitialiseTool(QStringLiteral("RuviZarodir"), itfUserDirectory | itfProfile, 0, 0, m_splash.get(), reason)) {
        logLine("Start-up ended: " + reason);
        // Started from a terminal, the program says why it ends there too.
        const QString why = reason == QLatin1String("Exit as App already running")
            ? "another copy is already running for " + platform::quensorHome()
                + ", so this one ends (/NOPREVCHECK starts a second copy)"
            : "start-up ended: " + reason;
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(why));
        endLoad();
        return false;
    }
    ToolObjects &tool = Tool();
    tool.PlayoutGeneral->AddCallback(this);

    m_settings = std::make_unique<cSettings>();
    if (!m_settings->ReadSettings(tool.ProfileName) && !m_settings->DisplaySettings(this)) {
        m_splash.reset();
        endLoad();
        return false;
    }
    // A first start writes the profile's defaults out, so the station finds the file it can change.
    if (!QFile::exists(m_settings->INIFile))
        m_settings->WriteSettings();

    m_database = std::make_unique<cNewsDB>();
    m_database->SetParentApp(QCoreApplication::instance());
    m_database->SetCallback(this);
    m_database->SetDebugMode(GeneralFunctions::DebugLevel());
    m_database->SetZephraDatabase(tool.PlayoutGeneral.get());
    connectDatabaseEvents();
    LoadSettings();

    m_splash->SetIconInfo(m_splash->LastIconChangedIndex() + 1, QStringLiteral("playouton"), QStringLiteral("Audio Engine"));
    m_splash->SetCurrentAction(QStringLiteral("Getting Audio Settings"));
    m_splash->SetCurrentAction(QStringLiteral("Loading Cart Browser.."));
    logLine(QStringLiteral("Loading Cart Browser"));
    m_startupCartBrowser = new frmMediaBrowser(this);
    logLine(QStringLiteral("Read Local Settings OK"));

    if (!LoginToDirectory()) {
        endLoad();
        return false;
    }

    const QString profileKey = QStringLiteral("Software\\Corvane\\Zephra News v4.5\\CaptureQX\\Profiles\\") + tool.ProfileName;
    QString databaseName;
    if (Registry::readNumber(Hive::Machine, profileKey, QStringLiteral("OpenPreviousNewsDatabase"), 1) != 0)
        databaseName = Registry::readText(Hive::Machine, profileKey, QStringLiteral("Lastv4Database"));
    logLine(QStringLiteral("Choosing Database"));
    OpenNewsDatabase(databaseName, true);

    show();
    logLine(QStringLiteral("Displayed OK"));
    UpdateSourceMenus();
    logLine(QStringLiteral("Shown Sources OK"));
    m_splash.reset();
    bFullyLoaded = true;
    mnuFile->setEnabled(true);
    if (m_database)
        m_database->AppendToLog(kProductName + " v" + versionText() + " Loaded OK");
    return true;
}

// A start-up that must end unloads the main window: nothing is open yet but the tool's objects.
void frmMain::endLoad()
{
    m_splash.reset();
    m_closeAccepted = true;
    bUnloading = true;
    Unload();
}

void frmMain::timerStartup_Timer()
{
    timerStartup.stop();
    if (m_sources.size() > 1 && m_settings) {
        for (int i = 1; i <= m_settings->NumberSources(); ++i) {
            if (iSourceWindow *source = SourceWindow(i))
                source->Begin();
        }
    }
    tmrIndexLogs.start();
    // Tweets and feed items kept when the program last ran are filed before anything new comes.
    if (SpooledFeedItemCount() > 0)
        QTimer::singleShot(0, this, &frmMain::FileSpooledFeedItems);
    if (commandLineHas(QStringLiteral("/disabletwitterrss")))
        tmrTwitter.stop();
    else
        tmrTwitter.start();
}

void frmMain::LogAction(qint32 ApplicationID, qint32 ActionReference, const QString &Action, const QString &Notes,
                        qint32 Success)
{
    LogActionToDirectory(ApplicationID, ActionReference, Action, Notes, Success);
}

QString frmMain::closeRefusal(CloseReason reason) const
{
    if (reason == crUser && !bFullyLoaded)
        return QStringLiteral("You must wait for Zephra News Capture to finish loading before you can quit");
    if (reason == crUser && bLoadingSources)
        return QStringLiteral("You must wait for Zephra News Capture to finish re-loading the Sources before you can quit");
    for (iSourceWindow *source : m_sources) {
        if (source && source->bProcessing())
            return QStringLiteral("You must wait for Zephra News Capture to finish processing the current Story/Index before you can quit");
    }
    if (m_database && m_database->HouseKeeping())
        return QStringLiteral("You must wait for Zephra News Capture to finish it's 'House Keeping' before you can quit");
    return {};
}

bool frmMain::QueryUnload(CloseReason reason)
{
    if (m_closeAccepted)
        return true;
    const QString refusal = closeRefusal(reason);
    if (!refusal.isEmpty()) {
        refuse(refusal, reason, this);
        return false;
    }
    acceptClose();
    return true;
}

void frmMain::acceptClose()
{
    m_closeAccepted = true;
    m_systemCloseRetry.stop();
    bUnloading = true;
    tmrDiskSpace.stop();
    tmrIndexLogs.stop();
    timerStartup.stop();
    // The source windows from the last to the first; one that refuses stays (and keeps the program open).
    CloseDBWindows();
}

void frmMain::RequestSystemClose()
{
    logLine(QStringLiteral("Close requested by the system"));
    // A question being asked (the start-up's, the station's name) ends as Cancel, and no other is asked
    // on the way out, so the close is never left waiting for an answer.
    platform::PromptService::instance().endQuestions();
    if (bFullyLoaded && !bLoadingSources && QueryUnload(crSystem)) {
        close();
        return;
    }
    m_systemCloseRetry.start();
}

bool frmMain::Unload()
{
    if (m_shutDown)
        return true;
    // A housekeeping run under way is let finish: the shutdown goes on once it has.
    if (m_database && m_database->HouseKeeping())
        return false;
    ToolObjects &tool = Tool();
    tool.Audio.reset();
    ScopedCursor hourglass(Qt::WaitCursor);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible() && !isAncestorOf(window))
            window->close();
    }
    for (iSourceWindow *source : m_sources) {
        if (source)
            return false;   // a source window refused to close: the program keeps running
    }
    if (m_database) {
        disconnect(m_database.get(), nullptr, this, nullptr);
        m_database->AppendToLog(kProductName + " v" + versionText() + " Closed");
        m_database->CloseNewsDatabase();
        m_database.reset();
    }
    if (tool.UserDirectory) {
        tool.UserDirectory->Logout();
        LogActionToDirectory(16, 1, QStringLiteral("Closed"), kProductName, 1);
        tool.UserDirectory.reset();
    }
    if (tool.PlayoutGeneral)
        tool.PlayoutGeneral->RemoveCallback(this);
    m_shutDown = true;
    logLine(QStringLiteral("Shutdown finished"));
    return true;
}

void frmMain::closeEvent(QCloseEvent *event)
{
    if (!m_closeAccepted && !QueryUnload(event->spontaneous() ? crUser : crCode)) {
        event->ignore();
        return;
    }
    if (!Unload()) {
        event->ignore();
        return;
    }
    event->accept();
    emit ShutdownFinished();
}
