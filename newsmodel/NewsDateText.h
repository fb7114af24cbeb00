#pragma once

#include <QDateTime>
#include <QString>

// The "General Date" text of a date in the current locale: the short date and the long time; only the
// date at midnight; only the time on the zero date.
QString GeneralDateText(const QDateTime &date);

// Reads a date typed or shown in the current locale (short or long date, with or without a time, a
// time alone on the zero date, or ISO 8601). False, and date untouched, when the text is no date.
// Two-digit years count from 1930 to 2029.
bool ParseLocaleDate(const QString &text, QDateTime &date);
