#pragma once

#include "rssfetch/RSSItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

class cStepScheduler;

struct FeedmoleRun;

// Reading one feed: an RSS 2.0 document ("/rss/channel/item") or an RSS 1.0 one ("/rdf:RDF/item").
// Element names match as the feed writes them, prefix included ("dc:creator", "content:encoded",
// "media:thumbnail"); an element's text is all the text inside it. The document's DOCTYPE is never
// used, so no entity of the feed's own is expanded.

struct FeedReadResult
{
    bool Loaded = false;     // the document could be read
    QString Error;           // why not, or why it holds no items
    qsizetype ItemCount = 0; // items in the feed
    QList<RSSItem> Items;    // the items newer than since, in document order
};

// The limits and the values of one reading.
struct FeedReadOptions
{
    QString FeedAddress;         // as completed ("http://" put in front when it had no scheme)
    // FeedAddress without its login: what the items carry as their URL (and author, when the feed names
    // none), since a login must never become a story's text; the capture program finds the feed by it.
    QString ShownAddress;
    QDateTime Since;             // items not later than this are left out; invalid: no lower limit
    QDateTime StartTime;         // the date of an item and a channel without one
    qint16 MaxImageWidth = 0;    // 0: no limit; below 0: no thumbnail passes
    qint16 MaxImageHeight = 0;
};

// The items of the feed document bytes that are newer than options.Since.
// document is parsed in place (moved in, it is never copied).
FeedReadResult ReadRSSFeed(QByteArray document, const FeedReadOptions &options);

// The feed address as fetched: "http://" in front unless it begins with "http://" or "https://".
QString CompletedFeedAddress(const QString &address);

// The run: downloads the feed into temporaryFile and reads it (temporaryFile is no longer needed on
// return), then sends every newer item to the run's window: the first at once, each further one as a
// step of steps, a quarter of a second after the one before when the run's delay asks for it (and a last
// pause after the last item). steps is pending until the run has ended.
void DownloadRSSFeed(const FeedmoleRun &run, const QString &temporaryFile, cStepScheduler &steps);
