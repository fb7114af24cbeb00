// A housekeeping run: its statements on a connection and a thread of its own, its deletions here.

#include "newsdb/cHouseKeeping.h"
#include "newsdb/ItemChangeMarks.h"

#include "common/DebugLog.h"
#include "common/TimeFunctions.h"
#include "common/cStepScheduler.h"
#include "platform/category/CategoryItem.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbInterrupter.h"

#include <QLocale>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

// The table of an item type's rows, one of a fixed pair.
QString itemTable(enNewsItemType type)
{
    return type == nitStory ? QStringLiteral("Stories") : QStringLiteral("Bulletins");
}

// The edit history that a purge removes: an item's rows a day old or more (by the server's own clock)
// whose item is gone.
QString goneHistory(enNewsItemType type, const QString &history)
{
    return "[" + history + "].[ItemType]=? AND [" + history + "].[ActionDate] <= DATEADD(dy, -1, GETUTCDATE())"
           " AND NOT EXISTS (SELECT 1 FROM [" + itemTable(type) + "] T WHERE T.[Reference] = [" + history
           + "].[ItemReference])";
}

} // namespace

cHouseKeeping::Statement cHouseKeeping::expiryQuery(enNewsItemType type, qint16 category, bool archive, qint32 hours,
                                                    const QDateTime &now)
{
    // Each of the two conditions has an index of its own on the category and the date, so the query reads
    // what it finds.
    const QDateTime limit = now.addSecs(-qint64(hours) * 3600);
    if (type != nitStory)
        return {QStringLiteral("SELECT [Reference] FROM [Bulletins] WHERE [Category]=? AND [Created]<? ORDER BY [Reference]"),
                {category, limit}};
    const QString column = archive ? QStringLiteral("[EndDate]") : QStringLiteral("[KillDate]");
    return {"SELECT [Reference] FROM [Stories] WHERE [Category]=? AND " + column + "<?"
            " UNION SELECT [Reference] FROM [Stories] WHERE [Category]=? AND [Created]<? ORDER BY [Reference]",
            {category, now, category, limit}};
}

cHouseKeeping::Statement cHouseKeeping::goneItemsQuery(enNewsItemType type)
{
    return {"SELECT DISTINCT H.[ItemReference] FROM [EditHistory] H WHERE " + goneHistory(type, QStringLiteral("H")),
            {qint32(type)}};
}

cHouseKeeping::Statement cHouseKeeping::purgeBatch(enNewsItemType type, const QList<qint32> &references)
{
    QVariantList values;
    QStringList marks;
    for (const qint32 reference : references) {
        values.append(reference);
        marks.append(QStringLiteral("?"));
    }
    values.append(qint32(type));
    return {"DELETE TOP (" + QString::number(kPurgeRows) + ") FROM [EditHistory] WHERE [EditHistory].[ItemReference] IN ("
                + marks.join(',') + ") AND " + goneHistory(type, QStringLiteral("EditHistory")),
            values};
}

namespace {

// References of the rows an expiry or purge query gives; nothing when it failed.
std::optional<QList<qint32>> referencesOf(platform::DbConnection &connection, const cHouseKeeping::Statement &statement)
{
    std::optional<platform::DbRecordset> rs = connection.query(statement.sql, statement.values);
    if (!rs)
        return std::nullopt;
    QList<qint32> references;
    for (; !rs->eof(); rs->moveNext())
        references.append(rs->value(0).toInt());
    return references;
}

} // namespace

// What the program's thread hands the run's thread: the statements to run, one after another.
struct cHouseKeeping::Tasks
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> queue;
    bool ending = false;
    // The story lists' change marks that another unit held back, written after a later deletion (the
    // run's own thread only).
    ItemChangeMarks marks;
    // A deletion under way is never interrupted, and a stop waits for it and takes its follow-up: what
    // follows rows that are gone (the story's files, its audio) is not lost with the run.
    bool deleting = false;
    std::optional<std::function<void()>> followUp;   // a deletion's, until one side takes it
};

