// A power cut leaves each file as at its last sync, or in any later state its writes reached; the news
// database keeps what it committed. The built capture program, a process of its own, runs with a shim
// that copies its raw line journal and its spool at each of their syncs, and is killed once its wire
// stories are filed, or kept in the spool while the database refuses them. Each file is then put back to
// each state a power cut could leave of it, and the program started again on them: every story is filed
// once, none twice, none lost. On the embedded news database and on the server's.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "tests/capture/CaptureProgramRun.h"
#include "tests/capture/StationEngineTest.h"
#include "ChildProgram.h"
#include "../WireTestPeers.h"
#include "capture/frame/StorySpool.h"

#include <QFileInfo>

using namespace capturetest;

namespace {

constexpr int kPowerCutStories = 40;
// The journal's head, which holds its mark: a power cut may keep its last write and lose the records
// before it that were not synced.
constexpr qint64 kJournalHeadBytes = 72;
// The part of the head that names the file (its mark, its id and the offset it starts at): a head of
// another file (a compaction's) is not taken.
constexpr qint64 kJournalNameBytes = 24;

// Stories first to last, the last one ending on its end marker: once every story is kept, the journal's
// mark stands at its end.
QByteArray powerCutStories(int first, int last)
{
    QByteArray bytes;
    for (int number = first; number <= last; ++number)
        bytes += wireStory(number);
    return bytes.chopped(2) + (last < kPowerCutStories ? QByteArray("\r\n") : QByteArray());
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file as a power cut may leave it: its bytes, or none at all (never synced).
using FileState = std::optional<QByteArray>;

void putBack(const QString &path, const FileState &state)
{
    QFile::remove(path);
    if (!state)
        return;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(*state), state->size());
}

enum class JournalState { Synced, SyncedWithLaterMark, Killed };
enum class SpoolState { Synced, Killed };

struct PowerCutState
{
    const char *name;
    JournalState journal;
    SpoolState spool;
};

constexpr PowerCutState kPowerCutStates[] = {
    {"journal and spool as at their last sync", JournalState::Synced, SpoolState::Synced},
    {"journal as at its last sync, spool as the kill left it", JournalState::Synced, SpoolState::Killed},
    {"journal's records as at their last sync with its later mark, spool as at its last sync",
     JournalState::SyncedWithLaterMark, SpoolState::Synced},
    {"journal's records as at their last sync with its later mark, spool as the kill left it",
     JournalState::SyncedWithLaterMark, SpoolState::Killed},
    {"journal as the kill left it, spool as at its last sync", JournalState::Killed, SpoolState::Synced},
    {"journal and spool as the kill left them", JournalState::Killed, SpoolState::Killed},
};

class WirePowerCutTest : public BuiltProgramStationTest
{
protected:
    WirePowerCutTest()
        : pair("powercut")
        , snapshots(testsupport::homeDir() + "/powercut-synced")
    {
    }

    void SetUp() override
    {
        BuiltProgramStationTest::SetUp();
        if (database.isEmpty())
            return;
        ASSERT_TRUE(pair.make());
        writeSourceSlot(1, wireStories, pair.nearEnd);
        QDir(snapshots).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(snapshots));
    }

    static QString journalFile()
    {
        cSettings settings;
        settings.ReadSettings(kProfile);
        return QFileInfo(settings.SourceIniFile(1)).path() + "/Settings-Journal";
    }
    static QString spoolFolder() { return QFileInfo(journalFile()).path() + "/Settings-Spool"; }
    static QString spoolFile() { return spoolFolder() + "/Items.log"; }

    // How often each story is filed, by its number.
    QMap<int, int> filedTimes() const
    {
        QMap<int, int> times;
        for (const int number : filedWireStories(database))
            ++times[number];
        return times;
    }

    qint64 count(const QString &text) const { return occurrences(programLog("ZephraWireDesk"), text); }

