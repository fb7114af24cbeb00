#pragma once

#include <QDateTime>
#include <QDeadlineTimer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>
#include <memory>
#include <utility>
#include <vector>

#include "capture/config/cProcessedItemList.h"
#include "capture/frame/iSourceProgram.h"
#include "capture/frame/iSourceRunner.h"
#include "common/cStepScheduler.h"
#include "platform/events/BackgroundJob.h"
#include "newsdb/StoryOutcome.h"
#include "platform/playout/IPlaySysCallback.h"

class CartRing;
class DatabaseChooser;
class cNewsDB;
class cNewsStory;
class cSettings;
class cSourceConfig;
class iCaptureAsk;
namespace platform {
class MessageWindow;
struct CopyDataRecord;
}

// The capture program's work, without a window: its capture settings and news database, the opening of
// the database, the runners of its source slots, housekeeping and the disk checks, the Twitter and RSS
// rounds with the feed spool and the RSS audio, and the message window the feed programs and the web
// downloader answer to. The windows bind to its signals and call it; it asks the person only through the
// iCaptureAsk it is handed.
class cCaptureProgram : public QObject, public IPlaySysCallback, public iSourceProgram
{
    Q_OBJECT
public:
    // Makes the runner of a source slot (null: the slot runs nothing); an empty factory makes none.
    using RunnerFactory = std::function<std::unique_ptr<iSourceRunner>(iSourceProgram &program)>;

    explicit cCaptureProgram(iCaptureAsk &ask, RunnerFactory runners = {}, QObject *parent = nullptr);
    ~cCaptureProgram() override;

    bool bFullyLoaded = false;
    bool bLoadingSources = false;
    bool bUnloading = false;
    double DiskSpaceAudio = 0;
    double DiskSpaceData = 0;

    // The program's one news database object and capture settings (nothing before the start-up made them).
    cNewsDB *NewsDatabase() const override { return m_database.get(); }
    cSettings *Settings() const { return m_settings.get(); }

    // The source slots (cCaptureProgram_Sources.cpp). LoadSources makes and loads the runners of the slots
    // that have none (sourceMade lets a window bind to each before its load) and measures the disk space;
    // BeginSources starts them. A slot's runner, or null; slot 0 is never used.
    void LoadSources();
    void BeginSources();
    iSourceRunner *Source(int slot) const;
    // One slot more, made and loaded.
    void AddSource();
    // A slot's close by code: False, after saying why, while its runner loads. The runner saves its slot
    // settings, sourceClosed lets its window go, and the list of slots ends at the last runner left.
    bool CloseSource(int slot);
    // Every slot's close, the last first; True when none is left.
    bool CloseSources();
    // A slot taken away by the person: the last slot goes, another keeps its place without a configuration
    // (and reloads). False, after saying why, when the files could not be written or the runner refused.
    bool RemoveSource(int slot, const QString &entryText);
    // A slot's settings were saved: its runner reloads and starts again.
    void SourceSettingsSaved(int slot);
    // True while a runner processes a story or an index; True while a slot's runner is left.
    bool SourceProcessing() const;
    bool SourcesOpen() const;
    // iSourceProgram
    QString SourceSlotFile(qint16 slot) const override;
    bool Closing() const override { return bUnloading; }

    // The start-up's steps that need no window (cCaptureProgram_Database.cpp). ReadSettings makes the
    // capture settings of the profile and reads them: False when there were none to read. CreateDatabase
    // makes the news database object; LogLoaded and Shutdown write the news database's log lines of a start
    // and of a close, Shutdown closing the database and the user's login.
    bool ReadSettings(const QString &profile);
    void CreateDatabase();
    bool LoginToDirectory();
    void OpenNewsDatabase(const QString &strDatabase, bool PromptForDB);
    // Opens the news database the profile opened last (when it is to), or asks for one.
    void OpenLastNewsDatabase();
    void LoadDatabaseSettings();
    // The capture cart range: the manual one of the settings, or the one that spans the sources' ranges.
    void UpdateCaptureAudioRange();
    void LogLoaded();
    void Shutdown();
    // A close was accepted: no check, round or housekeeping run starts any more.
    void StopRounds();
    // Why the program may not close now ("" when it may): still loading (refused to the user only), a
    // source processing, or housekeeping under way.
    QString CloseRefusal(bool byUser) const;

