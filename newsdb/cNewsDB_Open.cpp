// Opening and closing a news database over its parts, and the settings reload (the steps that need only
// the context are DatabaseOpener's).
#include "newsdb/cNewsDB.h"
#include "newsdb/StorySearchIndex.h"

#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/ProfileFunctions.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/category/CategoryItem.h"
#include "platform/sql/DbConnectText.h"
#include "platform/sql/DbConnection.h"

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
    if (const std::optional<qint32> refusal = m_opener.RefusalBeforeOpening(DBLocation, DBConnect, name))
        return *refusal;
    if (!m_opener.DescribeDatabase(DBLocation, DBConnect, name, m_health.Reopening()))
        return -1;
    if (const std::optional<qint32> failure = m_opener.OpenConnection(DBConnect, name))
        return *failure;
    if (const qint32 code = completeStructure(); code != 0)
        return code;
    if (m_context.databaseInfo->StationName().isEmpty())
        m_opener.AskForStationName(DBLocation, DBConnect, name);

    // From here a failing step ends the opening with its error for the caller, and no database is open.
    WriteDebugLog(QStringLiteral("Checking Settings Table"), dbmNormal);
    if (const std::optional<qint32> failure = m_opener.StoreCurrentVersion())
        return *failure;
    if (const std::optional<qint32> failure = m_opener.CreateWorkingFolders(DBLocation))
        return *failure;
    startUsingDatabase(DBLocation, name, ApplicationType);
    WriteDebugLog(QStringLiteral("Finished OpenNewsDatabase"), dbmNormal);
    return 0;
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
        m_opener.LogOpening("'" + m_context.databaseInfo->DisplayName() + "' - Couldn't validate the Database's Structure",
                            0);
        WriteDebugLog(QStringLiteral("Exit: Couldn't validate Full DB Structure"), dbmNormal);
        m_opener.ReleaseDatabaseInfo();
        m_context.connection->close();
        return code;
    }
    if (version > 4.0f && version < 4.004f)
        m_trees.AddDefaultTreeItem(QStringLiteral("StoryCategories"), dscArchive, 0, QStringLiteral("Story Archive"), 0,
                           0xFFFFFF, platform::CategoryItem::SystemWindowText, 0, QStringLiteral("Filing"));
    return 0;
}

void cNewsDB::startUsingDatabase(const QString &DBLocation, const QString &name, enNewsAppType ApplicationType)
{
    m_opener.RecordLastAccess();
    m_context.applicationType = ApplicationType;
    AppendToLog("Database opened " + DBLocation);
    if (!m_context.connection->notice().isEmpty()) {
        WriteDebugLog(m_context.connection->notice(), dbmNormal);
        AppendToLog(m_context.connection->notice());
    }
    ReadDatabaseSettings();
    m_opener.LogOpening("'" + DBLocation + "/" + name + "'", 1);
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
    m_opener.RecordLastAccess();
    m_opener.LogClosing(m_context.databaseInfo->StationName() + " (" + m_context.databaseInfo->DisplayName() + ")");
    m_context.databaseInfo->Clear();
    m_opener.ReleaseDatabaseInfo();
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
