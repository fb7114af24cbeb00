// Saving a new story with a large body apart from the thread that asks: the engine's insert of such a body
// takes seconds, and every source of a capture program waits on that thread. The checks that read this
// object run here; the body's checks and the rows go to a writer connection of its own on a BackgroundJob;
// the story's follow-up comes back here once the rows are committed. The rows are the ones SaveStory
// writes (StoryRows), for a new story or a stored one, in one transaction.

#include "newsdb/StoryWriter.h"
#include "newsdb/NewsDBContext.h"
#include "newsdb/cNewsDB.h"
#include "newsdb/StoryRows.h"

#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/HtmlToText.h"
#include "common/TextFunctions.h"
#include "common/TimeFunctions.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"
#include "newsmodel/cStoryDestination.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/events/BackgroundJob.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbInterrupter.h"
#include "platform/sql/DbRowWriter.h"

using namespace StoryRows;

// What this thread hands the writer; the story is read there and touched here only once it is back.
struct StoryWriter::SaveApart
{
    std::shared_ptr<cNewsStory> story;
    qint32 reference = 0;   // the stored row's, 0 for a new story
    QString connectText;
    QString captureNote;
    QString reason;   // what the checks here found, each part followed by ", "
    QStringList mediaIds;
    QList<std::shared_ptr<cStoryDestination>> destinations;
    QDateTime now;
    QDateTime readStamp;
    bool wasEdited = false;
    bool updateMediaItems = false;
    QString login;
    QString computer;
    std::function<void(StoryOutcome)> done;
};

// What the writer hands back.
struct StoryWriter::SaveApartWritten
{
    bool stored = false;
    qint32 reference = 0;
    QString reason;       // the body's checks, each part followed by ", "
    QString plainBody;    // made only for linked media items
    QString failure;      // the log line of a failure
    platform::DbError error;
};

namespace {

// The body's part of SaveStory's checks: an empty body, a control character in its text.
QString bodyReason(const QString &body, std::optional<QString> &plainBody)
{
    const auto plain = [&]() -> const QString & {
        if (!plainBody)
            plainBody = HtmlToPlainText(body);
        return *plainBody;
    };
    QString reason;
    // Blank as its text is, from the same reading: markup that hides what looks like text counts.
    if (TextFunctions::TrimSpaces(plain()).isEmpty())
        reason += QStringLiteral("No story body, ");
    if (const QString code = PlainTextMayHoldControls(body) ? firstInvalidCode(plain(), QStringLiteral("\r\n")) : QString();
        !code.isEmpty())
        reason += QStringLiteral("Invalid character in story body ") + code + QStringLiteral(", ");
    return reason;
}

} // namespace

bool StoryWriter::SavesApart(const QString &body)
{
    if (body.size() >= cNewsDB::kSaveApartChars)
        return true;
    if (body.size() * cNewsDB::kMarkupCost < cNewsDB::kSaveApartCost)
        return false;
    qsizetype cost = body.size();
    for (const QChar c : body) {
        if (c == u'<' || c == u'&')
            cost += cNewsDB::kMarkupCost - 1;
    }
    return cost >= cNewsDB::kSaveApartCost;
}

