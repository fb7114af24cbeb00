#pragma once

#include <QDateTime>
#include <QTimeZone>

// A moment in UTC, as the tests of feed dates write one.
inline QDateTime utc(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}
