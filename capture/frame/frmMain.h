#pragma once

#include <QDateTime>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "capture/config/cProcessedItemList.h"
#include "common/cStepScheduler.h"
#include "newsdb/StoryOutcome.h"
#include "platform/playout/IPlaySysCallback.h"

class CartRing;
class QAction;
class QCloseEvent;
class QLabel;
class QMdiArea;
class QMenu;
class QTreeWidget;
class cNewsDB;
class cNewsStory;
class cSourceConfig;
class cSettings;
class frmMediaBrowser;
class frmPad;
class frmSplash;
class iSourceWindow;
namespace platform {
class MessageWindow;
struct CopyDataRecord;
}

// The capture program's main window: it starts the program (its Load), hosts one source window per
// capture slot in a fixed stack, opens the news database, starts the sources five seconds after a
// database has been opened, refuses or accepts a close, and shuts the program down in order.
class frmMain : public QMainWindow, public IPlaySysCallback
{
    Q_OBJECT
public:
    using SourceWindowFactory = std::function<iSourceWindow *(frmMain &)>;
    // How a close was asked for: from the window's close box (or File, Exit), by the program's own code,
    // or by the system (a service manager's or a logout's SIGTERM, Ctrl+C).
    enum CloseReason { crUser = 0, crCode = 1, crSystem = 2 };

    explicit frmMain(SourceWindowFactory factory, QWidget *parent = nullptr);
    ~frmMain() override;

    // The start-up sequence. False when the program must end (the window has unloaded itself).
    bool Load();

    bool bFullyLoaded = false;
    bool bLoadingSources = false;
    bool bUnloading = false;
    double DiskSpaceAudio = 0;
    double DiskSpaceData = 0;

    // The program's one news database object and capture settings (nothing before the start-up made them).
    cNewsDB *NewsDatabase() const { return m_database.get(); }
    cSettings *Settings() const { return m_settings.get(); }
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
    // Closes the window of a slot by code (its close request may refuse, as while it loads: False then)
    // and, for the last slot, shortens the list of windows to the slots before it.
    bool UnloadSourceWindow(int index);
    // Shows a slot's window and its frame.
    void ShowSourceWindow(int index);

    void LoadDatabaseSettings();
    void LoadSources();
    void UpdateCaptureAudioRange();
    bool LoginToDirectory();
    void OpenNewsDatabase(const QString &strDatabase, bool PromptForDB);
    bool CloseDBWindows();
    void SearchStoriesForCart(qint32) {}
    void DisplayPad() {}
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
    bool LoadSettings() { return true; }
    // A source saved a story that the database judged corrupted: it is listed, and the list is mailed at
    // the profile's threshold. Nothing happens when either object is missing.
    void CorruptedStoryReceived(const cSourceConfig *source, const cNewsStory *story);
    // Mails a failure report of the outside Twitter program, at most once in the configured hours.
    void SendChirpmoleFailureEmail(const QString &EmailBody);
    // Starts the web downloader from its registered path; True when it started.
    bool LaunchPagewick();

    // The RSS cart range that LoadDatabaseSettings read.
    qint32 RSSCartRangeStart() const { return m_rssCartStart; }
    qint32 RSSCartRangeEnd() const { return m_rssCartEnd; }
    qint32 RSSLastCapturedCart() const { return m_rssLastCart; }

    // The close request: True when accepted (the other windows are then unloaded). A refusal shows its
    // message, except for a system close, which logs it (nobody is there to read a box).
    bool QueryUnload(CloseReason reason);
    // A close asked for by the system: tried now and, while it is refused (a story being filed,
    // housekeeping), again every quarter second, so the program ends as soon as it safely can.
    void RequestSystemClose();

    // The size limits that hold the main window (twips), as the source stack sets them.
    int minwidth = 10000, maxwidth = 10000, minheight = 2205, maxheight = 50000;

    // IPlaySysCallback
    void LogAction(qint32 ApplicationID, qint32 ActionReference, const QString &Action, const QString &Notes,
                   qint32 Success) override;
    void LogItemEndingChanged(qint32, const QString &) override {}

    // Housekeeping and disk space (frmMain_Housekeeping.cpp). Housekeeping is due on the first tick, and
    // then on the first tick of a new day that is more than 15 minutes into an hour.
    static bool HouseKeepingDue(qint32 rememberedDay, qint32 today, qint32 secondsSinceMidnight);
    qint32 LastHouseKeepingDay() const { return m_lastHouseKeepingDay; }
    // The local time the housekeeping timer goes by (the system clock unless another is set).
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void tmrIndexLogs_Timer();
    void tmrDiskSpace_Timer();
    void clsDatabase_HouseKeepingStarted();
    void clsDatabase_HouseKeepingCategory(qint32 NewsItemType, qint16 Category, const QString &Action);
    void clsDatabase_HouseKeepingFinished();
    QString StatusText() const;

