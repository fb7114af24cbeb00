// The news database object as a whole: creation and destruction, the playout hook, the small properties
// and the database's daily log.
#include "newsdb/cNewsDB.h"
#include "newsdb/cHouseKeeping.h"
#include "newsdb/StorySearchIndex.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/SystemFunctions.h"
#include "common/TimeFunctions.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/category/CategoryItem.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/events/BackgroundJob.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/sql/DbConnection.h"

#include <QDate>
#include <QTime>
#include <QTimer>

#include <limits>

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
    m_searchIndex = std::make_unique<StorySearchIndex>();
    m_settings = std::make_unique<cNewsDBSettings>();
    m_settings->SetNewsDB(this);
    m_settings->SetConnectionGetter([this] { return m_connection; });
    m_storyCategories = newRoot(QStringLiteral("All Categories"));
    m_storyPriorities = newRoot(QStringLiteral("All Priorities"));
    m_audioCategories = newRoot(QStringLiteral("All News Audio"));
    m_bulletinCategories = newRoot(QStringLiteral("All Bulletin Categories"));
    m_destinations = newRoot(QStringLiteral("All Destinations"));
    m_computerName = SystemFunctions::MachineName();
    m_workstationUserName = SystemFunctions::CurrentUserName(QString(), 0);
    m_itemsFiledRetry = new QTimer(this);
    m_itemsFiledRetry->setSingleShot(true);
    m_itemsFiledRetry->setInterval(500);
    connect(m_itemsFiledRetry, &QTimer::timeout, this, &cNewsDB::writeWaitingItemsFiled);
}

cNewsDB::~cNewsDB()
{
    // A housekeeping run still under way calls this object no more.
    if (m_houseKeepingRun)
        m_houseKeepingRun->stop();
    endSavesApart();
    m_searchIndex->close();
    releaseCategoryIcons();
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
    const QDateTime now = QDateTime::currentDateTime();
    const QString file = folder + "/" + m_computerName + "." + now.date().toString(QStringLiteral("yyyyMMdd")) + ".log";
    if (!m_log.IsOpenAt(file) && !m_log.Open(file))
        return false;
    return m_log.Write((now.time().toString(QStringLiteral("HH:mm:ss")) + " - " + LogEntryText + "\r\n").toUtf8());
}

namespace {

std::shared_ptr<iNewsDBWindows> &sharedWindows()
{
    static std::shared_ptr<iNewsDBWindows> windows;
    return windows;
}

} // namespace

void cNewsDB::SetWindows(std::shared_ptr<iNewsDBWindows> windows)
{
    sharedWindows() = std::move(windows);
}

iNewsDBWindows *cNewsDB::Windows()
{
    return sharedWindows().get();
}

std::shared_ptr<iNewsDBWindows> cNewsDB::SharedWindows()
{
    return sharedWindows();
}

platform::PromptAnswer cNewsDB::ask(const QString &text, platform::PromptButtons buttons, platform::PromptIcon icon)
{
    if (iNewsDBWindows *windows = Windows())
        return windows->Ask(text, buttons, icon);
    WriteDebugLog("No window to ask in: " + text, dbmNormal);
    return buttons == platform::PromptButtons::Ok ? platform::PromptAnswer::Ok : platform::PromptAnswer::No;
}

bool cNewsDB::DisplaySettings(const QString &basePath)
{
    WriteDebugLog(QStringLiteral("Start cNewsDB:DisplaySettings"), dbmMax);
    if (iNewsDBWindows *windows = Windows())
        windows->ShowSettings(m_settings.get(), basePath);
    WriteDebugLog(QStringLiteral("Finish cNewsDB:DisplaySettings"), dbmMax);
    return false;
}

void cNewsDB::SetLastItemFiled(enNewsItemType NewsItemType, const QDateTime &ItemDate)
{
    storeLastItemFiled(NewsItemType, ItemDate);
}

