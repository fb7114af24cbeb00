#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/News4_Shared.h"
#include "newsdb/BulletinStore.h"
#include "newsdb/ItemLocks.h"
#include "newsdb/LastItemsFiled.h"
#include "newsdb/MediaChanges.h"
#include "newsdb/StoryReader.h"
#include "newsdb/StoryWriter.h"
#include "newsdb/CategoryTrees.h"
#include "newsdb/ConnectionHealth.h"
#include "newsdb/DatabaseOpener.h"
#include "newsdb/FeedSubscriptions.h"
#include "newsdb/NewsDBContext.h"
#include "newsdb/NewsDBSchema.h"
#include "newsdb/SendToLocations.h"
#include "newsdb/StoryOutcome.h"
#include "newsdb/iNewsDBWindows.h"
#include "newsmodel/NewsEnums.h"
#include "platform/playout/IAudioCallback.h"
#include "platform/sql/DbRecordset.h"

class QCoreApplication;
class QTimer;
class cHouseKeeping;
class DirectoryUser;
namespace DeletedRows {
struct Editor;
}
class IPlaySysCallback;
class NewsDatabaseInfo;
class PlaySysAudio;
class PlaySysGeneral;
class cNewsAudio;
class cNewsBulletin;
class cNewsDBSettings;
class cNewsStory;
class cSendTo;
class cTwitterRSSFeed;
class StorySearchIndex;

namespace platform {
class BackgroundJob;
class CategoryItem;
class DbConnection;
struct DbError;
}

// The one object through which a program reaches one news database: it opens, validates and closes the
// database, holds its connection, its description, its database-wide settings and its five category
// trees, keeps the database's daily log, records edit history, and raises the change events that story
// lists and the capture program follow. Events are delivered before the member that raises them
// returns. Members stand in the order of the component interface. All members run on the
// user-interface thread; nothing throws: failures are results, and a password never reaches a log.
//
// The object keeps its interface; the work of several of its members is its parts', each owning its
// state and handed the context they share (NewsDBContext): the story writer and reader, the bulletins,
// the feed subscriptions, the send-to locations, the media changes, the category trees, the connection
// health, the item locks, the last items filed, the schema, the opening's steps and the housekeeping
// run under way.
class cNewsDB : public QObject, public IAudioCallback, public CategoryIconSource
{
    Q_OBJECT
    // The parts reach each other through the context.
    friend class NewsDBContext;

public:
    // The structure version that a completed database holds in its Description row (4.504: the session
    // that holds a story's or a bulletin's lock, LockSession; the indexes of housekeeping's expiry).
    static constexpr float CurrentDatabaseVersion = 4.504f;

    explicit cNewsDB(QObject *parent = nullptr);
    ~cNewsDB() override;
    cNewsDB(const cNewsDB &) = delete;
    cNewsDB &operator=(const cNewsDB &) = delete;

    // The host's application object: its name and version ("major.minor.revision") go into the
    // last-access record. Without one the running program's application object stands in.
    QCoreApplication *ParentApp() const { return m_context.parentApp; }
    void SetParentApp(QCoreApplication *ParentApp) { m_context.parentApp = ParentApp; }
    // The playout system's base object (not owned). Setting it makes its audio object this object's
    // playout audio object and registers this object as that audio object's listener; setting nothing
    // removes the registration.
    PlaySysGeneral *ZephraDatabase() const { return m_context.playoutGeneral; }
    void SetZephraDatabase(PlaySysGeneral *ZephraDatabase);
    PlaySysAudio *PlayoutSysAudio() const { return m_context.playoutAudio; }
    // While True the members that consult it report failures without a message box.
    bool SilentMode() const { return m_context.silentMode; }
    void SetSilentMode(bool SilentMode) { m_context.silentMode = SilentMode; }

