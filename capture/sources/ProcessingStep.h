#pragma once

#include "capture/sources/iStoryHost.h"

// Marks a source window (its story host) busy with a story or an index for as long as it lives: however the step ends
// (a return on any path, or an error thrown by an object it called), the window's bProcessing is cleared
// again, so a failed step never leaves the program unable to close.
class ProcessingStep
{
public:
    explicit ProcessingStep(iStoryHost &source)
        : m_source(source)
    {
        m_source.SetProcessing(true);
    }
    ~ProcessingStep() { m_source.SetProcessing(false); }
    ProcessingStep(const ProcessingStep &) = delete;
    ProcessingStep &operator=(const ProcessingStep &) = delete;

private:
    iStoryHost &m_source;
};
