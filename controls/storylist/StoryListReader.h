#pragma once

#include "controls/storylist/StoryListRecord.h"
#include "platform/events/BackgroundJob.h"
#include "platform/sql/DbError.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class DbInterrupter;
}

// Reads a story list's statements on a thread and a connection of its own, so that a statement that
// scans long never holds the window: the rows come as the engine finds them, and the window takes
// them from the event loop whenever rowsReady() says some wait. One read at a time: a new one, a
// cancel or the reader's end stops the one under way within a moment (its statement is interrupted),
// and nothing more of it is given. The connections (one per database read, at most two) stay open
// between reads and close with closeConnections() or at the reader's end, on the reader's thread; the end
// severs a connection whose server no longer answers and waits for the thread a moment at most.
// Everything but the thread itself is called from the window thread.
class StoryListReader : public QObject
{
    Q_OBJECT
public:
    explicit StoryListReader(QObject *parent = nullptr);
    ~StoryListReader() override;

    // Starts reading the T-SQL statement on the database of the connection text; a read under way is
    // cancelled first.
    void start(const QString &connectText, const QString &sql, const QVariantList &values);
    void cancel();
    // Closes the connections once no read is under way (a new read opens one again).
    void closeConnections();

    // Rows as the reader hands them over, batch by batch.
    using Batches = std::vector<std::vector<StoryListRecord>>;

    // What the current read has given since the last take: its rows, batch by batch as they were read,
    // and whether it has ended, and with what failure (none: its rows came to their end).
    struct Taken
    {
        Batches batches;
        bool started = false;   // its statement went to the engine (its database is open)
        bool ended = false;
        std::optional<platform::DbError> error;   // the statement did not run (or its database did not open)
        bool incomplete = false;                  // the rows broke off before their end
    };
    // spent: batches taken before whose rows the window has made its own, given back to be filled again on
    // the reader's thread. Freed on the window thread, their memory would go back to the reader thread's
    // allocator under a lock that the reader, at its lower priority, may hold while it waits for a processor.
    Taken take(Batches spent = {});

    // The reader's thread runs at this nice value, below the window's and the capture's threads.
    static constexpr int kNice = 5;

    // The connections the reader holds open now (for its tests).
    int openConnections() const;

signals:
    // Rows or the end wait for take(); said once until the next take() or the next read.
    void rowsReady();

private:
    struct Shared;    // what the window thread and the reader's thread share; the reading may outlive this
    class Reading;    // the reader's thread's part

    quint64 m_numbers = 0;
    std::shared_ptr<Shared> m_shared;
    // Last, so that it goes first: the reader's thread, started with the first read.
    platform::BackgroundJob m_job;
};
