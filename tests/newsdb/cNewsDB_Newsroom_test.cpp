// A newsroom of several programs on one news database, each desk a process of its own (this test
// program again, running the desk case below): two desks locking the same item at once, only a lock's
// holder taking it off, a save leaving the lock as stored, a desk saving a copy of a story or bulletin
// that another desk saved, moved or reprioritised since, and four desks filing at once. On both engines.
#include "DeskProcess.h"
#include "ScriptedPrompter.h"
#include "StoryTestSupport.h"
#include "WaitUntil.h"
#include "dbsettings/cNewsDBWindows.h"

#include "newsmodel/cNewsBulletin.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbError.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSet>

#include <functional>

using storytest::StoryDatabaseTest;

namespace {

constexpr int deadlineMs = testsupport::DeskProcess::kDeadlineMs;
const QString kDeskCase = QStringLiteral("NewsroomDesk.DISABLED_Desk");

class NewsroomTest : public StoryDatabaseTest
{
protected:
    // Starts every desk, waits until all are ready, lets them go at once and gives their result lines.
    QStringList runTogether(const testsupport::ScratchDatabase &db, const std::vector<QStringList> &jobs)
    {
        QStringList results;
        startTogether(db, jobs, results);
        return results;
    }

    // The same, the desks kept running (a desk whose job stays open holds what it took until it goes).
    using Desks = std::vector<std::unique_ptr<testsupport::DeskProcess>>;
    Desks startTogether(const testsupport::ScratchDatabase &db, const std::vector<QStringList> &jobs, QStringList &results)
    {
        Desks desks;
        for (const QStringList &job : jobs)
            desks.push_back(std::make_unique<testsupport::DeskProcess>(db, location, job, kDeskCase));
        for (auto &desk : desks)
            if (!desk->ready()) {
                ADD_FAILURE() << "a desk did not start: " << desk->errors().toStdString();
                return desks;
            }
        for (auto &desk : desks)
            desk->go();
        for (auto &desk : desks) {
            results << desk->line();
            EXPECT_FALSE(results.last().isEmpty()) << desk->errors().toStdString();
        }
        return desks;
    }

    qint32 saveBulletin(qint32 storyReference = 0)
    {
        std::shared_ptr<cNewsBulletin> bulletin = news.GetNewBulletin();
        bulletin->SetTitle("Six o'clock news");
        if (storyReference > 0)
            bulletin->AppendItem(news.GetStory(storyReference));
        return news.SaveBulletin(bulletin.get()) ? bulletin->Reference() : 0;
    }

    // Every line of the database's own logs so far.
    QString databaseLog()
    {
        QString log;
        for (const QFileInfo &file : QDir(news.LogLocation()).entryInfoList({"*.log"}, QDir::Files)) {
            QFile text(file.filePath());
            if (text.open(QIODevice::ReadOnly))
                log += QString::fromUtf8(text.readAll());
        }
        return log;
    }

    // This desk's own user, so that the desks of other logins are others to it.
    void logIn(const QString &login)
    {
        auto user = std::make_shared<DirectoryUser>();
        user->SetLoginName(login);
        news.SetCurrentUser(user);
    }
};

} // namespace

TEST_P(NewsroomTest, TwoDesksLockingAtOnceOnlyOneHoldsTheLock)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    const struct
    {
        const char *kind;
        qint32 reference;
        const char *lockedRows;   // counts the item's rows that hold the lock
    } cases[] = {
        {"story", save("Fire at the docks"), "SELECT COUNT(*) FROM [Stories] WHERE [Reference]=? AND ([Flags] & 1)=1"},
        {"bulletin", saveBulletin(), "SELECT COUNT(*) FROM [Bulletins] WHERE [Reference]=? AND [Locked]=1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_GT(c.reference, 0);
        // The desks stay open, so that the lock is still its holder's.
        const QStringList job = {QString("lock-and-stay-") + c.kind, QString::number(c.reference)};
        QStringList results;
        const Desks desks = startTogether(db, {job, job}, results);
        ASSERT_EQ(results.size(), 2);
        EXPECT_EQ(results.count("locked 1"), 1) << results.join(", ").toStdString();
        EXPECT_EQ(results.count("locked 0"), 1) << results.join(", ").toStdString();
        EXPECT_EQ(count(c.lockedRows, {c.reference}), 1);

        // Taken once only; taken off once only.
        const bool story = QString(c.kind) == "story";
        const auto setLock = [&](bool locked) {
            return story ? news.SetStoryLock(c.reference, locked) : news.SetBulletinLock(c.reference, locked);
        };
        EXPECT_FALSE(setLock(true));
        EXPECT_TRUE(setLock(false));
        EXPECT_FALSE(setLock(false));
        EXPECT_EQ(count(c.lockedRows, {c.reference}), 0);
    }
    // The story's other flags stayed as they were.
    EXPECT_EQ(count("SELECT [Flags] FROM [Stories] WHERE [Reference]=?", {cases[0].reference}), 0);
}

