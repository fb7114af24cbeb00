// Saving a story: its Stories row, destinations, audio links, edit history and the last-filed time in one
// transaction, then (on request) the linked playout media items, and the StorySaved event once all of it
// is stored. A story read earlier is written only over its row as it was read: a row that another desk or
// program saved since is left alone and the save refused, so no edit is overwritten unseen.

#include "newsdb/StoryWriter.h"
#include "newsdb/NewsDBContext.h"
#include "newsdb/cNewsDB.h"
#include "newsdb/StoryRows.h"

#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/TextFunctions.h"
#include "common/TimeFunctions.h"
#include "common/HtmlToText.h"
#include "common/ScopedCursor.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"
#include "newsmodel/cStoryDestination.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"
#include "platform/sql/DbRowWriter.h"

#include <QCursor>
#include <QGuiApplication>

#include <optional>

namespace {

// Why a save that waited for the rows another session held was refused.
QString busyStoryText(qint32 reference)
{
    const QString what = reference > 0 ? "Story " + QString::number(reference) : QStringLiteral("The new story");
    return what + " could not be saved: another program of the newsroom held the rows it needs and did not let "
                  "them go within " + QString::number(platform::DbDialect::busyTimeoutMs / 1000)
           + " seconds. Nothing was saved; this copy is kept as it is: save it again in a moment.";
}

} // namespace

