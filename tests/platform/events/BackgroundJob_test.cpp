// The background job: its work runs on a thread of its own, hands back to the job's thread, stops when
// asked, and a job's end never waits for work that does not stop.
#include <gtest/gtest.h>

#include "platform/events/BackgroundJob.h"

#include "WaitUntil.h"

#include <QThread>

#include <chrono>
#include <thread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using platform::BackgroundJob;
using testsupport::waitUntil;

constexpr int kWaitMs = 30000;

// A gate the work waits at until the test opens it.
struct Gate
{
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;

    void wait()
    {
        std::unique_lock guard(lock);
        opened.wait(guard, [this] { return open; });
    }
    void release()
    {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        opened.notify_all();
    }
};

TEST(BackgroundJob, WorkRunsApartAndHandsBackToTheJobsThread)
{
    BackgroundJob job;
    QThread *const here = QThread::currentThread();
    auto workThread = std::make_shared<std::atomic<QThread *>>(nullptr);
    QThread *handedBackOn = nullptr;
    int handBacks = 0;
    ASSERT_TRUE(job.Start([workThread, &handedBackOn, &handBacks](const BackgroundJob::Worker &worker) {
        *workThread = QThread::currentThread();
        for (int piece = 0; piece < 3; ++piece) {
            worker.Post([&handedBackOn, &handBacks] {
                handedBackOn = QThread::currentThread();
                ++handBacks;
            });
        }
    }));
    ASSERT_TRUE(waitUntil([&] { return handBacks == 3; }, kWaitMs));
    EXPECT_EQ(handedBackOn, here);
    EXPECT_NE(workThread->load(), here);
    EXPECT_TRUE(waitUntil([&] { return !job.Running(); }, kWaitMs));
}

TEST(BackgroundJob, StopIsSeenByTheWorkAndAStartWaitsForTheEarlierWork)
{
    BackgroundJob job;
    auto gate = std::make_shared<Gate>();
    auto sawStop = std::make_shared<std::atomic<bool>>(false);
    bool lastHandBack = false;
    ASSERT_TRUE(job.Start([gate, sawStop, &lastHandBack](const BackgroundJob::Worker &worker) {
        gate->wait();
        *sawStop = worker.Stopping();
        worker.Post([&lastHandBack] { lastHandBack = true; });
    }));
    EXPECT_TRUE(job.Running());
    EXPECT_FALSE(job.Start([](const BackgroundJob::Worker &) {}));
    job.Stop();
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return !job.Running(); }, kWaitMs));
    EXPECT_TRUE(*sawStop);

    // A new work may start; the earlier work's hand-back still runs.
    bool secondRan = false;
    ASSERT_TRUE(job.Start([&secondRan](const BackgroundJob::Worker &worker) {
        const bool stopping = worker.Stopping();
        worker.Post([&secondRan, stopping] { secondRan = !stopping; });
    }));
    EXPECT_TRUE(waitUntil([&] { return lastHandBack && secondRan; }, kWaitMs));
}

TEST(BackgroundJob, AnEndLetsWorkThatDoesNotStopGoAndDropsItsHandBacks)
{
    auto gate = std::make_shared<Gate>();
    auto posted = std::make_shared<std::atomic<bool>>(false);
    auto handedBack = std::make_shared<bool>(false);
    auto job = std::make_unique<BackgroundJob>();
    ASSERT_TRUE(job->Start([gate, posted, handedBack](const BackgroundJob::Worker &worker) {
        gate->wait();   // deaf to Stopping: a transfer stuck in a call
        worker.Post([handedBack] { *handedBack = true; });
        *posted = true;
    }));
    job.reset();   // returns while the work still waits at the gate
    EXPECT_FALSE(*posted);
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return posted->load(); }, kWaitMs));
    QCoreApplication::processEvents();
    EXPECT_FALSE(*handedBack);
}

// A wait is not bounded as an end is: it returns once the work has returned, however long past the end's
// bound that is, and the work's hand-backs still run.
TEST(BackgroundJob, AWaitSeesTheWorkReturnAndKeepsItsHandBacks)
{
    BackgroundJob job;
    auto gate = std::make_shared<Gate>();
    auto returned = std::make_shared<std::atomic<bool>>(false);
    bool handedBack = false;
    ASSERT_TRUE(job.Start([gate, returned, &handedBack](const BackgroundJob::Worker &worker) {
        gate->wait();
        worker.Post([&handedBack] { handedBack = true; });
        *returned = true;
    }));
    std::thread opener([gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * BackgroundJob::kEndWaitMs));
        gate->release();
    });
    job.Wait();
    EXPECT_TRUE(*returned);
    EXPECT_FALSE(job.Running());
    EXPECT_FALSE(job.Stopping());
    opener.join();
    EXPECT_TRUE(waitUntil([&] { return handedBack; }, kWaitMs));
    job.Wait();   // nothing runs: returns at once
}

TEST(BackgroundJob, EndMakesWayForANewWork)
{
    BackgroundJob job;
    auto gate = std::make_shared<Gate>();
    ASSERT_TRUE(job.Start([gate](const BackgroundJob::Worker &) { gate->wait(); }));
    job.End();
    EXPECT_FALSE(job.Running());
    bool ran = false;
    ASSERT_TRUE(job.Start([&ran](const BackgroundJob::Worker &worker) { worker.Post([&ran] { ran = true; }); }));
    EXPECT_TRUE(waitUntil([&] { return ran; }, kWaitMs));
    gate->release();   // the work let go ends, and is joined as the program ends
}

// Work waiting in a call that never asks Stopping (a stalled transfer) is reached by its OnStop: from Stop,
// from End, or at once when the job was stopping before the work got there; once the OnStop is gone, a stop
// no longer calls it.
TEST(BackgroundJob, OnStopReachesWorkThatWaitsWhereItCannotAsk)
{
    enum class StopBy { Stop, End, AlreadyStopping };
    const struct
    {
        const char *name;
        StopBy by;
    } cases[] = {{"Stop", StopBy::Stop}, {"End", StopBy::End}, {"stopping before", StopBy::AlreadyStopping}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        struct Shared
        {
            Gate start;      // opened by the test before the work installs its OnStop
            Gate woken;      // opened by the OnStop alone
            std::atomic<bool> installed{false};
            std::atomic<int> calls{0};
            std::atomic<bool> returned{false};
        };
        auto shared = std::make_shared<Shared>();
        BackgroundJob job;
        ASSERT_TRUE(job.Start([shared](const BackgroundJob::Worker &worker) {
            shared->start.wait();
            {
                const BackgroundJob::OnStop onStop(worker, [shared] {
                    ++shared->calls;
                    shared->woken.release();
                });
                shared->installed = true;
                shared->woken.wait();
            }
            shared->returned = true;
        }));
        if (c.by == StopBy::AlreadyStopping)
            job.Stop();
        shared->start.release();
        if (c.by != StopBy::AlreadyStopping) {
            ASSERT_TRUE(waitUntil([&] { return shared->installed.load(); }, kWaitMs));
            if (c.by == StopBy::Stop)
                job.Stop();
            else
                job.End();
        }
        ASSERT_TRUE(waitUntil([&] { return shared->returned.load(); }, kWaitMs));
        EXPECT_EQ(shared->calls, 1);
        job.Stop();   // the OnStop is gone: nothing calls it again
        job.End();
        EXPECT_EQ(shared->calls, 1);
    }
}

} // namespace