    // Opens a news database: DBLocation its working folder (Temp, Logs, StoryFiles), DBConnect the
    // connection text of its server without the catalog, DBName the catalog. Validates it when its
    // structure version is below CurrentDatabaseVersion (or the machine-wide switch
    // "AlwaysValidateDatabases" asks for it), asks for the station name when the database has none, and
    // reads the trees and settings. 0 when open; -1 when nothing or no server was named or the database
    // cannot be described; the connection's error number when it cannot be opened; the validation's code
    // when a table cannot be created or completed; the error number of a later step that failed. After a
    // failure no database is open.
    qint32 OpenNewsDatabase(const QString &DBLocation, const QString &DBConnect, const QString &DBName,
                            enNewsAppType ApplicationType);
    // Reloads the category trees, the priority tree and the settings; True (the settings object always
    // exists).
    bool ReadDatabaseSettings();
    // Closes the open database (nothing happens when none is open); 0 in every case.
    qint32 CloseNewsDatabase();
    cNewsDBSettings *Settings() const { return m_context.settings.get(); }
    // The host's action log (not owned): it receives the opening and closing records.
    void SetCallback(IPlaySysCallback *Callback) { m_context.callback = Callback; }
    IPlaySysCallback *Callback() const { return m_context.callback; }
    // The description of the open database; nothing when none is open.
    std::shared_ptr<NewsDatabaseInfo> DatabaseInfo() const { return m_context.databaseInfo; }
    // The database's Logs folder; "" when no database is open or its location is empty.
    QString LogLocation() const;
    // Appends "hh:mm:ss - " + LogEntryText to today's log of this computer in LogLocation. False when no
    // database is open, its location is empty or the file cannot be written.
    bool AppendToLog(const QString &LogEntryText);
    // Validates the open database again. True when a table could not be created or completed (the
    // validation failed); False when every table passed and when no database is open.
    bool ValidateVEDatabase();
    // The user directory's logged-in user; nothing when nobody is logged in.
    std::shared_ptr<DirectoryUser> CurrentUser() const { return m_context.currentUser; }
    void SetCurrentUser(const std::shared_ptr<DirectoryUser> &CurrentUser) { m_context.currentUser = CurrentUser; }
    // Shows the News Database Settings window for this object's settings (through the windows set with
    // SetWindows; without them nothing is shown); False in every case.
    bool DisplaySettings(const QString &basePath);
    // The windows through which every news database of the process shows its messages, questions,
    // settings window and category icons, set by the window layer; none until then (iNewsDBWindows says
    // what the database does without them).
    static void SetWindows(std::shared_ptr<iNewsDBWindows> windows);
    static iNewsDBWindows *Windows();
    static std::shared_ptr<iNewsDBWindows> SharedWindows();
    // The roots of the five trees. A reload replaces a root: a root kept from before keeps the old tree.
    std::shared_ptr<platform::CategoryItem> StoryCategories() const { return m_trees.StoryCategories(); }
    std::shared_ptr<platform::CategoryItem> AudioCategories() const { return m_trees.AudioCategories(); }
    std::shared_ptr<platform::CategoryItem> BulletinCategories() const { return m_trees.BulletinCategories(); }
    std::shared_ptr<platform::CategoryItem> StoryPriorities() const { return m_trees.StoryPriorities(); }
    std::shared_ptr<platform::CategoryItem> Destinations() const { return m_trees.Destinations(); }
    // Records one action on an item. HistoryDate is local time (Null or the zero date: now) and is
    // stored in UTC; an empty LoginName takes the current user's, else this workstation's user name.
    // True when a row was added; a failure is not reported.
    bool AddToEditHistory(enNewsItemType ItemType, qint32 ItemReference, const QDateTime &HistoryDate,
                          const QString &LoginName, const QString &Notes);
    // The history rows that match every filter given (ItemType 0, ItemReference 0 and empty texts filter
    // nothing), oldest first, with ActionDate in UTC; nothing without a database or when the query fails.
    std::optional<platform::DbRecordset> GetEditHistory(enNewsItemType ItemType, qint32 ItemReference = 0,
                                                        const QString &LoginName = {},
                                                        const QString &ComputerName = {});

