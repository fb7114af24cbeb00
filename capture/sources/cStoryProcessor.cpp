/*
 * Turns a captured text into a saved story. ProcessStory and ProcessStoryApart share run, which
 * sets defaults, fills the story, runs its text steps and passes through linkAndSave to saveStory
 * and FollowSave. A large story can leave this chain twice: its text steps may go to a job that
 * comes back through FinishStepsApart, and its save may end in a callback whose receiver calls
 * FollowSave. The processor may be gone by then, so what later stages need travels in RunValues,
 * not in members. The cart link must precede the save, and the download requests follow it.
 */
#include "capture/sources/cStoryProcessor.h"
#include "capture/sources/ProcessingStep.h"

#include "capture/config/cNewsML.h"
#include "capture/config/cNewsMLItem.h"
#include "capture/config/cSourceConfig.h"
#include "capture/frame/CapturedStoryDates.h"
#include "capture/sources/StoryTextSteps.h"
#include "capture/sources/cStoryDownloadRequests.h"
#include "capture/sources/iStoryHost.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/TextFunctions.h"
#include "common/TimeFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/NewsDateText.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <QFile>
#include <QTime>

namespace {

// The indent argument pairs up over a run: run indents once at its start, and each way out
// outdents once, in refuse, prepareStory, filedNewsMLItem or FollowSave. A new early exit needs
// its own qnOutdent, or later log lines stay shifted.
void logLine(const QString &text, int indent = qnNone)
{
    WriteDebugLog(text, dbmNormal, indent);
}

QString trimmed(const QString &text)
{
    return TextFunctions::TrimSpaces(text);
}

// A date or time field often ends in punctuation ("10:30.", "5/3/2024-"); a text made only of it stays.
QString withoutTrailingSeparators(const QString &text)
{
    static const QString separators = QStringLiteral(".,:-@");
    qsizetype end = text.size();
    while (end > 0 && separators.contains(text.at(end - 1)))
        --end;
    return end == 0 ? text : text.left(end);
}

// Seconds after midnight of "hh:mm" or "hh:mm:ss"; 0 for anything else.
double secondsOfTime(const QString &text)
{
    // The length picks the format: "10:30" has 5 characters and gives 37800, while "9:05" has 4
    // and gives 0. A time out of range, such as "25:00", is invalid and gives 0 too, so callers
    // cannot tell it from midnight.
    QTime time;
    if (text.size() == 5)
        time = QTime::fromString(text, QStringLiteral("HH:mm"));
    else if (text.size() == 8)
        time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    return time.isValid() ? time.msecsSinceStartOfDay() / 1000.0 : 0;
}

// Expects the extension in lower case and without its dot, as the comparison is case-sensitive.
bool isImageExtension(const QString &extension)
{
    static const QStringList images{QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                    QStringLiteral("gif"), QStringLiteral("png")};
    return images.contains(extension, Qt::CaseSensitive);
}

} // namespace

// Host, configuration and database are held by reference and must outlive the processor, and also
// the callbacks that saveStory leaves behind. Making a processor does no work, so a later stage
// can simply make a fresh one.
cStoryProcessor::cStoryProcessor(iStoryHost &host, cSourceConfig &config, cNewsDB &database, const QString &tempFolder)
    : m_host(host), m_config(config), m_database(database), m_tempFolder(tempFolder)
{
}

// The path depends on the source number alone: source 3 has a name ending in "3.txt" on each run,
// and two sources never share a file.
QString cStoryProcessor::DebugCopyPath() const
{
    return DebugLogFolderPath() + QStringLiteral("ZephraNewsCurrentStory") + QString::number(m_host.SourceNumber())
           + QStringLiteral(".txt");
}

// Logs the run's exit line and keeps the reason for the run's outcome.
void cStoryProcessor::refuse(RunValues &run, const QString &exitLine, const QString &reason)
{
    run.refusal = reason;
    logLine(exitLine, qnOutdent);
}

bool cStoryProcessor::isTooShort(const cSourceText &text, const QString &capturedText)
{
    // The minimum itself is still too short: with a minimum of 20, a text of 20 characters is
    // dropped and one of 21 passes. With a minimum of 0, only an empty text is dropped.
    return capturedText.size() <= text.MinimumStorySize;
}

