#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <ctime>

#include "common/LocalZoneWatch.h"
#include "tests/support/TestHome.h"
#include "tests/support/WaitUntil.h"

namespace {

// The offset from UTC of a winter noon, as a local time conversion gives it now.
int winterOffsetSeconds()
{
    return QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::LocalTime).offsetFromUtc();
}

// The zone named as the system's default is a copy the test can change, as a person changing the
// machine's zone puts another file in its place.
QString zoneCopy(const QString &folder, const char *zone)
{
    const QString path = folder + "/localtime";
    const QString fresh = path + ".new";
    QFile::remove(fresh);
    if (!QFile::copy(QStringLiteral("/usr/share/zoneinfo/") + zone, fresh) || std::rename(qPrintable(fresh), qPrintable(path)) != 0)
        return {};
    return path;
}

} // namespace

// Each case runs in a process of its own, so TZ starts as the case sets it.
TEST(LocalZoneWatch, AChangeOfTheMachinesZoneIsTakenUpWhileTZNamesIt)
{
    const QString folder = testsupport::makeScratchFolder("zone");
    const QString zoneFile = zoneCopy(folder, "Europe/London");
    ASSERT_FALSE(zoneFile.isEmpty()) << "no zone files in /usr/share/zoneinfo";
    qunsetenv("TZ");
    tzset();
    {
        LocalZoneWatch watch(zoneFile);
        EXPECT_TRUE(watch.Watching());
        EXPECT_EQ(qgetenv("TZ"), ":" + QFile::encodeName(zoneFile));
        EXPECT_EQ(winterOffsetSeconds(), 0);
        ASSERT_FALSE(zoneCopy(folder, "Asia/Tokyo").isEmpty());
        EXPECT_TRUE(testsupport::waitUntil([] { return winterOffsetSeconds() == 9 * 3600; }, 60000))
            << "the offset stayed " << winterOffsetSeconds();
        EXPECT_EQ(qgetenv("TZ"), ":" + QFile::encodeName(zoneFile));
    }
    // TZ is unset again, as the watch found it.
    EXPECT_FALSE(qEnvironmentVariableIsSet("TZ"));
}

TEST(LocalZoneWatch, AZoneSomeoneElseChoseIsLeftAsItStands)
{
    const QString folder = testsupport::makeScratchFolder("zone-chosen");
    const QString zoneFile = zoneCopy(folder, "Europe/London");
    ASSERT_FALSE(zoneFile.isEmpty());
    struct Case
    {
        const char *what;
        bool before;    // TZ chosen before the watch starts, or while it runs
    };
    const Case cases[] = {{"before the watch", true}, {"while it runs", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qunsetenv("TZ");
        if (c.before)
            qputenv("TZ", "Asia/Tokyo");
        {
            LocalZoneWatch watch(zoneFile);
            if (!c.before) {
                EXPECT_TRUE(watch.Watching());
                qputenv("TZ", "Asia/Tokyo");
            }
            EXPECT_FALSE(watch.Watching());
            // A change of the zone file is no reason to take the choice back.
            ASSERT_FALSE(zoneCopy(folder, c.before ? "America/New_York" : "Europe/Paris").isEmpty());
            watch.Check();
            tzset();
            EXPECT_EQ(qgetenv("TZ"), QByteArray("Asia/Tokyo"));
            EXPECT_EQ(winterOffsetSeconds(), 9 * 3600);
        }
        EXPECT_EQ(qgetenv("TZ"), QByteArray("Asia/Tokyo"));
    }
}
