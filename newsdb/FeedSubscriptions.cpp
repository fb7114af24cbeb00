// Feed subscriptions: the Twitter accounts and RSS feeds that the capture program follows, with the
// category and priority of what they bring and how far each has been read.
//
// Sources are normalised before they are compared. A Twitter name the way each member always did it (the
// category look-up drops one leading "@", the others every "@"): stored rows were written by these very
// rules. An RSS address has one form, RSSFeedSource, for storing and for every look-up; a row that holds
// it with "http://" in front (written in another letter case, by an older database or by another
// program) is found too, or its items would be filed again at every poll.

#include "newsdb/FeedSubscriptions.h"
#include "newsdb/NewsDBContext.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"
#include "newsmodel/cTwitterRSSFeed.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbRowWriter.h"

namespace {

const QString kHttp = QStringLiteral("http://");

QString withoutOneLeadingAt(const QString &name)
{
    return name.startsWith(QLatin1Char('@')) ? name.mid(1) : name;
}

// The length of a leading "scheme://", 0 when the text has none.
qsizetype schemeLength(const QString &text)
{
    const qsizetype end = text.indexOf(QLatin1String("://"));
    if (end < 1 || !text.at(0).isLetter())
        return 0;
    for (qsizetype i = 1; i < end; ++i) {
        const QChar character = text.at(i);
        if (!character.isLetterOrNumber() && character != QLatin1Char('+') && character != QLatin1Char('-')
            && character != QLatin1Char('.'))
            return 0;
    }
    return end + 3;
}

// A source as it may be logged or reported: without the login an address may carry.
QString sourceForLog(const QString &source)
{
    return schemeLength(source) > 0 ? AddressForLog(source) : AddressForLog(kHttp + source).mid(kHttp.size());
}

// The date of LastRetrieval as the caller gave it: its clock readings, never moved between zones.
QDateTime wallClock(const QDateTime &stored)
{
    return QDateTime(stored.date(), stored.time(), Qt::LocalTime);
}

bool isNeverRetrieved(const QDateTime &date)
{
    const std::optional<double> serial = TimeFunctions::ToDateSerial(date);
    return !serial || *serial == 1.0;
}

} // namespace

FeedSubscriptions::FeedSubscriptions(NewsDBContext &context)
    : m_context(context)
{
}

QDateTime FeedSubscriptions::NeverRetrieved()
{
    return TimeFunctions::FromDateSerial(1.0);
}

std::shared_ptr<cTwitterRSSFeed> FeedSubscriptions::GetFeedSettings(qint32 Reference)
{
    if (!m_context.connection || !m_context.connection->isOpen() || Reference <= 0)
        return nullptr;
    auto rs = m_context.connection->query(QStringLiteral("SELECT * FROM [TwitterRSSFeeds] WHERE [reference]=?"), {Reference});
    // A number without a row gives nothing, for the caller to test.
    if (!rs || rs->eof())
        return nullptr;
    auto feed = std::make_shared<cTwitterRSSFeed>();
    feed->SetFeedType(enCaptureFeedType(rs->value(QStringLiteral("FeedType")).toInt()));
    feed->SetCategory(rs->value(QStringLiteral("Category")).toInt());
    feed->SetPriority(rs->value(QStringLiteral("Priority")).toInt());
    feed->SetSource(rs->value(QStringLiteral("Source")).toString());
    const QString statusId = rs->value(QStringLiteral("LastStatusID")).toString().trimmed();
    feed->SetLastStatusID(statusId.isEmpty() ? QStringLiteral("0") : statusId);
    const QVariant retrieved = rs->value(QStringLiteral("LastRetrieval"));
    const QDateTime date = retrieved.isNull() ? QDateTime() : retrieved.toDateTime();
    if (GeneralFunctions::IsDateUnset(date))
        feed->SetLastRetrieval(NeverRetrieved());
    else
        feed->SetLastRetrieval(wallClock(date));
    return feed;
}

qint16 FeedSubscriptions::GetTwitterUserCategoryFromScreenName(QString ScreenName)
{
    if (ScreenName.trimmed().isEmpty())
        return 0;
    return categoryOfSubscription(enTwitter, withoutOneLeadingAt(ScreenName), QStringLiteral("category"));
}

qint16 FeedSubscriptions::GetRSSFeedCategoryFromURL(QString &URL)
{
    if (URL.trimmed().isEmpty())
        return 0;
    URL = RSSFeedSource(URL);
    return categoryOfSubscription(enRSS, URL, QStringLiteral("RSS category"));
}

