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
#include "capture/sources/mail/SourceMailbox.h"
#include "capture/sources/polling/SourcePolling.h"
#include "capture/sources/RawStoryBox.h"
#include "capture/sources/SourceStatus.h"
#include "capture/sources/audio/SourceCarts.h"
#include "capture/sources/wire/WireSource.h"
#include "capture/sources/iSourceContext.h"
#include "common/cStepScheduler.h"
#include "newsdb/StoryOutcome.h"
#include "newsmodel/NewsEnums.h"

class cNewsAudio;
class cNewsDB;
class cNewsStory;
class cSourceConfig;
class cSourceText;
class cWireCapture;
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
// The runner keeps the slot's settings, its life (load, begin, close), the lamp and status and the step
// scheduler; the work itself is its parts' (the wire source, the folder checks, the index, the mailbox,
// the download results, the carts and the polling timers), each handed a context of the source rather
// than the runner. A close, a removal or new settings stop the work between two steps: every step of it
// is queued on the step scheduler, which the stop cancels.
class cSourceRunner : public QObject, public iSourceRunner
{
    Q_OBJECT
public:
    explicit cSourceRunner(iSourceProgram &program, QObject *parent = nullptr);
    ~cSourceRunner() override;

    // The lamp's colours, as SetDisplayStatus takes them (the parts' own, iStoryHost).
    enum StatusLED { ledRed = iStoryHost::ledRed, ledYellow = iStoryHost::ledYellow, ledGreen = iStoryHost::ledGreen };

    qint16 SourceNumber() const override { return m_sourceNumber; }
    void SetSourceNumber(qint16 SourceNumber) override { m_sourceNumber = SourceNumber; }
    // Starts the source: its timers, its ports and its lamp.
    void Begin() override;
    // True while a step of the work runs (a story, an index piece, a file of a check); between the steps
    // of a check the source may close, and the check stops there.
    bool bProcessing() const override { return m_processing; }
    // Set and cleared by a ProcessingStep around each step (ProcessingStep.h).
    void SetProcessing(bool processing) { m_processing = processing; }
    bool HasSourceConfig() const override { return clsSourceConfig != nullptr; }
    qint32 audioStartCart() const override { return m_carts.StartCart(); }
    qint32 audioEndCart() const override { return m_carts.EndCart(); }
    // True while LoadSettings runs: the source cannot close then.
    bool Loading() const override { return m_loading; }
    QString PrepareRemoval() override;
    // Stops the work for good: the check in progress ends between two files, the ports close, the open
    // wire story is kept for the next start and the slot settings are saved.
    void Close() override;
    // What the news database refused of this source as busy is tried again now: the spool's stories and a
    // story check.
    void StoriesTakenAgain() override;

    // Stops the source, (re)reads the slot file and the configuration, registers the source and prepares
    // the timers; True when the source ended up enabled.
    bool LoadSettings() override;
    // Writes the slot's port, sound card and cart keys, and a default configuration file when the named
    // one is missing; False when the slot has no configuration file.
    bool SaveSettings();
    // The source's configuration, or null while the slot has none (new settings replace it); the file it
    // was read from, named by the slot's settings file.
    cSourceConfig *SourceConfig() const { return clsSourceConfig.get(); }
    QString ConfigurationFile() const { return ConfigurationFileName; }
    // The slot's settings file, "" when the program has none: the parts keep their lists beside it.
    QString SlotFile() const { return INIFile; }
    // True while a folder check, an FTP request round or an index scan goes on in queued steps.
    bool StepsPending() const { return m_folders.Pending() || m_index.Scanning(); }
    // True while a large story's text steps run apart, before it goes to the news database.
    bool PreparingLargeStory() const;

    // A wire source's raw line journal and the spool of its stories the news database could not take yet.
    WireSpool &Spool() { return m_wire.Spool(); }
    // The wire stories waiting in the spool.
    qsizetype SpooledStoryCount() const { return m_wire.Spool().SpooledStoryCount(); }
    // A wire source's ports and the split of its text.
    WireSource &Wire() { return m_wire; }

    // The lamp (logged) and the recent items.
    void SetDisplayStatus(qint32 StatusLED, const QString &ToolTipText);
    // The lamp, the status bar and the captions as shown.
    SourceStatus &Status() { return m_status; }
    // A yellow notice is cleared to green "Running OK" (the lamp clicked).
    void ClearNotice();
    void WriteSourceLog(const QString &text, qint32 level = 5, qint32 indent = 0) override;
    // A row of the recent items, its title cut to what the list shows.
    void AddRecentItem(enNewsItemType ItemType, qint32 Reference, const QDateTime &Captured, const QString &Title,
                       const QString &AudioText, const QString &CategoryText);
    // The row of an audio item: its cart's title and number, and its audio category's name ("Category "
    // and the number when the tree has no such category). Nothing for no item.
    void AddRecentAudio(cNewsAudio *audio);

    // The source's cart range, sound card and write position.
    const SourceCarts &Carts() const { return m_carts; }
    // The mailbox of a POP3 source: its checks start from the story timer when the control is idle.
    SourceMailbox &Mailbox() { return m_mailbox; }
    // Story index files: a local one read, a web one fetched first; each new story file asked for.
    SourceIndex &Index() { return m_index; }
    // What the web downloader fetched for the source, taken in by its Reference.
    DownloadResults &Downloads() { return m_downloads; }
    // The handle of the source's message receiver: the return address of its download requests.
    qint32 ReplyHandle() const;
    // The news database's Temp folder, where the web downloader writes this source's files.
    QString DownloadTempFolder() const;
    // The story and audio folder checks, local or on an FTP server.
    SourceFolderChecks &Folders() { return m_folders; }
    // The story and audio timers and the checks they start.
    SourcePolling &Polling() { return m_polling; }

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
    // What the parts are handed of the source (cSourceRunner_PartsContext.h).
    class PartsContext;

    // Finds or adds the source's row in the Sources table; False (logged) when it cannot.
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
    // bounceWarning: the start's network bounce could not be opened (a warning on the lamp).
    void beginFinished(bool bounceWarning = false);
    // Ends the check, index scan and request round in progress between two steps: a close, a source
    // removal or new settings; the files not taken yet are taken by the next check.
    void stopSteps();

    iSourceProgram &m_program;
    // Made first and gone last: every part holds it.
    std::unique_ptr<PartsContext> m_context;
    std::unique_ptr<cSourceConfig> clsSourceConfig;
    QString ConfigurationFileName;
    QString INIFile;
    // The source's message receiver (a child of the runner).
    platform::MessageWindow *uHWndGrab1;
    // The steps of the checks, index scans and request rounds: stopSteps cancels them, and the spool's drain.
    cStepScheduler m_steps;
    bool m_closed = false;
    qint16 m_sourceNumber = 0;
    bool m_processing = false;
    bool m_loading = false;
    bool m_sourceError = false;
    // What Begin found before the ports: once a port that failed at the start opens, its failure no
    // longer stands.
    bool m_errorBeforePorts = false;
    bool m_registrationFailed = false;
    SourceStatus m_status;
    // A recent title is shown to at most kRecentTitleShown characters (RawStoryBox says why).
    static constexpr qsizetype kRecentTitleShown = 1024;
    RawStoryBox m_rawStory;
    // The parts that own their state, each handed the context.
    SourceCarts m_carts;
    SourceSetAside m_setAside;
    DownloadResults m_downloads;
    SourceIndex m_index;
    SourceFolderChecks m_folders;
    WireSource m_wire;
    SourceMailbox m_mailbox;
    SourcePolling m_polling;
};
