// The news database's tables and their validation. Validation only adds: a missing table, column or
// index is made; nothing is dropped, renamed or retyped, so a column that an older database holds and
// these definitions do not list stays as it is.
#include "newsdb/NewsDBSchema.h"
#include "newsdb/NewsDBContext.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/DebugLog.h"
#include "common/TableDef.h"
#include "platform/sql/AdoType.h"
#include "platform/sql/DbConnection.h"

#include <QStringList>

#include <functional>
#include <initializer_list>
#include <utility>

using namespace platform::ado;

namespace {

// A column of a layout; adDBTimeStamp stands for "date", which a file database gets as adDate.
struct Column
{
    // Converted with fromLatin1 in newDefinition, so names must stay within Latin-1.
    const char *name;
    int type;
    // The number of characters for adVarWChar. The layouts give 0 for integers, singles, dates and
    // long text, whose length is not chosen here.
    int size;
    // Handed on negated: true here reaches AddFieldToTableDef as false.
    bool required;
};

// Names the definition, adds its columns and sets the flags every table has: the first index is the
// primary key and unique.
TableDef newDefinition(const QString &tableName, std::initializer_list<Column> columns, bool isFileDatabase,
                       bool identity)
{
    TableDef definition;
    definition.TableName = tableName;
    // Columns are added in list order and AutoIncrementFirst speaks of the first one, so a column
    // that the database numbers must head its list.
    for (const Column &column : columns) {
        // Stories' Created, for example, is adDBTimeStamp in the layout: it becomes adDate with
        // isFileDatabase true and stays adDBTimeStamp on a server. Other types, such as adInteger,
        // pass through unchanged in both cases.
        const int type = column.type == adDBTimeStamp && isFileDatabase ? adDate : column.type;
        AddFieldToTableDef(definition, QString::fromLatin1(column.name), type, column.size, !column.required);
    }
    // False for tables whose first column takes its value from the writer, such as StoriesAudio,
    // where it is the number of a story that already has one.
    definition.AutoIncrementFirst = identity;
    // These two flags act on whichever index is added first, so each Validate method adds $Main
    // before its other indexes. Another index put ahead of it would become the primary key. This
    // is also why $Main is added without asking for unique.
    definition.FirstIndexPrimary = true;
    definition.FirstIndexUnique = true;
    return definition;
}

// The index name is the table name plus the suffix: Stories and $GUID give Stories$GUID. The
// prefix lets two tables share a suffix, as BulletinItems and EditHistory do with $RefType. The
// order of fields matters, since an index on several columns helps a search only from its leading
// column onwards.
void addIndex(TableDef &definition, const QString &suffix, const QStringList &fields, bool unique = false)
{
    AddIndexToTableDefEx(definition, definition.TableName + suffix, unique, fields);
}

// One of the server's own index statements: the beginning as it stands, the key columns with their
// directions, the included columns and the options. The dialect makes a plain index of it.
QString serverIndexStatement(const QString &beginning, std::initializer_list<std::pair<const char *, const char *>> keys,
                             std::initializer_list<const char *> included)
{
    // Directions are written out for each key, so the order of the pairs in the call is the sort
    // order of the index.
    QStringList keyList;
    for (const auto &[name, direction] : keys)
        keyList.append("[" + QString::fromLatin1(name) + "] " + QString::fromLatin1(direction));
    QStringList includedList;
    for (const char *name : included)
        includedList.append("[" + QString::fromLatin1(name) + "]");
    // For Audio the text becomes CREATE NONCLUSTERED INDEX Audio$AudioListDisplay ON [Audio]
    // ([Created] DESC,[Category] ASC) INCLUDE ([Reference],[HDReference],[LastModified],[Title])
    // and then the options. At least one included column must be passed, because SQL Server does
    // not accept an empty INCLUDE list.
    return beginning + "(" + keyList.join(',') + ") INCLUDE (" + includedList.join(',')
           + ") WITH (SORT_IN_TEMPDB = OFF, DROP_EXISTING = OFF, ONLINE = OFF) ON [PRIMARY]";
}

} // namespace

