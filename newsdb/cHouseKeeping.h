#pragma once

#include "newsdb/DeletedRows.h"
#include "newsmodel/NewsEnums.h"
#include "platform/events/BackgroundJob.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

#include <deque>
#include <functional>
#include <memory>

class cStepScheduler;

namespace platform {
class CategoryItem;
class DbConnection;
}

// One housekeeping run of a news database: the edit history of the items that are gone is purged, then
// the stories and bulletins past their categories' times are expired or archived, telling its progress as
// it goes. Its statements (the purge and the expiry queries) run on a connection of its own on a thread
// of its own, the purge in batches of a few hundred rows, so that neither the program's thread nor another
// program's save waits long for them. The expired items are deleted there too, one item a transaction and
// one at a time, each handed back to the program's thread for what follows outside the database (files,
// audio, the announcements) before the next goes: a deletion's statements and commit cost tens of
// milliseconds at times in a large database (the search index's upkeep), which the event loop no longer
// waits for. Stories moved to the archive are moved on the program's thread through a hook, one a step.
//
// Made, started and stopped on the program's thread and held shared: a hook that ends the run (a close
// of the database from an event the run raised) does not pull it away while it runs.
class cHouseKeeping : public std::enable_shared_from_this<cHouseKeeping>
{
public:
    struct Hooks
    {
        std::function<void(enNewsItemType type, qint16 category, const QString &action)> progress;
        // Moves a story to the archive.
        std::function<void(qint32 reference)> archive;
        // Who the history rows of the deletions name, asked at each.
        std::function<DeletedRows::Editor()> editor;
        // A story's or bulletin's rows are gone: what follows here; for a story, the media items that it
        // linked and no other story links.
        std::function<void(enNewsItemType type, qint32 reference, const QList<qint32> &unsharedAudio)> deleted;
        // Before each step on the program's thread: False ends the run (its connection went).
        std::function<bool()> databaseOpen;
        // The run has ended by itself: Completed False when a query failed (why says what).
        std::function<void(bool completed, const QString &why)> finished;
    };

    // Rows of edit history that one statement deletes: a few milliseconds of the engine's write lock.
    static constexpr int kPurgeRows = 500;
    // The purge's progress is told at every this many rows, and at its end.
    static constexpr qint64 kPurgeProgressRows = 50000;
    // Progress of the expiry is told at items 1, 12, 23 ...; each item is a step of its own.
    static constexpr int kProgressEvery = 11;

    // The statements of a run, as its connection runs them (T-SQL, the values bound in order).
    struct Statement
    {
        QString sql;
        QVariantList values;
    };
    // The expiry query of a category: stories past their kill (or, archive, end) time or older than
    // hours, or bulletins older than hours, at now (UTC); the references in order.
    static Statement expiryQuery(enNewsItemType type, qint16 category, bool archive, qint32 hours, const QDateTime &now);
    // The items of the type that are gone and have history a day old or more (their references).
    static Statement goneItemsQuery(enNewsItemType type);
    // One statement of the purge: at most kPurgeRows of that history of the items given.
    static Statement purgeBatch(enNewsItemType type, const QList<qint32> &references);
    // References of gone items one purge statement looks at.
    static constexpr int kReferencesABatch = 100;

    // connectText opens the run's own connection to the database; the trees are held for the whole run,
    // so that a tree reloaded meanwhile does not pull its nodes away.
    cHouseKeeping(QString connectText, std::shared_ptr<platform::CategoryItem> stories,
                  std::shared_ptr<platform::CategoryItem> bulletins, Hooks hooks);
    ~cHouseKeeping();
    cHouseKeeping(const cHouseKeeping &) = delete;
    cHouseKeeping &operator=(const cHouseKeeping &) = delete;

    void start();
    // Ends the run between two steps: nothing more is deleted, no hook is called again. The statement
    // under way on the run's thread is interrupted.
    void stop();

private:
    using Piece = std::function<void()>;
    // A statement's work on the run's thread, given its connection and the job's worker.
    using Task = std::function<void(platform::DbConnection &, const platform::BackgroundJob::Worker &)>;
    struct Tasks;

    void next();
    void post(Task task);
    void purge(enNewsItemType type, const QString &action);
    void expireCategory(enNewsItemType type, const platform::CategoryItem &node, bool archive);
    void expireItems(enNewsItemType type, qint16 category, bool archive, std::shared_ptr<const QList<qint32>> references,
                     int from);
    void deleteItem(enNewsItemType type, qint32 reference, std::function<void()> then);
    void fail(const QString &why);

    QString m_connectText;
    std::shared_ptr<platform::CategoryItem> m_stories;
    std::shared_ptr<platform::CategoryItem> m_bulletins;
    Hooks m_hooks;
    bool m_stopped = false;
    std::deque<Piece> m_pieces;   // what is still to do, one piece a step
    std::unique_ptr<cStepScheduler> m_steps;
    std::shared_ptr<Tasks> m_tasks;
    // Last, so that it goes first: the run's thread, started with the first statement.
    platform::BackgroundJob m_job;
};
