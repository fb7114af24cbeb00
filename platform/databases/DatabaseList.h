#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class NewsDatabaseInfo;

// The news databases known to this machine, and the making of new ones.
//
// The list lives in the machine-wide registry key "SOFTWARE\Quensor\NewsDatabases", one sub-key per
// database with its kind, name, display name, location, connection text and station name. A connection
// text is kept there with its password masked: the list names a server, it never holds its secret; the
// callers hand the full text in on every call. An entry that still holds a password (clear or protected:
// an older version's, or a hand edit) matches all the same, and loses it when the list next remembers the
// database. On first use the list holds the default: the SQLite news database "News" in
// $QUENSOR_HOME/News, which is also its working folder.
//
// A news database is a catalog with a `Description` table. Making a new one creates that table with its
// row at structure version 0, below every real version, so that the news database object's validation
// creates every other table on the first opening. Nothing here throws; failures are results, with
// LastError saying why, and a password never appears in LastError or in a message.
class DatabaseList
{
public:
    enum DatabaseKind : qint32 { dkNews = 20, dkPlayout = 25 };
    // Kinds of StoreDatabaseValue.
    enum ValueKind : qint32 { vkStationName = 20 };

    // The description of one database: its Description row joined with what the list remembers.
    // ExistingOnly False (the news database object's opening): a SQLite file that is not there yet, or a
    // catalog that holds no table at all, is made a new news database. ExistingOnly True (a look-up):
    // nothing is made. Nothing when the database is not a reachable news database, with LastError saying
    // why: showing it is the caller's (this layer opens no box). A database found is remembered in the
    // list. A look-up of a playout media database that the list knows on that server (kind 25, which
    // has no Description table) is answered from the list: its name, and its station name, or its
    // display name while it has none.
    std::shared_ptr<NewsDatabaseInfo> GetDatabaseInfo(const QString &Location, const QString &ConnectText,
                                                      const QString &Name, bool ExistingOnly);

    // How many databases of a kind the list knows on the server (or SQLite folder) of ConnectText;
    // FirstName receives the first one's name ("" when none).
    qint32 NumberDatabases(qint32 Kind, const QString &Location, const QString &ConnectText,
                           QString *FirstName = nullptr) const;
    // Their names, in the order they became known.
    QStringList DatabaseNames(qint32 Kind, const QString &ConnectText) const;
    // The working folders of every database of a kind that the list knows, each once, in the order
    // they became known; a database without a folder is left out.
    QStringList DatabaseLocations(qint32 Kind) const;

    // Makes a new news database (kind 20) and remembers it: on SQLite the file, on PostgreSQL the server
    // database (a name of letters, digits and "_" only), then its Description table and row. A database
    // that already is a news database counts as made. A failure is LastError, shown by the caller that
    // wants it shown whatever Silent says (this layer opens no box).
    bool CreateDatabase(qint32 Kind, const QString &Location, const QString &ConnectText, const QString &Name,
                        const QString &DisplayName, bool Silent);

    // Stores one value for a database. vkStationName (20) writes the station name into the database's
    // own Description row and into the list; any other kind is kept in the list only.
    bool StoreDatabaseValue(qint32 ValueKind, const QString &Value, const QString &Location,
                            const QString &ConnectText, const QString &Name);

    // The default news database of a first start.
    static QString DefaultLocation();
    static QString DefaultConnectText();
    static QString DefaultName();

    QString LastError() const { return m_lastError; }

private:
    bool fail(const QString &reason);   // keeps reason as LastError; false
    std::shared_ptr<NewsDatabaseInfo> newsDatabaseInfo(const QString &Location, const QString &ConnectText,
                                                       const QString &Name, bool ExistingOnly);

    QString m_lastError;
};
