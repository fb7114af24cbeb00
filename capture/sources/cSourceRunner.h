#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "capture/frame/iSourceProgram.h"
#include "capture/frame/iSourceRunner.h"
#include "capture/sources/SourceSetAside.h"
#include "capture/sources/downloads/DownloadResults.h"
#include "capture/sources/folder/SourceFolderChecks.h"
#include "capture/sources/index/SourceIndex.h"
#include "capture/sources/RawStoryBox.h"
#include "capture/sources/SourceStatus.h"
#include "capture/sources/audio/SourceCarts.h"
#include "capture/sources/wire/WireSource.h"
#include "capture/sources/iSourceContext.h"
#include "common/cStepScheduler.h"
#include "newsdb/StoryOutcome.h"
#include "newsmodel/NewsEnums.h"

class cNewsDB;
class cNewsStory;
class cSourceConfig;
class cSourceText;
class cWireCapture;
class uComm3;
class SourceMailbox;
namespace platform {
class MessageWindow;
struct CopyDataRecord;
}

// The work of one capture source slot: it loads the slot's settings file and the source configuration,
// registers the source in the news database's Sources table, runs its polling timers (folder and FTP
// checks, index files, the mailbox, audio scans), opens its capture and bounce ports and cuts the wire
// text into stories, keeps the spool of wire stories the database could not take, the processed and
// set-aside lists, and takes in what the web downloader fetched for it. It shows nothing: what a person
// should see (the lamp, the captions, the status texts, the recent items, the raw story) it signals.
//
// A close, a removal or new settings stop the work between two steps: every step of it is queued on a step
// scheduler, which the stop cancels.
class cSourceRunner : public QObject, public iWireSourceContext, public iSourceRunner, private iDownloadChecks
{
    Q_OBJECT
public:
    explicit cSourceRunner(iSourceProgram &program, QObject *parent = nullptr);
    ~cSourceRunner() override;

    qint16 SourceNumber() const override { return m_sourceNumber; }
    void SetSourceNumber(qint16 SourceNumber) override { m_sourceNumber = SourceNumber; }
    // Starts the source: its timers, its ports and its lamp.
    void Begin() override;
    // True while a step of the work runs (a story, an index piece, a file of a check); between the steps
    // of a check the source may close, and the check stops there.
    bool bProcessing() const override { return m_processing; }
    bool HasSourceConfig() const override { return clsSourceConfig != nullptr; }
    qint32 audioStartCart() const override { return m_carts.StartCart(); }
    qint32 audioEndCart() const override { return m_carts.EndCart(); }
    // True while LoadSettings runs: the source cannot close then.
    bool Loading() const override { return m_loading; }
    // Stops the work for good: the check in progress ends between two files, the ports close, the open
    // wire story is kept for the next start and the slot settings are saved.
    void Close() override;

    // Stops the source, (re)reads the slot file and the configuration, registers the source and prepares
    // the timers; True when the source ended up enabled.
    bool LoadSettings() override;
    // Writes the slot's port, sound card and cart keys, and a default configuration file when the named
    // one is missing; False when the slot has no configuration file.
    bool SaveSettings();
    // Set and cleared by a ProcessingStep around each step (ProcessingStep.h).
    void SetProcessing(bool processing) override { m_processing = processing; }
    // True while a folder check, an FTP request round or an index scan goes on in queued steps.
    bool StepsPending() const { return m_folders.Pending() || m_index.Scanning(); }

    // A captured text becomes a saved story (see cStoryProcessor), given back in story once ok. Without a
    // news database the database refuses it; without a configuration the text makes no story.
    StoryOutcome ProcessStory(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                              const QString &externalReference, const QString &newsMLFile) override;
    std::optional<StoryOutcome> ProcessStoryThen(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                                                 const QString &externalReference, const QString &newsMLFile,
                                                 StoryThen then) override;
    // A wire source's raw line journal and the spool of its stories the news database could not take yet.
    WireSpool &Spool() { return m_wire.Spool(); }
    // The wire stories waiting in the spool.
    qsizetype SpooledStoryCount() const { return m_wire.Spool().SpooledStoryCount(); }
    // A wire source's ports and the split of its text.
    WireSource &Wire() { return m_wire; }
    // iStoryHost
    void ShowStory(const QString &html) override;
    void ReportCorruptedStory(const cSourceConfig &source, const cNewsStory &story) override;
    qint32 ReplyHandle() const override;

