// The program's housekeeping: the once-a-day rule, the timer ticks that run it (with a clock of the test's
// own), the start-up timer that starts them and the free-space figures that the sources' load measures,
// without a window; with the main window, its progress in the status bar and the menu command.
#include "FrameTestSupport.h"
#include "capture/config/CaptureRegistryKey.h"
#include "platform/registry/Registry.h"
#include "../../newsdb/NewsDbTestSupport.h"

#include "newsdb/cNewsDB.h"
#include "newsmodel/NewsEnums.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/category/CategoryItem.h"


namespace {

using frametest::LoadedMainTest;
using frametest::LoadedProgramTest;
using frametest::SignalCounter;

const QDate kDay(2026, 3, 10);

QDateTime at(int dayOffset, int hour, int minute, int second = 0)
{
    return QDateTime(kDay.addDays(dayOffset), QTime(hour, minute, second));
}

struct DueCase
{
    const char *what;
    qint32 remembered;   // 0: never run in this process
    qint32 today;
    qint32 seconds;
    bool due;
};

class HouseKeepingDueTest : public ::testing::TestWithParam<DueCase>
{
};

TEST_P(HouseKeepingDueTest, FollowsTheDailyRule)
{
    const DueCase &c = GetParam();
    EXPECT_EQ(cCaptureProgram::HouseKeepingDue(c.remembered, c.today, c.seconds), c.due) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HouseKeepingDueTest,
    ::testing::Values(DueCase{"first tick of a process at 14:05", 0, 46000, 14 * 3600 + 300, true},
                      DueCase{"first tick of a process at 00:05 (a restart)", 0, 46000, 300, true},
                      DueCase{"same day later on", 46000, 46000, 20 * 3600 + 1000, false},
                      DueCase{"new day at 00:10", 45999, 46000, 600, false},
                      DueCase{"new day exactly 00:15:00", 45999, 46000, 900, false},
                      DueCase{"new day at 00:15:30", 45999, 46000, 930, true},
                      DueCase{"new day at 01:05, within the first quarter hour", 45999, 46000, 3600 + 300, false},
                      DueCase{"new day at 01:20", 45999, 46000, 3600 + 1200, true}));

class MainHousekeepingTest : public LoadedMainTest
{
protected:
    void SetUp() override
    {
        LoadedMainTest::SetUp();
        if (HasFatalFailure())
            return;
        main->Program().SetClock([this] { return now; });
        started = std::make_unique<SignalCounter>(main->Program().NewsDatabase(), &cNewsDB::HouseKeepingStarted);
    }

    int runs() const { return started->count; }

    QDateTime now;
    std::unique_ptr<SignalCounter> started;
};

class ProgramHousekeepingTest : public LoadedProgramTest
{
protected:
    void SetUp() override
    {
        LoadedProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        program->SetClock([this] { return now; });
        started = std::make_unique<SignalCounter>(program->NewsDatabase(), &cNewsDB::HouseKeepingStarted);
    }

    int runs() const { return started->count; }

    QDateTime now;
    std::unique_ptr<SignalCounter> started;
};

TEST_F(ProgramHousekeepingTest, TimerRunsOnceADayAcrossMidnight)
{
    EXPECT_EQ(program->tmrIndexLogs.interval(), 60000);
    struct Tick
    {
        QDateTime when;
        int runsAfter;
    };
    const Tick ticks[] = {
        {at(0, 14, 5), 1},       // the first tick runs at once
        {at(0, 14, 6), 1},       // the same day: only the health check
        {at(0, 23, 59), 1},
        {at(1, 0, 10), 1},       // a new day, but not yet a quarter past
        {at(1, 0, 15, 30), 2},   // the first tick after 00:15
        {at(1, 0, 16, 30), 2},
        {at(2, 3, 20), 3},       // a day whose early ticks were missed runs when one comes
    };
    for (const Tick &tick : ticks) {
        now = tick.when;
        program->tmrIndexLogs_Timer();
        ASSERT_TRUE(newsdbtest::waitForHouseKeeping(*program->NewsDatabase()));
        EXPECT_EQ(runs(), tick.runsAfter) << tick.when.toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(program->LastHouseKeepingDay(), qint32(QDate(1899, 12, 30).daysTo(kDay.addDays(2))));
    EXPECT_TRUE(frametest::debugLogText().contains("Index LogsTimer Initiating HouseKeeping"));
    EXPECT_EQ(statusText, QString());
    EXPECT_FALSE(program->NewsDatabase()->HouseKeeping());
}

// The start-up pause is the machine value (its default and bounds are asked below), short here.
class ProgramStartupTimerTest : public LoadedProgramTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::Registry::writeNumber(platform::Hive::Machine, kCaptureKey, "StartupDelayMs", 200));
        LoadedProgramTest::SetUp();
    }
};

TEST_F(ProgramStartupTimerTest, StartUpTimerStartsTheMinuteTimer)
{
    EXPECT_FALSE(program->tmrIndexLogs.isActive());
    SignalCounter ticked(&program->timerStartup, &QTimer::timeout);
    ASSERT_TRUE(program->timerStartup.isActive());
    EXPECT_EQ(program->timerStartup.interval(), 200);
    ASSERT_TRUE(ticked.wait(60000));
    EXPECT_TRUE(program->tmrIndexLogs.isActive());
    EXPECT_EQ(program->tmrIndexLogs.interval(), 60000);
}

