#pragma once

#include <QDateTime>
#include <QString>

#include "newsmodel/NewsEnums.h"

// One row of the feed subscription table TwitterRSSFeeds: a Twitter account or an RSS feed that the
// capture program polls. Plain stored values without checks; a new object holds 0, empty texts and the
// zero date, so its FeedType is neither enTwitter nor enRSS until it is set.
class cTwitterRSSFeed
{
public:
    cTwitterRSSFeed();

    enCaptureFeedType FeedType() const { return m_feedType; }
    void SetFeedType(enCaptureFeedType FeedType) { m_feedType = FeedType; }
    qint32 Reference() const { return m_reference; }
    void SetReference(qint32 Reference) { m_reference = Reference; }
    // The Twitter account name or the feed's address.
    QString source() const { return m_source; }
    void SetSource(const QString &source) { m_source = source; }
    // The story category that the feed's items are filed into.
    qint32 Category() const { return m_category; }
    void SetCategory(qint32 Category) { m_category = Category; }
    qint32 Priority() const { return m_priority; }
    void SetPriority(qint32 Priority) { m_priority = Priority; }
    // The identifier of the newest tweet or item already taken.
    QString LastStatusID() const { return m_lastStatusID; }
    void SetLastStatusID(const QString &LastStatusID) { m_lastStatusID = LastStatusID; }
    QDateTime LastRetrieval() const { return m_lastRetrieval; }
    void SetLastRetrieval(const QDateTime &LastRetrieval) { m_lastRetrieval = LastRetrieval; }

private:
    enCaptureFeedType m_feedType = enCaptureFeedType(0);
    qint32 m_reference = 0;
    QString m_source;
    qint32 m_category = 0;
    qint32 m_priority = 0;
    QString m_lastStatusID;
    QDateTime m_lastRetrieval;
};
