/*
 * Opens the playout media database on SQLite or PostgreSQL and brings its tables up to the layout
 * described here before anyone can use it. Open parses the connection text, prepares the place (a
 * folder for SQLite, a missing database on a server), connects, and then creates missing tables
 * and columns. The database name is recorded only after all of this has succeeded, and a failure
 * leaves the connection closed with the reason in the last error. Station settings are then read
 * over the same connection, falling back to the caller's default.
 */
#include "platform/playout/PlayoutDatabase.h"

#include "platform/sql/AdoType.h"
#include "platform/sql/DbCatalog.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"

#include <QDir>

using namespace platform;

namespace {

// Columns are nullable unless told otherwise. This matters for later additions, since
// completeSchema adds only nullable columns to a table that already exists.
DbColumnSpec column(const QString &name, int type, int size = 0, bool nullable = true)
{
    return DbColumnSpec{name, type, size, nullable};
}

// The one description of the layout, used both to create tables and to complete older ones. A
// column added here must be nullable to reach existing databases. Indexes are made only together
// with a new table, so one added here does not reach a table that already exists.
std::vector<DbTableSpec> playoutTables()
{
    DbTableSpec media{QStringLiteral("Media"), false, {}, {}};
    media.columns = {
        column("MediaId", ado::adInteger, 0, false),
        column("ItemType", ado::adInteger, 0, false),
        column("ItemTitleId", ado::adInteger),
        column("CreatedDateUtc", ado::adDate),
        column("LastModifiedDateUtc", ado::adDate),
        column("MediaText", ado::adLongVarWChar),
        column("AudioLength", ado::adDouble, 0, false),
        column("CreatedBy", ado::adVarWChar, 255),
        column("OutCue", ado::adVarWChar, 255),
    };
    // Adds nine columns, from ExtraText1, ExtraNumber1 and ExtraNote1 up to ExtraNote3; the
    // numbers may not be null, the texts and notes may.
    for (int i = 1; i <= 3; ++i) {
        media.columns.push_back(column(QString("ExtraText%1").arg(i), ado::adVarWChar, 255));
        media.columns.push_back(column(QString("ExtraNumber%1").arg(i), ado::adInteger, 0, false));
        media.columns.push_back(column(QString("ExtraNote%1").arg(i), ado::adLongVarWChar));
    }
    media.indexes = {DbIndexSpec{"PK_Media", {"MediaId"}, true, true},
                     DbIndexSpec{"IX_Media_ItemType", {"ItemType"}, false, false}};

    DbTableSpec titles{QStringLiteral("ItemTitles"), false, {}, {}};
    titles.columns = {column("ItemTitleId", ado::adInteger, 0, false), column("ItemTitle", ado::adVarWChar, 255)};
    titles.indexes = {DbIndexSpec{"PK_ItemTitles", {"ItemTitleId"}, true, true}};

    DbTableSpec attributes{QStringLiteral("MediaAttributes"), false, {}, {}};
    attributes.columns = {column("mediaID", ado::adInteger, 0, false), column("StationId", ado::adInteger, 0, false),
                          column("AttributeType", ado::adInteger, 0, false),
                          column("AttributeNumber", ado::adInteger, 0, false),
                          column("AttributeIndex", ado::adInteger, 0, false)};
    // AttributeNumber is outside the key, so one item can hold several numbers of the same type at
    // one station, told apart by AttributeIndex: the keys (7, 0, 1, 0) and (7, 0, 1, 1) can both
    // exist.
    attributes.indexes = {
        DbIndexSpec{"PK_MediaAttributes", {"mediaID", "StationId", "AttributeType", "AttributeIndex"}, true, true}};

    DbTableSpec values{QStringLiteral("MediaAttributeValues"), false, {}, {}};
    values.columns = {column("ItemType", ado::adInteger, 0, false), column("AttributeType", ado::adInteger, 0, false),
                      column("ValueIndex", ado::adInteger, 0, false), column("ValueNumber", ado::adInteger, 0, false),
                      column("ValueName", ado::adVarWChar, 255), column("ValueColour", ado::adInteger, 0, false)};
    values.indexes = {
        DbIndexSpec{"PK_MediaAttributeValues", {"ItemType", "AttributeType", "ValueIndex"}, true, true}};

    DbTableSpec stations{QStringLiteral("StationSettings"), false, {}, {}};
    stations.columns = {column("StationId", ado::adInteger, 0, false), column("SettingName", ado::adVarWChar, 255, false),
                        column("SettingValue", ado::adVarWChar, 255)};
    // One row for each station and name, which is why StationSetting needs to look at the first
    // row only.
    stations.indexes = {DbIndexSpec{"PK_StationSettings", {"StationId", "SettingName"}, true, true}};

    return {media, titles, attributes, values, stations};
}

// A PostgreSQL connection text for a database of the server that settings name.
QString postgresText(const DbConnectSettings &settings, const QString &catalog)
{
    // Quotes a value and doubles the quotes inside it, so a semicolon in a password does not end
    // the value: a"b;c becomes "a""b;c".
    const auto quoted = [](QString value) { return QLatin1Char('"') + value.replace('"', "\"\"") + QLatin1Char('"'); };
    return "Provider=PostgreSQL;Data Source=" + quoted(settings.host + ':' + QString::number(settings.port))
        + ";User ID=" + quoted(settings.user) + ";Password=" + quoted(settings.password)
        + ";Initial Catalog=" + quoted(catalog);
}

} // namespace

PlayoutDatabase::PlayoutDatabase()
    : m_connection(std::make_unique<DbConnection>())
{
}

PlayoutDatabase::~PlayoutDatabase() = default;

