#pragma once

#include <QString>

// One item of a feed as the RSS fetcher sends it; every field is text.
struct RSSItem
{
    QString Success;      // "-1" for every item sent
    QString Title;
    QString Body;         // content:encoded, else description
    QString Description;  // always empty
    QString CreateDate;   // the item's date (FeedDateText)
    QString Author;
    QString Hyperlink;
    QString URL;          // the feed address as completed
    QString Images;       // accepted thumbnail addresses, each followed by "|"
    QString Audio;        // the last audio enclosure
    // "-1" when the item carries no date of its own (CreateDate is then the channel's or the run's), so
    // that the receiver files it once by its link rather than again at every run; else empty, and the
    // message carries no such pair.
    QString Undated;
};
