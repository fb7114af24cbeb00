/*
 * Fills in what a captured story lacks before it is saved: category, priority and cut, and then
 * applies the title and author modifiers. One public method runs the steps in a fixed order on the
 * caller's story, and each step sees what the earlier ones left. Zero stands for "not settled yet"
 * in both category and priority, so a later search runs only while the value is still 0. Catch
 * words, codes and defaults are read from the source's configuration, which is not changed.
 */
#include "capture/sources/cStoryClassifier.h"

#include "capture/config/cSourceConfig.h"
#include "common/DebugLog.h"
#include "common/HtmlToText.h"
#include "common/TextFunctions.h"
#include "newsmodel/cNewsStory.h"

// The configuration is held by reference and must outlive the classifier; the log writer is kept
// as its own copy.
cStoryClassifier::cStoryClassifier(const cSourceConfig &config, StoryLogWriter log)
    : m_config(config), m_log(std::move(log))
{
}

void cStoryClassifier::log(const QString &line, qint32 indent) const
{
    // An empty writer is allowed and simply means no log.
    if (m_log)
        m_log(line, dbmNormal, indent);
}

void cStoryClassifier::Text_CheckPrioritiesCategoriesCutNumber(cNewsStory *story) const
{
    log(QStringLiteral("Starting Text_CheckPrioritiesCategoriesCutNumber"), qnIndent);
    if (!story) {
        log(QStringLiteral("Exit - No Story"), qnOutdent);
        return;
    }
    const cSourceText &text = m_config.TextConfiguration();
    settleCategory(*story, text);
    settlePriority(*story, text);

    // A cut of spaces alone counts as empty. The default comes after both searches, so its text
    // can never choose a category or priority.
    if (TextFunctions::TrimSpaces(story->Cut()).isEmpty() && !text.DefaultCut.isEmpty()) {
        log(QStringLiteral("Setting Cut to default: ") + text.DefaultCut);
        story->SetCut(text.DefaultCut);
    }
    // The modifiers come last so that the text they add is not searched for catch words or codes.
    story->SetTitle(text.modStoryTitle.ProcessField(story->Title()));
    story->SetAuthor(text.modAuthor.ProcessField(story->Author()));
    log(QStringLiteral("Story Title - ") + LoggedItemText(story->Title()));
    log(QStringLiteral("Finished Text_CheckPrioritiesCategoriesCutNumber"), qnOutdent);
}

void cStoryClassifier::settleCategory(cNewsStory &story, const cSourceText &text) const
{
    // Only the text of an HTML body is searched, never its tags or attributes.
    const QString plain = LooksLikeHtmlBody(story.Body()) ? HtmlToPlainText(story.Body()) : story.Body();
    // The body is the one search that does not wait for a 0. A story that arrives with category 5
    // and matches category 3 in its body ends as 3; without a match it keeps 5.
    if (const qint16 found = text.FindMatchingCategoryCatchWords(plain, ccfBody); found > 0) {
        story.SetCategory(found);
        log(QStringLiteral("Overriding Story Category due to CatchWord Match - ") + QString::number(story.Category()));
    }
    if (story.Category() == 0) {
        if (const qint16 found = text.FindMatchingCategoryCatchWords(story.Title(), ccfTitle); found > 0) {
            story.SetCategory(found);
            log(QStringLiteral("Overriding Story Category due to CatchWord Match in Title - ")
                + QString::number(story.Category()));
        }
    }
    if (story.Category() == 0) {
        if (const qint16 found = text.FindMatchingCategoryCatchWords(story.Cut(), ccfCut); found > 0) {
            story.SetCategory(found);
            log(QStringLiteral("Overriding Story Category due to CatchWord Match in Cut - ")
                + QString::number(story.Category()));
        }
    }
    if (story.Category() == 0) {
        log(QStringLiteral("No Category - Setting to Default - ") + QString::number(m_config.DefaultStoryCategory));
        story.SetCategory(qint16(m_config.DefaultStoryCategory));
    }
}

void cStoryClassifier::settlePriority(cNewsStory &story, const cSourceText &text) const
{
    // Order 1 tries the title, 2 the title and then the cut, 3 anywhere in the title, 4 anywhere
    // in the title and then the cut, 5 the cut alone. Any other value goes straight to the
    // default, and a priority the story already has skips everything.
    const qint32 order = text.PriorityFieldSearchOrder;
    const auto found = [&](const char *where) {
        log(QStringLiteral("Found Priority ") + text.PriorityCode(story.Priority()) + QStringLiteral(" (")
            + QString::number(story.Priority()) + QStringLiteral(") in ") + QLatin1String(where));
    };
    if (story.Priority() == 0 && (order == 1 || order == 2)) {
        log(QStringLiteral("No Priority - Checking Title"));
        story.SetPriority(text.FindPriorityCode(story.Title(), false));
        if (story.Priority() > 0)
            found("Title");
    }
    if (story.Priority() == 0 && (order == 3 || order == 4)) {
        log(QStringLiteral("No Priority - Checking Anywhere in Title"));
        story.SetPriority(text.FindPriorityCode(story.Title(), true));
        if (story.Priority() > 0)
            found("Title");
    }
    if (story.Priority() == 0 && (order == 2 || order == 4 || order == 5)) {
        log(QStringLiteral("No Priority - Checking In Cut"));
        story.SetPriority(text.FindPriorityCode(story.Cut(), true));
        if (story.Priority() > 0)
            found("Cut");
    }
    if (story.Priority() == 0) {
        log(QStringLiteral("No Priority - Setting to Default ") + QString::number(m_config.DefaultStoryPriority));
        // A default outside 0 to 9 is ignored by the story and leaves 0.
        if (m_config.DefaultStoryPriority >= 0 && m_config.DefaultStoryPriority <= 9)
            story.SetPriority(qint16(m_config.DefaultStoryPriority));
    }
}