    // Started, its journal opened and its capture port tried; with the shim, the journal and the spool are
    // copied into snapshots at each of their syncs.
    void start(QProcess &program, bool withShim)
    {
        const qint64 before = count("S01-Opening Capture Port");
        QProcessEnvironment shim;
        if (withShim) {
            const QString library = QCoreApplication::applicationDirPath() + "/quensor_syncsnapshot.so";
            ASSERT_TRUE(QFileInfo::exists(library));
            const QString preloaded = qEnvironmentVariable("LD_PRELOAD");
            // Ahead of a library that makes the syncs no-ops, whose calls it then passes on to.
            shim.insert("LD_PRELOAD", library + (preloaded.isEmpty() ? QString() : ":" + preloaded));
            shim.insert("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0");
            shim.insert("QUENSOR_SYNC_SNAPSHOT_DIR", snapshots);
            shim.insert("QUENSOR_SYNC_SNAPSHOT_NAMES", "Settings-Journal:Items.log");
        }
        startBuiltProgram(program, {}, shim);
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return count("S01-Opening Capture Port") > before; }, 60000))
            << "the capture port was not opened";
    }

    // The files as a power cut after the kill may leave them.
    struct KilledFiles
    {
        FileState journalSynced, journalKilled, spoolSynced, spoolKilled;
    };

    KilledFiles filesAfterTheKill() const
    {
        const auto state = [](const QString &path) {
            return QFileInfo::exists(path) ? FileState(fileBytes(path)) : std::nullopt;
        };
        return {state(snapshots + "/Settings-Journal"), state(journalFile()), state(snapshots + "/Items.log"),
                state(spoolFile())};
    }

    // The journal's synced records under the head the kill left, when both are of one file.
    static FileState withLaterMark(const KilledFiles &files)
    {
        if (!files.journalSynced || !files.journalKilled || files.journalSynced->size() < kJournalHeadBytes
            || files.journalKilled->size() < kJournalHeadBytes
            || files.journalSynced->left(kJournalNameBytes) != files.journalKilled->left(kJournalNameBytes))
            return std::nullopt;
        return files.journalKilled->left(kJournalHeadBytes) + files.journalSynced->mid(kJournalHeadBytes);
    }

    // The program started on the files put back as the state says, left to cut what its journal holds
    // and to file its spool, and closed: every story filed once. The rows it filed are then taken out
    // again, so that the next state starts from the database as the kill left it.
    void startAgainOn(const PowerCutState &state, const KilledFiles &files, qint32 lastRowAtTheKill)
    {
        SCOPED_TRACE(state.name);
        const FileState journal = state.journal == JournalState::Synced ? files.journalSynced
                                  : state.journal == JournalState::Killed ? files.journalKilled
                                                                         : withLaterMark(files);
        if (state.journal == JournalState::SyncedWithLaterMark && !journal)
            return;   // a compaction between the two: no such state
        ASSERT_TRUE(journal) << "the journal was never synced";
        ASSERT_NO_FATAL_FAILURE(putBack(journalFile(), journal));
        ASSERT_NO_FATAL_FAILURE(putBack(spoolFile(), state.spool == SpoolState::Synced ? files.spoolSynced : files.spoolKilled));
        const qint64 replaysBefore = count("S01-The raw line journal holds ");
        const qint64 keptBefore = count("S01-Every story the raw line journal held at the start is kept");
        QProcess again;
        ASSERT_NO_FATAL_FAILURE(start(again, false));
        // The journal's rest is cut in order and the spool is filed in order: once both are through, and
        // the last story is in, a story filed twice would have been filed before.
        const bool done = waitFor([&] {
            return (count("S01-The raw line journal holds ") == replaysBefore
                    || count("S01-Every story the raw line journal held at the start is kept") > keptBefore)
                   && StorySpool(spoolFolder()).Count() == 0 && filedTimes().size() == kPowerCutStories;
        }, 120000);
        EXPECT_TRUE(testsupport::stopProgram(again));
        const QMap<int, int> filed = filedTimes();
        EXPECT_TRUE(done) << filed.size() << " of " << kPowerCutStories << " stories filed, "
                          << StorySpool(spoolFolder()).Count() << " still in the spool";
        EXPECT_EQ(filed.size(), kPowerCutStories);
        for (auto it = filed.cbegin(); it != filed.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << "story " << it.key();
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(database));
        ASSERT_TRUE(connection.execute("DELETE FROM [Stories] WHERE [Reference]>?", {lastRowAtTheKill}));
    }

    qint32 lastRow() const
    {
        platform::DbConnection connection;
        if (!connection.open(database))
            return 0;
        auto rows = connection.query("SELECT MAX([Reference]) FROM [Stories]");
        return rows && !rows->eof() ? rows->value(0).toInt() : 0;
    }

    // The stories written to the line and kept, the first filed ones filed and the rest spooled while the
    // database refuses them, the program killed then, and started again on every state a power cut could
    // have left.
    void killOnceKeptThenStartOnEveryState(int filed)
    {
        QProcess killed;
        ASSERT_NO_FATAL_FAILURE(start(killed, true));
        if (filed > 0) {
            ASSERT_TRUE(pair.write(powerCutStories(1, filed)));
            ASSERT_TRUE(waitFor([&] { return filedTimes().size() == filed; }, 120000)) << "the stories were not filed";
        }
        const bool refused = filed < kPowerCutStories;
        if (refused) {
            ASSERT_NO_FATAL_FAILURE(refuse(true));
            ASSERT_TRUE(pair.write(powerCutStories(filed + 1, kPowerCutStories)));
            // The spool holds the refused stories themselves: the filed ones' entries, which go only at their
            // commit's follow-up, may still be there when the line's next group is handed over.
            ASSERT_TRUE(waitFor([&] { return spooledStories() == kPowerCutStories - filed; }, 120000))
                << "the stories were not spooled";
        }
        killed.kill();
        ASSERT_TRUE(killed.waitForFinished(20000));
        const KilledFiles files = filesAfterTheKill();
        if (refused)
            ASSERT_NO_FATAL_FAILURE(refuse(false));
        const qint32 lastRowAtTheKill = lastRow();
        for (const PowerCutState &state : kPowerCutStates)
            ASSERT_NO_FATAL_FAILURE(startAgainOn(state, files, lastRowAtTheKill));
    }

    // How many of the spool's entries are stories the database refused (those after the filed ones).
    int spooledStories() const
    {
        const StorySpool spool(spoolFolder());
        const QMap<int, int> filed = filedTimes();
        static const QRegularExpression title("WIRE STORY (\\d+)");
        int refused = 0;
        for (const QString &name : spool.Waiting()) {
            const std::optional<StorySpool::Item> item = spool.Read(name);
            const QRegularExpressionMatch number = title.match(item ? item->value("CapturedText") : QString());
            if (!number.hasMatch() || filed.contains(number.captured(1).toInt()))
                return -1;
            ++refused;
        }
        return refused;
    }

    TerminalPair pair;
    const QString snapshots;
};

} // namespace

// The stories are filed and the journal's mark moved past them, which the journal syncs only later: a
// power cut that takes the mark back has them cut again, each found filed by its key.
TEST_P(WirePowerCutTest, StoriesFiledBeforeAPowerCutAreFiledOnceFromAnyStateItLeaves)
{
    if (database.isEmpty())
        return;
    killOnceKeptThenStartOnEveryState(kPowerCutStories);
}

// The database refuses: the stories wait in the spool, which is synced before the journal's mark passes
// them, so no state of the two loses one.
TEST_P(WirePowerCutTest, StoriesSpooledBeforeAPowerCutAreFiledOnceFromAnyStateItLeaves)
{
    if (database.isEmpty())
        return;
    killOnceKeptThenStartOnEveryState(0);
}

// The first half filed, the rest spooled behind them: the mark passes both.
TEST_P(WirePowerCutTest, StoriesPartlyFiledAndPartlySpooledBeforeAPowerCutAreFiledOnceFromAnyStateItLeaves)
{
    if (database.isEmpty())
        return;
    killOnceKeptThenStartOnEveryState(kPowerCutStories / 2);
}

INSTANTIATE_ON_ENGINES(WirePowerCutTest);
