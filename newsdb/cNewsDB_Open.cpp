// Opening and closing a news database, the settings reload and the action records to the host.
#include "newsdb/cNewsDB.h"
#include "newsdb/StorySearchIndex.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/ProfileFunctions.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/databases/DatabaseChooser.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/category/CategoryItem.h"
#include "platform/playout/IPlaySysCallback.h"
#include "platform/sql/DbCatalog.h"
#include "platform/sql/DbConnectText.h"
#include "platform/sql/DbConnection.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

namespace {

const QString kOpenedTitle = QStringLiteral("News Database Opened");
const QString kClosedTitle = QStringLiteral("News Database Closed");

} // namespace

void cNewsDB::logAction(qint32 actionReference, const QString &title, const QString &text, qint32 success)
{
    if (m_context.callback)
        m_context.callback->LogAction(16, actionReference, title, text, success);
}

QString cNewsDB::softwareText() const
{
    // Without a host application the running program's own application object names the software.
    const QCoreApplication *application = m_context.parentApp ? m_context.parentApp : QCoreApplication::instance();
    if (!application)
        return {};
    const QStringList version = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    const auto part = [&version](int index) { return QString::number(version.value(index).toInt()); };
    return QCoreApplication::applicationName() + " v" + part(0) + "." + part(1) + "." + part(2);
}

void cNewsDB::recordLastAccess()
{
    UpdateLastAccessedADO(m_context.databaseInfo->DatabaseLocation(), m_context.databaseInfo->ConnectText(),
                          m_context.databaseInfo->DatabaseName(), QDateTime::currentDateTime(), softwareText(), false, 0);
}

void cNewsDB::releaseDatabaseInfo()
{
    m_context.databaseInfo.reset();
    m_context.isSqlServer = false;
}

qint32 cNewsDB::abandonOpening(const QString &reason, qint32 result)
{
    WriteDebugLog("Exit cNewsDB:OpenNewsDatabase - " + reason, dbmNormal);
    releaseDatabaseInfo();
    if (m_context.connection)
        m_context.connection->close();
    return result;
}

void cNewsDB::askForStationName(const QString &DBLocation, const QString &DBConnect, const QString &DBName)
{
    iNewsDBWindows *windows = Windows();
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
    chooser.Databases().StoreDatabaseValue(DatabaseList::vkStationName, answer, DBLocation, DBConnect, DBName);
    m_context.databaseInfo->SetStationName(answer);
}

qint32 cNewsDB::OpenNewsDatabase(const QString &DBLocation, const QString &DBConnect, const QString &DBName,
                                 enNewsAppType ApplicationType)
{
    WriteDebugLog("Start OpenNewsDatabase " + DBLocation + "," + platform::DbConnectText::mask(DBConnect) + ","
                      + DBName,
                  dbmNormal);
    QString name = DBName;
    if (name.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive))
        name = FileFunctions::PathWithoutExtension(name);

    WriteDebugLog(QStringLiteral("Closing any previous Database"), dbmNormal);
    CloseNewsDatabase();
    if (const std::optional<qint32> refusal = refusalBeforeOpening(DBLocation, DBConnect, name))
        return *refusal;
    if (!describeDatabase(DBLocation, DBConnect, name))
        return -1;
    if (const std::optional<qint32> failure = openConnection(DBConnect, name))
        return *failure;
    if (const qint32 code = completeStructure(); code != 0)
        return code;
    if (m_context.databaseInfo->StationName().isEmpty())
        askForStationName(DBLocation, DBConnect, name);

    // From here a failing step ends the opening with its error for the caller, and no database is open.
    WriteDebugLog(QStringLiteral("Checking Settings Table"), dbmNormal);
    if (const std::optional<qint32> failure = storeCurrentVersion())
        return *failure;
    if (const std::optional<qint32> failure = createWorkingFolders(DBLocation))
        return *failure;
    startUsingDatabase(DBLocation, name, ApplicationType);
    WriteDebugLog(QStringLiteral("Finished OpenNewsDatabase"), dbmNormal);
    return 0;
}