NewsDBSchema::NewsDBSchema(NewsDBContext &context)
    : m_context(context)
{
}

qint32 NewsDBSchema::ValidateDatabaseTables(bool isFileDatabase)
{
    // Borrowed from the context's shared_ptr, which must keep the connection for the whole run. It
    // may be null: the steps then pass null on to the table functions, and only the forgetSchema
    // call below is guarded.
    platform::DbConnection *connection = m_context.connection.get();
    WriteDebugLog(QStringLiteral("Start cNewsDB:ValidateDatabaseTables"), dbmMax, qnIndent);
    using Step = std::function<qint32()>;
    // Listing a step runs nothing yet; the loop below calls them in this order. The lambdas
    // capture the locals by reference, which holds because they are used only inside this method.
    // A Validate method takes effect only when it is listed here, so a new table needs both the
    // method and an entry.
    const std::initializer_list<Step> steps = {
        [&] { return CreateSettingsTableADO(connection); },
        [&] { return ValidateCategoryTable(connection, isFileDatabase, QStringLiteral("StoryCategories")); },
        [&] { return ValidateCategoryTable(connection, isFileDatabase, QStringLiteral("StoryPriorities")); },
        [&] { return ValidateCategoryTable(connection, isFileDatabase, QStringLiteral("AudioCategories")); },
        [&] { return ValidateStoriesTable(connection, isFileDatabase); },
        [&] { return ValidateAudioTable(connection, isFileDatabase); },
        [&] { return ValidateStoriesAudioTable(connection, isFileDatabase); },
        [&] { return ValidateCategoryTable(connection, isFileDatabase, QStringLiteral("BulletinCategories")); },
        [&] { return ValidateBulletinsTable(connection, isFileDatabase); },
        [&] { return ValidateBulletinItemsTable(connection, isFileDatabase); },
        [&] { return ValidateEditHistoryTable(connection, isFileDatabase); },
        [&] { return ValidateCategoryTable(connection, isFileDatabase, QStringLiteral("Destinations")); },
        [&] { return ValidateSourcesTable(connection, isFileDatabase); },
        [&] { return ValidateStoryDestinationsTable(connection, isFileDatabase); },
        [&] { return ValidateSendToTable(connection, isFileDatabase); },
        [&] { return ValidateTwitterRSSFeedsTable(connection, isFileDatabase); },
        [&] { return ValidateStoryAttachmentsTable(connection, isFileDatabase); },
    };
    qint32 code = 0;
    // The first code other than 0 ends the run. If Audio, the sixth step, fails, the five before
    // it have been validated, while StoriesAudio and everything after it are not touched.
    for (const Step &step : steps) {
        code = step();
        // Leaves the loop rather than the method, so that the cached schema is still forgotten
        // after a partial run and the log's indent is closed by the one outdent below.
        if (code != 0)
            break;
    }
    // Tables and columns may have been added: identity columns are looked up again.
    if (connection)
        connection->forgetSchema();
    WriteDebugLog("Finish cNewsDB:ValidateDatabaseTables " + QString::number(code), dbmMax, qnOutdent);
    return code;
}

// One layout serves five tables: StoryCategories, StoryPriorities, AudioCategories,
// BulletinCategories and Destinations. A column added here therefore appears in all five. The
// table name also prefixes the indexes, so Destinations gets Destinations$Main.
qint32 NewsDBSchema::ValidateCategoryTable(platform::DbConnection *connection, bool isFileDatabase,
                                           const QString &tableName)
{
    // The last argument is false, so the database does not number these rows: whoever inserts one
    // must supply an ItemNumber that is new in that table. The same number may occur in another of
    // the five tables, as each has its own key.
    TableDef definition = newDefinition(tableName,
                                        {
                                            {"ItemNumber", adInteger, 0, true},
                                            {"ParentItemNumber", adInteger, 0, false},
                                            {"SortKey", adInteger, 0, false},
                                            {"Description", adVarWChar, 254, false},
                                            {"BackColour", adInteger, 0, false},
                                            {"ForeColour", adInteger, 0, false},
                                            {"EndHours", adInteger, 0, false},
                                            {"KillHours", adInteger, 0, false},
                                            {"UserLong", adInteger, 0, false},
                                            {"IconReference", adVarWChar, 254, false},
                                        },
                                        isFileDatabase, false);
    addIndex(definition, QStringLiteral("$Main"), {QStringLiteral("ItemNumber")});
    // Keeps the children of one parent together and in number order: items 8 and 5 under parent 3
    // are held as (3,5) and (3,8). A search for the parent alone can use it, because that column
    // leads.
    addIndex(definition, QStringLiteral("$ParentItemNumber"), {QStringLiteral("ParentItemNumber"), QStringLiteral("ItemNumber")});
    return CreateTableADO(connection, definition);
}

