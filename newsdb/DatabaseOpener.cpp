// The steps of opening and closing a news database that need no part but the context: the checks and
// the connection, the structure version, the working folders, the station name, the action records to
// the host and the last-access record.
#include "newsdb/DatabaseOpener.h"
#include "newsdb/NewsDBContext.h"
#include "newsdb/cNewsDB.h"
#include "newsdb/iNewsDBWindows.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "platform/databases/DatabaseChooser.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/playout/IPlaySysCallback.h"
#include "platform/sql/DbCatalog.h"
#include "platform/sql/DbConnectText.h"
#include "platform/sql/DbConnection.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

const QString kOpenedTitle = QStringLiteral("News Database Opened");
const QString kClosedTitle = QStringLiteral("News Database Closed");

} // namespace

DatabaseOpener::DatabaseOpener(NewsDBContext &context)
    : m_context(context)
{
}

void DatabaseOpener::LogOpening(const QString &text, qint32 success)
{
    logAction(0, kOpenedTitle, text, success);
}

void DatabaseOpener::LogClosing(const QString &text)
{
    logAction(1, kClosedTitle, text, 1);
}

// Openings go to the host under action reference 0 and closings under 1. Without a callback the
// record is dropped silently, so the opening steps also run in a program that has no host.
void DatabaseOpener::logAction(qint32 actionReference, const QString &title, const QString &text, qint32 success)
{
    if (m_context.callback)
        m_context.callback->LogAction(16, actionReference, title, text, success);
}

// Builds text such as "Name v5.2.0" for the last-access record. Both name and version come from
// the application's static properties, so the object chosen here only decides whether there is any
// text at all.
QString DatabaseOpener::softwareText() const
{
    // Without a host application the running program's own application object names the software.
    const QCoreApplication *application = m_context.parentApp ? m_context.parentApp : QCoreApplication::instance();
    if (!application)
        return {};
    const QStringList version = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    // value() gives an empty string past the end of the list and toInt() gives 0 for anything that
    // is not a number, so "5.2" becomes 5.2.0 and a fourth part is left out.
    const auto part = [&version](int index) { return QString::number(version.value(index).toInt()); };
    return QCoreApplication::applicationName() + " v" + part(0) + "." + part(1) + "." + part(2);
}

// The description is read without a test, so this must run after DescribeDatabase has succeeded
// and before ReleaseDatabaseInfo.
void DatabaseOpener::RecordLastAccess()
{
    UpdateLastAccessedADO(m_context.databaseInfo->DatabaseLocation(), m_context.databaseInfo->ConnectText(),
                          m_context.databaseInfo->DatabaseName(), QDateTime::currentDateTime(), softwareText(), false, 0);
}

// The description and the server flag are cleared together, so the flag never outlives the
// database it was read from. The connection is left alone here; abandonOpening closes it.
void DatabaseOpener::ReleaseDatabaseInfo()
{
    m_context.databaseInfo.reset();
    m_context.isSqlServer = false;
}

// An empty result means the opening may go on; a value is the result the whole opening ends with.
// The location and the name are tested first, so when everything is missing the refusal is only
// logged and no box appears.
std::optional<qint32> DatabaseOpener::RefusalBeforeOpening(const QString &DBLocation, const QString &DBConnect,
                                                           const QString &name)
{
    if (DBLocation.isEmpty() || name.isEmpty()) {
        LogOpening(QStringLiteral("No Database specified"), 0);
        WriteDebugLog(QStringLiteral("Exit: No DBLocation/Name"), dbmNormal);
        return -1;
    }
    // An empty connect text means that no server was named. This refusal shows a box and writes to
    // the debug log, but sends no action record to the host.
    if (DBConnect.isEmpty()) {
        NewsDBContext::Ask(QStringLiteral("Zephra News will only work with SQL Server - it does not support Jet or Access "
                           "Databases\n\nPlease contact Corvane for more information"),
            platform::PromptButtons::Ok, platform::PromptIcon::Critical);
        WriteDebugLog(QStringLiteral("Exit cNewsDB:OpenNewsDatabase - Access not supported"), dbmMax);
        return -1;
    }
    return std::nullopt;
}

bool DatabaseOpener::DescribeDatabase(const QString &DBLocation, const QString &DBConnect, const QString &name,
                                      bool reopening)
{
    WriteDebugLog(QStringLiteral("Validating Database (General)"), dbmNormal);
    WriteDebugLog(QStringLiteral("Reading Database Information"), dbmNormal);
    DatabaseChooser chooser;
    m_context.databaseInfo = chooser.Databases().GetDatabaseInfo(DBLocation, DBConnect, name, false);
    // The chooser that failed also holds the error text, so the message is built from this same
    // object.
    if (!m_context.databaseInfo) {
        const QString problem = "There was a problem reading the News Database information for '" + name
                                + "' and the error's description was reported as : \n\n\""
                                + chooser.Databases().LastError() + "\"";
        if (reopening)
            WriteDebugLog(problem, dbmNormal);
        else
            NewsDBContext::Ask(problem, platform::PromptButtons::Ok, platform::PromptIcon::Exclamation);
        return false;
    }
    // The flag is copied only once a description exists, and it stays valid until
    // ReleaseDatabaseInfo.
    m_context.isSqlServer = m_context.databaseInfo->IsSQLServer();
    return true;
}

