// Housekeeping, the health check and the database size, on both engines.
#include "NewsDbPlayoutFixture.h"

#include "newsmodel/cNewsBulletin.h"
#include "platform/databases/NewsDatabaseInfo.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

using namespace newsdbtest;
using testsupport::Engine;

namespace {

// Records the signals of a housekeeping run as lines of text, so that a test can compare what was
// told, and in which order, with what the tables hold afterwards.
class HouseKeepingTest : public NewsWithPlayoutTest
{
protected:
    // The signals are connected before a test opens its database or starts a run, so the list also
    // holds the first signal of the run.
    void SetUp() override
    {
        NewsWithPlayoutTest::SetUp();
        QObject::connect(&news, &cNewsDB::HouseKeepingStarted, [this] { progress << QStringLiteral("started"); });
        // The flag separates a run that got through ("finished") from one that was stopped on its
        // way ("ended").
        QObject::connect(&news, &cNewsDB::HouseKeepingFinished, [this](bool completed) {
            progress << (completed ? QStringLiteral("finished") : QStringLiteral("ended"));
        });
        QObject::connect(&news, &cNewsDB::HouseKeepingCategory,
                         [this](enNewsItemType type, qint16 category, const QString &action) {
                             // Type, category and action make one line, such as "41 300 Expired 1
                             // Stories" for stories and "43 5 Expiring Bulletins" for bulletins.
                             // Steps that belong to no category carry 0.
                             progress << QStringLiteral("%1 %2 %3").arg(qint32(type)).arg(category).arg(action);
                         });
    }

    // The default categories keep their stories for ever, so that only the test's own expire.
    void onlyOwnCategoriesExpire()
    {
        // Zero in both columns means that the category neither deletes nor archives by age.
        // Without this the default categories could add progress lines that the exact comparisons
        // do not expect.
        for (const char *table : {"StoryCategories", "BulletinCategories"})
            ASSERT_TRUE(sql().execute("UPDATE [" + QString::fromLatin1(table) + "] SET [KillHours]=0, [EndHours]=0"));
    }

    // A category row of a tree table; the trees are read again afterwards.
    void addCategory(const QString &table, qint16 number, qint16 parent, qint32 killHours, qint32 endHours)
    {
        // The row goes straight into the table, so a test calls UpdateCategoryTree() after its
        // last category and before the run. Parent 0 puts a category at the top; 301 with parent
        // 300 lies below it.
        insertRow(sql(), table,
                  {{QStringLiteral("ItemNumber"), number}, {QStringLiteral("ParentItemNumber"), parent},
                   {QStringLiteral("SortKey"), number}, {QStringLiteral("Description"), QStringLiteral("Category %1").arg(number)},
                   {QStringLiteral("KillHours"), killHours}, {QStringLiteral("EndHours"), endHours}});
    }

    // Inserted directly rather than through AddToEditHistory(), with the age given in hours before
    // now.
    void addHistory(enNewsItemType type, qint32 reference, double hoursAgo)
    {
        insertRow(sql(), QStringLiteral("EditHistory"),
                  {{QStringLiteral("ItemType"), qint32(type)}, {QStringLiteral("ItemReference"), reference},
                   {QStringLiteral("ActionDate"), hoursBefore(hoursAgo)}, {QStringLiteral("Notes"), QStringLiteral("test")}});
    }

    // Created is set back by the given hours, since the age of a bulletin is measured against the
    // KillHours of its category: 25 hours in a category of 24 is too old.
    qint32 addBulletin(qint16 category, double hoursAgo)
    {
        return qint32(insertRow(sql(), QStringLiteral("Bulletins"),
                                {{QStringLiteral("Title"), QStringLiteral("B")}, {QStringLiteral("Category"), category},
                                 {QStringLiteral("Created"), hoursBefore(hoursAgo)}}));
    }

    // The table name is joined into the text because a parameter can stand only for a value; the
    // reference is bound.
    bool exists(const QString &table, qint32 reference)
    {
        return scalar(sql(), "SELECT COUNT(*) FROM [" + table + "] WHERE Reference=?", {reference}).toInt() == 1;
    }

    int historyRows(enNewsItemType type, qint32 reference)
    {
        return scalar(sql(), QStringLiteral("SELECT COUNT(*) FROM EditHistory WHERE ItemType=? AND ItemReference=?"),
                      {qint32(type), reference})
            .toInt();
    }

