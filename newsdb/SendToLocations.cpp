// Send-to locations: the export targets of news items, read from SendTo and replaced as a whole.

#include "newsdb/SendToLocations.h"
#include "newsdb/NewsDBContext.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/DebugLog.h"
#include "newsmodel/cSendTo.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbRowWriter.h"
#include "platform/sql/DbTransaction.h"

namespace {

// The recordset must stand on a row. Values are taken by column name, so the column order of
// SELECT * does not matter. A NULL text reads as an empty string and a NULL number as 0. The two
// enum casts check no range, so an unknown number in the table reaches the object as it is.
std::shared_ptr<cSendTo> sendToFromRow(const platform::DbRecordset &rs)
{
    auto location = std::make_shared<cSendTo>();
    location->SetReference(rs.value(QStringLiteral("Reference")).toInt());
    location->SetDescription(rs.value(QStringLiteral("Description")).toString());
    location->SetItemType(enNewsItemType(rs.value(QStringLiteral("ItemType")).toInt()));
    location->SetFileType(enSendToFileType(rs.value(QStringLiteral("FileType")).toInt()));
    location->SetFormatString(rs.value(QStringLiteral("FormatString")).toString());
    location->SetFilepath(rs.value(QStringLiteral("Filepath")).toString());
    location->SetFilenamePrefix(rs.value(QStringLiteral("FilenamePrefix")).toString());
    location->SetFilenameFormat(rs.value(QStringLiteral("FilenameFormat")).toString());
    location->SetFilenameSuffix(rs.value(QStringLiteral("FilenameSuffix")).toString());
    return location;
}

} // namespace

SendToLocations::SendToLocations(NewsDBContext &context)
    : m_context(context)
{
}

// An empty list can mean no open database, a failed query or no matching rows; the caller cannot
// tell which.
std::vector<std::shared_ptr<cSendTo>> SendToLocations::GetSendToLocations(enNewsItemType ItemType)
{
    std::vector<std::shared_ptr<cSendTo>> locations;
    if (!m_context.connection || !m_context.connection->isOpen() || !m_context.databaseInfo)
        return locations;
    QString statement = QStringLiteral("SELECT * FROM SendTo");
    QVariantList values;
    // nitUnknown means no filter and gives the locations of every item type. Otherwise the type is
    // bound as a number, the way the ItemType column stores it.
    if (ItemType != nitUnknown) {
        statement += QStringLiteral(" WHERE ItemType=?");
        values.append(qint32(ItemType));
    }
    statement += QStringLiteral(" ORDER BY Description");
    auto rs = m_context.connection->query(statement, values);
    if (!rs)
        return locations;
    for (; !rs->eof(); rs->moveNext())
        locations.push_back(sendToFromRow(*rs));
    return locations;
}

std::shared_ptr<cSendTo> SendToLocations::GetSendToLocationByDescription(const QString &SendToDescription)
{
    if (!m_context.connection || !m_context.connection->isOpen() || !m_context.databaseInfo)
        return nullptr;
    // Descriptions need not be unique. Ordering by Reference makes the choice steady: of two
    // matches numbered 9 and 4, the location numbered 4 is used.
    auto rs = m_context.connection->query(QStringLiteral("SELECT Reference FROM SendTo WHERE Description=? ORDER BY Reference"),
                                  {SendToDescription});
    if (!rs || rs->eof())
        return nullptr;
    const qint32 reference = rs->value(0).toInt();
    // The number has been copied out, so this recordset can be closed before GetSendToLocation
    // runs its own query on the same connection.
    rs->close();
    return GetSendToLocation(reference);
}

std::shared_ptr<cSendTo> SendToLocations::GetSendToLocation(qint32 Reference)
{
    if (!m_context.connection || !m_context.connection->isOpen() || !m_context.databaseInfo)
        return nullptr;
    auto rs = m_context.connection->query(QStringLiteral("SELECT * FROM SendTo WHERE Reference=?"), {Reference});
    if (!rs || rs->eof())
        return nullptr;
    return sendToFromRow(*rs);
}

