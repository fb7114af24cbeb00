/*
 * Answers whether a story database is open and where its files lie, and routes prompts to the
 * windows. The connection and description belong to each context, while the windows sit in one
 * pointer for the whole process. SetWindows must run before Ask can show anything.
 */
#include "newsdb/NewsDBContext.h"
#include "newsdb/StorySearchIndex.h"
#include "newsdb/cNewsDB.h"
#include "newsdb/iNewsDBWindows.h"

#include "common/DebugLog.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/sql/DbConnection.h"

NewsDBContext::NewsDBContext(cNewsDB &db)
    : db(db)
{
}

// Defined here, where StorySearchIndex and cNewsDBSettings are complete types, as deleting them
// through unique_ptr requires.
NewsDBContext::~NewsDBContext() = default;

LastItemsFiled &NewsDBContext::ItemsFiled() const
{
    return db.m_itemsFiled;
}

bool NewsDBContext::StoryDatabaseOpen() const
{
    return databaseInfo && !databaseInfo->DatabaseName().isEmpty() && connection && connection->isOpen();
}

QString NewsDBContext::StoryFilesFolder() const
{
    return databaseInfo ? databaseInfo->DatabaseLocation() + QStringLiteral("/StoryFiles") : QString();
}

namespace {

std::shared_ptr<iNewsDBWindows> &sharedWindows()
{
    static std::shared_ptr<iNewsDBWindows> windows;
    return windows;
}

} // namespace

void NewsDBContext::SetWindows(std::shared_ptr<iNewsDBWindows> windows)
{
    sharedWindows() = std::move(windows);
}

iNewsDBWindows *NewsDBContext::Windows()
{
    // The raw pointer holds no share; a caller that may outlast a SetWindows call should keep
    // SharedWindows instead.
    return sharedWindows().get();
}

std::shared_ptr<iNewsDBWindows> NewsDBContext::SharedWindows()
{
    return sharedWindows();
}

platform::PromptAnswer NewsDBContext::Ask(const QString &text, platform::PromptButtons buttons,
                                          platform::PromptIcon icon)
{
    if (iNewsDBWindows *windows = Windows())
        return windows->Ask(text, buttons, icon);
    WriteDebugLog("No window to ask in: " + text, dbmNormal);
    return buttons == platform::PromptButtons::Ok ? platform::PromptAnswer::Ok : platform::PromptAnswer::No;
}
