// The dates of feed items and the date text that the fetcher and the capture program exchange.
#include <gtest/gtest.h>

#include "rssfetch/RSSDates.h"
#include "shared/FeedDates.h"

#include "UtcTime.h"

#include <QTimeZone>

namespace {

TEST(RSSDatesParse, ReadsRfc822DatesWithTheirZones)
{
    const QDateTime local(QDate(2003, 6, 10), QTime(4, 0), Qt::LocalTime);
    struct Case
    {
        const char *text;
        QDateTime expected;
    };
    const Case cases[] = {
        {"Tue, 10 Jun 2003 04:00:00 GMT", utc(2003, 6, 10, 4)},
        {"Tue, 10 Jun 2003 04:00:00 +0000", utc(2003, 6, 10, 4)},
        {"Tue, 10 Jun 2003 04:00:00 Z", utc(2003, 6, 10, 4)},
        {"Tue, 10 Jun 2003 04:00:00 UT", utc(2003, 6, 10, 4)},
        {"Tue, 10 Jun 2003 04:00:00 +0100", utc(2003, 6, 10, 3)},
        {"Tue, 10 Jun 2003 04:00:00 -0230", utc(2003, 6, 10, 6, 30)},
        {"Tue, 10 Jun 2003 04:00:00 +01", utc(2003, 6, 10, 3)},
        {"Tue, 10 Jun 2003 04:00:00 -05", utc(2003, 6, 10, 9)},
        {"Tue, 10 Jun 2003 04:00:00 +01:30", utc(2003, 6, 10, 2, 30)},
        {"Tue, 10 Jun 2003 04:00:00 +1", local},
        {"Tue, 10 Jun 2003 04:00:00 EST", utc(2003, 6, 10, 9)},
        {"Tue, 10 Jun 2003 04:00:00 PDT", utc(2003, 6, 10, 11)},
        {"10 Jun 2003 04:00:00 GMT", utc(2003, 6, 10, 4)},
        {"Tue, 10 june 2003 04:00 GMT", utc(2003, 6, 10, 4)},
        {"Tue, 10 Jun 03 04:00:00 GMT", utc(2003, 6, 10, 4)},
        {"Tue,  10 Jun 2003  04:00:00 GMT", utc(2003, 6, 10, 4)},
        {"Tue, 10 Jun 2003 04:00:00", local},
        {"Tue, 10 Jun 2003 04:00:00 XYZ", local},
        {"Tue, 10 Jun 2003 04:00:00 GMT later", local},
        {"2024-05-01T10:00:00Z", QDateTime()},
        {"Di, 10 Juni 2003 04:00:00 GMT", utc(2003, 6, 10, 4)},
        {"Mi, 10 Mai 2003 04:00:00 GMT", QDateTime()},
        {"Tue, 31 Feb 2003 04:00:00 GMT", QDateTime()},
        {"Tue, 10 Jun 2003 25:00:00 GMT", QDateTime()},
        {"", QDateTime()},
        {"Tue, 10 Jun", QDateTime()},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text);
        const QDateTime parsed = ParseRSSDate(QString::fromLatin1(row.text));
        EXPECT_EQ(parsed.isValid(), row.expected.isValid());
        if (row.expected.isValid()) {
            EXPECT_EQ(parsed.toUTC(), row.expected.toUTC());
            EXPECT_EQ(parsed.timeSpec(), Qt::LocalTime);
        }
    }
}

TEST(RSSDatesParse, ReadsW3CDates)
{
    EXPECT_EQ(ParseW3CDate("2024-05-01T10:00:00Z").toUTC(), utc(2024, 5, 1, 10));
    EXPECT_EQ(ParseW3CDate("2024-05-01T12:00:00+02:00").toUTC(), utc(2024, 5, 1, 10));
    EXPECT_EQ(ParseW3CDate("2024-05-01"), QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_FALSE(ParseW3CDate("Tue, 10 Jun 2003 04:00:00 GMT").isValid());
    EXPECT_FALSE(ParseW3CDate("").isValid());
}

TEST(RSSDatesExchange, TheDateTextNamesOneInstantInAnyLanguage)
{
    const QDateTime instant = utc(2024, 5, 1, 10, 30, 5);
    EXPECT_EQ(FeedDateText(instant), "2024-05-01T10:30:05Z");
    EXPECT_EQ(FeedDateText(instant.toLocalTime()), "2024-05-01T10:30:05Z");
    EXPECT_EQ(ReadFeedDate("2024-05-01T10:30:05Z").toUTC(), instant);
    EXPECT_EQ(ReadFeedDate("2024-05-01T10:30:05Z").timeSpec(), Qt::LocalTime);
    EXPECT_EQ(ReadFeedDate("2024-05-01T12:30:05+02:00").toUTC(), instant);
    EXPECT_EQ(FeedDateText(QDateTime()), "");
    for (const char *text : {"", "01/05/2024 10:30:05", "2024-05-01", "yesterday"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ReadFeedDate(QString::fromLatin1(text)).isValid());
    }
}

} // namespace
