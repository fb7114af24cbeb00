// Bulletins: loading one with its stories and audio, saving it with its ordered items, deleting it and
// finding one by title.
#include "newsdb/BulletinStore.h"
#include "newsdb/NewsDBContext.h"
#include "newsdb/cNewsDB.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsBulletin.h"
#include "newsmodel/cNewsStory.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbRowWriter.h"
#include "platform/sql/DbTransaction.h"

namespace {

// A column that may hold Null, as the bulletin takes it.
qint64 wholeOr(const platform::DbRecordset &rs, const char *name, qint64 nullValue)
{
    const QVariant value = rs.value(QString::fromLatin1(name));
    return value.isNull() ? nullValue : value.toLongLong();
}

double numberOr(const platform::DbRecordset &rs, const char *name, double nullValue)
{
    const QVariant value = rs.value(QString::fromLatin1(name));
    return value.isNull() ? nullValue : value.toDouble();
}

QString textOf(const platform::DbRecordset &rs, const char *name)
{
    return rs.value(QString::fromLatin1(name)).toString();
}

bool flagOf(const platform::DbRecordset &rs, const char *name)
{
    return wholeOr(rs, name, 0) != 0;
}

// Turns the bulletin's edited events back on however the save ends.
class EditedEventsOff
{
public:
    explicit EditedEventsOff(cNewsBulletin &bulletin)
        : m_bulletin(bulletin)
    {
        m_bulletin.SetRaiseEditedEvents(false);
    }
    ~EditedEventsOff() { m_bulletin.SetRaiseEditedEvents(true); }
    EditedEventsOff(const EditedEventsOff &) = delete;
    EditedEventsOff &operator=(const EditedEventsOff &) = delete;

private:
    cNewsBulletin &m_bulletin;
};

// SaveBulletin's steps. The exit of a save that stores nothing, and why.
bool leaveSaveBulletin(const char *reason)
{
    WriteDebugLog(QStringLiteral("Exit cNewsDB:SaveBulletin - ") + QString::fromLatin1(reason), dbmMax, qnOutdent);
    return false;
}

// Why nothing can be saved now (no database, no bulletin); nothing when it can.
const char *refusalBeforeSaving(const NewsDBContext &context, const cNewsBulletin *bulletin)
{
    if (!context.connection || !context.connection->isOpen())
        return "No DB Connection";
    if (!context.databaseInfo)
        return "No DBInfo";
    if (context.databaseInfo->DatabaseName().isEmpty())
        return "No DBInfoName";
    if (!bulletin)
        return "No Bulletin Object";
    return nullptr;
}

// The stamps this copy was read with: the stamp finds its row as it was read, and a save that fails gives
// them back, so that a later try is still measured against the same row.
struct ReadStamps
{
    QDateTime lastModified;
    QDateTime created;

