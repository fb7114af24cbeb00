// Making new stories and reading stored ones, in full or for display, and the story list's recordsets.

#include "newsdb/cNewsDB.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"
#include "newsmodel/cStoryDestination.h"
#include "platform/category/CategoryItem.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/sql/DbConnection.h"

namespace {

// The story list's grid: eleven columns of Stories and the story's audio references in position order,
// joined by commas (Null for a story without audio). The dialect turns the list into its own aggregation.
const QString kDisplayStatement = QStringLiteral(
    "SELECT [Reference],[Category],[Priority],[HasHighlightWords],[Flags],[Title],[Author],[ApprovedBy],"
    "[Used],[Created],[LastModified],STUFF(    (      SELECT CAST(',' as varchar(max)) + A.HDReference"
    "      FROM StoriesAudio A      WHERE a.StoryReference = Stories.Reference      ORDER BY A.Position"
    "      FOR XML PATH('')    ), 1, 1, '') AS HDReferences FROM Stories");

const QString kStoriesDisplayAction = QStringLiteral("reading the Stories for Display from the database");

// A whole number of a field, when the row has the field and its value is one.
std::optional<qint64> wholeNumber(const platform::DbRecordset &rs, const QString &name)
{
    if (!rs.hasField(name))
        return std::nullopt;
    const QVariant value = rs.value(name);
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// A text field; Null reads as "", a field the row does not have as nothing.
std::optional<QString> textField(const platform::DbRecordset &rs, const QString &name)
{
    if (!rs.hasField(name))
        return std::nullopt;
    return rs.value(name).toString();
}

// A stored UTC date as local time; nothing when the field is missing, Null or the zero date.
std::optional<QDateTime> localDate(const platform::DbRecordset &rs, const QString &name)
{
    if (!rs.hasField(name))
        return std::nullopt;
    const QDateTime date = rs.value(name).toDateTime();
    if (GeneralFunctions::IsDateUnset(date))
        return std::nullopt;
    return TimeFunctions::UtcToLocal(date);
}

} // namespace

bool cNewsDB::storyDatabaseOpen() const
{
    return m_context.databaseInfo && !m_context.databaseInfo->DatabaseName().isEmpty() && m_context.connection && m_context.connection->isOpen();
}

QString cNewsDB::storyFilesFolder() const
{
    return m_context.databaseInfo ? m_context.databaseInfo->DatabaseLocation() + QStringLiteral("/StoryFiles") : QString();
}

std::shared_ptr<cNewsStory> cNewsDB::GetNewStory()
{
    auto story = std::make_shared<cNewsStory>();
    story->SetStoryType(stStory);
    story->SetCategory(dscLocal);
    if (m_context.currentUser) {
        story->SetAuthor(m_context.currentUser->LoginName());
        if (!m_context.currentUser->FullName().isEmpty())
            story->SetAuthor(m_context.currentUser->FullName());
        const qint16 category = m_context.currentUser->Preferences().DefaultStoryCategory();
        if (category != -1)
            story->SetCategory(category);
    }
    story->SetReadWordsPerMinute(float(m_context.settings->ReadWordsPerMinute()));
    story->SetFullStory(true);
    story->SetGUID(GeneralFunctions::NewGuidText(true));
    story->SetAttachmentFolder(storyFilesFolder());
    return story;
}

void cNewsDB::AddDefaultDestinationsToStory(cNewsStory *story)
{
    AddDefaultDestinationsFromItem(story, m_trees.Destinations().get());
}

void cNewsDB::AddDefaultDestinationsFromItem(cNewsStory *story, const platform::CategoryItem *Item)
{
    if (!story || !Item)
        return;
    // The root is tested like any node; its number 0 is never a destination.
    if (Item->UserLong() != 0)
        story->AddDestinationByNumber(Item->ItemNumber());
    for (int child = 1; child <= Item->ChildCount(); ++child)
        AddDefaultDestinationsFromItem(story, Item->Child(child));
}

bool cNewsDB::ReadStoryAttachments(cNewsStory *clsStory)
{
    if (!m_context.connection || !m_context.connection->isOpen() || !clsStory || clsStory->Reference() <= 0)
        return false;
    auto rs = m_context.connection->query(
        QStringLiteral("SELECT [ImageFilename] FROM [StoryAttachments] WHERE [StoryReference] = ? ORDER BY [Position]"),
        {clsStory->Reference()});
    if (!rs)
        return false;
    for (; !rs->eof(); rs->moveNext())
        clsStory->AddAttachmentName(rs->value(0).toString());
    return true;
}

bool cNewsDB::ReadStoryDestinations(cNewsStory *clsStory)
{
    if (!m_context.connection || !m_context.connection->isOpen() || !clsStory || clsStory->Reference() <= 0)
        return false;
    auto rs = m_context.connection->query(QStringLiteral("SELECT * FROM [StoryDestinations] WHERE [StoryReference] = ? "
                                                 "ORDER BY [DestinationItemNumber]"),
                                  {clsStory->Reference()});
    if (!rs)
        return false;
    for (; !rs->eof(); rs->moveNext()) {
        auto destination = std::make_shared<cStoryDestination>();
        const QVariant sent = rs->value(QStringLiteral("DateSent"));
        if (!sent.isNull())
            destination->SetDateSent(TimeFunctions::UtcToLocal(sent.toDateTime()));
        if (const auto number = wholeNumber(*rs, QStringLiteral("DestinationItemNumber")))
            destination->SetDestinationItemNumber(qint16(*number));
        if (const auto status = wholeNumber(*rs, QStringLiteral("Status")))
            destination->SetStatus(qint32(*status));
        clsStory->AddDestination(destination);
    }
    return true;
}

void cNewsDB::readStoryAudio(cNewsStory &story)
{
    auto rs = m_context.connection->query(
        QStringLiteral("SELECT HDReference FROM StoriesAudio WHERE StoryReference=? ORDER BY Position"),
        {story.Reference()});
    if (!rs)
        return;
    for (; !rs->eof(); rs->moveNext()) {
        const QString mediaId = rs->value(0).toString();
        std::shared_ptr<PlayoutMediaItem> item;
        if (m_context.playoutAudio)
            item = m_context.playoutAudio->GetMediaItem(mediaId, PlaySysAudio::lkRead, false);
        // A link whose item the playout system cannot give now keeps an item holding only its id, so that
        // saving the story again does not drop the link.
        if (!item && !mediaId.isEmpty()) {
            item = std::make_shared<PlayoutMediaItem>();
            item->SetMediaId(mediaId);
        }
        story.HDItems()->Add(item, 1, 0, QString(), 0, true, false);
    }
}

std::shared_ptr<cNewsStory> cNewsDB::ReadStoryFromRecordset(platform::DbRecordset &rs, bool FullStory)
{
    if (!rs.isOpen() || rs.eof())
        return nullptr;
    std::shared_ptr<cNewsStory> story = GetNewStory();

    // First: the child reads use it, and setting it empties the attachment and destination lists.
    if (rs.hasField(QStringLiteral("Reference")))
        story->SetReference(qint32(wholeNumber(rs, QStringLiteral("Reference")).value_or(0)));

    if (FullStory) {
        if (const auto guid = textField(rs, QStringLiteral("GUID")))
            story->SetGUID(*guid);
        if (rs.hasField(QStringLiteral("SourceReference")))
            story->SetSourceReference(qint32(wholeNumber(rs, QStringLiteral("SourceReference")).value_or(0)));
        ReadStoryAttachments(story.get());
        ReadStoryDestinations(story.get());
    }

    if (const auto category = wholeNumber(rs, QStringLiteral("Category")))
        story->SetCategory(qint16(*category));
    if (const auto type = wholeNumber(rs, QStringLiteral("Type")))
        story->SetStoryType(enStoryType(*type));
    if (const auto priority = wholeNumber(rs, QStringLiteral("Priority")))
        story->SetPriority(qint16(*priority));
    if (wholeNumber(rs, QStringLiteral("HasHighlightWords")).value_or(0) != 0)
        story->SetHasHighlightWords(true);
    if (rs.hasField(QStringLiteral("Flags")))
        story->SetFlags(qint32(wholeNumber(rs, QStringLiteral("Flags")).value_or(0)));
    if (const auto title = textField(rs, QStringLiteral("Title")))
        story->SetTitle(*title);
    if (const auto outCue = textField(rs, QStringLiteral("OutCue")))
        story->SetOutCue(*outCue);
    if (const auto cut = textField(rs, QStringLiteral("Cut")))
        story->SetCut(*cut);

    if (FullStory) {
        readStoryAudio(*story);
        if (auto body = textField(rs, QStringLiteral("Body"))) {
            if (m_context.settings->MarkHighlightWords(*body))
                story->SetHasHighlightWords(true);
            story->SetBody(*body);
        }
        const std::pair<const char *, void (cNewsStory::*)(const QString &)> texts[] = {
            {"Hyperlink", &cNewsStory::SetHyperlink},
            {"OriginalAudioFile", &cNewsStory::SetOriginalAudioFile},
            {"Author", &cNewsStory::SetAuthor},
            {"ApprovedBy", &cNewsStory::SetApprovedBy},
            {"Used", &cNewsStory::SetUsed},
            {"BodyShort", &cNewsStory::SetBodyShort},
            {"WebTitle", &cNewsStory::SetWebTitle},
            {"WebSubTitle", &cNewsStory::SetWebSubTitle},
            {"WebBody", &cNewsStory::SetWebBody},
            {"WebBodyShort", &cNewsStory::SetWebBodyShort},
            {"DABBody", &cNewsStory::SetDABBody},
            {"ExternalReference", &cNewsStory::SetExternalReference},
            {"Notes", &cNewsStory::SetNotes},
        };
        for (const auto &[column, setter] : texts)
            if (const auto text = textField(rs, QString::fromLatin1(column)))
                (story.get()->*setter)(*text);
        story->SetFullStory(true);
        if (const auto date = localDate(rs, QStringLiteral("StartDate")))
            story->SetStartDate(*date);
        if (const auto date = localDate(rs, QStringLiteral("EndDate")))
            story->SetEndDate(*date);
        if (const auto date = localDate(rs, QStringLiteral("KillDate")))
            story->SetKillDate(*date);
    }
    if (const auto date = localDate(rs, QStringLiteral("Created")))
        story->SetCreated(*date);
    if (const auto date = localDate(rs, QStringLiteral("LastModified")))
        story->SetLastModified(*date);

    if (!FullStory)
        story->SetFullStory(false);
    story->SetEdited(false);
    return story;
}

std::shared_ptr<cNewsStory> cNewsDB::GetStory(qint32 Reference)
{
    if (!storyDatabaseOpen() || Reference <= 0)
        return nullptr;
    auto rs = m_context.connection->query(QStringLiteral("SELECT * FROM [Stories] WHERE [Reference]=?"), {Reference});
    if (!rs || rs->eof())
        return nullptr;
    return ReadStoryFromRecordset(*rs, true);
}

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
    if (!sqlOrder.isEmpty())
        statement += QStringLiteral(" ORDER BY ") + sqlOrder;
    return DisplayListStatement{m_context.connection->connectText(), statement, Parameters, kStoriesDisplayAction};
}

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
    if (const auto statement = StoriesDisplayStatement(sqlWhere, sqlOrder, OuterSQLWhere, Parameters))
        rs = m_context.connection->query(statement->sql, statement->values);
    if (!rs)
        return failDisplayList(QStringLiteral("GetStoriesDisplayRS"), kStoriesDisplayAction, m_context.connection.get(),
                               QStringLiteral("No open news database"));
    WriteDebugLog(QStringLiteral("Finish cNewsDB:GetStoriesDisplayRS"), dbmMax, qnOutdent);
    return rs;
}

