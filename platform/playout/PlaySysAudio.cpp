/*
 * Stores playout media items in the database, with their audio in numbered WAVE files, and tells
 * listeners about changes. An item spans the tables Media, ItemTitles and MediaAttributes under
 * one shared number, so saving, moving and erasing each run as a single unit and notify only after
 * it succeeded. Their failures return false and leave the reason in m_lastError. The database is
 * fetched from PlaySysGeneral on each call, since there may be none.
 */
#include "platform/playout/PlaySysAudio.h"

#include "platform/playout/IAudioCallback.h"
#include "platform/playout/MediaAttributeDefinitions.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutDatabase.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/prompt/iPrompter.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

using platform::DbConnection;
using platform::DbRecordset;

namespace {

// Day 0 of the day numbers in a media item; 1 January 1900 is day 2.
const QDate kDayZero(1899, 12, 30);

// A whole media id of 1 or more from its text; 0 for anything else.
qint32 mediaNumberOf(const QString &text)
{
    // " 42 " gives 42, while "4x", "-3" and a number too large for 32 bits give 0.
    bool ok = false;
    const qint32 number = text.trimmed().toInt(&ok);
    return ok && number > 0 ? number : 0;
}

// Unlike mediaNumberOf this keeps zero and negative numbers, so a range may start at 0 and still
// be told from text that is no number.
std::optional<qint32> wholeNumberOf(const QString &text)
{
    bool ok = false;
    const qint32 number = text.trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(number) : std::nullopt;
}

// A stored UTC time from the item's day number and seconds (both zero: no time).
QDateTime utcOf(qint32 day, float seconds)
{
    // Rounded, not cut off: 0.7 held as a float is slightly less than 0.7 and would otherwise
    // become 699 ms.
    const qint64 msecs = qint64(std::llround(double(seconds) * 1000.0));
    return QDateTime(kDayZero.addDays(day), QTime(0, 0), Qt::UTC).addMSecs(msecs);
}

// Splits a stored time into day number and seconds since midnight, without converting time zones:
// 1 January 1900, 06:00 gives day 2 and 21600 seconds. A null or invalid value gives two zeros,
// which SaveMediaItem takes as "no creation time yet".
void stampOf(const QVariant &value, qint32 &day, float &seconds)
{
    const QDateTime date = value.toDateTime();
    if (value.isNull() || !date.isValid()) {
        day = 0;
        seconds = 0;
        return;
    }
    day = qint32(kDayZero.daysTo(date.date()));
    // Late in the day a float resolves only about 8 ms, so a time read and saved again may shift
    // by a few milliseconds.
    seconds = float(date.time().msecsSinceStartOfDay() / 1000.0);
}

bool isSilent(qint32 options)
{
    return (options & PlaySysAudio::aoSilent) != 0;
}

} // namespace

PlaySysAudio::PlaySysAudio(PlaySysGeneral &general)
    : m_general(general)
{
}

PlaySysAudio::~PlaySysAudio() = default;