TEST_P(NewsroomTest, SavingACopyThatAnotherDeskSavedSinceIsRefusedAndWritesNothing)
{
    UseNewsDBWindows();   // the boxes go up to the windows a program hands the news database
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db, natEdit));
    const qint32 reference = save("Council meets", "<p>First text</p>");
    ASSERT_GT(reference, 0);
    std::shared_ptr<cNewsStory> mine = news.GetStory(reference);
    ASSERT_TRUE(mine);

    // Another desk reads and saves the story while this desk's copy is open.
    const QStringList results = runTogether(db, {{"edit", QString::number(reference), "<p>Their text</p>"}});
    ASSERT_EQ(results, QStringList{"saved 1"});
    const qint64 historyBefore = count("SELECT COUNT(*) FROM [EditHistory] WHERE [ItemReference]=?", {reference});
    saved.clear();

    mine->SetBody("<p>My text</p>");
    mine->SetTitle("Council meets again");
    EXPECT_FALSE(news.SaveStory(mine.get(), false));
    EXPECT_EQ(sql().lastError().number, platform::DbError::RowChanged);
    EXPECT_TRUE(sql().lastError().description.contains("changed by someone else after this copy of it was read"))
        << sql().lastError().description.toStdString();
    const auto boxes = testsupport::prompts().shown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().text.contains("saving the story 'Council meets again'")) << boxes.first().text.toStdString();
    EXPECT_TRUE(boxes.first().text.contains("Read the story again")) << boxes.first().text.toStdString();
    // And the database's own log tells of it, for a program with nobody to see a box.
    const QString log = databaseLog();
    EXPECT_TRUE(log.contains("Not saved, changed by someone else since it was read: Story " + QString::number(reference)
                             + " Council meets again"))
        << log.toStdString();

    // Nothing written, nothing announced; the copy is kept as it was, for its desk to keep or read again.
    EXPECT_EQ(column("SELECT [Body] FROM [Stories] WHERE [Reference]=?", {reference}), QStringList{"<p>Their text</p>"});
    EXPECT_EQ(column("SELECT [Title] FROM [Stories] WHERE [Reference]=?", {reference}), QStringList{"Council meets"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM [EditHistory] WHERE [ItemReference]=?", {reference}), historyBefore);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories]"), 1);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(mine->Reference(), reference);
    EXPECT_EQ(mine->Body(), "<p>My text</p>");
    EXPECT_FALSE(news.SaveStory(mine.get(), false));

    // A fresh copy saves, and so do this desk's own saves after it, one after the other.
    std::shared_ptr<cNewsStory> fresh = news.GetStory(reference);
    ASSERT_TRUE(fresh);
    fresh->SetBody("<p>My text</p>");
    EXPECT_TRUE(news.SaveStory(fresh.get(), false)) << sql().lastError().description.toStdString();
    fresh->SetNotes("Checked");
    EXPECT_TRUE(news.SaveStory(fresh.get(), false)) << sql().lastError().description.toStdString();
    EXPECT_EQ(column("SELECT [Body] FROM [Stories] WHERE [Reference]=?", {reference}), QStringList{"<p>My text</p>"});
}

