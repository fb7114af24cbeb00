/*
 * Brings the downloader's window up, keeps it in the tray or on the desktop, and takes it down
 * again. The constructor only builds widgets and timers; Form_Load then takes the instance lock,
 * opens the internet session and creates the message window, in that order, so that what a request
 * needs exists before one can arrive. Closing runs through closeEvent to Form_Unload, which the
 * destructor also calls, and m_unloaded lets its work happen once. Timeouts, size limit and runner
 * interval come from the machine's registry, the window's place from the user's.
 */
#include "downloader/frmQNPagewick.h"

#include "common/DebugLog.h"
#include "common/cWinINETSession.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/paths/QuensorHome.h"
#include "platform/prompt/iPrompter.h"
#include "platform/registry/Registry.h"
#include "shared/DownloaderCaption.h"
#include "shared/cFTP.h"
#include "shared/qnGeneral.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>

#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

using platform::Hive;
using platform::Registry;

const QString kPositionLeft = QStringLiteral("Left");
const QString kPositionTop = QStringLiteral("Top");

// A value outside 1 to 3600 is replaced by the default, not moved to the nearest limit: with a
// default of 30, both 0 and 4000 give 30.
int settingSeconds(const QString &name, int defaultSeconds)
{
    const qint64 value = Registry::readNumber(Hive::Machine, DownloadFolders::kSettingsKey, name, defaultSeconds);
    return value > 0 && value <= 3600 ? int(value) : defaultSeconds;
}

} // namespace

frmQNPagewick::frmQNPagewick(QWidget *parent)
    : QMainWindow(parent)
{
    buildWindow();
}

frmQNPagewick::~frmQNPagewick()
{
    // Covers a window destroyed without having been closed; after a close, m_unloaded makes this
    // return at once.
    Form_Unload();
    // A transfer still under way ends at once; its file is the work's alone while it may still run.
    const bool returned = m_transfer.End();
    // The exchange drops the window's share of the transfer whatever End reported, but the file is
    // dealt with here only when End returned true.
    if (const std::shared_ptr<HttpTransfer> transfer = std::exchange(m_httpTransfer, {}); transfer && returned)
        httpDownloadKept(*transfer, QString());
}

void frmQNPagewick::buildWindow()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    lblFilesDesc = new QLabel(QStringLiteral("Pending Downloads:"), central);
    txtQueued = new QPlainTextEdit(central);
    txtQueued->setReadOnly(true);
    txtQueued->setLineWrapMode(QPlainTextEdit::NoWrap);
    lblCurrentFileDesc = new QLabel(QStringLiteral("Current Download:"), central);
    lblCurrentFile = new QLabel(central);
    lblCurrentFile->setTextFormat(Qt::PlainText);
    // A long address is cut at the window's edge rather than widening the window.
    lblCurrentFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    prgProgress = new QProgressBar(central);
    prgProgress->setRange(0, 100);
    prgProgress->setValue(0);
    prgProgress->setTextVisible(false);
    layout->addWidget(lblFilesDesc);
    // The stretch factor gives the list the spare height when the window grows.
    layout->addWidget(txtQueued, 1);
    layout->addWidget(lblCurrentFileDesc);
    layout->addWidget(lblCurrentFile);
    layout->addWidget(prgProgress);
    setCentralWidget(central);
    setWindowIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    statusBar()->setSizeGripEnabled(false);
    resize(420, 300);

    tmrDownloadFiles = new QTimer(this);
    tmrDownloadFiles->setInterval(RunnerIntervalMs());
    connect(tmrDownloadFiles, &QTimer::timeout, this, &frmQNPagewick::tmrDownloadFiles_Timer);
    tmrUpdateList = new QTimer(this);
    tmrUpdateList->setInterval(kListRedrawMs);
    // Single shot: each start brings one redraw, 750 ms later, not a repeating one.
    tmrUpdateList->setSingleShot(true);
    connect(tmrUpdateList, &QTimer::timeout, this, &frmQNPagewick::UpdateQueuedList);
}