    void giveBack(cNewsBulletin &bulletin) const
    {
        bulletin.SetLastModified(lastModified);
        bulletin.SetCreated(created);
    }
};

// Stamps the bulletin as saved now, created now when it has no creation date, and titles it when it has
// no title.
ReadStamps stampBulletin(cNewsBulletin &bulletin, const QDateTime &now)
{
    const ReadStamps read{bulletin.LastModified(), bulletin.Created()};
    bulletin.SetLastModified(now);
    if (GeneralFunctions::IsDateUnset(bulletin.Created()) || bulletin.Created() < TimeFunctions::ZeroDate())
        bulletin.SetCreated(now);
    if (bulletin.Title().trimmed().isEmpty())
        bulletin.SetTitle(QStringLiteral("Untitled Bulletin"));
    return read;
}

// False when the row could not be looked for. A bulletin whose row has gone is saved as a new one:
// reference becomes 0.
bool findStoredRow(const NewsDBContext &context, qint32 &reference)
{
    if (reference == 0)
        return true;
    auto existing = context.connection->query(QStringLiteral("SELECT [Reference] FROM [Bulletins] WHERE [Reference]=?"),
                                              {reference});
    if (!existing) {
        ReportDbError(QStringLiteral("opening the Bulletins Records to save a bulletin"), *context.connection,
                      context.silentMode);
        return false;
    }
    if (existing->eof())
        reference = 0;
    return true;
}

enum class RowWritten { Written, Failed, ChangedElsewhere };

// The bulletin's own row: a new one (reference becomes its number), or the stored one as this copy read it.
RowWritten writeBulletinRow(const NewsDBContext &context, const cNewsBulletin &bulletin, const QDateTime &readStamp,
                            qint32 &reference)
{
    platform::DbRowWriter row(*context.connection, QStringLiteral("Bulletins"));
    row.setValue(QStringLiteral("Category"), bulletin.Category());
    row.setValue(QStringLiteral("Created"), TimeFunctions::LocalToUtc(bulletin.Created()));
    row.setValue(QStringLiteral("LastModified"), TimeFunctions::LocalToUtc(bulletin.LastModified()));
    row.setValue(QStringLiteral("Title"), bulletin.Title());
    row.setValue(QStringLiteral("BulletinType"), qint32(bulletin.BulletinType()));
    row.setValue(QStringLiteral("BulletinTime"), double(bulletin.BulletinTime()));
    row.setValue(QStringLiteral("RecordHDReference"), bulletin.RecordHDReference());
    row.setValue(QStringLiteral("MaxRecordingLength"), double(bulletin.MaxRecordingLength()));
    row.setValue(QStringLiteral("PostRecordingTasks"), bulletin.PostRecordingTasks());
    row.setValue(QStringLiteral("PadList"), bulletin.PadList());
    row.setValue(QStringLiteral("PadPauses"), qint32(bulletin.PadPauses()));
    row.setValue(QStringLiteral("UsedCount"), bulletin.UsedCount());
    row.setValue(QStringLiteral("UsedHistory"), bulletin.UsedHistory());
    if (reference == 0) {
        // A stored bulletin's lock is changed only by SetBulletinLock: a save keeps it as another desk set
        // it, whatever this copy read.
        row.setValue(QStringLiteral("Locked"), bulletin.Locked() ? 1 : 0);
        const std::optional<qint64> added = row.insert();
        if (!added || *added <= 0)
            return RowWritten::Failed;
        reference = qint32(*added);
        return RowWritten::Written;
    }
    row.setValue(QStringLiteral("Reference"), reference);
    const QString stampColumn = context.connection->dialect().quoteIdentifier(QStringLiteral("LastModified"));
    const std::optional<qint64> updated =
        GeneralFunctions::IsDateUnset(readStamp)
            ? row.update({QStringLiteral("Reference")}, stampColumn + " IS NULL")
            : row.update({QStringLiteral("Reference")}, stampColumn + " = ?", {TimeFunctions::LocalToUtc(readStamp)});
    if (!updated)
        return RowWritten::Failed;
    // The row is there (looked up before) but not as this copy read it: another desk saved or moved it
    // since. Nothing of this copy is written over their change.
    return *updated == 0 ? RowWritten::ChangedElsewhere : RowWritten::Written;
}

// The item rows are written afresh, positions 1, 2, 3 ... in the bulletin's order; False at the first
// that fails.
bool writeBulletinItems(const NewsDBContext &context, const cNewsBulletin &bulletin, qint32 reference)
{
    if (!context.connection->execute(QStringLiteral("DELETE  FROM BulletinItems WHERE BulletinReference=?"), {reference}))
        return false;
    qint32 position = 0;
    for (qint16 index = 1; index <= bulletin.NumberItems(); ++index) {
        const std::shared_ptr<iNewsItem> item = bulletin.NewsItem(index);
        if (!item)
            continue;
        const auto *story = item->ItemType() == nitStory ? dynamic_cast<const cNewsStory *>(item.get()) : nullptr;
        const QString amends = story ? story->BulletinAmends() : QString();
        if (!context.connection->execute(QStringLiteral("INSERT INTO BulletinItems (BulletinReference,Position,"
                                                        "ItemReference,BulletinAmends,ItemType,Locked) VALUES (?,?,?,?,?,?)"),
                                         {reference, ++position, item->Reference(), amends, qint32(item->ItemType()),
                                          item->Locked() ? 1 : 0}))
            return false;
    }
    return true;
}

// The bulletin's row and its item rows in one transaction (reference becomes a new row's); nothing when
// committed, else why not, the failure reported and the transaction rolled back.
const char *writeBulletin(NewsDBContext &context, const cNewsBulletin &bulletin, const QDateTime &readStamp,
                          qint32 &reference)
{
    if (!findStoredRow(context, reference))
        return "failed to open recordset";
    WriteDebugLog(QStringLiteral("SaveBulletin BeginTrans"), dbmMax);
    platform::DbTransaction transaction(*context.connection);
    if (!transaction.isActive()) {
        // Shown whatever the silent mode: the user must know that nothing was saved.
        ReportDbError(QStringLiteral("opening a Database Transaction to save the Bulletin so the Bulletin was not "
                                     "saved. It may save if you try again "),
                      *context.connection, false);
        return "failed to begin a transaction";
    }
    const auto rollBack = [&](const QString &action) {
        ReportDbError(action, *context.connection, context.silentMode);
        WriteDebugLog(QStringLiteral("SaveBulletin RollbackTrans"), dbmMax);
        transaction.rollback();
        return "rolled back";
    };

    const RowWritten written = writeBulletinRow(context, bulletin, readStamp, reference);
    if (written == RowWritten::Failed)
        return rollBack(QStringLiteral("saving the Bulletin"));
    if (written == RowWritten::ChangedElsewhere) {
        const QString why = QStringLiteral("Bulletin ") + QString::number(reference)
                            + QStringLiteral(" was changed by someone else after this copy of it was read, so "
                                             "nothing was saved. Read the bulletin again to see their changes; "
                                             "this copy is kept as it is.");
        context.connection->setError(platform::DbError::RowChanged, why);
        context.db.AppendToLog(QStringLiteral("Not saved, changed by someone else since it was read: Bulletin ")
                               + QString::number(reference) + QStringLiteral(" ") + bulletin.Title());
        const char *failure = rollBack(QStringLiteral("saving the Bulletin '") + bulletin.Title() + QLatin1Char('\''));
        // The rollback clears the connection's error: the caller still learns why nothing was saved.
        context.connection->setError(platform::DbError::RowChanged, why);
        return failure;
    }
    if (!writeBulletinItems(context, bulletin, reference))
        return rollBack(QStringLiteral("saving the Bulletin's items"));

    WriteDebugLog(QStringLiteral("SaveBulletin CommitTrans"), dbmMax);
    if (!transaction.commit()) {
        ReportDbError(QStringLiteral("committing the bulletin to the database"), *context.connection, context.silentMode);
        return "failed to commit";
    }
    return nullptr;
}

} // namespace

