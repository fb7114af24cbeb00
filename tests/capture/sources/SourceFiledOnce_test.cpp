// The built capture program killed right after a story's save, before its source noted the item as
// processed, and started again: each item is filed once, on the embedded news database and on the
// server's, for a story folder, for a mailbox and for a wire source's spool (killed after a spooled story's
// commit, before its item left the spool). The program is held at that moment from outside: the
// news database's log, which takes the line of a save right after the save, is made a pipe that no one
// reads, so the program waits in its open until the test, which saw the story filed, kills it. A wire
// story filed straight from the line is also killed during its save, held before its commit by a lock
// the test holds on the story table: it is filed once after the restart, never lost.
#include <gtest/gtest.h>

#include "ChildProgram.h"

#include "../../newsdb/NewsDbTestSupport.h"
#include "../CaptureProgramRun.h"
#include "../StationEngineTest.h"
#include "Pop3TestServer.h"
#include "ScratchDatabase.h"
#include "capture/frame/StorySpool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

using namespace capturetest;

namespace {

class SourceFiledOnceTest : public BuiltProgramStationTest
{
protected:
    // How often each value of column was filed among the stories whose column is like pattern.
    QMap<QString, int> filed(const QString &column, const QString &pattern)
    {
        QMap<QString, int> counts;
        platform::DbConnection connection;
        if (!connection.open(database))
            return counts;
        auto rows = connection.query("SELECT [" + column + "] FROM [Stories] WHERE [" + column + "] LIKE ?", {pattern});
        for (; rows && !rows->eof(); rows->moveNext())
            ++counts[rows->value(0).toString()];
        return counts;
    }

    // Today's news database log (one per computer and day), or "" while there is none.
    static QString todaysNewsLog()
    {
        const QString folder = testsupport::homeDir() + "/News/Logs";
        const QString day = "." + QDate::currentDate().toString("yyyyMMdd") + ".log";
        const QStringList names = QDir(folder).entryList({"*" + day}, QDir::Files);
        return names.size() == 1 ? folder + "/" + names.first() : QString();
    }

    // Where the killed program is held: right after its first save's commit (at the news database's log),
    // or in that save, before its commit (at the story table, which a connection of the test holds).
    enum class Hold { AfterTheCommit, BeforeTheCommit };

    // Started, held at its first save once putItems has given it the items, and killed (SIGKILL) there;
    // then run again until every one of the items is filed and checkedSince says, of the debug log
    // written after that, that a second filing would have shown by now.
    void killAndRestart(const std::function<void()> &putItems, const std::function<QMap<QString, int>()> &filedNow,
                        int items, const std::function<bool(const QString &)> &checkedSince,
                        Hold hold = Hold::AfterTheCommit)
    {
        const int loadedBefore = occurrences(newsLog(), "Loaded OK");
        const int savingBefore = occurrences(debugLog(), "Saving Story");
        const int portsBefore = occurrences(debugLog(), "S01-Opening Capture Port");
        QProcess killed;
        startBuiltProgram(killed);
        ASSERT_TRUE(killed.waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return occurrences(newsLog(), "Loaded OK") > loadedBefore; }, 60000))
            << "the program did not load";
        const QString log = todaysNewsLog();
        ASSERT_FALSE(log.isEmpty());
        platform::DbConnection locker;
        if (hold == Hold::AfterTheCommit) {
            // The program keeps its log open while the file is on disk: the file goes (its lines kept
            // aside), so that the next line opens the pipe put at its path.
            ASSERT_TRUE(QFile::copy(log, log + ".before"));
            ASSERT_TRUE(QFile::remove(log));
            ASSERT_EQ(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
        } else {
            // Once its source is registered (a write of its own) and its port opens.
            ASSERT_TRUE(waitFor([&] { return occurrences(debugLog(), "S01-Opening Capture Port") > portsBefore; }, 60000));
            ASSERT_TRUE(locker.open(database));
            ASSERT_TRUE(GetParam() == testsupport::Engine::SQLite
                            ? locker.executeNative("BEGIN IMMEDIATE").has_value()
                            : locker.executeNative("BEGIN").has_value()
                                  && locker.executeNative("LOCK TABLE stories IN EXCLUSIVE MODE").has_value());
        }
        putItems();
        // Held: after the commit the program waits for a reader of the log, before it notes the item;
        // before it, for the lock.
        const bool saved = hold == Hold::BeforeTheCommit || waitFor([&] { return !filedNow().isEmpty(); }, 60000);
        EXPECT_TRUE(waitFor([&] { return occurrences(debugLog(), "Saving Story") > savingBefore; }, 60000));
        killed.kill();
        EXPECT_TRUE(killed.waitForFinished(20000));
        if (hold == Hold::AfterTheCommit) {
            ASSERT_TRUE(QFile::remove(log));
            ASSERT_TRUE(QFile::rename(log + ".before", log));
        } else {
            locker.executeNative("ROLLBACK");
            locker.close();
        }
        ASSERT_TRUE(saved) << "the program saved no story";
        // After the commit: the story, or every story of the group it was filed in.
        filedAtTheKill = int(filedNow().size());
        if (hold == Hold::AfterTheCommit) {
            ASSERT_GE(filedAtTheKill, 1);
            ASSERT_LE(filedAtTheKill, items);
        } else {
            ASSERT_EQ(filedAtTheKill, 0);
        }

        QProcess again;
        startBuiltProgram(again);
        ASSERT_TRUE(again.waitForStarted(10000));
        const bool allFiled = waitFor([&] { return filedNow().size() == items; }, 120000);
        const qsizetype mark = programLog("ZephraWireDesk").size();
        EXPECT_TRUE(allFiled && waitFor([&] { return checkedSince(programLog("ZephraWireDesk").mid(mark)); }, 60000));
        EXPECT_TRUE(testsupport::stopProgram(again));
        ASSERT_TRUE(allFiled);
        const QMap<QString, int> counts = filedNow();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    }

