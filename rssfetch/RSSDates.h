#pragma once

#include <QDateTime>
#include <QString>

// The date of an RSS 2.0 element ("pubDate") in the RFC 822 form: an optional weekday with its comma,
// the day, the English month name, the year (two digits count from 1950), the time as hh:mm or
// hh:mm:ss and an optional zone: "GMT", "UT", "UTC", "Z", a numeric offset ("+0100", "-05:00", "+01") or a
// North American zone name (EST, EDT, CST, CDT, MST, MDT, PST, PDT). Without a zone, or with one it
// does not know, the time is local time.
//
// Returns the local date-time, or an invalid date when the text is no such date (an ISO 8601 text,
// a month name of another language), so that such an item never counts as newer than anything.
QDateTime ParseRSSDate(const QString &text);

// The date of an RSS 1.0 element ("dc:date"): ISO 8601 as the W3C profile writes it, a date alone
// counting as local midnight. Local date-time, or invalid.
QDateTime ParseW3CDate(const QString &text);
