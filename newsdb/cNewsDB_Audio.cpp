// News audio: the media items of item type 42 in the playout media database, shown, loaded, moved
// between categories, archived and erased as news items.

#include "newsdb/cNewsDB.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/category/CategoryItem.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutDatabase.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/sql/DbConnection.h"

namespace {

// Shared by the prepared statement and the failure report, so that both name the same action.
const QString kAudiosDisplayAction = QStringLiteral("reading the media items for display from the database");

// The audio list's columns. An item's category is its station-0 attribute 1 with the lowest
// AttributeIndex: the one that the playout system itself calls the item's category.
const QString kAudioColumns = QStringLiteral(
    "SELECT Media.MediaId AS Reference, Media.MediaId AS HDReference, ItemTitles.ItemTitle  As Title, "
    "Media.CreatedDateUtc as Created, Media.LastModifiedDateUtc as LastModified "
    " ,(SELECT TOP 1 MediaAttributes.AttributeNumber "
    "    From MediaAttributes "
    "        Where MediaAttributes.mediaID = media.mediaID "
    "                AND MediaAttributes.StationId=0 "
    "                AND MediaAttributes.AttributeType=1 "
    "        ORDER BY MediaAttributes.AttributeIndex "
    "    ) as Category "
    "FROM            Media LEFT JOIN "
    "                         ItemTitles ON Media.ItemTitleId = ItemTitles.ItemTitleId ");

// Spells a flag for the log line of DeleteAudio.
QString boolWord(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

// Gives the connection that belongs to the playout database, or null when there is no playout
// object, no database or the database is not open. The caller does not own it and must test for
// null.
platform::DbConnection *cNewsDB::playoutConnection() const
{
    PlayoutDatabase *database = m_context.playoutGeneral ? m_context.playoutGeneral->GetPlayoutDatabase() : nullptr;
    if (!database || !database->IsOpen())
        return nullptr;
    return &database->Connection();
}

// Builds an audio item in memory only; nothing is written to a database here. Without a current
// user it has category 1 and no user name.
std::shared_ptr<cNewsAudio> cNewsDB::GetNewAudio()
{
    auto audio = std::make_shared<cNewsAudio>();
    audio->SetCategory(1);
    // News audio is what the playout system lists under item type 42.
    audio->MediaItem()->SetItemType(nitAudio);
    if (m_context.currentUser) {
        audio->MediaItem()->SetUserName(1, m_context.currentUser->LoginName());
        const UserPreferences &preferences = m_context.currentUser->Preferences();
        // The test reads a missing preference as 0, so category 1 from above stays. A stored "7"
        // gives category 7, and text that is not a number also counts as 0 and changes nothing.
        if (preferences.Preference(QStringLiteral("AudioDefaultCategory"), QStringLiteral("0")).toInt() != 0)
            audio->SetCategory(
                qint16(preferences.Preference(QStringLiteral("AudioDefaultCategory"), QStringLiteral("1")).toInt()));
    }
    return audio;
}

// Only builds the list query, with its values and connection text, and does not run it. Category 0
// or less means all categories. Conditions and order arrive as SQL text, while their values belong
// in Parameters, one for each question mark.
std::optional<cNewsDB::DisplayListStatement> cNewsDB::AudiosDisplayStatement(qint16 Category,
                                                                             const QString &sqlWhere,
                                                                             const QString &sqlOrder,
                                                                             const QVariantList &Parameters) const
{
    platform::DbConnection *connection = playoutConnection();
    if (!connection || !connection->isOpen())
        return std::nullopt;
    // The titles are joined with LEFT JOIN, so an item without a title is still listed.
    QString statement = kAudioColumns + QStringLiteral(" WHERE Media.ItemType=") + QString::number(nitAudio);
    // The condition is joined on as it stands, so one that contains OR needs its own brackets to
    // stay within the audio item type.
    if (!sqlWhere.isEmpty())
        statement += QStringLiteral(" AND ") + sqlWhere;
    QVariantList values = Parameters;
    // The category is compared outside, on the item's own category, so that an item whose first category
    // is another one never shows because a later attribute happens to match.
    if (Category > 0) {
        // SQL does not let WHERE use a column alias of the same SELECT, so the computed Category
        // can only be tested from outside. The caller's condition ends up inside the brackets and
        // this question mark after it, which is why Category is appended behind the caller's
        // values: with Parameters {"News%"} and category 3 the order is "News%", 3.
        statement = QStringLiteral("SELECT * FROM (") + statement + QStringLiteral(") a  WHERE Category=?");
        values.append(Category);
    }
    // The order goes on the outermost SELECT. When a category is given, the tables are hidden
    // behind "a", so sqlOrder has to use the result names, such as Title or Created, and not
    // Media.CreatedDateUtc.
    if (!sqlOrder.isEmpty())
        statement += QStringLiteral(" ORDER BY ") + sqlOrder;
    return DisplayListStatement{connection->connectText(), statement, values, kAudiosDisplayAction};
}

// For conditions without question marks, since no values are passed on.
std::optional<platform::DbRecordset> cNewsDB::GetAudiosDisplayRS(qint16 Category, const QString &sqlWhere,
                                                                 const QString &sqlOrder)
{
    return GetAudiosDisplayRS(Category, sqlWhere, sqlOrder, {});
}

// Runs the statement from AudiosDisplayStatement on the playout connection. An empty list is a
// valid recordset; only a missing connection or a failed query counts as a failure.
std::optional<platform::DbRecordset> cNewsDB::GetAudiosDisplayRS(qint16 Category, const QString &sqlWhere,
                                                                 const QString &sqlOrder,
                                                                 const QVariantList &Parameters)
{
    WriteDebugLog(QStringLiteral("Start cNewsDB:GetAudiosDisplayRS"), dbmMax, qnIndent);
    platform::DbConnection *connection = playoutConnection();
    std::optional<platform::DbRecordset> rs;
    // A statement exists only if playoutConnection gave an open connection, so connection is not
    // used here while it is null.
    if (const auto statement = AudiosDisplayStatement(Category, sqlWhere, sqlOrder, Parameters))
        rs = connection->query(statement->sql, statement->values);
    // Both a missing statement and a failed query leave rs empty and end here. The last text
    // covers the case in which there is no connection to ask for an error.
    if (!rs)
        return failDisplayList(QStringLiteral("GetAudiosDisplayRS"), kAudiosDisplayAction, connection,
                               QStringLiteral("No playout media database is connected"));
    WriteDebugLog(QStringLiteral("Finish cNewsDB:GetAudiosDisplayRS"), dbmMax, qnOutdent);
    return rs;
}

// Gives the list columns for a single item. Unlike the list it does not filter on the item type,
// so the id alone decides.
std::optional<platform::DbRecordset> cNewsDB::GetAudioDisplayRS(qint32 mediaID)
{
    if (!m_context.databaseInfo || m_context.databaseInfo->DatabaseName().isEmpty() || !m_context.playoutAudio || mediaID <= 0)
        return std::nullopt;
    platform::DbConnection *connection = playoutConnection();
    if (!connection)
        return std::nullopt;
    std::optional<platform::DbRecordset> rs = connection->query(kAudioColumns + QStringLiteral(" WHERE MediaID=?"),
                                                                {mediaID});
    // An unknown id gives no recordset instead of an empty one, so a caller that receives one can
    // read its first row at once.
    if (!rs || rs->eof())
        return std::nullopt;
    return rs;
}

// Null comes back only for an id below 1 or when no news database is named. In all other cases the
// caller gets an object, even if the playout system has no such item.
std::shared_ptr<cNewsAudio> cNewsDB::GetAudio(qint32 mediaID)
{
    if (!m_context.databaseInfo || m_context.databaseInfo->DatabaseName().isEmpty() || mediaID <= 0)
        return nullptr;
    auto audio = std::make_shared<cNewsAudio>();
    std::shared_ptr<PlayoutMediaItem> item;
    if (m_context.playoutAudio)
        item = m_context.playoutAudio->GetMediaItem(QString::number(mediaID), PlaySysAudio::lkRead, false);
    // An item that the playout system cannot give now keeps its id: a bulletin or story that holds it
    // and is saved again must not turn it into an empty placeholder.
    if (!item) {
        item = std::make_shared<PlayoutMediaItem>();
        item->SetMediaId(QString::number(mediaID));
    }
    audio->SetMediaItem(item);
    return audio;
}

// Changes the category in the news database, then records it, announces it and, for a story moved
// to the archive category, archives its audio. Each step relies on the one before: an update that
// changes nothing leaves no history and no signal.
bool cNewsDB::MoveItemToCategory(enNewsItemType ItemType, qint32 Reference, qint32 Category, bool SilentMode)
{
    QString table;
    std::shared_ptr<platform::CategoryItem> tree;
    QString noun;
    // A table name cannot be passed as a query parameter, so it is put into the SQL text. It comes
    // only from these fixed words, and other item types are turned away.
    switch (ItemType) {
    case nitStory: table = QStringLiteral("Stories"); tree = m_trees.StoryCategories(); noun = QStringLiteral("Story"); break;
    case nitAudio: table = QStringLiteral("Audio"); tree = m_trees.AudioCategories(); noun = QStringLiteral("Audio"); break;
    case nitBulletin:
        table = QStringLiteral("Bulletins");
        tree = m_trees.BulletinCategories();
        noun = QStringLiteral("Bulletin");
        break;
    default: return false;
    }
    if (!m_context.connection || !m_context.connection->isOpen())
        return false;
    const auto changed = m_context.connection->execute(
        "UPDATE [" + table + "]  SET [Category]=?,[LastModified]=? WHERE [Reference]=?",
        {Category, TimeFunctions::UtcNow(), Reference});
    // Zero changed rows means that no item has this reference, which counts as a failure just like
    // a failed statement.
    if (!changed || *changed <= 0)
        return false;

    WriteDebugLog(QStringLiteral("Adding to Edit History"), dbmNormal);
    // Without a category tree, or with a category that is not in it, the note falls back to the
    // number, as in "Story moved to category 12".
    const platform::CategoryItem *node = tree ? tree->FindItem(qint16(Category)) : nullptr;
    const QString note = node ? noun + QStringLiteral(" moved to ") + node->Description()
                              : noun + QStringLiteral(" moved to category ") + QString::number(Category);
    AddToEditHistory(ItemType, Reference, QDateTime::currentDateTime(), QString(), note);
    // The default branch can only be a bulletin, because the first switch has already returned for
    // other types.
    switch (ItemType) {
    case nitStory: emit StorySaved(Reference, nullptr, true); break;
    case nitAudio: emit AudioSaved(Reference, nullptr, true); break;
    default: emit BulletinSaved(Reference, nullptr, true); break;
    }

    if (ItemType == nitStory && Category == dscArchive) {
        // The ids are read first: archiving moves each item, and the move changes these very links.
        QStringList mediaIds;
        if (auto rs = m_context.connection->query(QStringLiteral("SELECT HDReference  FROM StoriesAudio  "
                                                         "WHERE (StoriesAudio.StoryReference = ?)"),
                                          {Reference})) {
            for (; !rs->eof(); rs->moveNext())
                mediaIds.append(rs->value(0).toString());
        }
        // The results are not looked at: the story has already moved, so an item that stays where
        // it is does not change the return value.
        for (const QString &mediaId : mediaIds)
            ArchiveAudio(mediaId.trimmed().toInt(), SilentMode);
    }
    return true;
}

// Moves an item to a free id in the archive range. False covers every case in which the item was
// not moved, including a user who declines.
bool cNewsDB::ArchiveAudio(qint32 mediaID, bool SilentMode)
{
    if (!m_context.playoutAudio)
        return false;
    const QString id = QString::number(mediaID);
    const QString archiveStart = QString::number(m_context.settings->ArchiveAudioRangeStart());
    const QString archiveEnd = QString::number(m_context.settings->ArchiveAudioRangeEnd());
    const bool inAlterRange = m_context.playoutAudio->IsMediaIdInRange(id, QString::number(m_context.settings->AlterAudioRangeStart()),
                                                               QString::number(m_context.settings->AlterAudioRangeEnd()));
    const bool inArchiveRange = m_context.playoutAudio->IsMediaIdInRange(id, archiveStart, archiveEnd);
    // The item has to be in the alter range and not yet in the archive range. Where the two
    // overlap the archive wins: with an alter range of 1000 to 1999 and an archive range of 1800
    // to 1899, item 1200 goes on and item 1850 stays.
    if (!inAlterRange || inArchiveRange)
        return false;

    // Text that is empty or not a number converts to 0, which is treated as no free id.
    const qint32 freeId = m_context.playoutAudio->GetNextFreeMediaId(archiveStart, archiveEnd).trimmed().toInt();
    if (freeId == 0) {
        if (!SilentMode)
            NewsDBContext::Ask(QStringLiteral("There are no free Media items available in the Archive Audio Range for it "
                               "to be moved to so you should manually move this as soon as possible."),
                platform::PromptButtons::Ok, platform::PromptIcon::Information);
        return false;
    }
    // In silent mode the question is skipped and the move goes ahead. Otherwise only a Yes
    // continues.
    if (!SilentMode
        && NewsDBContext::Ask("Do you want media item " + id + " to be moved to media ID " + QString::number(freeId)
                   + " in the Archive Audio area?",
               platform::PromptButtons::YesNo, platform::PromptIcon::Question)
               != platform::PromptAnswer::Yes)
        return false;

    const qint32 options = PlaySysAudio::aoDefault | (SilentMode ? qint32(PlaySysAudio::aoSilent) : 0);
    if (!m_context.playoutAudio->MoveMediaItem(mediaID, freeId, options))
        return false;
    WriteDebugLog(QStringLiteral("Adding to Edit History"), dbmNormal);
    // History and signal use the old id, under which the item was known until now; the new id
    // appears only in the text, as in "Audio Archived (1200 to 1801)".
    AddToEditHistory(nitAudio, mediaID, QDateTime::currentDateTime(), QString(),
                     "Audio Archived (" + id + " to " + QString::number(freeId) + ")");
    emit AudioSaved(mediaID, nullptr, true);
    return true;
}

// Checks the news database and the id, then whether the item may be altered, then whether stories
// use it, and only then erases. SilentMode is handed to the erase as an option; whether a story's
// use stops the deletion depends on the context's own silentMode.
bool cNewsDB::DeleteAudio(qint32 mediaID, bool CheckStories, bool TriggerAudioCallbacks, bool SilentMode)
{
    WriteDebugLog("Start cNewsDB:DeleteAudio " + QString::number(mediaID) + "," + boolWord(CheckStories) + ","
                      + boolWord(TriggerAudioCallbacks),
                  dbmMax, qnIndent);
    if (!m_context.connection || !m_context.connection->isOpen()) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:DeleteAudio - No NewsADO Connection"), dbmMax, qnOutdent);
        return false;
    }
    if (!m_context.databaseInfo) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:DeleteAudio - No DBInfo"), dbmMax, qnOutdent);
        return false;
    }
    if (m_context.databaseInfo->DatabaseName().isEmpty()) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:DeleteAudio - No DBInfo.DBName"), dbmMax, qnOutdent);
        return false;
    }
    if (mediaID < 1) {
        WriteDebugLog(QStringLiteral("No mediaId"), dbmMax);
        WriteDebugLog(QStringLiteral("Exit cNewsDB:DeleteAudio - No mediaId"), dbmMax, qnOutdent);
        return false;
    }

    // Stays false when CanAutoAlterAudio refuses the item, so that case leaves through the same
    // exit as a failed erase.
    bool erased = false;
    if (CanAutoAlterAudio(mediaID)) {
        if (CheckStories) {
            qint64 count = 0;
            // The id is passed as text, the form in which this link column is also read when a
            // story's audio is archived.
            if (auto rs = m_context.connection->query(
                    QStringLiteral("SELECT COUNT([StoryReference]) FROM [StoriesAudio] WHERE [HDReference] =?"),
                    {QString::number(mediaID)});
                rs && !rs->eof())
                count = rs->value(0).toLongLong();
            // Use by a story stops the deletion only in the natEdit application with the context's
            // silent mode off, where somebody is there to read the message.
            if (count > 0 && m_context.applicationType == natEdit && !m_context.silentMode) {
                NewsDBContext::Ask("Media item " + QString::number(mediaID) + " cannot be deleted as it is still in use by "
                        + QString::number(count) + " "
                        + (count == 1 ? QStringLiteral("story,") : QStringLiteral("stories")),
                    platform::PromptButtons::Ok, platform::PromptIcon::Exclamation);
                WriteDebugLog(QStringLiteral("Exit cNewsDB:DeleteAudio - Media item still in use in other story"),
                              dbmMax, qnOutdent);
                return false;
            }
        }
        WriteDebugLog(QStringLiteral("Deleting MediaItem"), dbmMax);
        qint32 options = PlaySysAudio::aoDefault;
        if (SilentMode)
            options |= PlaySysAudio::aoSilent;
        // The flag is reversed on its way: callbacks are on by default, and the option switches
        // them off.
        if (!TriggerAudioCallbacks)
            options |= PlaySysAudio::aoNoNotify;
        erased = m_context.playoutAudio->EraseCart(mediaID, options);
    }
    // Only an item that is really gone is recorded and announced as deleted.
    if (!erased) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:DeleteAudio - Media item not erased"), dbmMax, qnOutdent);
        return false;
    }
    AddToEditHistory(nitAudio, mediaID, QDateTime::currentDateTime(), QString(), QStringLiteral("Audio Deleted"));
    WriteDebugLog(QStringLiteral("Raising AudioDeleted"), dbmMax);
    emit ItemDeleted(nitAudio, mediaID);
    WriteDebugLog(QStringLiteral("Finish cNewsDB:DeleteAudio"), dbmMax, qnOutdent);
    return true;
}

