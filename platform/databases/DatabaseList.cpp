/*
 * Keeps a machine-wide registry list of databases, and opens, makes and annotates the databases
 * behind it. The list is read afresh through readEntries on each query, so the object caches none
 * of it. A news database that was opened or made successfully passes through rememberEntry, which
 * adds it or refreshes its entry. Entries are matched on masked connection texts, while the
 * caller's full text with a catalog added does the actual opening. The only state in the object is
 * m_lastError, which the operations clear at their start and fail() sets.
 */
#include "platform/databases/DatabaseList.h"
#include "platform/paths/QuensorHome.h"

#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/registry/Registry.h"
#include "platform/sql/AdoType.h"
#include "platform/sql/DbCatalog.h"
#include "platform/sql/DbConnectText.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using platform::DbConnection;
using platform::DbConnectText;
using platform::Hive;
using platform::Registry;

namespace {

const QString kListKey = QStringLiteral("SOFTWARE\\Quensor\\NewsDatabases");

using platform::quensorHome;

// One remembered database.
struct ListEntry
{
    // Includes the list key in front, as entryKey builds it, so rememberEntry can write to it
    // directly.
    QString key;          // the registry sub-key path
    // Taken from the registry without a check; a number other than 20 or 25 is simply not found by
    // look-ups for dkNews or dkPlayout.
    qint32 kind = 0;
    QString name;
    QString displayName;
    QString location;
    QString connection;   // masked (an older or hand-made entry may hold its password)
    // Stands in for the station name when the Description row has none, and is the main source for
    // a playout database.
    QString stationName;
};

// Turns a bare sub-key name into a full path: "Database1" becomes
// "SOFTWARE\Quensor\NewsDatabases\Database1".
QString entryKey(const QString &subKey)
{
    return kListKey + "\\" + subKey;
}

// The list of a first start holds the default database.
void ensureDefaultList()
{
    // Only a missing list key brings the defaults. A key that exists but holds no entries is left
    // empty, so entries deleted by hand do not come back.
    if (Registry::keyExists(Hive::Machine, kListKey))
        return;
    const QString key = entryKey(QStringLiteral("Database1"));
    Registry::writeNumber(Hive::Machine, key, QStringLiteral("Kind"), DatabaseList::dkNews);
    Registry::writeText(Hive::Machine, key, QStringLiteral("Name"), DatabaseList::DefaultName());
    Registry::writeText(Hive::Machine, key, QStringLiteral("DisplayName"), DatabaseList::DefaultName());
    Registry::writeText(Hive::Machine, key, QStringLiteral("Location"), DatabaseList::DefaultLocation());
    Registry::writeText(Hive::Machine, key, QStringLiteral("Connection"), DatabaseList::DefaultConnectText());
    // The playout engine's own default media database, listed as the one the default news database works
    // with ("Playout", as the engine names it), so that a first start links the two without questions.
    const QString playout = entryKey(QStringLiteral("Database2"));
    // This entry gets no Location: DatabaseLocations leaves it out, and GetDatabaseInfo uses the
    // caller's location instead.
    Registry::writeNumber(Hive::Machine, playout, QStringLiteral("Kind"), DatabaseList::dkPlayout);
    Registry::writeText(Hive::Machine, playout, QStringLiteral("Name"), QStringLiteral("Playout"));
    Registry::writeText(Hive::Machine, playout, QStringLiteral("DisplayName"), QStringLiteral("Playout"));
    // The same connection text as the News entry, so both are found on one server and only kind
    // and name tell them apart.
    Registry::writeText(Hive::Machine, playout, QStringLiteral("Connection"), DatabaseList::DefaultConnectText());
}

QList<ListEntry> readEntries()
{
    // Has to come before the sub-keys are read, or the very first call would return an empty list.
    ensureDefaultList();
    QList<ListEntry> entries;
    for (const QString &subKey : Registry::subKeys(Hive::Machine, kListKey)) {
        ListEntry entry;
        entry.key = entryKey(subKey);
        entry.kind = qint32(Registry::readNumber(Hive::Machine, entry.key, QStringLiteral("Kind")));
        entry.name = Registry::readText(Hive::Machine, entry.key, QStringLiteral("Name"));
        entry.displayName = Registry::readText(Hive::Machine, entry.key, QStringLiteral("DisplayName"));
        entry.location = Registry::readText(Hive::Machine, entry.key, QStringLiteral("Location"));
        entry.connection = Registry::readText(Hive::Machine, entry.key, QStringLiteral("Connection"));
        entry.stationName = Registry::readText(Hive::Machine, entry.key, QStringLiteral("StationName"));
        // An entry without a name could not be opened or matched, so it is skipped. Its sub-key
        // stays in the registry and its number still counts as taken in rememberEntry.
        if (!entry.name.isEmpty())
            entries.append(entry);
    }
    return entries;
}

// Both sides go through the same mask, so a changed or differently stored password does not split
// one server into two. Letter case is ignored as well.
bool sameConnection(const QString &stored, const QString &given)
{
    return DbConnectText::mask(stored).compare(DbConnectText::mask(given), Qt::CaseInsensitive) == 0;
}

// Returns the first entry that agrees in kind, name and connection. Kind is part of the match, so
// a news and a playout database of the same name on one server keep separate entries.
std::optional<ListEntry> findEntry(qint32 kind, const QString &connectText, const QString &name)
{
    for (const ListEntry &entry : readEntries()) {
        if (entry.kind == kind && entry.name.compare(name, Qt::CaseInsensitive) == 0
            && sameConnection(entry.connection, connectText))
            return entry;
    }
    return std::nullopt;
}

// Adds the database to the list, or brings its location up to date; returns its sub-key.
QString rememberEntry(qint32 kind, const QString &location, const QString &connectText, const QString &name,
                      const QString &displayName)
{
    // A database already listed is updated in place, which keeps repeated openings from adding
    // duplicates. Its stored display name is left alone, and an empty location does not wipe the
    // stored one.
    if (const auto existing = findEntry(kind, connectText, name)) {
        if (!location.isEmpty() && existing->location != location)
            Registry::writeText(Hive::Machine, existing->key, QStringLiteral("Location"), location);
        // An entry that still holds a password keeps it no longer.
        if (existing->connection != DbConnectText::mask(existing->connection))
            Registry::writeText(Hive::Machine, existing->key, QStringLiteral("Connection"),
                                DbConnectText::mask(existing->connection));
        return existing->key;
    }
    int number = 1;
    // Takes the raw sub-key names rather than readEntries, because that skips nameless entries and
    // their keys would then be overwritten.
    const QStringList taken = Registry::subKeys(Hive::Machine, kListKey);
    // Finds the lowest free number: with Database1 and Database3 taken, the loop stops at 2 and
    // the new entry becomes Database2. Registry key names ignore letter case, hence the
    // comparison.
    while (taken.contains(QStringLiteral("Database%1").arg(number), Qt::CaseInsensitive))
        ++number;
    const QString key = entryKey(QStringLiteral("Database%1").arg(number));
    Registry::writeNumber(Hive::Machine, key, QStringLiteral("Kind"), kind);
    Registry::writeText(Hive::Machine, key, QStringLiteral("Name"), name);
    Registry::writeText(Hive::Machine, key, QStringLiteral("DisplayName"), displayName.isEmpty() ? name : displayName);
    Registry::writeText(Hive::Machine, key, QStringLiteral("Location"), location);
    Registry::writeText(Hive::Machine, key, QStringLiteral("Connection"), DbConnectText::mask(connectText));
    return key;
}

// The server text names no catalog, so the database is added here: "Provider=SQLite;Data
// Source=/q/News" with the name "News" ends in ";Initial Catalog=News".
QString catalogText(const QString &connectText, const QString &name)
{
    return connectText + ";Initial Catalog=" + name;
}

// The Description table as a new news database gets it. Version 0 lies below every structure version,
// so the first opening validates and completes the database.
bool createDescription(DbConnection &connection, const QString &displayName)
{
    using namespace platform::ado;
    platform::DbTableSpec table;
    table.name = QStringLiteral("Description");
    table.columns = {
        {QStringLiteral("Name"), adVarWChar, 254, true},
        {QStringLiteral("StationName"), adVarWChar, 254, true},
        {QStringLiteral("Version"), adSingle, 0, true},
        {QStringLiteral("Created"), adDBTimeStamp, 0, true},
        {QStringLiteral("LastAccessed"), adDBTimeStamp, 0, true},
        {QStringLiteral("LastAccessedSoftware"), adVarWChar, 254, true},
        {QStringLiteral("SubType"), adInteger, 0, true},
    };
    platform::DbCatalog catalog(connection);
    if (!catalog.createTable(table))
        return false;
    // SubType 0 marks this as the row that isOwnRow looks for. The columns not named here stay
    // Null until something fills them. On failure the reason is left in connection.lastError(),
    // where the callers fetch it.
    return connection
        .execute(QStringLiteral("INSERT INTO [Description] ([Name],[Version],[Created],[SubType]) VALUES (?,?,?,?)"),
                 {displayName, 0.0, QDateTime::currentDateTimeUtc(), 0})
        .has_value();
}

// The news database's own row: the first whose SubType is Null or 0 (or the first of a table without
// SubType).
bool isOwnRow(const platform::DbRecordset &rows)
{
    if (!rows.hasField(QStringLiteral("SubType")))
        return true;
    // Null is accepted like 0, so a row written without a SubType still counts; a row with SubType
    // 3 is passed over.
    const QVariant subType = rows.value(QStringLiteral("SubType"));
    return subType.isNull() || subType.toInt() == 0;
}

} // namespace

