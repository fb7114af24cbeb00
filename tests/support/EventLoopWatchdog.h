#pragma once

#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

// Fails the test program when this thread's event loop stops turning for longer than the limit: a
// timer of the loop beats, a thread of its own watches the beats. A loop that hangs for good never comes
// back to report anything, so the watchdog says what happened on standard error and aborts the program.
// longestPause() tells a passing case how long the loop went without a beat.
class EventLoopWatchdog
{
public:
    explicit EventLoopWatchdog(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
    ~EventLoopWatchdog();

    EventLoopWatchdog(const EventLoopWatchdog &) = delete;
    EventLoopWatchdog &operator=(const EventLoopWatchdog &) = delete;

    std::chrono::milliseconds longestPause() const { return std::chrono::milliseconds(m_longestPause.load()); }

private:
    static qint64 nowMs();
    void watch();

    const std::chrono::milliseconds m_limit;
    QTimer m_beat;
    std::atomic<qint64> m_lastBeat;
    std::atomic<qint64> m_longestPause {0};
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace testsupport
