#pragma once

#include "newsdb/StoryOutcome.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class cNewsDB;
class cNewsStory;
class cSourceConfig;
class cSourceText;
class iStoryHost;
class cNewsMLItem;
class StoryTextSteps;

// Every capture path of a source ends here: a captured text becomes a saved story. ProcessStory applies
// the source's defaults, fills the story from a NewsML document or by the source's field rules, cleans
// and classifies it, links a cart of the source's capture range whose title matches its audio name,
// saves it with its edit history, reports a story that the database judged corrupted, shows it, and asks
// the web downloader for the images and linked audio it names.
class cStoryProcessor
{
public:
    // tempFolder: the news database's Temp folder, where requested files are written.
    cStoryProcessor(iStoryHost &host, cSourceConfig &config, cNewsDB &database, const QString &tempFolder);

    // story: the story to fill, or null for a new one (then stored back into story, so the caller holds
    // it even when the save fails); once ok, the saved story: for a NewsML item that is stored already
    // (the same key, whatever file or source brought it), the stored story, which is not filed again.
    // capturedText is never changed. externalReference is stored in the story's ExternalReference,
    // except for a NewsML item with an id, which stores its filing key (id and version) there instead.
    // newsMLFile: for a NewsML source, the document to read (empty: the captured text is the document).
    // Not ok: the text made no story (too short, a NewsML document that cannot be read: a reason
    // without an error number, which no retry would change), or the database did not take it (its
    // reason and error number), or it is an agency's item withdrawn (StoryOutcome::withdrawn).
    StoryOutcome ProcessStory(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                              const QString &externalReference, const QString &newsMLFile);

    // What a run hands from the story's filling to what follows its save.
    struct RunValues
    {
        QStringList linkedAudio;
        QStringList images;
        bool audioLinked = false;
        QString newsMLKey;    // the NewsML item's filing key, "" when it has none
        QString refusal;      // why the text makes no story
        bool withdrawn = false; // the text is an item its agency cancelled or withheld: nothing to file
        QString debugCopy;    // the debug copy of the captured text, "" when none was written
    };
    // The database's outcome of a story saved apart, the story and its run, from the event loop.
    using SavedApart = std::function<void(StoryOutcome saved, std::shared_ptr<cNewsStory> story, RunValues run)>;
    // What a large story's run (a captured text that cNewsDB::SavesApart) leaves while its
    // text steps run apart, for FinishStepsApart.
    struct StepsApart
    {
        std::shared_ptr<cNewsStory> story;
        std::shared_ptr<StoryTextSteps> steps;
        QString externalReference;
        RunValues run;
    };
    // Hands a large story's text steps to a job of their own, which runs steps->Run() and then
    // FinishStepsApart from the event loop; False when it cannot now (the steps then run here).
    using RunStepsApart = std::function<bool(const StepsApart &apart)>;
    // ProcessStory, except that a story the database saves apart (cNewsDB::SaveStoryApart: a large body)
    // gives nullopt and reaches saved instead, whose caller hands it to FollowSave on a processor made
    // afresh then (this one may be gone). With runStepsApart, a large story's text steps too: nullopt, and
    // runStepsApart's job goes on.
    std::optional<StoryOutcome> ProcessStoryApart(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                                                  const QString &externalReference, const QString &newsMLFile,
                                                  SavedApart saved, const RunStepsApart &runStepsApart = {});
    // A large story's run once its text steps ran apart (on a processor made afresh): their log, their
    // fields into the story, then the rest of the run. nullopt when the story is saved apart (saved then
    // gets its outcome), else its outcome.
    std::optional<StoryOutcome> FinishStepsApart(const StepsApart &apart, SavedApart saved);
    // What follows a save (the log, a corrupted story's report, the story shown, its downloads); saved is
    // given back.
    StoryOutcome FollowSave(cNewsStory &story, const RunValues &run, StoryOutcome saved);

    // Whether a captured text is too short to become a story (the source's minimum story size): such a
    // text is dropped on purpose, so what it came from has been dealt with.
    static bool isTooShort(const cSourceText &text, const QString &capturedText);

    // The file of the debug copy of the captured text while a run is under way (debug level above 0).
    QString DebugCopyPath() const;

private:
    std::optional<StoryOutcome> run(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                                    const QString &externalReference, const QString &newsMLFile,
                                    const SavedApart *saved, const RunStepsApart *runStepsApart);
    // What follows the text steps: the cart linked, the save.
    std::optional<StoryOutcome> linkAndSave(const std::shared_ptr<cNewsStory> &story, const QString &externalReference,
                                            RunValues &run, const SavedApart *saved);
    // ProcessStory's steps. The debug copy of the captured text, its path; the story object with the
    // source's defaults, False (logged) when the database gave none; the stored story of a NewsML item
    // filed already (null when it is new or cannot be looked up); the save and what follows it.
    // The copy is written at once unless write is False (a large story's steps write it apart).
    QString writeDebugCopy(const QString &capturedText, bool write = true);
    bool prepareStory(std::shared_ptr<cNewsStory> &story);
    std::shared_ptr<cNewsStory> filedNewsMLItem(const QString &newsMLKey);
    std::optional<StoryOutcome> saveStory(const std::shared_ptr<cNewsStory> &story, const RunValues &run,
                                          const SavedApart *saved);
    // The first item of the NewsML document, or null (refused, logged) when there is none.
    std::shared_ptr<cNewsMLItem> loadNewsMLItem(const QString &capturedText, const QString &newsMLFile, RunValues &run);
    // The fields that only this system's own NewsML items carry.
    void fillCustomFields(cNewsStory &story, const cNewsMLItem &item);
    bool fillFromNewsML(cNewsStory &story, const QString &capturedText, const QString &newsMLFile, RunValues &run);
    void fillFromFields(cNewsStory &story, const QString &capturedText, RunValues &run);
    void linkCart(cNewsStory &story, const QString &externalReference, RunValues &run);
    void requestDownloads(const cNewsStory &story, const RunValues &run);

    iStoryHost &m_host;
    cSourceConfig &m_config;
    cNewsDB &m_database;
    QString m_tempFolder;
    // Logs the run's exit line; the reason goes into the run's outcome.
    void refuse(RunValues &run, const QString &exitLine, const QString &reason);
};