    // Stories (cNewsDB_Stories, _Attachments, _DeleteStory; reading in StoryReader, saving in StoryWriter):
    // a story made or read here belongs to the caller. Members that take SQL text take only text composed
    // by this library's own code; any value goes in Parameters, bound to the text's ? in the order they
    // stand, never spliced into it.
    // A new story with the defaults of the database and of the current user: Author (full name, else login
    // name), Category (the user's default, else 100), reading rate, a new GUID, the StoryFiles folder. Edited.
    std::shared_ptr<cNewsStory> GetNewStory();
    // Adds every node of the destination tree whose UserLong is not 0, depth first, parents first.
    void AddDefaultDestinationsToStory(cNewsStory *story) { m_reader.AddDefaultDestinationsToStory(story); }
    // Appends the story's stored attachment names in position order; False without a connection, a
    // story or a Reference above 0.
    bool ReadStoryAttachments(cNewsStory *clsStory) { return m_reader.ReadStoryAttachments(clsStory); }
    // The stored story in full (dates in local time, highlight words marked in Body); nothing when there
    // is no such story or no open database.
    std::shared_ptr<cNewsStory> GetStory(qint32 Reference) { return m_reader.GetStory(Reference); }
    // The Reference of a stored story whose ExternalReference is externalReference (the lowest when there
    // are several), 0 when there is none, -1 when it could not be looked up (no open database, the query
    // failed). An empty externalReference names no story: 0.
    qint32 filedStoryReference(const QString &externalReference);
    // The story list's grid rows: eleven Stories columns and HDReferences, the story's audio ids in order
    // joined by commas (Null without audio). sqlWhere filters the stories, OuterSQLWhere the rows (it may
    // name HDReferences), sqlOrder orders them; Parameters bind the ? of sqlWhere, then of OuterSQLWhere.
    // Nothing when the statement fails (reported unless SilentMode). Forward-only; the caller closes it.
    std::optional<platform::DbRecordset> GetStoriesDisplayRS(const QString &sqlWhere, const QString &sqlOrder,
                                                             const QString &OuterSQLWhere = {});
    std::optional<platform::DbRecordset> GetStoriesDisplayRS(const QString &sqlWhere, const QString &sqlOrder,
                                                             const QString &OuterSQLWhere,
                                                             const QVariantList &Parameters);
    // A display list's statement for a reader on a connection and thread of its own: the T-SQL statement
    // and what it binds, exactly as the matching Get...DisplayRS runs it, the connection text of the
    // database it reads (the news or the playout media database), and the action a failure is reported
    // as. Nothing without that database open (Get...DisplayRS then reports why).
    struct DisplayListStatement
    {
        QString connectText;
        QString sql;
        QVariantList values;
        QString action;
    };
    std::optional<DisplayListStatement> StoriesDisplayStatement(const QString &sqlWhere, const QString &sqlOrder,
                                                                const QString &OuterSQLWhere,
                                                                const QVariantList &Parameters) const;
    std::optional<DisplayListStatement> AudiosDisplayStatement(qint16 Category, const QString &sqlWhere,
                                                               const QString &sqlOrder,
                                                               const QVariantList &Parameters) const;
    std::optional<DisplayListStatement> BulletinsDisplayStatement(const QString &sqlWhere, const QString &sqlOrder,
                                                                  const QVariantList &Parameters) const;
    // The stories' search index of the open database, which narrows the story list's searches.
    StorySearchIndex &SearchIndex() const { return *m_context.searchIndex; }
    // Reports a display list that its own reader could not read, as Get...DisplayRS reports its failure.
    void ReportDisplayListFailure(const DisplayListStatement &statement, const platform::DbError &error) const;
    // The grid row of one story; nothing when there is none.
    std::optional<platform::DbRecordset> GetStoryDisplayRS(qint32 Reference);
    // A story read for display only (grid columns; FullStory False, so it cannot be saved).
    std::shared_ptr<cNewsStory> GetStoryDisplay(qint32 Reference) { return m_reader.GetStoryDisplay(Reference); }
    // The stories of a complete statement over Stories, in row order; empty when it fails.
    std::vector<std::shared_ptr<cNewsStory>> GetStories(const QString &sqlQuery, bool FullInfo,
                                                        const QVariantList &Parameters = {})
    {
        return m_reader.GetStories(sqlQuery, FullInfo, Parameters);
    }
    // Copies a file to the saved story's StoryFiles as "<Reference>-<name>" and lists it last. The name
    // (strAttachFilename, else the source's file name; it receives the name used) is reduced to a bare
    // file name. False for an empty source, a name the story already has (any case) or a failed copy or
    // insert, which leave nothing behind.
    bool AddAttachmentToStory(cNewsStory *clsStory, const QString &SourceFilename);
    bool AddAttachmentToStory(cNewsStory *clsStory, const QString &SourceFilename, QString &strAttachFilename);
    // Removes an attachment given by its full path (AttachmentFullFileName): its row, then its file. Only
    // a file of this story inside StoryFiles is ever deleted. True when the file was deleted. The story's
    // list is not changed.
    bool RemoveAttachmentFromStory(cNewsStory *clsStory, const QString &Filename);
    // Moves an attachment one place up (towards the first) or down, in one transaction; False at the end
    // it would move past or when it is not listed.
    bool MoveStoryAttachment(cNewsStory *clsStory, const QString &Filename, bool MoveUp);
    // Stores a full story: its row (a new one, with a new Reference, when it has none), destinations,
    // audio links and an edit history row in one transaction; then, with updateMediaItems, the title and
    // plain text of the linked media items that may be altered. CorruptedReason tells what is wrong with
    // the story (it is saved all the same). StorySaved follows a successful save; a failure leaves the
    // database as it was and raises nothing. A captureNote is one more edit history row (the current
    // login's) committed with the story, so that filing a captured story costs one commit; the story is
    // stored even when that row is refused. A stored story keeps its lock (the sfLocked bit of Flags and
    // LockedBy) as the server holds it, whatever the copy read: only SetStoryLock changes it.
    // The outcome says why a story was not stored: the reason and the database's error number
    // (DbError::RowChanged for a copy read before another save).
    StoryOutcome SaveStory(cNewsStory *clsStory, bool updateMediaItems, const QString &captureNote = QString())
    {
        return m_writer.SaveStory(clsStory, updateMediaItems, captureNote);
    }
    // A story whose body is this long or longer is saved apart (SaveStoryApart): its insert or update
    // alone holds a thread for seconds.
    static constexpr qsizetype kSaveApartChars = 1 << 20;
    // A shorter body is saved apart too when its checks would hold a thread for more than a few tens of
    // milliseconds: reading its text costs the HTML reader about a character's time for each character
    // and kMarkupCost for each "<" and "&", and a body that costs kSaveApartCost or more is saved apart.
    static constexpr qsizetype kSaveApartCost = 256 * 1024;
    static constexpr qsizetype kMarkupCost = 32;
    // Whether a story with this body (or a captured text that makes it) is saved apart, and its text
    // steps run apart. One pass over the text.
    static bool SavesApart(const QString &body) { return StoryWriter::SavesApart(body); }
    // SaveStory for a full story, new or stored, whose body SavesApart, on a writer connection of its
    // own on a thread of its own, so that this thread goes on with other work meanwhile: the checks that read this
    // object's settings run here at once, the body's checks and the rows' writing on the writer, and the story's
    // follow-up (its new Reference, CorruptedReason, media items, the last-filed time, StorySaved) here once it is
    // stored; then done gets the outcome, from the event loop. The caller touches the story only in done. Saves apart
    // run one after another. False (nothing done) for any other story, or without an open database: SaveStory is the
    // way for it. When this object ends or closes its database first, the save is stopped and done never runs: the
    // story is stored or not at all, and so found again (or filed) by whatever looks for it next.
    bool SaveStoryApart(const std::shared_ptr<cNewsStory> &story, bool updateMediaItems, const QString &captureNote,
                        std::function<void(StoryOutcome)> done)
    {
        return m_writer.SaveStoryApart(story, updateMediaItems, captureNote, std::move(done));
    }
    // True while a save apart runs or waits for its turn.
    bool SavingApart() const { return m_writer.SavingApart(); }
    // The stories SaveStory stores between BeginStoryGroup and EndStoryGroup share one transaction, so a
    // burst pays one commit and one sync for several stories. Each story's rows still go in or stay out
    // as a unit of their own (a refused story leaves the others in the group); what follows a save that
    // others see (the read mark, StorySaved) waits for the commit, and the stories saved must live until
    // then. Begin: False (no group) without an open database or inside a transaction of the caller's.
    bool BeginStoryGroup() { return m_writer.BeginStoryGroup(); }
    // Commits the group, then gives each story saved in it its read mark and StorySaved, in the order they
    // were saved. False: the commit failed and nothing of the group is stored (nor announced); the numbers
    // the group's stories were given are not theirs.
    bool EndStoryGroup() { return m_writer.EndStoryGroup(); }
    bool InStoryGroup() const { return m_writer.InStoryGroup(); }
    // then runs once the open group is committed, after what the database gives the stories saved so far;
    // never when the group is not committed. Outside a group it runs now.
    void WhenStoryGroupCommitted(std::function<void()> then) { m_writer.WhenStoryGroupCommitted(std::move(then)); }
    // The reason SaveStory gives for a new story while a save apart holds SQLite's one write lock: the
    // story would wait on this thread for that commit, and is refused as busy so its source tries again.
    // StoriesTakenAgain follows that commit's end when a story was refused so.
    static const QString kBusySavingApart;
    // Removes a story, its child rows and files, and the linked media items that no other story links
    // and that may be altered, all rows in one transaction; then ItemDeleted (41; 42 for each media item
    // erased). CheckAudio and TriggerAudioCallbacks change nothing. False when nothing could be deleted.
    bool DeleteStory(qint32 Reference, bool CheckAudio, bool TriggerAudioCallbacks, bool SilentMode);
    // Sets the Priority of a stored story to one of the priority tree and raises StorySaved without a
    // story. False for an unknown priority, a story that is not there (no event) or a failed update. The
    // change moves the story's LastModified on, so a copy read before it is refused by SaveStory rather
    // than putting the old priority back unseen.
    bool ChangeStoryPriority(qint32 Reference, qint16 NewPriority);