StoryOutcome cStoryProcessor::ProcessStory(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                                           const QString &externalReference, const QString &newsMLFile)
{
    // Dereferencing is sound because both pointers are null: without them run can hand neither the
    // text steps nor the save to a later stage, so it gives an outcome on each path.
    return *run(story, capturedText, externalReference, newsMLFile, nullptr, nullptr);
}

std::optional<StoryOutcome> cStoryProcessor::ProcessStoryApart(std::shared_ptr<cNewsStory> &story,
                                                               const QString &capturedText,
                                                               const QString &externalReference,
                                                               const QString &newsMLFile, SavedApart saved,
                                                               const RunStepsApart &runStepsApart)
{
    // The address of the local saved is enough, since saveStory copies the function before this
    // call returns. An empty runStepsApart becomes a null pointer, so run has just the pointer to
    // test.
    return run(story, capturedText, externalReference, newsMLFile, &saved, runStepsApart ? &runStepsApart : nullptr);
}

// Must be called once the job has finished steps->Run(), because the log and the fields are taken
// from the steps here. It enters the chain at linkAndSave, as everything before that was done by
// run.
std::optional<StoryOutcome> cStoryProcessor::FinishStepsApart(const StepsApart &apart, SavedApart saved)
{
    const ProcessingStep processing(m_host);
    // The steps gathered their log lines while they ran apart; they reach the source's log only
    // now, before the rest of the run adds its own.
    for (const StoryTextSteps::LogLine &line : apart.steps->Log())
        m_host.WriteSourceLog(line.text, line.level, line.indent);
    apart.steps->ApplyTo(*apart.story);
    // A copy, because apart is const and linkCart sets audioLinked in the run.
    RunValues run = apart.run;
    return linkAndSave(apart.story, apart.externalReference, run, &saved);
}

// nullopt means that a job or a callback now holds the story and will finish it; a value means
// that this call ended the matter, except for a follow-up waiting on a story group. story is the
// caller's own pointer and may be replaced on the way.
std::optional<StoryOutcome> cStoryProcessor::run(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                                                 const QString &externalReference, const QString &newsMLFile,
                                                 const SavedApart *saved, const RunStepsApart *runStepsApart)
{
    logLine(QStringLiteral("Starting ProcessStory"), qnIndent);
    RunValues run;
    cSourceText &text = m_config.TextConfiguration();
    // Tested before anything is created, so a dropped text leaves the caller's story untouched and
    // asks the database for nothing.
    if (isTooShort(text, capturedText)) {
        refuse(run, QStringLiteral("Exit Text less than minimum size - ") + QString::number(text.MinimumStorySize),
               QStringLiteral("Text less than minimum size"));
        return StoryOutcome::noStory(run.refusal);
    }
    // A named object, so that it lasts until run returns. It is made after the length check, so a
    // dropped text never gets that far.
    const ProcessingStep processing(m_host);
    // A large story's text steps, which take longer than a window may wait, run apart; its debug copy is
    // written there too.
    const bool stepsApart = saved && runStepsApart && cNewsDB::SavesApart(capturedText);
    // At debug level 0 the path stays empty, and that emptiness is what later tells the steps and
    // FollowSave that there is no copy to write or delete.
    run.debugCopy = GeneralFunctions::DebugLevel() != 0 ? writeDebugCopy(capturedText, !stepsApart) : QString();
    if (!prepareStory(story))
        return StoryOutcome::refusedByDatabase(QStringLiteral("The News Database gave no story object"),
                                               platform::DbError::ObjectClosed);

    // Format 1 reads the text as a NewsML document; any other value goes through the source's
    // field rules. Both ways leave the item's own date in Created, which the date step after them
    // relies on.
    if (text.TextFormat == 1) {
        if (!fillFromNewsML(*story, capturedText, newsMLFile, run))
            return run.withdrawn ? StoryOutcome::withdrawnItem(run.refusal) : StoryOutcome::noStory(run.refusal);
    } else {
        fillFromFields(*story, capturedText, run);
    }
    // The date the item gave (its fields, its mail, its NewsML) stays with it as its start date; the story
    // itself is created now, and housekeeping counts its keep time from then.
    SetCapturedStoryDates(*story, story->Created());
    // The dates' texts cost more than the rest of the line: made only when the log takes it.
    if (DebugLogTakes(dbmNormal))
        logLine(QStringLiteral("Story.Created:") + GeneralDateText(story->Created()) + QStringLiteral(" Story.StartDate:")
                + GeneralDateText(story->StartDate()));
    // Comes after the filling, so it replaces a reference that fillCustomFields may have set. The
    // filing key wins when there is one, because filedNewsMLItem looks the item up by it.
    story->SetExternalReference(run.newsMLKey.isEmpty() ? externalReference : run.newsMLKey);
    // Possible only now, as the key is known once the item has been read. The caller's pointer
    // moves to the stored story, and the one just filled is left unsaved.
    if (std::shared_ptr<cNewsStory> stored = filedNewsMLItem(run.newsMLKey)) {
        story = stored;
        return StoryOutcome::stored();
    }

    const cNewsDBSettings *settings = m_database.Settings();
    // Without settings the text steps get a null font.
    const FontStyle *bodyFont = settings ? settings->StoryBodyFont() : nullptr;
    if (stepsApart) {
        // Shared, because the job and the later FinishStepsApart call need the steps after this
        // function has returned.
        auto steps = std::make_shared<StoryTextSteps>(*story, m_config, bodyFont);
        if (!run.debugCopy.isEmpty())
            steps->SetDebugCopy(run.debugCopy, capturedText);
        // True means the job has taken over, so the run must stop here and leave the story to it.
        // False falls through to the steps below, and the debug copy that was put off has to be
        // written first.
        if ((*runStepsApart)({story, steps, externalReference, run})) {
            logLine(QStringLiteral("Story text steps running apart"));
            return std::nullopt;
        }
        if (!run.debugCopy.isEmpty())
            StoryTextSteps::WriteDebugCopy(run.debugCopy, capturedText);
    }
    // Here the log lines go straight to the source's log, whereas steps run apart keep them for
    // FinishStepsApart.
    StoryTextSteps::RunOn(*story, m_config, bodyFont, [this](const QString &line, qint32 level, qint32 indent) {
        m_host.WriteSourceLog(line, level, indent);
    });
    return linkAndSave(story, externalReference, run, saved);
}