QString DatabaseList::DefaultLocation()
{
    return quensorHome() + "/News";
}

// Data Source names the folder, not the file; the file follows once catalogText has added the
// database name.
QString DatabaseList::DefaultConnectText()
{
    return "Provider=SQLite;Data Source=" + DefaultLocation();
}

QString DatabaseList::DefaultName()
{
    return QStringLiteral("News");
}

// Returns false so that a bool method can record the reason and leave in one statement.
// newsDatabaseInfo returns a pointer, so it calls this and then returns nullptr itself.
bool DatabaseList::fail(const QString &reason)
{
    m_lastError = reason;
    return false;
}

// Tries the database as a news database first and turns to the list only when a look-up fails that
// way. A playout database has no Description table, so the first attempt cannot answer for it.
std::shared_ptr<NewsDatabaseInfo> DatabaseList::GetDatabaseInfo(const QString &Location, const QString &ConnectText,
                                                                 const QString &Name, bool ExistingOnly)
{
    std::shared_ptr<NewsDatabaseInfo> info = newsDatabaseInfo(Location, ConnectText, Name, ExistingOnly);
    // An opening that may create things reports its failure at once; the playout fallback serves
    // look-ups only.
    if (info || !ExistingOnly)
        return info;
    const std::optional<ListEntry> playout = findEntry(dkPlayout, ConnectText, Name);
    if (!playout)
        return nullptr;
    // The failed news attempt left its reason here, which would contradict the answer found. If no
    // playout entry matches either, that reason stays for the caller.
    m_lastError.clear();
    info = std::make_shared<NewsDatabaseInfo>();
    info->SetDatabaseLocation(playout->location.isEmpty() ? Location : playout->location);
    info->SetConnectText(ConnectText);
    info->SetDatabaseName(playout->name);
    info->SetDisplayName(playout->displayName.isEmpty() ? playout->name : playout->displayName);
    // Reads the display name back, so it must be set first. An entry named "Playout" with neither
    // display nor station name ends up with "Playout" for all three.
    info->SetStationName(playout->stationName.isEmpty() ? info->DisplayName() : playout->stationName);
    info->SetIsSQLServer(true);
    info->SetDatabaseKind(dkPlayout);
    return info;
}

