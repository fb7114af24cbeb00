#include "common/cStepScheduler.h"

#include <QPointer>

#include <algorithm>
#include <climits>
#include <utility>

cStepScheduler::cStepScheduler(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &cStepScheduler::runNext);
}

cStepScheduler::~cStepScheduler()
{
    // The steps go before the rest of the scheduler, so one whose captures call back finds it whole.
    stop();
}

void cStepScheduler::post(Step step, int delayMs)
{
    if (!step)
        return;
    m_queue.emplace(m_clock.elapsed() + qMax(0, delayMs), std::move(step));
    arm();
}

void cStepScheduler::repeat(RepeatedStep step, int delayMs)
{
    if (!step)
        return;
    post([this, step = std::move(step), delayMs]() mutable {
        const quint64 generation = m_generation;
        const QPointer<cStepScheduler> alive(this);
        if (step() && alive && generation == m_generation)
            repeat(std::move(step), delayMs);
    }, delayMs);
}

void cStepScheduler::stop()
{
    ++m_generation;
    // Dropped only once the queue is empty again: a step's captures may call back into the scheduler.
    const std::multimap<qint64, Step> dropped = std::exchange(m_queue, {});
    if (!m_running)
        m_timer.stop();
}

// The timer is armed for the first queued step only while no step runs: a step that posts another (or
// that lets events run) never has a step of this scheduler run inside it.
void cStepScheduler::arm()
{
    if (m_running)
        return;
    if (m_queue.empty()) {
        m_timer.stop();
        return;
    }
    const qint64 remaining = m_queue.begin()->first - m_clock.elapsed();
    m_timer.start(int(std::clamp<qint64>(remaining, 0, INT_MAX)));
}

void cStepScheduler::runNext()
{
    if (m_queue.empty() || m_running)
        return;
    const auto first = m_queue.begin();
    // A coarse timer may come a little early: the step waits for the rest of its delay.
    if (first->first > m_clock.elapsed()) {
        arm();
        return;
    }
    // Out of the queue before it runs: it may stop, post or delete the scheduler, and it lives on this
    // stack until it returns.
    const Step step = std::move(first->second);
    m_queue.erase(first);
    const QPointer<cStepScheduler> alive(this);
    const quint64 generation = m_generation;
    m_running = true;
    step();
    if (!alive)
        return;
    m_running = false;
    if (m_queue.empty()) {
        if (generation == m_generation)
            emit finished();
    } else {
        arm();
    }
}
