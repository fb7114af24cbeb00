/*
 * Converts between ISO texts, local and UTC times, day serials, time stamps and formatted texts. A
 * stamp is a day number plus the seconds since midnight, with days counted from 30 December 1899,
 * the same zero the serials use. The helpers build both sides of each comparison, so most cases
 * hold in any time zone; the one on daylight saving sets London time first.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include <ctime>

#include "common/TimeFunctions.h"

namespace {

// Changes the zone of the whole process and does not put it back, so tests that run later in the
// same process see London time too. tzset makes the C library take up the new value.
void useLondonTime()
{
    qputenv("TZ", "Europe/London");
    tzset();
}

qint32 dayOf(int year, int month, int day)
{
    return qint32(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

QDateTime local(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

} // namespace

TEST(TimeFunctions, ParseIsoTime)
{
    struct Case
    {
        const char *text;
        TimeStamp expected;
    };
    // 09:05:03 is 9 * 3600 + 5 * 60 + 3 = 32703 seconds. An offset is subtracted to reach UTC, so
    // 00:30 at +0100 falls on the day before at 23:30. Impossible dates and hour 24 give the empty
    // stamp and are not rolled over to the next day.
    const Case cases[] = {
        {"2024-03-05T09:05:03Z", {dayOf(2024, 3, 5), 32703}},
        {"2024-03-05T09:05:03", {dayOf(2024, 3, 5), 32703}},
        {"2024-03-05T09:05:03.5Z", {dayOf(2024, 3, 5), 32703.5f}},
        {"2024-03-05T09:05:03+01:00", {dayOf(2024, 3, 5), 32703 - 3600}},
        {"2024-03-05T00:30:00+0100", {dayOf(2024, 3, 4), 23 * 3600 + 1800}},
        {"2024-03-05", {dayOf(2024, 3, 5), 0}},
        {"", {}},
        {"yesterday", {}},
        {"2024-02-30T00:00:00Z", {}},
        {"2024-03-05T24:00:00Z", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const TimeStamp stamp = TimeFunctions::ParseIsoTime(c.text);
        EXPECT_EQ(stamp.Day, c.expected.Day);
        EXPECT_FLOAT_EQ(stamp.Seconds, c.expected.Seconds);
    }
}

TEST(TimeFunctions, LocalAndUtcAcrossDaylightSavingChanges)
{
    useLondonTime();
    struct Case
    {
        const char *name;
        QDateTime local;
        QDateTime utc;
    };
    // In 2024 London changed its clocks at 01:00 UTC on 31 March and 27 October. 01:30 local time
    // is left out on both days: in March it does not exist, and in October it comes twice, so it
    // could not be converted both ways.
    const Case cases[] = {
        {"winter", local(2024, 3, 31, 0, 30), utc(2024, 3, 31, 0, 30)},
        {"after the spring change", local(2024, 3, 31, 2, 30), utc(2024, 3, 31, 1, 30)},
        {"summer", local(2024, 7, 1, 12, 0), utc(2024, 7, 1, 11, 0)},
        {"last summer hour", local(2024, 10, 27, 0, 30), utc(2024, 10, 26, 23, 30)},
        {"after the autumn change", local(2024, 10, 27, 2, 30), utc(2024, 10, 27, 2, 30)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime toUtc = TimeFunctions::LocalToUtc(c.local);
        EXPECT_EQ(toUtc.timeSpec(), Qt::UTC);
        // Date and time are compared apart because comparing two QDateTime values compares
        // moments, which would let a wrong clock reading in another zone pass.
        EXPECT_EQ(toUtc.date(), c.utc.date());
        EXPECT_EQ(toUtc.time(), c.utc.time());
        const QDateTime back = TimeFunctions::UtcToLocal(c.utc);
        EXPECT_EQ(back.date(), c.local.date());
        EXPECT_EQ(back.time(), c.local.time());
    }
    // The repeated hour of the autumn change: two UTC moments, one local clock reading each.
    EXPECT_EQ(TimeFunctions::UtcToLocal(utc(2024, 10, 27, 0, 30)).offsetFromUtc(), 3600);
    // Both moments read 01:30 on a London clock, so only the offset, 3600 before the change and 0
    // after it, tells them apart.
    EXPECT_EQ(TimeFunctions::UtcToLocal(utc(2024, 10, 27, 1, 30)).offsetFromUtc(), 0);
    // A value handed back without a zone holds UTC clock readings.
    EXPECT_EQ(TimeFunctions::UtcToLocal(local(2024, 7, 1, 11, 0)).time(), QTime(12, 0));
    EXPECT_FALSE(TimeFunctions::LocalToUtc(QDateTime()).isValid());
    EXPECT_FALSE(TimeFunctions::UtcToLocal(QDateTime()).isValid());

    const TimeStamp summer = TimeFunctions::StampToUtc(TimeFunctions::ToTimeStamp(local(2024, 7, 1, 12, 0)));
    EXPECT_EQ(summer.Day, dayOf(2024, 7, 1));
    EXPECT_FLOAT_EQ(summer.Seconds, 11 * 3600);
    // An empty stamp passes through unchanged and is not shifted like a real time.
    EXPECT_EQ(TimeFunctions::StampToUtc(TimeStamp{}), TimeStamp{});
}

TEST(TimeFunctions, DateSerials)
{
    struct Case
    {
        QDateTime date;
        double serial;
    };
    // Before day 0 the time of day still counts away from zero: 06:00 on 29 December 1899 is
    // -1.25, not -0.75.
    const Case cases[] = {
        {TimeFunctions::ZeroDate(), 0},
        {local(1899, 12, 29, 0, 0), -1},
        {local(1899, 12, 29, 6, 0), -1.25},
        {local(1899, 12, 31, 18, 0), 1.75},
        {local(2024, 1, 1, 12, 0), 45292.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serial);
        // -999 is none of the expected serials, so a missing result fails the comparison without
        // being dereferenced.
        EXPECT_DOUBLE_EQ(TimeFunctions::ToDateSerial(c.date).value_or(-999), c.serial);
        EXPECT_EQ(TimeFunctions::FromDateSerial(c.serial), c.date);
    }
    EXPECT_FALSE(TimeFunctions::ToDateSerial(QDateTime()).has_value());
    EXPECT_FALSE(TimeFunctions::FromDateSerial(std::numeric_limits<double>::quiet_NaN()).isValid());
    EXPECT_FALSE(TimeFunctions::FromDateSerial(1e12).isValid());
}

TEST(TimeFunctions, StampsAndTimeTexts)
{
    EXPECT_EQ(TimeFunctions::ToTimeStamp(QDateTime()), TimeStamp{});
    EXPECT_EQ(TimeFunctions::AddSeconds({100, 86399}, 2), (TimeStamp{101, 1}));
    // 10 - 20 is -10, which borrows a day: 86400 - 10 = 86390 on day 99.
    EXPECT_EQ(TimeFunctions::AddSeconds({100, 10}, -20), (TimeStamp{99, 86390}));
    EXPECT_EQ(TimeFunctions::AddSeconds({-1, -1}, 60), (TimeStamp{-1, -1}));

    struct Case
    {
        double seconds;
        int code;
        const char *expected;
    };
    // Code 1 cuts the seconds off, so 32759, which is 09:05:59, stays 09:05. Code 2 rounds to
    // whole seconds, and 86399.7 thereby reaches midnight and wraps to 00:00:00. Code 3 keeps
    // milliseconds.
    const Case cases[] = {
        {32703, 2, "09:05:03"}, {32703.6, 2, "09:05:04"}, {-1, 2, "00:00:00"},
        {32759, 1, "09:05"},    {3.25, 3, "00:00:03.250"}, {86399.7, 2, "00:00:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TimeFunctions::TimeText(c.seconds, c.code), c.expected);
    }
}

TEST(TimeFunctions, FormatDateCodes)
{
    const QDateTime morning = local(2024, 3, 5, 9, 5, 3);   // a Tuesday
    struct Case
    {
        QDateTime date;
        const char *format;
        const char *expected;
    };
    // The code m means the month except after an hour, where it means minutes; nn is always
    // minutes. An AM/PM mark switches to the 12-hour clock, so 00:05 shows as 12:05. General Date
    // leaves out the time at midnight, and the date on day zero.
    const Case cases[] = {
        {morning, "yyyymmdd hh:mm:ss", "20240305 09:05:03"},
        {morning, "mmm d yyyy hh:mm:ss", "Mar 5 2024 09:05:03"},
        {morning, "yyyy-MM-ddTHH:nn:ss", "2024-03-05T09:05:03"},
        {morning, "dddd, mmmm d", "Tuesday, March 5"},
        {morning, "ddd dd/mm/yy", "Tue 05/03/24"},
        {morning, "h:nn AM/PM", "9:05 AM"},
        {local(2024, 3, 5, 21, 5), "hh:nn am/pm", "09:05 pm"},
        {local(2024, 3, 5, 0, 5), "h:nn A/P", "12:05 A"},
        {morning, "m", "3"},
        {morning, "\"Day\" d \\q q", "Day 5 q 1"},
        {morning, "dddddd", "Tuesday, March 5, 2024"},
        {morning, "General Date", "3/5/2024 9:05:03 AM"},
        {local(2024, 3, 5, 0, 0), "general date", "3/5/2024"},
        {TimeFunctions::ZeroDate().addSecs(32703), "General Date", "9:05:03 AM"},
        {QDateTime(), "yyyy", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(TimeFunctions::FormatDate(c.date, c.format), c.expected);
    }
    // The calls above name no language and expect English names; dlSystem takes them from the
    // system's locale, so the expected text is asked of QLocale.
    EXPECT_EQ(TimeFunctions::FormatDate(morning, "mmm", dlSystem), QLocale::system().monthName(3, QLocale::ShortFormat));
}