// The pause before the sources start is a machine value, five seconds without it, kept within its bounds.
TEST(cCaptureProgramStartupDelay, IsAMachineValueWithinItsBounds)
{
    EXPECT_EQ(cCaptureProgram::StartupDelayMs(), 5000);
    const std::pair<qint64, int> values[] = {{200, 200}, {10, 50}, {-5, 50}, {3600000, 60000}};
    for (const auto &[stored, used] : values) {
        SCOPED_TRACE(stored);
        ASSERT_TRUE(platform::Registry::writeNumber(platform::Hive::Machine, kCaptureKey, "StartupDelayMs", stored));
        EXPECT_EQ(cCaptureProgram::StartupDelayMs(), used);
    }
}

TEST_F(MainHousekeepingTest, MenuCommandRunsEveryTimeAndLeavesTheDailyRule)
{
    ASSERT_TRUE(main->mnuHousekeeping->isEnabled());
    // A second command while the first run is under way starts none.
    main->mnuHousekeeping->trigger();
    main->mnuHousekeeping->trigger();
    EXPECT_EQ(runs(), 1);
    ASSERT_TRUE(newsdbtest::waitForHouseKeeping(*main->Program().NewsDatabase()));
    main->mnuHousekeeping->trigger();
    ASSERT_TRUE(newsdbtest::waitForHouseKeeping(*main->Program().NewsDatabase()));
    EXPECT_EQ(runs(), 2);
    EXPECT_EQ(main->Program().LastHouseKeepingDay(), 0);
    now = at(0, 9, 0);
    main->Program().tmrIndexLogs_Timer();
    ASSERT_TRUE(newsdbtest::waitForHouseKeeping(*main->Program().NewsDatabase()));
    EXPECT_EQ(runs(), 3);
}

TEST_F(MainHousekeepingTest, ProgressShowsInTheStatusBar)
{
    cNewsDB &db = *main->Program().NewsDatabase();
    const platform::CategoryItem *story = db.StoryCategories()->FindItem(qint16(dscWirefeeds));
    ASSERT_NE(story, nullptr);
    ASSERT_GT(db.BulletinCategories()->ChildCount(), 0);
    const platform::CategoryItem &bulletin = *db.BulletinCategories()->Child(1);

    emit db.HouseKeepingStarted();
    EXPECT_EQ(main->StatusText(), "House Keeping Started...");
    struct Event
    {
        enNewsItemType type;
        qint16 category;
        QString action;
        QString status;   // what the status bar shows afterwards
    };
    const QString before = "House Keeping - Expiring Stories (" + story->Description() + ")...";
    const Event events[] = {
        {nitStory, qint16(dscWirefeeds), "Expiring Stories", before},
        {nitAudio, 1, "Expiring Audio", before},   // audio leaves the status bar alone
        {nitBulletin, bulletin.ItemNumber(), "Archiving", "House Keeping - Archiving (" + bulletin.Description() + ")..."},
        {nitStory, 12345, "Expiring Stories", "House Keeping - Expiring Stories..."},   // no such category
    };
    for (const Event &event : events) {
        emit db.HouseKeepingCategory(event.type, event.category, event.action);
        EXPECT_EQ(main->StatusText(), event.status) << event.action.toStdString();
    }
    // The purges report category 0, the tree's root: handled whatever the tree gives for it.
    emit db.HouseKeepingCategory(nitStory, 0, "Expiring old story edit history");
    EXPECT_TRUE(main->StatusText().startsWith("House Keeping - Expiring old story edit history"));
    emit db.HouseKeepingFinished(true);
    EXPECT_EQ(main->StatusText(), QString());

    const QString log = frametest::debugLogText();
    EXPECT_TRUE(log.contains("House Keeping Started"));
    EXPECT_TRUE(log.contains("House Keeping Category 1 - Expiring Audio"));
    EXPECT_TRUE(log.contains("House Keeping Category 0 - Expiring old story edit history"));
    EXPECT_TRUE(log.contains("House Keeping Finished"));
}

TEST_F(ProgramHousekeepingTest, DiskSpaceFiguresAreMeasured)
{
    // LoadSources measured once already and started the 20-second timer.
    EXPECT_TRUE(program->tmrDiskSpace.isActive());
    EXPECT_EQ(program->tmrDiskSpace.interval(), 20000);
    EXPECT_GT(program->DiskSpaceData, 0.0);
    // Without a capture range there is no first cart, so the audio figure keeps what it had.
    program->DiskSpaceAudio = -1;
    program->tmrDiskSpace_Timer();
    EXPECT_EQ(program->DiskSpaceAudio, -1);
    program->NewsDatabase()->Settings()->SetCaptureAudioRangeStart(5000);
    program->DiskSpaceData = 0;
    program->tmrDiskSpace_Timer();
    EXPECT_GT(program->DiskSpaceData, 0.0);
    EXPECT_GT(program->DiskSpaceAudio, 0.0);
    const QString log = frametest::debugLogText();
    EXPECT_TRUE(log.contains("Started Disk Space Check"));
    EXPECT_TRUE(log.contains("Finished Disk Space Check"));
}

} // namespace