namespace StoryRows {

// The defined size of the Stories Title column.
constexpr int kTitleSize = 254;

// A local date as the UTC value a column stores; Null for no date.
QVariant storedDate(const QDateTime &date)
{
    return GeneralFunctions::IsDateUnset(date) ? QVariant() : QVariant(TimeFunctions::LocalToUtc(date));
}

// A valid date later than the zero date. No two clocks on earth are two days apart, so a later day on the
// date's own clock answers without the local time conversions of a comparison.
bool isAfterZeroDate(const QDateTime &date)
{
    if (!date.isValid())
        return false;
    static const QDate laterDay = QDate(1899, 12, 30).addDays(2);
    return date.date() > laterDay || date > TimeFunctions::ZeroDate();
}

// The first character below 32 of text that is not one of allowed, as "[Code &HH]"; "" when none.
QString firstInvalidCode(const QString &text, const QString &allowed = {})
{
    for (const QChar c : text)
        if (c.unicode() < 32 && !allowed.contains(c))
            return QStringLiteral("[Code &") + GeneralFunctions::HexText(c.unicode(), 2) + QLatin1Char(']');
    return {};
}

// The columns of the story's Stories row, in the order they are set.
void setStoryColumns(platform::DbRowWriter &row, const cNewsStory &story)
{
    WriteDebugLog(QStringLiteral("Setting Title"), dbmNormal);
    row.setValue(QStringLiteral("Title"), story.Title().left(kTitleSize));
    row.setValue(QStringLiteral("TitleSoundEx"), QString());
    WriteDebugLog(QStringLiteral("Setting Category"), dbmNormal);
    row.setValue(QStringLiteral("Category"), story.Category());
    row.setValue(QStringLiteral("Type"), qint32(story.StoryType()));
    row.setValue(QStringLiteral("Priority"), story.Priority());
    row.setValue(QStringLiteral("OutCue"), story.OutCue());
    row.setValue(QStringLiteral("Cut"), story.Cut());
    row.setValue(QStringLiteral("OriginalAudioFile"), story.OriginalAudioFile());
    row.setValue(QStringLiteral("Created"), storedDate(story.Created()));
    row.setValue(QStringLiteral("LastModified"), storedDate(story.LastModified()));
    row.setValue(QStringLiteral("StartDate"), storedDate(story.StartDate()));
    row.setValue(QStringLiteral("EndDate"), storedDate(story.EndDate()));
    row.setValue(QStringLiteral("KillDate"), storedDate(story.KillDate()));
    row.setValue(QStringLiteral("ExternalReference"), story.ExternalReference());
    row.setValue(QStringLiteral("GUID"), story.GUID());
    row.setValue(QStringLiteral("SourceReference"), story.SourceReference());
    row.setValue(QStringLiteral("Author"), story.Author());
    row.setValue(QStringLiteral("ApprovedBy"), story.ApprovedBy());
    row.setValue(QStringLiteral("Used"), story.Used());
    row.setValue(QStringLiteral("Hyperlink"), story.Hyperlink());
    WriteDebugLog(QStringLiteral("Setting Body"), dbmNormal);
    row.setValue(QStringLiteral("Body"), TextFunctions::ConvertText(story.Body(), true, true));
    row.setValue(QStringLiteral("BodySoundEx"), QString());
    WriteDebugLog(QStringLiteral("Setting Short Body"), dbmNormal);
    row.setValue(QStringLiteral("BodyShort"), TextFunctions::ConvertText(story.BodyShort(), true, true));
    row.setValue(QStringLiteral("DABBody"), story.DABBody());
    WriteDebugLog(QStringLiteral("Setting Web Title"), dbmNormal);
    row.setValue(QStringLiteral("WebTitle"), story.WebTitle());
    row.setValue(QStringLiteral("WebTitleSoundEx"), QString());
    WriteDebugLog(QStringLiteral("Setting Web SubTitle"), dbmNormal);
    row.setValue(QStringLiteral("WebSubTitle"), story.WebSubTitle());
    row.setValue(QStringLiteral("WebSubTitleSoundEx"), QString());
    WriteDebugLog(QStringLiteral("Setting Web Body"), dbmNormal);
    row.setValue(QStringLiteral("WebBody"), TextFunctions::ConvertText(story.WebBody(), true, true));
    row.setValue(QStringLiteral("WebBodySoundEx"), QString());
    WriteDebugLog(QStringLiteral("Setting Web Body Short"), dbmNormal);
    row.setValue(QStringLiteral("WebBodyShort"), TextFunctions::ConvertText(story.WebBodyShort(), true, true));
    row.setValue(QStringLiteral("WebBodyShortSoundEx"), QString());
    WriteDebugLog(QStringLiteral("Setting Flags"), dbmNormal);
    row.setValue(QStringLiteral("Flags"), story.flags());
    row.setValue(QStringLiteral("HasHighlightWords"), story.HasHighlightWords());
    WriteDebugLog(QStringLiteral("Setting Notes"), dbmNormal);
    row.setValue(QStringLiteral("Notes"), TextFunctions::ConvertText(story.Notes(), true, true));
    row.setValue(QStringLiteral("NotesSoundEx"), QString());
}

// One row per destination of the story and no other; each written whether or not it was there. A new row
// of the story has no destination rows yet to remove.
RowUpdate updateStoryRow(platform::DbConnection &connection, platform::DbRowWriter &row, qint32 reference,
                         qint32 flags, const QDateTime &readStamp)
{
    row.setValue(QStringLiteral("Reference"), reference);
    // The lock bit is changed only by SetStoryLock: the row keeps it (and LockedBy) as stored, whatever
    // this copy read, so no save takes another desk's lock off or puts an old one back.
    const QString flagsColumn = connection.dialect().quoteIdentifier(QStringLiteral("Flags"));
    row.setUpdateExpression(QStringLiteral("Flags"),
                            "? + (COALESCE(" + flagsColumn + ", 0) & " + QString::number(sfLocked) + ")",
                            {flags & ~qint32(sfLocked)});
    const QVariant stamp = storedDate(readStamp);
    const QString stampColumn = connection.dialect().quoteIdentifier(QStringLiteral("LastModified"));
    const auto changed = stamp.isNull() ? row.update({QStringLiteral("Reference")}, stampColumn + " IS NULL")
                                        : row.update({QStringLiteral("Reference")}, stampColumn + " = ?", {stamp});
    if (!changed)
        return RowUpdate::Failed;
    if (*changed > 0)
        return RowUpdate::Written;
    // No row as this copy read it: either the row has gone, or someone saved it since.
    auto rs = connection.query(QStringLiteral("SELECT [Reference] FROM [Stories] WHERE [Reference]=?"), {reference});
    if (!rs)
        return RowUpdate::Failed;
    if (rs->eof())
        return RowUpdate::Gone;
    connection.setError(platform::DbError::RowChanged,
                        QStringLiteral("Story ") + QString::number(reference)
                            + QStringLiteral(" was changed by someone else after this copy of it was read, so nothing "
                                             "was saved. Read the story again to see their changes; this copy is kept "
                                             "as it is."));
    return RowUpdate::Changed;
}

bool writeDestinations(platform::DbConnection &connection, qint32 reference,
                       const QList<std::shared_ptr<cStoryDestination>> &destinations, bool newStory)
{
    QString deletion = QStringLiteral("DELETE FROM [StoryDestinations] WHERE [StoryReference]=?");
    QVariantList kept{reference};
    for (const auto &destination : destinations) {
        platform::DbRowWriter row(connection, QStringLiteral("StoryDestinations"));
        row.setValue(QStringLiteral("StoryReference"), reference);
        row.setValue(QStringLiteral("DestinationItemNumber"), destination->DestinationItemNumber());
        const QDateTime sent = destination->DateSent();
        const bool wasSent = isAfterZeroDate(sent);
        row.setValue(QStringLiteral("DateSent"), wasSent ? QVariant(TimeFunctions::LocalToUtc(sent)) : QVariant());
        row.setValue(QStringLiteral("Status"), destination->Status());
        if (!row.upsert({QStringLiteral("StoryReference"), QStringLiteral("DestinationItemNumber")}))
            return false;
        deletion += QStringLiteral(" AND [DestinationItemNumber]<>?");
        kept.append(destination->DestinationItemNumber());
    }
    return newStory || connection.execute(deletion, kept).has_value();
}

// The story's link rows in step with its audio list: a row keeps its Position when only its media id
// changes, rows past the list go, and entries past the rows get new rows after the last one kept. A new
// row of the story has no link rows yet to read.
bool writeAudioLinks(platform::DbConnection &connection, qint32 reference, const QStringList &mediaIds, bool newStory)
{
    if (mediaIds.isEmpty())
        return newStory
            || connection.execute(QStringLiteral("DELETE FROM [StoriesAudio] WHERE [StoryReference]=?"), {reference})
                   .has_value();
    std::vector<std::pair<qint32, QString>> rows;   // position, media id
    if (!newStory) {
        auto rs = connection.query(QStringLiteral("SELECT StoryReference,HDReference,Position FROM StoriesAudio "
                                                  "WHERE StoryReference=? ORDER BY Position"),
                                   {reference});
        if (!rs)
            return false;
        for (; !rs->eof(); rs->moveNext())
            rows.emplace_back(rs->value(QStringLiteral("Position")).toInt(),
                              rs->value(QStringLiteral("HDReference")).toString());
        rs->close();
    }

    qint32 lastPosition = 0;
    for (int i = 1; i <= mediaIds.size(); ++i) {
        const QString &mediaId = mediaIds.at(i - 1);
        if (i <= int(rows.size())) {
            const auto &[position, stored] = rows.at(i - 1);
            if (stored != mediaId
                && !connection.execute(QStringLiteral("UPDATE [StoriesAudio] SET [HDReference]=? "
                                                      "WHERE [StoryReference]=? AND [Position]=?"),
                                       {mediaId, reference, position}))
                return false;
            lastPosition = position;
            continue;
        }
        // The list position, unless a kept row already stands there (rows removed elsewhere leave gaps).
        const qint32 position = std::max<qint32>(i, lastPosition + 1);
        if (!connection.execute(QStringLiteral("INSERT INTO [StoriesAudio] ([StoryReference],[HDReference],[Position]) "
                                               "VALUES (?,?,?)"),
                                {reference, mediaId, position}))
            return false;
        lastPosition = position;
    }
    for (size_t i = size_t(mediaIds.size()); i < rows.size(); ++i)
        if (!connection.execute(QStringLiteral("DELETE FROM [StoriesAudio] WHERE [StoryReference]=? AND [Position]=?"),
                                {reference, rows.at(i).first}))
            return false;
    return true;
}

// The story's title and plain text onto each linked media item that may be changed and is usable.
void updateMediaItems(cNewsDB &db, const cNewsStory &story, const QStringList &mediaIds, const QString &plainBody)
{
    PlaySysAudio *audio = db.PlayoutSysAudio();
    if (!audio)
        return;
    for (const QString &mediaId : mediaIds) {
        const qint32 number = mediaId.toInt();
        if (!db.CanAutoAlterAudio(number))
            continue;
        const auto item = audio->GetMediaItem(mediaId, PlaySysAudio::lkSave, false);
        if (!item || item->AudioLength() < 0)
            continue;
        item->SetTitle(story.Title());
        for (int index = 1; index <= 3; ++index) {
            item->SetExtraNumber(index, 0);
            item->SetExtraText(index, QString());
            item->SetExtraNote(index, QString());
        }
        item->SetItemType(nitAudio);
        item->SetText(plainBody);
        audio->SaveMediaItem(number, *item, PlaySysAudio::lkSave, PlaySysAudio::aoSilent);
    }
}

} // namespace StoryRows

