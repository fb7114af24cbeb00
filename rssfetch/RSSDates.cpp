/*
 * Reads the two date forms found in feeds and brings both to local time, so that callers can
 * compare them directly. ParseRSSDate splits the text into words and checks each by position, with
 * monthNumber and zoneOffset interpreting the month and the zone; ParseW3CDate leaves the work to
 * Qt's ISO parser. Failure is always an invalid QDateTime, which callers have to test for.
 */
#include "rssfetch/RSSDates.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

int monthNumber(const QString &word)
{
    static const QStringList months = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // An unknown word gives index -1 and so 0, which the caller takes as no month; "September" is
    // cut to "SEP", index 8, and gives 9.
    return int(months.indexOf(word.left(3).trimmed().toUpper())) + 1;
}

// The offset from UTC in seconds of a zone word; false when the zone is not one it knows.
bool zoneOffset(const QString &zone, int &seconds)
{
    // "+0100", "+01:00", and "+01": a zone of hours alone.
    static const QRegularExpression numeric(QStringLiteral("^([+-])(\\d{2})(?::?(\\d{2}))?$"));
    const QString upper = zone.toUpper();
    if (upper == QLatin1String("GMT") || upper == QLatin1String("UT") || upper == QLatin1String("UTC")
        || upper == QLatin1String("Z")) {
        seconds = 0;
        return true;
    }
    const QRegularExpressionMatch match = numeric.match(zone);
    if (match.hasMatch()) {
        // "-0530" gives (5 * 3600 + 30 * 60) * -1 = -19800. Without minutes the third capture is
        // empty and counts as 0.
        seconds = (match.captured(2).toInt() * 3600 + match.captured(3).toInt() * 60)
                  * (match.captured(1) == QLatin1String("-") ? -1 : 1);
        return true;
    }
    struct Named
    {
        const char *name;
        int hours;
    };
    static const Named named[] = {{"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                  {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
    for (const Named &entry : named) {
        if (upper == QLatin1String(entry.name)) {
            seconds = entry.hours * 3600;
            return true;
        }
    }
    return false;
}

} // namespace

QDateTime ParseRSSDate(const QString &text)
{
    QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The weekday is optional: "Tue," or "Tue" before the day.
    if (!words.isEmpty() && !words.first().isEmpty() && words.first().at(0).isLetter())
        words.removeFirst();
    // Day, month, year and time are required; only the zone may be missing.
    if (words.size() < 4)
        return QDateTime();
    bool dayOk = false;
    bool yearOk = false;
    const int day = words.at(0).toInt(&dayOk);
    const int month = monthNumber(words.at(1));
    int year = words.at(2).toInt(&yearOk);
    if (!dayOk || !yearOk || month == 0)
        return QDateTime();
    // "49" becomes 2049 and "50" becomes 1950. The test is on the number of digits written, so a
    // four-digit year is left alone.
    if (words.at(2).size() == 2)
        year += year < 50 ? 2000 : 1900;
    const QDate date(year, month, day);
    QTime time = QTime::fromString(words.at(3), QStringLiteral("H:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(words.at(3), QStringLiteral("H:mm"));
    // A day the month does not have, such as 31 Feb, is refused here, not carried into the next
    // month.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // Words after the zone make it doubtful: the time is then local, as without a zone.
    int offset = 0;
    if (words.size() == 5 && zoneOffset(words.at(4), offset))
        return QDateTime(date, time, QTimeZone(offset)).toLocalTime();
    return QDateTime(date, time, Qt::LocalTime);
}

QDateTime ParseW3CDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The length test keeps a full date-time from being taken for a date alone and losing its
    // time.
    if (const QDate date = QDate::fromString(trimmed, Qt::ISODate); date.isValid() && trimmed.size() == 10)
        return QDateTime(date, QTime(0, 0), Qt::LocalTime);
    const QDateTime date = QDateTime::fromString(trimmed, Qt::ISODate);
    return date.isValid() ? date.toLocalTime() : QDateTime();
}