// Builds the item from its Media row, its title and its category. Null comes back for a bad id, a
// missing item, no database and a failed query alike; only the failed query puts a reason into
// m_lastError. The left join keeps items that have no title row.
std::shared_ptr<PlayoutMediaItem> PlaySysAudio::GetMediaItem(const QString &mediaId, qint32 lookupKind,
                                                             bool refreshLength)
{
    Q_UNUSED(lookupKind);
    Q_UNUSED(refreshLength);
    m_lastError.clear();
    PlayoutDatabase *database = m_general.GetPlayoutDatabase();
    const qint32 number = mediaNumberOf(mediaId);
    if (!database || number == 0)
        return nullptr;
    DbConnection &db = database->Connection();
    std::optional<DbRecordset> row = db.query(
        "SELECT Media.ItemType, Media.CreatedDateUtc, Media.LastModifiedDateUtc, Media.MediaText, Media.AudioLength, "
        "Media.CreatedBy, Media.OutCue, Media.ExtraText1, Media.ExtraText2, Media.ExtraText3, Media.ExtraNumber1, "
        "Media.ExtraNumber2, Media.ExtraNumber3, Media.ExtraNote1, Media.ExtraNote2, Media.ExtraNote3, "
        "ItemTitles.ItemTitle FROM Media LEFT JOIN ItemTitles ON Media.ItemTitleId = ItemTitles.ItemTitleId "
        "WHERE Media.MediaId=?",
        {number});
    if (!row) {
        m_lastError = db.lastError().description;
        return nullptr;
    }
    if (row->eof())
        return nullptr;

    auto item = std::make_shared<PlayoutMediaItem>();
    item->SetMediaId(QString::number(number));
    item->SetTitle(row->value("ItemTitle").toString());
    item->SetItemType(row->value("ItemType").toInt());
    item->SetText(row->value("MediaText").toString());
    item->SetAudioLength(float(row->value("AudioLength").toDouble()));
    item->SetUserName(1, row->value("CreatedBy").toString());
    item->SetOutCue(row->value("OutCue").toString());
    qint32 day = 0;
    float seconds = 0;
    stampOf(row->value("CreatedDateUtc"), day, seconds);
    item->SetCreated(day, seconds);
    stampOf(row->value("LastModifiedDateUtc"), day, seconds);
    item->SetLastModified(day, seconds);
    for (int i = 1; i <= 3; ++i) {
        item->SetExtraText(i, row->value(QString("ExtraText%1").arg(i)).toString());
        item->SetExtraNumber(i, row->value(QString("ExtraNumber%1").arg(i)).toInt());
        item->SetExtraNote(i, row->value(QString("ExtraNote%1").arg(i)).toString());
    }
    row->close();

    // The category lives in its own table, and the row with the lowest AttributeIndex counts. If
    // there is none, or this read fails, the item is still returned, just without a category set.
    std::optional<DbRecordset> category = db.query(
        "SELECT TOP 1 AttributeNumber FROM MediaAttributes WHERE mediaID=? AND StationId=0 AND AttributeType=1 "
        "ORDER BY AttributeIndex",
        {number});
    if (category && !category->eof())
        item->SetCategory(qint16(category->value("AttributeNumber").toInt()));
    return item;
}

// Works on a copy and hands it back to the caller only after the save succeeded, so a failed save
// leaves the caller's item as it was, times and id included. The row written is the one of
// mediaNumber, whatever id the item itself carries.
bool PlaySysAudio::SaveMediaItem(qint32 mediaNumber, PlayoutMediaItem &item, qint32 lookupKind, qint32 options)
{
    Q_UNUSED(lookupKind);
    m_lastError.clear();
    PlayoutDatabase *database = m_general.GetPlayoutDatabase();
    if (!database)
        return fail(QStringLiteral("No playout database is connected"), options);
    if (mediaNumber < 1)
        return fail("There is no media item " + QString::number(mediaNumber), options);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint32 nowDay = qint32(kDayZero.daysTo(now.date()));
    const float nowSeconds = float(now.time().msecsSinceStartOfDay() / 1000.0);
    PlayoutMediaItem stored = item;
    // Only an item without a creation time gets one; saving a loaded item again keeps the
    // original.
    if (stored.CreatedDay() == 0 && stored.CreatedSeconds() == 0)
        stored.SetCreated(nowDay, nowSeconds);
    stored.SetLastModified(nowDay, nowSeconds);

    DbConnection &db = database->Connection();
    const platform::DbDialect &dialect = db.dialect();
    // A false return from any step gives up the whole unit, so a title or category is not stored
    // without its Media row.
    const bool saved = db.runAtomically([&] {
        // Stays invalid for an empty title and is then stored as NULL. MoveMediaItem relies on
        // that NULL to know that there is no title row to take along.
        QVariant titleId;
        if (stored.Title().isEmpty()) {
            if (!db.execute("DELETE FROM ItemTitles WHERE ItemTitleId=?", {mediaNumber}))
                return false;
        } else {
            // One title row per media item, numbered as the item.
            titleId = mediaNumber;
            if (!db.executeNative(dialect.upsertStatement("ItemTitles", {"ItemTitleId", "ItemTitle"}, {"ItemTitleId"}),
                                  {mediaNumber, stored.Title()}))
                return false;
        }
        QStringList columns{"MediaId", "ItemType", "ItemTitleId", "CreatedDateUtc", "LastModifiedDateUtc",
                            "MediaText", "AudioLength", "CreatedBy", "OutCue"};
        QVariantList values{mediaNumber,
                            stored.ItemType(),
                            titleId,
                            utcOf(stored.CreatedDay(), stored.CreatedSeconds()),
                            utcOf(stored.LastModifiedDay(), stored.LastModifiedSeconds()),
                            stored.Text(),
                            double(stored.AudioLength()),
                            stored.UserName(1),
                            stored.OutCue()};
        // Names and values are paired by position, so both lists must grow in the same order.
        for (int i = 1; i <= 3; ++i) {
            columns << QString("ExtraText%1").arg(i) << QString("ExtraNumber%1").arg(i) << QString("ExtraNote%1").arg(i);
            values << stored.ExtraText(i) << stored.ExtraNumber(i) << stored.ExtraNote(i);
        }
        if (!db.executeNative(dialect.upsertStatement("Media", columns, {"MediaId"}), values))
            return false;
        // The category is replaced by deleting and inserting. Other stations' rows and other
        // attribute types are left alone, and category 0 is stored as no row at all.
        if (!db.execute("DELETE FROM MediaAttributes WHERE mediaID=? AND StationId=0 AND AttributeType=1", {mediaNumber}))
            return false;
        if (stored.Category() != 0
            && !db.execute("INSERT INTO MediaAttributes (mediaID, StationId, AttributeType, AttributeNumber, "
                           "AttributeIndex) VALUES (?,0,1,?,1)",
                           {mediaNumber, stored.Category()}))
            return false;
        return true;
    });
    if (!saved)
        return fail("Media item " + QString::number(mediaNumber) + " could not be saved: " + db.lastError().description,
                    options);

    // The caller's item gets its id and new times before the listeners run, so the item is already
    // up to date when they are told.
    stored.SetMediaId(QString::number(mediaNumber));
    item = stored;
    notify(IAudioCallback::aeMediaSaved, item.MediaId(), QString(), options);
    return true;
}

