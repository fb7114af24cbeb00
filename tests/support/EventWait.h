#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace testsupport {

// A short event-processing wait of the tests: runs the event loop for the given milliseconds (0 processes
// what is pending and returns), so timers, sockets and peers go on meanwhile. The product never waits so.
inline void waitEvents(int milliseconds)
{
    if (!QCoreApplication::instance())
        return;
    if (milliseconds <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace testsupport