cHouseKeeping::cHouseKeeping(QString connectText, std::shared_ptr<platform::CategoryItem> stories,
                             std::shared_ptr<platform::CategoryItem> bulletins, Hooks hooks)
    : m_connectText(std::move(connectText)), m_stories(std::move(stories)), m_bulletins(std::move(bulletins)),
      m_hooks(std::move(hooks)), m_steps(std::make_unique<cStepScheduler>()), m_tasks(std::make_shared<Tasks>())
{
}

cHouseKeeping::~cHouseKeeping()
{
    stop();
}

void cHouseKeeping::start()
{
    const auto purgePiece = [this](enNewsItemType type, const char *action) {
        return [this, type, action = QString::fromLatin1(action)] { purge(type, action); };
    };
    m_pieces.push_back(purgePiece(nitStory, "Expiring old story edit history"));
    m_pieces.push_back(purgePiece(nitBulletin, "Expiring old bulletin edit history"));

    const auto inTreeOrder = [](const platform::CategoryItem *root) {
        QList<const platform::CategoryItem *> nodes;
        const std::function<void(const platform::CategoryItem *)> add = [&](const platform::CategoryItem *node) {
            if (!node)
                return;
            nodes.append(node);
            for (int child = 1; child <= node->NumberChildren(); ++child)
                add(node->Child(child));
        };
        add(root);
        return nodes;
    };
    const auto expirePiece = [this](enNewsItemType type, const platform::CategoryItem *node, bool archive) {
        return [this, type, node, archive] { expireCategory(type, *node, archive); };
    };
    for (const platform::CategoryItem *node : inTreeOrder(m_stories.get())) {
        if (node->KillHours() > 0)
            m_pieces.push_back(expirePiece(nitStory, node, false));
        // The archive itself is never archived again: every run would only write another history row.
        if (node->EndHours() > 0 && node->ItemNumber() != dscArchive)
            m_pieces.push_back(expirePiece(nitStory, node, true));
    }
    for (const platform::CategoryItem *node : inTreeOrder(m_bulletins.get())) {
        if (node->KillHours() > 0)
            m_pieces.push_back(expirePiece(nitBulletin, node, false));
    }
    m_steps->post([this] { next(); });
}

void cHouseKeeping::stop()
{
    const bool wasRunning = !m_stopped;
    m_stopped = true;
    m_steps->stop();
    std::optional<std::function<void()>> followUp;
    {
        // The deletion handed over (the only task then) is carried out first.
        std::unique_lock lock(m_tasks->mutex);
        m_tasks->wake.wait(lock, [this] { return !m_tasks->deleting; });
        m_tasks->ending = true;
        m_tasks->queue.clear();
        m_tasks->wake.notify_all();
        followUp = std::exchange(m_tasks->followUp, std::nullopt);
    }
    m_job.Stop();
    if (followUp && wasRunning)
        (*followUp)();
}

// Runs the next piece; each piece posts the step after it once it is done (at once, or when its statement
// has come back from the run's thread).
void cHouseKeeping::next()
{
    // Held here: a hook may end the run and let it go while the piece still runs.
    const std::shared_ptr<cHouseKeeping> self = shared_from_this();
    if (m_stopped)
        return;
    if (!m_hooks.databaseOpen()) {
        fail(QStringLiteral("the connection is closed"));
        return;
    }
    if (m_pieces.empty()) {
        m_stopped = true;
        m_hooks.finished(true, QString());
        return;
    }
    const Piece piece = std::move(m_pieces.front());
    m_pieces.pop_front();
    piece();
}

void cHouseKeeping::fail(const QString &why)
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_hooks.finished(false, why);
}