    // Starts a run and lets the event loop carry it to its end; the Completed that the end gave, nothing
    // when the run did not start or did not end in time.
    std::optional<bool> houseKeep()
    {
        // The spy has to exist before the run starts, or an end signalled from within
        // PerformHouseKeeping() would be missed.
        QSignalSpy finished(&news, &cNewsDB::HouseKeepingFinished);
        if (!news.PerformHouseKeeping(true))
            return std::nullopt;
        // wait() returns only for a signal that comes after the call, so an end already recorded
        // must be looked for first; otherwise it would wait the full 60 seconds and report a
        // failure.
        if (finished.isEmpty() && !finished.wait(60000))
            return std::nullopt;
        return finished.first().first().toBool();
    }

    // The events handled between a run's steps may close the database or open it again (another
    // window's timer does so): the run stops before its next step, touches no connection it did not start
    // with, and deletes nothing more, in the reopened database least of all.
    void closeOrReopenWhileItRuns(bool reopen)
    {
        OPEN_NEWS_WITH_PLAYOUT();
        onlyOwnCategoriesExpire();
        // Everything added below is past its limit: stories of 50 hours against 48, a bulletin of
        // 25 hours against 24. Whatever survives does so because the run stopped.
        addCategory(QStringLiteral("StoryCategories"), 300, 0, 48, 0);
        addCategory(QStringLiteral("StoryCategories"), 301, 300, 48, 0);
        addCategory(QStringLiteral("BulletinCategories"), 5, 0, 24, 0);
        news.UpdateCategoryTree();
        for (int i = 0; i < 30; ++i)
            addStory(QStringLiteral("old %1").arg(i), 300, 50);
        // The child category and the bulletins come after category 300 in the run, so these two
        // show whether a later step was still reached.
        const qint32 child = addStory(QStringLiteral("old child"), 301, 50);
        const qint32 bulletin = addBulletin(5, 25);
        // Own copies, taken while the database is open, so that the reopening does not read them
        // from the info object of the database it replaces.
        const QString connectText = news.DatabaseInfo()->ConnectText();
        const QString name = news.DatabaseInfo()->DatabaseName();

        // Posted from the first progress event; it runs between the steps of stories 1 and 2.
        bool posted = false;
        // The zero timer puts the closing or reopening off until control is back in the event
        // loop; done directly, it would happen inside the run's own signal. The flag lets it
        // happen once. The lambdas refer to locals of this method, which stay alive because
        // houseKeep() turns the event loop before the method returns.
        const QMetaObject::Connection hook = QObject::connect(
            &news, &cNewsDB::HouseKeepingCategory, [&](enNewsItemType, qint16, const QString &action) {
                if (posted || action != QLatin1String("Expired 1 Stories"))
                    return;
                posted = true;
                QTimer::singleShot(0, &news, [&] {
                    if (reopen)
                        EXPECT_EQ(news.OpenNewsDatabase(location, connectText, name, natCapture), 0);
                    else
                        news.CloseNewsDatabase();
                });
            });
        // Compares with a held false: the run started and told its end as not completed. An empty
        // result, for a run refused or timed out, would not be equal.
        EXPECT_EQ(houseKeep(), false);
        // The hook refers to locals of this method and must not outlive it.
        QObject::disconnect(hook);
        EXPECT_FALSE(news.HouseKeeping());
        EXPECT_EQ(progress.last(), QStringLiteral("ended"));
        // One line only: the run told of its first story and never got to the twelfth, where the
        // next line would have come.
        EXPECT_EQ(progress.filter(QStringLiteral("Expired")), (QStringList{"41 300 Expired 1 Stories"}));
        EXPECT_FALSE(progress.contains(QStringLiteral("43 5 Expiring Bulletins")));
        if (!reopen) {
            // After closing there is still a connection object to ask, but it is no longer open.
            // The checks further down need an open one, hence the return.
            EXPECT_FALSE(news.ADOConnection()->isOpen());
            return;
        }
        ASSERT_TRUE(news.ADOConnection()->isOpen());
        // 30 stories less the one deleted before the reopening leaves 29.
        EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT COUNT(*) FROM Stories WHERE Category=300")).toInt(), 29);
        EXPECT_TRUE(exists(QStringLiteral("Stories"), child));
        EXPECT_TRUE(exists(QStringLiteral("Bulletins"), bulletin));
        // The reopened database is at work again, and a later run finishes what this one left.
        EXPECT_EQ(houseKeep(), true);
        EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT COUNT(*) FROM Stories WHERE Category IN (300, 301)")).toInt(), 0);
        EXPECT_FALSE(exists(QStringLiteral("Bulletins"), bulletin));
    }

