// Lines of FTP folder listings as servers write them.
#include "shared/FtpListing.h"

#include <gtest/gtest.h>

namespace {

// Times are built in UTC, so the expected values do not depend on the time zone of the machine.
// The time defaults to midnight, which is what a listing line with a year but no time of day
// stands for.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

struct Expected
{
    QString name;
    bool folder;
    qint64 size;
    // Left invalid when the line states no time. fileTimeOf turns that into 0, so the entry is
    // expected to hold 0 as well.
    QDateTime time;
};

// An expected nullopt means that the line must be rejected. The ASSERT leaves only this helper,
// but it keeps the checks below from reading an entry or an expectation that is not there.
void expectEntry(const std::optional<FtpFindData> &entry, const std::optional<Expected> &expected)
{
    ASSERT_EQ(entry.has_value(), expected.has_value());
    if (!entry)
        return;
    EXPECT_EQ(entry->cFileName, expected->name);
    EXPECT_EQ(entry->isDirectory(), expected->folder);
    EXPECT_EQ(entry->nFileSize, expected->size);
    EXPECT_EQ(entry->ftLastWriteTime, FtpListing::fileTimeOf(expected->time));
}

TEST(FtpListingLines, MachineListingLines)
{
    struct Case
    {
        const char *line;
        std::optional<Expected> entry;
    };
    // Facts may come in any order and case, and the name starts after the first blank, so its own
    // semicolons and blanks survive. The bytes C3 A9 (UTF-8) and the single byte E9 (Latin-1) must
    // both give é. The cdir and pdir lines stand for the folder itself and its parent and yield no
    // entry.
    const Case cases[] = {
        {"type=file;size=1234;modify=20240301123045; story.txt", Expected{"story.txt", false, 1234, utc(2024, 3, 1, 12, 30, 45)}},
        {"Type=DIR;Modify=20231231235959;Perm=el; Archive", Expected{"Archive", true, 0, utc(2023, 12, 31, 23, 59, 59)}},
        {"modify=20240301123045.250;type=file;size=5000000000; big one.wav",
         Expected{"big one.wav", false, 5000000000LL, utc(2024, 3, 1, 12, 30, 45).addMSecs(250)}},
        {"type=file;size=3; name;with;semicolons", Expected{"name;with;semicolons", false, 3, QDateTime()}},
        {"type=file;size=2; caf\xC3\xA9.txt", Expected{QStringLiteral(u"caf\u00E9.txt"), false, 2, QDateTime()}},
        {"type=file;size=2; caf\xE9.txt", Expected{QStringLiteral(u"caf\u00E9.txt"), false, 2, QDateTime()}},
        {"type=cdir;modify=20240301123045; /news", std::nullopt},
        {"type=pdir;modify=20240301123045; ..", std::nullopt},
        {"type=file;size=1;", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.line);
        expectEntry(FtpListing::parseMlsdLine(QByteArray(row.line)), row.entry);
    }
}

TEST(FtpListingLines, UnixAndDosListLines)
{
    // A fixed now, because Unix lines for recent files leave out the year. Seen from 10 February
    // 2025, Feb 09 falls in 2025, while Dec 24 and Mar 3 would lie ahead and so belong to 2024.
    const QDateTime now = utc(2025, 2, 10, 9, 0);
    struct Case
    {
        const char *line;
        std::optional<Expected> entry;
    };
    // DOS dates put the month first, 99 means 1999 and 25 means 2025, and 12:05AM is five past
    // midnight. A folder's size reads as 0 even where the line says 4096, and a link loses its
    // target after the arrow.
    const Case cases[] = {
        {"-rw-r--r--   1 ftp  ftp      1234 Feb 09 17:45 story.txt",
         Expected{"story.txt", false, 1234, utc(2025, 2, 9, 17, 45)}},
        {"-rw-r--r--   1 ftp  ftp      1234 Dec 24 08:00 last year.txt",
         Expected{"last year.txt", false, 1234, utc(2024, 12, 24, 8, 0)}},
        {"-rw-r--r--   1 ftp  ftp        10 Mar  3 10:00 not yet this year",
         Expected{"not yet this year", false, 10, utc(2024, 3, 3, 10, 0)}},
        {"drwxr-xr-x   2 ftp  ftp      4096 Jun 30  2019 Old Stories",
         Expected{"Old Stories", true, 0, utc(2019, 6, 30)}},
        {"-rw-r--r--   1 1000 1000 6442450944 Jan  1  2024 big.wav", Expected{"big.wav", false, 6442450944LL, utc(2024, 1, 1)}},
        {"lrwxrwxrwx   1 ftp  ftp         7 Jan  1  2024 latest -> a.txt", Expected{"latest", false, 7, utc(2024, 1, 1)}},
        {"-rw-r--r--   1 ftp  ftp         1 Jan  1  2024  leading space", Expected{" leading space", false, 1, utc(2024, 1, 1)}},
        {"02-09-25  05:45PM       <DIR>          Incoming", Expected{"Incoming", true, 0, utc(2025, 2, 9, 17, 45)}},
        {"02-09-2025  12:05AM              987 wire 1.txt", Expected{"wire 1.txt", false, 987, utc(2025, 2, 9, 0, 5)}},
        {"12-31-99  11:59PM                1 y2k.txt", Expected{"y2k.txt", false, 1, utc(1999, 12, 31, 23, 59)}},
        {"drwxr-xr-x   2 ftp  ftp      4096 Jan  1  2024 ..", std::nullopt},
        {"total 24", std::nullopt},
        {"-rw-r--r--   1 ftp  ftp      12 Foo 09 17:45 odd.txt", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.line);
        expectEntry(FtpListing::parseListLine(QByteArray(row.line), now), row.entry);
    }
}

TEST(FtpListingLines, FileTimesCountFrom1601)
{
    EXPECT_EQ(FtpListing::fileTimeOf(utc(1601, 1, 1)), 0);
    // From 1601 to 1970 there are 134774 days, or 11644473600 seconds, counted in steps of 100
    // nanoseconds.
    EXPECT_EQ(FtpListing::fileTimeOf(utc(1970, 1, 1)), 116444736000000000LL);
    EXPECT_EQ(FtpListing::fileTimeOf(QDateTime()), 0);
    FtpFindData entry;
    entry.ftLastWriteTime = FtpListing::fileTimeOf(utc(2024, 3, 1, 12, 30, 45));
    // Joins the two halves again. Each goes through quint32 first, so a set top bit in the low
    // half cannot spread into the high one.
    EXPECT_EQ((qint64(quint32(entry.lastWriteHigh())) << 32) | quint32(entry.lastWriteLow()), entry.ftLastWriteTime);
}

} // namespace