std::optional<qint32> cNewsDB::refusalBeforeOpening(const QString &DBLocation, const QString &DBConnect,
                                                    const QString &name)
{
    if (DBLocation.isEmpty() || name.isEmpty()) {
        logAction(0, kOpenedTitle, QStringLiteral("No Database specified"), 0);
        WriteDebugLog(QStringLiteral("Exit: No DBLocation/Name"), dbmNormal);
        return -1;
    }
    if (DBConnect.isEmpty()) {
        NewsDBContext::Ask(QStringLiteral("Zephra News will only work with SQL Server - it does not support Jet or Access "
                           "Databases\n\nPlease contact Corvane for more information"),
            platform::PromptButtons::Ok, platform::PromptIcon::Critical);
        WriteDebugLog(QStringLiteral("Exit cNewsDB:OpenNewsDatabase - Access not supported"), dbmMax);
        return -1;
    }
    return std::nullopt;
}

bool cNewsDB::describeDatabase(const QString &DBLocation, const QString &DBConnect, const QString &name)
{
    WriteDebugLog(QStringLiteral("Validating Database (General)"), dbmNormal);
    WriteDebugLog(QStringLiteral("Reading Database Information"), dbmNormal);
    DatabaseChooser chooser;
    m_context.databaseInfo = chooser.Databases().GetDatabaseInfo(DBLocation, DBConnect, name, false);
    if (!m_context.databaseInfo) {
        const QString problem = "There was a problem reading the News Database information for '" + name
                                + "' and the error's description was reported as : \n\n\""
                                + chooser.Databases().LastError() + "\"";
        if (m_health.Reopening())
            WriteDebugLog(problem, dbmNormal);
        else
            NewsDBContext::Ask(problem, platform::PromptButtons::Ok, platform::PromptIcon::Exclamation);
        return false;
    }
    m_context.isSqlServer = m_context.databaseInfo->IsSQLServer();
    return true;
}

