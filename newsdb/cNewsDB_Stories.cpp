// Making new stories, the story list's recordsets and finding a filed story (reading stored ones is StoryReader's).

#include "newsdb/cNewsDB.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/sql/DbConnection.h"

namespace {

// The story list's grid: eleven columns of Stories and the story's audio references in position order,
// joined by commas (Null for a story without audio). The dialect turns the list into its own aggregation.
const QString kDisplayStatement = QStringLiteral(
    "SELECT [Reference],[Category],[Priority],[HasHighlightWords],[Flags],[Title],[Author],[ApprovedBy],"
    "[Used],[Created],[LastModified],STUFF(    (      SELECT CAST(',' as varchar(max)) + A.HDReference"
    "      FROM StoriesAudio A      WHERE a.StoryReference = Stories.Reference      ORDER BY A.Position"
    "      FOR XML PATH('')    ), 1, 1, '') AS HDReferences FROM Stories");

// Shared by the statement builder and the direct reader, so a failed list carries the same action
// text whichever way it was run.
const QString kStoriesDisplayAction = QStringLiteral("reading the Stories for Display from the database");

} // namespace

// Builds a story in memory only; nothing is written until it is saved. m_context.settings must be
// set, as the reading speed is taken from it, while a missing current user is allowed and leaves
// the story without an author from here.
std::shared_ptr<cNewsStory> cNewsDB::GetNewStory()
{
    auto story = std::make_shared<cNewsStory>();
    story->SetStoryType(stStory);
    story->SetCategory(dscLocal);
    if (m_context.currentUser) {
        story->SetAuthor(m_context.currentUser->LoginName());
        // The login name set above is the fallback; a full name replaces it only when there is
        // one.
        if (!m_context.currentUser->FullName().isEmpty())
            story->SetAuthor(m_context.currentUser->FullName());
        // -1 stands for no preference and keeps dscLocal (100) from above.
        const qint16 category = m_context.currentUser->Preferences().DefaultStoryCategory();
        if (category != -1)
            story->SetCategory(category);
    }
    story->SetReadWordsPerMinute(float(m_context.settings->ReadWordsPerMinute()));
    story->SetFullStory(true);
    story->SetGUID(GeneralFunctions::NewGuidText(true));
    story->SetAttachmentFolder(m_context.StoryFilesFolder());
    return story;
}

// Builds the list's SQL without running it. With "[Category]=?" inside, "HDReferences IS NOT NULL"
// outside and "[Created]" as order, the result is SELECT * FROM (SELECT ... FROM Stories WHERE
// [Category]=?) AS RES WHERE HDReferences IS NOT NULL ORDER BY [Created]. The conditions are
// joined in as raw SQL, so values belong in Parameters, in the order of their placeholders: inner
// condition first, then outer, then sort order.
std::optional<cNewsDB::DisplayListStatement> cNewsDB::StoriesDisplayStatement(const QString &sqlWhere,
                                                                              const QString &sqlOrder,
                                                                              const QString &OuterSQLWhere,
                                                                              const QVariantList &Parameters) const
{
    if (!m_context.connection || !m_context.connection->isOpen())
        return std::nullopt;
    QString statement = kDisplayStatement;
    if (!sqlWhere.isEmpty())
        statement += QStringLiteral(" WHERE ") + sqlWhere;
    // A condition on the computed HDReferences can only stand outside: the inner one cannot name it.
    if (!OuterSQLWhere.isEmpty())
        statement = QStringLiteral("SELECT * FROM (") + statement + QStringLiteral(") AS RES WHERE ") + OuterSQLWhere;
    // Added after the wrapping, as SQL Server refuses a plain ORDER BY inside a derived table.
    // With an outer condition the sort can therefore name only columns that the grid selects.
    if (!sqlOrder.isEmpty())
        statement += QStringLiteral(" ORDER BY ") + sqlOrder;
    return DisplayListStatement{m_context.connection->connectText(), statement, Parameters, kStoriesDisplayAction};
}