    // The lamp and the recent items.
    void SetDisplayStatus(qint32 StatusLED, const QString &ToolTipText) override;
    // The lamp, the status bar and the captions as shown.
    SourceStatus &Status() { return m_status; }
    // A yellow notice is cleared to green "Running OK" (the lamp clicked).
    void ClearNotice();
    void SetStatusBarText(const QString &text) override;
    QString StatusBarText() const override { return m_status.StatusBarText(); }
    void WriteSourceLog(const QString &text, qint32 level = 5, qint32 indent = 0) override;
    void AddRecentItem(enNewsItemType ItemType, qint32 Reference, const QDateTime &Captured, const QString &Title,
                       const QString &AudioText, const QString &CategoryText) override;
    void AddRecentStory(const cNewsStory *story) override;

    // Audio import into the source's carts (SourceCarts): the cart number, 0 when nothing was imported.
    qint32 ProcessAudio(const QString &FileName, const QString &DisplayName, const bool &LinkToStory,
                        const qint32 &StoryReference) override
    {
        return m_carts.ProcessAudio(FileName, DisplayName, LinkToStory, StoryReference);
    }
    // The source's cart range, sound card and write position.
    const SourceCarts &Carts() const { return m_carts; }

    std::unique_ptr<cSourceConfig> clsSourceConfig;
    QString ConfigurationFileName;
    QString INIFile;

    QTimer tmrCheckStoryIndex;
    QTimer tmrScanAudioFiles;
    // The mailbox of a POP3 source: its checks start from the story timer when the control is idle.
    SourceMailbox &Mailbox() const { return *m_mailbox; }
    // The source's message receiver: its handle is the return address of the source's download requests.
    platform::MessageWindow *uHWndGrab1;

    // Story index files: a local one read, a web one fetched first; each new story file asked for.
    SourceIndex &Index() { return m_index; }

    // What the web downloader fetched for the source, taken in by its Reference.
    DownloadResults &Downloads() { return m_downloads; }
    // Deletes a remote file from the FTP server of the configuration that names it (SourceFolderChecks).
    void DeleteFTPSourceFile(const QString &FileName) override { m_folders.DeleteFTPSourceFile(FileName); }
    // The news database's Temp folder, where the web downloader writes this source's files.
    QString DownloadTempFolder() const override;
    void NoteDownloadRequest(const QString &destination, const QString &source) override;
    const DownloadRequestBook &RequestedDownloads() const { return m_downloads.RequestedDownloads(); }
    double LastStoryCheck() const { return tLastStoryCheck; }
    double LastAudioCheck() const { return tLastAudioCheck; }