bool StoryWriter::SaveStoryApart(const std::shared_ptr<cNewsStory> &story, bool updateMediaItems,
                                 const QString &captureNote, std::function<void(StoryOutcome)> done)
{
    if (!story || !story->FullStory() || !SavesApart(story->Body())
        || !m_context.databaseInfo || m_context.databaseInfo->DatabaseName().isEmpty() || !m_context.connection || !m_context.connection->isOpen())
        return false;
    WriteDebugLog(QStringLiteral("Start cNewsDB:SaveStoryApart : Story:") + LoggedItemText(story->Title()), dbmMax);
    auto save = std::make_shared<SaveApart>();
    save->story = story;
    save->reference = story->Reference();
    save->connectText = m_context.connection->connectText();
    save->captureNote = captureNote;
    save->wasEdited = story->Edited();
    save->readStamp = story->LastModified();
    save->now = QDateTime::currentDateTime();
    save->updateMediaItems = updateMediaItems;
    save->login = m_context.currentUser ? m_context.currentUser->LoginName() : m_context.workstationUserName;
    save->computer = m_context.computerName;
    save->done = std::move(done);

    // As SaveStory prepares the story, before anything is written.
    story->SetLastModified(save->now);
    story->SetCorruptedReason(QString());
    const QDateTime created = story->Created();
    if (!created.isValid() || created <= TimeFunctions::ZeroDate())
        story->SetCreated(save->now);
    if (!TextFunctions::TrimSpaces(story->Title()).isEmpty()) {
        const QString code = firstInvalidCode(story->Title(), QString());
        if (!code.isEmpty())
            save->reason += QStringLiteral("Invalid characters in title ") + code + QStringLiteral(", ");
    } else {
        save->reason += QStringLiteral("No story title, ");
        story->SetTitle(QStringLiteral("Untitled Story"));
    }
    if (TextFunctions::TrimSpaces(story->GUID()).isEmpty())
        story->SetGUID(GeneralFunctions::NewGuidText(true));
    if (!m_context.settings->HighlightWords().isEmpty()) {
        QString marked = story->Body();
        story->SetHasHighlightWords(m_context.settings->MarkHighlightWords(marked));
    }
    for (int i = 1; i <= story->HDItems()->Count(); ++i) {
        const auto item = story->HDItems()->Item(i).MediaItem;
        save->mediaIds.append(item ? item->MediaId() : QString());
    }
    for (qint16 i = 1; i <= story->NumberDestinations(); ++i)
        save->destinations.append(story->Destination(i));

    m_savesApart.push_back(std::move(save));
    startSaveApart();
    return true;
}

bool StoryWriter::SavingApart() const
{
    return !m_savesApart.empty();
}

void StoryWriter::startSaveApart()
{
    if (m_savesApart.empty() || m_saveApartRunning)
        return;
    if (!m_saveApartJob)
        m_saveApartJob = std::make_unique<platform::BackgroundJob>();
    // The last work returns a moment after its hand-back: the next starts once it has.
    if (m_saveApartJob->Running()) {
        QMetaObject::invokeMethod(&m_context.db, [this] { startSaveApart(); }, Qt::QueuedConnection);
        return;
    }
    m_saveApartRunning = true;
    std::shared_ptr<const SaveApart> save = m_savesApart.front();
    // Shared: the work may outlive this object (a close lets it go on to its end).
    m_saveApartJob->Start([this, save, writingFlag = m_saveApartWriting](const platform::BackgroundJob::Worker &worker) {
        SaveApartWritten written;
        const cNewsStory &story = *save->story;
        std::optional<QString> plainBody;
        written.reason = bodyReason(story.Body(), plainBody);
        if (save->updateMediaItems && !save->mediaIds.isEmpty())
            written.plainBody = plainBody ? *plainBody : HtmlToPlainText(story.Body());
        platform::DbConnection connection;
        if (!connection.open(save->connectText)) {
            written.error = connection.lastError();
            written.failure = QStringLiteral("Couldn't open the writer's connection - ");
        } else {
            // A close stops a new story's save: its source still holds it and files it at the next start.
            // A stored story's update (its audio linked) has no such second chance: it goes on to its end.
            const bool stoppable = save->reference <= 0;
            platform::DbInterrupter interrupter(connection);
            const platform::BackgroundJob::OnStop onStop(worker, [&interrupter, stoppable] {
                if (stoppable)
                    interrupter.interrupt();
            });
            const auto stopping = [&worker, stoppable] { return stoppable && worker.Stopping(); };
            // The row's values are made before the transaction: the body's conversion holds no lock.
            platform::DbRowWriter row(connection, QStringLiteral("Stories"));
            setStoryColumns(row, story);
            // While SQLite's write lock is held here, the other saves of this object do not wait for it.
            const bool oneWriter = connection.engine() == platform::DbEngine::SQLite;
            const struct Writing {
                std::atomic<bool> &flag;
                ~Writing() { flag = false; }
            } writing{*writingFlag};
            *writingFlag = oneWriter;
            written.stored = !stopping() && connection.runAtomically([&] {
                // A stored story's row is updated as SaveStory does; one whose row has gone gets a new one.
                bool newRow = save->reference <= 0;
                if (!newRow) {
                    switch (updateStoryRow(connection, row, save->reference, story.flags(), save->readStamp)) {
                    case RowUpdate::Written:
                        written.reference = save->reference;
                        break;
                    case RowUpdate::Gone:
                        newRow = true;
                        break;
                    case RowUpdate::Changed:
                        written.failure = QStringLiteral("Story changed since it was read - ");
                        return false;
                    case RowUpdate::Failed:
                        written.failure = QStringLiteral("Couldn't save story - ");
                        return false;
                    }
                }
                if (newRow) {
                    // The update gave its row the reference: a row gone meanwhile is written anew.
                    platform::DbRowWriter again(connection, QStringLiteral("Stories"));
                    if (save->reference > 0)
                        setStoryColumns(again, story);
                    const auto identity = (save->reference > 0 ? again : row).insert();
                    if (!identity || *identity <= 0) {
                        written.failure = QStringLiteral("Failed - ");
                        return false;
                    }
                    written.reference = qint32(*identity);
                }
                if (!writeDestinations(connection, written.reference, save->destinations, newRow)) {
                    written.failure = QStringLiteral("Couldn't save the story's destinations - ");
                    return false;
                }
                if (!writeAudioLinks(connection, written.reference, save->mediaIds, newRow)) {
                    written.failure = QStringLiteral("Couldn't save the story's audio links - ");
                    return false;
                }
                if (!NewsDBContext::WriteEditHistory(connection, nitStory, written.reference, save->now, save->login, save->computer,
                                      QStringLiteral("Story Saved"))) {
                    written.failure = QStringLiteral("Couldn't add the story's edit history - ");
                    return false;
                }
                if (!save->captureNote.isEmpty()) {
                    connection.runAtomically([&] {
                        return NewsDBContext::WriteEditHistory(connection, nitStory, written.reference, QDateTime::currentDateTime(),
                                                save->login, save->computer, save->captureNote);
                    });
                }
                return !stopping();
            });
            if (!written.stored)
                written.error = connection.lastError();
        }
        worker.Post([this, save, written] { finishSaveApart(save, written); });
    });
}

