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

} // namespace

StoryOutcome cSourceRunner::PartsContext::ProcessStory(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                                                       const QString &externalReference, const QString &newsMLFile)
{
    if (const std::optional<StoryOutcome> refused = refusalNow())
        return *refused;
    return noteBusyRefusal(processor().ProcessStory(story, capturedText, externalReference, newsMLFile));
}

std::optional<StoryOutcome> cSourceRunner::PartsContext::refusalNow()
{
    if (!m_runner.clsSourceConfig)
        return StoryOutcome::noStory(QString());
    if (!NewsDatabase())
        return StoryOutcome::refusedByDatabase(QStringLiteral("No News Database is open"), platform::DbError::ObjectClosed);
    // The source's stories are filed in their order: none overtakes a large one whose text steps run apart.
    if (PreparingLargeStory())
        return noteBusyRefusal(StoryOutcome::refusedByDatabase(cNewsDB::kBusySavingApart, platform::DbError::Unspecified));
    return std::nullopt;
}

cStoryProcessor cSourceRunner::PartsContext::processor()
{
    cNewsDB &database = *NewsDatabase();
    return cStoryProcessor(*this, *m_runner.clsSourceConfig, database, storyTempFolder(database));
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
    if (const std::optional<StoryOutcome> refused = refusalNow())
        return *refused;
    const quint64 generation = m_runner.m_steps.generation();
    const QPointer<cSourceRunner> runner(&m_runner);
    // Everything is looked up again from the event loop: the source, its settings and its database may
    // have changed. Null when the source's run has ended meanwhile.
    const auto sourceNow = [runner, generation]() -> PartsContext * {
        if (!runner)
            return nullptr;
        PartsContext &source = *runner->m_context;
        if (source.Closed() || source.ProgramClosing() || runner->m_steps.generation() != generation
            || !runner->clsSourceConfig || !source.NewsDatabase())
            return nullptr;
        return &source;
    };
    const cStoryProcessor::SavedApart saved = [sourceNow, then](StoryOutcome outcome, std::shared_ptr<cNewsStory> story,
                                                                cStoryProcessor::RunValues run) {
        PartsContext *source = sourceNow();
        if (!source)
            return;
        const StoryOutcome followed = source->processor().FollowSave(*story, run, outcome);
        then(followed, std::move(story));
        // What the source refused while this story's text steps ran is tried again now, not at its next retry.
        if (source->m_refusedBusy) {
            QMetaObject::invokeMethod(
                &source->m_runner,
                [runner = QPointer<cSourceRunner>(&source->m_runner)] {
                    if (runner)
                        runner->StoriesTakenAgain();
                },
                Qt::QueuedConnection);
        }
    };
    // A large story's text steps on the source's job; the rest of its run once they are back. A close or
    // new settings meanwhile drop it: it stays where it came from, and the next check files it.
    const cStoryProcessor::RunStepsApart runStepsApart = [this, sourceNow, saved, then](
                                                             const cStoryProcessor::StepsApart &apart) {
        return m_largeStory.Start(apart.steps, [apart, sourceNow, saved, then] {
            PartsContext *source = sourceNow();
            if (!source)
                return;
            if (const std::optional<StoryOutcome> outcome = source->processor().FinishStepsApart(apart, saved))
                then(*outcome, apart.story);
        });
    };
    std::optional<StoryOutcome> outcome
        = processor().ProcessStoryApart(story, capturedText, externalReference, newsMLFile, saved, runStepsApart);
    if (outcome)
        return noteBusyRefusal(*outcome);
    return outcome;
}

bool cSourceRunner::PreparingLargeStory() const
{
    return m_context->PreparingLargeStory();
}

bool cSourceRunner::PartsContext::PreparingLargeStory() const
{
    return m_largeStory.Preparing();
}

void cSourceRunner::PartsContext::AfterLargeStorySteps(std::function<void()> call)
{
    m_largeStory.AfterSteps(std::move(call));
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
