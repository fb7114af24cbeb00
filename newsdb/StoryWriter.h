#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "newsdb/StoryOutcome.h"

class NewsDBContext;
class cNewsStory;
class cStoryDestination;

namespace platform {
class BackgroundJob;
}

// The news database's story writer: SaveStory, the saves apart of large stories on a writer connection
// and thread of their own, and the story groups that share one transaction (cNewsDB tells their
// contracts). It owns what only they use: the group open now and the saves apart under way or waiting.
class StoryWriter
{
public:
    explicit StoryWriter(NewsDBContext &context);
    ~StoryWriter();
    StoryWriter(const StoryWriter &) = delete;
    StoryWriter &operator=(const StoryWriter &) = delete;

    StoryOutcome SaveStory(cNewsStory *clsStory, bool updateMediaItems, const QString &captureNote);
    static bool SavesApart(const QString &body);
    bool SaveStoryApart(const std::shared_ptr<cNewsStory> &story, bool updateMediaItems, const QString &captureNote,
                        std::function<void(StoryOutcome)> done);
    bool SavingApart() const;
    bool BeginStoryGroup();
    bool EndStoryGroup();
    bool InStoryGroup() const { return m_storyGroup.has_value(); }
    void WhenStoryGroupCommitted(std::function<void()> then);
    // Ends the running save apart and drops those waiting (a close of the database, the object's end).
    void EndSavesApart();

private:
    // SaveStory's steps. What a save knows of its story once prepared, before anything is written; and
    // the log line and the report to an editing user of a write that failed.
    struct Prepared;
    struct Failure
    {
        QString log;
        QString action;
    };
    // Why the story cannot be saved now (no database, no full story, a save apart's write lock, the
    // group's transaction gone); nothing when it can.
    std::optional<StoryOutcome> refusalBeforeWriting(cNewsStory *clsStory, bool reportToUser);
    // Stamps the story, gives it a title and a GUID where it has none, marks its highlight words and sets
    // its CorruptedReason from the checks of its title and body.
    Prepared prepareStory(cNewsStory &story);
    // Every row of the story, or none of them; reference becomes a new row's.
    bool writeRows(const cNewsStory &story, const Prepared &prepared, const QString &captureNote, qint32 &reference,
                   Failure &failure);
    // The story as it was read again, the failure logged and reported: the outcome of the refusal.
    StoryOutcome refusedWriting(cNewsStory &story, const Prepared &prepared, const Failure &failure, bool reportToUser);
    // The story follows its stored row: its new number, the linked media items, and its announcement once
    // committed (in a group, at the group's commit).
    void followStoredRow(cNewsStory &story, const Prepared &prepared, qint32 reference, bool updateMediaItems);

    // The open group's transaction, begun now when it has not yet; False when it could not be or ended.
    bool joinStoryGroup();

    // The saves apart: the story's part here before its writer starts, the writer's work, its follow-up.
    struct SaveApart;
    struct SaveApartWritten;
    void startSaveApart();
    void finishSaveApart(std::shared_ptr<const SaveApart> save, const SaveApartWritten &written);

    NewsDBContext &m_context;
    // While a story group is open: whether its transaction began (at its first story's save), and what
    // each story saved in it is to be given once it is committed.
    struct StoryGroup
    {
        bool begun = false;
        std::vector<std::function<void()>> committed;
    };
    std::optional<StoryGroup> m_storyGroup;
    std::deque<std::shared_ptr<SaveApart>> m_savesApart;   // the first runs on m_saveApartJob
    std::unique_ptr<platform::BackgroundJob> m_saveApartJob;
    bool m_saveApartRunning = false;   // the first of m_savesApart is on its writer
    // The writer of a save apart holds SQLite's one write lock (its transaction is open).
    std::shared_ptr<std::atomic<bool>> m_saveApartWriting = std::make_shared<std::atomic<bool>>(false);
    // SaveStory refused a story as busy since the save apart under way began.
    bool m_refusedWhileSavingApart = false;
};
