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
#include "common/TimeFunctions.h"
#include "newsdb/cNewsDB.h"
#include "shared/FeedDates.h"
#include "platform/sql/DbConnection.h"

#include <QTimer>

namespace {

// Between tries of waiting feed items: the sources' spool retry, machine value "SpoolRetryMs".
constexpr int kSpoolRetryMs = 5000;
const QString kMessage = QStringLiteral("Message");

// A message this long may carry a body that is saved apart: it is filed from the spool, which keeps it
// until its story is filed.
bool largeFeedMessage(const QString &text)
{
    return cNewsDB::SavesApart(text);
}

void logNotKept(const QString &error)
{
    WriteDebugLog("A tweet or RSS item could not be kept for the News Database: " + error, dbmNormal);
}

// A message's RSS item; none for a message of another kind.
std::optional<cCaptureProgram::RSSItemRecord> rssItemOf(const QString &text)
{
    if (KeyValueText(text).Value(QStringLiteral("Reference")) != QLatin1String("2"))
        return std::nullopt;
    return cCaptureProgram::GetRSSFromString(text);
}

bool isTweetMessage(const QString &text)
{
    const KeyValueText message(text);
    return message.Value(QStringLiteral("Reference")) == QLatin1String("1")
           && message.Value(QStringLiteral("DataType")) == QLatin1String("Tweet");
}

} // namespace

// Whether an RSS item's story is filed already: a close, a kill or a power cut during its save, or before
// its entry left the spool, leaves the entry, whose commit may have landed all the same, and the feed may
// bring the item again before its retrieval time moved on. A story of its title and link, and of its date
// where it has one (the story's StartDate, stored as UTC).
std::optional<bool> cCaptureProgram::rssItemFiled(const RSSItemRecord &item, bool datedToo) const
{
    return feedStoryFiled(item.Title, item.Hyperlink, datedToo ? ReadFeedDate(item.CreateDate) : QDateTime());
}

std::optional<bool> cCaptureProgram::feedStoryFiled(const QString &title, const QString &hyperlink,
                                                    const QDateTime &date) const
{
    const std::shared_ptr<platform::DbConnection> connection = m_database ? m_database->ADOConnection() : nullptr;
    if (!connection)
        return std::nullopt;
    QString sql = QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Title]=? AND [Hyperlink]=?");
    QVariantList values{title, hyperlink};
    if (date.isValid()) {
        const QDateTime stored = TimeFunctions::LocalToUtc(date.toLocalTime());
        sql += QStringLiteral(" AND [StartDate]>=? AND [StartDate]<=?");
        values << stored.addSecs(-1) << stored.addSecs(1);
    }
    std::optional<platform::DbRecordset> rows = connection->query(sql, values);
    if (!rows)
        return std::nullopt;
    const bool filed = !rows->eof() && rows->value(0).toInt() > 0;
    rows->close();
    return filed;
}

QString cCaptureProgram::FeedSpoolFolder() const
{
    return m_settings && !m_settings->INIFile.isEmpty()
               ? FileFunctions::FolderPart(m_settings->INIFile) + QStringLiteral("/Feeds-Spool")
               : QString();
}

qsizetype cCaptureProgram::SpooledFeedItemCount() const
{
    if (FeedSpoolFolder().isEmpty())
        return 0;
    if (!m_feedAppends.empty())
        return m_spooledBeforeAppend + qsizetype(m_feedAppends.size());
    return StorySpool(FeedSpoolFolder()).Count();
}

// Files one tweet or RSS item message; a message of another kind makes no story.
std::optional<StoryOutcome> cCaptureProgram::fileFeedItem(const QString &Text, const FeedItemThen &then,
                                                          const RSSItemRecord *read)
{
    const KeyValueText message(Text);
    const QString reference = read ? QStringLiteral("2") : message.Value(QStringLiteral("Reference"));
    if (reference == QLatin1String("2")) {
        RSSItemRecord item = read ? *read : GetRSSFromString(Text);
        return SaveRSSFeed(item, then);
    }
    if (isTweetMessage(Text)) {
        TweetRecord tweet = GetTweetFromString(Text);
        return SaveTweet(tweet);
    }
    return StoryOutcome::noStory(QString());
}

