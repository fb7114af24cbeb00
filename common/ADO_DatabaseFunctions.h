#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace platform {
class DbConnection;
struct DbError;
}

// Helpers over any connection to a news database: the Settings table (one row per setting that differs
// from its default), the last-access record in the Description table, and the engine test. Each takes a
// connection that may be missing (null) or closed, and treats it as "no connection".

// The stored value of the setting (Item compared without regard to case and to surrounding spaces), or
// defaultValue when it has no row or the table cannot be read. A stored Null reads as a null QVariant.
// Without a connection, or for a name that is empty once trimmed, a null QVariant (not the default).
QVariant ReadSettingFromTableADO(platform::DbConnection *connection, const QString &itemName,
                                 const QVariant &defaultValue);
// Stores value for the setting; a value equal to defaultValue (numbers compared as numbers, texts as
// texts) removes its row instead. 0 when done or when there was nothing to do (no connection, no name);
// otherwise the failing delete's error number, or -1 when neither an update nor an insert wrote a row.
// The value and default of an item whose name ends in "Password" never reach the log.
qint32 WriteSettingToTableADO(platform::DbConnection *connection, const QString &itemName, const QVariant &value,
                              const QVariant &defaultValue);
// Creates the Settings table (or completes it): -1 without a connection, else CreateTableADO's result.
qint32 CreateSettingsTableADO(platform::DbConnection *connection);

// Writes lastAccessed (bound as a date) and software into the Description rows of subType (subType below
// 1: the rows whose SubType is Null or 0; a table without a SubType column has all its rows written) of
// the database dbName, on a connection of its own made from dbConnect + ";Initial Catalog=" + dbName.
// False for an empty dbConnect (the old file database is not supported), when the database cannot be
// opened (logged), or when the update fails (reported unless silent).
bool UpdateLastAccessedADO(const QString &dbLocation, const QString &dbConnect, const QString &dbName,
                           const QDateTime &lastAccessed, const QString &software, bool silent, qint32 subType);

// True for every open connection: both engines take the server's path. False without one.
bool IsSQLServerConnection(const platform::DbConnection *connection);

// Reports the connection's last error through ReportError with action, and returns its number (never 0,
// -1 or -2, which callers keep for their own refusals).
qint32 ReportDbError(const QString &action, const platform::DbConnection &connection, bool silent);
// The same for an error met on a connection that is gone or belongs to another thread.
qint32 ReportDbError(const QString &action, const platform::DbError &error, bool silent);
