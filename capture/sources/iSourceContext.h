#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

#include "newsdb/StoryOutcome.h"
#include "newsmodel/NewsEnums.h"

#include "capture/sources/StoryFileContent.h"
#include "capture/sources/iStoryHost.h"

class cNewsDB;
class cNewsStory;
class cSourceConfig;
class QDateTime;
class cStepScheduler;

// What a part of a source's work (its mailbox, its download results, ...) needs of the source it belongs
// to: beside the story host's log and lamp, the source's settings, its status bar, the news database and
// the story pipeline. A part holds nothing of the source but this, so it is looked up afresh at every step.
class iSourceContext : public iStoryHost
{
public:
    // The source's configuration, or null while the slot has none (new settings may replace it between
    // two steps).
    virtual cSourceConfig *SourceConfig() const = 0;
    // The slot's settings file, "" when the program has none: the parts keep their lists beside it.
    virtual QString SlotFile() const = 0;
    // The news database, or null while none is open.
    virtual cNewsDB *NewsDatabase() const = 0;
    // True once the program has begun to close.
    virtual bool ProgramClosing() const = 0;
    virtual void SetStatusBarText(const QString &text) = 0;
    virtual QString StatusBarText() const = 0;
    // The story pipeline (cSourceRunner::ProcessStory): the saved story is given back in story once ok.
    virtual StoryOutcome ProcessStory(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                                      const QString &externalReference, const QString &newsMLFile) = 0;
    // What follows a story saved apart: its outcome and the saved story.
    using StoryThen = std::function<void(StoryOutcome outcome, std::shared_ptr<cNewsStory> story)>;
    // The pipeline for a path that can wait for its story's save: a story the database saves apart (a
    // large body, cNewsDB::SaveStoryApart) gives nullopt, and then gets its outcome later from the event
    // loop, the source's other work and every other source going on meanwhile. then never runs once the
    // source was closed, stopped or given new settings meanwhile: what the story came from is left as it
    // is, and the next check finds the story filed, or files it. Otherwise as ProcessStory.
    virtual std::optional<StoryOutcome> ProcessStoryThen(std::shared_ptr<cNewsStory> &story,
                                                         const QString &capturedText,
                                                         const QString &externalReference,
                                                         const QString &newsMLFile, StoryThen then)
    {
        Q_UNUSED(then);
        return ProcessStory(story, capturedText, externalReference, newsMLFile);
    }
    // True while a large story's text steps run apart (ProcessStoryThen has given nullopt for it, and it is
    // not yet with the database): the pipeline refuses the source's next story as busy meanwhile.
    virtual bool PreparingLargeStory() const { return false; }
    // call runs from the event loop once the large story whose text steps run apart has left them (to the
    // database, or dropped by a close or new settings); at once when none runs.
    virtual void AfterLargeStorySteps(std::function<void()> call) { call(); }
    // A captured audio file into the source's next cart: the cart, 0 when none was filled.
    virtual qint32 ProcessAudio(const QString &FileName, const QString &DisplayName, const bool &LinkToStory,
                                const qint32 &StoryReference) = 0;
    // The news database's Temp folder, where the web downloader writes this source's files ("" while
    // no database is open).
    virtual QString DownloadTempFolder() const = 0;
    // A row of the recent items, and one for a story filed.
    virtual void AddRecentItem(enNewsItemType ItemType, qint32 Reference, const QDateTime &Captured,
                               const QString &Title, const QString &AudioText, const QString &CategoryText) = 0;
    virtual void AddRecentStory(const cNewsStory *story) = 0;
    // A story file read (a folder's or a download's), its text shown in the raw-story box.
    virtual StoryFile ReadStoryFile(const QString &path) = 0;
    // The source's text (and with audioToo its audio) came in now: its next checks count from here.
    virtual void StampChecks(bool audioToo) = 0;
    // Where the text comes from, or why it does not (the text caption).
    virtual void SetTextCaption(const QString &text) = 0;
    // The scheduler of the source's checks: a close, a removal or new settings cancel what is queued on it.
    virtual cStepScheduler &Steps() = 0;
    // True once the source was closed for good.
    virtual bool Closed() const = 0;
};