std::optional<StoryOutcome> cStoryProcessor::linkAndSave(const std::shared_ptr<cNewsStory> &story,
                                                         const QString &externalReference, RunValues &run,
                                                         const SavedApart *saved)
{
    // Linked before the save, so that the cart is part of the story being saved, and before
    // FollowSave, which reads audioLinked to decide whether audio must be downloaded.
    if (m_config.AutoAssignAudioToStories)
        linkCart(*story, externalReference, run);
    return saveStory(story, run, saved);
}

// Makes the folder and gives back the path even when write is False, because the text steps then
// write to that path and FollowSave deletes the file there.
QString cStoryProcessor::writeDebugCopy(const QString &capturedText, bool write)
{
    const QString debugCopy = DebugCopyPath();
    logLine(QStringLiteral("Saving Story Text to temporary file ") + debugCopy + QStringLiteral(" for Debug Purposes"));
    FileFunctions::CreateFolder(FileFunctions::FolderPart(debugCopy));
    if (write)
        StoryTextSteps::WriteDebugCopy(debugCopy, capturedText);
    return debugCopy;
}

bool cStoryProcessor::prepareStory(std::shared_ptr<cNewsStory> &story)
{
    logLine(QStringLiteral("Getting new story object"));
    // A story passed in by the caller is filled as it is; only a null one is replaced, and through
    // the reference the caller gets to hold the new one.
    if (!story)
        story = m_database.GetNewStory();
    if (!story) {
        logLine(QStringLiteral("Exit - No story object"), qnOutdent);
        return false;
    }
    // A title the story has already is kept. This title and the author below also serve as
    // fallbacks when fillFromFields finds no such field.
    if (story->Title().isEmpty())
        story->SetTitle(QStringLiteral("Unknown from ") + m_config.Name);
    story->SetCategory(0);
    story->SetPriority(0);
    story->SetSourceReference(m_config.SourceDBReference);
    story->SetAuthor(m_config.Name);
    // Adds one flag and keeps the others, while category, priority, source and author are
    // overwritten even on a story passed in.
    story->SetFlags(story->flags() | sfAsCaptured);
    return true;
}