using namespace StoryRows;

StoryWriter::StoryWriter(NewsDBContext &context)
    : m_context(context)
{
}

StoryWriter::~StoryWriter()
{
    EndSavesApart();
}

struct StoryWriter::Prepared
{
    bool wasEdited = false;
    // The stamp the story was read with finds its row as it was read; a save that fails gives it back,
    // so that a later try is still measured against the same row.
    QDateTime readStamp;
    QDateTime now;
    // The body's plain text, made once: the empty-body check reads it, the control check where a scan
    // of the body cannot tell that it holds no control character, and the linked media items.
    QString plainBody;
    QStringList mediaIds;
    QList<std::shared_ptr<cStoryDestination>> destinations;
};

StoryOutcome StoryWriter::SaveStory(cNewsStory *clsStory, bool updateMediaItems, const QString &captureNote)
{
    const bool reportToUser = m_context.applicationType == natEdit;
    WriteDebugLog(clsStory ? QStringLiteral("Start cNewsDB:SaveStory : ") + QString::number(clsStory->Reference())
                                 + QStringLiteral(" Story:") + LoggedItemText(clsStory->Title())
                           : QStringLiteral("Start cNewsDB:SaveStory : No Story Object"),
                  dbmMax, qnIndent);
    if (auto refusal = refusalBeforeWriting(clsStory, reportToUser))
        return *refusal;
    const Prepared prepared = prepareStory(*clsStory);
    const ScopedCursor waitCursor(Qt::WaitCursor);
    qint32 reference = clsStory->Reference();
    Failure failure;
    if (!writeRows(*clsStory, prepared, captureNote, reference, failure))
        return refusedWriting(*clsStory, prepared, failure, reportToUser);
    followStoredRow(*clsStory, prepared, reference, updateMediaItems);
    WriteDebugLog(QStringLiteral("Finish cNewsDB:SaveStory"), dbmMax, qnOutdent);
    return StoryOutcome::stored();
}