    // Lines in the order the signals came. Nothing clears the list between runs, so a second run
    // in the same test adds to it.
    QStringList progress;
};

// One run over each kind of work: category 300 deletes stories after 48 hours, 301 archives them
// after 24, and bulletin category 5 deletes after 24. Each has items on both sides of its limit,
// so a limit that is off by a few hours shows up.
TEST_P(HouseKeepingTest, ExpiresExactlyTheOldItemsAndTellsItsProgress)
{
    OPEN_NEWS_WITH_PLAYOUT();
    onlyOwnCategoriesExpire();
    addCategory(QStringLiteral("StoryCategories"), 300, 0, 48, 0);
    addCategory(QStringLiteral("StoryCategories"), 301, 300, 0, 24);
    addCategory(QStringLiteral("BulletinCategories"), 5, 0, 24, 0);
    news.UpdateCategoryTree();

    const qint32 tooOld = addStory(QStringLiteral("49 hours"), 300, 49);
    // At 47 hours the age alone would keep this story; its own KillDate, an hour ago, is what
    // removes it.
    const qint32 killed = addStory(QStringLiteral("killed"), 300, 47, {{QStringLiteral("KillDate"), hoursBefore(1)}});
    const qint32 young = addStory(QStringLiteral("47 hours"), 300, 47);
    // Category 301 has EndHours but no KillHours, so at 25 hours the story is moved to the archive
    // category, not deleted.
    const qint32 ended = addStory(QStringLiteral("ended"), 301, 25);
    const qint32 current = addStory(QStringLiteral("current"), 301, 1);
    const qint32 oldBulletin = addBulletin(5, 25);
    const qint32 newBulletin = addBulletin(5, 1);
    // An entry of the old bulletin that points at a story which stays: deleting the bulletin must
    // take the entry along and leave the story.
    insertRow(sql(), QStringLiteral("BulletinItems"),
              {{QStringLiteral("BulletinReference"), oldBulletin}, {QStringLiteral("Position"), 1},
               {QStringLiteral("ItemReference"), young}, {QStringLiteral("ItemType"), 41}});

    // History of items that are gone goes once a day old; history of items still there stays.
    const qint32 goneStory = 99999;
    const qint32 goneBulletin = 88888;
    // The two rows of the missing story lie on either side of one day, so exactly one remains. The
    // rows of 24 * 30 = 720 hours belong to items that still exist and stay whatever their age.
    addHistory(nitStory, goneStory, 48);
    addHistory(nitStory, goneStory, 1);
    addHistory(nitStory, young, 24 * 30);
    addHistory(nitBulletin, goneBulletin, 30);
    addHistory(nitBulletin, newBulletin, 24 * 30);

    // Each flag starts at the opposite of what is expected, so the test also fails if the handler
    // below never runs.
    bool runningSeen = false;
    bool secondRun = true;
    bool healthy = false;
    // Runs inside a progress signal, while the run is under way. A second run must be refused
    // there, and the health check must still answer true. Once HouseKeeping() has been seen as
    // true, later signals are ignored.
    QObject::connect(&news, &cNewsDB::HouseKeepingCategory, [&](enNewsItemType, qint16, const QString &) {
        if (runningSeen)
            return;
        runningSeen = news.HouseKeeping();
        secondRun = news.PerformHouseKeeping(true);
        healthy = news.CheckDatabaseHealthy();
    });

    ASSERT_EQ(houseKeep(), true);
    EXPECT_FALSE(news.HouseKeeping());
    EXPECT_TRUE(runningSeen);
    EXPECT_FALSE(secondRun);
    EXPECT_TRUE(healthy);

    EXPECT_FALSE(exists(QStringLiteral("Stories"), tooOld));
    EXPECT_FALSE(exists(QStringLiteral("Stories"), killed));
    EXPECT_TRUE(exists(QStringLiteral("Stories"), young));
    EXPECT_TRUE(exists(QStringLiteral("Stories"), current));
    // Archiving changes only the category; the row keeps its reference and can still be found by
    // it.
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT Category FROM Stories WHERE Reference=?"), {ended}).toInt(), int(dscArchive));
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT Category FROM Stories WHERE Reference=?"), {current}).toInt(), 301);
    EXPECT_FALSE(exists(QStringLiteral("Bulletins"), oldBulletin));
    EXPECT_TRUE(exists(QStringLiteral("Bulletins"), newBulletin));
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT COUNT(*) FROM BulletinItems WHERE BulletinReference=?"), {oldBulletin}).toInt(), 0);

    EXPECT_EQ(historyRows(nitStory, goneStory), 1);
    EXPECT_EQ(historyRows(nitStory, young), 1);
    EXPECT_EQ(historyRows(nitBulletin, goneBulletin), 0);
    EXPECT_EQ(historyRows(nitBulletin, newBulletin), 1);

    // Edit history goes first, then the story categories, then the bulletins. Two stories are
    // deleted from category 300, yet only "Expired 1 Stories" is told, because the next line would
    // come at the twelfth.
    const QStringList expected = {
        QStringLiteral("started"),
        QStringLiteral("41 0 Expiring old story edit history"),
        QStringLiteral("41 0 Expiring old story edit history (1 items)"),
        QStringLiteral("43 0 Expiring old bulletin edit history"),
        QStringLiteral("43 0 Expiring old bulletin edit history (1 items)"),
        QStringLiteral("41 300 Expiring Stories"),
        QStringLiteral("41 300 Expired 1 Stories"),
        QStringLiteral("41 301 Archiving Stories"),
        QStringLiteral("41 301 Archived 1 Stories"),
        QStringLiteral("43 5 Expiring Bulletins"),
        QStringLiteral("43 5 Expired 1 Bulletins"),
        QStringLiteral("finished"),
    };
    // Comparing the whole list also shows that the refused second run sent no "started" of its
    // own.
    EXPECT_EQ(progress, expected);
    // After the run, the time of the last filed story must lie within a few seconds of now, in
    // either direction.
    EXPECT_LT(qAbs(news.GetLastItemFiled(nitStory).secsTo(QDateTime::currentDateTime())), 5);
}

// The count is told at the first story and then after every eleven more: 1, 12, 23. The next would
// be 34, so the last seven of the 30 go untold, and only the count in the table shows that they
// went too.
TEST_P(HouseKeepingTest, ProgressIsToldEveryElevenStories)
{
    OPEN_NEWS_WITH_PLAYOUT();
    onlyOwnCategoriesExpire();
    addCategory(QStringLiteral("StoryCategories"), 300, 0, 48, 0);
    news.UpdateCategoryTree();
    for (int i = 0; i < 30; ++i)
        addStory(QStringLiteral("old %1").arg(i), 300, 50);

    ASSERT_EQ(houseKeep(), true);
    EXPECT_EQ(progress.filter(QStringLiteral("41 300 Expired")),
              (QStringList{"41 300 Expired 1 Stories", "41 300 Expired 12 Stories", "41 300 Expired 23 Stories"}));
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT COUNT(*) FROM Stories WHERE Category=300")).toInt(), 0);
}

// The rows go on the run's own connection while the window thread does not turn; their follow-up (the
// announcement) comes once it does.
TEST_P(HouseKeepingTest, AnExpiredStoryIsDeletedWhileTheWindowThreadIsBlocked)
{
    OPEN_NEWS_WITH_PLAYOUT();
    onlyOwnCategoriesExpire();
    addCategory(QStringLiteral("StoryCategories"), 300, 0, 48, 0);
    news.UpdateCategoryTree();
    const qint32 old = addStory(QStringLiteral("old"), 300, 50);
    QSignalSpy deleted(&news, &cNewsDB::ItemDeleted);

    // Both start at the value that fails, in case the timer never fires.
    bool goneWhileBlocked = false;
    bool announcedWhileBlocked = true;
    const QMetaObject::Connection hook = QObject::connect(
        &news, &cNewsDB::HouseKeepingCategory, [&](enNewsItemType, qint16, const QString &action) {
            if (action != QLatin1String("Expired 1 Stories"))
                return;
            // After the step that handed the deletion over.
            QTimer::singleShot(0, &news, [&] {
                // Sleeps and polls without handling events, which is what blocks the window
                // thread. The row can disappear here only if the deletion does not need this
                // thread's event loop; after 30 seconds the test gives up.
                QDeadlineTimer deadline(30000);
                while (!deadline.hasExpired() && exists(QStringLiteral("Stories"), old))
                    QThread::msleep(5);
                goneWhileBlocked = !exists(QStringLiteral("Stories"), old);
                // Read before control returns to the event loop, so an announcement that is still
                // queued does not count yet.
                announcedWhileBlocked = !deleted.isEmpty();
            });
        });
    EXPECT_EQ(houseKeep(), true);
    QObject::disconnect(hook);
    EXPECT_TRUE(goneWhileBlocked);
    EXPECT_FALSE(announcedWhileBlocked);
    // Announced once the loop turned again, and exactly once; the second argument of the signal is
    // the reference of the story.
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.first().at(1).toInt(), old);
    // The deletion itself leaves one history row for the story, which this run does not purge.
    EXPECT_EQ(historyRows(nitStory, old), 1);
}

