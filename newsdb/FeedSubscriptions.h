#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

#include "newsmodel/NewsEnums.h"

class NewsDBContext;
class cTwitterRSSFeed;

// The news database's feed subscriptions: the Twitter accounts and RSS feeds that the capture program
// follows, rows of TwitterRSSFeeds (cNewsDB tells the members' contracts).
class FeedSubscriptions
{
public:
    explicit FeedSubscriptions(NewsDBContext &context);

    std::shared_ptr<cTwitterRSSFeed> GetFeedSettings(qint32 Reference);
    qint16 GetTwitterUserCategoryFromScreenName(QString ScreenName);
    qint16 GetRSSFeedCategoryFromURL(QString &URL);
    qint16 GetStoryPriorityFromTwitterUser(QString &ScreenName);
    qint16 GetStoryPriorityFromRSSFeed(QString &URL);
    qint32 GetTwitterSourceReference();
    bool SaveFeedSettings(cTwitterRSSFeed *clsFeed);
    bool UpdateTwitterRSSFeedLastRetrieved(QString source, const QString &lastID, const QDateTime &lastDate,
                                           enCaptureFeedType FeedType);
    bool DeleteTwitterRSSFeedSettings(qint32 Reference);
    bool TwitterUsernameSubscribedTo(qint32 Reference, QString &Username);
    bool RSSFeedSubscribedTo(qint32 Reference, QString &URL);
    static QString RSSFeedSource(const QString &URL);
    static QDateTime NeverRetrieved();

private:
    // The forms a subscription row may hold a source in: a Twitter name as given; an RSS source as given
    // and, unless it has a scheme of its own, with "http://" in front.
    static QStringList storedSourceForms(enCaptureFeedType feedType, const QString &source);
    qint16 storyPriorityOfSource(const QStringList &forms);
    qint16 categoryOfSubscription(enCaptureFeedType feedType, const QString &source, const QString &what);
    bool feedSubscribed(enCaptureFeedType FeedType, qint32 Reference, const QString &source);

    NewsDBContext &m_context;
};