BulletinStore::BulletinStore(NewsDBContext &context)
    : m_context(context)
{
}

std::shared_ptr<cNewsBulletin> BulletinStore::GetBulletin(qint32 Reference)
{
    if (!m_context.StoryDatabaseOpen() || Reference <= 0)
        return nullptr;
    auto row = m_context.connection->query(QStringLiteral("SELECT * FROM [Bulletins] WHERE [Reference]=?"), {Reference});
    if (!row || row->eof())
        return nullptr;

    auto bulletin = std::make_shared<cNewsBulletin>();
    bulletin->SetReference(Reference);
    bulletin->SetCategory(qint16(wholeOr(*row, "Category", 0)));
    bulletin->SetTitle(textOf(*row, "Title"));
    bulletin->SetBulletinType(enBulletinType(wholeOr(*row, "BulletinType", btDynamic)));
    bulletin->SetBulletinTime(float(numberOr(*row, "BulletinTime", -1)));
    bulletin->SetRecordHDReference(textOf(*row, "RecordHDReference"));
    bulletin->SetMaxRecordingLength(float(numberOr(*row, "MaxRecordingLength", 0)));
    bulletin->SetPostRecordingTasks(textOf(*row, "PostRecordingTasks"));
    for (const auto &[column, setter] :
         {std::pair{"Created", &cNewsBulletin::SetCreated}, std::pair{"LastModified", &cNewsBulletin::SetLastModified}}) {
        const QVariant value = row->value(QString::fromLatin1(column));
        if (!value.isNull())
            (bulletin.get()->*setter)(TimeFunctions::UtcToLocal(value.toDateTime()));
    }
    bulletin->SetPadList(textOf(*row, "PadList"));
    bulletin->SetPadPauses(qint16(wholeOr(*row, "PadPauses", 0)));
    bulletin->SetUsedCount(qint32(wholeOr(*row, "UsedCount", 0)));
    bulletin->SetUsedHistory(textOf(*row, "UsedHistory"));
    bulletin->SetLocked(flagOf(*row, "Locked"));
    row->close();

    // The rows are read to the end before any item is loaded: loading reads other tables.
    struct ItemRow
    {
        qint32 itemType;
        qint32 itemReference;
        bool locked;
        QString amends;
    };
    std::vector<ItemRow> rows;
    auto items = m_context.connection->query(
        QStringLiteral("SELECT * FROM [BulletinItems] WHERE BulletinReference=? ORDER BY Position"), {Reference});
    if (items) {
        for (; !items->eof(); items->moveNext())
            rows.push_back({qint32(wholeOr(*items, "ItemType", 0)), qint32(wholeOr(*items, "ItemReference", 0)),
                            flagOf(*items, "Locked"), textOf(*items, "BulletinAmends")});
        items->close();
    }
    for (const ItemRow &item : rows) {
        std::shared_ptr<iNewsItem> newsItem;
        if (item.itemType == nitStory) {
            // Reference 0 is a placeholder for a story still to be chosen.
            std::shared_ptr<cNewsStory> story =
                item.itemReference == 0 ? m_context.db.GetNewStory() : m_context.db.GetStory(item.itemReference);
            if (story)
                story->SetBulletinAmends(item.amends);
            newsItem = story;
        } else if (item.itemType == nitAudio) {
            newsItem = item.itemReference == 0 ? m_context.db.GetNewAudio() : m_context.db.GetAudio(item.itemReference);
        } else {
            continue;
        }
        // A story that is gone is left out: the bulletin closes up.
        if (!newsItem)
            continue;
        if (item.locked)
            newsItem->SetLocked(true);
        bulletin->AppendItem(newsItem);
    }
    bulletin->SetEdited(false);
    return bulletin;
}

