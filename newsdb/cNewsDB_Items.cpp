// Item titles, the last item filed per item type, the highest item numbers and the last captured audio: what the story lists of every program compare to
// notice changes.

#include "newsdb/cNewsDB.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/KeyValueText.h"
#include "common/TimeFunctions.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/sql/DbConnection.h"

namespace {

// Answers short questions about stories, audio items and bulletins: a title, the highest number,
// when one was last filed, what changed last, and which audio was captured last. Titles and
// numbers are queried from the item's own table, while filing times and the last capture are kept
// as text in the database settings. Two helpers turn an item type into its setting or table name,
// and their empty answer for other types makes the callers stop early. Stored times are UTC and
// pass through localFromStoredUtc on their way out.
const QString kLastCapturedAudio = QStringLiteral("Stories.LastCapturedAudio");

// The setting that holds the last item filed of an item type; "" for any other type.
QString lastItemFiledKey(enNewsItemType type)
{
    switch (type) {
    case nitStory: return QStringLiteral("Stories.LastItemFiledXML");
    case nitAudio: return QStringLiteral("Audio.LastItemFiledXML");
    case nitBulletin: return QStringLiteral("Bulletins.LastItemFiledXML");
    default: return {};
    }
}

// The name is joined into the SQL text, since a table name cannot be bound as a value; it
// therefore has to come from this fixed set.
QString itemTable(enNewsItemType type)
{
    switch (type) {
    case nitStory: return QStringLiteral("Stories");
    case nitAudio: return QStringLiteral("Audio");
    case nitBulletin: return QStringLiteral("Bulletins");
    default: return {};
    }
}

// A stored "yyyy-mm-ddThh:nn:ss" UTC time as local time; the zero date when it is empty or unreadable.
QDateTime localFromStoredUtc(const QString &text)
{
    if (text.isEmpty())
        return TimeFunctions::ZeroDate();
    const TimeStamp stamp = TimeFunctions::ParseIsoTime(text);
    // A stamp without a day or with negative seconds counts as unreadable, and is caught here
    // before it could be converted into a time that looks real.
    if (stamp.Day <= 0 || stamp.Seconds < 0)
        return TimeFunctions::ZeroDate();
    return TimeFunctions::UtcToLocal(DateFromDaySeconds(stamp));
}

} // namespace

QString cNewsDB::GetItemTitle(enNewsItemType NewsItemType, const QString &ItemReference, bool ExtendedTitle)
{
    const QString table = itemTable(NewsItemType);
    if (!m_context.connection || !m_context.connection->isOpen() || table.isEmpty())
        return {};
    // HDReference is selected for audio only, so the extended title below must test for the audio
    // type before it reads that column.
    const QString columns = NewsItemType == nitAudio ? QStringLiteral("[Title],[HDReference]") : QStringLiteral("[Title]");
    // The reference arrives as text: " 42 " looks up 42, and text that is not a number looks up 0.
    auto rs = m_context.connection->query("SELECT " + columns + " FROM [" + table + "] WHERE [Reference]=?",
                                  {ItemReference.trimmed().toInt()});
    if (!rs || rs->eof())
        return {};
    const QString title = rs->value(QStringLiteral("Title")).toString();
    // An audio item with HDReference 1234 and title "Harbour" becomes "1234:Harbour"; for the
    // other types ExtendedTitle changes nothing.
    if (NewsItemType == nitAudio && ExtendedTitle)
        return rs->value(QStringLiteral("HDReference")).toString() + QLatin1Char(':') + title;
    return title;
}

QDateTime cNewsDB::GetLastItemFiled(enNewsItemType NewsItemType)
{
    const QString key = lastItemFiledKey(NewsItemType);
    if (!m_context.connection || !m_context.connection->isOpen() || key.isEmpty())
        return TimeFunctions::ZeroDate();
    return localFromStoredUtc(m_context.settings->DatabaseSetting(key, QString()).toString());
}

// This is the highest number now in the table, not the item changed last, and it drops when the
// top row is deleted. An empty table and a failed query both give 0.
qint32 cNewsDB::GetLastItemReference(enNewsItemType NewsItemType)
{
    const QString table = itemTable(NewsItemType);
    if (!m_context.connection || !m_context.connection->isOpen() || table.isEmpty())
        return 0;
    auto rs = m_context.connection->query("SELECT TOP 1 [Reference] FROM [" + table + "] ORDER BY [Reference] DESC");
    if (!rs || rs->eof())
        return 0;
    return rs->value(0).toInt();
}

QString cNewsDB::GetLastItemChange(enNewsItemType NewsItemType)
{
    if (!m_context.connection || !m_context.connection->isOpen())
        return {};
    return ItemChangeMarks::read(*m_context.connection, NewsItemType);
}

void cNewsDB::SetLastCapturedAudio(const QString &HDReference)
{
    // An empty reference leaves the previous capture in place.
    if (HDReference.isEmpty())
        return;
    // Reference and time go into one setting, so a single write replaces both. The two getters
    // below look them up by these same key names.
    KeyValueText text;
    text.Add(QStringLiteral("HDReference"), HDReference);
    text.Add(QStringLiteral("CapturedDateXML"), FormatDateYMDT(TimeFunctions::ToTimeStamp(TimeFunctions::UtcNow())));
    m_context.settings->SetDatabaseSetting(kLastCapturedAudio, QString(), text.Text());
}

QString cNewsDB::GetLastCapturedAudio() const
{
    const QString text = m_context.settings->DatabaseSetting(kLastCapturedAudio, QString()).toString();
    if (text.isEmpty())
        return {};
    return KeyValueText(text).Value(QStringLiteral("HDReference"));
}

QDateTime cNewsDB::GetLastCapturedAudioDate() const
{
    const QString text = m_context.settings->DatabaseSetting(kLastCapturedAudio, QString()).toString();
    if (text.isEmpty())
        return TimeFunctions::ZeroDate();
    // The capture time was written in UTC, so it comes back as local time here.
    return localFromStoredUtc(KeyValueText(text).Value(QStringLiteral("CapturedDateXML")));
}

bool cNewsDB::AudioInCaptureAudioRange(const QString &HDReference) const
{
    // Without a playout system the answer is the same as for an id outside the range.
    if (!m_context.playoutAudio)
        return false;
    // The bounds are read from the settings on each call, so a changed range counts from the next
    // call on.
    return m_context.playoutAudio->IsMediaIdInRange(HDReference, QString::number(m_context.settings->CaptureAudioRangeStart()),
                                            QString::number(m_context.settings->CaptureAudioRangeEnd()));
}
