#pragma once

#include <QtGlobal>

// A moment as the general functions component's time object keeps it: whole days since 30 December 1899
// and seconds since midnight. Either field is -1 when the date or the time is absent.
struct TimeStamp
{
    qint32 Day = -1;
    float Seconds = -1;

    friend bool operator==(const TimeStamp &, const TimeStamp &) = default;
};