bool PlayoutDatabase::Open(const QString &connectText)
{
    // Closing first means that a failure at any later step leaves no connection and no name, even
    // if another database was open before.
    Close();
    m_lastError.clear();
    QString reason;
    std::optional<DbConnectSettings> settings = DbConnectText::parse(connectText, &reason);
    if (!settings) {
        m_lastError = reason;
        return false;
    }
    // SQLite can create a database file but not the folder it lies in.
    if (settings->engine == DbEngine::SQLite && !QDir().mkpath(settings->folder)) {
        m_lastError = "The folder " + settings->folder + " could not be made";
        return false;
    }
    QString text = connectText;
    const bool server = settings->engine == DbEngine::PostgreSQL;
    if (server) {
        // Database names compare without regard to case, as on the original server: on this one the
        // database is the lower-case name.
        settings->catalog = settings->catalog.toLower();
        // Rebuilt because the text passed in still has the name as it was typed: "Playout" has
        // become "playout". Only host, port, user, password and database name are carried over.
        text = postgresText(*settings, settings->catalog);
    }
    // On a server the database is made when it is missing, looked for only when it does not open: it
    // mostly exists, and each connection costs the server a process of its own.
    bool opened = m_connection->open(text);
    // Any failed open on a server leads here, a refused login included; the helper's own
    // connection then reports the reason. If the database turns out to exist, the second open
    // decides, and its error is the one kept.
    if (!opened && server) {
        if (!createDatabaseWhenMissing(*settings))
            return false;
        opened = m_connection->open(text);
    }
    if (!opened) {
        m_lastError = m_connection->lastError().description;
        return false;
    }
    // completeSchema has already set the error text, and closing only the connection keeps it.
    if (!completeSchema()) {
        m_connection->close();
        return false;
    }
    m_name = settings->catalog;
    return true;
}

void PlayoutDatabase::Close()
{
    m_connection->close();
    m_name.clear();
}

bool PlayoutDatabase::IsOpen() const
{
    return m_connection->isOpen();
}

QString PlayoutDatabase::StationSetting(qint32 station, const QString &name, const QString &defaultValue)
{
    if (!IsOpen())
        return defaultValue;
    std::optional<DbRecordset> rows = m_connection->query(
        QStringLiteral("SELECT [SettingValue] FROM [StationSettings] WHERE [StationId]=? AND [SettingName]=?"),
        {station, name});
    if (!rows) {
        m_lastError = m_connection->lastError().description;
        return defaultValue;
    }
    // eof is tested first because without a row there is no value to read. A missing row and a
    // null give the default; a stored empty text is returned as it is.
    return rows->eof() || rows->value(0).isNull() ? defaultValue : rows->value(0).toString();
}

// True means that the database exists now, whether found or just made. The name must already be in
// lower case, because the lookup compares it exactly.
bool PlayoutDatabase::createDatabaseWhenMissing(const DbConnectSettings &settings)
{
    // The server's maintenance database answers whether the database exists and makes it.
    const QString serverText = postgresText(settings, QStringLiteral("postgres"));
    DbConnection server;
    if (!server.open(serverText)) {
        m_lastError = server.lastError().description;
        return false;
    }
    const std::optional<DbRecordset> found =
        server.queryNative("SELECT 1 FROM pg_database WHERE datname = ?", {settings.catalog});
    if (!found) {
        m_lastError = server.lastError().description;
        return false;
    }
    if (!found->eof())
        return true;
    // A database name cannot be a bound parameter in this statement, so it is quoted as an
    // identifier. PostgreSQL refuses CREATE DATABASE inside a transaction, so none may be open on
    // this connection.
    if (!server.executeNative("CREATE DATABASE " + server.dialect().quoteIdentifier(settings.catalog))) {
        m_lastError = server.lastError().description;
        return false;
    }
    return true;
}

bool PlayoutDatabase::completeSchema()
{
    DbConnection &db = *m_connection;
    DbCatalog catalog(db);
    // Read once, before the loop, so the list shows which tables were there before this call.
    const std::optional<QStringList> existing = catalog.tables();
    if (!existing) {
        m_lastError = db.lastError().description;
        return false;
    }
    bool madeValues = false;
    for (const DbTableSpec &table : playoutTables()) {
        if (existing->contains(table.name, Qt::CaseInsensitive)) {
            // A media database made before a column was added gets it (every later column is nullable).
            for (const DbColumnSpec &column : table.columns) {
                // A missing column that may not be null is passed over, as the rows already in the
                // table would have no value for it.
                if (catalog.findColumn(table.name, column.name) || !column.nullable)
                    continue;
                if (!catalog.addColumn(table.name, column)) {
                    m_lastError = "The column " + column.name + " could not be added: " + db.lastError().description;
                    return false;
                }
            }
            continue;
        }
        if (!catalog.createTable(table)) {
            m_lastError = "The table " + table.name + " could not be made: " + db.lastError().description;
            return false;
        }
        // Set only when the table is created in this call, so the starting row below is not
        // inserted again at later opens, even if users have changed or deleted it.
        madeValues = madeValues || table.name == QLatin1String("MediaAttributeValues");
    }
    if (madeValues) {
        // The values follow the order of the column list: ItemType 42, AttributeType 1, ValueIndex
        // 0, ValueNumber 1, then the name and the colour, stored as the integer 16777215.
        const bool seeded = db.execute("INSERT INTO [MediaAttributeValues] ([ItemType],[AttributeType],[ValueIndex],"
                                       "[ValueNumber],[ValueName],[ValueColour]) VALUES (?,?,?,?,?,?)",
                                       {42, 1, 0, 1, QStringLiteral("News Audio"), 0xFFFFFF})
                               .has_value();
        if (!seeded) {
            m_lastError = db.lastError().description;
            return false;
        }
    }
    return true;
}
