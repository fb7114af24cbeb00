// The "last item filed" settings and the change marks that the story lists of every program watch.

#include "newsdb/LastItemsFiled.h"
#include "newsdb/NewsDBContext.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/TimeFunctions.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"

#include <limits>

LastItemsFiled::LastItemsFiled(NewsDBContext &context)
    : m_context(context)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(500);
    QObject::connect(&m_retry, &QTimer::timeout, [this] { writeWaiting(); });
}

void LastItemsFiled::Close()
{
    // A last try at the filing times still waiting; another program's next filing covers any still held.
    writeWaiting();
    m_waiting.clear();
    m_known.clear();
    m_changeMarks.clear();
    m_retry.stop();
}

namespace {

QString lastItemFiledSetting(enNewsItemType type)
{
    switch (type) {
    case nitStory: return QStringLiteral("Stories.LastItemFiledXML");
    case nitAudio: return QStringLiteral("Audio.LastItemFiledXML");
    case nitBulletin: return QStringLiteral("Bulletins.LastItemFiledXML");
    default: return {};
    }
}

// The stored text of a "last item filed" time given in UTC: year-month-day "T" time, so that text order is
// time order; empty for no date.
QString utcFiledText(const QDateTime &utc)
{
    if (!utc.isValid())
        return {};
    const TimeStamp stamp = TimeFunctions::ToTimeStamp(utc);
    // Every save notes its time, and the text tells whole seconds: it is made once a second, from the day
    // and the rounded second it is made of, and taken again by the saves within that second.
    const qint64 second = qint64(stamp.Day) * 86400 + qRound64(double(stamp.Seconds));
    thread_local qint64 madeFor = std::numeric_limits<qint64>::min();
    thread_local QString made;
    if (second != madeFor) {
        made = FormatDateYMDT(stamp);
        madeFor = second;
    }
    return made;
}

// The same for a time given in local time.
QString lastItemFiledText(const QDateTime &date)
{
    if (!date.isValid() || date <= TimeFunctions::ZeroDate())
        return {};
    return utcFiledText(TimeFunctions::LocalToUtc(date));
}

// The time a filing is noted at, as its stored text: the engine's clock where every program shares it (a
// server's), so that no program's clock can run the setting ahead of the others; else the program's own,
// ItemDate in local time. Empty when the server's could not be read.
QString filedText(platform::DbConnection &connection, const QDateTime &ItemDate)
{
    if (!connection.dialect().clockIsShared())
        return lastItemFiledText(ItemDate);
    auto rs = connection.query(QStringLiteral("SELECT GETUTCDATE()"));
    if (!rs || rs->eof())
        return {};
    const QDateTime now = rs->value(0).toDateTime();
    return utcFiledText(QDateTime(now.date(), now.time(), Qt::UTC));
}

enum class NoteResult { Written, Held, Failed };

// One try at raising the setting name to text: written (or no longer needed: the stored time is as late, or
// the row was made), held by another unit, or failed.
NoteResult raiseSetting(platform::DbConnection &connection, const QString &name, const QString &text)
{
    const auto changed = connection.execute(
        QStringLiteral("UPDATE [Settings] SET [Value]=? WHERE [Item] IN (SELECT [Item] FROM [Settings] "
                       "WHERE [Item]=? AND ([Value] IS NULL OR [Value]<?)")
            + connection.dialect().skipLockedClause() + QLatin1Char(')'),
        {text, name, text});
    if (!changed)
        return NoteResult::Failed;
    if (*changed > 0)
        return NoteResult::Written;
    // Nothing changed: the stored time is as late already, the row is not there yet, or another unit has it.
    auto rs = connection.query(QStringLiteral("SELECT [Value] FROM [Settings] WHERE [Item]=?"), {name});
    if (!rs)
        return NoteResult::Failed;
    if (!rs->eof())
        return rs->value(0).toString() >= text ? NoteResult::Written : NoteResult::Held;
    rs.reset();
    // The first item of its type: another program making the row at the same moment wins, which is as good.
    return connection.tryExecute(QStringLiteral("INSERT INTO [Settings] ([Item],[Value]) VALUES (?,?)"), {name, text})
               ? NoteResult::Written
               : NoteResult::Held;
}

} // namespace

bool LastItemsFiled::Store(enNewsItemType NewsItemType, const QDateTime &ItemDate)
{
    const QString name = lastItemFiledSetting(NewsItemType);
    if (name.isEmpty())
        return false;
    Forget(NewsItemType);
    // The settings' own connection is this one, so a caller's open transaction takes the value in.
    return m_context.connection
           && WriteSettingToTableADO(m_context.connection.get(), name, lastItemFiledText(ItemDate), QString()) == 0;
}

bool LastItemsFiled::Note(enNewsItemType NewsItemType, const QDateTime &ItemDate)
{
    const QString name = lastItemFiledSetting(NewsItemType);
    if (name.isEmpty() || !m_context.connection || !m_context.connection->isOpen())
        return false;
    const QString text = filedText(*m_context.connection, ItemDate);
    if (text.isEmpty())
        return false;
    // Every change gets its mark, whatever the time does: the time only rises, and one that a clock ahead
    // of the others wrote would otherwise hide the changes after it.
    if (!MarkChanged(NewsItemType))
        return false;
    if (const auto known = m_known.find(NewsItemType); known != m_known.end() && known->second >= text)
        return true;
    // A time still waiting is earlier than this one, which stands for it.
    m_waiting.erase(NewsItemType);
    switch (raiseSetting(*m_context.connection, name, text)) {
    case NoteResult::Written: m_known[NewsItemType] = text; return true;
    case NoteResult::Failed: return false;
    case NoteResult::Held: break;
    }
    m_waiting[NewsItemType] = text;
    m_retry.start();
    return true;
}

bool LastItemsFiled::MarkChanged(enNewsItemType NewsItemType)
{
    switch (m_changeMarks.mark(*m_context.connection, NewsItemType)) {
    case ItemChangeMarks::Result::Failed: return false;
    case ItemChangeMarks::Result::Held: m_retry.start(); return true;
    case ItemChangeMarks::Result::Written: return true;
    }
    return false;
}

void LastItemsFiled::writeWaiting()
{
    if (!m_context.connection || !m_context.connection->isOpen()) {
        m_waiting.clear();
        m_changeMarks.clear();
        return;
    }
    // Never inside a unit of the caller's: it would hold the row to that unit's end.
    if (m_context.connection->inTransaction()) {
        m_retry.start();
        return;
    }
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        const NoteResult result = raiseSetting(*m_context.connection, lastItemFiledSetting(enNewsItemType(it->first)), it->second);
        // A failed statement is logged and not tried for ever: the next filing writes its own time.
        if (result == NoteResult::Failed)
            WriteDebugLog("The last item filed could not be recorded - " + m_context.connection->lastError().description,
                          dbmNormal);
        if (result == NoteResult::Written)
            m_known[it->first] = it->second;
        it = result == NoteResult::Held ? std::next(it) : m_waiting.erase(it);
    }
    if (!m_changeMarks.writeWaiting(*m_context.connection) || !m_waiting.empty())
        m_retry.start();
}
