// Housekeeping: purging the edit history of items that are gone, expiring and archiving the stories
// and expiring the bulletins that have passed the times of their categories.

#include "newsdb/cNewsDB.h"

#include "common/DebugLog.h"
#include "common/TimeFunctions.h"
#include "platform/category/CategoryItem.h"
#include "platform/events/EventWait.h"
#include "platform/sql/DbConnection.h"

#include <QLocale>

namespace {

// Rows of edit history removed by one statement, so that no statement holds the table for long.
constexpr int kPurgeBatch = 50000;

// Window events are processed, and progress is told, at rows 1, 12, 23 ...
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

} // namespace

// The events that a run processes may close the database or open it again: the run goes on only on
// the connection it started with, still open.
bool cNewsDB::houseKeepingGoesOn() const
{
    return !m_houseKeepingStopped && m_connection && m_connection->isOpen();
}

bool cNewsDB::PerformHouseKeeping(bool SilentMode)
{
    WriteDebugLog(QStringLiteral("Start cNewsDB:PerformHouseKeeping"), dbmNormal, qnIndent);
    if (!m_connection || !m_connection->isOpen() || m_houseKeeping) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:PerformHouseKeeping - No connection or already running"), dbmNormal,
                      qnOutdent);
        return false;
    }

    // The flag goes down and the end is told on every way out.
    struct Running
    {
        cNewsDB &db;
        explicit Running(cNewsDB &owner)
            : db(owner)
        {
            db.m_houseKeeping = true;
        }
        ~Running()
        {
            db.m_houseKeeping = false;
            emit db.HouseKeepingFinished();
        }
    };
    const Running running(*this);
    m_houseKeepingStopped = false;
    emit HouseKeepingStarted();

    // The roots are held for the whole run: a tree reloaded meanwhile does not pull them away.
    const std::shared_ptr<platform::CategoryItem> stories = m_storyCategories;
    const std::shared_ptr<platform::CategoryItem> bulletins = m_bulletinCategories;
    ExpireEditHistory();
    const bool expired = ExpireStories(stories.get(), SilentMode) && ExpireBulletins(bulletins.get(), SilentMode);
    if (!expired || m_houseKeepingStopped) {
        const QString why = m_houseKeepingStopped ? QStringLiteral("the database was closed meanwhile")
                            : m_connection        ? m_connection->lastError().description
                                                  : QString();
        WriteDebugLog("Exit cNewsDB:PerformHouseKeeping - " + why, dbmNormal, qnOutdent);
        return false;
    }
    noteItemFiled(nitStory, QDateTime::currentDateTime());
    WriteDebugLog(QStringLiteral("Finish cNewsDB:PerformHouseKeeping"), dbmNormal, qnOutdent);
    return true;
}

void cNewsDB::ExpireEditHistory()
{
    struct Pass
    {
        enNewsItemType type;
        const char *table;
        const char *action;
    };
    static const Pass passes[] = {{nitStory, "Stories", "Expiring old story edit history"},
                                  {nitBulletin, "Bulletins", "Expiring old bulletin edit history"}};
    for (const Pass &pass : passes) {
        if (!houseKeepingGoesOn())
            return;
        const QString action = QString::fromLatin1(pass.action);
        emit HouseKeepingCategory(pass.type, 0, action);
        // The history of an item that is gone and at least a day old, by the server's own clock.
        const QString statement = "DELETE TOP (" + QString::number(kPurgeBatch) + ") FROM [EditHistory]"
                                  " WHERE [ItemType]=? AND [ActionDate] <= DATEADD(dy, -1, GETUTCDATE())"
                                  " AND NOT EXISTS (SELECT 1 FROM [" + QString::fromLatin1(pass.table) + "] T"
                                  " WHERE T.[Reference] = [EditHistory].[ItemReference])";
        qint64 total = 0;
        while (houseKeepingGoesOn()) {
            const std::optional<qint64> deleted = m_connection->execute(statement, {qint32(pass.type)});
            if (!deleted) {
                WriteDebugLog(action + " - " + m_connection->lastError().description, dbmNormal);
                break;
            }
            if (*deleted == 0)
                break;
            total += *deleted;
            emit HouseKeepingCategory(pass.type, 0, action + " (" + QLocale::system().toString(total) + " items)");
            platform::waitEvents(0);
        }
    }
}

