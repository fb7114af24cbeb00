/*
 * Waits by blocking the caller in a nested event loop that a single-shot timer ends.
 */
#include "EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace platform {

void waitEvents(int milliseconds)
{
    // Without an application object, even a positive wait returns at once.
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

} // namespace platform
