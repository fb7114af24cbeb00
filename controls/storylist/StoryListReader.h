#pragma once

#include "controls/storylist/StoryListRecord.h"
#include "platform/sql/DbError.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {
class DbInterrupter;
}

// Reads a story list's statements on a thread and a connection of its own, so that a statement that
// scans long never holds the window: the rows come as the engine finds them, and the window takes
// them from the event loop whenever rowsReady() says some wait. One read at a time: a new one, a
// cancel or the reader's end stops the one under way within a moment (its statement is interrupted),
// and nothing more of it is given. The connections (one per database read, at most two) stay open
// between reads and close with closeConnections() or at the reader's end, on the reader's thread.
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

    // What the current read has given since the last take: its rows, and whether it has ended, and
    // with what failure (none: its rows came to their end).
    struct Taken
    {
        std::vector<StoryListRecord> rows;
        bool started = false;   // its statement went to the engine (its database is open)
        bool ended = false;
        std::optional<platform::DbError> error;   // the statement did not run (or its database did not open)
        bool incomplete = false;                  // the rows broke off before their end
    };
    Taken take();

    // The connections the reader holds open now (for its tests).
    int openConnections() const;

signals:
    // Rows or the end wait for take(); said once until the next take().
    void rowsReady();

private:
    struct Job
    {
        quint64 number = 0;
        QString connectText;
        QString sql;
        QVariantList values;
    };
    struct Open;   // one connection and its interrupter, on the reader's thread

    void run();
    void read(const Job &job, std::vector<Open> &connections);
    bool give(quint64 number, std::vector<StoryListRecord> &batch);
    void end(quint64 number, std::optional<platform::DbError> error, bool incomplete);
    void cancelLocked();
    void notifyLocked();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_next;          // waiting for the thread
    quint64 m_current = 0;              // the read whose rows are wanted (0: none)
    quint64 m_numbers = 0;
    quint64 m_running = 0;              // the read whose statement runs now, and its interrupter
    platform::DbInterrupter *m_interrupter = nullptr;
    bool m_closeWanted = false;
    bool m_stopping = false;
    bool m_notified = false;
    int m_openConnections = 0;
    Taken m_taken;
    std::thread m_thread;               // started with the first read
};