    // News audio (cNewsDB_Audio): the media items of item type 42 in the playout media database, read
    // through the playout system's own connection. An item's category is its station-0 attribute 1 with
    // the lowest AttributeIndex, in every list alike.
    // A new, unsaved audio item: category 1, or the current user's "AudioDefaultCategory" when it is set,
    // with the user's login name as its maker. Nothing is written.
    std::shared_ptr<cNewsAudio> GetNewAudio();
    // The audio list's rows: Reference and HDReference (the media id), Title (Null without one), Created
    // and LastModified (UTC) and Category (Null without one). Category above 0 keeps that category's items
    // only. sqlWhere (over Media and ItemTitles) and sqlOrder hold only text this library composes;
    // Parameters bind the ? of sqlWhere. Nothing when the statement fails or no playout database is
    // connected (reported unless SilentMode). Forward-only; the caller closes it.
    std::optional<platform::DbRecordset> GetAudiosDisplayRS(qint16 Category, const QString &sqlWhere,
                                                            const QString &sqlOrder);
    std::optional<platform::DbRecordset> GetAudiosDisplayRS(qint16 Category, const QString &sqlWhere,
                                                            const QString &sqlOrder, const QVariantList &Parameters);
    // The list row of one media item; nothing for an id below 1 or without an item, or without a database.
    std::optional<platform::DbRecordset> GetAudioDisplayRS(qint32 mediaID);
    // The media item of an id as an audio item; nothing without an open database or for an id below 1.
    // An id that the playout system cannot give now keeps an item holding only its id, so that the
    // reference is never lost when what holds it is saved again.
    std::shared_ptr<cNewsAudio> GetAudio(qint32 mediaID);
    // Puts a story (41), Audio row (42) or bulletin (43) into another category, records it and raises the
    // type's saved event without an item; a story moved to 900 has its media items archived. False for
    // another item type, no such row or a failed update.
    bool MoveItemToCategory(enNewsItemType ItemType, qint32 Reference, qint32 Category, bool SilentMode);
    // Moves a media item of the alter range (outside the archive range) to the first free id of the
    // archive range, asking first unless SilentMode. True only when the item was moved.
    bool ArchiveAudio(qint32 mediaID, bool SilentMode);
    // Erases a media item that the system may alter. With CheckStories the editing program, when not
    // silent, refuses an item that a story still links. True, with an "Audio Deleted" history row and
    // ItemDeleted (42), only when the playout system erased the item. TriggerAudioCallbacks False keeps
    // the playout system's own change report back.
    bool DeleteAudio(qint32 mediaID, bool CheckStories, bool TriggerAudioCallbacks, bool SilentMode);