bool BulletinStore::SaveBulletin(cNewsBulletin *Bulletin)
{
    WriteDebugLog(QStringLiteral("Start cNewsDB:SaveBulletin"), dbmMax, qnIndent);
    if (const char *refusal = refusalBeforeSaving(m_context, Bulletin))
        return leaveSaveBulletin(refusal);
    WriteDebugLog("Ref:" + QString::number(Bulletin->Reference()) + ", Title:" + LoggedItemText(Bulletin->Title()), dbmMax);

    const EditedEventsOff quiet(*Bulletin);
    const bool wasEdited = Bulletin->Edited();
    const QDateTime now = QDateTime::currentDateTime();
    const ReadStamps read = stampBulletin(*Bulletin, now);
    qint32 reference = Bulletin->Reference();
    if (const char *failure = writeBulletin(m_context, *Bulletin, read.lastModified, reference)) {
        read.giveBack(*Bulletin);
        return leaveSaveBulletin(failure);
    }

    // Only a committed save changes the object's number and clears its edited flag.
    if (Bulletin->Reference() != reference)
        Bulletin->SetReference(reference);
    Bulletin->SetRaiseEditedEvents(true);
    Bulletin->SetEdited(false);

    m_context.ItemsFiled().Note(nitBulletin, now);
    WriteDebugLog(QStringLiteral("Adding to Edit History"), dbmNormal);
    m_context.db.AddToEditHistory(nitBulletin, reference, now, QString(), QStringLiteral("Bulletin Saved"));
    emit m_context.db.BulletinSaved(reference, Bulletin, wasEdited);
    WriteDebugLog(QStringLiteral("Finish cNewsDB:SaveBulletin"), dbmMax, qnOutdent);
    return true;
}

