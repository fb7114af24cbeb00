#include "platform/events/BackgroundJob.h"

#include <QMetaObject>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

struct BackgroundJob::Worker::State
{
    std::atomic<bool> stop{false};
    std::mutex lock;                  // guards the fields below
    std::condition_variable returned;
    bool running = false;
    QObject *receiver = nullptr;      // null once the job has let the work go
    std::function<void()> onStop;     // the work's OnStop while it lives
    std::thread thread;

    void stopLocked()
    {
        stop = true;
        if (onStop)
            onStop();
    }
};

namespace {

using State = BackgroundJob::Worker::State;

// The work that outlived its job's end, asked to stop: joined as the program ends, each given a moment
// more to return; what still runs then is left to the process's end. Never destroyed itself, so that a
// job of static lifetime can still hand its work over while the program ends.
class LeftWork
{
public:
    static LeftWork &instance()
    {
        static LeftWork *const left = [] {
            auto *made = new LeftWork;
            std::atexit([] { instance().joinAll(); });
            return made;
        }();
        return *left;
    }
    void keep(std::shared_ptr<State> state)
    {
        std::lock_guard guard(m_lock);
        m_states.push_back(std::move(state));
    }

private:
    static constexpr int kExitWaitMs = 2000;

    void joinAll()
    {
        std::vector<std::shared_ptr<State>> states;
        {
            std::lock_guard guard(m_lock);
            states.swap(m_states);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitWaitMs);
        for (const std::shared_ptr<State> &state : states) {
            std::unique_lock guard(state->lock);
            const bool returned = state->returned.wait_until(guard, deadline, [&state] { return !state->running; });
            guard.unlock();
            if (returned)
                state->thread.join();
            else
                state->thread.detach();
        }
    }

    std::mutex m_lock;
    std::vector<std::shared_ptr<State>> m_states;
};

} // namespace

bool BackgroundJob::Worker::Stopping() const
{
    return m_state->stop.load();
}

void BackgroundJob::Worker::Post(std::function<void()> task) const
{
    // Posted under the lock that the job's end takes before it deletes the receiver, so a task never
    // goes to a receiver that is going; one posted before is dropped with it.
    std::lock_guard guard(m_state->lock);
    if (m_state->receiver)
        QMetaObject::invokeMethod(m_state->receiver, std::move(task), Qt::QueuedConnection);
}

BackgroundJob::OnStop::OnStop(const Worker &worker, std::function<void()> call) : m_state(worker.m_state)
{
    std::lock_guard guard(m_state->lock);
    m_state->onStop = std::move(call);
    if (m_state->stop)
        m_state->onStop();
}

BackgroundJob::OnStop::~OnStop()
{
    std::lock_guard guard(m_state->lock);
    m_state->onStop = nullptr;
}

BackgroundJob::BackgroundJob() : m_receiver(std::make_unique<QObject>()) {}

BackgroundJob::~BackgroundJob()
{
    End();
}

bool BackgroundJob::Start(std::function<void(const Worker &)> work)
{
    if (Running())
        return false;
    if (m_state)
        m_state->thread.join();   // an earlier work that has returned; its hand-backs still run
    m_state = std::make_shared<Worker::State>();
    m_state->receiver = m_receiver.get();
    m_state->running = true;
    m_state->thread = std::thread([state = m_state, work = std::move(work)] {
        work(Worker(state));
        std::lock_guard guard(state->lock);
        state->running = false;
        state->returned.notify_all();
    });
    return true;
}

void BackgroundJob::Stop()
{
    if (!m_state)
        return;
    std::lock_guard guard(m_state->lock);
    m_state->stopLocked();
}

bool BackgroundJob::Stopping() const
{
    return m_state && m_state->stop.load();
}

bool BackgroundJob::Running() const
{
    if (!m_state)
        return false;
    std::lock_guard guard(m_state->lock);
    return m_state->running;
}

void BackgroundJob::Wait()
{
    if (!m_state)
        return;
    std::unique_lock guard(m_state->lock);
    m_state->returned.wait(guard, [this] { return !m_state->running; });
}

bool BackgroundJob::End()
{
    if (!m_state)
        return true;
    const std::shared_ptr<Worker::State> state = std::move(m_state);
    bool returned = false;
    {
        std::unique_lock guard(state->lock);
        state->stopLocked();
        returned = state->returned.wait_for(guard, std::chrono::milliseconds(kEndWaitMs),
                                            [&state] { return !state->running; });
        state->receiver = nullptr;
    }
    if (returned)
        state->thread.join();
    else
        LeftWork::instance().keep(state);
    // The hand-backs already posted by the work that was let go are dropped with the receiver.
    m_receiver = std::make_unique<QObject>();
    return returned;
}

} // namespace platform
