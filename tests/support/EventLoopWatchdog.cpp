/*
 * A 20 ms timer on the constructing thread stamps m_lastBeat; a second thread compares that stamp
 * with the steady clock about every 50 ms and aborts the process once the gap exceeds m_limit.
 */
#include "EventLoopWatchdog.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

EventLoopWatchdog::EventLoopWatchdog(std::chrono::milliseconds limit)
    : m_limit(limit), m_lastBeat(nowMs())
{
    m_beat.setInterval(20);
    QObject::connect(&m_beat, &QTimer::timeout, [this] {
        const qint64 now = nowMs();
        // The exchange stores this beat and returns the previous one: beats at 1000 and 1130 give
        // a pause of 130.
        const qint64 pause = now - m_lastBeat.exchange(now);
        if (pause > m_longestPause.load())
            m_longestPause.store(pause);
    });
    m_beat.start();
    m_thread = std::thread([this] { watch(); });
}

EventLoopWatchdog::~EventLoopWatchdog()
{
    {
        // Without the lock the flag could change between the watcher's test of it and its sleep,
        // and the notification would be missed.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_all();
    m_thread.join();
}

qint64 EventLoopWatchdog::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void EventLoopWatchdog::watch()
{
    std::unique_lock lock(m_mutex);
    // False on a timeout, which leads to a check; true once m_stop is set, which ends the thread.
    while (!m_stopped.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; })) {
        const qint64 pause = nowMs() - m_lastBeat.load();
        if (pause > m_limit.count()) {
            std::fprintf(stderr, "EventLoopWatchdog: the event loop has not turned for %lld ms (limit %lld ms)\n",
                         static_cast<long long>(pause), static_cast<long long>(m_limit.count()));
            std::fflush(stderr);
            std::abort();
        }
    }
}

} // namespace testsupport
