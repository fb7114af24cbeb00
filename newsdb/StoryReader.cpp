// Reading stored stories, in full or for display, with their attachments, destinations and audio links.
#include "newsdb/StoryReader.h"
#include "newsdb/NewsDBContext.h"
#include "newsdb/cNewsDB.h"

#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"
#include "newsmodel/cStoryDestination.h"
#include "platform/category/CategoryItem.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/sql/DbConnection.h"

namespace {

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

// Adds the node when its UserLong is not 0, then its children, depth first.
void addDefaultDestinationsFromItem(cNewsStory *story, const platform::CategoryItem *Item)
{
    if (!story || !Item)
        return;
    // The root is tested like any node; its number 0 is never a destination.
    if (Item->UserLong() != 0)
        story->AddDestinationByNumber(Item->ItemNumber());
    for (int child = 1; child <= Item->ChildCount(); ++child)
        addDefaultDestinationsFromItem(story, Item->Child(child));
}

} // namespace

StoryReader::StoryReader(NewsDBContext &context)
    : m_context(context)
{
}

void StoryReader::AddDefaultDestinationsToStory(cNewsStory *story)
{
    addDefaultDestinationsFromItem(story, m_context.db.Destinations().get());
}

bool StoryReader::ReadStoryAttachments(cNewsStory *clsStory)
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

bool StoryReader::ReadStoryDestinations(cNewsStory *clsStory)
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

void StoryReader::readStoryAudio(cNewsStory &story)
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

std::shared_ptr<cNewsStory> StoryReader::ReadStoryFromRecordset(platform::DbRecordset &rs, bool FullStory)
{
    if (!rs.isOpen() || rs.eof())
        return nullptr;
    std::shared_ptr<cNewsStory> story = m_context.db.GetNewStory();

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

std::shared_ptr<cNewsStory> StoryReader::GetStory(qint32 Reference)
{
    if (!m_context.StoryDatabaseOpen() || Reference <= 0)
        return nullptr;
    auto rs = m_context.connection->query(QStringLiteral("SELECT * FROM [Stories] WHERE [Reference]=?"), {Reference});
    if (!rs || rs->eof())
        return nullptr;
    return ReadStoryFromRecordset(*rs, true);
}

std::shared_ptr<cNewsStory> StoryReader::GetStoryDisplay(qint32 Reference)
{
    auto rs = m_context.db.GetStoryDisplayRS(Reference);
    if (!rs)
        return nullptr;
    return ReadStoryFromRecordset(*rs, false);
}

std::vector<std::shared_ptr<cNewsStory>> StoryReader::GetStories(const QString &sqlQuery, bool FullInfo,
                                                             const QVariantList &Parameters)
{
    std::vector<std::shared_ptr<cNewsStory>> stories;
    if (!m_context.StoryDatabaseOpen() || sqlQuery.isEmpty())
        return stories;
    auto rs = m_context.connection->query(sqlQuery, Parameters);
    if (!rs)
        return stories;
    for (; !rs->eof(); rs->moveNext())
        if (auto story = ReadStoryFromRecordset(*rs, FullInfo))
            stories.push_back(std::move(story));
    return stories;
}
