#include "platform/sql/DbInterrupter.h"

#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"

#include <QThreadPool>

#include <condition_variable>
#include <mutex>

namespace platform {

// Shared with the requests under way, which may outlive the interrupter.
struct DbInterrupter::Shared
{
    std::mutex mutex;
    std::condition_variable settled;
    DbDialect::Interruption hooks;
    int underWay = 0;       // cancel requests sent off and not yet answered
    bool severed = false;
};

DbInterrupter::DbInterrupter(DbConnection &connection)
    : m_shared(std::make_shared<Shared>())
{
    if (connection.isOpen())
        m_shared->hooks = connection.dialect().interruption(connection);
}

DbInterrupter::~DbInterrupter()
{
    detach();
}

void DbInterrupter::interrupt()
{
    const std::lock_guard lock(m_shared->mutex);
    const DbDialect::Interruption &hooks = m_shared->hooks;
    if (!hooks.cancel)
        return;
    if (!hooks.cancelWaits) {
        hooks.cancel();
        return;
    }
    // A request that waits on the server is sent from a pooled thread: the caller may be a window.
    ++m_shared->underWay;
    QThreadPool::globalInstance()->start([shared = m_shared, cancel = hooks.cancel] {
        cancel();
        const std::lock_guard done(shared->mutex);
        --shared->underWay;
        shared->settled.notify_all();
    });
}

void DbInterrupter::sever()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->severed = true;
    if (m_shared->hooks.sever)
        m_shared->hooks.sever();
    m_shared->settled.notify_all();
}

void DbInterrupter::settle()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->settled.wait(lock, [this] { return m_shared->underWay == 0 || m_shared->severed; });
}

void DbInterrupter::detach()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->hooks = {};
}

} // namespace platform