    // The RSS cart range that LoadDatabaseSettings read.
    qint32 RSSCartRangeStart() const { return m_rssCartStart; }
    qint32 RSSCartRangeEnd() const { return m_rssCartEnd; }
    qint32 RSSLastCapturedCart() const { return m_rssLastCart; }

    // A source saved a story that the database judged corrupted: it is listed, and the list is mailed at
    // the profile's threshold. Nothing happens when either object is missing.
    void CorruptedStoryReceived(const cSourceConfig *source, const cNewsStory *story) override;
    // Mails a failure report of the outside Twitter program, at most once in the configured hours.
    void SendChirpmoleFailureEmail(const QString &EmailBody);
    // Starts the web downloader, unless one started under a second ago; True when one runs or is coming up.
    bool LaunchPagewick() override;

    // IPlaySysCallback
    void LogAction(qint32 ApplicationID, qint32 ActionReference, const QString &Action, const QString &Notes,
                   qint32 Success) override;
    void LogItemEndingChanged(qint32, const QString &) override {}

    // Housekeeping and disk space (cCaptureProgram_Housekeeping.cpp). Housekeeping is due on the first
    // tick, and then on the first tick of a new day that is more than 15 minutes into an hour.
    static bool HouseKeepingDue(qint32 rememberedDay, qint32 today, qint32 secondsSinceMidnight);
    qint32 LastHouseKeepingDay() const { return m_lastHouseKeepingDay; }
    // The local time the housekeeping timer goes by (the system clock unless another is set).
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void tmrIndexLogs_Timer();
    void tmrDiskSpace_Timer();
    // Housekeeping asked for from the menu; a closing program starts no run.
    void PerformHouseKeeping();
    bool HouseKeeping() const;

    // Twitter and RSS capture (cCaptureProgram_Twitter.cpp, cCaptureProgram_RSS.cpp,
    // cCaptureProgram_RSSAudio.cpp). The parsed message of the Twitter program.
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
    // The program's message window: the Twitter program, the RSS fetcher and the web downloader send to
    // this handle (0 when it could not be registered).
    qint32 MessageHandle() const;
    void uHWndGrab1_CopyDataReceivedEx(const platform::CopyDataRecord &lParam);
    void RequestTwitterFeedAdd(const QString &ScreenName, const QString &LastTweetID);
    void RequestTwitterFeedRemove(const QString &ScreenName, const QString &LastTweetID);
    void RequestTwitterFeedsClear();
    qint32 GetChirpmoleWindow() const;
    void LaunchChirpmole();
    void CheckTwitter();
    void tmrTwitter_Timer();
    void AddToTwitterRSSLog(const QString &Text);
    // The folder of the Twitter program, and the one folder whose image files a tweet may name.
    static QString ChirpmoleFolder();
    static QString ChirpmoleImageFolder();
    TweetRecord GetTweetFromString(const QString &Text) const;
    // Not ok when the news database did not take the tweet's story (it then waits in the feed spool).
    StoryOutcome SaveTweet(TweetRecord &Tweet);
    void CheckRSSFeeds();
    void PollRSSFeed(const QString &Source, const QString &LastRetrieval);
    // Reads only Text: a large item is read on a job (cCaptureProgram_Spool.cpp).
    static RSSItemRecord GetRSSFromString(const QString &Text);
    // The outcome of a feed item's story saved apart, from the event loop.
    using FeedItemThen = std::function<void(StoryOutcome)>;
    // Not ok when the news database did not take the item's story (it then waits in the feed spool). With
    // then, a story the database saves apart (a large body) gives nullopt, and then gets its outcome.
    std::optional<StoryOutcome> SaveRSSFeed(RSSItemRecord &Item, const FeedItemThen &then = {});
    // Tweets and RSS items the news database could not take wait, as their messages, in the feed spool of
    // the profile and are filed from there in the order they came once it takes stories again, also after
    // a restart (cCaptureProgram_Spool.cpp). feedSpoolTextChanged says how many wait.
    void FileFeedMessage(const QString &Text);
    void FileSpooledFeedItems();
    QString FeedSpoolFolder() const;
    qsizetype SpooledFeedItemCount() const;
    void AttachRSSImages(const QString &Text);
    qint32 AttachRSSAudio(const QString &Text);
    const std::vector<RSSFeedEntry> &PolledRSSFeeds() const { return m_polledRSSFeeds; }
    // The RSS cart ring: only carts from the range start (1 or more) to its end are ever chosen,
    // erased or imported into; 0 when no cart can be had or no range is set.
    qint32 RSSAudio_GetNextRecordCartNumber();
    void RSSAudio_AutoErase(qint32 FromCartNumber, qint32 NumberCartsToClear);
    void RSSAudio_UpdateLastCapturedCart(qint32 CartNumber);

