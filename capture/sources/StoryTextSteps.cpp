/*
 * Runs the text cleanup and the classifier on a private copy of a story's fields, so the work can
 * be done away from the thread that owns the story. The constructor copies the fields in, Run
 * works on a story object of its own and takes the results back, and ApplyTo puts them on a story.
 * Log lines are collected in m_log while Run works.
 */
#include "capture/sources/StoryTextSteps.h"

#include "capture/sources/cStoryClassifier.h"
#include "capture/sources/cStoryTextCleanup.h"
#include "common/OwnerOnlyFile.h"
#include "newsmodel/cNewsStory.h"
#include "platform/text/AnsiText.h"

StoryTextSteps::StoryTextSteps(const cNewsStory &story, const cSourceConfig &config, const FontStyle *bodyFont)
    : m_config(config)
    , m_body(story.Body())
    , m_title(story.Title())
    , m_author(story.Author())
    , m_cut(story.Cut())
    , m_category(story.Category())
    , m_priority(story.Priority())
{
    // Copied by value, so the caller's font need not outlive this object; without one the steps
    // get a null font.
    if (bodyFont)
        m_bodyFont = *bodyFont;
}

void StoryTextSteps::SetDebugCopy(const QString &debugCopy, const QString &capturedText)
{
    m_debugCopy = debugCopy;
    // The captured text is kept only when there is a file to write it to.
    m_capturedText = debugCopy.isEmpty() ? QString() : capturedText;
}

void StoryTextSteps::WriteDebugCopy(const QString &debugCopy, const QString &capturedText)
{
    // Owner-only, and never written through a link someone put in its place.
    QByteArray bytes = platform::toAnsi(capturedText);
    bytes += "\r\n";
    WriteOwnerOnlyFile(debugCopy, bytes, false);
}

void StoryTextSteps::Run(const std::function<bool()> &stopping)
{
    // Written before the stop test, so the captured text is saved even when the steps are skipped.
    // The exchange also empties m_capturedText, which is not needed again.
    if (!m_debugCopy.isEmpty())
        WriteDebugCopy(m_debugCopy, std::exchange(m_capturedText, QString()));
    // Stopping here leaves the fields as the constructor copied them, so ApplyTo then gives back
    // the unprocessed story.
    if (stopping && stopping())
        return;
    // A story object of this thread's own, which nothing else sees, so the steps run as they always do.
    cNewsStory story;
    ApplyTo(story);
    // The body stays empty here until the steps are done, so ApplyTo must not be called while Run
    // is working.
    m_body.clear();
    const StoryLogWriter log = [this](const QString &text, qint32 level, qint32 indent) {
        m_log.append({text, level, indent});
    };
    RunOn(story, m_config, m_bodyFont ? &*m_bodyFont : nullptr, log);
    m_body = story.Body();
    m_title = story.Title();
    m_author = story.Author();
    m_cut = story.Cut();
    m_category = story.Category();
    m_priority = story.Priority();
}

void StoryTextSteps::RunOn(cNewsStory &story, cSourceConfig &config, const FontStyle *bodyFont,
                           const StoryLogWriter &log)
{
    // Cleanup comes first because both steps change the same story: the classifier reads what the
    // cropping has left.
    cStoryTextCleanup(config.TextConfiguration(), bodyFont, log).Text_CropAndNormalFont(&story);
    cStoryClassifier(config, log).Text_CheckPrioritiesCategoriesCutNumber(&story);
}

void StoryTextSteps::ApplyTo(cNewsStory &story) const
{
    // Overwrites these six fields and touches nothing else. Run uses it to fill its private story,
    // and the same call carries the results to a real one.
    story.SetBody(m_body);
    story.SetTitle(m_title);
    story.SetAuthor(m_author);
    story.SetCut(m_cut);
    story.SetCategory(m_category);
    story.SetPriority(m_priority);
}
