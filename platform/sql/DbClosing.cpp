#include "platform/sql/DbClosing.h"

#include <QHash>

#include <atomic>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Made once and never destroyed: a signal may come while the program's statics go.
struct Watched
{
    std::mutex mutex;
    QHash<const void *, DbDialect::Interruption> connections;
};

std::atomic<bool> g_begun = false;
// The stopper's wake-up, written by Begin (a signal handler may call it); -1 until the first watch.
std::atomic<int> g_wake = -1;

Watched &watched()
{
    static Watched *state = new Watched;
    return *state;
}

// A thread of its own stops the statements: the thread that runs them waits in them, and a server's
// cancel request waits on the network, which a signal handler cannot.
void startStopper()
{
    static std::once_flag started;
    std::call_once(started, [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        std::thread([read = ends[0]] {
            char byte = 0;
            while (::read(read, &byte, 1) < 0) {
            }
            Watched &state = watched();
            const std::lock_guard lock(state.mutex);
            for (const DbDialect::Interruption &hooks : std::as_const(state.connections)) {
                if (hooks.cancel)
                    hooks.cancel();
            }
        }).detach();
        g_wake = ends[1];
        // A close that began while the stopper was made is not missed.
        if (g_begun) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(ends[1], &byte, 1);
        }
    });
}

} // namespace

void DbClosing::Begin()
{
    if (g_begun.exchange(true))
        return;
    const int wake = g_wake;
    if (wake >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &byte, 1);
    }
}

bool DbClosing::Begun()
{
    return g_begun;
}

void DbClosing::Watch(const void *connection, DbDialect::Interruption hooks)
{
    startStopper();
    Watched &state = watched();
    const std::lock_guard lock(state.mutex);
    state.connections.insert(connection, std::move(hooks));
}

void DbClosing::Forget(const void *connection)
{
    Watched &state = watched();
    const std::lock_guard lock(state.mutex);
    state.connections.remove(connection);
}

} // namespace platform
