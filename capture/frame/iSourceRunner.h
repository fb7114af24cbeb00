#pragma once

#include <QString>
#include <QtGlobal>

// What the program object needs of the runner of one source slot. The runners are built above the
// frame, so the window layer hands the program a factory that makes them.
class iSourceRunner
{
public:
    virtual ~iSourceRunner() = default;
    virtual qint16 SourceNumber() const = 0;
    virtual void SetSourceNumber(qint16 SourceNumber) = 0;
    // Stops the source, (re)reads its slot file and configuration; True when it ended up enabled.
    virtual bool LoadSettings() = 0;
    // Starts the source: its timers, its ports and its lamp.
    virtual void Begin() = 0;
    // Stops the work for good and saves the slot settings.
    virtual void Close() = 0;
    // Before the source is removed: while it holds stories unfiled (in its spool, or wire text in its raw
    // line journal), the reason the removal must wait comes back and the source goes on filing them.
    // Otherwise the wire story open now is filed (nothing will continue it), and once nothing waits the
    // journal and the spool are dropped and "" comes back.
    virtual QString PrepareRemoval() = 0;
    // True while LoadSettings runs: the source cannot close then.
    virtual bool Loading() const = 0;
    // True while a story or an index is being processed: the program does not close meanwhile.
    virtual bool bProcessing() const = 0;
    // True while a configuration is loaded.
    virtual bool HasSourceConfig() const = 0;
    virtual qint32 audioStartCart() const = 0;
    virtual qint32 audioEndCart() const = 0;
    // The news database takes new stories again after refusing some as busy: a source it refused tries
    // again at once.
    virtual void StoriesTakenAgain() = 0;
    virtual void WriteSourceLog(const QString &text, qint32 level = 5, qint32 indent = 0) = 0;
};
