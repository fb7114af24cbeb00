#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace platform {

// One piece of work on a thread of its own, for an owner that lives on another thread (a window's, as a
// rule). The work is handed a Worker: it asks it between its pieces whether to stop, and hands what it
// learns back through it, queued to the thread that made the job, where it runs from the event loop and
// only while the job is alive.
//
// The job's end never holds its owner's thread for more than a moment: it asks the work to stop and
// waits at most kEndWaitMs for it. Work that has not ended by then goes on to its end by itself, its
// hand-backs dropped, and is joined as the program ends. So the work touches only what it was given (by
// value or shared) and the Worker, never its owner.
class BackgroundJob
{
public:
    static constexpr int kEndWaitMs = 200;
    class OnStop;

    class Worker
    {
    public:
        struct State;   // what the job and its work share; the job's own business
        // True once the job was asked to stop or has ended.
        bool Stopping() const;
        // Runs task on the job's thread after the events pending there, unless the job has ended by then.
        void Post(std::function<void()> task) const;

    private:
        friend class BackgroundJob;
        friend class OnStop;
        explicit Worker(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    // While it lives, the job's Stop and End call call (on the thread that stops the job; at once when the
    // job is stopping already), so that work waiting in a call that never asks Stopping returns at once: a
    // transfer's wake-up, a statement's cancel. call must return at once and must not use the job. Made and
    // destroyed by the work; once it is destroyed, call is never called again. One at a time.
    class OnStop
    {
    public:
        OnStop(const Worker &worker, std::function<void()> call);
        ~OnStop();
        OnStop(const OnStop &) = delete;
        OnStop &operator=(const OnStop &) = delete;

    private:
        std::shared_ptr<Worker::State> m_state;
    };

    BackgroundJob();
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob &) = delete;
    BackgroundJob &operator=(const BackgroundJob &) = delete;

    // Starts work on a new thread; False (and nothing started) while an earlier work has not ended.
    bool Start(std::function<void(const Worker &)> work);
    // Asks the work to stop: its Worker says Stopping from now on. Returns at once.
    void Stop();
    // True from Start until the work has returned.
    bool Running() const;
    // True once Stop was asked of the work that is running.
    bool Stopping() const;
    // Stops the work and lets it go as the job's end does (at most kEndWaitMs), so that Start can be
    // called again; the hand-backs of the old work are dropped. True when the work has returned (or there
    // was none); false when it was let go and may still run.
    bool End();
    // Waits, however long it takes, for the running work to return of itself (it is not asked to stop);
    // its hand-backs still run from the event loop. Only for short work that must not be let go, such as a
    // write a close has to see on disk.
    void Wait();

private:
    std::unique_ptr<QObject> m_receiver;   // lives on the job's thread; the hand-backs run through it
    std::shared_ptr<Worker::State> m_state;
};

} // namespace platform
