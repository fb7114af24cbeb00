#pragma once

#include "capture/sources/StoryLogWriter.h"

#include <QString>
#include <functional>

class FontStyle;
class cNewsStory;
class cSourceText;

// The clean-up of a captured story's body before it is saved: boiler-plate sections and banned
// characters removed, both ends trimmed, hard-wrapped lines joined and, when the source asks for it,
// the body turned into HTML paragraphs set in the database's normal story font.
//
// The font markup is always the same: each paragraph's text is wrapped, outermost first, in
//     <font color="#RRGGBB" size="N"> <b> <i> <u> <s>
// (size only for an HTML size 1 to 7, each switch only when set). Plain text is escaped before it
// becomes HTML, so "<" or "&" in a wire story stays text.
class cStoryTextCleanup
{
public:
    cStoryTextCleanup(cSourceText &text, const FontStyle *bodyFont, StoryLogWriter log);

    void Text_CropAndNormalFont(cNewsStory *story);

    // The steps of the clean-up, each callable on its own.
    QString JoinWrappedLines(const QString &body) const;
    static QString PlainTextToParagraphs(const QString &body);
    static QString ApplyFont(const QString &html, const FontStyle &font);

private:
    void log(const QString &line, qint32 indent = 0) const;

    cSourceText &m_text;
    const FontStyle *m_font;
    StoryLogWriter m_log;
};
