#include "controls/storylist/StoryListReader.h"

#include "platform/sql/DbConnection.h"
#include "platform/sql/DbInterrupter.h"
#include "platform/sql/DbRecordset.h"

#include <QElapsedTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>
#include <memory>
#include <utility>

namespace {

// The databases a list reads: the news database and the playout media database.
constexpr size_t kMostConnections = 2;
// Rows are handed to the window this many at a time, or once this long has gone since the last ones.
constexpr size_t kBatchRows = 64;
constexpr qint64 kBatchMilliseconds = 5;
// Batches given back and kept for the reader to fill again; more are let go where they are.
constexpr size_t kMostSpentBatches = 32;
// Batches a take makes room for: more than the reader gives between two takes but on a stalled window.
constexpr size_t kTakenBatches = 64;

} // namespace

struct StoryListReader::Shared
{
    struct Job
    {
        quint64 number = 0;
        QString connectText;
        QString sql;
        QVariantList values;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Job> next;          // waiting for the thread
    quint64 current = 0;              // the read whose rows are wanted (0: none)
    quint64 running = 0;              // the read whose statement runs now, and its interrupter
    platform::DbInterrupter *interrupter = nullptr;
    bool closeWanted = false;
    bool stopping = false;
    bool notified = false;
    int openConnections = 0;
    Taken taken;
    Batches spent;   // given back by the window, to be filled again

    void cancelLocked()
    {
        current = 0;
        next.reset();
        taken = {};
        // A word said for the read that goes may never be taken (the window that heard it had no fill to
        // take it for): the next read says its own.
        notified = false;
        if (running != 0 && interrupter)
            interrupter->interrupt();
    }
};

// The reader's thread: it touches only the shared state, and hands rowsReady to the window's thread
// through its worker.
class StoryListReader::Reading
{
public:
    Reading(Shared &shared, const platform::BackgroundJob::Worker &worker, StoryListReader *reader)
        : m_shared(shared), m_worker(worker), m_reader(reader)
    {
    }
    void run();

private:
    // The interrupter goes first, before its connection closes.
    struct Open
    {
        std::unique_ptr<platform::DbConnection> connection;
        std::unique_ptr<platform::DbInterrupter> interrupter;
    };

    void read(const Shared::Job &job, std::vector<Open> &connections);
    bool give(quint64 number, std::vector<StoryListRecord> &batch);
    void end(quint64 number, std::optional<platform::DbError> error, bool incomplete);
    bool firstWordLocked();
    void tell();

    Shared &m_shared;
    const platform::BackgroundJob::Worker &m_worker;
    StoryListReader *m_reader;   // reached only through what the worker hands back
};

StoryListReader::StoryListReader(QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
}

StoryListReader::~StoryListReader()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->cancelLocked();
        // A server that no longer answers would hold the end of the list here: the connection breaks.
        if (m_shared->interrupter)
            m_shared->interrupter->sever();
    }
    m_shared->wake.notify_all();
    m_job.End();
}

void StoryListReader::start(const QString &connectText, const QString &sql, const QVariantList &values)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->cancelLocked();
        m_shared->current = ++m_numbers;
        m_shared->next = Shared::Job{m_shared->current, connectText, sql, values};
        m_shared->closeWanted = false;
    }
    m_shared->wake.notify_all();
    if (!m_job.Running()) {
        m_job.Start([shared = m_shared, this](const platform::BackgroundJob::Worker &worker) {
            Reading(*shared, worker, this).run();
        });
    }
}

void StoryListReader::cancel()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->cancelLocked();
}

void StoryListReader::closeConnections()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->cancelLocked();
        m_shared->closeWanted = true;
    }
    m_shared->wake.notify_all();
}

StoryListReader::Taken StoryListReader::take(Batches spent)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->notified = false;
    while (!spent.empty() && m_shared->spent.size() < kMostSpentBatches) {
        m_shared->spent.push_back(std::move(spent.back()));
        spent.pop_back();
    }
    Taken taken = std::exchange(m_shared->taken, {});
    // The list of the next batches is made here, on the window's thread, which frees it again.
    m_shared->taken.batches.reserve(kTakenBatches);
    return taken;
}

int StoryListReader::openConnections() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->openConnections;
}

// The reader's thread ---------------------------------------------------------------------------------

// Under the lock: whether this is the first word since the window last took, and so is to be said.
bool StoryListReader::Reading::firstWordLocked()
{
    return !std::exchange(m_shared.notified, true);
}

// Said once the lock is let go: posting takes the window thread's event queue lock, which the window
// must never wait for behind this thread.
void StoryListReader::Reading::tell()
{
    StoryListReader *reader = m_reader;
    m_worker.Post([reader] { emit reader->rowsReady(); });
}

