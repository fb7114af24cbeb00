#pragma once

#include <QDateTime>
#include <QString>

// What this machine knows of one news database: where its files are, how to reach it, what it is
// called, its station and the structure version its Description row holds. A plain value object,
// filled by DatabaseList::GetDatabaseInfo; the news database object keeps the one of the open database.
class NewsDatabaseInfo
{
public:
    // The folder of the database's working files (Temp, Logs, StoryFiles).
    QString DatabaseLocation() const { return m_location; }
    void SetDatabaseLocation(const QString &DatabaseLocation) { m_location = DatabaseLocation; }
    // The connection text of the server without the catalog ("Provider=...;Data Source=...").
    QString ConnectText() const { return m_connectText; }
    void SetConnectText(const QString &ConnectText) { m_connectText = ConnectText; }
    // The catalog: the database name on the server, or the file name of a SQLite database.
    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString &DatabaseName) { m_databaseName = DatabaseName; }
    // The name shown to users.
    QString DisplayName() const { return m_displayName; }
    void SetDisplayName(const QString &DisplayName) { m_displayName = DisplayName; }
    QString StationName() const { return m_stationName; }
    void SetStationName(const QString &StationName) { m_stationName = StationName; }
    // The structure version of the Description row, single precision as stored.
    float Version() const { return m_version; }
    void SetVersion(float Version) { m_version = Version; }
    // True for every database reached through a connection text (both engines take the server path).
    bool IsSQLServer() const { return m_isSqlServer; }
    void SetIsSQLServer(bool IsSQLServer) { m_isSqlServer = IsSQLServer; }
    // The database kind of the list (20 for news databases).
    qint32 DatabaseKind() const { return m_kind; }
    void SetDatabaseKind(qint32 DatabaseKind) { m_kind = DatabaseKind; }
    // The last access as the Description row recorded it when the information was read.
    QDateTime LastAccessed() const { return m_lastAccessed; }
    void SetLastAccessed(const QDateTime &LastAccessed) { m_lastAccessed = LastAccessed; }
    QString LastAccessedSoftware() const { return m_lastAccessedSoftware; }
    void SetLastAccessedSoftware(const QString &LastAccessedSoftware) { m_lastAccessedSoftware = LastAccessedSoftware; }

    // Texts to empty, numbers to 0, the date to the zero date (30 December 1899).
    void Clear();

private:
    QString m_location;
    QString m_connectText;
    QString m_databaseName;
    QString m_displayName;
    QString m_stationName;
    float m_version = 0;
    bool m_isSqlServer = false;
    qint32 m_kind = 0;
    QDateTime m_lastAccessed;
    QString m_lastAccessedSoftware;
};
