/*
 * Runs the main window of the capture program: start-up, the display of what cCaptureProgram
 * reports, and an orderly close. The constructor builds the widgets and connects the program's
 * signals to them; Load then goes through start-up and sets bFullyLoaded near its end. Closing has
 * two stages: QueryUnload asks the program for its consent and then closes the sources, and Unload
 * shuts down the rest, or reports that it cannot yet. m_closeAccepted and m_shutDown record these
 * stages, so repeated close events neither ask again nor shut down twice.
 */
#include "capture/frame/frmMain.h"

#include "capture/frame/AudioSettings.h"
#include "common/ColourValue.h"
#include "capture/frame/CaptureUtilities.h"
#include "capture/frame/Vuver45_Common.h"
#include "capture/frame/cSettings.h"
#include "capture/frame/frmMediaBrowser.h"
#include "capture/frame/frmPad.h"
#include "capture/frame/frmSplash.h"
#include "capture/frame/iSourceWindow.h"
#include "common/DebugLog.h"
#include "common/ScopedCursor.h"
#include "platform/directory/qnDirectory.h"
#include "platform/paths/QuensorHome.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/prompt/iPrompter.h"
#include "platform/registry/Registry.h"
#include "shared/qnGeneral.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QCloseEvent>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QString kProductName = QStringLiteral("Zephra News Capture");
const QString kCaption = QStringLiteral("Zephra News Capture QX by Corvane");
// addRecentLine makes room before it adds, so this is the largest number of lines the list holds.
constexpr int kRecentLinesKept = 101;
// The window constructed last, or null. The destructor clears it only when it still points to the
// window being destroyed.
frmMain *g_current = nullptr;

void logLine(const QString &text, int level = dbmNormal)
{
    WriteDebugLog(text, level);
}

// The refusal is logged in every case, but a close from the system gets no message box, which
// would hold things up until somebody answered it.
void refuse(const QString &text, frmMain::CloseReason reason, QWidget *parent)
{
    logLine("Close refused: " + text);
    if (reason != frmMain::crSystem)
        platform::Prompter().show(text, platform::PromptButtons::Ok, platform::PromptIcon::Exclamation,
                                                 kProductName, parent);
}

} // namespace

frmMain::frmMain(SourceFactories sources, QWidget *parent)
    : QMainWindow(parent)
    , m_program(std::make_unique<cCaptureProgram>(m_ask, std::move(sources.runner)))
    , m_windowFactory(std::move(sources.window))
{
    setObjectName(QStringLiteral("frmMain"));
    // Closing this window does not by itself end the application; closeEvent emits
    // ShutdownFinished when the shutdown is complete.
    setAttribute(Qt::WA_QuitOnClose, false);
    g_current = this;
    // The widgets have to exist before bindProgram, which connects a signal straight to
    // m_statusText.
    buildWindow();
    bindProgram();

    // Tries a system close again every 250 ms while start-up or the loading of sources is going
    // on, or while the program refuses. The order of the tests matters: QueryUnload starts closing
    // the sources as soon as it agrees, so it must not be reached before loading is done.
    // RequestSystemClose starts the timer and acceptClose stops it.
    m_systemCloseRetry.setInterval(250);
    connect(&m_systemCloseRetry, &QTimer::timeout, this, [this] {
        if (m_program->bFullyLoaded && !m_program->bLoadingSources && QueryUnload(crSystem))
            close();
    });
}

void frmMain::bindProgram()
{
    cCaptureProgram *program = m_program.get();
    connect(program, &cCaptureProgram::statusTextChanged, m_statusText, &QLabel::setText);
    connect(program, &cCaptureProgram::recentLineAdded, this, &frmMain::addRecentLine);
    connect(program, &cCaptureProgram::twitterProgramTextChanged, this,
            [this](const QString &text) { showStatusLamp(m_twitterLamp, text); });
    connect(program, &cCaptureProgram::feedSpoolTextChanged, this,
            [this](const QString &text) { showStatusLamp(m_feedSpoolLamp, text); });
    connect(program, &cCaptureProgram::databaseClosed, this, [this] {
        for (QAction *action : {mnuTwitterRSSSettings, mnuCheckTwitterRSS, mnuDatabaseSettings})
            action->setEnabled(false);
        setWindowTitle(kCaption);
    });
    connect(program, &cCaptureProgram::databaseOpened, this, [this](const QString &station) {
        mnuTwitterRSSSettings->setEnabled(true);
        // The switch on the command line, in any letter case, keeps this menu item off even with a
        // database open.
        mnuCheckTwitterRSS->setEnabled(!CommandLine().contains(QLatin1String("/disabletwitterrss"), Qt::CaseInsensitive));
        mnuDatabaseSettings->setEnabled(true);
        setWindowTitle(kCaption + " - " + station);
        mnuHousekeeping->setEnabled(true);
    });
    connect(program, &cCaptureProgram::openingShown, &m_splash, &CaptureSplash::OpeningShown);
    connect(program, &cCaptureProgram::openingValidated, &m_splash, &CaptureSplash::OpeningValidated);
    connect(program, &cCaptureProgram::openingEnded, &m_splash, &CaptureSplash::OpeningEnded);
    connect(program, &cCaptureProgram::sourceMade, this, &frmMain::addSourceWindow);
    connect(program, &cCaptureProgram::sourceClosed, this, &frmMain::dropSourceWindow);
    connect(program, &cCaptureProgram::sourcesLoaded, this, &frmMain::arrangeLoadedSources);
    // Unload gives up while housekeeping runs, so a close already accepted is taken up again here.
    // The zero timer lets the signal's handlers return before the window closes.
    connect(program, &cCaptureProgram::houseKeepingFinished, this, [this] {
        if (m_closeAccepted && !m_shutDown)
            QTimer::singleShot(0, this, &QWidget::close);
    });
}