bool frmQNPagewick::Form_Load()
{
    SetDebugMode();
    WriteDebugLog(QStringLiteral("Start frmQNPagewick:Form_Load"), dbmMax);

    // One copy per user and home: the lock is released by the system if the program dies.
    const QString lockPath = platform::quensorHome() + QStringLiteral("/run/QNPagewick4.lock");
    // The lock file cannot be created in a folder that does not exist.
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    m_instanceLock = std::make_unique<QLockFile>(lockPath);
    // Zero switches off expiry by age. Otherwise a second copy could take the lock from a
    // downloader that is still running, merely because the lock is old.
    m_instanceLock->setStaleLockTime(0);
    if (!m_instanceLock->tryLock(0)) {
        // With no lock held, Form_Unload returns at once, which is right here as nothing after
        // this point has been set up.
        m_instanceLock.reset();
        WriteDebugLog(QStringLiteral("Exit frmQNPagewick:Form_Load - Already running"), dbmMax);
        return false;
    }

    m_downloadList.clear();
    setWindowTitle(kDownloaderCaption);
    m_ftp = std::make_unique<cFTP>();

    WriteDebugLog(QStringLiteral("Opening internet connnection"), dbmNormal);
    m_internet = cWinINETSession::create();
    if (!m_internet) {
        WriteDebugLog(QStringLiteral("Failed to open Internet Connection"), dbmNormal);
        platform::Prompter().show(
            QStringLiteral("The Quensor Pagewick could not open a connection to the Internet\n\n"
                           "Please check your internet settings and try again"),
            platform::PromptButtons::Ok, platform::PromptIcon::Critical, QString(), this);
        return false;
    }
    WriteDebugLog(QStringLiteral("Opening internet connnection - OK"), dbmNormal);

    // From here on requesters can find the caption, so the session and the FTP object must already
    // exist.
    uHWndGrab = new platform::MessageWindow(kDownloaderCaption, this);
    // The connection must be direct: the handler returns its answer through the result reference,
    // which has to be filled before the signal's emission returns.
    connect(uHWndGrab, &platform::MessageWindow::copyDataReceived, this,
            &frmQNPagewick::HWndGrab1_CopyDataReceivedEx, Qt::DirectConnection);
    // Neither a missing handle nor an empty folder list ends the start. The window still comes up,
    // and the log tells why nothing gets downloaded.
    if (uHWndGrab->handle() == 0)
        WriteDebugLog(QStringLiteral("The message window could not be registered: no request can arrive"), dbmNormal);
    for (const QString &folder : m_folders.Folders())
        WriteDebugLog(QStringLiteral("Download folder ") + folder, dbmMax);
    if (m_folders.Folders().isEmpty())
        WriteDebugLog(QStringLiteral("No download folder exists: every download request will be refused"), dbmNormal);

    placeWindow();
    buildTrayIcon();
    // This must follow buildTrayIcon, because trayIcon decides the choice: a hidden window can be
    // brought back only through the icon, while a minimised one can still be reached without it.
    if (!CommandLine().contains(QLatin1String("/NoMinimise"), Qt::CaseInsensitive)) {
        if (trayIcon)
            hide();
        else
            showMinimized();
    }
    // Set last, so that Form_Unload saves no place for a window whose start failed.
    m_loaded = true;
    WriteDebugLog(QStringLiteral("Finish frmQNPagewick:Form_Load"), dbmMax);
    return true;
}

// Gives 0 before Form_Load has made the message window and again after Form_Unload has dropped it.
qint32 frmQNPagewick::WindowHandle() const
{
    return uHWndGrab ? uHWndGrab->handle() : 0;
}

