// The source window's spool: a wire story the news database cannot take (unreachable, busy, full, or a
// refused row) is kept in an owner-only folder beside the slot file and filed from there, oldest first,
// once the database takes stories again, also after a restart. Nothing that arrives meanwhile overtakes
// what waits.
#include "capture/frame/StorySpool.h"
#include "capture/frame/frmMain.h"
#include "capture/config/cSourceConfig.h"
#include "capture/sources/cStoryProcessor.h"
#include "capture/sources/frmSource.h"
#include "capture/sources/uComm3.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/sql/DbConnection.h"

#include <QTimer>

namespace {

constexpr int kSpoolRetryMs = 5000;
const QString kWireText = QStringLiteral("CapturedText");
const QString kWaitingSuffix = QStringLiteral(" waiting for the News Database");

QString waitingText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" story") : QStringLiteral(" stories")) + kWaitingSuffix;
}

// A server that went away and came back leaves a connection that stays broken until it is opened again;
// one that could not be opened again while the server was away is tried again.
void reopenLostDatabase(cNewsDB *database)
{
    const std::shared_ptr<platform::DbConnection> connection = database ? database->ADOConnection() : nullptr;
    if (database && (!connection || !connection->isOpen() || connection->lastError().connectionLost))
        database->CheckDatabaseHealthy();
}

} // namespace

QString frmSource::SpoolFolder() const
{
    return INIFile.isEmpty() ? QString() : FileFunctions::PathWithoutExtension(INIFile) + QStringLiteral("-Spool");
}

qsizetype frmSource::SpooledStoryCount() const
{
    return SpoolFolder().isEmpty() ? 0 : StorySpool(SpoolFolder()).Count();
}

void frmSource::FileWireStory(const QString &rawStory)
{
    QString refusal;
    if (SpooledStoryCount() == 0) {
        std::shared_ptr<cNewsStory> story;
        if (const auto saved = ProcessStory(story, rawStory, QString(), QString(), &refusal)) {
            AddRecentStory(saved.get());
            return;
        }
        if (refusal.isEmpty())
            return;   // no story in it: nothing a retry would change
    } else if (clsSourceConfig && cStoryProcessor::isTooShort(clsSourceConfig->TextConfiguration(), rawStory)) {
        // What the line leaves between two stories makes none, whether or not others wait: it is never
        // counted as a story waiting.
        WriteSourceLog(QStringLiteral("Exit Text less than minimum size - ")
                       + QString::number(clsSourceConfig->TextConfiguration().MinimumStorySize));
        return;
    }
    StorySpool spool(SpoolFolder());
    QString error;
    if (SpoolFolder().isEmpty() || spool.Append({{kWireText, rawStory}}, &error).isEmpty()) {
        WriteSourceLog("A wire story could not be kept for the News Database: " + error + " - " + refusal, dbmNormal);
        SetDisplayStatus(ledRed, QStringLiteral("A wire story could not be kept for the News Database"));
        return;
    }
    showSpoolState(refusal);
    // Filed at once when nothing stands in the way any more (a story that came while others waited).
    if (refusal.isEmpty())
        QTimer::singleShot(0, this, &frmSource::FileSpooledStories);
}

void frmSource::FileSpooledStories()
{
    // A closed window leaves its spool to the next start: a removed slot added again must not file it twice.
    if (m_fileingSpool || m_closed || SpoolFolder().isEmpty())
        return;
    m_fileingSpool = true;
    reopenLostDatabase(m_main.NewsDatabase());
    StorySpool spool(SpoolFolder());
    QString refusal;
    for (const QString &name : spool.Waiting()) {
        const std::optional<StorySpool::Item> item = spool.Read(name);
        if (!item || !item->contains(kWireText)) {
            WriteSourceLog("A spooled story could not be read, set aside: " + spool.SetAside(name), dbmNormal);
            continue;
        }
        std::shared_ptr<cNewsStory> story;
        if (const auto saved = ProcessStory(story, item->value(kWireText), QString(), QString(), &refusal)) {
            spool.Remove(name);
            AddRecentStory(saved.get());
        } else if (refusal.isEmpty()) {
            WriteSourceLog("A spooled story makes no story, set aside: " + spool.SetAside(name), dbmNormal);
        } else {
            break;   // the database still refuses: the rest wait behind this one
        }
    }
    m_fileingSpool = false;
    showSpoolState(refusal);
}

void frmSource::showSpoolState(const QString &refusal)
{
    const qsizetype waiting = SpooledStoryCount();
    if (waiting > 0) {
        if (!m_spoolRefusalLogged && !refusal.isEmpty()) {
            WriteSourceLog("The News Database did not take a story, it waits in " + SpoolFolder() + ": " + refusal,
                           dbmNormal);
            m_spoolRefusalLogged = true;
        }
        // A capture port that is gone stays on the lamp (red) until it is back.
        if (!qnCommCapture->IsReopening())
            SetDisplayStatus(ledYellow, waitingText(waiting));
        if (!m_spoolTimer) {
            m_spoolTimer = new QTimer(this);
            m_spoolTimer->setInterval(kSpoolRetryMs);
            connect(m_spoolTimer, &QTimer::timeout, this, &frmSource::FileSpooledStories);
        }
        if (!m_spoolTimer->isActive() && !m_closed)
            m_spoolTimer->start();
        return;
    }
    if (m_spoolTimer)
        m_spoolTimer->stop();
    if (m_spoolRefusalLogged || m_lampText.contains(kWaitingSuffix))
        WriteSourceLog(QStringLiteral("Every waiting story was filed in the News Database"), dbmNormal);
    m_spoolRefusalLogged = false;
    if (m_lampText.contains(kWaitingSuffix))
        SetDisplayStatus(ledGreen, QStringLiteral("Running OK"));
}
