#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>

// A queued, cancellable sequence of steps: the one way a long piece of work returns to the event loop
// between two of its parts, so that a close, a removal or new settings can end it there.
//
// Steps run from the event loop, one to a turn, in the order they fall due (steps due at the same time in
// the order they were posted); never inside post() and never inside another step. stop() cancels every
// step posted before it: those never run, and what they captured is released at once. The scheduler is
// owned by its user (a member, or a child QObject): it goes with its owner, and the steps it still holds
// go unrun with it. A step may delete the scheduler or its owner; nothing of the scheduler is touched
// after that.
class cStepScheduler : public QObject
{
    Q_OBJECT
public:
    using Step = std::function<void()>;
    using RepeatedStep = std::function<bool()>;   // true: run it again

    explicit cStepScheduler(QObject *parent = nullptr);
    ~cStepScheduler() override;

    // Queues a step to run from the event loop, delayMs or more from now (0: at the next turn).
    void post(Step step, int delayMs = 0);
    // Queues a step that runs again, delayMs after each run, for as long as it returns true and no stop()
    // came in during its run.
    void repeat(RepeatedStep step, int delayMs = 0);
    // Cancels every step queued so far; steps posted afterwards run as usual. A step that is running goes
    // on to its end.
    void stop();

    bool isPending() const { return !m_queue.empty(); }   // a step is queued and has not run yet
    bool isRunning() const { return m_running; }          // a step of this scheduler runs now
    // Grows with every stop(): a step that calls out (a box, a save) can tell whether it was stopped
    // meanwhile by comparing it before and after.
    quint64 generation() const { return m_generation; }

signals:
    // A step has run and no other is queued: the sequence has come to its end. A stop() says nothing,
    // nor does a step that called stop().
    void finished();

private:
    void arm();
    void runNext();

    std::multimap<qint64, Step> m_queue;   // by the time each falls due on m_clock
    QElapsedTimer m_clock;
    QTimer m_timer;                        // falls due with the first queued step
    quint64 m_generation = 0;
    bool m_running = false;
};