// A lock is no edit and only its own statements change it: a copy read before another desk locked or
// unlocked the item saves its edit and leaves the lock as that desk set it (its holder too), and another
// desk's older copy saved after this desk locked the item (a capture program's own save, say) leaves this
// desk holding it.
TEST_P(NewsroomTest, ASaveLeavesTheLockAsTheServerHoldsIt)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    logIn("news-editor");
    const QString anna = "anna@" + news.ComputerName();
    const qint32 story = save("Fire at the docks");
    const struct
    {
        const char *kind;
        enNewsItemType type;
        qint32 reference;
        const char *lockedRows;   // counts the item's rows that hold the lock
        const char *edited;       // the column a save changes
    } cases[] = {
        {"story", nitStory, story, "SELECT COUNT(*) FROM [Stories] WHERE [Reference]=? AND ([Flags] & 1)=1",
         "SELECT [Title] FROM [Stories] WHERE [Reference]=?"},
        {"bulletin", nitBulletin, saveBulletin(story), "SELECT COUNT(*) FROM [Bulletins] WHERE [Reference]=? AND [Locked]=1",
         "SELECT [Title] FROM [Bulletins] WHERE [Reference]=?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_GT(c.reference, 0);
        const QString kind = c.kind;
        const QString reference = QString::number(c.reference);
        // This desk's copy, edited and saved under a new title.
        const auto saveCopyAs = [&](const QString &title) -> std::function<bool()> {
            if (c.type == nitStory) {
                std::shared_ptr<cNewsStory> copy = news.GetStory(c.reference);
                return [this, copy, title] {
                    copy->SetTitle(title);
                    return news.SaveStory(copy.get(), false).ok;
                };
            }
            std::shared_ptr<cNewsBulletin> copy = news.GetBulletin(c.reference);
            return [this, copy, title] {
                copy->SetTitle(title);
                return news.SaveBulletin(copy.get());
            };
        };

        // Read unlocked; another desk locks; the save goes in and the lock stays theirs.
        auto saveMine = saveCopyAs("Read before the lock");
        ASSERT_EQ(runTogether(db, {{"as:anna", "lock-" + kind, reference}}), QStringList{"locked 1"});
        EXPECT_TRUE(saveMine()) << sql().lastError().description.toStdString();
        EXPECT_EQ(column(c.edited, {c.reference}), QStringList{"Read before the lock"});
        EXPECT_EQ(count(c.lockedRows, {c.reference}), 1);
        EXPECT_EQ(news.LockHolder(c.type, c.reference), anna);

        // Read locked; its holder unlocks; the save does not lock it again.
        saveMine = saveCopyAs("Read while locked");
        ASSERT_EQ(runTogether(db, {{"as:anna", "unlock-" + kind, reference}}), QStringList{"unlocked 1"});
        EXPECT_TRUE(saveMine()) << sql().lastError().description.toStdString();
        EXPECT_EQ(column(c.edited, {c.reference}), QStringList{"Read while locked"});
        EXPECT_EQ(count(c.lockedRows, {c.reference}), 0);

        // Another desk reads it; this desk locks it; their save leaves this desk holding it.
        testsupport::DeskProcess other(db, location, {"as:anna", "save-later-" + kind, reference, "Their later save"},
                                       kDeskCase);
        ASSERT_TRUE(other.ready()) << other.errors().toStdString();
        other.go();
        ASSERT_EQ(other.line(), "read");
        ASSERT_TRUE(c.type == nitStory ? news.SetStoryLock(c.reference, true) : news.SetBulletinLock(c.reference, true));
        other.go();
        EXPECT_EQ(other.line(), "saved 1");
        EXPECT_EQ(column(c.edited, {c.reference}), QStringList{"Their later save"});
        EXPECT_EQ(count(c.lockedRows, {c.reference}), 1);
        EXPECT_EQ(news.LockHolder(c.type, c.reference), news.LockHolderName());
        EXPECT_TRUE(c.type == nitStory ? news.SetStoryLock(c.reference, false) : news.SetBulletinLock(c.reference, false));
    }
}

TEST_P(NewsroomTest, ALockWhoseDeskWasKilledIsFreeToTakeWhileALiveDesksStillRefuses)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    logIn("news-editor");
    const QString anna = "anna@" + news.ComputerName();
    const struct
    {
        const char *kind;
        enNewsItemType type;
        qint32 reference;
    } cases[] = {{"story", nitStory, save("Fire at the docks")}, {"bulletin", nitBulletin, saveBulletin()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_GT(c.reference, 0);
        const QString kind = c.kind;
        const QString reference = QString::number(c.reference);
        const auto setLock = [&](bool locked) {
            return c.type == nitStory ? news.SetStoryLock(c.reference, locked) : news.SetBulletinLock(c.reference, locked);
        };

        // A desk that stays open holds the lock: this desk and a third are refused, and it stays theirs.
        testsupport::DeskProcess holder(db, location, {"as:anna", "lock-and-stay-" + kind, reference}, kDeskCase);
        ASSERT_TRUE(holder.ready()) << holder.errors().toStdString();
        holder.go();
        ASSERT_EQ(holder.line(), "locked 1");
        EXPECT_FALSE(setLock(true));
        EXPECT_EQ(runTogether(db, {{"as:bob", "lock-" + kind, reference}}), QStringList{"locked 0"});
        EXPECT_EQ(news.LockHolder(c.type, c.reference), anna);
        EXPECT_TRUE(news.LockTakenFrom().isEmpty());

        // Killed while holding it: the lock is free to take (once the server has seen the session end).
        holder.kill();
        EXPECT_TRUE(testsupport::waitUntil([&] { return setLock(true); }, deadlineMs));
        EXPECT_EQ(news.LockTakenFrom(), anna);
        EXPECT_EQ(news.LockHolder(c.type, c.reference), news.LockHolderName());
        EXPECT_TRUE(databaseLog().contains("Lock of " + anna + ", whose program has ended, taken by "
                                           + news.LockHolderName()));

        // This desk is alive: its lock refuses the others, and only it takes it off.
        EXPECT_EQ(runTogether(db, {{"as:anna", "lock-" + kind, reference}}), QStringList{"locked 0"});
        EXPECT_EQ(news.LockHolder(c.type, c.reference), news.LockHolderName());
        EXPECT_TRUE(setLock(false));
        EXPECT_EQ(news.LockHolder(c.type, c.reference), QString());

        // Killed again while holding it: the lock is free to take off as well.
        testsupport::DeskProcess again(db, location, {"as:anna", "lock-and-stay-" + kind, reference}, kDeskCase);
        ASSERT_TRUE(again.ready()) << again.errors().toStdString();
        again.go();
        ASSERT_EQ(again.line(), "locked 1");
        EXPECT_FALSE(setLock(false));
        again.kill();
        EXPECT_TRUE(testsupport::waitUntil([&] { return setLock(false); }, deadlineMs));
        EXPECT_EQ(news.LockTakenFrom(), anna);
        EXPECT_EQ(news.LockHolder(c.type, c.reference), QString());
    }
}

