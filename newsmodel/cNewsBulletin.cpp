/*
 * Holds a bulletin's items in running order with its title, dates, usage and recording settings.
 * Callers count positions from 1 and the list from 0, so each access by position subtracts one
 * once the index is known to be in range. Every change to the list is followed by UpdateLength,
 * which sums the whole list anew. The title is made from the bulletin time until SetTitle gives a
 * different one, and Clear goes back to the made title.
 */
#include "newsmodel/cNewsBulletin.h"

#include "common/TimeFunctions.h"
#include "newsmodel/NewsDateText.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsStory.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <cmath>

cNewsBulletin::cNewsBulletin(QObject *parent)
    : QObject(parent)
    , m_created(TimeFunctions::ZeroDate())
    , m_lastModified(TimeFunctions::ZeroDate())
{
    Clear();
}

cNewsBulletin::~cNewsBulletin() = default;

// Raises the signal on each call while m_raiseEditedEvents is set, even when the flag keeps its
// value, so listeners must cope with repeats.
void cNewsBulletin::SetEdited(bool Edited)
{
    m_edited = Edited;
    if (m_raiseEditedEvents)
        emit BulletinEdited(Edited);
}

// Empties the content but not the identity: reference, category, type, bulletin time, creation
// date, pad list and recording settings stay. Fields are assigned directly rather than through
// their setters, which would mark the bulletin edited on the way.
void cNewsBulletin::Clear()
{
    m_items.clear();
    makeDefaultTitle();
    m_length = 0;
    m_lastModified = TimeFunctions::ZeroDate();
    m_usedCount = 0;
    m_usedHistory.clear();
    SetEdited(false);
}

bool cNewsBulletin::InsertItem(const std::shared_ptr<iNewsItem> &cItem, qint16 Index)
{
    if (!cItem)
        return false;
    // A position out of range is moved to the nearest end instead of refused: with three items, 0
    // inserts at 1 and 9 inserts at 4, behind the last.
    const qint16 position = qBound<qint16>(1, Index, qint16(NumberItems() + 1));
    m_items.insert(position - 1, cItem);
    UpdateLength();
    SetEdited(true);
    return true;
}

// Returns the new item's position, which equals the new count, or 0 when there was nothing to add.
qint16 cNewsBulletin::AppendItem(const std::shared_ptr<iNewsItem> &cItem)
{
    if (!cItem)
        return 0;
    m_items.append(cItem);
    UpdateLength();
    SetEdited(true);
    return NumberItems();
}

void cNewsBulletin::RemoveItem(qint16 Index)
{
    if (!inRange(Index))
        return;
    m_items.removeAt(Index - 1);
    UpdateLength();
    SetEdited(true);
}

bool cNewsBulletin::ReplaceItem(qint16 Index, const std::shared_ptr<iNewsItem> &NewItem)
{
    if (!inRange(Index) || !NewItem)
        return false;
    m_items[Index - 1] = NewItem;
    UpdateLength();
    SetEdited(true);
    return true;
}

void cNewsBulletin::SetReference(qint32 Reference)
{
    if (Reference == m_reference)
        return;
    m_reference = Reference;
    SetEdited(true);
}

void cNewsBulletin::SetTitle(const QString &Title)
{
    // Setting the very text of the made title returns here, so that title goes on following the
    // bulletin time.
    if (Title == m_title)
        return;
    m_defaultTitle = false;
    m_title = Title;
    SetEdited(true);
}

void cNewsBulletin::SetUsedCount(qint32 UsedCount)
{
    m_usedCount = UsedCount;
    SetEdited(true);
}

void cNewsBulletin::IncrementUsedCount()
{
    const QString used = TimeFunctions::FormatDate(QDateTime::currentDateTime(), QStringLiteral("dddddd hh:nn"), dlSystem);
    // The newest use stands first, one per line.
    m_usedHistory = used + QLatin1String("\r\n") + m_usedHistory;
    SetUsedCount(m_usedCount + 1);
    SetEdited(true);
}

// The sum is a snapshot: an item whose own duration changes later is counted anew only at the next
// call.
void cNewsBulletin::UpdateLength()
{
    // Summed in double and rounded to float once at the end, so rounding errors do not pile up
    // over many items.
    double length = 0;
    for (const std::shared_ptr<iNewsItem> &item : m_items) {
        // SetNewsItem can store an empty pointer at a position; it adds no length.
        if (!item)
            continue;
        if (item->ItemType() == nitStory) {
            if (const auto *story = dynamic_cast<const cNewsStory *>(item.get()))
                length += story->TotalDuration();
        } else if (item->ItemType() == nitAudio) {
            // MediaItem() makes an empty media item for a wrapper without one, so the result can
            // be used unchecked, but the audio cannot be const here.
            if (auto *audio = dynamic_cast<cNewsAudio *>(item.get()))
                length += audio->MediaItem()->Length(1);
        }
    }
    m_length = float(length);
}

void cNewsBulletin::SetCreated(const QDateTime &Created)
{
    if (Created == m_created)
        return;
    m_created = Created;
    SetEdited(true);
}

void cNewsBulletin::SetLastModified(const QDateTime &LastModified)
{
    if (LastModified == m_lastModified)
        return;
    m_lastModified = LastModified;
    SetEdited(true);
}