std::shared_ptr<cNewsStory> cStoryProcessor::filedNewsMLItem(const QString &newsMLKey)
{
    // Stories made by field rules have no key, nor does an item without an id, so they go straight
    // to the save.
    if (newsMLKey.isEmpty())
        return nullptr;
    // The same item under another file name (or again after a restart) is not filed twice. When the
    // lookup fails, the save is tried all the same: a database that refuses it keeps the item waiting.
    const qint32 filed = m_database.filedStoryReference(newsMLKey);
    // Zero or less covers both an unknown key and a failed lookup, and either way the item goes on
    // to be saved.
    if (filed <= 0)
        return nullptr;
    std::shared_ptr<cNewsStory> stored = m_database.GetStory(filed);
    if (stored)
        logLine(QStringLiteral("Exit: NewsML item ") + newsMLKey + QStringLiteral(" was filed already as story ")
                    + QString::number(filed),
                qnOutdent);
    return stored;
}

// There are three ways to end: the database saves apart and calls back, the story is saved inside
// a group and its follow-up waits for the commit, or it is saved and followed up at once.
std::optional<StoryOutcome> cStoryProcessor::saveStory(const std::shared_ptr<cNewsStory> &story, const RunValues &run,
                                                       const SavedApart *saved)
{
    logLine(QStringLiteral("Saving Story"));
    const QString note = QStringLiteral("Captured from ") + trimmed(m_config.Name);
    // The callback outlives this call, so it holds its own copies of the story pointer, the run
    // and the saved function, and not this processor. When the database declines, the ordinary
    // save below takes over.
    if (saved
        && m_database.SaveStoryApart(story, true, note,
                                     [story, run, saved = *saved](StoryOutcome outcome) { saved(outcome, story, run); })) {
        logLine(QStringLiteral("Saving Story apart"));
        return std::nullopt;
    }
    const StoryOutcome outcome = m_database.SaveStory(story.get(), true, note);
    // Only a successful save waits for the commit; a failed one goes to FollowSave at once, which
    // then just tidies up. The callback refers to the host, configuration and database, so these
    // must live until the commit.
    if (outcome && m_database.InStoryGroup()) {
        // In a group, what follows the save waits for the group's commit, on a processor made then.
        m_database.WhenStoryGroupCommitted([&host = m_host, &config = m_config, &database = m_database,
                                            tempFolder = m_tempFolder, story, run, outcome] {
            // The story is filed; its follow-up has nobody left to report to but its own log lines.
            (void)cStoryProcessor(host, config, database, tempFolder).FollowSave(*story, run, outcome);
        });
        return outcome;
    }
    return FollowSave(*story, run, outcome);
}

// To be called once for each run that reached its save, whether or not the save succeeded, since
// it removes the debug copy and closes the log indent opened by run.
StoryOutcome cStoryProcessor::FollowSave(cNewsStory &story, const RunValues &run, StoryOutcome saved)
{
    if (saved) {
        // A corrupted story is still a saved one: it is reported and logged differently, but then
        // shown and given its downloads like the rest.
        if (!story.CorruptedReason().isEmpty()) {
            m_host.ReportCorruptedStory(m_config, story);
            m_host.SetDisplayStatus(1, QStringLiteral("Potentially corrupted stories received"));
            m_database.AppendToLog(QStringLiteral("Saved (corrupt?) Story ") + story.Title());
        } else {
            m_database.AppendToLog(QStringLiteral("Saved Story ") + story.Title());
        }
        m_host.ShowStory(story.Body());
        // Asked for only after a successful save, because the requests carry the story's
        // reference.
        if (m_config.AudioConfiguration().SourceType == 5)
            requestDownloads(story, run);
    }
    if (!run.debugCopy.isEmpty()) {
        logLine(QStringLiteral("Deleting Temporary Story Text File"));
        QFile::remove(run.debugCopy);
    }
    logLine(QStringLiteral("Finished ProcessStory"), qnOutdent);
    return saved;
}