// Housekeeping's statements wait on a connection and a thread of their own: while another program holds
// the history rows its purge would delete, this program's event loop goes on, and once they are let go
// the purge deletes them. On the server, where a session's wait for a row shows.
TEST_P(NewsroomTest, HousekeepingWaitsForRowsAnotherProgramHoldsOffTheWindowThread)
{
    if (GetParam() != testsupport::Engine::PostgreSQL)
        GTEST_SKIP() << "a wait for a row shows only on the server";
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    for (const char *table : {"StoryCategories", "BulletinCategories"})
        ASSERT_TRUE(sql().execute("UPDATE [" + QString::fromLatin1(table) + "] SET [KillHours]=0, [EndHours]=0"));
    news.UpdateCategoryTree();
    const qint32 gone = 99999;
    ASSERT_TRUE(sql().execute("INSERT INTO [EditHistory] (ItemType,ItemReference,ActionDate,Notes) VALUES (41,?,?,'old')",
                              {gone, QDateTime::currentDateTimeUtc().addDays(-2)}));
    const QString history = "SELECT COUNT(*) FROM [EditHistory] WHERE [ItemReference]=?";

    testsupport::DeskProcess holder(db, location, {"hold-history", QString::number(gone)}, kDeskCase);
    ASSERT_TRUE(holder.ready()) << holder.errors().toStdString();
    holder.go();
    ASSERT_EQ(holder.line(), "holding");

    QSignalSpy finished(&news, &cNewsDB::HouseKeepingFinished);
    ASSERT_TRUE(news.PerformHouseKeeping(true));
    // This thread runs its events while a session of the run waits for the held rows.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return count("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                         "AND datname = current_database()") > 0;
        },
        deadlineMs));
    EXPECT_TRUE(news.HouseKeeping());
    EXPECT_EQ(count(history, {gone}), 1);

    holder.go();
    ASSERT_EQ(holder.line(), "released");
    ASSERT_TRUE(finished.wait(deadlineMs));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(count(history, {gone}), 0);
}

TEST_P(NewsroomTest, ASaveMeetingRowsAnotherProgramHoldsIsRefusedAsBusyAndKeepsTheCopy)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    const qint32 first = save("Fire at the docks");
    const qint32 second = save("Council meets");
    std::shared_ptr<cNewsStory> copy = news.GetStory(first);
    ASSERT_TRUE(copy);
    const QDateTime readStamp = copy->LastModified();

    // Another program's transaction holds both stories' rows (on SQLite, the file's write lock).
    testsupport::DeskProcess holder(db, location, {"hold", QString::number(first), QString::number(second)}, kDeskCase);
    ASSERT_TRUE(holder.ready()) << holder.errors().toStdString();
    holder.go();
    ASSERT_EQ(holder.line(), "holding");

    copy->SetTitle("Fire at the docks: two engines");
    const StoryOutcome outcome = news.SaveStory(copy.get(), false);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errorCode, int(platform::DbError::Busy));
    EXPECT_TRUE(outcome.reason.contains("another program of the newsroom held the rows")) << outcome.reason.toStdString();
    EXPECT_TRUE(outcome.reason.contains("this copy is kept")) << outcome.reason.toStdString();
    EXPECT_EQ(copy->Title(), "Fire at the docks: two engines");
    EXPECT_EQ(copy->LastModified(), readStamp);
    EXPECT_TRUE(databaseLog().contains("Not saved, held by another program: Story " + QString::number(first)));

    // Once the rows are let go, the same copy goes in.
    holder.go();
    ASSERT_EQ(holder.line(), "released");
    EXPECT_TRUE(news.SaveStory(copy.get(), false).ok) << sql().lastError().description.toStdString();
    EXPECT_EQ(column("SELECT [Title] FROM [Stories] WHERE [Reference]=?", {first}),
              QStringList{"Fire at the docks: two engines"});
}