// Only Reference and GUID are required. Everything else may be NULL in a stored row, so code that
// reads stories has to cope with a missing category, title or date.
qint32 NewsDBSchema::ValidateStoriesTable(platform::DbConnection *connection, bool isFileDatabase)
{
    // GUID has room for 36 characters, which is 32 hexadecimal digits and 4 hyphens. The form with
    // braces takes 38 and does not fit. Bodies and notes are adLongVarWChar, with no length set
    // here, while titles and names stop at 254 characters.
    TableDef definition = newDefinition(QStringLiteral("Stories"),
                                        {
                                            {"Reference", adInteger, 0, true},
                                            {"GUID", adVarWChar, 36, true},
                                            {"SourceReference", adInteger, 0, false},
                                            {"Created", adDBTimeStamp, 0, false},
                                            {"Category", adSmallInt, 0, false},
                                            {"Type", adSmallInt, 0, false},
                                            {"Priority", adSmallInt, 0, false},
                                            {"HasHighlightWords", adSmallInt, 0, false},
                                            {"Flags", adSmallInt, 0, false},
                                            {"Title", adVarWChar, 254, false},
                                            {"TitleSoundEx", adVarWChar, 254, false},
                                            {"Author", adVarWChar, 254, false},
                                            {"ApprovedBy", adVarWChar, 254, false},
                                            {"Used", adVarWChar, 254, false},
                                            {"Hyperlink", adLongVarWChar, 0, false},
                                            {"Body", adLongVarWChar, 0, false},
                                            {"BodySoundEx", adLongVarWChar, 0, false},
                                            {"BodyShort", adLongVarWChar, 0, false},
                                            {"BodyShortSoundEx", adLongVarWChar, 0, false},
                                            {"WebTitle", adVarWChar, 254, false},
                                            {"WebTitleSoundEx", adVarWChar, 254, false},
                                            {"WebSubTitle", adVarWChar, 254, false},
                                            {"WebSubTitleSoundEx", adVarWChar, 254, false},
                                            {"WebBody", adLongVarWChar, 0, false},
                                            {"WebBodySoundEx", adLongVarWChar, 0, false},
                                            {"WebBodyShort", adLongVarWChar, 0, false},
                                            {"WebBodyShortSoundEx", adLongVarWChar, 0, false},
                                            {"DABBody", adLongVarWChar, 0, false},
                                            {"OutCue", adVarWChar, 254, false},
                                            {"Cut", adVarWChar, 254, false},
                                            {"OriginalAudioFile", adVarWChar, 254, false},
                                            {"ExternalReference", adVarWChar, 254, false},
                                            {"Notes", adLongVarWChar, 0, false},
                                            {"NotesSoundEx", adLongVarWChar, 0, false},
                                            {"LastModified", adDBTimeStamp, 0, false},
                                            {"StartDate", adDBTimeStamp, 0, false},
                                            {"EndDate", adDBTimeStamp, 0, false},
                                            {"KillDate", adDBTimeStamp, 0, false},
                                            {"LockedBy", adVarWChar, 254, false},
                                            {"LockSession", adVarWChar, 254, false},
                                        },
                                        isFileDatabase, true);
    // Reference is the first column and identity is true, so the database gives each new story its
    // number and a writer reads it back after the insert.
    addIndex(definition, QStringLiteral("$Main"), {QStringLiteral("Reference")});
    // Neither this index nor the one on GUID is unique, so the database accepts two stories with
    // the same value, and code that needs a single match must deal with duplicates itself. At 254
    // wide characters the key takes up to 508 bytes, within the 900 bytes that SQL Server allows
    // for index keys of any kind. The long text columns could not be key columns there at all.
    addIndex(definition, QStringLiteral("$ExternalReference"), {QStringLiteral("ExternalReference")});
    addIndex(definition, QStringLiteral("$GUID"), {QStringLiteral("GUID")});
    addIndex(definition, QStringLiteral("$Created"), {QStringLiteral("Created")});
    addIndex(definition, QStringLiteral("$LastModified"), {QStringLiteral("LastModified")});
    addIndex(definition, QStringLiteral("$CategoryStories"), {QStringLiteral("Category")});
    addIndex(definition, QStringLiteral("$PriorityStories"), {QStringLiteral("Priority")});
    // Housekeeping's expiry and archiving of a category read only what they find.
    addIndex(definition, QStringLiteral("$CategoryCreated"), {QStringLiteral("Category"), QStringLiteral("Created")});
    // With Category leading, one category forms a single run of entries, and a date range picks a
    // stretch of that run. A NULL KillDate satisfies no less-than or greater-than test in SQL, so
    // a story without one is not found by such a range. The same holds for EndDate in the next
    // index.
    addIndex(definition, QStringLiteral("$CategoryKillDate"), {QStringLiteral("Category"), QStringLiteral("KillDate")});
    addIndex(definition, QStringLiteral("$CategoryEndDate"), {QStringLiteral("Category"), QStringLiteral("EndDate")});
    // The included columns are stored in the index beside its keys, so a list that needs just
    // these fields can be answered without reading the story rows and their long bodies. A query
    // that asks for one more column loses that benefit until the column is included here too.
    if (!isFileDatabase)
        AddSQLToTableDef(definition,
                         serverIndexStatement(QStringLiteral("CREATE NONCLUSTERED INDEX Stories$StoryListDisplay ON [Stories] "),
                                              {{"Created", "ASC"}, {"Reference", "ASC"}, {"Category", "ASC"}},
                                              {"Priority", "HasHighlightWords", "Flags", "Title", "LastModified"}));
    return CreateTableADO(connection, definition);
}