std::optional<StoryOutcome> StoryWriter::refusalBeforeWriting(cNewsStory *clsStory, bool reportToUser)
{
    if (!m_context.databaseInfo || m_context.databaseInfo->DatabaseName().isEmpty()) {
        WriteDebugLog(QStringLiteral("No Database File so exiting"), dbmMax, qnOutdent);
        if (reportToUser)
            ShowErrorMessage(QStringLiteral("saving a story because no Story Database has been opened")
                                 + (m_context.databaseInfo ? QStringLiteral(" (#2)") : QString()),
                             QString(), false);
        return StoryOutcome::refusedByDatabase(QStringLiteral("No News Database is open"),
                                               platform::DbError::ObjectClosed);
    }
    if (!clsStory) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:SaveStory - No Story Object supplied"), dbmMax, qnOutdent);
        if (reportToUser)
            ShowErrorMessage(QStringLiteral("saving a story because no Story was supplied to save"), QString(), false);
        return StoryOutcome::refusedByDatabase(QStringLiteral("No Story was supplied to save"),
                                               platform::DbError::InvalidArgument);
    }
    if (!clsStory->FullStory()) {
        WriteDebugLog(QStringLiteral("Not full story so can't save"), dbmMax, qnOutdent);
        if (reportToUser)
            ShowErrorMessage(QStringLiteral("saving a story because the supplied Story was not a 'Full' story"),
                             QString(), false);
        return StoryOutcome::refusedByDatabase(QStringLiteral("The supplied Story was not a 'Full' story"),
                                               platform::DbError::InvalidArgument);
    }

    // On SQLite one writer commits at a time: while a large story saved apart holds the write lock, a new
    // story would wait here, on the program's thread, for that commit. It is refused as busy instead, and
    // its source keeps it and tries again, as after any refusal, or at once when told StoriesTakenAgain.
    if (clsStory->Reference() <= 0 && *m_saveApartWriting) {
        m_refusedWhileSavingApart = true;
        WriteDebugLog(QStringLiteral("Exit cNewsDB:SaveStory - ") + cNewsDB::kBusySavingApart, dbmMax, qnOutdent);
        return StoryOutcome::refusedByDatabase(cNewsDB::kBusySavingApart, platform::DbError::Unspecified);
    }

    // A group whose transaction ended (a lost connection) stores nothing more: a story committed on its
    // own there would be taken for one of the group, which was not.
    if (m_storyGroup && !joinStoryGroup()) {
        const platform::DbError error = m_context.connection ? m_context.connection->lastError() : platform::DbError{};
        const bool told = !error.description.isEmpty();
        const QString description = told ? error.description : QStringLiteral("The transaction of the group of stories ended");
        WriteDebugLog(QStringLiteral("Exit cNewsDB:SaveStory - ") + description, dbmMax, qnOutdent);
        return StoryOutcome::refusedByDatabase(description, told ? error.number : platform::DbError::Unspecified);
    }
    return std::nullopt;
}

