// The health check that reopens a database whose connection was lost, and the database's size.

#include "newsdb/ConnectionHealth.h"
#include "newsdb/NewsDBContext.h"
#include "newsdb/cNewsDB.h"

#include "common/DebugLog.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/sql/DbConnection.h"

#include <QScopedValueRollback>

#include <limits>

ConnectionHealth::ConnectionHealth(NewsDBContext &context)
    : m_context(context)
{
}

bool ConnectionHealth::Check()
{
    if (!m_context.databaseInfo)
        return m_lostDatabase && reopenLostDatabase();
    // Housekeeping holds the connection busy on purpose; it is not tested meanwhile.
    if (m_context.db.HouseKeeping())
        return true;
    if (!m_context.connection)
        return false;
    std::optional<platform::DbRecordset> rs = m_context.connection->query(QStringLiteral("SELECT top 1 Reference FROM [Stories]"));
    if (rs) {
        rs->close();
        return true;
    }
    // Only a connection that is gone is worth reopening; any other failure is the statement's own.
    if (!m_context.connection->isConnectionLost())
        return true;

    const QString lost = "Error checking Database Health - " + m_context.connection->lastError().description;
    WriteDebugLog(lost, dbmNormal);
    m_context.db.AppendToLog(lost);
    // Closing clears the description, so what opens it again is taken first.
    m_lostDatabase = LostDatabase{m_context.databaseInfo->DatabaseLocation(), m_context.databaseInfo->ConnectText(),
                                  m_context.databaseInfo->DatabaseName()};
    return reopenLostDatabase();
}

bool ConnectionHealth::reopenLostDatabase()
{
    // Opening closes first, which forgets the lost database: it is kept here until the opening ends.
    LostDatabase lost = *m_lostDatabase;
    const QScopedValueRollback reopening(m_reopening, true);
    if (m_context.db.OpenNewsDatabase(lost.location, lost.connectText, lost.name, m_context.applicationType) == 0) {
        m_lostDatabase.reset();
        WriteDebugLog(QStringLiteral("Successfully re-opened database"), dbmNormal);
        m_context.db.AppendToLog(QStringLiteral("Successfully re-opened database"));
        return true;
    }
    if (lost.reported) {
        WriteDebugLog(QStringLiteral("Failed to re-open database"), dbmMax);
    } else {
        WriteDebugLog(QStringLiteral("Failed to re-open database"), dbmNormal);
        m_context.db.AppendToLog(QStringLiteral("Failed to re-open database"));
        lost.reported = true;
    }
    m_lostDatabase = lost;
    return false;
}

bool ConnectionHealth::DatabaseSize(const QString &Name, qint32 &DataMb, qint32 &LogMb, qint32 &DataGb, qint32 &LogGb)
{
    if (!m_context.connection || !m_context.connection->isOpen() || !m_context.databaseInfo)
        return false;
    // The engines keep one file (or server database) per database: the open one is the only one whose
    // size can be told. Another name has no files here, so nothing is set.
    if (Name.compare(m_context.databaseInfo->DatabaseName(), Qt::CaseInsensitive) != 0)
        return true;
    const std::optional<qint64> bytes = m_context.connection->databaseSize();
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
