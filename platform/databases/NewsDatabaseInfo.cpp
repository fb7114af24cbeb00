/*
 * Resets a database description to blank values.
 */
#include "platform/databases/NewsDatabaseInfo.h"

void NewsDatabaseInfo::Clear()
{
    m_location.clear();
    m_connectText.clear();
    m_databaseName.clear();
    m_displayName.clear();
    m_stationName.clear();
    m_version = 0;
    m_isSqlServer = false;
    m_kind = 0;
    // A valid date, unlike the null one a fresh object holds.
    m_lastAccessed = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    m_lastAccessedSoftware.clear();
}