std::shared_ptr<NewsDatabaseInfo> DatabaseList::newsDatabaseInfo(const QString &Location, const QString &ConnectText,
                                                                  const QString &Name, bool ExistingOnly)
{
    m_lastError.clear();
    if (Name.trimmed().isEmpty() || ConnectText.trimmed().isEmpty()) {
        fail(QStringLiteral("No database name or connection was given"));
        return nullptr;
    }
    QString why;
    // Parsed before anything is opened, to learn the engine and, for SQLite, the folder and file
    // to check.
    const auto settings = DbConnectText::parse(catalogText(ConnectText, Name), &why);
    if (!settings) {
        fail(why);
        return nullptr;
    }
    bool newFile = false;
    if (settings->engine == platform::DbEngine::SQLite) {
        // Noted before the opening, because SQLite by default creates a missing file when it opens
        // one. A look-up must stop here, or it would leave an empty database behind.
        newFile = !QFileInfo::exists(settings->sqliteFile());
        if (newFile && ExistingOnly) {
            fail("There is no database file " + settings->sqliteFile());
            return nullptr;
        }
        if (newFile && !QDir().mkpath(settings->folder)) {
            fail("The folder " + settings->folder + " could not be made");
            return nullptr;
        }
    }

    DbConnection connection;
    if (!connection.open(catalogText(ConnectText, Name))) {
        // The reason is saved before cleaning up. A file that did not exist before this attempt is
        // removed, so that a later look-up does not take it for an existing database.
        fail(connection.lastError().description);
        if (newFile)
            QFile::remove(settings->sqliteFile());
        return nullptr;
    }
    platform::DbCatalog catalog(connection);
    if (!catalog.hasTable(QStringLiteral("Description"))) {
        // No result means the tables could not be read; an empty result means an unused catalog.
        // Only the second may become a news database, and only when ExistingOnly is false.
        const auto tables = catalog.tables();
        if (!tables) {
            fail(connection.lastError().description);
            return nullptr;
        }
        if (!tables->isEmpty() || ExistingOnly) {
            fail("The database '" + Name + "' is not a news database (it has no Description table)");
            return nullptr;
        }
        if (!createDescription(connection, Name)) {
            fail(connection.lastError().description);
            return nullptr;
        }
    }

    auto info = std::make_shared<NewsDatabaseInfo>();
    info->SetDatabaseLocation(Location);
    info->SetConnectText(ConnectText);
    info->SetDatabaseName(Name);
    // A starting value, replaced below only if the Description row holds a name that is not empty.
    info->SetDisplayName(Name);
    info->SetIsSQLServer(true);
    info->SetDatabaseKind(dkNews);
    auto rows = connection.query(QStringLiteral("SELECT * FROM [Description]"));
    if (!rows) {
        fail(connection.lastError().description);
        return nullptr;
    }
    // Stops at the first row that is the database's own: with SubTypes 3, 0, 0 the second row is
    // used. If no row qualifies, the version stays 0 and the display name stays Name.
    for (; !rows->eof(); rows->moveNext()) {
        if (!isOwnRow(*rows))
            continue;
        info->SetVersion(rows->value(QStringLiteral("Version")).toFloat());
        const QString displayName = rows->value(QStringLiteral("Name")).toString();
        if (!displayName.isEmpty())
            info->SetDisplayName(displayName);
        info->SetStationName(rows->value(QStringLiteral("StationName")).toString());
        info->SetLastAccessed(rows->value(QStringLiteral("LastAccessed")).toDateTime());
        info->SetLastAccessedSoftware(rows->value(QStringLiteral("LastAccessedSoftware")).toString());
        break;
    }
    rows->close();

    // Reached only after the Description table was read, so a database that could not be opened is
    // not remembered.
    rememberEntry(dkNews, Location, ConnectText, Name, info->DisplayName());
    // A Description table of an older layout may have no station column: the list remembers it then.
    if (info->StationName().isEmpty()) {
        if (const auto entry = findEntry(dkNews, ConnectText, Name))
            info->SetStationName(entry->stationName);
    }
    return info;
}

