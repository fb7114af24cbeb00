#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "common/TimeStamp.h"

// Which names a formatted date carries: English ones for file formats and stored texts, the system
// language's for text that a user reads.
enum enDateLanguage { dlEnglish = 0, dlSystem = 1 };

// The general functions component's time object. A date is a QDateTime: an invalid one is Null; the
// zero date is 30 December 1899 00:00 and is a valid date, apart from Null. A time stamp is the
// (day number, seconds) pair of TimeStamp.h; it has no time zone, its fields are clock readings.
class TimeFunctions
{
public:
    // The clock fields of a date as a time stamp; Null gives the absent stamp (-1, -1).
    static TimeStamp ToTimeStamp(const QDateTime &date);
    // Moves a stamp by seconds (either way), carrying over into the day number. An absent stamp stays.
    static TimeStamp AddSeconds(const TimeStamp &stamp, double seconds);
    // A stamp of local clock readings as UTC ones; flags is 0 at every call. An absent stamp stays.
    static TimeStamp StampToUtc(const TimeStamp &stamp, int flags = 0);
    // "yyyy-MM-ddTHH:nn:ss", optionally with a fraction of a second and "Z", as a stamp of the clock
    // readings written; a text with a "+hh:mm" or "-hh:mm" offset is moved to UTC. An unreadable text
    // gives the absent stamp (-1, -1).
    static TimeStamp ParseIsoTime(const QString &text);
    // Seconds since midnight as a time of day: code 1 "HH:nn", code 2 (and any other) "HH:nn:ss",
    // code 3 "HH:nn:ss.zzz". Negative seconds count as 0; seconds are rounded to the code's precision.
    static QString TimeText(double seconds, int code);
    // A length of time to show: style 3 "m:ss" (minutes not wrapped), style 2 "h:mm:ss", any other
    // style "h:mm:ss.t". Whole seconds round to nearest; negative or unreadable lengths count as 0.
    static QString DurationText(double seconds, int style);
    static QDateTime UtcNow();
    // A local date as UTC. A date already in UTC (or with an offset) is the same moment, returned in UTC.
    // Null stays Null.
    static QDateTime LocalToUtc(const QDateTime &date);
    // A UTC date as local time. A date marked as local time (as a database hands back a value
    // stored without a zone) is taken to hold UTC clock readings. Null stays Null.
    static QDateTime UtcToLocal(const QDateTime &date);

    // 30 December 1899 00:00, local time: day 0 of the date serial.
    static QDateTime ZeroDate();
    // The platform's date serial: days since 30 December 1899, the fraction the time of day, from the
    // clock fields of the date. Before the zero date the whole part counts days back while the fraction
    // still counts the time forward (-1.25 is 29 December 1899 06:00). Null has no serial.
    static std::optional<double> ToDateSerial(const QDateTime &date);
    // A serial back to a date, rounded to the millisecond; a serial outside the years 100 to 9999
    // gives Null.
    static QDateTime FromDateSerial(double serial, Qt::TimeSpec timeSpec = Qt::LocalTime);

    // Formats a date with the usual date-format codes: d dd ddd dddd ddddd (short date) dddddd (long
    // date), m mm mmm mmmm (an m or mm next to an hour or before seconds is minutes), n nn (minutes),
    // y (day of the year) yy yyyy, q, h hh, s ss, ttttt (time), AM/PM am/pm A/P a/p AMPM, c, and the named
    // formats "General Date", "Long Date", "Medium Date", "Short Date", "Long Time", "Medium Time",
    // "Short Time". Letters of the codes match in either case; text in double quotes and a character
    // after "\" are copied as they stand, as is every other character. Null gives "".
    static QString FormatDate(const QDateTime &date, const QString &format, enDateLanguage language = dlEnglish);
};