    // Feed subscriptions (FeedSubscriptions): rows of TwitterRSSFeeds. A Twitter name is normalised as it
    // always was (each member its own way: stored rows were written by these rules); an RSS address by
    // RSSFeedSource everywhere, and a row is found whether it holds that form or the same with "http://".
    // The subscription of a number, its Reference left 0 (the caller keeps the number): LastStatusID "0"
    // when none is stored, LastRetrieval NeverRetrieved() for a feed never read. Nothing without a
    // connection, for a number below 1 or when there is no such row.
    std::shared_ptr<cTwitterRSSFeed> GetFeedSettings(qint32 Reference) { return m_feeds.GetFeedSettings(Reference); }
    // The story category of a Twitter subscription, one leading "@" dropped; 0 (logged) when none.
    qint16 GetTwitterUserCategoryFromScreenName(QString ScreenName)
    {
        return m_feeds.GetTwitterUserCategoryFromScreenName(ScreenName);
    }
    // The story category of an RSS subscription; URL is given back as RSSFeedSource makes it. 0 (logged,
    // without a login of the address) when none.
    qint16 GetRSSFeedCategoryFromURL(QString &URL) { return m_feeds.GetRSSFeedCategoryFromURL(URL); }
    // The story priority of a subscription of any type whose source is the name without one leading "@"
    // (given back to the caller so); 1 when there is none, 0 without an open connection.
    qint16 GetStoryPriorityFromTwitterUser(QString &ScreenName)
    {
        return m_feeds.GetStoryPriorityFromTwitterUser(ScreenName);
    }
    // The same for an address, given back as RSSFeedSource makes it.
    qint16 GetStoryPriorityFromRSSFeed(QString &URL) { return m_feeds.GetStoryPriorityFromRSSFeed(URL); }
    // The number of the capture source "@Twitter"; 0 when there is none.
    qint32 GetTwitterSourceReference() { return m_feeds.GetTwitterSourceReference(); }
    // Writes a subscription: a new row for Reference 0 (its number is not read back), else that row.
    // LastRetrieval is written only when it is a date other than NeverRetrieved(). False, reported unless
    // SilentMode, when nothing was written.
    bool SaveFeedSettings(cTwitterRSSFeed *clsFeed) { return m_feeds.SaveFeedSettings(clsFeed); }
    // Records the last item taken on every subscription of that source, whatever its type (the source
    // without any "@" for Twitter, as RSSFeedSource makes it for RSS); a failure is always shown.
    bool UpdateTwitterRSSFeedLastRetrieved(QString source, const QString &lastID, const QDateTime &lastDate,
                                           enCaptureFeedType FeedType)
    {
        return m_feeds.UpdateTwitterRSSFeedLastRetrieved(source, lastID, lastDate, FeedType);
    }
    // Removes a subscription; False for a number below 1 or a failed delete (reported unless SilentMode).
    bool DeleteTwitterRSSFeedSettings(qint32 Reference) { return m_feeds.DeleteTwitterRSSFeedSettings(Reference); }
    // Whether a Twitter subscription other than Reference has the name; every "@" is removed from
    // Username, which the caller gets back so.
    bool TwitterUsernameSubscribedTo(qint32 Reference, QString &Username)
    {
        return m_feeds.TwitterUsernameSubscribedTo(Reference, Username);
    }
    // The same for RSS, with URL given back as RSSFeedSource makes it.
    bool RSSFeedSubscribedTo(qint32 Reference, QString &URL) { return m_feeds.RSSFeedSubscribedTo(Reference, URL); }
    // The one form of an RSS feed's address, as a subscription stores it and every look-up compares it:
    // trimmed, without a leading "http://" (in any case), the scheme of another and the host in lower
    // case, the rest (a login included) as given.
    static QString RSSFeedSource(const QString &URL) { return FeedSubscriptions::RSSFeedSource(URL); }
    // LastRetrieval of a feed never read: 31 December 1899 00:00 (the date 1.0); it is never stored.
    static QDateTime NeverRetrieved() { return FeedSubscriptions::NeverRetrieved(); }

    // Item titles and last item filed (cNewsDB_Items). The title of a story (41), Audio row (42) or
    // bulletin (43), "HDReference:title" for audio with ExtendedTitle; "" when there is none.
    QString GetItemTitle(enNewsItemType NewsItemType, const QString &ItemReference, bool ExtendedTitle = false);
    // When an item of the type was last filed, in local time; the zero date when that is not known.
    QDateTime GetLastItemFiled(enNewsItemType NewsItemType);

    // Records when an item of a type was last filed, for the story lists of other programs: ItemDate
    // (local time) is stored in UTC as "yyyy-mm-ddThh:nn:ss", "" when it is not later than the zero date.
    void SetLastItemFiled(enNewsItemType NewsItemType, const QDateTime &ItemDate);
    // The highest Reference of the type's table; 0 when it is empty, for another type or on a failure.
    qint32 GetLastItemReference(enNewsItemType NewsItemType);
    // The mark of the type's last change (a filing, an edit, a removal) by any program: a list that finds
    // it other than it was has a change to show. Empty when none is known.
    QString GetLastItemChange(enNewsItemType NewsItemType);

