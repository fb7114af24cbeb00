#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "capture/frame/StorySpool.h"
#include "capture/sources/wire/iWireLine.h"
#include "capture/sources/wire/iWireSourceContext.h"
#include "common/cStepScheduler.h"

class QTimer;
class RawLineJournal;
class cNewsStory;
struct StoryOutcome;
class cSourceConfig;
struct WireStory;

// A wire source's raw line journal and spool. What the port gives waits in the journal until the stories
// cut from it are spooled or filed; a wire story the news database cannot take (unreachable, busy, full,
// a refused row, or a source not registered yet) waits in an owner-only spool beside the slot file and is
// filed from there, oldest first and a slice of time a step, once the database takes stories again, also
// after a restart. Nothing that arrives meanwhile overtakes what waits. The stories filed from the line in
// one step of the split share one commit (a burst pays one sync for several), each kept in the spool until
// it is in.
class WireSpool : public QObject
{
    Q_OBJECT
public:
    WireSpool(iWireSourceContext &source, iWireLine &line, QObject *parent = nullptr);
    ~WireSpool() override;

    // A story cut from the line: filed, or kept in the spool behind those that wait. A cut story (the
    // story an older version kept at its last close, which the next bytes did not continue) says so in
    // its notes.
    void FileWireStory(const WireStory &story);
    QString SpoolFolder() const;
    qsizetype SpooledStoryCount() const;
    void FileSpooledStories();
    // The bytes the spool may hold on disk; at it the wire text waits unsplit, then in the port.
    qint64 SpoolLimit() const { return m_spoolLimit; }
    bool SpoolFull() const;
    // Reads the machine value "WireSpoolLimitBytes" (default 256 MB) and counts the spool afresh.
    void ReadSpoolLimit();
    // The lamp and the log say what waits, and the retries go on while anything does; refusal: why the
    // database did not take the last story.
    void ShowSpoolState(const QString &refusal);
    // Where a story open at a close waited for the next start before the raw line journal kept the line
    // (read once at a start, should an older version have left one).
    QString OpenStoryFile() const;
    void ResumeOpenStory();
    // What the capture port gave, kept on disk until the stories cut from it are in the spool or filed.
    QString JournalFile() const;
    const RawLineJournal *Journal() const { return m_journal.get(); }
    // The capture's journal, opened at a start (kept through a reload) and read from its consumed mark,
    // or from the newest spooled story's end when a kill came between its spooling and the mark.
    void OpenJournal();
    void CloseJournal();
    // The port holds the line back while the journal cannot take it, and lets it flow again.
    void LineHeld(const QString &reason);
    void LineFlowing();
    // Commits the stories filed from the line since the split's step began (they share one commit), then
    // takes them from the spool and shows them; a group that could not be committed waits in the spool and
    // is filed from there a story at a time. Called at the end of every step of the split.
    void EndFilingGroup();
    // Ends the drain between two steps (a close, a removal, new settings).
    void Stop();
    // The journal closed and the retries stopped; what waits is filed at the next start.
    void Close();
    // A removed source's journal and spool go, once nothing in them waits (WireSource::PrepareRemoval); a
    // spool with stories set aside stays for a person to look at.
    void Drop();

private:
    cSourceConfig *config() const;
    void log(const QString &text, qint32 level = 5, qint32 indent = 0) const;
    // Files a wire story while nothing waits, kept in the spool until its commit.
    void fileFromTheLine(const StorySpool::Item &item, bool inStep);
    // Whether a story filed from the line now joins a group (one is open, or one could be begun within
    // the split's step).
    bool joinFilingGroup(bool inStep);
    // Puts a wire story in the spool behind those that wait; refusal: why it could not be filed now.
    void spoolWireStory(const StorySpool::Item &item, const QString &refusal);
    // What follows a spooled story's save, or its finding filed before: False when the drain ends here.
    bool followSpooledSave(StorySpool &spool, const QString &name, bool filedBefore,
                           const std::shared_ptr<cNewsStory> &saved, const QString &refusal);
    // The outcome of a spooled story saved apart (a large body); the drain goes on from it.
    void savedApart(const QString &name, const StoryOutcome &outcome, const std::shared_ptr<cNewsStory> &story);
    // True while a spooled story is being saved apart and the drain waits for its commit.
    bool savingApart();
    void startSpoolTimer();
    void fileSpoolStep();
    // A new story marked cut in its notes; null when not cut.
    std::shared_ptr<cNewsStory> cutStory(bool cut);
    // Keeps the spool's figures as an item is added or goes (its file still there).
    void countSpooled(const QString &name, bool added);
    bool keptInSpool(const QString &openText) const;
    // The stories cut from the line up to offset are kept (spooled or filed): the journal lets them go.
    void journalKept(qint64 offset);
    // The item carries where its story ended in the journal, so that a start after a kill between its
    // spooling and the mark does not cut it again, and its key; the journal is synced through it.
    void markJournalEnd(StorySpool::Item &item, qint64 end);
    // The item's story is kept: filed, or (inSpool) waiting in the spool, which is synced before the mark
    // passes it. The mark moves at settleJournalMark, between two filing groups.
    void journalKept(const StorySpool::Item &item, bool inSpool);
    void keptTo(std::optional<qint64> end, bool inSpool);
    void settleJournalMark();
    // The story was cut from what the journal held at its opening: it may have been filed before.
    bool replayed(const StorySpool::Item &item) const;
    // A story cut again that was filed before (its mark taken back) is let go; one the database cannot be
    // asked about waits in the spool. False: it is filed now.
    bool filedBefore(const StorySpool::Item &item);
    void commitFilingGroup();
    bool keepUnspooled();

