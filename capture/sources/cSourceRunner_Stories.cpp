// A source's story pipeline: every capture path hands its text to ProcessStory; wire text is
// first cut into stories.
#include "capture/config/cSourceConfig.h"
#include "capture/sources/StoryFileContent.h"
#include "capture/sources/cStoryProcessor.h"
#include "capture/sources/cSourceRunner.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/text/FileText.h"

#include <QFile>
#include <QPointer>

namespace {

// Where the story pipeline writes what it takes apart: the news database's Temp folder.
QString storyTempFolder(const cNewsDB &database)
{
    const QString location = database.DatabaseInfo() ? database.DatabaseInfo()->DatabaseLocation() : QString();
    return location + QStringLiteral("/Temp");
}

} // namespace

StoryOutcome cSourceRunner::ProcessStory(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                                         const QString &externalReference, const QString &newsMLFile)
{
    if (!clsSourceConfig)
        return StoryOutcome::noStory(QString());
    cNewsDB *database = NewsDatabase();
    if (!database)
        return StoryOutcome::refusedByDatabase(QStringLiteral("No News Database is open"), platform::DbError::ObjectClosed);
    cStoryProcessor processor(*this, *clsSourceConfig, *database, storyTempFolder(*database));
    return processor.ProcessStory(story, capturedText, externalReference, newsMLFile);
}

std::optional<StoryOutcome> cSourceRunner::ProcessStoryThen(std::shared_ptr<cNewsStory> &story,
                                                            const QString &capturedText,
                                                            const QString &externalReference,
                                                            const QString &newsMLFile, StoryThen then)
{
    if (!clsSourceConfig)
        return StoryOutcome::noStory(QString());
    cNewsDB *database = NewsDatabase();
    if (!database)
        return StoryOutcome::refusedByDatabase(QStringLiteral("No News Database is open"), platform::DbError::ObjectClosed);
    cStoryProcessor processor(*this, *clsSourceConfig, *database, storyTempFolder(*database));
    const quint64 generation = m_steps.generation();
    return processor.ProcessStoryApart(
        story, capturedText, externalReference, newsMLFile,
        [runner = QPointer<cSourceRunner>(this), generation, then = std::move(then)](
            StoryOutcome saved, std::shared_ptr<cNewsStory> story, cStoryProcessor::RunValues run) {
            // Everything is looked up again: the source, its settings and its database may have changed.
            if (!runner || runner->m_closed || runner->ProgramClosing() || runner->m_steps.generation() != generation
                || !runner->clsSourceConfig || !runner->NewsDatabase())
                return;
            cNewsDB &database = *runner->NewsDatabase();
            cStoryProcessor processor(*runner, *runner->clsSourceConfig, database, storyTempFolder(database));
            const StoryOutcome outcome = processor.FollowSave(*story, run, saved);
            then(outcome, std::move(story));
        });
}

void cSourceRunner::ShowStory(const QString &html)
{
    m_rawStory.ShowStory(html);
}

StoryFile cSourceRunner::ReadStoryFile(const QString &path)
{
    // The raw-story box only shows the file's text.
    StoryFile story = readStoryFile(path);
    if (story.read && story.notText.isEmpty())
        m_rawStory.ShowText(story.text);
    return story;
}

void cSourceRunner::ReportCorruptedStory(const cSourceConfig &source, const cNewsStory &story)
{
    m_program.CorruptedStoryReceived(&source, &story);
}

qint32 cSourceRunner::ReplyHandle() const
{
    return uHWndGrab1 ? uHWndGrab1->handle() : 0;
}