StoryWriter::Prepared StoryWriter::prepareStory(cNewsStory &story)
{
    Prepared prepared;
    prepared.wasEdited = story.Edited();
    prepared.readStamp = story.LastModified();
    prepared.now = QDateTime::currentDateTime();
    story.SetLastModified(prepared.now);
    story.SetCorruptedReason(QString());
    const QDateTime created = story.Created();
    if (!isAfterZeroDate(created))
        story.SetCreated(prepared.now);

    QString reason;
    if (!TextFunctions::TrimSpaces(story.Title()).isEmpty()) {
        const QString code = firstInvalidCode(story.Title());
        if (!code.isEmpty())
            reason += QStringLiteral("Invalid characters in title ") + code + QStringLiteral(", ");
    } else {
        reason += QStringLiteral("No story title, ");
        story.SetTitle(QStringLiteral("Untitled Story"));
    }
    if (TextFunctions::TrimSpaces(story.GUID()).isEmpty())
        story.SetGUID(GeneralFunctions::NewGuidText(true));
    if (!m_context.settings->HighlightWords().isEmpty()) {
        WriteDebugLog(QStringLiteral("Checking for Highlight words"), dbmNormal);
        QString marked = story.Body();
        story.SetHasHighlightWords(m_context.settings->MarkHighlightWords(marked));
    }
    WriteDebugLog(QStringLiteral("Checking for Empty Story"), dbmNormal);
    WriteDebugLog(QStringLiteral("Creating new HTML Document Object"), dbmNormal);
    const QString body = story.Body();
    prepared.plainBody = HtmlToPlainText(body);
    // Blank as its text is, from the same reading: markup that hides what looks like text counts.
    if (TextFunctions::TrimSpaces(prepared.plainBody).isEmpty()) {
        reason += QStringLiteral("No story body, ");
        WriteDebugLog(QStringLiteral("Story body text is empty"), dbmNormal);
    }
    WriteDebugLog(QStringLiteral("Checking for invalid characters"), dbmNormal);
    const QString allowed = QStringLiteral("\r\n");
    if (const QString code = PlainTextMayHoldControls(body) ? firstInvalidCode(prepared.plainBody, allowed) : QString();
        !code.isEmpty()) {
        reason += QStringLiteral("Invalid character in story body ") + code + QStringLiteral(", ");
        WriteDebugLog(QStringLiteral("Invalid character detected ") + code + QStringLiteral(", "), dbmNormal);
    }
    if (reason.endsWith(QStringLiteral(", ")))
        reason.chop(2);
    story.SetCorruptedReason(reason);

    for (int i = 1; i <= story.HDItems()->Count(); ++i) {
        const auto item = story.HDItems()->Item(i).MediaItem;
        prepared.mediaIds.append(item ? item->MediaId() : QString());
    }
    for (qint16 i = 1; i <= story.NumberDestinations(); ++i)
        prepared.destinations.append(story.Destination(i));
    return prepared;
}