QString cNewsBulletin::CreatedString() const
{
    return GeneralDateText(m_created);
}

void cNewsBulletin::SetCreatedString(const QString &CreatedString)
{
    QDateTime date;
    // Unreadable text leaves the date and the edited flag as they were. A readable one marks the
    // bulletin edited even if the date is the same.
    if (!ParseLocaleDate(CreatedString, date))
        return;
    m_created = date;
    SetEdited(true);
}

QString cNewsBulletin::LastModifiedString() const
{
    return GeneralDateText(m_lastModified);
}

void cNewsBulletin::SetLastModifiedString(const QString &LastModifiedString)
{
    QDateTime date;
    if (!ParseLocaleDate(LastModifiedString, date))
        return;
    m_lastModified = date;
    SetEdited(true);
}

std::shared_ptr<iNewsItem> cNewsBulletin::NewsItem(qint16 Index) const
{
    return inRange(Index) ? m_items.at(Index - 1) : nullptr;
}

// Differs from ReplaceItem in accepting an empty pointer and in leaving the edited flag alone.
void cNewsBulletin::SetNewsItem(qint16 Index, const std::shared_ptr<iNewsItem> &Item)
{
    if (!inRange(Index))
        return;
    m_items[Index - 1] = Item;
    UpdateLength();
}

void cNewsBulletin::SetBulletinType(enBulletinType BulletinType)
{
    if (BulletinType == m_bulletinType)
        return;
    m_bulletinType = BulletinType;
    SetEdited(true);
}

void cNewsBulletin::SetBulletinTime(float BulletinTime)
{
    if (BulletinTime == m_bulletinTime)
        return;
    m_bulletinTime = BulletinTime;
    // A made title has to follow the new time; one given through SetTitle stays.
    if (m_defaultTitle)
        makeDefaultTitle();
    SetEdited(true);
}

void cNewsBulletin::SetCategory(qint16 Category)
{
    if (Category == m_category)
        return;
    m_category = Category;
    SetEdited(true);
}

void cNewsBulletin::SetPadList(const QString &PadList)
{
    if (PadList == m_padList)
        return;
    m_padList = PadList;
    SetEdited(true);
}

void cNewsBulletin::SetRecordHDReference(const QString &RecordHDReference)
{
    if (RecordHDReference == m_recordHDReference)
        return;
    m_recordHDReference = RecordHDReference;
    SetEdited(true);
}

void cNewsBulletin::SetMaxRecordingLength(float MaxRecordingLength)
{
    if (MaxRecordingLength == m_maxRecordingLength)
        return;
    m_maxRecordingLength = MaxRecordingLength;
    SetEdited(true);
}

void cNewsBulletin::SetPostRecordingTasks(const QString &PostRecordingTasks)
{
    if (PostRecordingTasks != m_postRecordingTasks)
        m_postRecordingTasks = PostRecordingTasks;
}

// Goes through the setters, so the bulletin becomes edited unless both dates were zero already.
void cNewsBulletin::ResetDates()
{
    SetLastModified(TimeFunctions::ZeroDate());
    SetCreated(TimeFunctions::ZeroDate());
}

void cNewsBulletin::ClearReference()
{
    SetReference(0);
}

void cNewsBulletin::SetUsedHistory(const QString &UsedHistory)
{
    m_usedHistory = UsedHistory;
    SetEdited(true);
}

// A time of 0 or more is shown as it is; a negative one stands for the next quarter hour after
// now. At 10:07:00 whole is 36420 and s is 420, so step is 900 and 36000 + 900 = 36900 gives
// 10:15. At exactly 10:15:00 the result is 10:15 itself, while exactly 10:00:00 also gives 10:15.
QString cNewsBulletin::DefaultTitle(float BulletinTime, const QDateTime &now)
{
    if (BulletinTime >= 0)
        return TimeFunctions::TimeText(BulletinTime, 2);

    // The hour is taken from the same rounded reading as the quarter, so a reading that rounds up to
    // the full hour counts in the new hour (at 23:59:59.6 the next quarter is 00:15, not 23:15).
    const double seconds = std::nearbyint(now.time().msecsSinceStartOfDay() / 1000.0);
    const qint64 whole = qint64(seconds);
    const qint64 s = whole % 3600;
    const int step = s <= 900 ? 900 : s <= 1800 ? 1800 : s <= 2700 ? 2700 : 3600;
    TimeStamp hourStart = TimeFunctions::ToTimeStamp(QDateTime(now.date(), QTime(0, 0)));
    hourStart.Seconds = 0;
    // The sum can reach the end of the day: 23:50 gives 82800 + 3600 = 86400. The date shown is
    // therefore taken from next.Day and not from now.
    const TimeStamp next = TimeFunctions::AddSeconds(hourStart, double(whole - s) + step);
    const QDateTime day = TimeFunctions::FromDateSerial(next.Day);
    return TimeFunctions::FormatDate(day, QStringLiteral("dd mmm yyyy"), dlSystem) + QLatin1String(", ")
        + TimeFunctions::TimeText(next.Seconds, 4);
}

// With a negative bulletin time the title depends on the clock at this moment and is not renewed
// as time passes.
void cNewsBulletin::makeDefaultTitle()
{
    m_defaultTitle = true;
    m_title = DefaultTitle(m_bulletinTime, QDateTime::currentDateTime());
}