// Only Reference is required, so even HDReference, by which StoriesAudio names a piece of audio,
// may be NULL here.
qint32 NewsDBSchema::ValidateAudioTable(platform::DbConnection *connection, bool isFileDatabase)
{
    TableDef definition = newDefinition(QStringLiteral("Audio"),
                                        {
                                            {"Reference", adInteger, 0, true},
                                            {"HDReference", adVarWChar, 254, false},
                                            {"Created", adDBTimeStamp, 0, false},
                                            {"LastModified", adDBTimeStamp, 0, false},
                                            {"Category", adSmallInt, 0, false},
                                            {"Title", adVarWChar, 254, false},
                                            {"TitleSoundEx", adVarWChar, 254, false},
                                            {"OutCue", adVarWChar, 254, false},
                                            {"Author", adVarWChar, 254, false},
                                            {"AudioDuration", adSingle, 0, false},
                                        },
                                        isFileDatabase, true);
    addIndex(definition, QStringLiteral("$Main"), {QStringLiteral("Reference")});
    // The one index in these definitions that asks for unique itself: two audio rows cannot share
    // an HDReference, and an insert that repeats one fails. SQL Server treats NULLs as equal in a
    // plain unique index, so there at most one row could go without a value.
    addIndex(definition, QStringLiteral("$HDReference"), {QStringLiteral("HDReference")}, true);
    // Created descends here, unlike in the story list index, so the entries run from the newest
    // audio to the oldest. Category comes second and orders only the rows with the same Created
    // value.
    if (!isFileDatabase)
        AddSQLToTableDef(definition,
                         serverIndexStatement(QStringLiteral("CREATE NONCLUSTERED INDEX Audio$AudioListDisplay ON [Audio] "),
                                              {{"Created", "DESC"}, {"Category", "ASC"}},
                                              {"Reference", "HDReference", "LastModified", "Title"}));
    return CreateTableADO(connection, definition);
}

