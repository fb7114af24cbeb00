#pragma once

#include <memory>

namespace platform {

class DbConnection;

// Stops, from another thread, the statement that runs on a connection: the way a reader on a thread of
// its own is told that its rows are no longer wanted. Made and detached on the connection's own thread,
// with the connection open; interrupt() and sever() may be called from any thread meanwhile and never
// wait, and after detach() they do nothing.
class DbInterrupter
{
public:
    explicit DbInterrupter(DbConnection &connection);
    ~DbInterrupter();
    DbInterrupter(const DbInterrupter &) = delete;
    DbInterrupter &operator=(const DbInterrupter &) = delete;

    // The running statement fails soon (a statement not yet begun, or already done, goes on unharmed).
    void interrupt();
    // The connection breaks at once, a statement waiting on a server that does not answer with it.
    void sever();
    // The connection's thread, before its next statement: waits until every interrupt asked for so far
    // has reached the engine, so that none of them meets that statement instead (or until a sever).
    void settle();
    // The connection's thread, before the connection closes.
    void detach();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace platform