std::optional<qint32> cNewsDB::openConnection(const QString &DBConnect, const QString &name)
{
    WriteDebugLog(QStringLiteral("Opening Database"), dbmNormal);
    m_context.connection = std::make_shared<platform::DbConnection>();
    // The log names the engine that really opens it.
    const std::optional<platform::DbConnectSettings> engine = platform::DbConnectText::parse(DBConnect + ";Initial Catalog=" + name);
    const bool onServer = engine && engine->engine == platform::DbEngine::PostgreSQL;
    WriteDebugLog(QStringLiteral("Opening database (") + (onServer ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"))
                      + QStringLiteral(")"),
                  dbmNormal);
    if (!m_context.connection->open(DBConnect + ";Initial Catalog=" + name)) {
        const platform::DbError error = m_context.connection->lastError();
        WriteDebugLog("Exit: Couldn't open the ADO Connection " + error.description, dbmNormal);
        releaseDatabaseInfo();
        return error.number != 0 ? error.number : -1;
    }
    return std::nullopt;
}

qint32 cNewsDB::completeStructure()
{
    // Compared in single precision, as the version is stored: 4.503 read back is not below 4.503.
    const float version = m_context.databaseInfo->Version();
    const qint64 alwaysValidate = ProfileFunctions::ReadRegistryNumber(
        platform::Hive::Machine, QStringLiteral("SOFTWARE\\Quensor"), QStringLiteral("AlwaysValidateDatabases"), 0);
    if (version >= CurrentDatabaseVersion && alwaysValidate == 0)
        return 0;
    WriteDebugLog(QStringLiteral("Updating Database Structure"), dbmNormal);
    const qint32 code = m_schema.ValidateDatabaseTables(m_context.databaseInfo->ConnectText().isEmpty());
    if (code != 0) {
        logAction(0, kOpenedTitle,
                  "'" + m_context.databaseInfo->DisplayName() + "' - Couldn't validate the Database's Structure", 0);
        WriteDebugLog(QStringLiteral("Exit: Couldn't validate Full DB Structure"), dbmNormal);
        releaseDatabaseInfo();
        m_context.connection->close();
        return code;
    }
    if (version > 4.0f && version < 4.004f)
        m_trees.AddDefaultTreeItem(QStringLiteral("StoryCategories"), dscArchive, 0, QStringLiteral("Story Archive"), 0,
                           0xFFFFFF, platform::CategoryItem::SystemWindowText, 0, QStringLiteral("Filing"));
    return 0;
}

std::optional<qint32> cNewsDB::storeCurrentVersion()
{
    if (m_context.databaseInfo->Version() >= CurrentDatabaseVersion)
        return std::nullopt;
    WriteDebugLog("Updating Database version number to " + QString::number(CurrentDatabaseVersion), dbmNormal);
    const QString own = platform::DbCatalog(*m_context.connection).findColumn(QStringLiteral("Description"),
                                                                      QStringLiteral("SubType"))
        ? QStringLiteral(" WHERE [SubType] IS NULL OR [SubType]=0")
        : QString();
    const QVariant newVersion = double(CurrentDatabaseVersion);
    auto changed = m_context.connection->execute("UPDATE [Description] SET [Version]=?" + own, {newVersion});
    if (changed && *changed == 0)
        changed = m_context.connection->execute(QStringLiteral("INSERT INTO [Description] ([Version]) VALUES (?)"),
                                        {newVersion});
    if (!changed) {
        const platform::DbError error = m_context.connection->lastError();
        return abandonOpening("Couldn't update the Database version: " + error.description, error.number);
    }
    m_context.databaseInfo->SetVersion(CurrentDatabaseVersion);
    return std::nullopt;
}

std::optional<qint32> cNewsDB::createWorkingFolders(const QString &DBLocation)
{
    for (const QString &folder : {QStringLiteral("/Temp"), QStringLiteral("/Logs"), QStringLiteral("/StoryFiles")}) {
        const QString path = DBLocation + folder;
        if (!FileFunctions::FolderExists(path) && !FileFunctions::CreateFolder(path))
            return abandonOpening("Couldn't create the folder " + path, errPathNotFound);
    }
    return std::nullopt;
}

void cNewsDB::startUsingDatabase(const QString &DBLocation, const QString &name, enNewsAppType ApplicationType)
{
    recordLastAccess();
    m_context.applicationType = ApplicationType;
    AppendToLog("Database opened " + DBLocation);
    if (!m_context.connection->notice().isEmpty()) {
        WriteDebugLog(m_context.connection->notice(), dbmNormal);
        AppendToLog(m_context.connection->notice());
    }
    ReadDatabaseSettings();
    logAction(0, kOpenedTitle, "'" + DBLocation + "/" + name + "'", 1);
    m_context.searchIndex->open(m_context.connection, [this](const QString &line) {
        WriteDebugLog(line, dbmNormal);
        AppendToLog(line);
    });
    // The welcome story of a database without stories comes with the story operations.
    WriteDebugLog(QStringLiteral("Adding Default Stories"), dbmNormal);
    addWelcomeStory();
}

bool cNewsDB::ReadDatabaseSettings()
{
    if (!m_context.settings)
        return false;
    UpdateCategoryTree();
    UpdatePriorityTree();
    WriteDebugLog(QStringLiteral("Reading Database Settings"), dbmNormal);
    m_context.settings->ReadSettings();
    return true;
}

qint32 cNewsDB::CloseNewsDatabase()
{
    // A database closed on purpose is not opened again by a health check.
    m_health.Forget();
    // A housekeeping run under way ends here, between two of its steps.
    endHouseKeeping(false, QStringLiteral("the database was closed meanwhile"));
    // A story still being saved apart is stored whole or not at all; its source finds it either way.
    m_writer.EndSavesApart();
    m_context.searchIndex->close();
    if (!m_context.databaseInfo)
        return 0;
    CategoryTrees::ReleaseCategoryIcons();
    m_itemsFiled.Close();
    recordLastAccess();
    logAction(1, kClosedTitle, m_context.databaseInfo->StationName() + " (" + m_context.databaseInfo->DisplayName() + ")", 1);
    m_context.databaseInfo->Clear();
    releaseDatabaseInfo();
    if (m_context.connection && m_context.connection->isOpen())
        m_context.connection->close();
    WriteDebugLog(QStringLiteral("Database Closed"));
    return 0;
}

bool cNewsDB::ValidateVEDatabase()
{
    if (!m_context.connection || !m_context.databaseInfo)
        return false;
    return m_schema.ValidateDatabaseTables(!m_context.isSqlServer) != 0;
}