// Links stories to audio, one row for each position in a story. All three columns are required, so
// a link cannot be stored half filled.
qint32 NewsDBSchema::ValidateStoriesAudioTable(platform::DbConnection *connection, bool isFileDatabase)
{
    // Not an identity table: StoryReference comes from Stories, and a number made up by the
    // database would point at the wrong story.
    TableDef definition = newDefinition(QStringLiteral("StoriesAudio"),
                                        {
                                            {"StoryReference", adInteger, 0, true},
                                            {"Position", adSmallInt, 0, true},
                                            {"HDReference", adVarWChar, 254, true},
                                        },
                                        isFileDatabase, false);
    // The pair is the primary key, so story 12 can hold positions 1 and 2 but not position 1
    // twice. The same audio may still appear at both. Code that renumbers rows one at a time must
    // avoid passing through a duplicate: moving 1 to 2 while 2 is still taken fails.
    addIndex(definition, QStringLiteral("$Main"), {QStringLiteral("StoryReference"), QStringLiteral("Position")});
    // Serves the opposite direction, from a piece of audio to the stories that use it. It is not
    // unique, because several stories may share one HDReference. StoryReference is in the key as
    // well, so the answer can come from the index alone.
    addIndex(definition, QStringLiteral("$HDStories"), {QStringLiteral("HDReference"), QStringLiteral("StoryReference")});
    return CreateTableADO(connection, definition);
}

// BulletinTime and MaxRecordingLength are adSingle, not dates, so the switch to adDate in a file
// database leaves them alone. It applies only to Created and LastModified.
qint32 NewsDBSchema::ValidateBulletinsTable(platform::DbConnection *connection, bool isFileDatabase)
{
    TableDef definition = newDefinition(QStringLiteral("Bulletins"),
                                        {
                                            {"Reference", adInteger, 0, true},
                                            {"Category", adSmallInt, 0, false},
                                            {"Title", adVarWChar, 254, false},
                                            {"BulletinType", adInteger, 0, false},
                                            {"BulletinTime", adSingle, 0, false},
                                            {"RecordHDReference", adVarWChar, 254, false},
                                            {"MaxRecordingLength", adSingle, 0, false},
                                            {"PostRecordingTasks", adLongVarWChar, 0, false},
                                            {"Created", adDBTimeStamp, 0, false},
                                            {"LastModified", adDBTimeStamp, 0, false},
                                            {"ImportAdverts", adInteger, 0, false},
                                            {"StationDatabase", adVarWChar, 254, false},
                                            {"PadList", adVarWChar, 254, false},
                                            {"PadPauses", adInteger, 0, false},
                                            {"UsedCount", adInteger, 0, false},
                                            {"UsedHistory", adLongVarWChar, 0, false},
                                            {"Locked", adSmallInt, 0, false},
                                            {"LockedBy", adVarWChar, 254, false},
                                            {"LockSession", adVarWChar, 254, false},
                                        },
                                        isFileDatabase, true);
    addIndex(definition, QStringLiteral("$Main"), {QStringLiteral("Reference")});
    // Not unique: two bulletins may carry the same title, and a search by title can give more than
    // one row.
    addIndex(definition, QStringLiteral("$Title"), {QStringLiteral("Title")});
    // Holds the bulletins of one category in the order of their creation, so a search for a
    // category, with or without a range of dates, reads one run of entries.
    addIndex(definition, QStringLiteral("$CategoryCreated"), {QStringLiteral("Category"), QStringLiteral("Created")});
    return CreateTableADO(connection, definition);
}

