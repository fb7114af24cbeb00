#pragma once

#include "capture/sources/StoryLogWriter.h"

class cNewsStory;
class cSourceConfig;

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

    const cSourceConfig &m_config;
    StoryLogWriter m_log;
};