void frmQNPagewick::placeWindow()
{
    // Shown before it is measured, since frameGeometry does not include the window's frame until
    // the window has been shown.
    show();
    // The bottom-right corner of the work area, unless a saved place (still on a screen) says otherwise.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QRect frame = frameGeometry();
        // QRect's right() and bottom() are the last pixel inside, hence the 1 added: on an area
        // from 0 to 1919 a frame 420 wide goes to 1919 - 420 + 1 = 1500, and its last pixel is
        // 1919.
        move(area.right() - frame.width() + 1, area.bottom() - frame.height() + 1);
    }
    const QString key = DownloadFolders::kSettingsKey;
    if (Registry::valueExists(Hive::User, key, kPositionLeft) && Registry::valueExists(Hive::User, key, kPositionTop)) {
        const QPoint saved(int(Registry::readNumber(Hive::User, key, kPositionLeft)),
                           int(Registry::readNumber(Hive::User, key, kPositionTop)));
        // screenAt gives null for a point on no screen, for instance when a monitor has been
        // unplugged; the window then stays in the corner chosen above.
        if (QGuiApplication::screenAt(saved))
            move(saved);
    }
}

void frmQNPagewick::buildTrayIcon()
{
    mPopupSys = new QMenu(QStringLiteral("&SysTray"), this);
    mPopRestore = mPopupSys->addAction(QStringLiteral("&Restore"));
    mPopupSys->addSeparator();
    mnuExit = mPopupSys->addAction(QStringLiteral("E&xit"));
    connect(mPopRestore, &QAction::triggered, this, &frmQNPagewick::restoreFromTray);
    connect(mnuExit, &QAction::triggered, this, &frmQNPagewick::mnuExit_Click);
    // Without a tray the window stays a plain window: its menu then sits in its menu bar.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        mPopupSys->setTitle(QStringLiteral("&Downloader"));
        menuBar()->addMenu(mPopupSys);
        return;
    }
    trayIcon = new QSystemTrayIcon(windowIcon(), this);
    trayIcon->setContextMenu(mPopupSys);
    setTrayTip(QString());
    // Only a click or double click restores the window; the context menu set above opens by
    // itself.
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            restoreFromTray();
    });
    trayIcon->show();
}

void frmQNPagewick::restoreFromTray()
{
    showNormal();
    raise();
    activateWindow();
}

void frmQNPagewick::setTrayTip(const QString &status)
{
    if (!trayIcon)
        return;
    // The tip holds at most 63 characters, as the icon record's text field did.
    trayIcon->setToolTip((kDownloaderCaption + status).left(63));
}

// The hiding waits for a zero timer, so it runs from the event loop after this state change has
// been handled, not in the middle of it. Without an icon the window stays minimised, as nothing
// else could bring it back.
void frmQNPagewick::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Minimised, the window leaves the task bar: only the icon remains.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && trayIcon)
        QTimer::singleShot(0, this, &QWidget::hide);
}

void frmQNPagewick::mnuExit_Click()
{
    // The question is asked over a visible window; after a "No" the window stays restored.
    if (isMinimized() || isHidden())
        restoreFromTray();
    const auto answer = platform::Prompter().show(
        QStringLiteral("Are you sure you want to quit from the Pagewick?"), platform::PromptButtons::YesNo,
        platform::PromptIcon::Question, QString(), this, platform::PromptDefault::Second);
    if (answer != platform::PromptAnswer::Yes)
        return;
    // Must be set before close(), because closeEvent reads it during that call and would otherwise
    // be free to ask a second time.
    m_exitConfirmed = true;
    close();
}