// The contents of bulletins, one row for each position. The first four columns are required, so a
// row always says which bulletin, where in it, and which item of which type.
qint32 NewsDBSchema::ValidateBulletinItemsTable(platform::DbConnection *connection, bool isFileDatabase)
{
    TableDef definition = newDefinition(QStringLiteral("BulletinItems"),
                                        {
                                            {"BulletinReference", adInteger, 0, true},
                                            {"Position", adInteger, 0, true},
                                            {"ItemReference", adInteger, 0, true},
                                            {"ItemType", adInteger, 0, true},
                                            {"Locked", adSmallInt, 0, false},
                                            {"ReferenceTime", adSingle, 0, false},
                                            {"AudioDuration", adSingle, 0, false},
                                            {"BulletinAmends", adLongVarWChar, 0, false},
                                        },
                                        isFileDatabase, false);
    // Position is unique within a bulletin, not across the table: bulletins 7 and 8 may both have
    // a position 1. As in StoriesAudio, the writer supplies both numbers, and reordering must not
    // place two rows on one position.
    addIndex(definition, QStringLiteral("$Main"), {QStringLiteral("BulletinReference"), QStringLiteral("Position")});
    // Finds the bulletins that hold a given item. A reference alone does not identify the item,
    // because tables such as Stories and Audio number their rows separately and both may have a 5;
    // ItemType tells them apart.
    addIndex(definition, QStringLiteral("$RefType"), {QStringLiteral("ItemReference"), QStringLiteral("ItemType")});
    return CreateTableADO(connection, definition);
}

// The item type and reference are required, while the date, login, computer and notes may be NULL.
// Login and computer are kept as text in the row, so an entry needs no other table to be readable.
qint32 NewsDBSchema::ValidateEditHistoryTable(platform::DbConnection *connection, bool isFileDatabase)
{
    TableDef definition = newDefinition(QStringLiteral("EditHistory"),
                                        {
                                            {"Reference", adInteger, 0, true},
                                            {"ItemType", adInteger, 0, true},
                                            {"ItemReference", adInteger, 0, true},
                                            {"ActionDate", adDBTimeStamp, 0, false},
                                            {"LoginName", adVarWChar, 254, false},
                                            {"ComputerName", adVarWChar, 254, false},
                                            {"Notes", adLongVarWChar, 0, false},
                                        },
                                        isFileDatabase, true);
    addIndex(definition, QStringLiteral("$Main"), {QStringLiteral("Reference")});
    // An item has as many rows as it has entries, so this index is not unique. ItemType leads
    // here, the reverse of the order in BulletinItems: a search must give the type, and may add
    // the reference, to make good use of it.
    addIndex(definition, QStringLiteral("$RefType"), {QStringLiteral("ItemType"), QStringLiteral("ItemReference")});
    return CreateTableADO(connection, definition);
}

// Here ItemNumber is an identity column, unlike the column of that name in the category tables, so
// a new source is inserted without a number and receives one.
qint32 NewsDBSchema::ValidateSourcesTable(platform::DbConnection *connection, bool isFileDatabase)
{
    TableDef definition = newDefinition(QStringLiteral("Sources"),
                                        {
                                            {"ItemNumber", adInteger, 0, true},
                                            {"CaptureNetworkName", adVarWChar, 254, false},
                                            {"ConfigurationFile", adVarWChar, 254, false},
                                            {"Name", adVarWChar, 254, false},
                                            {"LastUsed", adDBTimeStamp, 0, false},
                                        },
                                        isFileDatabase, true);
    addIndex(definition, QStringLiteral("$Main"), {QStringLiteral("ItemNumber")});
    return CreateTableADO(connection, definition);
}

// Records a story's state for each destination. Status is required, so an insert must supply it,
// while DateSent and ConfirmationKey may stay NULL until there is something to record.
qint32 NewsDBSchema::ValidateStoryDestinationsTable(platform::DbConnection *connection, bool isFileDatabase)
{
    TableDef definition = newDefinition(QStringLiteral("StoryDestinations"),
                                        {
                                            {"StoryReference", adInteger, 0, true},
                                            {"DestinationItemNumber", adSmallInt, 0, true},
                                            {"DateSent", adDBTimeStamp, 0, false},
                                            {"ConfirmationKey", adVarWChar, 64, false},
                                            {"Status", adInteger, 0, true},
                                        },
                                        isFileDatabase, false);
    // A story has at most one row for each destination. Sending story 12 to destination 3 again
    // has to update the row (12,3), since a second insert breaks the key.
    addIndex(definition, QStringLiteral("$Main"), {QStringLiteral("StoryReference"), QStringLiteral("DestinationItemNumber")});
    // Leads from a confirmation key back to the story and destination, narrowed by Status if
    // wanted. It is not unique, so one key may stand in several rows.
    addIndex(definition, QStringLiteral("$ConfirmKey"), {QStringLiteral("ConfirmationKey"), QStringLiteral("Status")});
    return CreateTableADO(connection, definition);
}