void StoryListReader::Reading::run()
{
    // The window comes first on a busy machine: the reader is the one to wait (Linux keeps the nice value
    // per thread).
    setpriority(PRIO_PROCESS, pid_t(gettid()), kNice);
    std::vector<Open> connections;
    std::unique_lock lock(m_shared.mutex);
    for (;;) {
        m_shared.wake.wait(lock, [this] { return m_shared.stopping || m_shared.next || m_shared.closeWanted; });
        if (m_shared.stopping)
            break;
        if (m_shared.next) {
            const Shared::Job job = std::move(*m_shared.next);
            m_shared.next.reset();
            lock.unlock();
            read(job, connections);
            lock.lock();
        } else {
            m_shared.closeWanted = false;
            lock.unlock();
            connections.clear();
            lock.lock();
        }
        m_shared.openConnections = int(connections.size());
    }
    lock.unlock();
    // Closed on the thread they were opened on, as Qt's connections must be.
    connections.clear();
    lock.lock();
    m_shared.openConnections = 0;
}

void StoryListReader::Reading::read(const Shared::Job &job, std::vector<Open> &connections)
{
    auto found = std::find_if(connections.begin(), connections.end(),
                              [&](const Open &open) { return open.connection->connectText() == job.connectText; });
    if (found == connections.end()) {
        Open open{std::make_unique<platform::DbConnection>(), nullptr};
        if (!open.connection->open(job.connectText)) {
            end(job.number, open.connection->lastError(), false);
            return;
        }
        open.interrupter = std::make_unique<platform::DbInterrupter>(*open.connection);
        if (connections.size() >= kMostConnections)
            connections.erase(connections.begin());
        connections.push_back(std::move(open));
        found = connections.end() - 1;
        const std::lock_guard lock(m_shared.mutex);
        m_shared.openConnections = int(connections.size());
    }
    Open &open = *found;
    // A cancel sent for an earlier read could otherwise reach the server during this one.
    open.interrupter->settle();
    {
        std::unique_lock lock(m_shared.mutex);
        if (job.number != m_shared.current || m_shared.stopping)
            return;
        m_shared.running = job.number;
        m_shared.interrupter = open.interrupter.get();
        m_shared.taken.started = true;
        const bool say = firstWordLocked();
        lock.unlock();
        if (say)
            tell();
    }
    std::optional<platform::DbError> error;
    bool incomplete = false;
    {
        std::optional<platform::DbRecordset> rs = open.connection->queryStreaming(job.sql, job.values);
        if (!rs) {
            error = open.connection->lastError();
        } else {
            const StoryListColumns columns = StoryListColumns::of(*rs);
            // Handed over a few at a time: a lock a row would keep the window waiting for it while this
            // thread takes it again and again. A row after a pause goes at once, so that the first rows and
            // those of a sparse search are seen as they are found, and so do the rows at hand before the
            // engine is asked for its next piece.
            std::vector<StoryListRecord> batch;
            batch.reserve(kBatchRows);
            QElapsedTimer sinceGiven;
            sinceGiven.start();
            bool wanted = true;
            for (; !rs->eof() && wanted; rs->moveNext()) {
                batch.push_back(StoryListRecord::read(*rs, columns));
                if (batch.size() >= kBatchRows || sinceGiven.elapsed() >= kBatchMilliseconds || rs->pieceEnds()) {
                    wanted = give(job.number, batch);
                    sinceGiven.start();
                }
            }
            if (wanted && !batch.empty())
                give(job.number, batch);
            incomplete = rs->failed();
        }
    }
    bool cancelled = false;
    {
        const std::lock_guard lock(m_shared.mutex);
        m_shared.running = 0;
        m_shared.interrupter = nullptr;
        cancelled = job.number != m_shared.current || m_shared.stopping;
    }
    // A connection that failed is opened anew for the next read; one whose statement was cancelled is
    // as good as before.
    if ((error || incomplete) && (!cancelled || open.connection->isConnectionLost()))
        connections.erase(found);
    end(job.number, std::move(error), incomplete);
}

// The batch is handed over whole, never copied or moved row by row under the lock: this thread runs
// at a lower priority and may lose its processor while it holds the lock, and the window's take waits
// for it then.
bool StoryListReader::Reading::give(quint64 number, std::vector<StoryListRecord> &batch)
{
    std::vector<StoryListRecord> handed;
    handed.swap(batch);
    std::vector<StoryListRecord> again;
    std::unique_lock lock(m_shared.mutex);
    if (number != m_shared.current || m_shared.stopping)
        return false;
    m_shared.taken.batches.push_back(std::move(handed));
    if (!m_shared.spent.empty()) {
        again = std::move(m_shared.spent.back());
        m_shared.spent.pop_back();
    }
    const bool say = firstWordLocked();
    lock.unlock();
    if (say)
        tell();
    // What is left of the rows given back is let go here, on the thread that made it.
    again.clear();
    again.reserve(kBatchRows);
    batch = std::move(again);
    return true;
}

void StoryListReader::Reading::end(quint64 number, std::optional<platform::DbError> error, bool incomplete)
{
    std::unique_lock lock(m_shared.mutex);
    if (number != m_shared.current || m_shared.stopping)
        return;
    m_shared.taken.ended = true;
    m_shared.taken.error = std::move(error);
    m_shared.taken.incomplete = incomplete;
    const bool say = firstWordLocked();
    lock.unlock();
    if (say)
        tell();
}