// Where a field has a sensible present value, that value is handed to GetField as the fallback.
// The defaults from prepareStory must therefore be in place before this runs.
void cStoryProcessor::fillFromFields(cNewsStory &story, const QString &capturedText, RunValues &run)
{
    cSourceText &text = m_config.TextConfiguration();
    // An empty field leaves the 0 set by prepareStory. A field that is there stores whatever the
    // lookup gives, and only a result above 0 is logged as a match.
    if (const QString category = text.Category.GetField(capturedText, QString()); !category.isEmpty()) {
        story.SetCategory(text.FindMatchingCategoryCatchWords(category, ccfCategory));
        if (story.Category() > 0)
            logLine(QStringLiteral("Found Story Category by Code Match - ") + QString::number(story.Category()));
    }
    if (const QString priority = text.Priority.GetField(capturedText, QString()); !priority.isEmpty()) {
        story.SetPriority(text.FindPriorityCode(priority, false));
        if (story.Priority() > 0)
            logLine(QStringLiteral("Found Story Priority by Code Match - ") + QString::number(story.Priority()));
    }
    story.SetTitle(trimmed(text.Title.GetField(capturedText, story.Title())));
    story.SetAuthor(trimmed(text.Author.GetField(capturedText, story.Author())));
    story.SetCut(trimmed(text.Cut.GetField(capturedText, story.Cut())));
    // The out cue is read only when the story has a cut.
    if (!story.Cut().isEmpty())
        story.SetOutCue(trimmed(text.OutCue.GetField(capturedText, story.OutCue())));

    const QString cart = trimmed(text.CartNo.GetField(capturedText, QString()));
    if (PlaySysAudio *audio = m_database.PlayoutSysAudio(); audio && !cart.isEmpty()) {
        // A cart number the playout system does not know gives no item, and the story goes on
        // without one.
        if (auto item = audio->GetMediaItem(cart, PlaySysAudio::lkRead, false))
            story.HDItems()->Add(item, 1, 0, QString(), 0, true);
    }

    QString audioFile = trimmed(text.AudioFile.GetField(capturedText, story.OriginalAudioFile()));
    if (!audioFile.isEmpty()) {
        // These characters are removed wherever they stand, and the result is trimmed again
        // because quotes can hide spaces: a field of quote, space, news.mp3, space, quote ends as
        // news.mp3.
        for (const QChar unwanted : {QChar('\r'), QChar('\n'), QChar('\''), QChar('"')})
            audioFile.remove(unwanted);
        if (!audioFile.isEmpty()) {
            // The name is kept twice for two uses: linkedAudio is what requestDownloads may ask
            // for, and the story's own field is what linkCart compares with cart titles.
            run.linkedAudio = QStringList{trimmed(audioFile)};
            story.SetOriginalAudioFile(trimmed(audioFile));
        }
    }

    QString time = trimmed(text.PublishTime.GetField(capturedText, QString()));
    logLine(QStringLiteral("StoryTime FieldText:") + time);
    // The separators must go first, as secondsOfTime judges by length: "10:30." has 6 characters
    // and would give 0, but "10:30" gives 37800.
    const double seconds = secondsOfTime(withoutTrailingSeparators(time));
    QString date = trimmed(text.PublishDate.GetField(capturedText, QString()));
    logLine(QStringLiteral("StoryDate FieldText:") + date);
    date = withoutTrailingSeparators(date);
    QDateTime created;
    // A time counts only together with a readable date; without one, Created stays as it was.
    if (!date.isEmpty() && ParseLocaleDate(date, created)) {
        // Starts from local midnight, dropping any time of day the date parser filled in, and then
        // adds the seconds of the time field.
        QDateTime day(created.date(), QTime(0, 0), Qt::LocalTime);
        if (seconds > 0)
            day = day.addSecs(qint64(seconds));
        story.SetCreated(day);
    }
    if (DebugLogTakes(dbmNormal))
        logLine(QStringLiteral("Story.Created:") + GeneralDateText(story.Created()));

    // The rules are tried in order: a Body rule decides alone, then a Header that is found makes
    // the text after it the body. A Header rule that finds nothing leaves the body as it was.
    if (text.Body.HasSettings()) {
        story.SetBody(trimmed(text.Body.GetField(capturedText, story.Body())));
    } else if (text.Header.HasSettings() && !text.Header.GetField(capturedText, QString()).isEmpty()) {
        // LastEndPosition belongs to the GetField call in the condition above, so no other Header
        // lookup may come between them.
        story.SetBody(trimmed(capturedText.mid(text.Header.LastEndPosition())));
    } else if (!text.Header.HasSettings() && story.Body().isEmpty()) {
        // Without a Body or a Header rule the captured text is the story: a source set up with its markers
        // alone would otherwise file every story empty.
        story.SetBody(trimmed(capturedText));
    }
}

