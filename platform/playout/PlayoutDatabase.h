#pragma once

#include <QString>
#include <memory>

namespace platform {
class DbConnection;
struct DbConnectSettings;
}

// The playout database object: the open connection to one playout media database, whose tables it
// makes when they are missing. The news database reads the first three as they stand:
//   Media                 MediaId (the cart number, key), ItemType, ItemTitleId, CreatedDateUtc,
//                         LastModifiedDateUtc, and the engine's own MediaText, AudioLength, CreatedBy,
//                         ExtraText1..3, ExtraNumber1..3, ExtraNote1..3;
//   ItemTitles            ItemTitleId (key), ItemTitle;
//   MediaAttributes       mediaID, StationId, AttributeType, AttributeNumber, AttributeIndex (an item's
//                         category is its attribute 1 of station 0 with the lowest index);
//   MediaAttributeValues  the attribute definitions: ItemType, AttributeType, ValueIndex (from 0),
//                         ValueNumber, ValueName, ValueColour.
//   StationSettings       StationId, SettingName, SettingValue: the playout system's settings of
//                         each station (the adverts log naming among them).
// A new database gets one audio category for news audio: number 1, "News Audio".
class PlayoutDatabase
{
public:
    PlayoutDatabase();
    ~PlayoutDatabase();
    PlayoutDatabase(const PlayoutDatabase &) = delete;
    PlayoutDatabase &operator=(const PlayoutDatabase &) = delete;

    // Opens the database that the connection text names ("...;Initial Catalog=NAME"); a PostgreSQL
    // database that is not there yet is created on its server, a SQLite file in its folder. Then makes
    // the tables that are missing. False, with the reason in LastError, when any of it fails.
    bool Open(const QString &connectText);
    void Close();
    bool IsOpen() const;
    // The database name of the connection text.
    QString Name() const { return m_name; }

    // The open connection to the playout media database.
    platform::DbConnection &Connection() { return *m_connection; }

    // A station's setting (names compare without regard to case); the default when the station has no
    // such setting or the database cannot be read.
    QString StationSetting(qint32 station, const QString &name, const QString &defaultValue);

    QString LastError() const { return m_lastError; }

private:
    bool createDatabaseWhenMissing(const platform::DbConnectSettings &settings);
    bool completeSchema();

    std::unique_ptr<platform::DbConnection> m_connection;
    QString m_name;
    QString m_lastError;
};