void frmQNPagewick::closeEvent(QCloseEvent *event)
{
    // Only the user's own close box asks; the exit menu has asked already, and a close by another
    // program or the system goes ahead.
    if (event->spontaneous() && !m_exitConfirmed) {
        if (isMinimized())
            restoreFromTray();
        const auto answer = platform::Prompter().show(
            QStringLiteral("Are you sure you want to quit from the ") + kDownloaderCaption + QLatin1Char('?'),
            platform::PromptButtons::YesNo, platform::PromptIcon::Question, QString(), this,
            platform::PromptDefault::Second);
        if (answer != platform::PromptAnswer::Yes) {
            event->ignore();
            return;
        }
    }
    // Reached only when the close goes ahead: a refused one has returned above with the transfer
    // and timers untouched. Stopping the runner timer keeps a further request from being started.
    m_closing = true;
    m_transfer.Stop();
    tmrDownloadFiles->stop();
    tmrUpdateList->stop();
    if (m_ftp)
        m_ftp->Disconnect();
    event->accept();
    // Called while the window is still on show, since Qt hides it only after this handler returns;
    // Form_Unload saves the place of a visible window only.
    Form_Unload();
    // Emitted last, so that a listener finds the place saved and the instance lock released.
    emit Unloaded();
}

void frmQNPagewick::Form_Unload()
{
    // Passes once at most, and only while the instance lock is held, that is after Form_Load got
    // at least that far.
    if (m_unloaded || !m_instanceLock)
        return;
    m_unloaded = true;
    m_closing = true;
    // Repeated from closeEvent for the destructor's sake, which can come here without a close.
    m_transfer.Stop();
    // A transfer in progress ends at once; it holds its session until then.
    if (!m_running) {
        // While m_running is set, the request being performed may still use both objects, so they
        // are left alone here.
        m_internet.reset();
        m_ftp.reset();
    }
    if (trayIcon)
        trayIcon->hide();
    // A window that never came up, or that sits in the tray (hidden) or minimised, has no place to keep:
    // the place saved from the last time it was on show stays.
    if (m_loaded && isVisible() && !isMinimized()) {
        Registry::writeNumber(Hive::User, DownloadFolders::kSettingsKey, kPositionLeft, x());
        Registry::writeNumber(Hive::User, DownloadFolders::kSettingsKey, kPositionTop, y());
    }
    // No request can arrive any more; the object goes once the event that closed the window is done.
    if (uHWndGrab) {
        // Requesters look for the caption, and deleteLater leaves the object alive for a while, so
        // the caption is taken away first.
        uHWndGrab->setCaption(QString());
        uHWndGrab->deleteLater();
        uHWndGrab = nullptr;
    }
    // Released after the caption is gone, so a new copy cannot start while this one can still be
    // found.
    m_instanceLock.reset();
}

// Unlike the timeouts, a value out of range is moved to the nearest limit: 10 gives 50 and 100000
// gives 60000.
int frmQNPagewick::RunnerIntervalMs()
{
    const qint64 value = Registry::readNumber(Hive::Machine, DownloadFolders::kSettingsKey,
                                              QStringLiteral("RunnerIntervalMs"), kRunnerIntervalMs);
    return int(std::clamp<qint64>(value, 50, 60000));
}

int frmQNPagewick::ConnectTimeoutSeconds()
{
    return settingSeconds(QStringLiteral("ConnectTimeout"), 30);
}

int frmQNPagewick::StalledTransferSeconds()
{
    return settingSeconds(QStringLiteral("StalledTransferTimeout"), 60);
}

qint64 frmQNPagewick::MaxDownloadBytes()
{
    constexpr qint64 defaultMegabytes = 100;
    const qint64 value =
        Registry::readNumber(Hive::Machine, DownloadFolders::kSettingsKey, QStringLiteral("MaxDownloadMB"), defaultMegabytes);
    // A value of zero, below zero or above 1048576 gives the default of 100, which is 104857600
    // bytes. The largest value accepted gives 2^40 bytes, well within 64 bits.
    return (value > 0 && value <= 1024 * 1024 ? value : defaultMegabytes) * 1024 * 1024;
}

QString frmQNPagewick::StatusText() const
{
    return statusBar()->currentMessage();
}

QString frmQNPagewick::PendingText() const
{
    return txtQueued->toPlainText();
}

void frmQNPagewick::setStatus(const QString &text)
{
    statusBar()->showMessage(text);
    // Painted at once, because an FTP request is performed without returning to the event loop and
    // an ordinary update would appear only after it.
    statusBar()->repaint();
}
