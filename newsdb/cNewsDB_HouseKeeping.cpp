// Housekeeping: purging the edit history of items that are gone, expiring and archiving the stories
// and expiring the bulletins that have passed the times of their categories.

#include "newsdb/cNewsDB.h"

#include "common/DebugLog.h"
#include "common/TimeFunctions.h"
#include "common/cStepScheduler.h"
#include "platform/category/CategoryItem.h"
#include "platform/sql/DbConnection.h"

#include <QLocale>

#include <deque>

namespace {

// Rows of edit history removed by one statement, so that no statement holds the table for long.
constexpr int kPurgeBatch = 50000;

// The expiry deletes or archives this many items a step, and tells its progress at items 1, 12, 23 ...
constexpr int kProgressEvery = 11;

// The references that one expiry query gives, read to the end before anything is deleted or moved.
std::optional<QList<qint32>> referencesOf(platform::DbConnection &connection, const QString &sql,
                                          const QVariantList &values)
{
    std::optional<platform::DbRecordset> rs = connection.query(sql, values);
    if (!rs)
        return std::nullopt;
    QList<qint32> references;
    for (; !rs->eof(); rs->moveNext())
        references.append(rs->value(0).toInt());
    return references;
}

// The nodes of a tree, each before its children, the children in order.
void appendInTreeOrder(const platform::CategoryItem *node, QList<const platform::CategoryItem *> &nodes)
{
    if (!node)
        return;
    nodes.append(node);
    for (int child = 1; child <= node->NumberChildren(); ++child)
        appendInTreeOrder(node->Child(child), nodes);
}

} // namespace

struct cNewsDB::HouseKeepingRun
{
    bool silent = true;
    bool stopped = false;   // the run has ended: a piece still running touches nothing more
    // The roots are held for the whole run: a tree reloaded meanwhile does not pull the nodes away.
    std::shared_ptr<platform::CategoryItem> stories;
    std::shared_ptr<platform::CategoryItem> bulletins;
    std::deque<HouseKeepingPiece> pieces;   // what is still to do, one piece a step; false ends the run
};

bool cNewsDB::PerformHouseKeeping(bool SilentMode)
{
    WriteDebugLog(QStringLiteral("Start cNewsDB:PerformHouseKeeping"), dbmNormal, qnIndent);
    if (!m_connection || !m_connection->isOpen() || m_houseKeeping) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:PerformHouseKeeping - No connection or already running"), dbmNormal,
                      qnOutdent);
        return false;
    }
    auto run = std::make_shared<HouseKeepingRun>();
    run->silent = SilentMode;
    run->stories = m_storyCategories;
    run->bulletins = m_bulletinCategories;

    const auto purge = [this](enNewsItemType type, const char *table, const char *action) {
        return [this, type, table = QString::fromLatin1(table), action = QString::fromLatin1(action)](HouseKeepingRun &run) {
            emit HouseKeepingCategory(type, 0, action);
            if (!run.stopped)
                purgeEditHistory(run, type, table, action, 0);
            return true;
        };
    };
    run->pieces.push_back(purge(nitStory, "Stories", "Expiring old story edit history"));
    run->pieces.push_back(purge(nitBulletin, "Bulletins", "Expiring old bulletin edit history"));
    const auto expire = [this](enNewsItemType type, const platform::CategoryItem *node, bool archive) {
        return [this, type, node, archive](HouseKeepingRun &run) { return expireCategory(run, type, *node, archive); };
    };
    QList<const platform::CategoryItem *> nodes;
    appendInTreeOrder(run->stories.get(), nodes);
    for (const platform::CategoryItem *node : std::as_const(nodes)) {
        if (node->KillHours() > 0)
            run->pieces.push_back(expire(nitStory, node, false));
        // The archive itself is never archived again: every run would only write another history row.
        if (node->EndHours() > 0 && node->ItemNumber() != dscArchive)
            run->pieces.push_back(expire(nitStory, node, true));
    }
    nodes.clear();
    appendInTreeOrder(run->bulletins.get(), nodes);
    for (const platform::CategoryItem *node : std::as_const(nodes)) {
        if (node->KillHours() > 0)
            run->pieces.push_back(expire(nitBulletin, node, false));
    }

    if (!m_houseKeepingSteps)
        m_houseKeepingSteps = new cStepScheduler(this);
    m_houseKeepingRun = run;
    m_houseKeeping = true;
    emit HouseKeepingStarted();
    if (!run->stopped)
        m_houseKeepingSteps->post([this] { nextHouseKeepingPiece(); });
    return true;
}

void cNewsDB::nextHouseKeepingPiece()
{
    // Held here: a close from an event the piece raises ends the run while the piece still runs.
    const std::shared_ptr<HouseKeepingRun> run = m_houseKeepingRun;
    if (!run)
        return;
    if (!m_connection || !m_connection->isOpen()) {
        endHouseKeeping(false, QStringLiteral("the connection is closed"));
        return;
    }
    if (!run->pieces.empty()) {
        const HouseKeepingPiece piece = std::move(run->pieces.front());
        run->pieces.pop_front();
        const bool done = piece(*run);
        if (run->stopped)
            return;
        if (!done) {
            endHouseKeeping(false, m_connection->lastError().description);
            return;
        }
    }
    if (!run->pieces.empty()) {
        m_houseKeepingSteps->post([this] { nextHouseKeepingPiece(); });
        return;
    }
    noteItemFiled(nitStory, QDateTime::currentDateTime());
    endHouseKeeping(true, QString());
}

