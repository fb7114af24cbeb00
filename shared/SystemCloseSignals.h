#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a service manager stopping the program, Ctrl+C, a logout or a closed
// terminal) as a Qt signal on the user-interface thread: the handler only writes a byte to a pipe, and
// the notifier of that pipe raises CloseRequested, so the program runs its orderly shutdown instead of
// dying mid-story. From the signal on, no database statement of the program waits for another program's
// lock (platform::DbClosing).
class SystemCloseSignals : public QObject
{
    Q_OBJECT
public:
    explicit SystemCloseSignals(QObject *parent = nullptr);
    ~SystemCloseSignals() override;
    // False when the pipe or the handlers could not be set up.
    bool IsWatching() const { return m_notifier != nullptr; }

signals:
    void CloseRequested(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};
