#pragma once

#include <QDateTime>
#include <QString>

// The one date text that the capture program and the RSS fetcher exchange: the fetcher's "/SINCE" and
// the CreateDate of every item message. It names an instant in UTC, ISO 8601 with "Z"
// ("2024-05-01T10:00:00Z"), so that neither program depends on the other's language or date settings
// and a clock change of daylight saving time cannot shift it.
QString FeedDateText(const QDateTime &date);

// A date text of the form above, read back as a local date-time. An ISO 8601 text with another offset
// ("+01:00") or without one (taken as local time) is read as well. Anything else gives an invalid
// date, which names no time at all.
QDateTime ReadFeedDate(const QString &text);

// The environment variable through which the capture program hands the RSS fetcher a feed address
// that carries a login, so that the password never shows on a command line.
inline constexpr const char *kFeedAddressVariable = "QUENSOR_FEED_URL";

// A media address of a feed item, given the feed's login when the media lives on the feed's own host
// (and port) and names no login of its own; any other address is left as it is, so the feed's
// credentials never go to another server. The fetcher sends its items without the login; the capture
// program adds it back this way when it asks for the media.
QString WithFeedLogin(const QString &mediaAddress, const QString &feedAddress);