// The run must end as not completed and leave the connection closed.
TEST_P(HouseKeepingTest, AClosedDatabaseStopsTheRunAtItsNextStep)
{
    closeOrReopenWhileItRuns(false);
}

// The run must not carry on in the new connection. What it left is still there, and a second run
// then removes it.
TEST_P(HouseKeepingTest, AReopenedDatabaseStopsTheRunAndKeepsWhatItHadNotReached)
{
    closeOrReopenWhileItRuns(true);
}

// One row more than a batch holds forces a second batch, and both must be told.
TEST_P(HouseKeepingTest, EditHistoryIsPurgedInBatchesOfFiftyThousand)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // The date goes into the statement as text; at 48 hours it is well past the one day for which
    // history of missing items is kept.
    const QString old = platform::DbDialect::dateText(hoursBefore(48));
    // The recursive query counts from 1 to 50001 inside the database, so the rows come from one
    // statement instead of 50001 separate inserts.
    ASSERT_TRUE(sql().executeNative(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50001) "
        "INSERT INTO edithistory (itemtype, itemreference, actiondate, notes) SELECT 41, 99999, '" + old + "', 'bulk' FROM n"))
        << sql().lastError().description.toStdString();

    ASSERT_EQ(houseKeep(), true);
    // The run writes its counts in the system's locale, so the expected text is formatted the same
    // way, "50,000" in one locale and "50.000" in another.
    const QLocale locale = QLocale::system();
    // The counts add up over the batches: the second line says 50001, not 1. The bracket in the
    // filter leaves out the opening line, which has no count.
    EXPECT_EQ(progress.filter(QStringLiteral("Expiring old story edit history (")),
              (QStringList{"41 0 Expiring old story edit history (" + locale.toString(50000) + " items)",
                           "41 0 Expiring old story edit history (" + locale.toString(50001) + " items)"}));
    EXPECT_EQ(historyRows(nitStory, 99999), 0);
}