// Members are destroyed after this body but before the base class deletes the child widgets. Left
// to the base class, the workspace would outlive m_program, so it is deleted here by hand.
frmMain::~frmMain()
{
    if (g_current == this)
        g_current = nullptr;
    delete m_cartBrowser.data();
    // The source windows go while the runners they show are still there.
    delete m_workspace;
}

void frmMain::buildWindow()
{
    setWindowTitle(kCaption);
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
    MakeSelectionReadable(listRecentTweets);
    listRecentTweets->setHeaderLabels({QStringLiteral("Received"), QStringLiteral("Tweet, feed item or cart")});
    listRecentTweets->setRootIsDecorated(false);
    listRecentTweets->header()->resizeSection(0, 110);
    panelLayout->addWidget(listRecentTweets);
    picDirectCapture->setFixedHeight(110);
    auto *dock = new QDockWidget(this);
    dock->setObjectName(QStringLiteral("dockDirectCapture"));
    // An empty widget in place of the title bar, together with no dock features, fixes the panel
    // at the bottom: the user cannot drag, float or close it.
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setWidget(picDirectCapture);
    addDockWidget(Qt::BottomDockWidgetArea, dock);

    m_statusText = new QLabel(this);
    statusBar()->addWidget(m_statusText, 1);
}

// The pointer is passed by reference, so the label made for the first non-empty text is kept in
// the caller's member and used again. An empty text only hides the lamp and leaves the old text in
// it, which is why TwitterProgramText and FeedSpoolText test for a hidden lamp.
void frmMain::showStatusLamp(QLabel *&lamp, const QString &text)
{
    if (text.isEmpty()) {
        if (lamp)
            lamp->hide();
        return;
    }
    if (!lamp) {
        lamp = new QLabel(this);
        lamp->setStyleSheet(QStringLiteral("QLabel { background: #f0c800; color: black; padding: 0 6px; }"));
        statusBar()->addPermanentWidget(lamp);
    }
    lamp->setText(text);
    lamp->show();
}

// isHidden looks at the lamp's own state, so the text is also given while the main window is not
// shown yet; isVisible would be false then.
QString frmMain::TwitterProgramText() const
{
    return m_twitterLamp && !m_twitterLamp->isHidden() ? m_twitterLamp->text() : QString();
}

QString frmMain::FeedSpoolText() const
{
    return m_feedSpoolLamp && !m_feedSpoolLamp->isHidden() ? m_feedSpoolLamp->text() : QString();
}

QString frmMain::StatusText() const
{
    return m_statusText->text();
}

void frmMain::addRecentLine(const QString &received, const QString &text)
{
    // With 101 lines in the list the oldest goes first, leaving 100, and the new one makes it 101
    // again. takeTopLevelItem hands the item over to the caller, so it has to be deleted here.
    if (listRecentTweets->topLevelItemCount() >= kRecentLinesKept)
        delete listRecentTweets->takeTopLevelItem(0);
    auto *line = new QTreeWidgetItem(listRecentTweets, {received, text});
    listRecentTweets->setCurrentItem(line);
    listRecentTweets->scrollToItem(line, QAbstractItemView::PositionAtTop);
}

// The lines come oldest first, each as the received text, a space and the item's text.
QStringList frmMain::RecentTwitterRSSLines() const
{
    QStringList lines;
    for (int i = 0; i < listRecentTweets->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *line = listRecentTweets->topLevelItem(i);
        lines << line->text(0) + QLatin1Char(' ') + line->text(1);
    }
    return lines;
}

frmMain *frmMain::Current()
{
    return g_current;
}

// The pad is made on the first call, with this window as its parent.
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

// Sources count from 1. Index 0, a negative index or one past the end gives null, so the result
// needs a test before use.
iSourceWindow *frmMain::SourceWindow(int index) const
{
    return index >= 1 && index < int(m_sources.size()) ? m_sources[index] : nullptr;
}

