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

// The library's own debug log and message titles, from the moment the library is loaded, so that the
// item classes log under its name too, before any news database object exists.
const bool kLibraryNamed = [] {
    // The constant exists for its initialiser: the lambda runs while the library's static objects
    // are set up, and the True it returns only gives the constant a value.
    SetDebugModuleName(QStringLiteral("CVStoryEngine45"));
    GeneralFunctions::SetApplication(QStringLiteral("CVStoryEngine45"), QStringLiteral("4.5"));
    return true;
}();

} // namespace

cNewsDB::cNewsDB(QObject *parent)
    : QObject(parent)
    , m_context(*this)
{
    m_context.searchIndex = std::make_unique<StorySearchIndex>();
    m_context.settings = std::make_unique<cNewsDBSettings>();
    m_context.settings->SetNewsDB(this);
    // The getter looks the connection up at each call instead of keeping the one of this moment:
    // none is open yet, and SetADOConnection can put another in its place later.
    m_context.settings->SetConnectionGetter([this] { return m_context.connection; });
    m_context.computerName = SystemFunctions::MachineName();
    m_context.workstationUserName = SystemFunctions::CurrentUserName(QString(), 0);
}

const QString cNewsDB::kBusySavingApart = QStringLiteral("The News Database is busy saving a large story");

cNewsDB::~cNewsDB()
{
    // A housekeeping run still under way calls this object no more.
    if (m_houseKeepingRun)
        m_houseKeepingRun->stop();
    // Saves apart are ended first, while the settings, the search index and the user are still in
    // the context. The parts themselves go only after this body, in reverse order of their
    // declaration.
    m_writer.EndSavesApart();
    m_context.searchIndex->close();
    CategoryTrees::ReleaseCategoryIcons();
    // The audio object is not owned and may live on, so this object has to leave its listeners
    // here; otherwise a later report would call a destroyed object.
    setPlayoutAudio(nullptr);
    // Both ways back from the settings to this object, the pointer and the getter that captured
    // it, are cut before the settings are released.
    m_context.settings->SetNewsDB(nullptr);
    m_context.settings->SetConnectionGetter({});
    m_context.settings.reset();
    m_context.callback = nullptr;
    m_context.currentUser.reset();
    m_context.parentApp = nullptr;
}

void cNewsDB::SetZephraDatabase(PlaySysGeneral *ZephraDatabase)
{
    m_context.playoutGeneral = ZephraDatabase;
    // Without a base object this passes nothing on, which takes the registration off the audio
    // object used until now.
    setPlayoutAudio(ZephraDatabase ? ZephraDatabase->GetPlaySysAudio() : nullptr);
}

void cNewsDB::setPlayoutAudio(PlaySysAudio *audio)
{
    // The old registration goes before the pointer is overwritten, since afterwards nothing here
    // would know whom to leave. Setting the same object again removes and adds the listener, so it
    // is not registered twice.
    if (m_context.playoutAudio)
        m_context.playoutAudio->RemoveCallback(this);
    m_context.playoutAudio = audio;
    if (m_context.playoutAudio)
        m_context.playoutAudio->AddCallback(this);
}

QString cNewsDB::LogLocation() const
{
    if (!m_context.databaseInfo || m_context.databaseInfo->DatabaseLocation().isEmpty())
        return {};
    return m_context.databaseInfo->DatabaseLocation() + "/Logs";
}

bool cNewsDB::AppendToLog(const QString &LogEntryText)
{
    const QString folder = LogLocation();
    if (folder.isEmpty())
        return false;
    // One reading of the clock gives both the file's date and the entry's time, so an entry
    // stamped 23:59:59 stays in the file of the day that is ending.
    const QDateTime now = QDateTime::currentDateTime();
    const QString file = folder + "/" + m_context.computerName + "." + now.date().toString(QStringLiteral("yyyyMMdd")) + ".log";
    // The open file is used again as long as the path matches. After midnight, or with another
    // database location, the path differs and the new file is opened at the next entry.
    if (!m_context.log.IsOpenAt(file) && !m_context.log.Open(file))
        return false;
    return m_context.log.Write((now.time().toString(QStringLiteral("HH:mm:ss")) + " - " + LogEntryText + "\r\n").toUtf8());
}

void cNewsDB::SetWindows(std::shared_ptr<iNewsDBWindows> windows)
{
    NewsDBContext::SetWindows(std::move(windows));
}

iNewsDBWindows *cNewsDB::Windows()
{
    return NewsDBContext::Windows();
}

std::shared_ptr<iNewsDBWindows> cNewsDB::SharedWindows()
{
    return NewsDBContext::SharedWindows();
}

bool cNewsDB::DisplaySettings(const QString &basePath)
{
    WriteDebugLog(QStringLiteral("Start cNewsDB:DisplaySettings"), dbmMax);
    if (iNewsDBWindows *windows = Windows())
        windows->ShowSettings(m_context.settings.get(), basePath);
    WriteDebugLog(QStringLiteral("Finish cNewsDB:DisplaySettings"), dbmMax);
    return false;
}

void cNewsDB::SetLastItemFiled(enNewsItemType NewsItemType, const QDateTime &ItemDate)
{
    m_itemsFiled.Store(NewsItemType, ItemDate);
}

bool cNewsDB::CanAutoAlterAudio(qint32 mediaID) const
{
    if (!m_context.playoutAudio)
        return false;
    // With nobody logged in the user's rights are not asked, and the alter range alone decides.
    if (m_context.currentUser && !m_context.currentUser->CanEditMedia(mediaID))
        return false;
    return m_context.playoutAudio->IsMediaIdInRange(QString::number(mediaID),
                                            QString::number(m_context.settings->AlterAudioRangeStart()),
                                            QString::number(m_context.settings->AlterAudioRangeEnd()));
}

qint32 cNewsDB::DebugMode() const
{
    return GeneralFunctions::DebugLevel();
}

void cNewsDB::SetDebugMode(qint32 DebugMode)
{
    // The level is kept by GeneralFunctions and not by this object, so a change made here also
    // holds for other news database objects in the program.
    GeneralFunctions::SetDebugLevel(DebugMode);
}