// The rows that SendToLocations reads and replaces. Description, ItemType and FileType are
// required, so each saved location must have them; the format and file name parts may be NULL.
qint32 NewsDBSchema::ValidateSendToTable(platform::DbConnection *connection, bool isFileDatabase)
{
    TableDef definition = newDefinition(QStringLiteral("SendTo"),
                                        {
                                            {"Reference", adInteger, 0, true},
                                            {"Description", adVarWChar, 254, true},
                                            {"ItemType", adInteger, 0, true},
                                            {"FileType", adInteger, 0, true},
                                            {"FormatString", adVarWChar, 254, false},
                                            {"FilePath", adVarWChar, 254, false},
                                            {"FilenamePrefix", adVarWChar, 254, false},
                                            {"FilenameFormat", adVarWChar, 254, false},
                                            {"FilenameSuffix", adVarWChar, 254, false},
                                        },
                                        isFileDatabase, true);
    // Only Reference is indexed and unique. Two locations may share a description, which is why
    // the lookup by description in SendToLocations orders its matches by Reference.
    addIndex(definition, QStringLiteral("$Main"), {QStringLiteral("Reference")});
    return CreateTableADO(connection, definition);
}

// LastStatusID is text of up to 50 characters, so a status number too large for a 32-bit integer
// is kept whole. As text it sorts by character, with "10" before "9", so it must not be compared
// as if it were a number.
qint32 NewsDBSchema::ValidateTwitterRSSFeedsTable(platform::DbConnection *connection, bool isFileDatabase)
{
    TableDef definition = newDefinition(QStringLiteral("TwitterRSSFeeds"),
                                        {
                                            {"Reference", adInteger, 0, true},
                                            {"FeedType", adInteger, 0, true},
                                            {"Source", adVarWChar, 255, false},
                                            {"Category", adSmallInt, 0, false},
                                            {"Priority", adSmallInt, 0, false},
                                            {"LastStatusID", adVarWChar, 50, false},
                                            {"LastRetrieval", adDBTimeStamp, 0, false},
                                        },
                                        isFileDatabase, true);
    addIndex(definition, QStringLiteral("$Main"), {QStringLiteral("Reference")});
    // Not unique, so the same source may be listed more than once, for example with different
    // categories.
    addIndex(definition, QStringLiteral("$Source"), {QStringLiteral("Source")});
    return CreateTableADO(connection, definition);
}

// Each attachment has its own number from the database. Position is an ordinary column outside the
// primary key, so unlike in StoriesAudio two rows of one story may share a position, and
// reordering row by row meets no key conflict.
qint32 NewsDBSchema::ValidateStoryAttachmentsTable(platform::DbConnection *connection, bool isFileDatabase)
{
    TableDef definition = newDefinition(QStringLiteral("StoryAttachments"),
                                        {
                                            {"Reference", adInteger, 0, true},
                                            {"StoryReference", adInteger, 0, true},
                                            {"Position", adInteger, 0, true},
                                            {"ImageFilename", adVarWChar, 254, false},
                                        },
                                        isFileDatabase, true);
    addIndex(definition, QStringLiteral("$Main"), {QStringLiteral("Reference")});
    // Made for both kinds of database. The server index below starts with the same column but goes
    // further, adding the position and the file name.
    addIndex(definition, QStringLiteral("$StoryReference"), {QStringLiteral("StoryReference")});
    // On a server, the attachments of one story can be read in order of position, with their file
    // names, from this index alone and without a sort.
    if (!isFileDatabase)
        AddSQLToTableDef(definition,
                         serverIndexStatement(QStringLiteral("CREATE NONCLUSTERED INDEX [StoryAttachments$StoryReferencePosition] "
                                                             "ON [dbo].[StoryAttachments] "),
                                              {{"StoryReference", "ASC"}, {"position", "ASC"}}, {"ImageFilename"}));
    return CreateTableADO(connection, definition);
}