TEST_P(NewsroomTest, FourDesksFilingIntoOneDatabaseFileEveryStoryOnce)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    constexpr int desks = 4;
    constexpr int stories = 40;
    std::vector<QStringList> jobs;
    for (int desk = 1; desk <= desks; ++desk)
        jobs.push_back({"file", QString::number(stories), "Desk " + QString::number(desk) + " story "});
    const QStringList results = runTogether(db, jobs);
    EXPECT_EQ(results, QStringList(desks, "filed " + QString::number(stories)));

    for (int desk = 1; desk <= desks; ++desk) {
        const QString prefix = "Desk " + QString::number(desk) + " story ";
        EXPECT_EQ(count("SELECT COUNT(DISTINCT [Title]) FROM [Stories] WHERE [Title] LIKE ?", {prefix + "%"}), stories);
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories] WHERE [Title] LIKE ?", {prefix + "%"}), stories);
        EXPECT_EQ(count("SELECT COUNT(*) FROM [StoryDestinations] D JOIN [Stories] S ON S.[Reference]=D.[StoryReference] "
                        "WHERE S.[Title] LIKE ?",
                        {prefix + "%"}),
                  2 * stories);
        EXPECT_EQ(count("SELECT COUNT(*) FROM [EditHistory] H JOIN [Stories] S ON S.[Reference]=H.[ItemReference] "
                        "WHERE H.[ItemType]=41 AND S.[Title] LIKE ?",
                        {prefix + "%"}),
                  stories);
    }
    // The last story filed shows in the setting the other programs' lists watch.
    auto rs = sql().query("SELECT MAX([LastModified]) FROM [Stories] WHERE [Title] LIKE 'Desk %'");
    ASSERT_TRUE(rs && !rs->eof());
    const QDateTime last = rs->value(0).toDateTime();
    rs.reset();
    const QString filed = news.Settings()->DatabaseSetting("Stories.LastItemFiledXML", "").toString();
    QDateTime stored = QDateTime::fromString(filed, "yyyy-MM-ddTHH:mm:ss");
    stored.setTimeSpec(Qt::UTC);
    const QDateTime lastUtc(last.date(), last.time(), Qt::UTC);
    // Kept to the second.
    EXPECT_LE(std::abs(stored.msecsTo(lastUtc)), 1000) << filed.toStdString() << " for "
                                                       << lastUtc.toString(Qt::ISODateWithMs).toStdString();
}

// The "last story filed" time only moves on, and a save never waits for another program holding its row
// (a row lock exists on PostgreSQL only; SQLite's writer holds the whole file anyway): the time then
// follows within about a second.
TEST_P(NewsroomTest, LastStoryFiledOnlyMovesOnAndIsNeverWaitedFor)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    const QString key = "Stories.LastItemFiledXML";
    const auto stored = [&] { return column("SELECT [Value] FROM [Settings] WHERE [Item]=?", {key}); };
    news.SetLastItemFiled(nitStory, QDateTime::currentDateTime().addSecs(3600));
    const QStringList ahead = stored();
    ASSERT_NE(save("Later than nothing"), 0);
    EXPECT_EQ(stored(), ahead);
    if (GetParam() != testsupport::Engine::PostgreSQL)
        return;

    news.SetLastItemFiled(nitStory, QDateTime::currentDateTime().addSecs(-3600));
    platform::DbConnection otherDesk;
    ASSERT_TRUE(otherDesk.open(db.connectText()));
    ASSERT_TRUE(otherDesk.beginTransaction());
    ASSERT_EQ(otherDesk.execute("UPDATE [Settings] SET [Value]=[Value] WHERE [Item]=?", {key}), 1);
    // Were the save to wait for the row, it would fail here rather than hang.
    ASSERT_TRUE(sql().executeNative("SET lock_timeout = '20s'"));
    auto story = newStory("Filed while the row is held");
    ASSERT_TRUE(news.SaveStory(story.get(), false)) << sql().lastError().description.toStdString();
    ASSERT_TRUE(otherDesk.rollbackTransaction());

    // The stored time is to the nearest second: a save in a minute's last half second notes the next minute.
    const QString expected = story->LastModified().toUTC().addMSecs(500).toString("yyyy-MM-ddTHH:mm");
    testsupport::waitUntil([&] { return stored().value(0).startsWith(expected); }, deadlineMs);
    EXPECT_TRUE(stored().value(0).startsWith(expected)) << stored().join(",").toStdString();
}

// Every change gives its type a new mark, which the lists compare for change: a filing, an edit and a
// removal each give another, however far ahead the last-filed time stands. A save never waits for another
// program holding the mark's row (on PostgreSQL): the mark follows within about a second.
TEST_P(NewsroomTest, EveryChangeGivesANewChangeMarkThatIsNeverWaitedFor)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    news.SetLastItemFiled(nitStory, QDateTime::currentDateTime().addSecs(3600));
    QStringList marks;
    const qint32 story = save("Filed");
    marks << news.GetLastItemChange(nitStory);
    const std::shared_ptr<cNewsStory> edited = news.GetStory(story);
    ASSERT_TRUE(edited);
    edited->SetTitle("Edited");
    ASSERT_TRUE(news.SaveStory(edited.get(), false));
    marks << news.GetLastItemChange(nitStory);
    ASSERT_TRUE(news.DeleteStory(story, false, false, true));
    marks << news.GetLastItemChange(nitStory);
    EXPECT_FALSE(marks.contains(QString())) << marks.join(",").toStdString();
    EXPECT_EQ(QSet<QString>(marks.begin(), marks.end()).size(), 3) << marks.join(",").toStdString();
    if (GetParam() != testsupport::Engine::PostgreSQL)
        return;

    platform::DbConnection otherDesk;
    ASSERT_TRUE(otherDesk.open(db.connectText()));
    ASSERT_TRUE(otherDesk.beginTransaction());
    ASSERT_EQ(otherDesk.execute("UPDATE [Settings] SET [Value]=[Value] WHERE [Item]=?", {"Stories.LastChangeMark"}), 1);
    // Were the save to wait for the row, it would fail here rather than hang.
    ASSERT_TRUE(sql().executeNative("SET lock_timeout = '20s'"));
    ASSERT_NE(save("Filed while the mark is held"), 0);
    EXPECT_EQ(news.GetLastItemChange(nitStory), marks.last());
    ASSERT_TRUE(otherDesk.rollbackTransaction());
    EXPECT_TRUE(testsupport::waitUntil([&] { return news.GetLastItemChange(nitStory) != marks.last(); }, deadlineMs));
}