void cCaptureProgram::FileFeedMessage(const QString &Text)
{
    if (!m_feedAppends.empty()) {
        m_feedAppends.push_back(Text);   // never filed before what is still being appended
        showFeedSpoolState(QString());
        return;
    }
    if (largeFeedMessage(Text) && !FeedSpoolFolder().isEmpty()) {
        m_spooledBeforeAppend = StorySpool(FeedSpoolFolder()).Count();
        m_feedAppends.push_back(Text);
        appendFeedMessageApart();
        showFeedSpoolState(QString());
        return;
    }
    fileFeedMessageNow(Text);
}

void cCaptureProgram::appendFeedMessageApart()
{
    m_feedAppending.Wait();   // an earlier append that has handed back is returning
    m_feedAppendError = std::make_shared<QString>();
    m_feedAppending.Start([this, folder = FeedSpoolFolder(), text = m_feedAppends.front(),
                           error = m_feedAppendError](const platform::BackgroundJob::Worker &worker) {
        // On disk before the item counts as kept: a later item of its feed, filed, moves the feed's
        // retrieval time past it.
        StorySpool spool(folder);
        if (!spool.Append({{kMessage, text}}, error.get()).isEmpty())
            spool.Sync(error.get());
        // Runs only while the job, and so this object, lives.
        worker.Post([this] { feedMessageAppended(); });
    });
}

void cCaptureProgram::feedMessageAppended()
{
    if (!m_feedAppendError->isEmpty())
        logNotKept(*m_feedAppendError);
    std::deque<QString> behind = std::exchange(m_feedAppends, {});
    behind.pop_front();
    // Each as if it came now, in the order they came: a large one is appended apart again, and the rest
    // wait behind it once more.
    for (const QString &text : behind)
        FileFeedMessage(text);
    if (m_feedAppends.empty()) {
        showFeedSpoolState(QString());
        QTimer::singleShot(0, this, &cCaptureProgram::FileSpooledFeedItems);
    }
}

void cCaptureProgram::finishFeedAppends()
{
    if (m_feedAppends.empty())
        return;
    WriteDebugLog(QStringLiteral("The close waits for a tweet or RSS item being kept for the News Database"), dbmNormal);
    m_feedAppending.Wait();
    m_feedAppending.End();   // its hand-back is not needed: what it tells is taken here
    if (!m_feedAppendError->isEmpty())
        logNotKept(*m_feedAppendError);
    std::deque<QString> behind = std::exchange(m_feedAppends, {});
    behind.pop_front();
    StorySpool spool(FeedSpoolFolder());
    for (const QString &text : behind) {
        QString error;
        if (spool.Append({{kMessage, text}}, &error).isEmpty())
            logNotKept(error);
    }
    if (QString error; !spool.Sync(&error))
        logNotKept(error);
}

void cCaptureProgram::fileFeedMessageNow(const QString &Text)
{
    QString refusal;
    if (SpooledFeedItemCount() == 0 && !largeFeedMessage(Text)) {
        refusal = fileFeedItem(Text)->databaseRefusal();
        if (refusal.isEmpty())
            return;
    }
    StorySpool spool(FeedSpoolFolder());
    QString error;
    // On disk before the item counts as kept: a later item of its feed, filed, moves the feed's retrieval
    // time past it.
    if (FeedSpoolFolder().isEmpty() || spool.Append({{kMessage, Text}}, &error).isEmpty() || !spool.Sync(&error)) {
        WriteDebugLog("A tweet or RSS item could not be kept for the News Database: " + error + " - " + refusal,
                      dbmNormal);
        return;
    }
    // A refused commit may have landed all the same.
    if (!refusal.isEmpty())
        m_feedSpoolHeadUncertain = true;
    showFeedSpoolState(refusal);
    if (refusal.isEmpty())
        QTimer::singleShot(0, this, &cCaptureProgram::FileSpooledFeedItems);
}