void StoryWriter::finishSaveApart(std::shared_ptr<const SaveApart> kept, const SaveApartWritten &written)
{
    const SaveApart &save = *kept;
    cNewsStory &story = *save.story;
    QString reason = save.reason + written.reason;
    if (reason.endsWith(QStringLiteral(", ")))
        reason.chop(2);
    story.SetCorruptedReason(reason);
    StoryOutcome outcome = StoryOutcome::stored();
    if (!written.stored) {
        story.SetLastModified(save.readStamp);
        const QString description = written.error.description;
        WriteDebugLog((written.failure.isEmpty() ? QStringLiteral("Couldn't save the story - ") : written.failure)
                          + description,
                      dbmMax);
        if (written.error.number == platform::DbError::RowChanged)
            m_context.db.AppendToLog(QStringLiteral("Not saved, changed by someone else since it was read: Story ")
                        + QString::number(story.Reference()) + QStringLiteral(" ") + story.Title());
        outcome = StoryOutcome::refusedByDatabase(
            description.isEmpty() ? QStringLiteral("The News Database did not take the story") : description,
            written.error.number);
    } else {
        if (written.reference != story.Reference()) {
            // A new number empties the story's lists; its destinations are the ones just stored with it.
            story.SetReference(written.reference);
            for (const auto &destination : save.destinations)
                story.AddDestination(destination);
        }
        if (save.updateMediaItems && !save.mediaIds.isEmpty())
            StoryRows::updateMediaItems(m_context.db, story, save.mediaIds, written.plainBody);
        story.SetEdited(false);
        if (m_context.currentUser)
            m_context.currentUser->MarkStoryRead(written.reference);
        // After the commit rather than inside it: this connection's own unit never holds the row, and a
        // last-filed time never stands without its story.
        if (!m_context.ItemsFiled().Note(nitStory, save.now))
            WriteDebugLog(QStringLiteral("The last story filed could not be recorded"), dbmNormal);
        emit m_context.db.StorySaved(written.reference, &story, save.wasEdited);
        WriteDebugLog(QStringLiteral("Finish cNewsDB:SaveStoryApart : ") + QString::number(written.reference), dbmMax);
    }
    // The work has handed back its last; the next save apart may start.
    m_saveApartRunning = false;
    m_savesApart.pop_front();
    QMetaObject::invokeMethod(&m_context.db, [this] { startSaveApart(); }, Qt::QueuedConnection);
    if (save.done)
        save.done(outcome);
    // The writer let the lock go before this hand-back: the stories refused meanwhile may come now.
    if (std::exchange(m_refusedWhileSavingApart, false))
        emit m_context.db.StoriesTakenAgain();
}

void StoryWriter::EndSavesApart()
{
    if (m_saveApartJob)
        m_saveApartJob->End();
    m_saveApartRunning = false;
    m_savesApart.clear();
    m_refusedWhileSavingApart = false;
}