// A lock is its holder's: this desk does not take another desk's lock off (the log says whose it is), its
// holder does, from another program of its own; a lock taken before holders were kept is anybody's to
// take off.
TEST_P(NewsroomTest, OnlyTheDeskThatHoldsALockTakesItOff)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    logIn("news-editor");
    const QString anna = "anna@" + news.ComputerName();
    const qint32 story = save("Fire at the docks");
    const struct
    {
        const char *kind;
        const char *noun;
        enNewsItemType type;
        qint32 reference;
        const char *lockedRows;    // counts the item's rows that hold the lock
        const char *holderless;    // a lock as it was taken before holders were kept
    } cases[] = {
        {"story", "Story", nitStory, story, "SELECT COUNT(*) FROM [Stories] WHERE [Reference]=? AND ([Flags] & 1)=1",
         "UPDATE [Stories] SET [Flags]=1,[LockedBy]=NULL WHERE [Reference]=?"},
        {"bulletin", "Bulletin", nitBulletin, saveBulletin(story),
         "SELECT COUNT(*) FROM [Bulletins] WHERE [Reference]=? AND [Locked]=1",
         "UPDATE [Bulletins] SET [Locked]=1,[LockedBy]=NULL WHERE [Reference]=?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_GT(c.reference, 0);
        const QString kind = c.kind;
        const QString reference = QString::number(c.reference);
        const auto setLock = [&](bool locked) {
            return c.type == nitStory ? news.SetStoryLock(c.reference, locked) : news.SetBulletinLock(c.reference, locked);
        };
        // Anna's desk stays open, so that the lock is still hers.
        QStringList locked;
        const Desks annasDesk = startTogether(db, {{"as:anna", "lock-and-stay-" + kind, reference}}, locked);
        ASSERT_EQ(locked, QStringList{"locked 1"});
        EXPECT_EQ(news.LockHolder(c.type, c.reference), anna);

        EXPECT_FALSE(setLock(false));
        EXPECT_EQ(count(c.lockedRows, {c.reference}), 1);
        EXPECT_EQ(news.LockHolder(c.type, c.reference), anna);
        EXPECT_TRUE(databaseLog().contains("Lock not taken off, held by " + anna + ": " + c.noun + " " + reference))
            << databaseLog().toStdString();

        EXPECT_EQ(runTogether(db, {{"as:anna", "unlock-" + kind, reference}}), QStringList{"unlocked 1"});
        EXPECT_EQ(count(c.lockedRows, {c.reference}), 0);
        EXPECT_EQ(news.LockHolder(c.type, c.reference), "");

        ASSERT_TRUE(sql().execute(c.holderless, {c.reference}));
        EXPECT_EQ(news.LockHolder(c.type, c.reference), "");
        EXPECT_TRUE(setLock(false));
        EXPECT_EQ(count(c.lockedRows, {c.reference}), 0);

        // This desk's own lock is its own to take off.
        EXPECT_TRUE(setLock(true));
        EXPECT_EQ(news.LockHolder(c.type, c.reference), "news-editor@" + news.ComputerName());
        EXPECT_EQ(news.LockHolderName(), "news-editor@" + news.ComputerName());
        EXPECT_TRUE(setLock(false));
        EXPECT_EQ(count(c.lockedRows, {c.reference}), 0);
    }
}

// A priority change or a move to another category by another desk is a change of the story: a copy read
// before it is refused, rather than putting the old priority or category back unseen.
TEST_P(NewsroomTest, ACopyReadBeforeAnotherDeskChangedItsPriorityOrCategoryIsRefused)
{
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db));
    const qint32 reference = save("Council meets");
    ASSERT_GT(reference, 0);
    const QString number = QString::number(reference);
    const struct
    {
        const char *name;
        QStringList job;
        const char *stored;   // the column the other desk changed
        QString value;
    } cases[] = {
        {"priority", {"priority", number, "2"}, "SELECT [Priority] FROM [Stories] WHERE [Reference]=?", "2"},
        {"category", {"move-story", number, "201"}, "SELECT [Category] FROM [Stories] WHERE [Reference]=?", "201"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<cNewsStory> mine = news.GetStory(reference);
        ASSERT_TRUE(mine);
        ASSERT_EQ(runTogether(db, {c.job}), QStringList{"changed 1"});
        mine->SetNotes("Checked");
        EXPECT_FALSE(news.SaveStory(mine.get(), false));
        EXPECT_EQ(sql().lastError().number, platform::DbError::RowChanged);
        EXPECT_EQ(column(c.stored, {reference}), QStringList{c.value});
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories] WHERE [Reference]=? AND [Notes] IS NOT NULL AND [Notes]<>''",
                        {reference}),
                  0);

        std::shared_ptr<cNewsStory> fresh = news.GetStory(reference);
        ASSERT_TRUE(fresh);
        fresh->SetNotes("Checked");
        EXPECT_TRUE(news.SaveStory(fresh.get(), false)) << sql().lastError().description.toStdString();
        EXPECT_EQ(column(c.stored, {reference}), QStringList{c.value});
        ASSERT_TRUE(sql().execute("UPDATE [Stories] SET [Notes]=NULL WHERE [Reference]=?", {reference}));
    }
}