std::optional<qint32> DatabaseOpener::OpenConnection(const QString &DBConnect, const QString &name)
{
    WriteDebugLog(QStringLiteral("Opening Database"), dbmNormal);
    // Each opening gets a connection object of its own. Code that still shares the earlier one
    // keeps that object and does not see this one.
    m_context.connection = std::make_shared<platform::DbConnection>();
    // The log names the engine that really opens it.
    const std::optional<platform::DbConnectSettings> engine = platform::DbConnectText::parse(DBConnect + ";Initial Catalog=" + name);
    // The parsed settings serve the log line only; open() below gets the text itself. Text that
    // cannot be parsed is logged as SQLite, like every engine other than PostgreSQL.
    const bool onServer = engine && engine->engine == platform::DbEngine::PostgreSQL;
    WriteDebugLog(QStringLiteral("Opening database (") + (onServer ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"))
                      + QStringLiteral(")"),
                  dbmNormal);
    // The database name is added at the end of the connect text: "Server=a" and "News" give
    // "Server=a;Initial Catalog=News".
    if (!m_context.connection->open(DBConnect + ";Initial Catalog=" + name)) {
        const platform::DbError error = m_context.connection->lastError();
        WriteDebugLog("Exit: Couldn't open the ADO Connection " + error.description, dbmNormal);
        ReleaseDatabaseInfo();
        // An error without a number becomes -1, so a failed connection never gives 0 as its
        // result.
        return error.number != 0 ? error.number : -1;
    }
    return std::nullopt;
}

// Needs a described database, because the answer is also put into the description. It gives no
// result: without a window or an answer the opening simply goes on with no station name.
void DatabaseOpener::AskForStationName(const QString &DBLocation, const QString &DBConnect, const QString &DBName)
{
    iNewsDBWindows *windows = NewsDBContext::Windows();
    if (!windows) {
        WriteDebugLog(QStringLiteral("No station name, and no window to ask for one in"), dbmNormal);
        return;
    }
    QString answer;
    if (!windows->AskText(QStringLiteral("What is the name of your Station?\n\n"
                                         "(Your News database will be given this name as well)"),
                          QStringLiteral("Open Station Database"), QStringLiteral("My Radio Station Name"), answer))
        return;
    DatabaseChooser chooser;
    // The name goes into the stored database list and then into the description in memory, so the
    // current session shows it without reading the list again.
    chooser.Databases().StoreDatabaseValue(DatabaseList::vkStationName, answer, DBLocation, DBConnect, DBName);
    m_context.databaseInfo->SetStationName(answer);
}

std::optional<qint32> DatabaseOpener::StoreCurrentVersion()
{
    // An equal or higher version is left as it is, so the stored number is never lowered.
    if (m_context.databaseInfo->Version() >= cNewsDB::CurrentDatabaseVersion)
        return std::nullopt;
    WriteDebugLog("Updating Database version number to " + QString::number(cNewsDB::CurrentDatabaseVersion), dbmNormal);
    // Where Description has a SubType column, only rows with Null or 0 there get the version.
    // Without the column the condition must be left out, or the statement would fail on an unknown
    // name.
    const QString own = platform::DbCatalog(*m_context.connection).findColumn(QStringLiteral("Description"),
                                                                      QStringLiteral("SubType"))
        ? QStringLiteral(" WHERE [SubType] IS NULL OR [SubType]=0")
        : QString();
    const QVariant newVersion = double(cNewsDB::CurrentDatabaseVersion);
    auto changed = m_context.connection->execute("UPDATE [Description] SET [Version]=?" + own, {newVersion});
    // No row changed means there is none to hold the version, so one is added. If that insert
    // fails, changed becomes empty and the test below catches both statements.
    if (changed && *changed == 0)
        changed = m_context.connection->execute(QStringLiteral("INSERT INTO [Description] ([Version]) VALUES (?)"),
                                        {newVersion});
    if (!changed) {
        // The error is copied before abandonOpening closes the connection it came from.
        const platform::DbError error = m_context.connection->lastError();
        return abandonOpening("Couldn't update the Database version: " + error.description, error.number);
    }
    m_context.databaseInfo->SetVersion(cNewsDB::CurrentDatabaseVersion);
    return std::nullopt;
}

std::optional<qint32> DatabaseOpener::CreateWorkingFolders(const QString &DBLocation)
{
    for (const QString &folder : {QStringLiteral("/Temp"), QStringLiteral("/Logs"), QStringLiteral("/StoryFiles")}) {
        const QString path = DBLocation + folder;
        // An existing folder is kept with its contents. With "D:/News" the first path is
        // "D:/News/Temp". The first folder that cannot be made ends the opening, and those made
        // before it stay.
        if (!FileFunctions::FolderExists(path) && !FileFunctions::CreateFolder(path))
            return abandonOpening("Couldn't create the folder " + path, errPathNotFound);
    }
    return std::nullopt;
}

// Hands the given result back unchanged, so a failing step can clean up and return in one
// statement. The connection object stays in the context, closed.
qint32 DatabaseOpener::abandonOpening(const QString &reason, qint32 result)
{
    WriteDebugLog("Exit cNewsDB:OpenNewsDatabase - " + reason, dbmNormal);
    ReleaseDatabaseInfo();
    if (m_context.connection)
        m_context.connection->close();
    return result;
}