    // The story and audio folder checks, local or on an FTP server.
    SourceFolderChecks &Folders() { return m_folders; }
    // The polling timers (cSourceRunner_Polling.cpp): each ticks every 2 seconds and works when its check
    // interval has passed; a story check and an audio scan of the source never overlap. A folder check
    // (SourceFolderChecks) looks at all its files at once and, one settle interval (1 second) later, takes
    // each one whose size and lock stayed the same; the running markers stay "1" until its last step. The
    // machine values "PollTickMs" and "FileSettleMs" under the capture program's key, read with the
    // settings, set the tick and the settle interval in milliseconds (50 to 60000).
    void tmrCheckStoryIndex_Timer();
    void tmrScanAudioFiles_Timer();

signals:
    // What the audio import or scan is doing, and what the mail check is doing.
    void audioStatusChanged(const QString &text);
    void mailStatusChanged(const QString &text);
    void sourceNameChanged(const QString &name);
    // False: the slot has no configuration (the window says how to give it one); True: it has one.
    void configuredChanged(bool configured);
    void recentItemAdded(enNewsItemType ItemType, qint32 Reference, const QDateTime &Captured, const QString &Title,
                         const QString &AudioText, const QString &CategoryText);
    // The raw text of the story at hand (the start of it), plain or as HTML.
    void rawStoryShown(const QString &text, bool html);
    // The wire text as it arrives (its last kDisplayLimit characters or so), newest at the end.
    void wireTextShown(const QString &text);
    // A port of the source could not be opened: the person is told (message), the source goes on.
    void portOpenFailed(const QString &message);

private:
    bool registerSource();
    // LoadSettings' steps: the timers and steps of the old settings stopped, the slot file and the
    // configuration read afresh, and the source registered; registerOrSpool is False when the source
    // must stay stopped without its Sources row (a wire source captures into its spool meanwhile).
    void stopForNewSettings();
    void readConfiguration();
    bool registerOrSpool();
    bool ensurePagewick();
    void readSlotPorts();
    // LoadSettings' look at the text and audio settings: the captions, the lamp when one cannot be used,
    // and the polling timers of those that can.
    void prepareStoryChecks();
    void prepareAudio();
    void disableSource();
    void uHWndGrab1_CopyDataReceivedEx(const platform::CopyDataRecord &record, qint32 wParam, qint32 &result);
    // Begin's last step, once the wire source's opens are done (portsOpened) or at once for other sources.
    void portsOpened(const WireOpens &opens);
    void beginFinished();
    // The story check that waited for a mail check (generation: of m_steps then) ends with it.
    void mailCheckOver(quint64 generation);
    SourceMailbox *m_mailbox;
    // iSourceContext
    cSourceConfig *SourceConfig() const override { return clsSourceConfig.get(); }
    QString SlotFile() const override { return INIFile; }
    cNewsDB *NewsDatabase() const override { return m_program.NewsDatabase(); }
    bool ProgramClosing() const override { return m_program.Closing(); }
    void StampChecks(bool audioToo) override;
    void SetTextCaption(const QString &text) override;
    cStepScheduler &Steps() override { return m_steps; }
    bool Closed() const override { return m_closed; }
    StoryFile ReadStoryFile(const QString &path) override;
    // iWireSourceContext
    bool Unregistered() const override { return m_registrationFailed; }
    bool RegisterSource() override;
    QString LampText() const override { return m_status.LampText(); }
    bool SourceInError() const override { return m_sourceError; }
    // iDownloadChecks
    void IndexDownloaded(const QString &indexFile) override { m_index.IndexDownloaded(indexFile); }
    qint64 FtpStoryScans() const override { return m_folders.FtpStoryScans(); }

    // The steps of the checks, index scans and request rounds: stopSteps cancels them, and the spool's drain.
    cStepScheduler m_steps;
    bool m_closed = false;

    // The story check of the source's type: True when it ended at once; False when it goes on in queued
    // steps or a mail check (which end it) or the program is closing.
    bool startStoryCheck(const cSourceText &text);
    void finishStoryCheck();
    void finishAudioScan();
    // Ends the check, index scan and request round in progress between two steps: a close, a source
    // removal or new settings; the files not taken yet are taken by the next check.
    void stopSteps();
    void setRunning(bool running);

    iSourceProgram &m_program;
    qint16 m_sourceNumber = 0;
    static constexpr int kDefaultTickMs = 2000;
    int m_tickMs = kDefaultTickMs;
    bool m_processing = false;
    bool m_loading = false;
    bool m_storyTimerOn = false;
    bool m_audioTimerOn = false;
    bool m_soundCardCapture = false;
    bool m_sourceError = false;
    // What Begin found before the ports: once a port that failed at the start opens, its failure no
    // longer stands; and a network bounce that could not be opened (a warning on the lamp).
    bool m_errorBeforePorts = false;
    bool m_bounceWarning = false;
    bool m_registrationFailed = false;
    double tLastStoryCheck = 0;
    double tLastAudioCheck = 0;
    SourceStatus m_status;
    // A recent title is shown to at most kRecentTitleShown characters (RawStoryBox says why).
    static constexpr qsizetype kRecentTitleShown = 1024;
    RawStoryBox m_rawStory;
    SourceCarts m_carts{*this};
    // The parts that own their state; they are made last, as they are handed the runner.
    SourceSetAside m_setAside{*this};
    DownloadResults m_downloads{*this, *this, m_setAside};
    SourceIndex m_index{*this, m_setAside, m_downloads};
    SourceFolderChecks m_folders{*this, m_setAside, m_downloads};
    WireSource m_wire{*this, m_rawStory};
};
