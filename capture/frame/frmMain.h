#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "capture/frame/CaptureSplash.h"
#include "capture/frame/cCaptureProgram.h"
#include "capture/frame/cCaptureAsk.h"

class QAction;
class QCloseEvent;
class QLabel;
class QMdiArea;
class QTreeWidget;
class frmMediaBrowser;
class frmPad;
class frmSplash;
class iSourceWindow;

// The capture program's main window, a view of its cCaptureProgram: it runs the start-up (its Load),
// shows the window of each of the program's source slots in a fixed stack, shows the program's status,
// lamps and recent feed items, asks the person what the program asks, refuses or accepts a close, and
// shuts the program down in order.
class frmMain : public QMainWindow
{
    Q_OBJECT
    // The boxes the program shows over this window: before the program, which asks through them.
    cCaptureAsk m_ask{this};
    // Before the windows' members, so that it outlives every window.
    std::unique_ptr<cCaptureProgram> m_program;

public:
    // The runners of the source slots and the windows that show them are built above this layer: the
    // program hands in how to make them (empty: no sources, no windows).
    struct SourceFactories
    {
        cCaptureProgram::RunnerFactory runner;
        std::function<iSourceWindow *(frmMain &main, iSourceRunner &runner)> window;
    };
    // How a close was asked for: from the window's close box (or File, Exit), by the program's own code,
    // or by the system (a service manager's or a logout's SIGTERM, Ctrl+C).
    enum CloseReason { crUser = 0, crCode = 1, crSystem = 2 };

    explicit frmMain(SourceFactories sources = {}, QWidget *parent = nullptr);
    ~frmMain() override;

    // The start-up sequence. False when the program must end (the window has unloaded itself).
    bool Load();

    // The program's work, which this window shows.
    cCaptureProgram &Program() const { return *m_program; }

    // The source windows 1 to n; index 0 is never used; empty before the first LoadSources.
    const std::vector<iSourceWindow *> &SourceWindows() const { return m_sources; }
    iSourceWindow *SourceWindow(int index) const;
    bool SourceListExists() const { return !m_sources.empty(); }
    // The support file window lives above this layer: the program hands in how to open it, and Help's
    // Create Support File command is offered once it has.
    void SetSupportFileOpener(std::function<void(QWidget *)> opener);
    // The source and feed configuration dialogs live above this layer too: the program hands in how to
    // show them. SourceSettings shows a slot's settings dialog on its slot file and returns True when the
    // user saved it; the other two show their window modally. An empty one shows nothing.
    struct DialogOpeners
    {
        std::function<bool(const QString &slotFile, frmMain &owner)> SourceSettings;
        std::function<void(frmMain &owner)> RemoveSource;
        std::function<void(frmMain &owner)> TwitterRSSSettings;
    };
    void SetDialogOpeners(DialogOpeners openers) { m_dialogOpeners = std::move(openers); }
    const DialogOpeners &Dialogs() const { return m_dialogOpeners; }
    // Shows a slot's window and its frame.
    void ShowSourceWindow(int index);

    void DisplayPad() {}   // the cart browser's hooks: no pad is shown and nothing is spoken here
    void Speak(const QString &) {}
    void StopSpeaking() {}
    // The program's one main window (nothing before it is made or after it is gone).
    static frmMain *Current();
    // The program's one pad window, made hidden on first use (frmMain_Menus.cpp).
    frmPad &PadWindow();
    // The cart browser that the File menu shows (nothing while none is open), and the hidden one that the
    // start-up loads.
    frmMediaBrowser *CartBrowser() const;
    frmMediaBrowser *StartupCartBrowser() const;
    // The close request: True when accepted (the other windows are then unloaded). A refusal shows its
    // message, except for a system close, which logs it (nobody is there to read a box).
    bool QueryUnload(CloseReason reason);
    // A close asked for by the system: tried now and, while it is refused (a story being filed,
    // housekeeping), again every quarter second, so the program ends as soon as it safely can.
    void RequestSystemClose();

    // The size limits that hold the main window (twips), as the source stack sets them.
    int minwidth = 10000, maxwidth = 10000, minheight = 2205, maxheight = 50000;