    iWireSourceContext &m_source;
    iWireLine &m_line;
    std::shared_ptr<RawLineJournal> m_journal;
    bool m_lineHeld = false;
    // The journal's offset the stories cut so far are kept up to, and whether some of them wait in the
    // spool unsynced; the mark follows once they are on disk.
    qint64 m_keptTo = 0;
    bool m_spoolUnsynced = false;
    bool m_journalSyncLogged = false;
    // The journal's end at its opening: stories cut up to it are looked up before they are filed.
    quint64 m_replayJournal = 0;
    qint64 m_replayEnd = -1;
    bool m_replayLogPending = false;
    // The drain's steps: a close, a removal or new settings cancel them.
    cStepScheduler m_spoolSteps;
    // Wire stories the spool could not be written for (a full disk), oldest first: they go to the spool
    // before anything else, and meanwhile the wire text waits unsplit as at the spool's bound.
    QList<StorySpool::Item> m_unspooled;
    QTimer *m_spoolTimer = nullptr;
    bool m_spoolRefusalLogged = false;
    bool m_spoolBoundLogged = false;
    qint64 m_spoolLimit = 0;
    // The spool's items and their bytes, counted once (-1: not yet) and kept from then on.
    mutable qsizetype m_spoolCount = -1;
    mutable qint64 m_spoolBytes = 0;
    mutable QString m_spoolCountedFolder;
    // The spooled items a drain under way has still to file, oldest first.
    QStringList m_spoolNames;
    // The oldest waiting item may be filed already: a kill between its story's commit and its removal, or
    // a commit whose answer was lost with the connection, leaves it in the spool. Until a story of the
    // spool is filed in this run, and again after every refusal, it is looked up before it is filed.
    bool m_spoolHeadUncertain = true;
    // The spooled item whose story is being saved apart, "" when none.
    QString m_savingApart;
    // The stories of the open filing group, saved and not committed yet, oldest first: each waits in the
    // spool until the commit.
    struct GroupedStory
    {
        QString name;
        std::shared_ptr<cNewsStory> story;
        std::optional<qint64> journalEnd;
    };
    bool m_grouping = false;
    QList<GroupedStory> m_group;
    QElapsedTimer m_groupAge;
};