void cHouseKeeping::post(Task task)
{
    {
        const std::lock_guard lock(m_tasks->mutex);
        m_tasks->queue.push_back(std::move(task));
    }
    m_tasks->wake.notify_all();
    if (m_job.Running())
        return;
    // The thread opens the run's connection and runs what it is handed until the run stops; the
    // connection lives and closes there, as a connection must.
    m_job.Start([tasks = m_tasks, connectText = m_connectText](const platform::BackgroundJob::Worker &worker) {
        platform::DbConnection connection;
        std::optional<platform::DbInterrupter> interrupter;
        if (connection.open(connectText))
            interrupter.emplace(connection);
        const platform::BackgroundJob::OnStop onStop(worker, [&tasks, &interrupter] {
            const std::lock_guard lock(tasks->mutex);
            tasks->ending = true;
            tasks->wake.notify_all();
            if (interrupter && !tasks->deleting)
                interrupter->interrupt();
        });
        for (;;) {
            Task task;
            {
                std::unique_lock lock(tasks->mutex);
                tasks->wake.wait(lock, [&] { return tasks->ending || !tasks->queue.empty(); });
                if (tasks->ending)
                    break;
                task = std::move(tasks->queue.front());
                tasks->queue.pop_front();
            }
            if (interrupter)
                interrupter->settle();
            // A connection that did not open fails each statement with its reason.
            task(connection, worker);
        }
    });
}

// One pass of the purge: the items gone are read first, then their history goes a few hundred rows a
// statement, each statement finding its rows by the index.
void cHouseKeeping::purge(enNewsItemType type, const QString &action)
{
    m_hooks.progress(type, 0, action);
    if (m_stopped)
        return;
    post([this, type, action](platform::DbConnection &connection, const platform::BackgroundJob::Worker &worker) {
        const auto tell = [this, type, action, &worker](qint64 total) {
            worker.Post([this, type, action, total] {
                const std::shared_ptr<cHouseKeeping> self = shared_from_this();
                if (!m_stopped)
                    m_hooks.progress(type, 0, action + " (" + QLocale::system().toString(total) + " items)");
            });
        };
        qint64 total = 0;
        qint64 told = 0;
        QString failure;
        const std::optional<QList<qint32>> gone = referencesOf(connection, goneItemsQuery(type));
        if (!gone)
            failure = connection.lastError().description;
        for (qsizetype from = 0; gone && failure.isEmpty() && from < gone->size() && !worker.Stopping();
             from += kReferencesABatch) {
            const Statement batch = purgeBatch(type, gone->mid(from, kReferencesABatch));
            for (;;) {
                if (worker.Stopping())
                    break;
                const std::optional<qint64> deleted = connection.execute(batch.sql, batch.values);
                if (!deleted) {
                    failure = connection.lastError().description;
                    break;
                }
                total += *deleted;
                if (total - told >= kPurgeProgressRows) {
                    told = total - total % kPurgeProgressRows;
                    tell(told);
                }
                if (*deleted < kPurgeRows)
                    break;
            }
        }
        if (total != told)
            tell(total);
        // A failing pass ends that pass only; the run goes on.
        worker.Post([this, action, failure] {
            if (!failure.isEmpty())
                WriteDebugLog(action + " - " + failure, dbmNormal);
            m_steps->post([this] { next(); });
        });
    });
}

// The expiry query of one category, on the run's thread: stories past their kill time (or archive time),
// or bulletins past theirs. Each of its two conditions has an index of its own on the category and the
// date, so the query reads what it finds.
void cHouseKeeping::expireCategory(enNewsItemType type, const platform::CategoryItem &node, bool archive)
{
    const qint16 category = node.ItemNumber();
    const bool stories = type == nitStory;
    m_hooks.progress(type, category,
                     !stories ? QStringLiteral("Expiring Bulletins")
                     : archive ? QStringLiteral("Archiving Stories")
                               : QStringLiteral("Expiring Stories"));
    if (m_stopped)
        return;
    const Statement query = expiryQuery(type, category, archive, archive ? node.EndHours() : node.KillHours(),
                                        TimeFunctions::UtcNow());
    post([this, type, category, archive, query](platform::DbConnection &connection,
                                                const platform::BackgroundJob::Worker &worker) {
        const std::optional<QList<qint32>> references = referencesOf(connection, query);
        const QString failure = references ? QString() : connection.lastError().description;
        worker.Post([this, type, category, archive, failure, found = references] {
            const std::shared_ptr<cHouseKeeping> self = shared_from_this();
            if (m_stopped)
                return;
            if (!found) {
                fail(failure);
                return;
            }
            if (!found->isEmpty()) {
                auto held = std::make_shared<const QList<qint32>>(*found);
                m_pieces.push_front([this, type, category, archive, held] { expireItems(type, category, archive, held, 0); });
            }
            m_steps->post([this] { next(); });
        });
    });
}