// False means that start-up ended early and endLoad has already run. The order counts: settings
// are read before the database object is made, and the directory login comes before the last
// database is opened. The File menu stays off until start-up is through.
bool frmMain::Load()
{
    SetDebugMode();
    mnuFile->setEnabled(false);

    frmSplash &splash = m_splash.StartUp();
    QString reason;
    if (!InitialiseTool(QStringLiteral("RuviZarodir"), itfUserDirectory | itfProfile, 0, 0, &splash, reason)) {
        // The reason is compared as exact text, so the fuller message about a second copy depends
        // on the wording InitialiseTool uses.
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
    // The settings dialog opens only when the profile could not be read. Cancelling it, or a
    // failed write after it, ends start-up. CreateDatabase has not run yet at this point;
    // DisplaySettings accepts a null database.
    if (!m_program->ReadSettings(tool.ProfileName) && !m_program->Settings()->DisplaySettings(m_program->NewsDatabase(), this)) {
        m_splash.EndStartUp();
        endLoad();
        return false;
    }
    m_program->CreateDatabase();

    splash.SetIconInfo(splash.LastIconChangedIndex() + 1, QStringLiteral("playouton"), QStringLiteral("Audio Engine"));
    splash.SetCurrentAction(QStringLiteral("Getting Audio Settings"));
    splash.SetCurrentAction(QStringLiteral("Loading Cart Browser.."));
    logLine(QStringLiteral("Loading Cart Browser"));
    m_startupCartBrowser = new frmMediaBrowser(this);
    logLine(QStringLiteral("Read Local Settings OK"));

    if (!m_program->LoginToDirectory()) {
        endLoad();
        return false;
    }

    m_program->OpenLastNewsDatabase();

    show();
    logLine(QStringLiteral("Displayed OK"));
    UpdateSourceMenus();
    logLine(QStringLiteral("Shown Sources OK"));
    m_splash.EndStartUp();
    // From here on a system close can go ahead; one requested during start-up has been waiting on
    // the retry timer for this flag.
    m_program->bFullyLoaded = true;
    mnuFile->setEnabled(true);
    m_program->LogLoaded();
    return true;
}

// A start-up that must end unloads the main window: nothing is open yet but the tool's objects.
void frmMain::endLoad()
{
    m_splash.EndStartUp();
    // Setting the flag directly goes past QueryUnload, and so past StopRounds and CloseSources;
    // Unload then runs without a question to the program.
    m_closeAccepted = true;
    m_program->bUnloading = true;
    Unload();
}

bool frmMain::QueryUnload(CloseReason reason)
{
    if (m_closeAccepted)
        return true;
    // CloseRefusal is told only whether the user is closing; crCode and crSystem look the same to
    // it. An empty text means consent. After a refusal m_closeAccepted stays unset, so the next
    // close asks again.
    const QString refusal = m_program->CloseRefusal(reason == crUser);
    if (!refusal.isEmpty()) {
        refuse(refusal, reason, this);
        return false;
    }
    acceptClose();
    return true;
}

void frmMain::acceptClose()
{
    // Set before the sources are closed, so a close event that arrives meanwhile does not ask
    // again.
    m_closeAccepted = true;
    m_systemCloseRetry.stop();
    m_program->StopRounds();
    // The sources from the last to the first; one that refuses stays (and keeps the program open).
    m_program->CloseSources();
}

void frmMain::RequestSystemClose()
{
    logLine(QStringLiteral("Close requested by the system"));
    // A question being asked (the start-up's, the station's name) ends as Cancel, and no other is asked
    // on the way out, so the close is never left waiting for an answer.
    platform::Prompter().endQuestions();
    // So does a settings window left open: it goes unsaved (it asks nothing more) and lets the sources close.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // The rejection is posted, so it runs from the event loop and not inside this call. With
        // the dialog as its context it is dropped if the dialog is gone by then.
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible() && dialog->isModal())
            QTimer::singleShot(0, dialog, &QDialog::reject);
    }
    if (m_program->bFullyLoaded && !m_program->bLoadingSources && QueryUnload(crSystem)) {
        close();
        return;
    }
    m_systemCloseRetry.start();
}

// True once everything is shut down, on later calls too. False means the window has to stay:
// either housekeeping is running, and its end triggers another close, or a source is still open.
bool frmMain::Unload()
{
    if (m_shutDown)
        return true;
    // A housekeeping run under way is let finish: the shutdown goes on once it has.
    if (m_program->HouseKeeping())
        return false;
    ToolObjects &tool = Tool();
    tool.Audio.reset();
    ScopedCursor hourglass(Qt::WaitCursor);
    // The other visible windows are asked to close before SourcesOpen is tested, so Shutdown is
    // reached only with no source left open.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible() && !isAncestorOf(window))
            window->close();
    }
    if (m_program->SourcesOpen())
        return false;   // a source refused to close: the program keeps running
    m_program->Shutdown();
    m_shutDown = true;
    logLine(QStringLiteral("Shutdown finished"));
    return true;
}

// A close that comes from the window system is spontaneous and counts as the user's, while close()
// called in code counts as crCode. After RequestSystemClose or the retry timer the close is
// already accepted, so QueryUnload is passed over. An ignored event keeps the window open, and
// ShutdownFinished is emitted only after Unload has returned true.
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