// The list is the complete new content of the table: a stored location missing from it is deleted,
// and an empty list empties the table. Every kept location is inserted afresh and so gets a new
// Reference, which means numbers held elsewhere go stale after a save.
bool SendToLocations::SaveSendToLocations(std::vector<std::shared_ptr<cSendTo>> &Locations)
{
    WriteDebugLog(QStringLiteral("Start cNewsDB:SaveSendToLocations"), dbmMax, qnIndent);
    if (!m_context.connection || !m_context.connection->isOpen()) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:SaveSendToLocations - No ADO Connection"), dbmMax, qnOutdent);
        return false;
    }
    if (!m_context.databaseInfo) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:SaveSendToLocations - No DBInfo"), dbmMax, qnOutdent);
        return false;
    }

    // These reports are shown whatever the silent mode: the user has just edited the list.
    WriteDebugLog(QStringLiteral("DB:BeginTrans"), dbmMax);
    // The delete and all inserts share one transaction, so a failure part way leaves the former
    // locations in place.
    platform::DbTransaction transaction(*m_context.connection);
    if (!transaction.isActive()) {
        ReportDbError(QStringLiteral("beginning a Transaction to save SendTo Locations"), *m_context.connection, false);
        WriteDebugLog(QStringLiteral("Exit cNewsDB:SaveSendToLocations - No transaction"), dbmMax, qnOutdent);
        return false;
    }
    WriteDebugLog(QStringLiteral("Remove existing SendTo Locations"), dbmMax);
    if (!m_context.connection->execute(QStringLiteral("DELETE FROM SendTo"))) {
        ReportDbError(QStringLiteral("removing all the existing Send To Locations from the Database"), *m_context.connection,
                      false);
        WriteDebugLog(QStringLiteral("DB:RollbackTrans"), dbmMax);
        transaction.rollback();
        WriteDebugLog(QStringLiteral("Exit cNewsDB:SaveSendToLocations - Failed to delete existing SendTo"), dbmMax,
                      qnOutdent);
        return false;
    }

    // The new numbers reach the objects only once the rows are committed.
    std::vector<std::pair<cSendTo *, qint32>> numbers;
    if (!Locations.empty())
        WriteDebugLog(QStringLiteral("Creating new Dynamic Recordset"), dbmMax);
    for (const std::shared_ptr<cSendTo> &location : Locations) {
        // An empty pointer in the list is passed over without an error and does not stop the save.
        if (!location)
            continue;
        // Reference is not set, because the database assigns it; insert hands the new number back.
        platform::DbRowWriter row(*m_context.connection, QStringLiteral("SendTo"));
        row.setValue(QStringLiteral("Description"), location->Description());
        row.setValue(QStringLiteral("ItemType"), qint32(location->ItemType()));
        row.setValue(QStringLiteral("FileType"), qint32(location->FileType()));
        row.setValue(QStringLiteral("FormatString"), location->FormatString());
        row.setValue(QStringLiteral("Filepath"), location->Filepath());
        row.setValue(QStringLiteral("FilenamePrefix"), location->FilenamePrefix());
        row.setValue(QStringLiteral("FilenameFormat"), location->FilenameFormat());
        row.setValue(QStringLiteral("FilenameSuffix"), location->FilenameSuffix());
        WriteDebugLog(QStringLiteral("DB:Update"), dbmMax);
        const std::optional<qint64> reference = row.insert();
        if (!reference) {
            ReportDbError("saving the Send-To Location '" + location->Description() + "' to the database",
                          *m_context.connection, false);
            WriteDebugLog(QStringLiteral("DB:Rollback"), dbmMax);
            transaction.rollback();
            WriteDebugLog(QStringLiteral("Exit cNewsDB:SaveSendToLocations - Failed to save a location"), dbmMax,
                          qnOutdent);
            return false;
        }
        WriteDebugLog("New Reference=" + QString::number(*reference), dbmMax);
        // The raw pointers stay valid because Locations still owns the objects. Narrowing to 32
        // bits loses nothing, as the Reference column is itself a 32-bit integer.
        numbers.emplace_back(location.get(), qint32(*reference));
    }

    WriteDebugLog(QStringLiteral("DB:CommitTrans"), dbmMax);
    // After a failed commit the method returns before the loop below, so the objects keep the
    // numbers they came with.
    if (!transaction.commit()) {
        ReportDbError(QStringLiteral("committing the Send-To Locations to the database"), *m_context.connection, false);
        WriteDebugLog(QStringLiteral("Exit cNewsDB:SaveSendToLocations - Failed to commit"), dbmMax, qnOutdent);
        return false;
    }
    // An object listed twice was inserted twice and ends with the number of its later row.
    for (const auto &[location, reference] : numbers)
        location->SetReference(reference);
    WriteDebugLog(QStringLiteral("Finish cNewsDB:SaveSendToLocations"), dbmMax, qnOutdent);
    return true;
}