bool cNewsDB::ExpireStories(const platform::CategoryItem *node, bool SilentMode)
{
    if (!node)
        return true;
    if (!houseKeepingGoesOn())
        return false;
    const qint16 category = node->ItemNumber();
    const QDateTime now = TimeFunctions::UtcNow();
    struct Phase
    {
        qint32 hours;
        const char *dateColumn;
        const char *starting;
        const char *progress;
        bool archive;
    };
    const Phase phases[] = {{node->KillHours(), "KillDate", "Expiring Stories", "Expired ", false},
                            {node->EndHours(), "EndDate", "Archiving Stories", "Archived ", true}};
    for (const Phase &phase : phases) {
        if (phase.hours <= 0)
            continue;
        // The archive itself is never archived again: every run would only write another history row.
        if (phase.archive && category == dscArchive)
            continue;
        if (!houseKeepingGoesOn())
            return false;
        emit HouseKeepingCategory(nitStory, category, QString::fromLatin1(phase.starting));
        const QString column = QString::fromLatin1(phase.dateColumn);
        const std::optional<QList<qint32>> references = referencesOf(
            *m_connection,
            "SELECT Reference,Created," + column + " from [Stories]  WHERE [Category]=? AND ( ((not " + column
                + " is Null) AND (" + column + "<?)) OR (Created<?) )",
            {category, now, now.addSecs(-qint64(phase.hours) * 3600)});
        if (!references)
            return false;
        int counter = 0;
        for (const qint32 reference : *references) {
            ++counter;
            if (counter % kProgressEvery == 1) {
                platform::waitEvents(0);
                emit HouseKeepingCategory(nitStory, category,
                                          QString::fromLatin1(phase.progress) + QString::number(counter)
                                              + QStringLiteral(" Stories"));
            }
            if (!houseKeepingGoesOn())
                return false;
            if (phase.archive)
                MoveItemToCategory(nitStory, reference, dscArchive, SilentMode);
            else
                DeleteStory(reference, true, false, SilentMode);
        }
    }
    for (int child = 1; child <= node->NumberChildren(); ++child)
        if (!ExpireStories(node->Child(child), SilentMode))
            return false;
    return true;
}

bool cNewsDB::ExpireBulletins(const platform::CategoryItem *node, bool SilentMode)
{
    Q_UNUSED(SilentMode)
    if (!node)
        return true;
    if (!houseKeepingGoesOn())
        return false;
    const qint16 category = node->ItemNumber();
    if (node->KillHours() > 0) {
        emit HouseKeepingCategory(nitBulletin, category, QStringLiteral("Expiring Bulletins"));
        const QDateTime limit = TimeFunctions::UtcNow().addSecs(-qint64(node->KillHours()) * 3600);
        const std::optional<QList<qint32>> references = referencesOf(
            *m_connection, QStringLiteral("SELECT Reference,Created from [Bulletins]  WHERE [Category]=? AND ( (Created<?) )"),
            {category, limit});
        if (!references)
            return false;
        int counter = 0;
        for (const qint32 reference : *references) {
            ++counter;
            if (counter % kProgressEvery == 1) {
                platform::waitEvents(0);
                emit HouseKeepingCategory(nitBulletin, category,
                                          "Expired " + QString::number(counter) + QStringLiteral(" Bulletins"));
            }
            if (!houseKeepingGoesOn())
                return false;
            DeleteBulletin(reference);
        }
    }
    for (int child = 1; child <= node->NumberChildren(); ++child)
        if (!ExpireBulletins(node->Child(child), SilentMode))
            return false;
    return true;
}
