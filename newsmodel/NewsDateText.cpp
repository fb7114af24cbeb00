/*
 * Turns dates into text and back by the system's locale. Parsing goes from the fullest form to the
 * barest: each date format with both time formats and then alone, next a time alone, and last ISO
 * 8601. The first match wins, and the caller's date is written only then.
 */
#include "newsmodel/NewsDateText.h"

#include "common/TimeFunctions.h"

#include <QLocale>

namespace {

// Qt reads two-digit years as 1900 to 1999, so 00 to 29 are moved up a century: 29 becomes 2029,
// while 30 stays 1930. A format with "yyyy" is left alone, so a typed 1925 remains 1925.
QDateTime withTwoDigitYearWindow(QDateTime date, const QString &format)
{
    if (format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"))) {
        const int year = date.date().year();
        if (year >= 1900 && year < 1930)
            date = date.addYears(100);
    }
    return date;
}

} // namespace

QString GeneralDateText(const QDateTime &date)
{
    return TimeFunctions::FormatDate(date, QStringLiteral("General Date"), dlSystem);
}

bool ParseLocaleDate(const QString &text, QDateTime &date)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QLocale locale = QLocale::system();
    const QString dates[] = {locale.dateFormat(QLocale::ShortFormat), locale.dateFormat(QLocale::LongFormat)};
    const QString times[] = {locale.timeFormat(QLocale::LongFormat), locale.timeFormat(QLocale::ShortFormat)};

    for (const QString &dateFormat : dates) {
        for (const QString &timeFormat : times) {
            const QString format = dateFormat + QLatin1Char(' ') + timeFormat;
            const QDateTime parsed = locale.toDateTime(trimmed, format);
            if (parsed.isValid()) {
                date = withTwoDigitYearWindow(parsed, format);
                return true;
            }
        }
        // Reached only when neither time format fitted; midnight then stands for the missing time.
        const QDate day = locale.toDate(trimmed, dateFormat);
        if (day.isValid()) {
            date = withTwoDigitYearWindow(QDateTime(day, QTime(0, 0)), dateFormat);
            return true;
        }
    }
    for (const QString &timeFormat : times) {
        const QTime time = locale.toTime(trimmed, timeFormat);
        if (time.isValid()) {
            date = QDateTime(TimeFunctions::ZeroDate().date(), time);
            return true;
        }
    }
    const QDateTime iso = QDateTime::fromString(trimmed, Qt::ISODate);
    if (iso.isValid()) {
        date = iso;
        return true;
    }
    return false;
}
