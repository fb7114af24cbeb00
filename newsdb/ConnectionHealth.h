#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

class NewsDBContext;

// The news database's connection health: a check that finds a lost connection and opens the database
// again in place, trying again at every later check until it opens; and the size of the open database.
class ConnectionHealth
{
public:
    explicit ConnectionHealth(NewsDBContext &context);

    // cNewsDB::CheckDatabaseHealthy.
    bool Check();
    // cNewsDB::GetSQLServerDBSize.
    bool DatabaseSize(const QString &Name, qint32 &DataMb, qint32 &LogMb, qint32 &DataGb, qint32 &LogGb);
    // True while a lost database is opened again: a server that is still away is logged, not asked about,
    // so that nobody has to answer a box before filing can go on.
    bool Reopening() const { return m_reopening; }
    // A database closed on purpose is not opened again by a check.
    void Forget() { m_lostDatabase.reset(); }

private:
    // Opens the lost database again; failed attempts after the first log at the most detailed level only,
    // so an outage of hours leaves a line, not one every few seconds.
    bool reopenLostDatabase();

    NewsDBContext &m_context;
    // The database whose connection was lost and that has not opened again yet.
    struct LostDatabase
    {
        QString location;
        QString connectText;
        QString name;
        bool reported = false;   // a failed reopening was logged already
    };
    std::optional<LostDatabase> m_lostDatabase;
    bool m_reopening = false;
};
