// The program's upkeep of the news database: the health check every minute, housekeeping once a day
// (and from the Tools menu) with its progress for the status bar, and the free disk space figures.
#include "capture/frame/cCaptureProgram.h"

#include "capture/frame/Vuver45_Common.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/category/CategoryItem.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <QTimer>

namespace {

const QDate kSerialDayZero(1899, 12, 30);

void logHouseKeeping(const QString &text, int level = dbmNormal)
{
    WriteDebugLog(text, level);
}

// Free space of the volume that holds the folder (or would hold it: a folder not made yet is measured
// where it will be), in megabytes; 0 when it cannot be measured.
double freeMegabytes(const QString &folder)
{
    QString existing = QFileInfo(folder).absoluteFilePath();
    for (int depth = 0; depth < 64 && !QFileInfo::exists(existing); ++depth)
        existing = QFileInfo(existing).absolutePath();
    const QStorageInfo volume(existing);
    return volume.isValid() && volume.isReady() ? double(volume.bytesAvailable()) / (1024.0 * 1024.0) : 0.0;
}

// The description of a category in a tree; "" when the tree has no node of that number.
QString categoryDescription(const std::shared_ptr<platform::CategoryItem> &tree, qint16 category)
{
    if (!tree)
        return {};
    const platform::CategoryItem *node = tree->FindItem(category);
    return node ? node->Description() : QString();
}

} // namespace

bool cCaptureProgram::HouseKeepingDue(qint32 rememberedDay, qint32 today, qint32 secondsSinceMidnight)
{
    if (rememberedDay == 0)
        return true;
    return today != rememberedDay && secondsSinceMidnight % 3600 > 900;
}

void cCaptureProgram::connectDatabaseEvents()
{
    connect(m_database.get(), &cNewsDB::HouseKeepingStarted, this, &cCaptureProgram::clsDatabase_HouseKeepingStarted);
    connect(m_database.get(), &cNewsDB::HouseKeepingCategory, this,
            [this](enNewsItemType type, qint16 category, const QString &action) {
                clsDatabase_HouseKeepingCategory(qint32(type), category, action);
            });
    connect(m_database.get(), &cNewsDB::HouseKeepingFinished, this, &cCaptureProgram::clsDatabase_HouseKeepingFinished);
    // Queued: the retries run from the event loop, not inside the large save's hand-back.
    connect(m_database.get(), &cNewsDB::StoriesTakenAgain, this, &cCaptureProgram::storiesTakenAgain,
            Qt::QueuedConnection);
}

void cCaptureProgram::tmrIndexLogs_Timer()
{
    if (!m_database)
        return;
    m_database->CheckDatabaseHealthy();
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const qint32 today = qint32(kSerialDayZero.daysTo(now.date()));
    const qint32 seconds = qRound(now.time().msecsSinceStartOfDay() / 1000.0);
    if (!HouseKeepingDue(m_lastHouseKeepingDay, today, seconds) || bUnloading)
        return;
    // Remembered first: a tick that comes between the steps of a run starts no second run.
    m_lastHouseKeepingDay = today;
    logHouseKeeping(QStringLiteral("Index LogsTimer Initiating HouseKeeping"));
    m_database->PerformHouseKeeping(true);
}

void cCaptureProgram::PerformHouseKeeping()
{
    // A closing program starts no run: its close would have to wait for it.
    if (m_database && !bUnloading)
        m_database->PerformHouseKeeping(true);
}

void cCaptureProgram::clsDatabase_HouseKeepingStarted()
{
    setStatusText(QStringLiteral("House Keeping Started..."));
    logHouseKeeping(QStringLiteral("House Keeping Started"));
}

void cCaptureProgram::clsDatabase_HouseKeepingCategory(qint32 NewsItemType, qint16 Category, const QString &Action)
{
    if ((NewsItemType == nitStory || NewsItemType == nitBulletin) && m_database) {
        const auto tree = NewsItemType == nitStory ? m_database->StoryCategories() : m_database->BulletinCategories();
        // The purges report category 0, the tree's root: a number with no node shows the action alone.
        const QString description = categoryDescription(tree, Category);
        setStatusText(description.isEmpty() ? "House Keeping - " + Action + "..."
                                                    : "House Keeping - " + Action + " (" + description + ")...");
    }
    logHouseKeeping("House Keeping Category " + QString::number(Category) + " - " + Action);
}

void cCaptureProgram::clsDatabase_HouseKeepingFinished()
{
    setStatusText(QString());
    logHouseKeeping(QStringLiteral("House Keeping Finished"));
    // A shutdown that found the run under way goes on once it has finished.
    emit houseKeepingFinished();
}

bool cCaptureProgram::HouseKeeping() const
{
    return m_database && m_database->HouseKeeping();
}

void cCaptureProgram::tmrDiskSpace_Timer()
{
    logHouseKeeping(QStringLiteral("Started Disk Space Check"), dbmMax);
    ToolObjects &tool = Tool();
    if (tool.PlayoutGeneral)
        DiskSpaceData = freeMegabytes(tool.PlayoutGeneral->GetLocation(PlaySysGeneral::lkNewsDataLocation));
    if (tool.PlayoutAudio && m_database && m_database->Settings()) {
        const qint32 firstCart = m_database->Settings()->CaptureAudioRangeStart();
        const QString folder = FileFunctions::FolderPart(tool.PlayoutAudio->GetCartFilePath(QString::number(firstCart)));
        if (!folder.isEmpty())
            DiskSpaceAudio = freeMegabytes(folder);
    }
    logHouseKeeping(QStringLiteral("Finished Disk Space Check"), dbmMax);
}
