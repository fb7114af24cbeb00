/*
 * Writes and reads the date text of feed items and puts a feed's login into a media address on the
 * same server. The functions share no state.
 */
#include "shared/FeedDates.h"

#include <QTimeZone>
#include <QUrl>

QString FeedDateText(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QDateTime ReadFeedDate(const QString &text)
{
    // 19 is the length of "2024-05-01T10:00:00", whose "T" stands at index 10.
    const QString trimmed = text.trimmed();
    // A date alone, or a time without a date, is no instant.
    if (trimmed.size() < 19 || trimmed.at(10) != QLatin1Char('T'))
        return QDateTime();
    QDateTime date = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!date.isValid())
        return QDateTime();
    return date.toLocalTime();
}

QString WithFeedLogin(const QString &mediaAddress, const QString &feedAddress)
{
    const QUrl feed(feedAddress);
    const QUrl media(mediaAddress);
    if (feed.userInfo().isEmpty() || !media.isValid() || !media.userInfo().isEmpty() || media.host().isEmpty())
        return mediaAddress;
    const auto defaultPort = [](const QUrl &url) {
        return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    if (media.host().compare(feed.host(), Qt::CaseInsensitive) != 0 || defaultPort(media) != defaultPort(feed))
        return mediaAddress;
    const qsizetype schemeEnd = mediaAddress.indexOf(QStringLiteral("://"));
    if (schemeEnd < 0)
        return mediaAddress;
    return mediaAddress.left(schemeEnd + 3) + feed.userInfo(QUrl::FullyEncoded) + QLatin1Char('@')
           + mediaAddress.mid(schemeEnd + 3);
}
