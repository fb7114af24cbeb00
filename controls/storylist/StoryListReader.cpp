#include "controls/storylist/StoryListReader.h"

#include "platform/sql/DbConnection.h"
#include "platform/sql/DbInterrupter.h"
#include "platform/sql/DbRecordset.h"

#include <QElapsedTimer>

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// The databases a list reads: the news database and the playout media database.
constexpr size_t kMostConnections = 2;
// Rows are handed to the window this many at a time, or once this long has gone since the last ones.
constexpr size_t kBatchRows = 64;
constexpr qint64 kBatchMilliseconds = 5;
constexpr int kReaderNice = 5;

} // namespace

// The interrupter goes first, before its connection closes.
struct StoryListReader::Open
{
    std::unique_ptr<platform::DbConnection> connection;
    std::unique_ptr<platform::DbInterrupter> interrupter;
};

StoryListReader::StoryListReader(QObject *parent)
    : QObject(parent)
{
}

StoryListReader::~StoryListReader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        cancelLocked();
        // A server that no longer answers would hold the end of the list here: the connection breaks.
        if (m_interrupter)
            m_interrupter->sever();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void StoryListReader::start(const QString &connectText, const QString &sql, const QVariantList &values)
{
    {
        const std::lock_guard lock(m_mutex);
        cancelLocked();
        m_current = ++m_numbers;
        m_next = Job{m_current, connectText, sql, values};
        m_closeWanted = false;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
}

void StoryListReader::cancel()
{
    const std::lock_guard lock(m_mutex);
    cancelLocked();
}

void StoryListReader::closeConnections()
{
    {
        const std::lock_guard lock(m_mutex);
        cancelLocked();
        m_closeWanted = true;
    }
    m_wake.notify_all();
}

void StoryListReader::cancelLocked()
{
    m_current = 0;
    m_next.reset();
    m_taken = {};
    if (m_running != 0 && m_interrupter)
        m_interrupter->interrupt();
}

StoryListReader::Taken StoryListReader::take()
{
    const std::lock_guard lock(m_mutex);
    m_notified = false;
    return std::exchange(m_taken, {});
}

int StoryListReader::openConnections() const
{
    const std::lock_guard lock(m_mutex);
    return m_openConnections;
}

void StoryListReader::notifyLocked()
{
    if (m_notified)
        return;
    m_notified = true;
    QMetaObject::invokeMethod(this, [this] { emit rowsReady(); }, Qt::QueuedConnection);
}

// The reader's thread ---------------------------------------------------------------------------------

void StoryListReader::run()
{
    // The window comes first on a busy machine: the reader is the one to wait (Linux keeps the nice value
    // per thread).
    setpriority(PRIO_PROCESS, pid_t(gettid()), kReaderNice);
    std::vector<Open> connections;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_next || m_closeWanted; });
        if (m_stopping)
            break;
        if (m_next) {
            const Job job = std::move(*m_next);
            m_next.reset();
            lock.unlock();
            read(job, connections);
            lock.lock();
        } else {
            m_closeWanted = false;
            lock.unlock();
            connections.clear();
            lock.lock();
        }
        m_openConnections = int(connections.size());
    }
    lock.unlock();
    // Closed on the thread they were opened on, as Qt's connections must be.
    connections.clear();
    lock.lock();
    m_openConnections = 0;
}

void StoryListReader::read(const Job &job, std::vector<Open> &connections)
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
        const std::lock_guard lock(m_mutex);
        m_openConnections = int(connections.size());
    }
    Open &open = *found;
    // A cancel sent for an earlier read could otherwise reach the server during this one.
    open.interrupter->settle();
    {
        const std::lock_guard lock(m_mutex);
        if (job.number != m_current || m_stopping)
            return;
        m_running = job.number;
        m_interrupter = open.interrupter.get();
        m_taken.started = true;
        notifyLocked();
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
            // those of a sparse search are seen as they are found.
            std::vector<StoryListRecord> batch;
            QElapsedTimer sinceGiven;
            sinceGiven.start();
            bool wanted = true;
            for (; !rs->eof() && wanted; rs->moveNext()) {
                batch.push_back(StoryListRecord::read(*rs, columns));
                if (batch.size() >= kBatchRows || sinceGiven.elapsed() >= kBatchMilliseconds) {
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
        const std::lock_guard lock(m_mutex);
        m_running = 0;
        m_interrupter = nullptr;
        cancelled = job.number != m_current || m_stopping;
    }
    // A connection that failed is opened anew for the next read; one whose statement was cancelled is
    // as good as before.
    if ((error || incomplete) && (!cancelled || open.connection->isConnectionLost()))
        connections.erase(found);
    end(job.number, std::move(error), incomplete);
}

bool StoryListReader::give(quint64 number, std::vector<StoryListRecord> &batch)
{
    const std::lock_guard lock(m_mutex);
    if (number != m_current || m_stopping)
        return false;
    if (m_taken.rows.empty())
        m_taken.rows.swap(batch);
    else
        m_taken.rows.insert(m_taken.rows.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    batch.clear();
    notifyLocked();
    return true;
}

void StoryListReader::end(quint64 number, std::optional<platform::DbError> error, bool incomplete)
{
    const std::lock_guard lock(m_mutex);
    if (number != m_current || m_stopping)
        return;
    m_taken.ended = true;
    m_taken.error = std::move(error);
    m_taken.incomplete = incomplete;
    notifyLocked();
}