    // Slot 1 made a wire source reading the pair's near end; the folder of its spool.
    QString wireSourceOn(const TerminalPair &pair)
    {
        writeSourceSlot(1, wireStories, pair.nearEnd);
        cSettings settings;
        settings.ReadSettings(kProfile);
        return QFileInfo(settings.SourceIniFile(1)).path() + "/Settings-Spool";
    }

    // Wire stories sent at once, nothing waiting before them, killed in the first save where hold says
    // (the stories of a burst share their commits); each filed once after, in order.
    void killDuringAWireSave(Hold hold, int stories = 1)
    {
        TerminalPair pair("fromtheline");
        ASSERT_TRUE(pair.make());
        const QString spool = wireSourceOn(pair);
        const auto waiting = [&] { return StorySpool(spool).Count(); };
        QByteArray burst;
        QList<int> numbers;
        for (int number = 1; number <= stories; ++number) {
            burst += wireStory(number);
            numbers << number;
        }
        killAndRestart([&] { ASSERT_TRUE(pair.write(burst)); }, [&] { return filed("Title", "WIRE STORY %"); },
                       stories, [&](const QString &) { return waiting() == 0; }, hold);
        EXPECT_EQ(waiting(), 0);
        EXPECT_EQ(filedWireStories(database), numbers);
        // Only stories whose commit was made are found filed at the restart.
        EXPECT_EQ(occurrences(debugLog(), "Spooled story filed before, now taken from the spool: "), filedAtTheKill);
    }

    // How many of the items were filed when the program was killed.
    int filedAtTheKill = 0;
};

} // namespace

TEST_P(SourceFiledOnceTest, AFolderStorySavedRightBeforeAKillIsFiledOnceAfterTheRestart)
{
    if (database.isEmpty())
        return;
    const QString folder = testsupport::makeScratchFolder("Stories");
    writeSourceSlot(1, storyFolderSource(folder));
    const auto putStories = [&] {
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            ASSERT_TRUE(testsupport::writeFile(folder + "/" + name,
                                               "Story " + QByteArray(name) + ": the harbour reopens after the storm "
                                               "passed over the coast during the night.\r\n"));
    };
    // Two checks begun after the last filing: the first of them has ended.
    const QString check = "S01-Starting ScanDirectoryForStories " + folder;
    killAndRestart(putStories, [&] { return filed("ExternalReference", folder + "/%"); }, 3,
                   [&](const QString &log) { return occurrences(log, check) >= 2; });
    EXPECT_EQ(occurrences(debugLog(), "Story filed before, now noted as processed: " + folder + "/"), 1);
}

