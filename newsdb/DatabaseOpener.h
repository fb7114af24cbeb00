#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

class NewsDBContext;

// The steps of opening and closing a news database that need only the context (cNewsDB's
// OpenNewsDatabase and CloseNewsDatabase run them with its parts' own): each step that fails gives the
// opening's result, and no database is open after it.
class DatabaseOpener
{
public:
    explicit DatabaseOpener(NewsDBContext &context);

    // Nothing or no server named: the refusal's result (-1), logged or asked about.
    std::optional<qint32> RefusalBeforeOpening(const QString &DBLocation, const QString &DBConnect,
                                               const QString &name);
    // Reads the database's description; a failure is asked about, or only logged while reopening.
    bool DescribeDatabase(const QString &DBLocation, const QString &DBConnect, const QString &name, bool reopening);
    std::optional<qint32> OpenConnection(const QString &DBConnect, const QString &name);
    // Asks for the station name through the windows and stores it with the database.
    void AskForStationName(const QString &DBLocation, const QString &DBConnect, const QString &DBName);
    // The current structure version in the Description row of an older database.
    std::optional<qint32> StoreCurrentVersion();
    // Temp, Logs and StoryFiles in the working folder.
    std::optional<qint32> CreateWorkingFolders(const QString &DBLocation);

    // The action records to the host's log.
    void LogOpening(const QString &text, qint32 success);
    void LogClosing(const QString &text);
    // The last-access record with this program's name and version.
    void RecordLastAccess();
    // No database is described any more.
    void ReleaseDatabaseInfo();

private:
    void logAction(qint32 actionReference, const QString &title, const QString &text, qint32 success);
    QString softwareText() const;
    // Logs why, closes the connection and describes no database: the opening's result.
    qint32 abandonOpening(const QString &reason, qint32 result);

    NewsDBContext &m_context;
};