void PlaySysAudio::AddCallback(IAudioCallback *listener)
{
    // A listener added twice is still told once per event. The list holds bare pointers and does
    // not own them.
    if (listener && !m_listeners.contains(listener))
        m_listeners.append(listener);
}

void PlaySysAudio::RemoveCallback(IAudioCallback *listener)
{
    m_listeners.removeAll(listener);
}

bool PlaySysAudio::IsValidMediaID(const QString &mediaId) const
{
    // Judges the number alone; whether an item exists under it is not asked.
    const std::optional<qint32> id = wholeNumberOf(mediaId);
    return id && *id >= 1 && *id <= kMaxMediaId;
}

QString PlaySysAudio::MaxMediaIDText(qint32 format) const
{
    Q_UNUSED(format);
    return QString::number(kMaxMediaId);
}

bool PlaySysAudio::IsMediaIdInRange(const QString &mediaId, const QString &rangeStart, const QString &rangeEnd) const
{
    // Compared as numbers, both ends included: "9" lies between "1" and "10", though as text it
    // would sort after both. A reversed range contains nothing.
    const std::optional<qint32> id = wholeNumberOf(mediaId);
    const std::optional<qint32> start = wholeNumberOf(rangeStart);
    const std::optional<qint32> end = wholeNumberOf(rangeEnd);
    if (!id || !start || !end || *start > *end)
        return false;
    return *id >= *start && *id <= *end;
}

// Finds the lowest unused id by walking the used ones in rising order up to the first gap. Returns
// "0" when the range is full or invalid, without a database, or when the read fails. The id is not
// reserved, so another program may take it before the caller saves.
QString PlaySysAudio::GetNextFreeMediaId(const QString &rangeStart, const QString &rangeEnd)
{
    m_lastError.clear();
    const QString none = QStringLiteral("0");
    PlayoutDatabase *database = m_general.GetPlayoutDatabase();
    const std::optional<qint32> start = wholeNumberOf(rangeStart);
    const std::optional<qint32> end = wholeNumberOf(rangeEnd);
    if (!database || !start || !end || *end < 1 || *start > *end)
        return none;
    // Ids begin at 1, so a range from 0 or below is searched from 1.
    const qint32 first = qMax(*start, 1);
    DbConnection &db = database->Connection();
    std::optional<DbRecordset> used =
        db.query("SELECT MediaId FROM Media WHERE MediaId>=? AND MediaId<=? ORDER BY MediaId", {first, *end});
    if (!used) {
        m_lastError = db.lastError().description;
        return none;
    }
    // 64 bits wide, because id + 1 would overflow 32 bits if 2147483647 were in use.
    qint64 candidate = first;
    for (; !used->eof() && candidate <= *end; used->moveNext()) {
        const qint64 id = used->value("MediaId").toLongLong();
        // In a range of 5 to 9 with 5, 6 and 8 used, the candidate has risen to 7 when 8 arrives;
        // 8 is larger, so 7 is free.
        if (id > candidate)
            break;
        candidate = id + 1;
    }
    // A candidate beyond the end means that no id in the range was free.
    return candidate <= *end ? QString::number(candidate) : none;
}

