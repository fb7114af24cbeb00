// The program's feed spool: a tweet or an RSS item whose story the news database cannot take is
// kept, as the message it came in, in an owner-only folder of the profile, and filed from there, oldest
// first, once the database takes stories again, also after a restart. Nothing that arrives meanwhile
// overtakes what waits.
#include "capture/frame/cCaptureProgram.h"

#include "capture/config/CaptureRegistryKey.h"
#include "capture/frame/StorySpool.h"
#include "capture/frame/cSettings.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/KeyValueText.h"
#include "newsdb/cNewsDB.h"
#include "platform/sql/DbConnection.h"

#include <QTimer>

namespace {

// Between tries of waiting feed items: the sources' spool retry, machine value "SpoolRetryMs".
constexpr int kSpoolRetryMs = 5000;
const QString kMessage = QStringLiteral("Message");

} // namespace

QString cCaptureProgram::FeedSpoolFolder() const
{
    return m_settings && !m_settings->INIFile.isEmpty()
               ? FileFunctions::FolderPart(m_settings->INIFile) + QStringLiteral("/Feeds-Spool")
               : QString();
}

qsizetype cCaptureProgram::SpooledFeedItemCount() const
{
    return FeedSpoolFolder().isEmpty() ? 0 : StorySpool(FeedSpoolFolder()).Count();
}

// Files one tweet or RSS item message; a message of another kind makes no story.
StoryOutcome cCaptureProgram::fileFeedItem(const QString &Text)
{
    const KeyValueText message(Text);
    const QString reference = message.Value(QStringLiteral("Reference"));
    if (reference == QLatin1String("2")) {
        RSSItemRecord item = GetRSSFromString(Text);
        return SaveRSSFeed(item);
    }
    if (reference == QLatin1String("1") && message.Value(QStringLiteral("DataType")) == QLatin1String("Tweet")) {
        TweetRecord tweet = GetTweetFromString(Text);
        return SaveTweet(tweet);
    }
    return StoryOutcome::noStory(QString());
}

void cCaptureProgram::FileFeedMessage(const QString &Text)
{
    QString refusal;
    if (SpooledFeedItemCount() == 0) {
        refusal = fileFeedItem(Text).databaseRefusal();
        if (refusal.isEmpty())
            return;
    }
    StorySpool spool(FeedSpoolFolder());
    QString error;
    if (FeedSpoolFolder().isEmpty() || spool.Append({{kMessage, Text}}, &error).isEmpty()) {
        WriteDebugLog("A tweet or RSS item could not be kept for the News Database: " + error + " - " + refusal,
                      dbmNormal);
        return;
    }
    showFeedSpoolState(refusal);
    if (refusal.isEmpty())
        QTimer::singleShot(0, this, &cCaptureProgram::FileSpooledFeedItems);
}

void cCaptureProgram::FileSpooledFeedItems()
{
    if (m_filingFeedSpool || FeedSpoolFolder().isEmpty())
        return;
    m_filingFeedSpool = true;
    // A server that went away and came back leaves a connection that stays broken until it is opened again;
    // one that could not be opened again while the server was away is tried again.
    if (const std::shared_ptr<platform::DbConnection> connection = m_database ? m_database->ADOConnection() : nullptr;
        m_database && (!connection || !connection->isOpen() || connection->lastError().connectionLost))
        m_database->CheckDatabaseHealthy();
    StorySpool spool(FeedSpoolFolder());
    QString refusal;
    for (const QString &name : spool.Waiting()) {
        const std::optional<StorySpool::Item> item = spool.Read(name);
        const StoryOutcome outcome = item && item->contains(kMessage) ? fileFeedItem(item->value(kMessage))
                                                                      : StoryOutcome::noStory(QString());
        refusal = outcome.databaseRefusal();
        if (!refusal.isEmpty())
            break;   // the database still refuses: the rest wait behind this one
        if (outcome)
            spool.Remove(name);
        else
            WriteDebugLog("A spooled tweet or RSS item makes no story, set aside: " + spool.SetAside(name), dbmNormal);
    }
    m_filingFeedSpool = false;
    showFeedSpoolState(refusal);
}

void cCaptureProgram::showFeedSpoolState(const QString &refusal)
{
    const qsizetype waiting = SpooledFeedItemCount();
    if (waiting > 0) {
        if (!m_feedRefusalLogged && !refusal.isEmpty()) {
            WriteDebugLog("The News Database did not take a tweet or RSS item, it waits in " + FeedSpoolFolder() + ": "
                              + refusal,
                          dbmNormal);
            m_feedRefusalLogged = true;
        }
        m_feedSpoolShown = true;
        emit feedSpoolTextChanged(QString::number(waiting)
                                  + (waiting == 1 ? QStringLiteral(" story") : QStringLiteral(" stories"))
                                  + QStringLiteral(" waiting for the News Database"));
        if (!m_feedSpoolTimer) {
            m_feedSpoolTimer = new QTimer(this);
            m_feedSpoolTimer->setInterval(captureMachineMs(QStringLiteral("SpoolRetryMs"), kSpoolRetryMs));
            connect(m_feedSpoolTimer, &QTimer::timeout, this, &cCaptureProgram::FileSpooledFeedItems);
        }
        if (!m_feedSpoolTimer->isActive())
            m_feedSpoolTimer->start();
        return;
    }
    if (m_feedSpoolTimer)
        m_feedSpoolTimer->stop();
    if (m_feedSpoolShown) {
        WriteDebugLog(QStringLiteral("Every waiting tweet and RSS item was filed in the News Database"), dbmNormal);
        m_feedSpoolShown = false;
        emit feedSpoolTextChanged(QString());
    }
    m_feedRefusalLogged = false;
}