void cNewsDB::ReportDisplayListFailure(const DisplayListStatement &statement, const platform::DbError &error) const
{
    ReportDbError(statement.action, error, m_context.silentMode);
}

std::nullopt_t cNewsDB::failDisplayList(const QString &reader, const QString &action,
                                        const platform::DbConnection *connection, const QString &notOpen) const
{
    if (connection && connection->isOpen()) {
        ReportDbError(action, *connection, m_context.silentMode);
    } else {
        SetLastError(qint32(platform::DbError::ObjectClosed), notOpen);
        ShowErrorMessage(action, notOpen, m_context.silentMode);
    }
    WriteDebugLog("Exit cNewsDB:" + reader + " - failed to get Recordset", dbmMax, qnOutdent);
    return std::nullopt;
}

std::optional<platform::DbRecordset> cNewsDB::GetStoryDisplayRS(qint32 Reference)
{
    if (!storyDatabaseOpen() || Reference <= 0)
        return std::nullopt;
    auto rs = m_context.connection->query(kDisplayStatement + QStringLiteral(" WHERE [Reference]=?"), {Reference});
    if (!rs || rs->eof())
        return std::nullopt;
    return rs;
}

std::shared_ptr<cNewsStory> cNewsDB::GetStoryDisplay(qint32 Reference)
{
    auto rs = GetStoryDisplayRS(Reference);
    if (!rs)
        return nullptr;
    return ReadStoryFromRecordset(*rs, false);
}

std::vector<std::shared_ptr<cNewsStory>> cNewsDB::GetStories(const QString &sqlQuery, bool FullInfo,
                                                             const QVariantList &Parameters)
{
    std::vector<std::shared_ptr<cNewsStory>> stories;
    if (!storyDatabaseOpen() || sqlQuery.isEmpty())
        return stories;
    auto rs = m_context.connection->query(sqlQuery, Parameters);
    if (!rs)
        return stories;
    for (; !rs->eof(); rs->moveNext())
        if (auto story = ReadStoryFromRecordset(*rs, FullInfo))
            stories.push_back(std::move(story));
    return stories;
}

qint32 cNewsDB::filedStoryReference(const QString &externalReference)
{
    if (externalReference.isEmpty())
        return 0;
    if (!m_context.connection || !m_context.connection->isOpen())
        return -1;
    auto rs = m_context.connection->query(QStringLiteral("SELECT MIN([Reference]) FROM [Stories] WHERE [ExternalReference]=?"),
                                  {externalReference});
    if (!rs)
        return -1;
    return rs->eof() ? 0 : rs->value(0).toInt();
}