// For conditions without placeholders, since no values are passed on.
std::optional<platform::DbRecordset> cNewsDB::GetStoriesDisplayRS(const QString &sqlWhere, const QString &sqlOrder,
                                                                  const QString &OuterSQLWhere)
{
    return GetStoriesDisplayRS(sqlWhere, sqlOrder, OuterSQLWhere, {});
}

std::optional<platform::DbRecordset> cNewsDB::GetStoriesDisplayRS(const QString &sqlWhere, const QString &sqlOrder,
                                                                  const QString &OuterSQLWhere,
                                                                  const QVariantList &Parameters)
{
    WriteDebugLog(QStringLiteral("Start cNewsDB:GetStoriesDisplayRS"), dbmMax, qnIndent);
    std::optional<platform::DbRecordset> rs;
    // rs stays empty both when no statement could be built and when the query failed;
    // failDisplayList tells the two apart by the state of the connection.
    if (const auto statement = StoriesDisplayStatement(sqlWhere, sqlOrder, OuterSQLWhere, Parameters))
        rs = m_context.connection->query(statement->sql, statement->values);
    if (!rs)
        return failDisplayList(QStringLiteral("GetStoriesDisplayRS"), kStoriesDisplayAction, m_context.connection.get(),
                               QStringLiteral("No open news database"));
    WriteDebugLog(QStringLiteral("Finish cNewsDB:GetStoriesDisplayRS"), dbmMax, qnOutdent);
    return rs;
}

// Takes the error as an argument instead of reading it from m_context.connection, so a statement
// that was run on another connection can be reported too.
void cNewsDB::ReportDisplayListFailure(const DisplayListStatement &statement, const platform::DbError &error) const
{
    ReportDbError(statement.action, error, m_context.silentMode);
}

// Reports why a list could not be read and closes the log indent that the reader opened, so a
// reader must not outdent again after calling it. The std::nullopt result lets the reader return
// the call directly.
std::nullopt_t cNewsDB::failDisplayList(const QString &reader, const QString &action,
                                        const platform::DbConnection *connection, const QString &notOpen) const
{
    // An open connection means that the query itself failed and the connection holds the error.
    // Otherwise no query ran, and the error is made up here from ObjectClosed and the notOpen
    // text.
    if (connection && connection->isOpen()) {
        ReportDbError(action, *connection, m_context.silentMode);
    } else {
        SetLastError(qint32(platform::DbError::ObjectClosed), notOpen);
        ShowErrorMessage(action, notOpen, m_context.silentMode);
    }
    WriteDebugLog("Exit cNewsDB:" + reader + " - failed to get Recordset", dbmMax, qnOutdent);
    return std::nullopt;
}

// Gives one story with the same columns as the list, to refresh a single row. A missing story and
// a failed query both come back as nothing, without a message.
std::optional<platform::DbRecordset> cNewsDB::GetStoryDisplayRS(qint32 Reference)
{
    if (!m_context.StoryDatabaseOpen() || Reference <= 0)
        return std::nullopt;
    auto rs = m_context.connection->query(kDisplayStatement + QStringLiteral(" WHERE [Reference]=?"), {Reference});
    if (!rs || rs->eof())
        return std::nullopt;
    return rs;
}

// Answers in three ways: a positive number is the filed story, 0 means not filed, and -1 means
// that it could not be found out. A caller must keep -1 apart from 0, or a failed query would look
// like a story still to be filed.
qint32 cNewsDB::filedStoryReference(const QString &externalReference)
{
    if (externalReference.isEmpty())
        return 0;
    if (!m_context.connection || !m_context.connection->isOpen())
        return -1;
    // MIN settles duplicates on the lowest number: stories 12 and 40 with the same external
    // reference give 12. Without a match it still yields one row, holding Null, which toInt()
    // below turns into 0.
    auto rs = m_context.connection->query(QStringLiteral("SELECT MIN([Reference]) FROM [Stories] WHERE [ExternalReference]=?"),
                                  {externalReference});
    if (!rs)
        return -1;
    return rs->eof() ? 0 : rs->value(0).toInt();
}