// The name is built from the parsed number, not from the text, so "0042" and "42" give the same
// 42.wav and no other characters reach the path. The file need not exist.
QString PlaySysAudio::GetCartFilePath(const QString &mediaId) const
{
    const qint32 number = mediaNumberOf(mediaId);
    if (number == 0)
        return {};
    return m_general.MediaFolder() + QLatin1Char('/') + QString::number(number) + QLatin1String(".wav");
}

// Gives an item a new id together with its title, attributes and audio file. A target that already
// holds an item is refused, never overwritten.
bool PlaySysAudio::MoveMediaItem(qint32 fromMediaId, qint32 toMediaId, qint32 options)
{
    m_lastError.clear();
    PlayoutDatabase *database = m_general.GetPlayoutDatabase();
    if (!database)
        return fail(QStringLiteral("No playout database is connected"), options);
    const QString from = QString::number(fromMediaId);
    const QString to = QString::number(toMediaId);
    if (fromMediaId < 1 || toMediaId < 1 || fromMediaId == toMediaId)
        return fail("Media item " + from + " cannot be moved to media ID " + to, options);

    DbConnection &db = database->Connection();
    // One query looks up both ids; it returns at most one row for each, told apart by MediaId
    // below.
    std::optional<DbRecordset> rows =
        db.query("SELECT MediaId, ItemTitleId FROM Media WHERE MediaId=? OR MediaId=?", {fromMediaId, toMediaId});
    if (!rows)
        return fail(db.lastError().description, options);
    bool sourceThere = false;
    bool targetTaken = false;
    bool hasTitle = false;
    for (; !rows->eof(); rows->moveNext()) {
        if (rows->value("MediaId").toInt() == fromMediaId) {
            sourceThere = true;
            hasTitle = !rows->value("ItemTitleId").isNull();
        } else {
            targetTaken = true;
        }
    }
    // The result is closed before the unit below changes the same rows.
    rows->close();
    if (!sourceThere)
        return fail("There is no media item " + from + " to move", options);
    if (targetTaken)
        return fail("Media ID " + to + " already holds a media item", options);

    const QString sourceFile = GetCartFilePath(from);
    const QString targetFile = GetCartFilePath(to);
    const bool moved = db.runAtomically([&] {
        // Rows left at the target by no item (a half-finished erase elsewhere) would block the move.
        if (!db.execute("DELETE FROM ItemTitles WHERE ItemTitleId=?", {toMediaId})
            || !db.execute("DELETE FROM MediaAttributes WHERE mediaID=?", {toMediaId}))
            return false;
        // The title row is renumbered with the item, because SaveMediaItem and EraseCart find it
        // by the media id.
        if (hasTitle && !db.execute("UPDATE ItemTitles SET ItemTitleId=? WHERE ItemTitleId=?", {toMediaId, fromMediaId}))
            return false;
        if (!db.execute("UPDATE Media SET MediaId=?, ItemTitleId=? WHERE MediaId=?",
                        {toMediaId, hasTitle ? QVariant(toMediaId) : QVariant(), fromMediaId})
            || !db.execute("UPDATE MediaAttributes SET mediaID=? WHERE mediaID=?", {toMediaId, fromMediaId}))
            return false;
        // The audio file follows inside the unit, so a file that cannot move leaves the rows as they were.
        if (!QFileInfo::exists(sourceFile))
            return true;
        // No item owns a file found here, since the target id has no Media row. It has to go first
        // because QFile::rename does not replace an existing file.
        if (QFileInfo::exists(targetFile) && !QFile::remove(targetFile)) {
            // No statement failed here, so the error is set by hand; the message below takes its
            // reason from lastError.
            db.setError(platform::DbError::Unspecified, "The file " + targetFile + " is in the way");
            return false;
        }
        // Runs after all the statements, so one that fails leaves the file where it was.
        if (!QFile::rename(sourceFile, targetFile)) {
            db.setError(platform::DbError::Unspecified, "The file " + sourceFile + " could not be moved");
            return false;
        }
        return true;
    });
    if (!moved)
        return fail("Media item " + from + " could not be moved to media ID " + to + ": " + db.lastError().description,
                    options);
    notify(IAudioCallback::aeMediaMoved, from, to, options);
    return true;
}