// Deletes or archives the item of an expiry query at position from, telling the count reached at items 1,
// 12, 23 ...; the rest follows a step each, so that the program's other work goes on between any two.
void cHouseKeeping::expireItems(enNewsItemType type, qint16 category, bool archive,
                                std::shared_ptr<const QList<qint32>> references, int from)
{
    if (from % kProgressEvery == 0)
        m_hooks.progress(type, category,
                         (archive ? QStringLiteral("Archived ") : QStringLiteral("Expired ")) + QString::number(from + 1)
                             + (type == nitStory ? QStringLiteral(" Stories") : QStringLiteral(" Bulletins")));
    if (m_stopped)
        return;
    const auto following = [this, type, category, archive, references, from] {
        if (from + 1 < references->size())
            m_pieces.push_front([this, type, category, archive, references, from] {
                expireItems(type, category, archive, references, from + 1);
            });
        m_steps->post([this] { next(); });
    };
    if (!archive) {
        deleteItem(type, references->at(from), following);
        return;
    }
    m_hooks.archive(references->at(from));
    if (m_stopped)
        return;
    following();
}

// One expired item's rows, deleted on the run's thread; then, here, what follows and the step after.
// A deletion that fails is logged and the run goes on, as a deletion through the database object does.
void cHouseKeeping::deleteItem(enNewsItemType type, qint32 reference, std::function<void()> then)
{
    const DeletedRows::Editor editor = m_hooks.editor();
    {
        const std::lock_guard lock(m_tasks->mutex);
        m_tasks->deleting = true;
    }
    post([this, type, reference, editor, then = std::move(then), tasks = m_tasks](
             platform::DbConnection &connection, const platform::BackgroundJob::Worker &worker) {
        std::optional<QList<qint32>> unshared;
        bool gone = true;
        if (type == nitStory) {
            unshared = DeletedRows::deleteStory(connection, reference, editor, tasks->marks);
        } else if (const std::optional<bool> deleted = DeletedRows::deleteBulletin(connection, reference, editor)) {
            unshared.emplace();
            gone = *deleted;
        }
        const QString failure = unshared ? QString() : connection.lastError().description;
        if (unshared && tasks->marks.waiting())
            tasks->marks.writeWaiting(connection);
        {
            const std::lock_guard lock(tasks->mutex);
            tasks->deleting = false;
            tasks->followUp = [this, type, reference, gone, unshared, failure] {
                const QString what = type == nitStory ? QStringLiteral("DeleteStory") : QStringLiteral("DeleteBulletin");
                if (!unshared)
                    WriteDebugLog("Exit cNewsDB:" + what + " - " + failure, dbmMax);
                else if (!gone)
                    WriteDebugLog("Exit cNewsDB:" + what + " - No such Bulletin", dbmMax);
                else
                    m_hooks.deleted(type, reference, *unshared);
            };
        }
        tasks->wake.notify_all();
        worker.Post([this, then, tasks] {
            const std::shared_ptr<cHouseKeeping> self = shared_from_this();
            std::optional<std::function<void()>> followUp;
            {
                const std::lock_guard lock(tasks->mutex);
                followUp = std::exchange(tasks->followUp, std::nullopt);
            }
            if (m_stopped || !followUp)
                return;
            (*followUp)();
            if (m_stopped)
                return;
            then();
        });
    });
}