    // The pause from the window's opening to the sources' start: 5 s, or the machine value
    // "StartupDelayMs" under the capture program's key (milliseconds, kept within 50 to 60000), read when
    // the program is made.
    static constexpr int kStartupDelayMs = 5000;
    static int StartupDelayMs();

    QTimer timerStartup;
    QTimer tmrTwitter;
    QTimer tmrIndexLogs;
    QTimer tmrDiskSpace;

signals:
    // What the main window's status bar says ("" clears it).
    void statusTextChanged(const QString &text);
    // A line of the recent Twitter and RSS list, with the time it came.
    void recentLineAdded(const QString &received, const QString &text);
    // Why the Twitter program cannot be asked, and how many feed items wait ("" while nothing is wrong).
    void twitterProgramTextChanged(const QString &text);
    void feedSpoolTextChanged(const QString &text);
    // The opening of a news database: the menus that need one are off until databaseOpened (whose
    // station names the database); its splash is shown at openingShown, marked at openingValidated, and
    // ends at openingEnded (at once, or a moment later when linger is set).
    void databaseClosed();
    void databaseOpened(const QString &station);
    void openingShown();
    void openingValidated();
    void openingEnded(bool linger);
    // A slot's runner was made and is about to load (its window binds to it now); a slot's runner closed
    // and goes (its window goes with it); LoadSources ended (the windows are laid out).
    void sourceMade(int slot, iSourceRunner &runner);
    void sourceClosed(int slot);
    void sourcesLoaded();
    // A housekeeping run ended; a close waiting for it may go on.
    void houseKeepingFinished();

private:
    void timerStartup_Timer();
    bool commandLineHas(const QString &word) const;
    // What an opening with no name to open does when the server holds one news database: the start-up
    // takes it (a first start asks nothing it need not), a change of database by the person shows the
    // chooser all the same, so that the command is seen to do what it says.
    enum class SoleDatabase { Choose, Take };
    void openNewsDatabase(const QString &strDatabase, bool PromptForDB, SoleDatabase sole);
    void noNewsDatabase(const QString &why);
    QString chooseNewsDatabase(DatabaseChooser &chooser, const QString &location, const QString &connection,
                               SoleDatabase sole);
    void prepareNewsDatabase(const QString &location);
    void startOnNewsDatabase(const QString &name);
    bool linkPlayoutDatabase(DatabaseChooser &chooser, const QString &connection);
    void setStatusText(const QString &text);
    void connectDatabaseEvents();
    void clsDatabase_HouseKeepingStarted();
    void clsDatabase_HouseKeepingCategory(qint32 NewsItemType, qint16 Category, const QString &Action);
    void clsDatabase_HouseKeepingFinished();
    // The news database takes the stories again that it refused as busy: the feed spool and the sources
    // try again at once.
    void storiesTakenAgain();

