#pragma once

// The one wait of the tests for something that events bring about.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace testsupport {

// Runs the event loop until the condition holds or the time is up; true when it holds. The condition is
// looked at after each batch of events and at least every 10 ms, and the loop sleeps while nothing comes:
// a loop that only polls keeps a processor busy for the whole wait, which on a full machine is taken from
// the very work being waited for, and a condition that reads a database asks its server thousands of times.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(10);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace testsupport