bool StoryWriter::writeRows(const cNewsStory &story, const Prepared &prepared, const QString &captureNote,
                            qint32 &reference, Failure &failure)
{
    WriteDebugLog(QStringLiteral("Opening Stories table in database"), dbmNormal);
    platform::DbConnection *connection = m_context.connection.get();
    return connection && connection->runAtomically([&] {
        bool written = false;
        if (reference > 0) {
            platform::DbRowWriter row(*connection, QStringLiteral("Stories"));
            setStoryColumns(row, story);
            WriteDebugLog(QStringLiteral("Saving Story in database (Recordset.Update)"), dbmNormal);
            switch (updateStoryRow(*connection, row, reference, story.flags(), prepared.readStamp)) {
            case RowUpdate::Written:
                written = true;
                break;
            case RowUpdate::Gone:
                break;
            case RowUpdate::Changed:
                failure.log = QStringLiteral("Story changed since it was read - ");
                failure.action = QStringLiteral("saving the story '") + story.Title() + QLatin1Char('\'');
                return false;
            case RowUpdate::Failed:
                failure.log = QStringLiteral("Couldn't save story - ");
                return false;
            }
        }
        // A story without a row (new, or its row has gone) gets a new row and with it a new Reference.
        const bool newRow = !written;
        if (newRow) {
            WriteDebugLog(QStringLiteral("Create new Story record"), dbmNormal);
            platform::DbRowWriter row(*connection, QStringLiteral("Stories"));
            setStoryColumns(row, story);
            WriteDebugLog(QStringLiteral("Saving Story in database (Recordset.Update)"), dbmNormal);
            const auto identity = row.insert();
            if (!identity || *identity <= 0) {
                failure.log = QStringLiteral("Failed - ");
                failure.action = QStringLiteral("creating a new blank record in the News Database");
                return false;
            }
            reference = qint32(*identity);
        }
        if (!writeDestinations(*connection, reference, prepared.destinations, newRow)) {
            failure.log = QStringLiteral("Couldn't save the story's destinations - ");
            return false;
        }
        if (!writeAudioLinks(*connection, reference, prepared.mediaIds, newRow)) {
            failure.log = QStringLiteral("Couldn't save the story's audio links - ");
            return false;
        }
        WriteDebugLog(QStringLiteral("Adding to Edit History"), dbmNormal);
        if (!m_context.db.AddToEditHistory(nitStory, reference, prepared.now, QString(), QStringLiteral("Story Saved"))) {
            failure.log = QStringLiteral("Couldn't add the story's edit history - ");
            return false;
        }
        // Its own savepoint: a refused note rolls back alone and the story is filed all the same.
        if (!captureNote.isEmpty()) {
            connection->runAtomically([&] {
                return m_context.db.AddToEditHistory(nitStory, reference, QDateTime::currentDateTime(), QString(),
                                                     captureNote);
            });
        }
        // Last, in the story's own transaction: one commit a story, and never a "last filed" time without
        // it. Every save of every program would meet this one row, so it is passed over (and written a
        // moment later) while another save holds it, rather than waited for.
        WriteDebugLog(QStringLiteral("Setting LastStoryFiled"), dbmNormal);
        if (!m_context.ItemsFiled().Note(nitStory, prepared.now)) {
            failure.log = QStringLiteral("Couldn't record the last story filed - ");
            return false;
        }
        return true;
    });
}