    iCaptureAsk &m_ask;
    RunnerFactory m_runnerFactory;
    std::unique_ptr<cSettings> m_settings;
    std::unique_ptr<cNewsDB> m_database;
    // By slot, index 0 never used; after the database, so that the runners go before it.
    std::vector<std::unique_ptr<iSourceRunner>> m_sources;
    // Closed runners that wait for the event loop to delete them; those still waiting go first of all.
    std::vector<QPointer<QObject>> m_closedSources;
    qint32 m_rssCartStart = 0;
    qint32 m_rssCartEnd = 0;
    qint32 m_rssLastCart = 0;
    qint32 m_stationId = 0;
    qint32 m_lastHouseKeepingDay = 0;
    std::function<QDateTime()> m_clock;

    // Twitter and RSS capture.
    platform::MessageWindow *uHWndGrab1 = nullptr;   // child of the program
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
    // and twitterProgramTextChanged says so meanwhile.
    bool m_twitterMissingShown = false;
    bool m_twitterMissing = false;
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
    // Whether a story of the RSS item is filed already: of its title and link, and of its date when
    // datedToo; nullopt when the database could not be asked.
    std::optional<bool> rssItemFiled(const RSSItemRecord &item, bool datedToo) const;
    // The same for a tweet's message: a story of its text and account, posted when it says.
    std::optional<bool> tweetFiled(const QString &Text) const;
    // Whether a story of the title and link is filed, of the date (within a second) when it is valid.
    std::optional<bool> feedStoryFiled(const QString &title, const QString &hyperlink, const QDateTime &date) const;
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
    // The feed spool.
    // read is Text's RSS item when the caller read it already: a large item's reading costs much.
    std::optional<StoryOutcome> fileFeedItem(const QString &Text, const FeedItemThen &then = {},
                                             const RSSItemRecord *read = nullptr);
    void showFeedSpoolState(const QString &refusal);
    // A spooled item whose story was saved apart: its entry goes once it is filed, and the drain goes on.
    void feedItemSavedApart(const QString &name, const StoryOutcome &outcome);
    // True while a spooled item's story is being saved apart and the drain waits for its commit.
    bool feedItemSavingApart();
    // The spooled item being saved apart, "" when none.
    QString m_feedSavingApart;
    QTimer *m_feedSpoolTimer = nullptr;
    bool m_feedRefusalLogged = false;
    bool m_feedSpoolShown = false;
    bool m_filingFeedSpool = false;
    // The oldest waiting item may be filed already: a kill or a power cut between its story's commit and
    // the removal of its entry leaves it in the spool. Until an item of the spool is filed in this run,
    // and again after every refusal, an RSS item is looked up before it is filed.
    bool m_feedSpoolHeadUncertain = true;
    // A large spooled item is read apart (its reading takes the window thread most of a second), and the
    // drain goes on with it once it is back: the spool entry's name, and its RSS item (none for another
    // kind of message).
    struct FeedItemRead
    {
        QString name;
        std::optional<QMap<QString, QString>> entry;   // the spool's item
        std::optional<RSSItemRecord> item;
    };
    // Starts reading the spool entry name apart; False when a reading is under way still.
    bool readFeedItemApart(const QString &name);
    std::optional<FeedItemRead> m_feedItemRead;
    bool m_readingFeedItem = false;
    // A large message is appended to the spool apart (its record and write would hold the window thread),
    // one at a time; what comes meanwhile, large or small, waits behind it here, in the order it
    // came. The first is the one being appended. While one is, the window thread leaves the spool alone (its
    // lock is held by the write): the count of the spool from before the append stands in for it.
    std::deque<QString> m_feedAppends;
    qsizetype m_spooledBeforeAppend = 0;
    std::shared_ptr<QString> m_feedAppendError;   // the append's, once it has returned
    void appendFeedMessageApart();
    void feedMessageAppended();
    // The close's share: the append under way ends, and what waits behind it is appended at once.
    void finishFeedAppends();
    // The path of a message that nothing waits ahead of in memory.
    void fileFeedMessageNow(const QString &Text);
    // Last, so that they go first: their hand-backs need the members above.
    platform::BackgroundJob m_feedItemReading;
    platform::BackgroundJob m_feedAppending;
};