qint32 DatabaseList::NumberDatabases(qint32 Kind, const QString &Location, const QString &ConnectText,
                                     QString *FirstName) const
{
    Q_UNUSED(Location);
    const QStringList names = DatabaseNames(Kind, ConnectText);
    if (FirstName)
        *FirstName = names.value(0);
    return qint32(names.size());
}

// Const, yet the first call on a machine may write the default list, because readEntries seeds it.
QStringList DatabaseList::DatabaseNames(qint32 Kind, const QString &ConnectText) const
{
    QStringList names;
    for (const ListEntry &entry : readEntries()) {
        if (entry.kind == Kind && sameConnection(entry.connection, ConnectText))
            names.append(entry.name);
    }
    return names;
}

// Looks across all connections, unlike DatabaseNames. Folders are compared exactly, so two
// spellings of one path both appear.
QStringList DatabaseList::DatabaseLocations(qint32 Kind) const
{
    QStringList locations;
    for (const ListEntry &entry : readEntries()) {
        if (entry.kind == Kind && !entry.location.isEmpty() && !locations.contains(entry.location))
            locations.append(entry.location);
    }
    return locations;
}

bool DatabaseList::CreateDatabase(qint32 Kind, const QString &Location, const QString &ConnectText,
                                  const QString &Name, const QString &DisplayName, bool Silent)
{
    Q_UNUSED(Silent)
    m_lastError.clear();
    if (Kind != dkNews)
        return fail(QStringLiteral("Only news databases can be made here"));
    QString why;
    // Also settles which engine is meant, and with it whether a server database or a folder has to
    // be made first.
    const auto settings = DbConnectText::parse(catalogText(ConnectText, Name), &why);
    if (!settings)
        return fail(why);
    if (!Location.isEmpty())
        QDir().mkpath(Location);

    if (settings->engine == platform::DbEngine::PostgreSQL) {
        // The name becomes an identifier of the server's own statement: only a plain name is accepted.
        static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
        // One leading letter or underscore and up to 62 more characters make 63 at most,
        // PostgreSQL's usual identifier length. "News_2" passes; "2News" and "my-news" are
        // refused.
        if (!plainName.match(Name).hasMatch())
            return fail("'" + Name + "' is not a name a server database can have");
        // If the database opens, it already exists and needs no creating. Otherwise the statement
        // is sent through the "postgres" database, since a PostgreSQL session must be connected to
        // some existing database.
        DbConnection probe;
        if (!probe.open(catalogText(ConnectText, Name))) {
            DbConnection server;
            if (!server.open(catalogText(ConnectText, QStringLiteral("postgres"))))
                return fail(server.lastError().description);
            // Quoting keeps the letter case: PostgreSQL would fold an unquoted News to news, and
            // the opening below asks for News.
            if (!server.executeNative("CREATE DATABASE " + server.dialect().quoteIdentifier(Name)))
                return fail(server.lastError().description);
        }
    }

    DbConnection connection;
    // SQLite can create the file but not the folders above it, so the folder must exist before the
    // opening.
    if (settings->engine == platform::DbEngine::SQLite && !QDir().mkpath(settings->folder))
        return fail("The folder " + settings->folder + " could not be made");
    if (!connection.open(catalogText(ConnectText, Name)))
        return fail(connection.lastError().description);
    platform::DbCatalog catalog(connection);
    // A database that has the table skips straight to being remembered, so repeating the call
    // succeeds without adding a second row.
    if (!catalog.hasTable(QStringLiteral("Description"))) {
        const auto tables = catalog.tables();
        if (!tables)
            return fail(connection.lastError().description);
        if (!tables->isEmpty())
            return fail("The database '" + Name + "' already holds tables of another kind");
        if (!createDescription(connection, DisplayName.isEmpty() ? Name : DisplayName))
            return fail(connection.lastError().description);
    }
    rememberEntry(dkNews, Location, ConnectText, Name, DisplayName);
    return true;
}

