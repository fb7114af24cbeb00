#pragma once

#include <QDateTime>
#include <QString>
#include <memory>

#include "common/AppendedLogFile.h"
#include "newsmodel/NewsEnums.h"
#include "platform/prompt/iPrompter.h"

class QCoreApplication;
class cNewsDB;
class cNewsDBSettings;
class DirectoryUser;
class IPlaySysCallback;
class NewsDatabaseInfo;
class PlaySysAudio;
class PlaySysGeneral;
class StorySearchIndex;
class iNewsDBWindows;
class LastItemsFiled;

namespace platform {
class DbConnection;
}

// What the parts of a news database object share: the connection and the description of the open
// database, its settings, the current user, the host's objects, this workstation's names and the daily log.
// Through db the parts raise the object's signals and reach each other by its public members.
class NewsDBContext
{
public:
    explicit NewsDBContext(cNewsDB &db);
    ~NewsDBContext();
    NewsDBContext(const NewsDBContext &) = delete;
    NewsDBContext &operator=(const NewsDBContext &) = delete;

    // The windows every news database of the process shows through; none until the window layer sets them.
    static void SetWindows(std::shared_ptr<iNewsDBWindows> windows);
    static iNewsDBWindows *Windows();
    static std::shared_ptr<iNewsDBWindows> SharedWindows();
    // A message or question through the windows; without them it is logged and a question gets No.
    static platform::PromptAnswer Ask(const QString &text, platform::PromptButtons buttons, platform::PromptIcon icon);

    // One edit history row on the given connection (a save apart's writer, or the object's own).
    static bool WriteEditHistory(platform::DbConnection &connection, enNewsItemType ItemType, qint32 ItemReference,
                                 const QDateTime &when, const QString &login, const QString &computer,
                                 const QString &notes);

    // The parts that the others use.
    LastItemsFiled &ItemsFiled() const;
    // Whether a database is open with its description named and its connection open.
    bool StoryDatabaseOpen() const;
    // The open database's StoryFiles folder; "" when none is open.
    QString StoryFilesFolder() const;

    cNewsDB &db;
    QCoreApplication *parentApp = nullptr;
    PlaySysGeneral *playoutGeneral = nullptr;
    PlaySysAudio *playoutAudio = nullptr;
    IPlaySysCallback *callback = nullptr;
    bool silentMode = false;
    std::shared_ptr<platform::DbConnection> connection;
    std::unique_ptr<StorySearchIndex> searchIndex;
    std::shared_ptr<NewsDatabaseInfo> databaseInfo;
    bool isSqlServer = false;
    std::unique_ptr<cNewsDBSettings> settings;
    enNewsAppType applicationType = natNone;
    QString workstationUserName;
    QString computerName;
    // The day's log file, kept open from one entry to the next.
    AppendedLogFile log;
    std::shared_ptr<DirectoryUser> currentUser;
};