    // Twitter and RSS capture (frmMain_Twitter.cpp, frmMain_RSS.cpp, frmMain_RSSAudio.cpp).
    // The parsed message of the Twitter program.
    struct TweetRecord
    {
        QString ScreenName;
        QString TweetID;
        QString DatePosted;
        bool HasImage = false;
        QString ImageFilename;
        QString TweetText;
    };
    // The parsed item message of the RSS fetcher.
    struct RSSItemRecord
    {
        QString Success;
        QString Title;
        QString Body;
        QString Description;
        QString CreateDate;
        QString Author;
        QString Hyperlink;
        QString URL;
        QString Images;
        QString Audio;
        QString Undated;   // "-1" when the item has no date of its own
    };
    // One RSS subscription of the current poll: its source as stored and its last retrieval as the
    // fetcher's date text ("" when never read).
    struct RSSFeedEntry
    {
        QString source;
        QString lastRetrieval;
    };
    // The main window's message window: the Twitter program, the RSS fetcher and the web downloader
    // send to this handle (0 when it could not be registered).
    qint32 MessageHandle() const;
    void uHWndGrab1_CopyDataReceivedEx(const platform::CopyDataRecord &lParam);
    void RequestTwitterFeedAdd(const QString &ScreenName, const QString &LastTweetID);
    void RequestTwitterFeedRemove(const QString &ScreenName, const QString &LastTweetID);
    void RequestTwitterFeedsClear();
    qint32 GetChirpmoleWindow() const;
    void LaunchChirpmole();
    // What the lamp of the main window's status bar says of the Twitter program: why it cannot be asked
    // ("" while nothing is wrong).
    QString TwitterProgramText() const;
    void CheckTwitter();
    void tmrTwitter_Timer();
    void AddToTwitterRSSLog(const QString &Text);
    // The lines of the recent Twitter and RSS list, oldest first, each with its time in front.
    QStringList RecentTwitterRSSLines() const;
    // The folder of the Twitter program, and the one folder whose image files a tweet may name.
    static QString ChirpmoleFolder();
    static QString ChirpmoleImageFolder();
    TweetRecord GetTweetFromString(const QString &Text) const;
    // Not ok when the news database did not take the tweet's story (it then waits in the feed spool).
    StoryOutcome SaveTweet(TweetRecord &Tweet);
    void CheckRSSFeeds();
    void PollRSSFeed(const QString &Source, const QString &LastRetrieval);
    RSSItemRecord GetRSSFromString(const QString &Text) const;
    // Not ok when the news database did not take the item's story (it then waits in the feed spool).
    StoryOutcome SaveRSSFeed(RSSItemRecord &Item);
    // Tweets and RSS items the news database could not take wait, as their messages, in the feed spool of
    // the profile and are filed from there in the order they came once it takes stories again, also after
    // a restart (frmMain_Spool.cpp). The status bar says how many wait.
    void FileFeedMessage(const QString &Text);
    void FileSpooledFeedItems();
    QString FeedSpoolFolder() const;
    qsizetype SpooledFeedItemCount() const;
    QString FeedSpoolText() const;
    void AttachRSSImages(const QString &Text);
    qint32 AttachRSSAudio(const QString &Text);
    const std::vector<RSSFeedEntry> &PolledRSSFeeds() const { return m_polledRSSFeeds; }
    // The RSS cart ring: only carts from the range start (1 or more) to its end are ever chosen,
    // erased or imported into; 0 when no cart can be had or no range is set.
    qint32 RSSAudio_GetNextRecordCartNumber();
    void RSSAudio_AutoErase(qint32 FromCartNumber, qint32 NumberCartsToClear);
    void RSSAudio_UpdateLastCapturedCart(qint32 CartNumber);
    // The help web address: machine value "SOFTWARE\Quensor\Support" Help.
    static QString HelpAddress();

    // The pause from the window's opening to the sources' start: 5 s, or the machine value
    // "StartupDelayMs" under the capture program's key (milliseconds, kept within 50 to 60000), read when
    // the window is made.
    static constexpr int kStartupDelayMs = 5000;
    static int StartupDelayMs();

    // Timers and menus that other parts switch.
    QTimer timerStartup;
    QTimer tmrTwitter;
    QTimer tmrIndexLogs;
    QTimer tmrDiskSpace;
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

    // The database opening's own splash when no start-up splash is in use.
    frmSplash *Splash() const { return m_splash.get(); }

signals:
    // The shutdown has run to its end: the program may quit.
    void ShutdownFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void timerStartup_Timer();
    void mnuAddSource_Click();
    void buildWindow();
    // frmMain_Menus.cpp
    void buildMenus();
    void mnuCartBrowser_Click();
    void mnuChangeDatabase_Click();
    void mnuHousekeeping_Click();
    void mnuCheckTwitterRSS_Click();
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
    // frmMain_Housekeeping.cpp
    void connectDatabaseEvents();
    void UpdateSourceMenus();
    void ArrangeSourceWindows(int maxHeightPixels, int maxWidthPixels);
    void applySizeLimits();
    void acceptClose();
    bool Unload();
    void endLoad();
    bool commandLineHas(const QString &word) const;
    bool linkPlayoutDatabase(class DatabaseChooser &chooser, const QString &connection);
    QString closeRefusal(CloseReason reason) const;