bool DatabaseList::StoreDatabaseValue(qint32 ValueKind, const QString &Value, const QString &Location,
                                      const QString &ConnectText, const QString &Name)
{
    m_lastError.clear();
    if (Name.trimmed().isEmpty())
        return fail(QStringLiteral("No database name was given"));
    // Adds the database to the list if it is not there yet, so there is always a sub-key to write
    // the value under.
    const QString key = rememberEntry(dkNews, Location, ConnectText, Name, QString());
    // Other kinds never open the database: kind 7 is stored as the registry value "Value7".
    if (ValueKind != vkStationName)
        return Registry::writeText(Hive::Machine, key, "Value" + QString::number(ValueKind), Value);

    // The list is written first, so it keeps the new station name even when the database cannot be
    // opened and the call returns false.
    Registry::writeText(Hive::Machine, key, QStringLiteral("StationName"), Value);
    DbConnection connection;
    if (!connection.open(catalogText(ConnectText, Name)))
        return fail(connection.lastError().description);
    platform::DbCatalog catalog(connection);
    // An older Description table may lack the column, and the UPDATE below would fail without it.
    if (!catalog.findColumn(QStringLiteral("Description"), QStringLiteral("StationName"))
        && !catalog.addColumn(QStringLiteral("Description"), {QStringLiteral("StationName"), platform::ado::adVarWChar, 254, true}))
        return fail(connection.lastError().description);
    // The same test as isOwnRow, in SQL. It applies to each matching row, not just the first, and
    // to the whole table when there is no SubType column.
    const bool hasSubType = catalog.findColumn(QStringLiteral("Description"), QStringLiteral("SubType")).has_value();
    const QString where = hasSubType ? QStringLiteral(" WHERE [SubType] IS NULL OR [SubType]=0") : QString();
    // The value is bound as a parameter, so quotes in a station name need no escaping.
    const auto changed = connection.execute("UPDATE [Description] SET [StationName]=?" + where, {Value});
    if (!changed)
        return fail(connection.lastError().description);
    return true;
}