void cCaptureProgram::FileSpooledFeedItems()
{
    // While an append is under way the drain waits: its hand-back starts it.
    if (m_filingFeedSpool || FeedSpoolFolder().isEmpty() || !m_feedAppends.empty() || feedItemSavingApart())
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
        std::optional<FeedItemRead> ahead = std::exchange(m_feedItemRead, std::nullopt);
        if (ahead && ahead->name != name)
            ahead.reset();
        if (!ahead && m_database && spool.Size(name) >= cNewsDB::kSaveApartChars && readFeedItemApart(name))
            break;   // the drain goes on once it is read
        const std::optional<StorySpool::Item> item = ahead ? ahead->entry : spool.Read(name);
        const QString text = item ? item->value(kMessage) : QString();
        const bool lookUp = m_database && (largeFeedMessage(text) || m_feedSpoolHeadUncertain);
        std::optional<RSSItemRecord> read;
        if (lookUp)
            read = ahead && ahead->item ? std::move(ahead->item) : rssItemOf(text);
        const bool tweet = lookUp && !read && isTweetMessage(text);
        if (read || tweet) {
            const std::optional<bool> earlier = read ? rssItemFiled(*read, true) : tweetFiled(text);
            if (!earlier) {
                refusal = QStringLiteral("The News Database could not be asked whether the item was filed already");
                break;
            }
            if (*earlier) {
                WriteDebugLog((read ? QStringLiteral("Spooled RSS item") : QStringLiteral("Spooled tweet"))
                                  + " filed before, now taken from the spool: " + name,
                              dbmNormal);
                spool.Remove(name);
                continue;
            }
        }
        const std::optional<StoryOutcome> outcome =
            item && item->contains(kMessage)
                ? fileFeedItem(text, [this, name](StoryOutcome apart) { feedItemSavedApart(name, apart); },
                               read ? &*read : nullptr)
                : StoryOutcome::noStory(QString());
        if (!outcome) {
            // Saved apart: the entry stays until its story is filed, and what waits behind it waits on.
            m_feedSavingApart = name;
            m_feedSpoolHeadUncertain = true;
            break;
        }
        refusal = outcome->databaseRefusal();
        if (!refusal.isEmpty()) {
            // The commit may have landed all the same; the rest wait behind this one.
            m_feedSpoolHeadUncertain = true;
            break;
        }
        if (*outcome) {
            // Items are filed in order: the ones behind a newly filed one are not filed yet.
            m_feedSpoolHeadUncertain = false;
            spool.Remove(name);
        } else {
            WriteDebugLog("A spooled tweet or RSS item makes no story, set aside: " + spool.SetAside(name), dbmNormal);
        }
    }
    m_filingFeedSpool = false;
    showFeedSpoolState(refusal);
}

bool cCaptureProgram::readFeedItemApart(const QString &name)
{
    const bool started = m_feedItemReading.Start([this, folder = FeedSpoolFolder(), name](
                                                     const platform::BackgroundJob::Worker &worker) {
        FeedItemRead read{name, StorySpool(folder).Read(name), std::nullopt};
        if (const QString text = read.entry ? read.entry->value(kMessage) : QString(); largeFeedMessage(text))
            read.item = rssItemOf(text);
        // Runs only while the job, and so this object, lives.
        worker.Post([this, read = std::move(read)] {
            m_readingFeedItem = false;
            m_feedItemRead = read;
            FileSpooledFeedItems();
        });
    });
    m_readingFeedItem = started;
    return started;
}

void cCaptureProgram::feedItemSavedApart(const QString &name, const StoryOutcome &outcome)
{
    m_feedSavingApart.clear();
    StorySpool spool(FeedSpoolFolder());
    const QString refusal = outcome.databaseRefusal();
    if (outcome)
        spool.Remove(name);
    else if (refusal.isEmpty())
        WriteDebugLog("A spooled tweet or RSS item makes no story, set aside: " + spool.SetAside(name), dbmNormal);
    showFeedSpoolState(refusal);
    if (refusal.isEmpty())
        QTimer::singleShot(0, this, &cCaptureProgram::FileSpooledFeedItems);
}

bool cCaptureProgram::feedItemSavingApart()
{
    if (m_readingFeedItem)
        return true;
    if (m_feedSavingApart.isEmpty())
        return false;
    // Its answer never comes when the database closed meanwhile; the entry is then looked up again.
    if (m_database && m_database->SavingApart())
        return true;
    m_feedSavingApart.clear();
    return false;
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
