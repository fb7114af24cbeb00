#pragma once

#include "capture/sources/StoryLogWriter.h"

class cNewsStory;
class cSourceConfig;
class cSourceText;

// Settles a captured story's category, priority and cut from the source's catch words, priority codes
// and defaults, and puts the source's title and author modifiers around the title and author. Runs after
// the clean-up; the story is changed in place and saved by the caller.
class cStoryClassifier
{
public:
    cStoryClassifier(const cSourceConfig &config, StoryLogWriter log);

    void Text_CheckPrioritiesCategoriesCutNumber(cNewsStory *story) const;

private:
    void log(const QString &line, qint32 indent = 0) const;
    // The body's catch words, then the title's, then the cut's, then the source's default.
    void settleCategory(cNewsStory &story, const cSourceText &text) const;
    // The priority codes in the title and the cut, in the source's search order, then its default.
    void settlePriority(cNewsStory &story, const cSourceText &text) const;

    const cSourceConfig &m_config;
    StoryLogWriter m_log;
};
