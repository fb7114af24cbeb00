#pragma once

#include "platform/events/BackgroundJob.h"

#include <QList>

#include <functional>
#include <memory>

class StoryTextSteps;

// A source's large story whose text steps run on a thread of their own, one story at a time: the job, the
// rest of the story's run once its steps are back, and what of the source waits behind the story until then.
class LargeStoryJob
{
public:
    // Runs steps on the job, then `then` on this thread from the event loop. False, and nothing started,
    // while an earlier story's steps run.
    bool Start(std::shared_ptr<StoryTextSteps> steps, std::function<void()> then);
    // True from Start until its `then` has run.
    bool Preparing() const;
    // Runs call once the story being prepared has gone on with its run; at once when none is.
    void AfterSteps(std::function<void()> call);
    // The steps end early; their hand-back still comes, and finds the source as it is then.
    void Stop();

private:
    void stepsRan();

    std::function<void()> m_then;
    QList<std::function<void()>> m_after;
    platform::BackgroundJob m_job;   // last, so that it goes first: its hand-back uses the members above
};