    // Bulletins (cNewsDB_Bulletins and BulletinStore; the locks in ItemLocks). A bulletin made or read here belongs to
    // the caller. Members that take SQL text take only text composed by this library's own code; values
    // go in Parameters, bound to the text's ? in order.
    // A new, unsaved bulletin (Reference 0, category 0). Nothing is written.
    std::shared_ptr<cNewsBulletin> GetNewBulletin();
    // The bulletin list's rows: Reference, Category, Title, Created and LastModified (UTC), Locked.
    // Nothing when the statement fails (reported unless SilentMode). Forward-only; the caller closes it.
    std::optional<platform::DbRecordset> GetBulletinsDisplayRS(const QString &sqlWhere, const QString &sqlOrder);
    std::optional<platform::DbRecordset> GetBulletinsDisplayRS(const QString &sqlWhere, const QString &sqlOrder,
                                                               const QVariantList &Parameters);
    // The list row of one bulletin; nothing when there is none.
    std::optional<platform::DbRecordset> GetBulletinDisplayRS(qint32 Reference);
    // The stored bulletin with its items in position order (dates in local time, Edited False): stories
    // with their bulletin amends, audio items, and new blank ones for the placeholders (item 0). A story
    // that is gone is left out. Nothing when there is no such bulletin or no open database.
    std::shared_ptr<cNewsBulletin> GetBulletin(qint32 Reference) { return m_bulletins.GetBulletin(Reference); }
    // Stores the bulletin and its items (positions 1, 2, 3 ...) in one transaction; a new bulletin, or one
    // whose row has gone, gets a new Reference. Sets LastModified, a missing Created and an empty title
    // ("Untitled Bulletin"). After the commit: Edited False, a history row and BulletinSaved with the
    // Edited flag the bulletin had. A failure leaves the database as it was and raises nothing. A bulletin
    // read earlier is written only over its row as it was read (its LastModified): one that another desk
    // saved or moved since is refused (DbError::RowChanged, reported unless SilentMode, and told
    // in the database's log), nothing is written and the copy is kept as it is.
    bool SaveBulletin(cNewsBulletin *Bulletin) { return m_bulletins.SaveBulletin(Bulletin); }
    // Removes a bulletin and its item rows in one transaction; then a history row and ItemDeleted (43).
    // False when there was no such bulletin or the deletion failed (shown only in the editing program).
    bool DeleteBulletin(qint32 Reference) { return m_bulletins.DeleteBulletin(Reference); }
    // Whether a bulletin (in the category) has the title; the first one's Reference is returned.
    bool BulletinTitleExists(const QString &Title, qint32 &ReturnedBulletinReference)
    {
        return m_bulletins.BulletinTitleExists(Title, ReturnedBulletinReference);
    }
    bool BulletinTitleExistsInCategory(const QString &Title, float Category, qint32 &ReturnedBulletinReference)
    {
        return m_bulletins.BulletinTitleExistsInCategory(Title, Category, ReturnedBulletinReference);
    }
    // Sets the stored bulletin's lock (a loaded object is not touched) where it is not set yet, or takes
    // it off where it is set, in one statement; True when a row changed: of two desks that lock the same
    // bulletin at once, only one is told True. The lock is its holder's (LockHolderName, kept in LockedBy):
    // only the holder takes it off; another desk's unlock changes nothing, returns False and is logged, and
    // LockHolder tells who holds it. A lock taken before holders were kept is anybody's to take off. A
    // lock also belongs to its holder's session (cLockSession, kept in LockSession): once that session has
    // ended (the desk killed, its connection gone), the lock is free to take over or off, still in one
    // conditional statement, with LockTakenFrom telling whose it was. The
    // bulletin's LastModified stays: a lock is no edit, so no copy open anywhere (this desk's own editor's
    // included) goes stale by it, and SaveBulletin never writes the lock back.
    bool SetBulletinLock(qint32 BulletinReference, bool Locked) { return m_locks.SetBulletinLock(BulletinReference, Locked); }
    // The same for a stored story's lock (sfLocked of its Flags), which SaveStory never writes back either;
    // a change raises StorySaved with no story object.
    bool SetStoryLock(qint32 StoryReference, bool Locked) { return m_locks.SetStoryLock(StoryReference, Locked); }
    // Who holds the lock of a stored story (41) or bulletin (43): the holder's LockHolderName; "" when it
    // is not locked, when the lock was taken before holders were kept, and for every other item type.
    QString LockHolder(enNewsItemType NewsItemType, qint32 ItemReference)
    {
        return m_locks.LockHolder(NewsItemType, ItemReference);
    }
    // Who this program is when it holds a lock: the current user's login name (this workstation's user
    // name without one), "@" and this computer's name, as the edit history names them.
    QString LockHolderName() const { return m_locks.LockHolderName(); }
    // A lock whose holder's program had ended (killed, its connection gone) is taken over or taken off
    // by SetStoryLock and SetBulletinLock: the holder it had, "" when the last change met no such lock.
    QString LockTakenFrom() const { return m_locks.LockTakenFrom(); }
    // Whether a stored bulletin (43) is locked; False for every other item type.
    bool IsNewsItemLocked(enNewsItemType NewsItemType, qint32 ItemReference)
    {
        return m_locks.IsNewsItemLocked(NewsItemType, ItemReference);
    }

