#pragma once

// Marks a source (its story host) busy with a step of its work for as long as it lives: however the
// step ends (a return on any path, or an error thrown by an object it called), the source's bProcessing is
// set back to what it was before (a story filed within a file's step leaves the file's step busy), so a
// failed step never leaves the program unable to close. Source is what a part sees of the source
// (iStoryHost) or its runner: anything with bProcessing and SetProcessing.
template <class Source>
class ProcessingStep
{
public:
    explicit ProcessingStep(Source &source)
        : m_source(source)
        , m_wasProcessing(source.bProcessing())
    {
        m_source.SetProcessing(true);
    }
    ~ProcessingStep() { m_source.SetProcessing(m_wasProcessing); }
    ProcessingStep(const ProcessingStep &) = delete;
    ProcessingStep &operator=(const ProcessingStep &) = delete;

private:
    Source &m_source;
    bool m_wasProcessing;
};