// A file name takes precedence, and the captured text is then not parsed at all. On null the
// reason is already in run.refusal, so callers need only return.
std::shared_ptr<cNewsMLItem> cStoryProcessor::loadNewsMLItem(const QString &capturedText, const QString &newsMLFile,
                                                             RunValues &run)
{
    cNewsML document;
    if (!newsMLFile.isEmpty()) {
        if (!document.LoadFromFile(newsMLFile)) {
            refuse(run, QStringLiteral("Exit: couldn't load NewsML File"), QStringLiteral("couldn't load NewsML File"));
            return nullptr;
        }
    } else if (!document.LoadFromXML(capturedText)) {
        refuse(run, QStringLiteral("Exit: couldn't load NewsML string data"), QStringLiteral("couldn't load NewsML string data"));
        return nullptr;
    }
    // Items count from 1, and only the first is used, even if the document holds more.
    std::shared_ptr<cNewsMLItem> item = document.NewsItemCount == 0 ? nullptr : document.newsItem(1);
    if (!item)
        refuse(run, QStringLiteral("Exit: No News Item's in XML file"), QStringLiteral("No News Item's in XML file"));
    return item;
}

// Runs after the agency fields are set and so overrides them: the item's raw priority, for one,
// replaces the code looked up by fillFromNewsML. Body and Created are set after this and are not
// affected.
void cStoryProcessor::fillCustomFields(cNewsStory &story, const cNewsMLItem &item)
{
    story.SetGUID(item.Guid);
    story.SetSourceReference(qint32(TextFunctions::WholeLeadingNumber(item.SourceReference)));
    story.SetStoryType(enStoryType(TextFunctions::WholeLeadingNumber(item.StoryType)));
    story.SetPriority(item.Priority);
    story.SetHasHighlightWords(TextFunctions::LeadingNumber(item.HasHighlightWords) != 0);
    // Replaces the whole set of flags, unlike prepareStory, which adds to it.
    story.SetFlags(item.Flags);
    story.SetHyperlink(item.Hyperlink);
    story.SetBodyShort(item.BodyShort);
    story.SetWebTitle(item.WebTitle);
    story.SetWebSubTitle(item.WebSubTitle);
    story.SetWebBody(item.WebBody);
    story.SetWebBodyShort(item.WebBodyShort);
    story.SetDABBody(item.DABBody);
    story.SetCut(item.Cut);
    story.SetOriginalAudioFile(item.OriginalAudioFile);
    story.SetExternalReference(item.ExternalReference);
    story.SetNotes(item.Notes);
    // The dates arrive as text holding a date serial, so the leading number is read first and then
    // converted.
    story.SetStartDate(TimeFunctions::FromDateSerial(TextFunctions::LeadingNumber(item.StartDate)));
    story.SetEndDate(TimeFunctions::FromDateSerial(TextFunctions::LeadingNumber(item.EndDate)));
    story.SetKillDate(TimeFunctions::FromDateSerial(TextFunctions::LeadingNumber(item.KillDate)));
    // The confirmation goes out now, before the save, whatever its address holds.
    cStoryDownloadRequests(m_config.AudioConfiguration(), m_tempFolder, m_host.ReplyHandle(), {},
                           [this](const QString &destination, const QString &source) {
                               // The request object lasts only for this statement, so the captured
                               // processor is still there whenever this is called.
                               m_host.NoteDownloadRequest(destination, source);
                           })
        .SendConfirmation(item.confirmURL);
}