    // Reload the category trees (story, audio and bulletin categories, destinations, with their colour
    // icons) and the priority tree. A story or bulletin category table, or the priority table, that holds
    // no category gets its default rows first. Nothing happens without a connection.
    void UpdateCategoryTree() { m_trees.UpdateCategoryTree(); }
    void UpdatePriorityTree() { m_trees.UpdatePriorityTree(); }

    // Health check and housekeeping (ConnectionHealth, cNewsDB_HouseKeeping and cHouseKeeping).
    // Tests the connection; one that was lost is opened again in place (the same object, a new connection,
    // fresh settings). True when the database answered (or failed for another reason) or was reopened,
    // and while housekeeping runs; False without a database or when reopening failed. A database whose
    // reopening failed (its server still away) is tried again at every later check until it opens, or
    // until another database is opened or it is closed by the caller.
    bool CheckDatabaseHealthy() { return m_health.Check(); }
    // Starts one housekeeping run (cHouseKeeping): purges the edit history of items gone for a day (told
    // at every 50000 rows), deletes and archives the stories and deletes the bulletins past their
    // categories' times, telling its progress as it goes. The purge and the expiry queries run on a
    // connection and a thread of the run's own; the items found are deleted here, one a step from the
    // event loop, so the windows stay live and nothing re-enters it. False, with no event, when a run is under way or no database is open; else True, and
    // HouseKeepingFinished follows HouseKeepingStarted however the run ends: Completed False when a query
    // failed, which ends the run, or when the database was closed or opened again meanwhile, which stops
    // it between two steps (it then touches the new connection no more).
    bool PerformHouseKeeping(bool SilentMode);
    // True while a housekeeping run is under way (a host does not close the database meanwhile).
    bool HouseKeeping() const { return m_houseKeepingRun != nullptr; }

    // True only with a playout audio object, when the current user (if any) may change the media id and
    // the id lies within the settings' alter range. Changes nothing.
    bool CanAutoAlterAudio(qint32 mediaID) const;

    // The last captured audio and the capture range (cNewsDB_Items). Records the media id captured last
    // and the time, in UTC, database-wide ("Stories.LastCapturedAudio"); an empty id changes nothing.
    void SetLastCapturedAudio(const QString &HDReference);
    // The media id captured last; "" before any.
    QString GetLastCapturedAudio() const;
    // When it was captured, in local time; the zero date before any.
    QDateTime GetLastCapturedAudioDate() const;
    // Whether a media id lies in the settings' capture range (ends included); False without a playout
    // audio object.
    bool AudioInCaptureAudioRange(const QString &HDReference) const;

    // The core library's debug level: 10 detail, 5 normal, 0 off.
    qint32 DebugMode() const;
    void SetDebugMode(qint32 DebugMode);
    // The connection that OpenNewsDatabase made (closed after a close); nothing before the first opening.
    std::shared_ptr<platform::DbConnection> ADOConnection() const { return m_context.connection; }
    void SetADOConnection(const std::shared_ptr<platform::DbConnection> &ADOConnection) { m_context.connection = ADOConnection; }
    // True while a database is open (both engines take the server's path).
    bool ISSqlServer() const { return m_context.isSqlServer; }
    void SetISSqlServer(bool ISSqlServer) { m_context.isSqlServer = ISSqlServer; }
    // The colour icons of the trees and the built-in pictures: their count, and the one at a position
    // from 1 (nothing outside 1 to NumberCategoryIcons).
    int NumberCategoryIcons() const override { return m_trees.NumberCategoryIcons(); }
    const ImageListImage *CategoryIcon(int Index) const override { return m_trees.CategoryIcon(Index); }
    // The picture stored under Key ("scat" and a story category's number, "Twitter", ...), or nothing.
    const ImageListImage *CategoryIconByKey(const QString &Key) const { return m_trees.CategoryIconByKey(Key); }

    // The size of the open database (ConnectionHealth), Name being its name: whole megabytes and gigabytes
    // in DataMb and DataGb (as large as they are); LogMb and LogGb 0, the log being part of the database
    // on these engines. True with nothing set for another name; False without a database or on failure.
    bool GetSQLServerDBSize(const QString &Name, qint32 &DataMb, qint32 &LogMb, qint32 &DataGb, qint32 &LogGb)
    {
        return m_health.DatabaseSize(Name, DataMb, LogMb, DataGb, LogGb);
    }