// Without a database the run is refused before it signals anything, so not even "started" is
// recorded.
TEST_P(HouseKeepingTest, RefusedWithoutADatabase)
{
    EXPECT_FALSE(news.PerformHouseKeeping(true));
    EXPECT_FALSE(news.CheckDatabaseHealthy());
    EXPECT_TRUE(progress.isEmpty());
}

TEST_P(HouseKeepingTest, HealthCheckReopensOnlyALostConnection)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // Holding the pointer keeps the first connection alive, so a new one could not be given the
    // same address and pass for it.
    const std::shared_ptr<platform::DbConnection> first = news.ADOConnection();
    EXPECT_TRUE(news.CheckDatabaseHealthy());
    EXPECT_EQ(news.ADOConnection(), first);

    // A failing statement that is the statement's own fault is no reason to reopen.
    ASSERT_TRUE(sql().execute(QStringLiteral("ALTER TABLE [Stories] RENAME TO [StoriesGone]")));
    EXPECT_TRUE(news.CheckDatabaseHealthy());
    EXPECT_EQ(news.ADOConnection(), first);
}

TEST_P(HouseKeepingTest, DatabaseSizeIsToldInWholeMegabytes)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // Asked from the connection itself, as the measure for the figures below.
    const std::optional<qint64> bytes = sql().databaseSize();
    ASSERT_TRUE(bytes);
    // A size cannot be -1, so a value left unset is noticed, even where the right answer is 0, as
    // for the gigabytes of a small database.
    qint32 dataMb = -1, logMb = -1, dataGb = -1, logGb = -1;
    ASSERT_TRUE(news.GetSQLServerDBSize(newsDb.name(), dataMb, logMb, dataGb, logGb));
    // Division drops the remainder: 10,000,000 bytes are told as 9 MB and 0 GB.
    EXPECT_EQ(dataMb, qint32(*bytes / (1024 * 1024)));
    EXPECT_EQ(dataGb, qint32(*bytes / (1024 * 1024 * 1024)));
    EXPECT_EQ(logMb, 0);
    EXPECT_EQ(logGb, 0);

    // Another database has no files here: nothing is set.
    qint32 untouched = -7;
    // The call still succeeds for an unknown name. One variable stands in all four places, so a
    // write to whichever of them would show.
    EXPECT_TRUE(news.GetSQLServerDBSize(QStringLiteral("SomeOtherDatabase"), untouched, untouched, untouched, untouched));
    EXPECT_EQ(untouched, -7);
    news.CloseNewsDatabase();
    // With the database closed the call itself fails, unlike the unknown name above.
    EXPECT_FALSE(news.GetSQLServerDBSize(newsDb.name(), dataMb, logMb, dataGb, logGb));
}

// Each case runs once per engine, with the engine's name in the name of the test.
INSTANTIATE_TEST_SUITE_P(Engines, HouseKeepingTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