// False leaves the story unfit to save and the reason in run.refusal. run.withdrawn then tells a
// withdrawn item from a document that could not be read.
bool cStoryProcessor::fillFromNewsML(cNewsStory &story, const QString &capturedText, const QString &newsMLFile,
                                     RunValues &run)
{
    cSourceText &text = m_config.TextConfiguration();
    const std::shared_ptr<cNewsMLItem> item = loadNewsMLItem(capturedText, newsMLFile, run);
    if (!item)
        return false;
    // A cancelled or withheld item withdraws the story: there is nothing to file, now or later.
    if (!item->WithdrawnStatus.isEmpty()) {
        // Makes run return a withdrawn outcome instead of the plain "no story" one.
        run.withdrawn = true;
        refuse(run, QStringLiteral("Exit: NewsML item ") + item->WithdrawnStatus + QStringLiteral(" by its agency"),
               QStringLiteral("NewsML item ") + item->WithdrawnStatus + QStringLiteral(" by its agency"));
        return false;
    }
    if (!item->Category.isEmpty()) {
        story.SetCategory(text.FindMatchingCategoryCatchWords(item->Category, ccfCategory));
        if (story.Category() > 0)
            logLine(QStringLiteral("Found Story Category by Code Match - ") + QString::number(story.Category()));
    }
    // The priority is turned into text because the source's codes are matched as text: 3 is looked
    // up as "3".
    story.SetPriority(text.FindPriorityCode(QString::number(item->Priority), false));
    if (story.Priority() > 0)
        logLine(QStringLiteral("Found Story Priority by Code Match - ") + QString::number(story.Priority()));
    story.SetTitle(trimmed(item->Title));
    story.SetAuthor(trimmed(item->Author));
    story.SetOutCue(trimmed(item->OutWords));

    if (item->HasQuensorCustomFields)
        fillCustomFields(story, *item);

    run.linkedAudio.clear();
    // The list counts from 1 up to and including the count. Files whose extension the source does
    // not allow are left out here, so they are never requested.
    for (qint32 i = 1; i <= item->AudioFileCount; ++i) {
        const QString file = item->AudioFile(i);
        if (text.IsAllowedAudioExtension(FileFunctions::FileExtension(file)))
            run.linkedAudio << file;
    }
    // Images are checked against the fixed list above, not against the source's settings.
    for (qint32 i = 1; i <= item->ImageFileCount; ++i) {
        const QString file = item->ImageFile(i);
        if (isImageExtension(FileFunctions::FileExtension(file)))
            run.images << file;
    }

    // The agency's own date; ProcessStory keeps it beside the capture time.
    story.SetCreated(item->CreateDate);
    logLine(QStringLiteral("NewsML item dated ") + GeneralDateText(item->CreateDate));
    story.SetBody(item->Body);
    // Used twice by run, as the story's external reference and as the key for finding an item that
    // is filed already.
    run.newsMLKey = item->filingKey();
    return true;
}

// Looks for a cart whose title, or first extra text, begins with the audio name, ignoring case:
// the name "harbour" matches the title "Harbour fire". The name is the story's audio file, or else
// the base name of the reference the caller passed in, not the filing key stored in the story.
void cStoryProcessor::linkCart(cNewsStory &story, const QString &externalReference, RunValues &run)
{
    const QString name = !story.OriginalAudioFile().isEmpty() ? story.OriginalAudioFile().toLower()
                                                              : FileFunctions::BaseNamePart(externalReference).toLower();
    PlaySysAudio *audio = m_database.PlayoutSysAudio();
    // An empty name has to stop here, because every title starts with an empty text and the first
    // cart found would be linked.
    if (name.isEmpty() || !audio)
        return;
    // Both ends belong to the range. The test for above 0 ends the loop and does not just skip a
    // number, so a start of 0 means that no cart is looked at.
    for (qint32 cart = m_host.audioStartCart(); cart <= m_host.audioEndCart() && cart > 0; ++cart) {
        const auto item = audio->GetMediaItem(QString::number(cart), PlaySysAudio::lkRead, false);
        // A number without a cart is a gap in the range, not its end.
        if (!item)
            continue;
        if (trimmed(item->Title()).toLower().startsWith(name) || trimmed(item->ExtraText(1)).toLower().startsWith(name)) {
            // The lowest matching number wins, as the search stops at the first match.
            story.HDItems()->Add(item, 1, 0, QString(), 0, true);
            // Tells requestDownloads that the audio is at hand, so the linked files are not
            // fetched.
            run.audioLinked = true;
            return;
        }
    }
}

void cStoryProcessor::requestDownloads(const cNewsStory &story, const RunValues &run)
{
    const cStoryDownloadRequests requests(m_config.AudioConfiguration(), m_tempFolder, m_host.ReplyHandle(),
                                          [](const QString &line, qint32 level, qint32 indent) {
                                              WriteDebugLog(line, level, indent);
                                          },
                                          [this](const QString &destination, const QString &source) {
                                              m_host.NoteDownloadRequest(destination, source);
                                          });
    // Images are requested whether or not a cart was linked; the test below concerns audio alone.
    for (const QString &image : run.images)
        requests.RequestImage(story.Reference(), image);
    if (run.audioLinked)
        return;
    for (const QString &audio : run.linkedAudio)
        requests.RequestAudio(story.Reference(), audio);
}