    QString StatusText() const;
    // What the lamp of the main window's status bar says of the Twitter program: why it cannot be asked
    // ("" while nothing is wrong).
    QString TwitterProgramText() const;
    // The lines of the recent Twitter and RSS list, oldest first, each with its time in front.
    QStringList RecentTwitterRSSLines() const;
    QString FeedSpoolText() const;
    // The help web address: machine value "SOFTWARE\Quensor\Support" Help.
    static QString HelpAddress();

    // The menu items, switched on and off as the program loads, opens a database and adds or removes slots.
    QAction *mnuFile = nullptr;
    QAction *mnuAddSource = nullptr;
    QAction *mnuRemoveSource = nullptr;
    QAction *mnuExit = nullptr;
    QAction *mnuTwitterRSSSettings = nullptr;
    QAction *mnuCheckTwitterRSS = nullptr;
    QAction *mnuDatabaseSettings = nullptr;
    QAction *mnuHousekeeping = nullptr;
    QAction *mnuCartBrowser = nullptr;
    QAction *mnuChangeDatabase = nullptr;
    QAction *mnuTools = nullptr;
    QAction *mnuSettings = nullptr;
    QAction *mnuDirectorySettings = nullptr;
    QAction *mnuFileLocations = nullptr;
    QAction *mnuVeskoSettings = nullptr;
    QAction *mnuHelp = nullptr;
    QAction *mnuHelpContents = nullptr;
    QAction *mnuCreateSupportFile = nullptr;
    QAction *mnuVersionHistory = nullptr;
    QAction *mnuHelpAbout = nullptr;
    QAction *mnuAbout = nullptr;   // the same item as mnuHelpAbout

    // The start-up's splash, or a database opening's own when no start-up splash is in use.
    frmSplash *Splash() const { return m_splash.Current(); }

signals:
    // The shutdown has run to its end: the program may quit.
    void ShutdownFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void mnuAddSource_Click();
    void buildWindow();
    void bindProgram();
    // frmMain_Menus.cpp
    void buildMenus();
    void mnuCartBrowser_Click();
    void mnuChangeDatabase_Click();
    void mnuDatabaseSettings_Click();
    void mnuDirectorySettings_Click();
    void mnuFileLocations_Click();
    void mnuVeskoSettings_Click();
    void mnuTwitterRSSSettings_Click();
    void mnuRemoveSource_Click();
    void mnuHelpContents_Click();
    void mnuCreateSupportFile_Click();
    void mnuVersionHistory_Click();
    void mnuHelpAbout_Click();
    // frmMain_Sources.cpp
    void addSourceWindow(int slot, iSourceRunner &runner);
    void dropSourceWindow(int slot);
    void arrangeLoadedSources();
    void UpdateSourceMenus();
    void ArrangeSourceWindows(int maxHeightPixels, int maxWidthPixels);
    void applySizeLimits();
    void acceptClose();
    bool Unload();
    void endLoad();
    // A yellow lamp at the right of the status bar, for what the Twitter and RSS capture cannot do; shown
    // with a text, hidden without one.
    void showStatusLamp(QLabel *&lamp, const QString &text);
    void addRecentLine(const QString &received, const QString &text);

    std::function<iSourceWindow *(frmMain &main, iSourceRunner &runner)> m_windowFactory;
    std::function<void(QWidget *)> m_supportFileOpener;
    DialogOpeners m_dialogOpeners;
    CaptureSplash m_splash;
    std::vector<iSourceWindow *> m_sources;   // the windows belong to their workspace frames
    QMdiArea *m_workspace = nullptr;
    QWidget *picDirectCapture = nullptr;
    QTreeWidget *listRecentTweets = nullptr;
    QLabel *m_statusText = nullptr;
    QLabel *m_feedSpoolLamp = nullptr;
    QLabel *m_twitterLamp = nullptr;
    QTimer m_systemCloseRetry;
    bool m_closeAccepted = false;
    bool m_shutDown = false;
    QPointer<frmMediaBrowser> m_cartBrowser;
    QPointer<frmMediaBrowser> m_startupCartBrowser;
    QPointer<frmPad> m_pad;
};
