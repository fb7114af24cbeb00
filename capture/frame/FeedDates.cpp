#include "capture/frame/FeedDates.h"

#include <QTimeZone>

QString FeedDateText(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QDateTime ReadFeedDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A date alone, or a time without a date, is no instant.
    if (trimmed.size() < 19 || trimmed.at(10) != QLatin1Char('T'))
        return QDateTime();
    QDateTime date = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!date.isValid())
        return QDateTime();
    return date.toLocalTime();
}
