// The step scheduler: steps from the event loop, one to a turn, and stops between them.
#include <gtest/gtest.h>

#include "common/cStepScheduler.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

constexpr int kWaitMs = 20000;

// Waits for the event loop to have run a step posted now on a scheduler of its own, delayMs from now.
void runEventsFor(int delayMs)
{
    cStepScheduler marker;
    bool ran = false;
    marker.post([&ran] { ran = true; }, delayMs);
    ASSERT_TRUE(QTest::qWaitFor([&ran] { return ran; }, kWaitMs));
}

TEST(cStepScheduler, StepsRunFromTheEventLoopOneToATurnInOrder)
{
    cStepScheduler steps;
    QSignalSpy finished(&steps, &cStepScheduler::finished);
    std::vector<char> order;
    int depth = 0;
    bool eventBetween = false;
    auto step = [&](char name, const std::function<void()> &more = {}) {
        return [&, name, more] {
            EXPECT_EQ(++depth, 1) << "step " << name << " ran inside another";
            EXPECT_TRUE(steps.isRunning());
            order.push_back(name);
            if (more)
                more();
            --depth;
        };
    };
    steps.post(step('a', [&] {
        // A step posted by a step runs after the ones already queued, and an event posted by a step is
        // handled before the next step runs.
        steps.post(step('d'));
        QMetaObject::invokeMethod(&steps, [&eventBetween] { eventBetween = true; }, Qt::QueuedConnection);
    }));
    steps.post(step('b', [&] { EXPECT_TRUE(eventBetween); }));
    steps.post(step('c'));
    EXPECT_TRUE(order.empty()) << "a step ran inside post()";
    EXPECT_TRUE(steps.isPending());
    EXPECT_FALSE(steps.isRunning());

    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kWaitMs));
    EXPECT_EQ(order, (std::vector<char> {'a', 'b', 'c', 'd'}));
    EXPECT_FALSE(steps.isPending());
    runEventsFor(0);
    EXPECT_EQ(finished.count(), 1);
}

TEST(cStepScheduler, DelayedStepsRunWhenTheyFallDue)
{
    cStepScheduler steps;
    std::vector<char> order;
    QElapsedTimer clock;
    clock.start();
    qint64 laterRanAt = -1;
    steps.post([&] { order.push_back('l'); laterRanAt = clock.elapsed(); }, 150);
    steps.post([&] { order.push_back('n'); });
    steps.post([&] { order.push_back('m'); }, 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, kWaitMs));
    EXPECT_EQ(order, (std::vector<char> {'n', 'm', 'l'}));
    EXPECT_GE(laterRanAt, 150);
}

TEST(cStepScheduler, StopCancelsEveryStepQueuedBeforeIt)
{
    struct Case
    {
        const char *name;
        bool fromAStep;   // stop() called by a running step, or from outside the sequence
        int delayMs;      // of the steps stopped
    };
    const Case cases[] = {
        {"from outside, steps of the next turn", false, 0},
        {"from outside, delayed steps", false, 40},
        {"from a step, steps of the next turn", true, 0},
        {"from a step, delayed steps", true, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cStepScheduler steps;
        QSignalSpy finished(&steps, &cStepScheduler::finished);
        const auto held = std::make_shared<int>(0);
        int cancelledRuns = 0;
        bool afterStopRan = false;
        const quint64 generation = steps.generation();
        auto stopAndGoOn = [&] {
            steps.stop();
            EXPECT_EQ(held.use_count(), 1) << "a cancelled step still holds what it captured";
            steps.post([&afterStopRan] { afterStopRan = true; }, c.delayMs);
        };
        if (c.fromAStep)
            steps.post(stopAndGoOn);
        for (int i = 0; i < 3; ++i)
            steps.post([held, &cancelledRuns] { ++cancelledRuns; }, c.delayMs);
        if (!c.fromAStep)
            stopAndGoOn();
        ASSERT_TRUE(QTest::qWaitFor([&] { return afterStopRan; }, kWaitMs));
        runEventsFor(c.delayMs + 20);
        EXPECT_EQ(cancelledRuns, 0);
        EXPECT_EQ(steps.generation(), generation + 1);
        EXPECT_EQ(finished.count(), 1);   // the step posted after the stop ended the sequence
    }
}

TEST(cStepScheduler, StepsNeverRunOnADeadOwner)
{
    struct Case
    {
        const char *name;
        bool deletedByAStep;   // the owner is deleted by one of its own steps, or from outside
    };
    const Case cases[] = {{"owner deleted from outside", false}, {"owner deleted by its own step", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *owner = new QObject;
        auto *steps = new cStepScheduler(owner);
        const QPointer<cStepScheduler> schedulerAlive(steps);
        const auto held = std::make_shared<int>(0);
        int laterRuns = 0;
        bool deleterRan = false;
        if (c.deletedByAStep)
            steps->post([owner, held, &deleterRan] {
                deleterRan = true;
                delete owner;
                EXPECT_EQ(held.use_count(), 2) << "the running step itself lives until it returns";
            });
        steps->post([held, &laterRuns] { ++laterRuns; });
        steps->post([held, &laterRuns] { ++laterRuns; }, 30);
        if (c.deletedByAStep)
            ASSERT_TRUE(QTest::qWaitFor([&deleterRan] { return deleterRan; }, kWaitMs));
        else
            delete owner;
        EXPECT_TRUE(schedulerAlive.isNull());
        EXPECT_EQ(held.use_count(), 1);
        runEventsFor(60);
        EXPECT_EQ(laterRuns, 0);
    }
}

TEST(cStepScheduler, RepeatedStepRunsWhileItAsksAndUntilAStop)
{
    cStepScheduler steps;
    QSignalSpy finished(&steps, &cStepScheduler::finished);
    int runs = 0;
    steps.repeat([&runs] { return ++runs < 3; }, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kWaitMs));
    EXPECT_EQ(runs, 3);

    // A stop ends the repetition even when the step asks for more: from outside, between two runs, and
    // from within its own run.
    int outsideRuns = 0;
    steps.repeat([&outsideRuns] { ++outsideRuns; return true; });
    ASSERT_TRUE(QTest::qWaitFor([&outsideRuns] { return outsideRuns >= 2; }, kWaitMs));
    steps.stop();
    const int stoppedAt = outsideRuns;
    int insideRuns = 0;
    steps.repeat([&] { ++insideRuns; steps.stop(); return true; });
    ASSERT_TRUE(QTest::qWaitFor([&insideRuns] { return insideRuns > 0; }, kWaitMs));
    runEventsFor(30);
    EXPECT_EQ(outsideRuns, stoppedAt);
    EXPECT_EQ(insideRuns, 1);
    EXPECT_FALSE(steps.isPending());
    EXPECT_EQ(finished.count(), 1);
}

} // namespace
