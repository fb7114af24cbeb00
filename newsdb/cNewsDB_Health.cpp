// The health check that reopens a database whose connection was lost, and the database's size.

#include "newsdb/cNewsDB.h"

#include "common/DebugLog.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/sql/DbConnection.h"

#include <QScopedValueRollback>

#include <limits>

bool cNewsDB::CheckDatabaseHealthy()
{
    if (!m_databaseInfo)
        return m_lostDatabase && reopenLostDatabase();
    // Housekeeping holds the connection busy on purpose; it is not tested meanwhile.
    if (m_houseKeeping)
        return true;
    if (!m_connection)
        return false;
    std::optional<platform::DbRecordset> rs = m_connection->query(QStringLiteral("SELECT top 1 Reference FROM [Stories]"));
    if (rs) {
        rs->close();
        return true;
    }
    // Only a connection that is gone is worth reopening; any other failure is the statement's own.
    if (!m_connection->isConnectionLost())
        return true;

    const QString lost = "Error checking Database Health - " + m_connection->lastError().description;
    WriteDebugLog(lost, dbmNormal);
    AppendToLog(lost);
    // Closing clears the description, so what opens it again is taken first.
    m_lostDatabase = LostDatabase{m_databaseInfo->DatabaseLocation(), m_databaseInfo->ConnectText(),
                                  m_databaseInfo->DatabaseName()};
    return reopenLostDatabase();
}

bool cNewsDB::reopenLostDatabase()
{
    // Opening closes first, which forgets the lost database: it is kept here until the opening ends.
    LostDatabase lost = *m_lostDatabase;
    const QScopedValueRollback reopening(m_reopening, true);
    if (OpenNewsDatabase(lost.location, lost.connectText, lost.name, m_applicationType) == 0) {
        m_lostDatabase.reset();
        WriteDebugLog(QStringLiteral("Successfully re-opened database"), dbmNormal);
        AppendToLog(QStringLiteral("Successfully re-opened database"));
        return true;
    }
    if (lost.reported) {
        WriteDebugLog(QStringLiteral("Failed to re-open database"), dbmMax);
    } else {
        WriteDebugLog(QStringLiteral("Failed to re-open database"), dbmNormal);
        AppendToLog(QStringLiteral("Failed to re-open database"));
        lost.reported = true;
    }
    m_lostDatabase = lost;
    return false;
}

bool cNewsDB::GetSQLServerDBSize(const QString &Name, qint32 &DataMb, qint32 &LogMb, qint32 &DataGb, qint32 &LogGb)
{
    if (!m_connection || !m_connection->isOpen() || !m_databaseInfo)
        return false;
    // The engines keep one file (or server database) per database: the open one is the only one whose
    // size can be told. Another name has no files here, so nothing is set.
    if (Name.compare(m_databaseInfo->DatabaseName(), Qt::CaseInsensitive) != 0)
        return true;
    const std::optional<qint64> bytes = m_connection->databaseSize();
    if (!bytes || *bytes < 0)
        return false;
    // As the server counts: whole megabytes and gigabytes, rounded down. Kept in 32 bits, so a database
    // above 32767 MB is told as it is.
    const qint64 megabytes = *bytes / (1024 * 1024);
    DataMb = qint32(qMin<qint64>(megabytes, std::numeric_limits<qint32>::max()));
    DataGb = qint32(megabytes / 1024);
    // The transaction log is part of the database file on these engines.
    LogMb = 0;
    LogGb = 0;
    return true;
}