// A bulletin saved or moved by another desk since this copy was read: the copy's save is refused,
// writes nothing (row, items, history) and keeps the copy as it is; a fresh copy saves, and so do this
// desk's own saves after it.
TEST_P(NewsroomTest, SavingABulletinThatAnotherDeskChangedSinceIsRefusedAndWritesNothing)
{
    UseNewsDBWindows();   // the boxes go up to the windows a program hands the news database
    QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
    ASSERT_NO_FATAL_FAILURE(open(db, natEdit));
    const qint32 story = save("Council meets");
    const qint32 reference = saveBulletin(story);
    ASSERT_GT(reference, 0);
    const QString number = QString::number(reference);
    int announced = 0;
    QObject::connect(&news, &cNewsDB::BulletinSaved, [&announced] { ++announced; });
    const auto row = [&] {
        return column("SELECT [Title] FROM [Bulletins] WHERE [Reference]=?", {reference})
               + column("SELECT [Category] FROM [Bulletins] WHERE [Reference]=?", {reference})
               + column("SELECT [Locked] FROM [Bulletins] WHERE [Reference]=?", {reference})
               + column("SELECT [LastModified] FROM [Bulletins] WHERE [Reference]=?", {reference});
    };
    const struct
    {
        const char *name;
        QStringList job;
        QString result;
    } cases[] = {
        {"saved", {"edit-bulletin", number, "Their title"}, "saved 1"},
        {"moved", {"move-bulletin", number, "2"}, "changed 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<cNewsBulletin> mine = news.GetBulletin(reference);
        ASSERT_TRUE(mine);
        ASSERT_EQ(mine->NumberItems(), 1);
        ASSERT_EQ(runTogether(db, {c.job}), QStringList{c.result});
        const QStringList theirs = row();
        const qint64 history = count("SELECT COUNT(*) FROM [EditHistory] WHERE [ItemType]=43 AND [ItemReference]=?",
                                     {reference});
        announced = 0;
        testsupport::prompts().clear();

        mine->SetTitle("My title");
        mine->AppendItem(news.GetStory(story));
        EXPECT_FALSE(news.SaveBulletin(mine.get()));
        EXPECT_EQ(sql().lastError().number, platform::DbError::RowChanged);
        EXPECT_TRUE(sql().lastError().description.contains("changed by someone else after this copy of it was read"))
            << sql().lastError().description.toStdString();
        const auto boxes = testsupport::prompts().shown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.first().text.contains("saving the Bulletin 'My title'")) << boxes.first().text.toStdString();
        EXPECT_TRUE(databaseLog().contains("Not saved, changed by someone else since it was read: Bulletin " + number
                                           + " My title"));
        EXPECT_EQ(row(), theirs);
        EXPECT_EQ(count("SELECT COUNT(*) FROM [BulletinItems] WHERE [BulletinReference]=?", {reference}), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM [EditHistory] WHERE [ItemType]=43 AND [ItemReference]=?", {reference}),
                  history);
        EXPECT_EQ(announced, 0);
        EXPECT_EQ(mine->Reference(), reference);
        EXPECT_EQ(mine->Title(), "My title");
        EXPECT_FALSE(news.SaveBulletin(mine.get())) << "a second try is measured against the same row";

        std::shared_ptr<cNewsBulletin> fresh = news.GetBulletin(reference);
        ASSERT_TRUE(fresh);
        fresh->SetTitle("My title");
        EXPECT_TRUE(news.SaveBulletin(fresh.get())) << sql().lastError().description.toStdString();
        fresh->SetPadList("Jingle");
        EXPECT_TRUE(news.SaveBulletin(fresh.get())) << sql().lastError().description.toStdString();
        EXPECT_EQ(column("SELECT [Title] FROM [Bulletins] WHERE [Reference]=?", {reference}), QStringList{"My title"});
        EXPECT_EQ(announced, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, NewsroomTest, ::testing::ValuesIn(testsupport::allEngines()),
                         [](const auto &info) { return testsupport::engineParamName(info); });

// The desk process of the cases above (run only by them): its database and job come in the environment.
TEST(NewsroomDesk, DISABLED_Desk)
{
    const std::optional<testsupport::DeskJob> desk = testsupport::deskJob();
    ASSERT_TRUE(desk);
    const QStringList &job = desk->job;
    ASSERT_GE(job.size(), 2);
    cNewsDB news;
    news.SetSilentMode(true);
    if (!desk->login.isEmpty()) {
        auto user = std::make_shared<DirectoryUser>();
        user->SetLoginName(desk->login);
        news.SetCurrentUser(user);
    }
    ASSERT_EQ(news.OpenNewsDatabase(desk->location, desk->serverText, desk->databaseName, natCapture), 0);
    const auto say = testsupport::deskSays;
    say("ready");
    testsupport::deskWaitsForGo();

    const QString what = job[0];
    const qint32 reference = job[1].toInt();
    if (what == "lock-story") {
        say(QString("locked ") + (news.SetStoryLock(reference, true) ? "1" : "0"));
    } else if (what == "lock-bulletin") {
        say(QString("locked ") + (news.SetBulletinLock(reference, true) ? "1" : "0"));
    } else if (what == "unlock-story") {
        say(QString("unlocked ") + (news.SetStoryLock(reference, false) ? "1" : "0"));
    } else if (what == "unlock-bulletin") {
        say(QString("unlocked ") + (news.SetBulletinLock(reference, false) ? "1" : "0"));
    } else if (what == "priority") {
        say(QString("changed ") + (news.ChangeStoryPriority(reference, qint16(job.value(2).toInt())) ? "1" : "0"));
    } else if (what == "move-story" || what == "move-bulletin") {
        const enNewsItemType type = what == "move-story" ? nitStory : nitBulletin;
        say(QString("changed ") + (news.MoveItemToCategory(type, reference, job.value(2).toInt(), true) ? "1" : "0"));
    } else if (what == "edit-bulletin") {
        std::shared_ptr<cNewsBulletin> bulletin = news.GetBulletin(reference);
        ASSERT_TRUE(bulletin);
        bulletin->SetTitle(job.value(2));
        say(QString("saved ") + (news.SaveBulletin(bulletin.get()) ? "1" : "0"));
    } else if (what == "save-later-story" || what == "save-later-bulletin") {
        // Reads its copy, says so, and saves it under a new title at the next line.
        std::shared_ptr<cNewsStory> story = what == "save-later-story" ? news.GetStory(reference) : nullptr;
        std::shared_ptr<cNewsBulletin> bulletin = story ? nullptr : news.GetBulletin(reference);
        ASSERT_TRUE(story || bulletin);
        say("read");
        testsupport::deskWaitsForGo();
        if (story)
            story->SetTitle(job.value(2));
        else
            bulletin->SetTitle(job.value(2));
        say(QString("saved ") + ((story ? news.SaveStory(story.get(), false).ok : news.SaveBulletin(bulletin.get())) ? "1" : "0"));
    } else if (what == "lock-and-stay-story" || what == "lock-and-stay-bulletin") {
        // Takes the lock and stays open with it until it is killed.
        const bool story = what == "lock-and-stay-story";
        say(QString("locked ") + ((story ? news.SetStoryLock(reference, true) : news.SetBulletinLock(reference, true)) ? "1" : "0"));
        testsupport::deskWaitsForGo();
    } else if (what == "hold-history") {
        // Holds the item's history rows (on the server) in a transaction of its own until the next line.
        platform::DbConnection &connection = *news.ADOConnection();
        ASSERT_TRUE(connection.beginTransaction());
        ASSERT_TRUE(connection.queryNative("SELECT reference FROM edithistory WHERE itemreference = ? FOR UPDATE",
                                           {reference}));
        say("holding");
        testsupport::deskWaitsForGo();
        connection.commitTransaction();
        say("released");
    } else if (what == "hold") {
        // Holds the rows of the stories in a transaction of its own until the next line.
        platform::DbConnection &connection = *news.ADOConnection();
        ASSERT_TRUE(connection.beginTransaction());
        ASSERT_TRUE(connection.execute("UPDATE [Stories] SET [Title]=[Title] WHERE [Reference] IN (?,?)",
                                       {reference, job.value(2).toInt()}));
        say("holding");
        testsupport::deskWaitsForGo();
        connection.rollbackTransaction();
        say("released");
    } else if (what == "edit") {
        std::shared_ptr<cNewsStory> story = news.GetStory(reference);
        ASSERT_TRUE(story);
        story->SetBody(job.value(2));
        say(QString("saved ") + (news.SaveStory(story.get(), false) ? "1" : "0"));
    } else if (what == "file") {
        int filed = 0;
        for (int i = 0; i < job[1].toInt(); ++i) {
            std::shared_ptr<cNewsStory> story = news.GetNewStory();
            story->SetTitle(job.value(2) + QString::number(i));
            story->SetBody("<p>Wire copy " + QString::number(i) + "</p>");
            story->AddDestinationByNumber(1);
            story->AddDestinationByNumber(2);
            if (news.SaveStory(story.get(), false))
                ++filed;
        }
        news.CloseNewsDatabase();
        say("filed " + QString::number(filed));
    } else {
        FAIL() << "unknown job " << what.toStdString();
    }
}
