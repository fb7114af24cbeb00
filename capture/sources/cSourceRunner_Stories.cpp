// A source's story pipeline: every capture path hands its text to ProcessStory; wire text is
// first cut into stories.
#include "capture/config/cSourceConfig.h"
#include "capture/sources/StoryFileContent.h"
#include "capture/sources/cStoryProcessor.h"
#include "capture/sources/cSourceRunner.h"
#include "capture/sources/cSourceRunner_PartsContext.h"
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

// Why no story can be processed now (the source has no settings, or no news database is open); nothing
// when one can.
std::optional<StoryOutcome> cannotProcess(const cSourceConfig *config, const cNewsDB *database)
{
    if (!config)
        return StoryOutcome::noStory(QString());
    if (!database)
        return StoryOutcome::refusedByDatabase(QStringLiteral("No News Database is open"), platform::DbError::ObjectClosed);
    return std::nullopt;
}

} // namespace

StoryOutcome cSourceRunner::PartsContext::ProcessStory(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                                                       const QString &externalReference, const QString &newsMLFile)
{
    cNewsDB *database = NewsDatabase();
    if (const std::optional<StoryOutcome> refused = cannotProcess(m_runner.clsSourceConfig.get(), database))
        return *refused;
    cStoryProcessor processor(*this, *m_runner.clsSourceConfig, *database, storyTempFolder(*database));
    return noteBusyRefusal(processor.ProcessStory(story, capturedText, externalReference, newsMLFile));
}

StoryOutcome cSourceRunner::PartsContext::noteBusyRefusal(StoryOutcome outcome)
{
    if (outcome.databaseRefusal() == cNewsDB::kBusySavingApart)
        m_refusedBusy = true;
    return outcome;
}

std::optional<StoryOutcome> cSourceRunner::PartsContext::ProcessStoryThen(std::shared_ptr<cNewsStory> &story,
                                                                          const QString &capturedText,
                                                                          const QString &externalReference,
                                                                          const QString &newsMLFile, StoryThen then)
{
    cNewsDB *database = NewsDatabase();
    if (const std::optional<StoryOutcome> refused = cannotProcess(m_runner.clsSourceConfig.get(), database))
        return *refused;
    cStoryProcessor processor(*this, *m_runner.clsSourceConfig, *database, storyTempFolder(*database));
    const quint64 generation = m_runner.m_steps.generation();
    std::optional<StoryOutcome> outcome = processor.ProcessStoryApart(
        story, capturedText, externalReference, newsMLFile,
        [runner = QPointer<cSourceRunner>(&m_runner), generation, then = std::move(then)](
            StoryOutcome saved, std::shared_ptr<cNewsStory> story, cStoryProcessor::RunValues run) {
            // Everything is looked up again: the source, its settings and its database may have changed.
            if (!runner)
                return;
            PartsContext &source = *runner->m_context;
            if (source.Closed() || source.ProgramClosing() || runner->m_steps.generation() != generation
                || !runner->clsSourceConfig || !source.NewsDatabase())
                return;
            cNewsDB &database = *source.NewsDatabase();
            cStoryProcessor processor(source, *runner->clsSourceConfig, database, storyTempFolder(database));
            const StoryOutcome outcome = processor.FollowSave(*story, run, saved);
            then(outcome, std::move(story));
        });
    if (outcome)
        return noteBusyRefusal(*outcome);
    return outcome;
}

void cSourceRunner::PartsContext::ShowStory(const QString &html)
{
    m_runner.m_rawStory.ShowStory(html);
}

StoryFile cSourceRunner::PartsContext::ReadStoryFile(const QString &path)
{
    // The raw-story box only shows the file's text.
    StoryFile story = readStoryFile(path);
    if (story.read && story.notText.isEmpty())
        m_runner.m_rawStory.ShowText(story.text);
    return story;
}

void cSourceRunner::PartsContext::ReportCorruptedStory(const cSourceConfig &source, const cNewsStory &story)
{
    m_runner.m_program.CorruptedStoryReceived(&source, &story);
}