namespace {

QString lastItemFiledSetting(enNewsItemType type)
{
    switch (type) {
    case nitStory: return QStringLiteral("Stories.LastItemFiledXML");
    case nitAudio: return QStringLiteral("Audio.LastItemFiledXML");
    case nitBulletin: return QStringLiteral("Bulletins.LastItemFiledXML");
    default: return {};
    }
}

// The stored text of a "last item filed" time given in UTC: year-month-day "T" time, so that text order is
// time order; empty for no date.
QString utcFiledText(const QDateTime &utc)
{
    if (!utc.isValid())
        return {};
    const TimeStamp stamp = TimeFunctions::ToTimeStamp(utc);
    // Every save notes its time, and the text tells whole seconds: it is made once a second, from the day
    // and the rounded second it is made of, and taken again by the saves within that second.
    const qint64 second = qint64(stamp.Day) * 86400 + qRound64(double(stamp.Seconds));
    thread_local qint64 madeFor = std::numeric_limits<qint64>::min();
    thread_local QString made;
    if (second != madeFor) {
        made = FormatDateYMDT(stamp);
        madeFor = second;
    }
    return made;
}

// The same for a time given in local time.
QString lastItemFiledText(const QDateTime &date)
{
    if (!date.isValid() || date <= TimeFunctions::ZeroDate())
        return {};
    return utcFiledText(TimeFunctions::LocalToUtc(date));
}

// The time a filing is noted at, as its stored text: the engine's clock where every program shares it (a
// server's), so that no program's clock can run the setting ahead of the others; else the program's own,
// ItemDate in local time. Empty when the server's could not be read.
QString filedText(platform::DbConnection &connection, const QDateTime &ItemDate)
{
    if (!connection.dialect().clockIsShared())
        return lastItemFiledText(ItemDate);
    auto rs = connection.query(QStringLiteral("SELECT GETUTCDATE()"));
    if (!rs || rs->eof())
        return {};
    const QDateTime now = rs->value(0).toDateTime();
    return utcFiledText(QDateTime(now.date(), now.time(), Qt::UTC));
}

enum class NoteResult { Written, Held, Failed };

// One try at raising the setting name to text: written (or no longer needed: the stored time is as late, or
// the row was made), held by another unit, or failed.
NoteResult raiseSetting(platform::DbConnection &connection, const QString &name, const QString &text)
{
    const auto changed = connection.execute(
        QStringLiteral("UPDATE [Settings] SET [Value]=? WHERE [Item] IN (SELECT [Item] FROM [Settings] "
                       "WHERE [Item]=? AND ([Value] IS NULL OR [Value]<?)")
            + connection.dialect().skipLockedClause() + QLatin1Char(')'),
        {text, name, text});
    if (!changed)
        return NoteResult::Failed;
    if (*changed > 0)
        return NoteResult::Written;
    // Nothing changed: the stored time is as late already, the row is not there yet, or another unit has it.
    auto rs = connection.query(QStringLiteral("SELECT [Value] FROM [Settings] WHERE [Item]=?"), {name});
    if (!rs)
        return NoteResult::Failed;
    if (!rs->eof())
        return rs->value(0).toString() >= text ? NoteResult::Written : NoteResult::Held;
    rs.reset();
    // The first item of its type: another program making the row at the same moment wins, which is as good.
    return connection.tryExecute(QStringLiteral("INSERT INTO [Settings] ([Item],[Value]) VALUES (?,?)"), {name, text})
               ? NoteResult::Written
               : NoteResult::Held;
}

} // namespace

bool cNewsDB::storeLastItemFiled(enNewsItemType NewsItemType, const QDateTime &ItemDate)
{
    const QString name = lastItemFiledSetting(NewsItemType);
    if (name.isEmpty())
        return false;
    forgetItemFiled(NewsItemType);
    // The settings' own connection is this one, so a caller's open transaction takes the value in.
    return m_connection
           && WriteSettingToTableADO(m_connection.get(), name, lastItemFiledText(ItemDate), QString()) == 0;
}

bool cNewsDB::noteItemFiled(enNewsItemType NewsItemType, const QDateTime &ItemDate)
{
    const QString name = lastItemFiledSetting(NewsItemType);
    if (name.isEmpty() || !m_connection || !m_connection->isOpen())
        return false;
    const QString text = filedText(*m_connection, ItemDate);
    if (text.isEmpty())
        return false;
    // Every change gets its mark, whatever the time does: the time only rises, and one that a clock ahead
    // of the others wrote would otherwise hide the changes after it.
    if (!markItemChanged(NewsItemType))
        return false;
    if (const auto known = m_itemsFiledKnown.find(NewsItemType); known != m_itemsFiledKnown.end() && known->second >= text)
        return true;
    // A time still waiting is earlier than this one, which stands for it.
    m_itemsFiledWaiting.erase(NewsItemType);
    switch (raiseSetting(*m_connection, name, text)) {
    case NoteResult::Written: m_itemsFiledKnown[NewsItemType] = text; return true;
    case NoteResult::Failed: return false;
    case NoteResult::Held: break;
    }
    m_itemsFiledWaiting[NewsItemType] = text;
    m_itemsFiledRetry->start();
    return true;
}

bool cNewsDB::markItemChanged(enNewsItemType NewsItemType)
{
    switch (m_changeMarks.mark(*m_connection, NewsItemType)) {
    case ItemChangeMarks::Result::Failed: return false;
    case ItemChangeMarks::Result::Held: m_itemsFiledRetry->start(); return true;
    case ItemChangeMarks::Result::Written: return true;
    }
    return false;
}

void cNewsDB::writeWaitingItemsFiled()
{
    if (!m_connection || !m_connection->isOpen()) {
        m_itemsFiledWaiting.clear();
        m_changeMarks.clear();
        return;
    }
    // Never inside a unit of the caller's: it would hold the row to that unit's end.
    if (m_connection->inTransaction()) {
        m_itemsFiledRetry->start();
        return;
    }
    for (auto it = m_itemsFiledWaiting.begin(); it != m_itemsFiledWaiting.end();) {
        const NoteResult result = raiseSetting(*m_connection, lastItemFiledSetting(enNewsItemType(it->first)), it->second);
        // A failed statement is logged and not tried for ever: the next filing writes its own time.
        if (result == NoteResult::Failed)
            WriteDebugLog("The last item filed could not be recorded - " + m_connection->lastError().description,
                          dbmNormal);
        if (result == NoteResult::Written)
            m_itemsFiledKnown[it->first] = it->second;
        it = result == NoteResult::Held ? std::next(it) : m_itemsFiledWaiting.erase(it);
    }
    if (!m_changeMarks.writeWaiting(*m_connection) || !m_itemsFiledWaiting.empty())
        m_itemsFiledRetry->start();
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