void cNewsDB::endHouseKeeping(bool completed, const QString &why)
{
    if (!m_houseKeeping)
        return;
    m_houseKeepingSteps->stop();
    m_houseKeepingRun->stopped = true;
    m_houseKeepingRun.reset();
    m_houseKeeping = false;
    if (completed)
        WriteDebugLog(QStringLiteral("Finish cNewsDB:PerformHouseKeeping"), dbmNormal, qnOutdent);
    else
        WriteDebugLog("Exit cNewsDB:PerformHouseKeeping - " + why, dbmNormal, qnOutdent);
    emit HouseKeepingFinished(completed);
}

// One batch of the purge of the type's edit history; the next batch is the next piece. A failing batch ends
// the pass only.
void cNewsDB::purgeEditHistory(HouseKeepingRun &run, enNewsItemType type, const QString &table, const QString &action,
                               qint64 total)
{
    // The history of an item that is gone and at least a day old, by the server's own clock.
    const QString statement = "DELETE TOP (" + QString::number(kPurgeBatch) + ") FROM [EditHistory]"
                              " WHERE [ItemType]=? AND [ActionDate] <= DATEADD(dy, -1, GETUTCDATE())"
                              " AND NOT EXISTS (SELECT 1 FROM [" + table + "] T"
                              " WHERE T.[Reference] = [EditHistory].[ItemReference])";
    const std::optional<qint64> deleted = m_connection->execute(statement, {qint32(type)});
    if (!deleted) {
        WriteDebugLog(action + " - " + m_connection->lastError().description, dbmNormal);
        return;
    }
    if (*deleted == 0)
        return;
    total += *deleted;
    emit HouseKeepingCategory(type, 0, action + " (" + QLocale::system().toString(total) + " items)");
    if (run.stopped)
        return;
    run.pieces.push_front([this, type, table, action, total](HouseKeepingRun &next) {
        purgeEditHistory(next, type, table, action, total);
        return true;
    });
}

// The expiry query of one category: stories past their kill time (or archive time), or bulletins past
// theirs. Their deletion or archiving follows in the next pieces. False when the query failed.
bool cNewsDB::expireCategory(HouseKeepingRun &run, enNewsItemType type, const platform::CategoryItem &node, bool archive)
{
    const qint16 category = node.ItemNumber();
    const bool stories = type == nitStory;
    emit HouseKeepingCategory(type, category,
                              !stories ? QStringLiteral("Expiring Bulletins")
                              : archive ? QStringLiteral("Archiving Stories")
                                        : QStringLiteral("Expiring Stories"));
    if (run.stopped)
        return true;
    const QDateTime now = TimeFunctions::UtcNow();
    const qint32 hours = archive ? node.EndHours() : node.KillHours();
    const QDateTime limit = now.addSecs(-qint64(hours) * 3600);
    std::optional<QList<qint32>> references;
    if (stories) {
        const QString column = archive ? QStringLiteral("EndDate") : QStringLiteral("KillDate");
        references = referencesOf(*m_connection,
                                  "SELECT Reference,Created," + column + " from [Stories]  WHERE [Category]=? AND ( ((not "
                                      + column + " is Null) AND (" + column + "<?)) OR (Created<?) )",
                                  {category, now, limit});
    } else {
        references = referencesOf(
            *m_connection, QStringLiteral("SELECT Reference,Created from [Bulletins]  WHERE [Category]=? AND ( (Created<?) )"),
            {category, limit});
    }
    if (!references)
        return false;
    if (!references->isEmpty()) {
        auto held = std::make_shared<const QList<qint32>>(std::move(*references));
        run.pieces.push_front([this, type, category, archive, held](HouseKeepingRun &next) {
            expireItems(next, type, category, archive, held, 0);
            return true;
        });
    }
    return true;
}

// Deletes or archives the next kProgressEvery items of an expiry query from position from, after telling
// the count reached; the rest follows in the next piece.
void cNewsDB::expireItems(HouseKeepingRun &run, enNewsItemType type, qint16 category, bool archive,
                          std::shared_ptr<const QList<qint32>> references, int from)
{
    const bool stories = type == nitStory;
    emit HouseKeepingCategory(type, category,
                              (archive ? QStringLiteral("Archived ") : QStringLiteral("Expired ")) + QString::number(from + 1)
                                  + (stories ? QStringLiteral(" Stories") : QStringLiteral(" Bulletins")));
    const int end = qMin<int>(from + kProgressEvery, int(references->size()));
    for (int index = from; index < end; ++index) {
        if (run.stopped)
            return;
        const qint32 reference = references->at(index);
        if (!stories)
            DeleteBulletin(reference);
        else if (archive)
            MoveItemToCategory(nitStory, reference, dscArchive, run.silent);
        else
            DeleteStory(reference, true, false, run.silent);
    }
    if (run.stopped || end >= references->size())
        return;
    run.pieces.push_front([this, type, category, archive, references, end](HouseKeepingRun &next) {
        expireItems(next, type, category, archive, references, end);
        return true;
    });
}
