// The news database object as a whole: creation and destruction, the playout hook, the small properties
// and the database's daily log.
#include "newsdb/cNewsDB.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/SystemFunctions.h"
#include "common/TimeFunctions.h"
#include "dbsettings/frmDatabaseSettings.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/category/CategoryItem.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/sql/DbConnection.h"

#include <QDate>
#include <QTime>

namespace {

std::shared_ptr<platform::CategoryItem> newRoot(const QString &caption)
{
    auto root = std::make_shared<platform::CategoryItem>();
    root->SetItemNumber(0);
    root->SetSortKey(0);
    root->SetDescription(caption);
    return root;
}

// The library's own debug log and message titles, from the moment the library is loaded, so that the
// item classes log under its name too, before any news database object exists.
const bool kLibraryNamed = [] {
    SetDebugModuleName(QStringLiteral("CVStoryEngine45"));
    GeneralFunctions::SetApplication(QStringLiteral("CVStoryEngine45"), QStringLiteral("4.5"));
    return true;
}();

} // namespace

cNewsDB::cNewsDB(QObject *parent)
    : QObject(parent)
{
    m_settings = std::make_unique<cNewsDBSettings>();
    m_settings->SetNewsDB(this);
    m_settings->SetConnectionGetter([this] { return m_connection; });
    handlerWindow();
    m_storyCategories = newRoot(QStringLiteral("All Categories"));
    m_storyPriorities = newRoot(QStringLiteral("All Priorities"));
    m_audioCategories = newRoot(QStringLiteral("All News Audio"));
    m_bulletinCategories = newRoot(QStringLiteral("All Bulletin Categories"));
    m_destinations = newRoot(QStringLiteral("All Destinations"));
    m_computerName = SystemFunctions::MachineName();
    m_workstationUserName = SystemFunctions::CurrentUserName(QString(), 0);
}

cNewsDB::~cNewsDB()
{
    unloadHandlerWindow();
    setPlayoutAudio(nullptr);
    m_settings->SetNewsDB(nullptr);
    m_settings->SetConnectionGetter({});
    m_settings.reset();
    m_callback = nullptr;
    m_currentUser.reset();
    m_parentApp = nullptr;
}

void cNewsDB::SetZephraDatabase(PlaySysGeneral *ZephraDatabase)
{
    m_playoutGeneral = ZephraDatabase;
    setPlayoutAudio(ZephraDatabase ? ZephraDatabase->GetPlaySysAudio() : nullptr);
}

void cNewsDB::setPlayoutAudio(PlaySysAudio *audio)
{
    if (m_playoutAudio)
        m_playoutAudio->RemoveCallback(this);
    m_playoutAudio = audio;
    if (m_playoutAudio)
        m_playoutAudio->AddCallback(this);
}

QString cNewsDB::LogLocation() const
{
    if (!m_databaseInfo || m_databaseInfo->DatabaseLocation().isEmpty())
        return {};
    return m_databaseInfo->DatabaseLocation() + "/Logs";
}

bool cNewsDB::AppendToLog(const QString &LogEntryText)
{
    const QString folder = LogLocation();
    if (folder.isEmpty())
        return false;
    const QString file = folder + "/" + m_computerName + "." + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                         + ".log";
    // The line appender ends the entry with CR LF.
    return AppendLineToFile(file, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + " - " + LogEntryText);
}

bool cNewsDB::DisplaySettings(const QString &basePath)
{
    WriteDebugLog(QStringLiteral("Start cNewsDB:DisplaySettings"), dbmMax);
    frmDatabaseSettings window;
    window.DisplaySettings(m_settings.get(), basePath);
    WriteDebugLog(QStringLiteral("Finish cNewsDB:DisplaySettings"), dbmMax);
    return false;
}

void cNewsDB::SetLastItemFiled(enNewsItemType NewsItemType, const QDateTime &ItemDate)
{
    storeLastItemFiled(NewsItemType, ItemDate);
}

bool cNewsDB::storeLastItemFiled(enNewsItemType NewsItemType, const QDateTime &ItemDate)
{
    QString name;
    switch (NewsItemType) {
    case nitStory: name = QStringLiteral("Stories.LastItemFiledXML"); break;
    case nitAudio: name = QStringLiteral("Audio.LastItemFiledXML"); break;
    case nitBulletin: name = QStringLiteral("Bulletins.LastItemFiledXML"); break;
    default: return false;
    }
    QString text;
    if (ItemDate.isValid() && ItemDate > TimeFunctions::ZeroDate())
        text = FormatDateYMDT(TimeFunctions::ToTimeStamp(TimeFunctions::LocalToUtc(ItemDate)));
    // The settings' own connection is this one, so a caller's open transaction takes the value in.
    return m_connection && WriteSettingToTableADO(m_connection.get(), name, text, QString()) == 0;
}

bool cNewsDB::CanAutoAlterAudio(qint32 mediaID) const
{
    if (!m_playoutAudio)
        return false;
    if (m_currentUser && !m_currentUser->CanEditMedia(mediaID))
        return false;
    return m_playoutAudio->IsMediaIdInRange(QString::number(mediaID),
                                            QString::number(m_settings->AlterAudioRangeStart()),
                                            QString::number(m_settings->AlterAudioRangeEnd()));
}

qint32 cNewsDB::DebugMode() const
{
    return GeneralFunctions::DebugLevel();
}

void cNewsDB::SetDebugMode(qint32 DebugMode)
{
    GeneralFunctions::SetDebugLevel(DebugMode);
}