StoryOutcome StoryWriter::refusedWriting(cNewsStory &story, const Prepared &prepared, const Failure &failure,
                                         bool reportToUser)
{
    story.SetLastModified(prepared.readStamp);
    m_context.ItemsFiled().Forget(nitStory);
    const platform::DbConnection *connection = m_context.connection.get();
    const platform::DbError error = connection ? connection->lastError() : platform::DbError{};
    const bool busy = connection && error.number == platform::DbError::Busy;
    const QString description = !connection ? QStringLiteral("No open news database")
                                : busy      ? busyStoryText(story.Reference())
                                            : error.description;
    WriteDebugLog((failure.log.isEmpty() ? QStringLiteral("Couldn't open Story Records - ") : failure.log) + description
                      + (busy ? " (" + error.description + ")" : QString()),
                  dbmMax, qnOutdent);
    // A refused copy is news to whoever runs the program (a capture program's later save of a story
    // that a desk edited meanwhile, say): the database's own log tells of it.
    if (connection && error.number == platform::DbError::RowChanged)
        m_context.db.AppendToLog(QStringLiteral("Not saved, changed by someone else since it was read: Story ")
                                 + QString::number(story.Reference()) + QStringLiteral(" ") + story.Title());
    if (busy)
        m_context.db.AppendToLog(QStringLiteral("Not saved, held by another program: Story ")
                                 + QString::number(story.Reference()) + QStringLiteral(" ") + story.Title());
    if (reportToUser && !failure.action.isEmpty())
        ShowErrorMessage(failure.action, description, false);
    if (!connection)
        return StoryOutcome::refusedByDatabase(QStringLiteral("No News Database is open"),
                                               platform::DbError::ObjectClosed);
    return StoryOutcome::refusedByDatabase(
        description.isEmpty() ? QStringLiteral("The News Database did not take the story") : description,
        error.number);
}

void StoryWriter::followStoredRow(cNewsStory &story, const Prepared &prepared, qint32 reference, bool updateMediaItems)
{
    if (reference != story.Reference()) {
        // A new number empties the story's lists; its destinations are the ones just stored with it.
        story.SetReference(reference);
        for (const auto &destination : prepared.destinations)
            story.AddDestination(destination);
    }
    if (updateMediaItems && !prepared.mediaIds.isEmpty())
        StoryRows::updateMediaItems(m_context.db, story, prepared.mediaIds, prepared.plainBody);
    story.SetEdited(false);
    // Others learn of the story once it is committed: in a group, at the group's commit.
    auto announce = [this, reference, clsStory = &story, wasEdited = prepared.wasEdited] {
        if (m_context.currentUser) {
            WriteDebugLog(QStringLiteral("Adding Story to User Read list"), dbmNormal);
            m_context.currentUser->MarkStoryRead(reference);
        }
        WriteDebugLog(QStringLiteral("Raising StorySaved Event"), dbmNormal);
        emit m_context.db.StorySaved(reference, clsStory, wasEdited);
    };
    WhenStoryGroupCommitted(std::move(announce));
}

bool StoryWriter::BeginStoryGroup()
{
    if (m_storyGroup || !m_context.connection || !m_context.connection->isOpen() || m_context.connection->inTransaction())
        return false;
    // Its transaction begins at its first story's save, so that nothing is held before there is one.
    m_storyGroup.emplace();
    return true;
}

bool StoryWriter::joinStoryGroup()
{
    if (!m_context.connection)
        return false;
    if (m_storyGroup->begun)
        return m_context.connection->inTransaction();
    if (m_context.connection->inTransaction() || !m_context.connection->beginTransaction())
        return false;
    m_storyGroup->begun = true;
    return true;
}

void StoryWriter::WhenStoryGroupCommitted(std::function<void()> then)
{
    if (m_storyGroup)
        m_storyGroup->committed.push_back(std::move(then));
    else
        then();
}

bool StoryWriter::EndStoryGroup()
{
    if (!m_storyGroup)
        return false;
    const StoryGroup group = std::move(*m_storyGroup);
    const std::vector<std::function<void()>> &announcements = group.committed;
    m_storyGroup.reset();
    if (group.begun && (!m_context.connection || !m_context.connection->inTransaction() || !m_context.connection->commitTransaction())) {
        // The last-filed time written in the group went with it.
        m_context.ItemsFiled().Forget(nitStory);
        WriteDebugLog(QStringLiteral("A group of stories was not committed - ")
                          + (m_context.connection ? m_context.connection->lastError().description : QString()),
                      dbmMax);
        return false;
    }
    for (const auto &announce : announcements)
        announce();
    return true;
}