    SourceWindowFactory m_factory;
    std::function<void(QWidget *)> m_supportFileOpener;
    DialogOpeners m_dialogOpeners;
    std::unique_ptr<cSettings> m_settings;
    std::unique_ptr<cNewsDB> m_database;
    std::unique_ptr<frmSplash> m_splash;
    std::vector<iSourceWindow *> m_sources;   // the windows belong to their workspace frames
    QMdiArea *m_workspace = nullptr;
    QWidget *picDirectCapture = nullptr;
    QTreeWidget *listRecentTweets = nullptr;
    QLabel *m_statusText = nullptr;
    StoryOutcome fileFeedItem(const QString &Text);
    void showFeedSpoolState(const QString &refusal);
    QLabel *m_feedSpoolLabel = nullptr;
    // A yellow lamp at the right of the status bar, for what the Twitter and RSS capture cannot do.
    QLabel *addStatusLamp();
    QTimer *m_feedSpoolTimer = nullptr;
    bool m_feedRefusalLogged = false;
    bool m_fileingFeedSpool = false;
    QTimer m_systemCloseRetry;
    bool m_closeAccepted = false;
    bool m_shutDown = false;
    bool m_ownsSplash = false;
    QTimer m_splashClose;   // the splash an opening owns, closed a moment after it ends
    void closeOwnSplash();
    qint32 m_rssCartStart = 0;
    qint32 m_rssCartEnd = 0;
    qint32 m_rssLastCart = 0;
    // Twitter and RSS capture.
    platform::MessageWindow *uHWndGrab1 = nullptr;   // child of the window
    std::vector<RSSFeedEntry> m_polledRSSFeeds;
    // A poll round goes on from the event loop, one feed a second; a new round ends the one before.
    static constexpr int kRoundStepMs = 1000;
    std::vector<RSSFeedEntry> m_rssRound;
    size_t m_rssRoundNext = 0;
    cStepScheduler m_rssRoundSteps;
    bool pollRSSRoundStep();   // true: a feed was polled, the next step follows a second later
    // A Twitter check goes on from the event loop, one account a second; a new check ends the one before.
    std::vector<std::pair<QString, QString>> m_twitterRound;   // source and last status id
    size_t m_twitterRoundNext = 0;
    cStepScheduler m_twitterRoundSteps;
    bool twitterRoundStep();   // true: an account was asked for, the next step follows a second later
    // Requests for the Twitter program, sent in order; while it starts they wait for its window.
    struct TwitterRequest
    {
        enum Action { Add, Remove, Clear } action;
        QString screenName;
        QString lastTweetId;
    };
    std::deque<TwitterRequest> m_twitterRequests;
    bool m_twitterLaunchWaiting = false;
    // A missing Twitter program is shown in a box once, until it was found again; later requests log it,
    // and the lamp says so meanwhile.
    bool m_twitterMissingShown = false;
    QLabel *m_twitterLamp = nullptr;
    void twitterProgramMissing(const QString &path);
    void twitterProgramFound();
    void queueTwitterRequest(TwitterRequest request);
    void sendTwitterRequests();
    void twitterLaunchStep();
    void sendTwitterRequest(qint32 window);
    // The import of an RSS item's audio once it is free to take; tried again a second later while the
    // downloader still holds it.
    qint32 importRSSAudio(qint32 storyReference, const QString &source, const QString &destination, int attempt);
    // Keys of the RSS items that no date can order (none of their own, or one still to come), each
    // filed once; the list lives beside the news database it was filed into.
    cProcessedItemList m_onceFiledRSSItems;
    cProcessedItemList *onceFiledRSSItems();
    QString newsTempFolder() const;
    QString downloadDestination(const QString &address) const;
    bool isOwnDownload(const QString &path) const;
    bool requestRSSFile(const QString &address, const char *reference, qint32 storyReference, bool &available);
    // The web downloader started by this program is given a second to show its window.
    static constexpr int kPagewickStartMs = 1000;
    static constexpr int kPagewickLookMs = 50;
    QDeadlineTimer m_pagewickStarting{0};
    std::deque<QString> m_pagewickRequests;
    void sendToPagewick(const QString &request);
    void pagewickRequestsStep();
    CartRing rssCartRing() const;
    qint32 m_stationId = 0;
    qint32 m_lastHouseKeepingDay = 0;
    std::function<QDateTime()> m_clock;
    QPointer<frmMediaBrowser> m_cartBrowser;
    QPointer<frmMediaBrowser> m_startupCartBrowser;
    QPointer<frmPad> m_pad;
};