TEST_P(SourceFiledOnceTest, AMailSavedRightBeforeAKillIsFiledOnceAfterTheRestart)
{
    if (database.isEmpty())
        return;
    const QString spool = testsupport::makeScratchFolder("spool");
    const auto server = pop3test::startPop3Server(spool, "desk", "s3cret");
    ASSERT_GT(server->port(), 0) << server->errors().toStdString();
    writeSourceSlot(1, [&](cSourceConfig &config) {
        cSourceText &text = config.TextConfiguration();
        text.SourceType = 3;
        text.EMailServer = "127.0.0.1:" + QString::number(server->port());
        text.EMailUsername = "desk";
        text.EMailPassword = "s3cret";
        text.StoryCheckInterval = 1;
        text.Body.Start = 1;
    });
    const auto putMails = [&] {
        for (const char *id : {"m1", "m2"})
            pop3test::addMail(spool, id,
                              pop3test::plainMail("Harbour news " + QByteArray(id),
                                                  "The harbour reopens after the storm passed over the coast."));
    };
    // The mails leave the server only at the end of the session that handled them: none can be filed after.
    killAndRestart(putMails, [&] { return filed("Title", "Harbour news %"); }, 2,
                   [&](const QString &) { return pop3test::spoolMails(spool).isEmpty(); });
    EXPECT_TRUE(pop3test::spoolMails(spool).isEmpty());
    EXPECT_EQ(occurrences(debugLog(), "Email filed before, now marked handled: "), 1);
}

TEST_P(SourceFiledOnceTest, ASpooledWireStoryFiledRightBeforeAKillIsFiledOnceAfterTheRestart)
{
    if (database.isEmpty())
        return;
    TerminalPair pair("filedonce");
    ASSERT_TRUE(pair.make());
    const QString spool = wireSourceOn(pair);
    const auto waiting = [&] { return StorySpool(spool).Count(); };
    // The database refuses stories while the backlog builds up in the spool, and takes them again once
    // the program is held at the log.
    ASSERT_NO_FATAL_FAILURE(refuse(true));
    constexpr int kStories = 5;
    const auto spoolStories = [&] {
        QByteArray stories;
        for (int number = 1; number <= kStories; ++number)
            stories += wireStory(number);
        ASSERT_TRUE(pair.write(stories));
        ASSERT_TRUE(waitFor([&] { return waiting() == kStories; }, 60000)) << waiting() << " stories in " << spool.toStdString();
        ASSERT_NO_FATAL_FAILURE(refuse(false));
    };
    // Once the spool is empty nothing is left that could be filed a second time.
    killAndRestart(spoolStories, [&] { return filed("Title", "WIRE STORY %"); }, kStories,
                   [&](const QString &) { return waiting() == 0; });
    EXPECT_EQ(filedWireStories(database), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(occurrences(debugLog(), "Spooled story filed before, now taken from the spool: "), 1);
}

// Nothing waits in the spool: the story is filed straight from the line, and kept in the spool until its
// commit.
TEST_P(SourceFiledOnceTest, AWireStoryKilledAfterItsCommitStraightFromTheLineIsFiledOnceAfterTheRestart)
{
    if (database.isEmpty())
        return;
    ASSERT_NO_FATAL_FAILURE(killDuringAWireSave(Hold::AfterTheCommit));
}

TEST_P(SourceFiledOnceTest, AWireStoryKilledBeforeItsCommitStraightFromTheLineIsFiledOnceAfterTheRestart)
{
    if (database.isEmpty())
        return;
    ASSERT_NO_FATAL_FAILURE(killDuringAWireSave(Hold::BeforeTheCommit));
}

// A burst's stories share a commit: killed after it, before any left the spool, none is filed twice;
// killed before it, none is lost.
TEST_P(SourceFiledOnceTest, AWireBurstKilledAfterItsGroupsCommitIsFiledOnceAfterTheRestart)
{
    if (database.isEmpty())
        return;
    ASSERT_NO_FATAL_FAILURE(killDuringAWireSave(Hold::AfterTheCommit, 12));
}

TEST_P(SourceFiledOnceTest, AWireBurstKilledBeforeItsGroupsCommitIsFiledOnceAfterTheRestart)
{
    if (database.isEmpty())
        return;
    ASSERT_NO_FATAL_FAILURE(killDuringAWireSave(Hold::BeforeTheCommit, 12));
}

INSTANTIATE_ON_ENGINES(SourceFiledOnceTest);