// Hands the event and both media ids on to m_mediaChanges. Cancel is not touched, so this object
// does not stop the operation that reports to it.
void cNewsDB::Callback(qint32 EventReference, const QString &HDReference1, const QString &HDReference2,
                       const QString &OtherInformation1, bool &Cancel)
{
    Q_UNUSED(OtherInformation1)
    Q_UNUSED(Cancel)
    m_mediaChanges.Follow(EventReference, HDReference1, HDReference2);
}

// Found items are not used here. StopSearching keeps the value the caller gave it, so a search is
// not ended from this side.
void cNewsDB::HardDiskItemsFound(HDItemList *clsHDItems, bool &StopSearching)
{
    Q_UNUSED(clsHDItems)
    Q_UNUSED(StopSearching)
}

// Progress is not shown from here, and Cancel stays as the caller set it.
void cNewsDB::Progress(qint32 EventReference, const QString &Caption, qint16 PercentProgress, bool &Cancel)
{
    Q_UNUSED(EventReference)
    Q_UNUSED(Caption)
    Q_UNUSED(PercentProgress)
    Q_UNUSED(Cancel)
}

// Leaves Cancel alone as well, so an operation is not refused at its start.
void cNewsDB::ProgressStart(qint32 EventReference, const QString &Caption, bool UsesProgress, bool &Cancel)
{
    Q_UNUSED(EventReference)
    Q_UNUSED(Caption)
    Q_UNUSED(UsesProgress)
    Q_UNUSED(Cancel)
}

// Nothing is opened in ProgressStart, so there is nothing to close here.
void cNewsDB::ProgressEnd(qint32 EventReference, const QString &Caption, bool UsedProgress)
{
    Q_UNUSED(EventReference)
    Q_UNUSED(Caption)
    Q_UNUSED(UsedProgress)
}