QString FeedSubscriptions::RSSFeedSource(const QString &URL)
{
    QString source = URL.trimmed();
    if (source.startsWith(kHttp, Qt::CaseInsensitive))
        source = source.mid(kHttp.size());
    const qsizetype scheme = schemeLength(source);
    for (qsizetype i = 0; i < scheme; ++i)
        source[i] = source.at(i).toLower();
    // The host ends the authority, which ends at the path, the query or the fragment; a login before it
    // keeps its letters.
    qsizetype end = scheme;
    while (end < source.size() && source.at(end) != QLatin1Char('/') && source.at(end) != QLatin1Char('?')
           && source.at(end) != QLatin1Char('#'))
        ++end;
    qsizetype host = scheme;
    for (qsizetype i = scheme; i < end; ++i) {
        if (source.at(i) == QLatin1Char('@'))
            host = i + 1;
    }
    for (qsizetype i = host; i < end; ++i)
        source[i] = source.at(i).toLower();
    return source;
}

QStringList FeedSubscriptions::storedSourceForms(enCaptureFeedType feedType, const QString &source)
{
    if (feedType != enRSS || schemeLength(source) > 0)
        return {source};
    return {source, kHttp + source};
}

namespace {

// "[source] = ? OR [source] = ?": one comparison for each form a row may hold the source in.
QString anyOfSources(const QStringList &forms)
{
    QStringList comparisons;
    for (qsizetype i = 0; i < forms.size(); ++i)
        comparisons << QStringLiteral("[source] = ?");
    return QLatin1Char('(') + comparisons.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QVariantList values(QVariantList first, const QStringList &forms)
{
    for (const QString &form : forms)
        first << form;
    return first;
}

} // namespace

qint16 FeedSubscriptions::categoryOfSubscription(enCaptureFeedType feedType, const QString &source, const QString &what)
{
    QString reason = QStringLiteral("No subscription");
    if (m_context.connection && m_context.connection->isOpen()) {
        const QStringList forms = storedSourceForms(feedType, source);
        auto rs = m_context.connection->query(
            "SELECT [category] FROM [TwitterRSSFeeds] WHERE [FeedType] = ? AND " + anyOfSources(forms),
            values({qint32(feedType)}, forms));
        if (rs && !rs->eof())
            return qint16(rs->value(0).toInt());
        if (!rs)
            reason = m_context.connection->lastError().description;
    } else {
        reason = QStringLiteral("No open news database");
    }
    // A feed address may carry its login, with or without the scheme in front: never into the log.
    WriteDebugLog("Error retrieving " + what + " for '" + sourceForLog(source) + "' : " + reason, dbmNormal);
    return 0;
}

qint16 FeedSubscriptions::GetStoryPriorityFromTwitterUser(QString &ScreenName)
{
    if (!m_context.connection || !m_context.connection->isOpen())
        return 0;
    ScreenName = withoutOneLeadingAt(ScreenName);
    return storyPriorityOfSource({ScreenName});
}

qint16 FeedSubscriptions::GetStoryPriorityFromRSSFeed(QString &URL)
{
    if (!m_context.connection || !m_context.connection->isOpen())
        return 0;
    URL = RSSFeedSource(URL);
    return storyPriorityOfSource(storedSourceForms(enRSS, URL));
}

qint16 FeedSubscriptions::storyPriorityOfSource(const QStringList &forms)
{
    // Any type of subscription with that source counts.
    auto rs = m_context.connection->query("SELECT [priority] FROM [TwitterRSSFeeds] WHERE " + anyOfSources(forms),
                                  values({}, forms));
    if (!rs)
        return 0;
    return rs->eof() ? qint16(1) : qint16(rs->value(0).toInt());
}

qint32 FeedSubscriptions::GetTwitterSourceReference()
{
    if (!m_context.connection || !m_context.connection->isOpen())
        return 0;
    auto rs = m_context.connection->query(QStringLiteral("SELECT [ItemNumber] FROM [Sources] WHERE [name]=?"),
                                  {QStringLiteral("@Twitter")});
    if (!rs || rs->eof())
        return 0;
    return rs->value(0).toInt();
}

bool FeedSubscriptions::SaveFeedSettings(cTwitterRSSFeed *clsFeed)
{
    if (!m_context.connection || !m_context.connection->isOpen() || !clsFeed || clsFeed->Reference() < 0)
        return false;
    platform::DbRowWriter row(*m_context.connection, QStringLiteral("TwitterRSSFeeds"));
    row.setValue(QStringLiteral("FeedType"), qint32(clsFeed->FeedType()));
    row.setValue(QStringLiteral("Source"), clsFeed->source());
    row.setValue(QStringLiteral("Category"), clsFeed->Category());
    row.setValue(QStringLiteral("Priority"), clsFeed->Priority());
    // A feed never read keeps the column as it is (Null for a new row).
    if (!isNeverRetrieved(clsFeed->LastRetrieval()))
        row.setValue(QStringLiteral("LastRetrieval"), clsFeed->LastRetrieval());
    row.setValue(QStringLiteral("LastStatusID"), clsFeed->LastStatusID());

    std::optional<qint64> written;
    if (clsFeed->Reference() == 0) {
        written = row.insert();
    } else {
        row.setValue(QStringLiteral("Reference"), clsFeed->Reference());
        written = row.update({QStringLiteral("Reference")});
        if (written && *written == 0) {
            ShowErrorMessage(QStringLiteral("saving the Feed settings"),
                             "There is no subscription " + QString::number(clsFeed->Reference()), m_context.silentMode);
            return false;
        }
    }
    if (!written) {
        ShowErrorMessage(QStringLiteral("saving the Feed settings"), m_context.connection->lastError().description,
                         m_context.silentMode);
        return false;
    }
    return true;
}

bool FeedSubscriptions::UpdateTwitterRSSFeedLastRetrieved(QString source, const QString &lastID,
                                                          const QDateTime &lastDate, enCaptureFeedType FeedType)
{
    if (!m_context.connection || !m_context.connection->isOpen() || source.trimmed().isEmpty())
        return false;
    if (FeedType == enTwitter)
        source.remove(QLatin1Char('@'));
    else if (FeedType == enRSS)
        source = RSSFeedSource(source);
    // Every subscription with that source, whatever its type.
    const QStringList forms = storedSourceForms(FeedType, source);
    const auto updated = m_context.connection->execute(
        "UPDATE [TwitterRSSFeeds] SET [LastStatusID]=?, [LastRetrieval]=? WHERE " + anyOfSources(forms),
        values({lastID, lastDate}, forms));
    if (!updated) {
        ReportDbError("updating the Last Status information for " + sourceForLog(source), *m_context.connection, false);
        return false;
    }
    return true;
}

bool FeedSubscriptions::DeleteTwitterRSSFeedSettings(qint32 Reference)
{
    if (!m_context.connection || !m_context.connection->isOpen() || Reference <= 0)
        return false;
    if (!m_context.connection->execute(QStringLiteral("DELETE  FROM [TwitterRSSFeeds] WHERE [reference] = ?"), {Reference})) {
        ShowErrorMessage(QStringLiteral("deleting the Feed Settings"), m_context.connection->lastError().description,
                         m_context.silentMode);
        return false;
    }
    return true;
}

bool FeedSubscriptions::TwitterUsernameSubscribedTo(qint32 Reference, QString &Username)
{
    if (!m_context.connection || !m_context.connection->isOpen() || Reference < 0 || Username.trimmed().isEmpty())
        return false;
    Username.remove(QLatin1Char('@'));
    return feedSubscribed(enTwitter, Reference, Username);
}

bool FeedSubscriptions::RSSFeedSubscribedTo(qint32 Reference, QString &URL)
{
    if (!m_context.connection || !m_context.connection->isOpen() || Reference < 0 || URL.trimmed().isEmpty())
        return false;
    URL = RSSFeedSource(URL);
    return feedSubscribed(enRSS, Reference, URL);
}

bool FeedSubscriptions::feedSubscribed(enCaptureFeedType FeedType, qint32 Reference, const QString &source)
{
    // Another row than the subscription's own: editing one without changing its source is no duplicate.
    const QStringList forms = storedSourceForms(FeedType, source);
    auto rs = m_context.connection->query("SELECT COUNT(*) FROM [TwitterRSSFeeds] WHERE [FeedType]=? AND [Reference]<>? AND "
                                      + anyOfSources(forms),
                                  values({qint32(FeedType), Reference}, forms));
    return rs && !rs->eof() && rs->value(0).toLongLong() > 0;
}
