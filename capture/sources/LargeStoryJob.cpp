#include "capture/sources/LargeStoryJob.h"

#include "capture/sources/StoryTextSteps.h"

#include <utility>

bool LargeStoryJob::Start(std::shared_ptr<StoryTextSteps> steps, std::function<void()> then)
{
    // The work holds only the steps' plain values: the story object and the source stay on this thread.
    const bool started = m_job.Start([steps = std::move(steps), this](const platform::BackgroundJob::Worker &worker) {
        steps->Run([&worker] { return worker.Stopping(); });
        // Runs only while the job, and so its source, lives.
        worker.Post([this] { stepsRan(); });
    });
    if (started)
        m_then = std::move(then);
    return started;
}

bool LargeStoryJob::Preparing() const
{
    return m_then || m_job.Running();
}

void LargeStoryJob::AfterSteps(std::function<void()> call)
{
    if (Preparing())
        m_after.append(std::move(call));
    else
        call();
}

void LargeStoryJob::Stop()
{
    m_job.Stop();
}

void LargeStoryJob::stepsRan()
{
    if (const std::function<void()> then = std::exchange(m_then, {}))
        then();
    for (const std::function<void()> &call : std::exchange(m_after, {}))
        call();
}