    // Send-to locations (SendToLocations). The locations serving one item type (all for nitUnknown), by
    // description; empty without a database or when the query fails.
    std::vector<std::shared_ptr<cSendTo>> GetSendToLocations(enNewsItemType ItemType = nitUnknown)
    {
        return m_sendTo.GetSendToLocations(ItemType);
    }
    // The first location with that description, or of that number; nothing when there is none.
    std::shared_ptr<cSendTo> GetSendToLocationByDescription(const QString &SendToDescription)
    {
        return m_sendTo.GetSendToLocationByDescription(SendToDescription);
    }
    std::shared_ptr<cSendTo> GetSendToLocation(qint32 Reference) { return m_sendTo.GetSendToLocation(Reference); }
    // For the core library's own settings window: replaces every stored location by the list, in one
    // transaction, and gives each its new Reference once committed. Failures are always shown; False
    // leaves the table and the objects as they were.
    bool SaveSendToLocations(std::vector<std::shared_ptr<cSendTo>> &Locations)
    {
        return m_sendTo.SaveSendToLocations(Locations);
    }

    // The playout audio object's change reports (MediaChanges): a saved item is announced, a
    // moved or deleted one updates the stories that link it and the Audio rows in one transaction, then
    // announces the stories. Nothing happens without an open database or while
    // UpdateStoriesWithAudioChanges is off; a failure is only logged.
    void Callback(qint32 EventReference, const QString &HDReference1, const QString &HDReference2,
                  const QString &OtherInformation1, bool &Cancel) override;
    void HardDiskItemsFound(HDItemList *clsHDItems, bool &StopSearching) override;
    void Progress(qint32 EventReference, const QString &Caption, qint16 PercentProgress, bool &Cancel) override;
    void ProgressStart(qint32 EventReference, const QString &Caption, bool UsesProgress, bool &Cancel) override;
    void ProgressEnd(qint32 EventReference, const QString &Caption, bool UsedProgress) override;

    // The application type the open database was opened with.
    enNewsAppType ApplicationType() const { return m_context.applicationType; }
    // This workstation's computer and logged-on user names, taken when the object was made.
    QString ComputerName() const { return m_context.computerName; }
    QString WorkstationUserName() const { return m_context.workstationUserName; }

signals:
    void AudioSaved(qint32 Reference, cNewsAudio *NewsAudio, bool Edited);
    void BulletinSaved(qint32 Reference, cNewsBulletin *clsBulletin, bool Edited);
    // Also raised with no story (and Edited True) when only a story's priority changed.
    void StorySaved(qint32 Reference, cNewsStory *NewsStory, bool Edited);
    void ItemDeleted(enNewsItemType NewsItemType, qint32 Reference);
    void HouseKeepingStarted();
    void HouseKeepingCategory(enNewsItemType NewsItemType, qint16 Category, const QString &Action);
    void HouseKeepingFinished(bool Completed);
    // A save apart that made SaveStory refuse new stories as busy (kBusySavingApart) is over: what was
    // refused may be filed now, without waiting for its source's next try.
    void StoriesTakenAgain();

private:
    // Opening and closing (OpenNewsDatabase's steps that need the parts; the others are DatabaseOpener's).
    void setPlayoutAudio(PlaySysAudio *audio);
    // Validates the tables when the version is below the current one or the machine asks for it always.
    qint32 completeStructure();
    // The last access, the log, the settings, the search index and the welcome story of an opened database.
    void startUsingDatabase(const QString &DBLocation, const QString &name, enNewsAppType ApplicationType);

    // The one failure path of the display lists (stories, bulletins, audio): the error is shown (only
    // logged when silent) and kept as the last error, the connection's own or, without an open
    // connection, notOpen; then the reader's exit is logged. Always gives nothing.
    std::nullopt_t failDisplayList(const QString &reader, const QString &action,
                                   const platform::DbConnection *connection, const QString &notOpen) const;

    // Stories.
    // True for a file (not a folder) directly inside StoryFiles whose name starts "<reference>-".
    bool isStoryFile(const QString &path, qint32 reference) const;
    // What follows a story's rows once they are gone: its files, the media items given, ItemDeleted.
    void finishStoryDeletion(qint32 Reference, const QList<qint32> &unsharedAudio, bool SilentMode);
    // Who the history rows of a deletion name: the user logged on, or the computer's.
    DeletedRows::Editor historyEditor() const;
    // The welcome story of a database that holds no story yet (the last step of every opening).
    void addWelcomeStory();

    // What the parts share; made first and gone last.
    NewsDBContext m_context;
    ConnectionHealth m_health{m_context};
    LastItemsFiled m_itemsFiled{m_context};
    ItemLocks m_locks{m_context};
    StoryWriter m_writer{m_context};
    CategoryTrees m_trees{m_context};
    NewsDBSchema m_schema{m_context};
    StoryReader m_reader{m_context};
    BulletinStore m_bulletins{m_context};
    FeedSubscriptions m_feeds{m_context};
    MediaChanges m_mediaChanges{m_context};
    DatabaseOpener m_opener{m_context};
    SendToLocations m_sendTo{m_context};

    // Audio and housekeeping. The playout media database's connection, nothing while none is
    // connected; the end of a housekeeping run (cHouseKeeping).
    platform::DbConnection *playoutConnection() const;
    void endHouseKeeping(bool completed, const QString &why);
    // The housekeeping run under way (its work is cHouseKeeping's).
    std::shared_ptr<cHouseKeeping> m_houseKeepingRun;
};