// Deletes the item's rows for all stations and attribute types, then its audio file. Listeners
// hear of it only when both are gone.
bool PlaySysAudio::EraseCart(qint32 mediaId, qint32 options)
{
    m_lastError.clear();
    PlayoutDatabase *database = m_general.GetPlayoutDatabase();
    if (!database)
        return fail(QStringLiteral("No playout database is connected"), options);
    const QString id = QString::number(mediaId);
    if (mediaId < 1)
        return fail("There is no media item " + id, options);

    DbConnection &db = database->Connection();
    std::optional<DbRecordset> row = db.query("SELECT MediaId FROM Media WHERE MediaId=?", {mediaId});
    if (!row)
        return fail(db.lastError().description, options);
    // A missing item is reported without a prompt even when the options are not silent, unlike the
    // failures that go through fail.
    if (row->eof()) {
        m_lastError = "There is no media item " + id;
        return false;
    }
    row->close();

    const QString file = GetCartFilePath(id);
    const bool erased = db.runAtomically([&] {
        if (!db.execute("DELETE FROM MediaAttributes WHERE mediaID=?", {mediaId})
            || !db.execute("DELETE FROM ItemTitles WHERE ItemTitleId=?", {mediaId})
            || !db.execute("DELETE FROM Media WHERE MediaId=?", {mediaId}))
            return false;
        // The file comes last, so a failed statement keeps the audio. An item without a file can
        // still be erased, while a file that cannot be removed brings the rows back.
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            db.setError(platform::DbError::Unspecified, "The file " + file + " could not be removed");
            return false;
        }
        return true;
    });
    if (!erased)
        return fail("Media item " + id + " could not be erased: " + db.lastError().description, options);
    notify(IAudioCallback::aeMediaDeleted, id, QString(), options);
    return true;
}

// Null while no database is connected. The object is made at the first request and stays owned
// here, so callers must not delete it or keep it longer than this object.
MediaAttributeDefinitions *PlaySysAudio::GetMediaAttributeDefinitions()
{
    PlayoutDatabase *database = m_general.GetPlayoutDatabase();
    if (!database)
        return nullptr;
    if (!m_definitions)
        m_definitions = std::make_unique<MediaAttributeDefinitions>(*database);
    return m_definitions.get();
}

// Always returns false, so a caller can end with "return fail(...)". The silent option holds back
// only the prompt; the reason is recorded either way.
bool PlaySysAudio::fail(const QString &reason, qint32 options)
{
    m_lastError = reason;
    if (!isSilent(options))
        platform::Prompter().show(reason, platform::PromptButtons::Ok, platform::PromptIcon::Exclamation,
                                                 QStringLiteral("Playout Audio"));
    return false;
}

// Tells the listeners about a change that is already stored; aoNoNotify skips them all.
void PlaySysAudio::notify(qint32 eventReference, const QString &id1, const QString &id2, qint32 options)
{
    if ((options & aoNoNotify) != 0)
        return;
    // A listener may remove itself (or another) while it is told; the removed are not told any more.
    const QList<IAudioCallback *> listeners = m_listeners;
    // Walks the copy, as changing m_listeners during a loop over it would upset the loop. If the
    // first listener removes the second, the check against the live list skips the second; one
    // added meanwhile is told from the next event on.
    for (IAudioCallback *listener : listeners) {
        if (!m_listeners.contains(listener))
            continue;
        // Set afresh for each listener and not read afterwards: the change is done and cannot be
        // cancelled.
        bool cancel = false;
        listener->Callback(eventReference, id1, id2, QString(), cancel);
    }
}