bool BulletinStore::DeleteBulletin(qint32 Reference)
{
    WriteDebugLog("Start cNewsDB:DeleteBulletin " + QString::number(Reference), dbmMax, qnIndent);
    const auto leave = [](const QString &reason) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:DeleteBulletin - ") + reason, dbmMax, qnOutdent);
        return false;
    };
    if (!m_context.connection || !m_context.connection->isOpen())
        return leave(QStringLiteral("No NewsADO Connection"));
    if (!m_context.databaseInfo)
        return leave(QStringLiteral("No DBInfo"));
    if (m_context.databaseInfo->DatabaseName().isEmpty())
        return leave(QStringLiteral("No DBInfo.DBName"));
    if (Reference < 1) {
        WriteDebugLog(QStringLiteral("No Reference"), dbmMax);
        return leave(QStringLiteral("No Reference"));
    }

    // The bulletin and its item rows go together, or neither.
    qint64 deleted = 0;
    const bool done = m_context.connection->runAtomically([&] {
        const auto rows = m_context.connection->execute(QStringLiteral("DELETE FROM [Bulletins] WHERE [Reference]=?"), {Reference});
        if (!rows)
            return false;
        deleted = *rows;
        return m_context.connection->execute(QStringLiteral("DELETE FROM [BulletinItems] WHERE [BulletinReference]=?"),
                                     {Reference})
            .has_value();
    });
    if (!done) {
        // The editing program shows the failure; the capture program only logs it.
        ReportDbError("Deleting Bulletin Reference " + QString::number(Reference), *m_context.connection,
                      m_context.applicationType != natEdit);
        return leave(m_context.connection->lastError().description);
    }
    if (deleted == 0)
        return leave(QStringLiteral("No such Bulletin"));

    m_context.db.AddToEditHistory(nitBulletin, Reference, QDateTime::currentDateTime(), QString(), QStringLiteral("Bulletin Deleted"));
    WriteDebugLog(QStringLiteral("Raising BulletinDeleted Event"), dbmMax);
    emit m_context.db.ItemDeleted(nitBulletin, Reference);
    WriteDebugLog(QStringLiteral("Finish cNewsDB:DeleteBulletin"), dbmMax, qnOutdent);
    return true;
}

bool BulletinStore::BulletinTitleExists(const QString &Title, qint32 &ReturnedBulletinReference)
{
    if (!m_context.connection || !m_context.connection->isOpen())
        return false;
    auto rs = m_context.connection->query(QStringLiteral("SELECT [Reference] FROM [Bulletins] WHERE [Title]=? ORDER BY [Reference]"),
                                  {Title});
    if (!rs || rs->eof())
        return false;
    ReturnedBulletinReference = rs->value(0).toInt();
    return true;
}

bool BulletinStore::BulletinTitleExistsInCategory(const QString &Title, float Category,
                                                  qint32 &ReturnedBulletinReference)
{
    if (!m_context.connection || !m_context.connection->isOpen())
        return false;
    auto rs = m_context.connection->query(
        QStringLiteral("SELECT [Reference] FROM [Bulletins] WHERE [Title]=? and [Category]=? ORDER BY [Reference]"),
        {Title, double(Category)});
    if (!rs || rs->eof())
        return false;
    ReturnedBulletinReference = rs->value(0).toInt();
    return true;
}
