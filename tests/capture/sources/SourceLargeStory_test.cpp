// A story file of 32 MB in one folder source while a second folder source goes on filing small stories:
// the large story's insert runs on a writer connection of its own, so the program's event loop and the
// other source go on meanwhile, and a close during that save loses nothing and files nothing twice. On
// PostgreSQL the large insert is held by a trigger until the test lets it go, so the other source's
// stories are seen filed while it waits, whatever this machine's speed; SQLite has one writer at a time,
// so there the other source's saves wait for the large one's commit, and the case gives the longest gap.
// A wire source's large story, from its spool or from the line, is filed the same way: its spool entry
// goes once the story is filed, and the stories behind it wait in the spool meanwhile.
#include <gtest/gtest.h>

#include "../StationEngineTest.h"
#include "HeadlessSources.h"
#include "LargeStoryPeers.h"
#include "tests/audio/AudioTestFiles.h"

#include "capture/frame/StorySpool.h"
#include "capture/frame/cSettings.h"
#include "capture/sources/cSourceRunner.h"
#include "capture/sources/wire/WireSpool.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/sql/DbConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <iostream>

using namespace capturetest;
using testsupport::Engine;

namespace {

void writeStoryFile(const QString &path, const QByteArray &text)
{
    // Written beside and moved in, so the folder check never meets half a file.
    QFile file(path + ".part");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
    file.close();
    ASSERT_TRUE(QFile::rename(path + ".part", path));
}

// The program started with its sources begun: its news database, or null when it did not start.
cNewsDB *startedNewsDatabase(HeadlessSources &program)
{
    return program.start() && program.beginSources() ? program.program().NewsDatabase() : nullptr;
}

class SourceLargeStoryTest : public StationEngineTest
{
protected:
    void SetUp() override
    {
        StationEngineTest::SetUp();
        if (database.isEmpty())
            return;
        writeProfileSources(2);
        writeFolderSlot(1, largeFolder);
        writeFolderSlot(2, smallFolder);
    }

    // A story folder source in slot, each story titled by its first line and its file removed once filed;
    // with audioExtensions, the audio files of those extensions in soundFolder are linked to its stories.
    void writeFolderSlot(int slot, const QString &folder, const QString &soundFolder = {},
                         const QString &audioExtensions = {}, int checkIntervalSeconds = 1)
    {
        writeSourceSlot(slot, [&](cSourceConfig &config) {
            storyFolderSource(folder)(config);
            config.TextConfiguration().StoryCheckInterval = checkIntervalSeconds;
            config.TextConfiguration().Title.Start = 1;
            config.TextConfiguration().Title.SetRawSuffix("{0D}{0A}");
            config.TextConfiguration().DeleteAfterImport = true;
            if (!audioExtensions.isEmpty()) {
                config.AutoAssignAudioToStories = true;
                config.TextConfiguration().StoryLinkedAudioExtensions = audioExtensions;
                config.AudioConfiguration().AudioPath = soundFolder;
            }
        });
    }

    void writeLargeStory() { writeStoryFile(largeFolder + "/large.txt", largeStoryText("LARGE STORY")); }

    void writeSmallStory(int number)
    {
        smallWritten = number;
        writeStoryFile(smallFolder + "/small" + QString::number(number) + ".txt",
                   "SMALL " + QByteArray::number(number) + "\r\nA small story from the other folder, filed at once.\r\n");
    }

    int storiesTitled(const QString &title) { return capturetest::storiesTitled(database, title); }

    // The program started with its sources polling often, news its news database; on PostgreSQL holder
    // holds a large story in its insert (or in what events names) until the case lets it go.
    void startHoldingLargeSaves(platform::DbConnection &holder, cNewsDB *&news,
                                const QString &events = QStringLiteral("INSERT"))
    {
        ASSERT_TRUE(capturetest::holdLargeInserts(holder, database, GetParam(), events));
        shortenPolling();
        news = startedNewsDatabase(program);
        ASSERT_TRUE(news);
    }

    const QString largeFolder = testsupport::homeDir() + "/large-folder";
    const QString smallFolder = testsupport::homeDir() + "/small-folder";
    int smallWritten = 0;   // the small stories written so far, numbered from 1
    HeadlessSources program;
};

// A wire source whose large story is filed from its spool, apart, while the folder source beside it
// files small story after story (each written once the one before is filed).
class SourceLargeWireStoryTest : public WireAndFolderStation<HeadlessSources>
{
protected:
    SourceLargeWireStoryTest()
        : WireAndFolderStation("largewire")
    {
    }

    void SetUp() override
    {
        WireAndFolderStation::SetUp();
        if (database.isEmpty())
            return;
        // The line's stories may be as long as a story file.
        platform::Registry::writeNumber(platform::Hive::Machine, kCaptureKey, QStringLiteral("WireStoryLimitBytes"),
                                        2 * kLargeBytes);
    }

    // The wire source's spool folder, beside its slot file.
    static QString wireSpoolFolder()
    {
        cSettings settings;
        settings.ReadSettings(kProfile);
        const QFileInfo slot(settings.SourceIniFile(1));
        return slot.path() + "/" + slot.completeBaseName() + "-Spool";
    }

    // A large wire story as an earlier run left it in the spool (the text between its markers).
    static void spoolLargeStory()
    {
        StorySpool spool(wireSpoolFolder());
        ASSERT_FALSE(spool.Append({{"CapturedText", QString::fromLatin1(largeStoryText("LARGE WIRE STORY"))}}).isEmpty());
    }

    // The program started with a large story in the wire source's spool, whose save apart holder holds
    // on PostgreSQL; news is its news database.
    void startWithASpooledLargeStory(platform::DbConnection &holder, cNewsDB *&news)
    {
        ASSERT_TRUE(holdLargeInserts(holder, database, GetParam()));
        ASSERT_NO_FATAL_FAILURE(spoolLargeStory());
        news = startedNewsDatabase(program);
        ASSERT_TRUE(news && program.source(1));
    }

    // Small stories into the folder source, the next once the one before is filed, until the large one is.
    void chainSmallStories(cNewsDB &news)
    {
        QObject::connect(&news, &cNewsDB::StorySaved, [this, &news](qint32, cNewsStory *story, bool) {
            if (story && story->Title() == "LARGE WIRE STORY")
                largeFiled = true;
            if (!story || !story->Title().startsWith("SMALL "))
                return;
            if (news.SavingApart())
                ++smallFiledWhileSaving;
            if (++smallFiled == smallWritten && !largeFiled)
                writeSmallStory();
        });
        writeSmallStory();
    }

    void writeSmallStory()
    {
        ++smallWritten;
        writeStoryFile(folder + "/small" + QString::number(smallWritten) + ".txt",
                       "SMALL " + QByteArray::number(smallWritten) + "\r\nA small story from the folder, filed at once.\r\n");
    }

    // On PostgreSQL the large story is held in its insert until the folder source has filed a few.
    void letLargeStoryGoAfterSmallOnes(platform::DbConnection &holder)
    {
        if (GetParam() != Engine::PostgreSQL)
            return;
        ASSERT_TRUE(waitFor([&] { return smallFiledWhileSaving >= 3; }, 60000)) << smallFiled << " small stories filed";
        EXPECT_FALSE(largeFiled);
        letLargeInsertsGo(holder);
    }

    void expectSmallStoriesOnce()
    {
        ASSERT_TRUE(waitFor([&] { return smallFiled >= smallWritten; }, 60000));
        for (int number = 1; number <= smallWritten; ++number)
            EXPECT_EQ(storiesTitled(database, "SMALL " + QString::number(number)), 1) << number;
    }

    void closeDuringASpooledLargeSave(bool whilePrepared);

    int smallWritten = 0;
    int smallFiled = 0;
    int smallFiledWhileSaving = 0;
    bool largeFiled = false;
};

} // namespace

TEST_P(SourceLargeStoryTest, AnotherSourceGoesOnFilingWhileALargeStoryIsSaved)
{
    if (database.isEmpty())
        return;
    platform::DbConnection holder;
    cNewsDB *news = nullptr;
    ASSERT_NO_FATAL_FAILURE(startHoldingLargeSaves(holder, news));

    // Each small story comes once the one before is filed, so their gaps are the other source's waits.
    int smallFiled = 0;
    int smallFiledWhileSaving = 0;
    bool largeFiled = false;
    QElapsedTimer sinceSmall;
    qint64 longestSmallGapMs = 0;
    QObject::connect(news, &cNewsDB::StorySaved, [&](qint32, cNewsStory *story, bool) {
        if (story && story->Title() == "LARGE STORY") {
            largeFiled = true;
            return;
        }
        if (!story || !story->Title().startsWith("SMALL "))
            return;
        if (news->SavingApart()) {
            ++smallFiledWhileSaving;
            if (sinceSmall.isValid())
                longestSmallGapMs = std::max(longestSmallGapMs, sinceSmall.elapsed());
        }
        sinceSmall.start();
        ++smallFiled;
        if (!largeFiled)
            writeSmallStory(smallFiled + 1);
    });
    QElapsedTimer saving;
    writeLargeStory();
    // The event loop's turns while the large story is read, saved and followed up.
    TurnsWhileSavingApart turns(*news);
    ASSERT_TRUE(waitFor([&] { return news->SavingApart(); }, 60000));
    saving.start();
    writeSmallStory(1);
    if (GetParam() == Engine::PostgreSQL) {
        // Held in its insert: the other source files story after story meanwhile.
        ASSERT_TRUE(waitFor([&] { return smallFiledWhileSaving >= 3; }, 60000)) << smallFiled << " small stories filed";
        EXPECT_FALSE(largeFiled);
        letLargeInsertsGo(holder);
    }
    ASSERT_TRUE(waitFor([&] { return largeFiled; }, 120000));
    const qint64 savingMs = saving.elapsed();
    std::cout << "large save " << savingMs << " ms; the event loop's longest wait meanwhile " << turns.longestMs()
              << " ms over " << turns.turns() << " turns (" << turns.longestAnyMs() << " ms from the file on); "
              << smallFiledWhileSaving << " small stories filed meanwhile, the longest gap between them " << longestSmallGapMs << " ms\n";
    EXPECT_GE(turns.turns(), 3) << "the event loop did not turn while the large story was saved";
    EXPECT_EQ(storiesTitled("LARGE STORY"), 1);
    EXPECT_FALSE(QFile::exists(largeFolder + "/large.txt")) << "the large story's file is removed once it is filed";

    // The small stories all come through, each once.
    ASSERT_TRUE(waitFor([&] { return smallFiled >= smallWritten; }, 60000));
    for (int number = 1; number <= smallWritten; ++number)
        EXPECT_EQ(storiesTitled("SMALL " + QString::number(number)), 1) << number;
    turns.stop();
    ASSERT_TRUE(program.stop());
}

TEST_P(SourceLargeStoryTest, AStoryRefusedAsBusyIsFiledAsSoonAsTheLargeSaveEnds)
{
    if (database.isEmpty())
        return;
    if (GetParam() != Engine::SQLite)
        GTEST_SKIP() << "only SQLite's one writer refuses stories as busy during a large save";
    // The small folder is checked once at the start and then only when the case asks, or when the news
    // database says it takes stories again: its next check of its own is an hour away.
    writeFolderSlot(2, smallFolder, {}, {}, 3600);
    shortenPolling(200, 50);
    cNewsDB *news = startedNewsDatabase(program);
    ASSERT_TRUE(news && program.source(2));
    SourcePolling &smallChecks = program.source(2)->Polling();
    ASSERT_TRUE(waitFor([&] { return smallChecks.LastStoryCheck() > 0; }, 60000));
    const FiledOrder filedOrder(*news);
    const auto smallTitle = [](int number) { return "SMALL " + QString::number(number); };
    const auto checkOver = [&] {
        return smallChecks.StoryTimer().property("Tag").toString() != "1" && !program.source(2)->Folders().Pending();
    };

    // Small stories while a large one is saved, each in a check the case starts, until one is refused.
    ASSERT_TRUE(refuseASmallStoryAsBusy(
        *news, filedOrder,
        [&](const QString &title) {
            writeStoryFile(largeFolder + "/large" + title.section(' ', -1) + ".txt", largeStoryText(title.toLatin1()));
            return !HasFatalFailure();
        },
        [&] {
            writeSmallStory(smallWritten + 1);
            if (!checkOver())
                return SmallStory::Lost;
            smallChecks.ForgetLastChecks();
            smallChecks.tmrCheckStoryIndex_Timer();
            if (!waitFor(checkOver, 60000))
                return SmallStory::Lost;
            return filedOrder.contains(smallTitle(smallWritten)) ? SmallStory::Filed : SmallStory::Refused;
        }))
        << "no small story came while a large one held the write lock";
    const int refused = smallWritten;

    // Filed with no check of its own due: the large save's end asked for it.
    ASSERT_TRUE(waitFor([&] { return filedOrder.contains(smallTitle(refused)); }, 60000)) << filedOrder.text().toStdString();
    EXPECT_TRUE(debugLog().contains("what it refused as busy is tried again"));
    const QString lastLarge = filedOrder.last("LARGE STORY");
    EXPECT_GT(filedOrder.indexOf(smallTitle(refused)), filedOrder.indexOf(lastLarge));
    std::cout << "the story refused as busy filed " << filedOrder.msBetween(lastLarge, smallTitle(refused))
              << " ms after the large one\n";
    for (int number = 1; number <= smallWritten; ++number)
        EXPECT_EQ(storiesTitled(smallTitle(number)), 1) << number;
    EXPECT_FALSE(QFile::exists(smallFolder + "/small" + QString::number(refused) + ".txt"));
    ASSERT_TRUE(program.stop());
}

TEST_P(SourceLargeStoryTest, ALargeStorysLinkedAudioIsSavedApartWithTheRowsOfASmallOne)
{
    if (database.isEmpty())
        return;
    const QString sound = testsupport::makeScratchFolder("large-sound");
    writeFolderSlot(1, largeFolder, sound, "wav,mp3");
    ASSERT_TRUE(audiotest::writeTone(sound + "/large.wav", 44100, 2, {{1.0, 30}}));
    ASSERT_TRUE(audiotest::encodeFile(sound + "/large.mp3", "mp3", "libmp3lame", 44100, 1,
                                      audiotest::makeSignal(44100, 1, {{1.0, 30}})));
    shortenPolling();
    cNewsDB *news = startedNewsDatabase(program);
    ASSERT_TRUE(news);
    // Each save of the large story, and whether it was made apart (its save is still under way as it is
    // told, which a save on this thread never is).
    QList<bool> savesApart;
    qint32 reference = 0;
    QObject::connect(news, &cNewsDB::StorySaved, [&](qint32 saved, cNewsStory *story, bool) {
        if (story && story->Title() == "LARGE STORY") {
            reference = saved;
            savesApart << news->SavingApart();
        }
    });
    writeLargeStory();
    // The insert, then one update for each audio file linked.
    ASSERT_TRUE(waitFor([&] { return savesApart.size() >= 3 && !news->SavingApart(); }, 120000)) << savesApart.size();
    EXPECT_EQ(savesApart, (QList<bool>{true, true, true}));
    platform::DbConnection connection;
    ASSERT_TRUE(connection.open(database));
    auto links = connection.query("SELECT COUNT(*) FROM [StoriesAudio] WHERE [StoryReference]=?", {reference});
    ASSERT_TRUE(links && !links->eof());
    EXPECT_EQ(links->value(0).toInt(), 2);
    auto saves = connection.query("SELECT COUNT(*) FROM [EditHistory] WHERE [ItemReference]=? AND [Notes]='Story Saved'",
                                  {reference});
    ASSERT_TRUE(saves && !saves->eof());
    EXPECT_EQ(saves->value(0).toInt(), 3) << "a save for the story and one for each audio file, as for a small story";
    EXPECT_EQ(storiesTitled("LARGE STORY"), 1);
    ASSERT_TRUE(program.stop());
}

TEST_P(SourceLargeStoryTest, ACloseDuringALargeStorysAudioUpdateKeepsTheLink)
{
    if (database.isEmpty())
        return;
    const QString sound = testsupport::makeScratchFolder("large-sound");
    writeFolderSlot(1, largeFolder, sound, "wav");
    ASSERT_TRUE(audiotest::writeTone(sound + "/large.wav", 44100, 2, {{1.0, 30}}));
    // On PostgreSQL the update that links the audio is held until the program has closed.
    platform::DbConnection holder;
    cNewsDB *news = nullptr;
    ASSERT_NO_FATAL_FAILURE(startHoldingLargeSaves(holder, news, "UPDATE"));
    qint32 reference = 0;
    QObject::connect(news, &cNewsDB::StorySaved, [&](qint32 saved, cNewsStory *story, bool) {
        if (story && story->Title() == "LARGE STORY")
            reference = saved;
    });
    const auto links = [&] {
        platform::DbConnection connection;
        if (!connection.open(database))
            return -1;
        auto rows = connection.query("SELECT COUNT(*) FROM [StoriesAudio] WHERE [StoryReference]=?", {reference});
        return rows && !rows->eof() ? rows->value(0).toInt() : -1;
    };
    writeLargeStory();
    // The close comes during the update (held there on PostgreSQL; on SQLite it may be over already).
    ASSERT_TRUE(waitFor([&] { return reference > 0 && (news->SavingApart() || links() == 1); }, 120000));
    ASSERT_TRUE(program.stop());
    letLargeInsertsGo(holder);
    // The update goes on to its end after the close: the cart imported stays linked to its story.
    EXPECT_TRUE(waitFor([&] { return links() == 1; }, 120000)) << links();
    EXPECT_EQ(storiesTitled("LARGE STORY"), 1);
}

TEST_P(SourceLargeStoryTest, ACloseDuringALargeSaveLosesNothing)
{
    if (database.isEmpty())
        return;
    platform::DbConnection holder;
    cNewsDB *news = nullptr;
    ASSERT_NO_FATAL_FAILURE(startHoldingLargeSaves(holder, news));
    writeLargeStory();
    ASSERT_TRUE(waitFor([&] { return news->SavingApart(); }, 60000));
    // The close comes while the large story is on its writer (held there on PostgreSQL).
    ASSERT_TRUE(program.stop());
    ASSERT_NO_FATAL_FAILURE(letGoAndExpectFiledAtMostOnce(holder, database, "LARGE STORY"));

    // The next start files it, or finds it filed and removes its file.
    ASSERT_TRUE(program.start() && program.beginSources());
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(largeFolder + "/large.txt"); }, 120000))
        << "the large story's file is still waiting";
    EXPECT_EQ(storiesTitled("LARGE STORY"), 1);
    ASSERT_TRUE(program.stop());
}

// A close while the large story's text is still being prepared, before its save: its file stays in the
// folder, and the next start files it once.
TEST_P(SourceLargeStoryTest, ACloseWhileALargeStorysTextIsPreparedLeavesItsFile)
{
    if (database.isEmpty())
        return;
    shortenPolling();
    ASSERT_TRUE(startedNewsDatabase(program));
    writeLargeStory();
    ASSERT_TRUE(waitFor([&] { return program.source(1) && program.source(1)->PreparingLargeStory(); }, 60000));
    ASSERT_TRUE(program.stop());
    EXPECT_EQ(storiesTitled("LARGE STORY"), 0);
    EXPECT_TRUE(QFile::exists(largeFolder + "/large.txt"));

    ASSERT_TRUE(program.start() && program.beginSources());
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(largeFolder + "/large.txt"); }, 120000))
        << "the large story's file is still waiting";
    EXPECT_EQ(storiesTitled("LARGE STORY"), 1);
    ASSERT_TRUE(program.stop());
}

TEST_P(SourceLargeWireStoryTest, ASpooledLargeStoryIsFiledApartAndTakenFromTheSpoolOnceFiled)
{
    if (database.isEmpty())
        return;
    platform::DbConnection holder;
    cNewsDB *news = nullptr;
    ASSERT_NO_FATAL_FAILURE(startWithASpooledLargeStory(holder, news));
    TurnsWhileSavingApart turns(*news);
    QElapsedTimer saving;
    program.source(1)->Spool().FileSpooledStories();
    ASSERT_TRUE(waitFor([&] { return news->SavingApart(); }, 60000));
    saving.start();
    chainSmallStories(*news);
    ASSERT_NO_FATAL_FAILURE(letLargeStoryGoAfterSmallOnes(holder));
    ASSERT_TRUE(waitFor([&] { return largeFiled; }, 120000));
    std::cout << "spooled large wire story saved apart in " << saving.elapsed() << " ms; the event loop's longest wait "
              << turns.longestMs() << " ms over " << turns.turns() << " turns (" << turns.longestAnyMs()
              << " ms from the drain's start on); " << smallFiledWhileSaving << " small stories filed meanwhile\n";
    EXPECT_GE(turns.turns(), 1) << "the event loop did not turn while the large story was saved";
    // Taken from the spool once its commit is in, and then only.
    ASSERT_TRUE(waitFor([&] { return StorySpool(wireSpoolFolder()).Count() == 0; }, 60000));
    EXPECT_EQ(storiesTitled(database, "LARGE WIRE STORY"), 1);
    ASSERT_NO_FATAL_FAILURE(expectSmallStoriesOnce());
    ASSERT_TRUE(program.stop());
}

TEST_P(SourceLargeWireStoryTest, ALargeStoryFromTheLineGoesApartAndTheNextWaitsBehindIt)
{
    if (database.isEmpty())
        return;
    platform::DbConnection holder;
    ASSERT_TRUE(holdLargeInserts(holder, database, GetParam()));
    cNewsDB *news = startedNewsDatabase(program);
    ASSERT_TRUE(news);
    // Just past the size saved apart, so the line and the split take little of the case.
    const QByteArray large = largeStoryText("LARGE WIRE STORY").left(3 * 1024 * 1024);
    ASSERT_TRUE(pair.write("ZCZC" + large + "\r\nNNNN\r\n" + wireStory(1)));
    ASSERT_TRUE(waitFor([&] { return news->SavingApart(); }, 60000));
    chainSmallStories(*news);
    ASSERT_NO_FATAL_FAILURE(letLargeStoryGoAfterSmallOnes(holder));
    ASSERT_TRUE(waitFor([&] { return largeFiled; }, 120000));
    ASSERT_TRUE(waitFor([&] { return filedWireStories(database) == QList<int>{1}; }, 60000));
    EXPECT_EQ(storiesTitled(database, "LARGE WIRE STORY"), 1);
    // The story that came after it on the line was filed after it.
    platform::DbConnection connection;
    ASSERT_TRUE(connection.open(database));
    auto rows = connection.query("SELECT [Title] FROM [Stories] WHERE [Title] LIKE '%WIRE STORY%' ORDER BY [Reference]");
    QStringList titles;
    for (; rows && !rows->eof(); rows->moveNext())
        titles << rows->value(0).toString();
    EXPECT_EQ(titles, (QStringList{"LARGE WIRE STORY", "WIRE STORY 1"}));
    ASSERT_TRUE(waitFor([&] { return StorySpool(wireSpoolFolder()).Count() == 0; }, 60000));
    ASSERT_NO_FATAL_FAILURE(expectSmallStoriesOnce());
    ASSERT_TRUE(program.stop());
}

// A close while the large story's text is prepared (before its save) or during its save.
TEST_P(SourceLargeWireStoryTest, ACloseDuringASpooledLargeSaveLosesNothing)
{
    if (database.isEmpty())
        return;
    for (const bool whilePrepared : {true, false}) {
        SCOPED_TRACE(whilePrepared ? "while its text is prepared" : "during its save");
        ASSERT_NO_FATAL_FAILURE(closeDuringASpooledLargeSave(whilePrepared));
    }
}

void SourceLargeWireStoryTest::closeDuringASpooledLargeSave(bool whilePrepared)
{
    platform::DbConnection holder;
    cNewsDB *news = nullptr;
    ASSERT_NO_FATAL_FAILURE(startWithASpooledLargeStory(holder, news));
    program.source(1)->Spool().FileSpooledStories();
    ASSERT_TRUE(waitFor([&] { return whilePrepared ? program.source(1)->PreparingLargeStory() : news->SavingApart(); },
                        60000));
    ASSERT_TRUE(program.stop());
    ASSERT_NO_FATAL_FAILURE(letGoAndExpectFiledAtMostOnce(holder, database, "LARGE WIRE STORY"));
    EXPECT_EQ(StorySpool(wireSpoolFolder()).Count(), 1) << "the entry goes only once its story is filed";

    // The next start files it, or finds it filed, and empties the spool.
    ASSERT_TRUE(program.start() && program.beginSources());
    ASSERT_TRUE(program.source(1));
    program.source(1)->Spool().FileSpooledStories();
    ASSERT_TRUE(waitFor([&] { return StorySpool(wireSpoolFolder()).Count() == 0; }, 120000));
    EXPECT_EQ(storiesTitled(database, "LARGE WIRE STORY"), 1);
    ASSERT_TRUE(program.stop());
    // As it was for the next moment.
    if (GetParam() == Engine::PostgreSQL)
        ASSERT_TRUE(holder.executeNative("DROP TRIGGER hold_large ON stories"));
    platform::DbConnection connection;
    ASSERT_TRUE(connection.open(database));
    ASSERT_TRUE(connection.execute("DELETE FROM [Stories] WHERE [Title]=?", {"LARGE WIRE STORY"}));
}

TEST_P(SourceLargeWireStoryTest, AWireStoryRefusedAsBusyIsFiledFromTheSpoolAsSoonAsTheLargeSaveEnds)
{
    if (database.isEmpty())
        return;
    if (GetParam() != Engine::SQLite)
        GTEST_SKIP() << "only SQLite's one writer refuses stories as busy during a large save";
    // The spool's own retries are a minute apart: a story filed sooner was asked for by the large save's end.
    shortenSpoolRetry(60000);
    shortenPolling();
    cNewsDB *news = startedNewsDatabase(program);
    ASSERT_TRUE(news && program.source(1));
    WireSpool &spool = program.source(1)->Spool();
    const FiledOrder filedOrder(*news);

    // Wire stories while the folder's large story is saved, until one is refused and waits in the spool.
    int sent = 0;
    ASSERT_TRUE(refuseASmallStoryAsBusy(
        *news, filedOrder,
        [&](const QString &title) {
            writeStoryFile(folder + "/large" + title.section(' ', -1) + ".txt", largeStoryText(title.toLatin1()));
            return !HasFatalFailure();
        },
        [&] {
            const QString title = "WIRE STORY " + QString::number(++sent);
            if (!pair.write(wireStory(sent))
                || !waitFor([&] { return filedOrder.contains(title) || spool.SpooledStoryCount() > 0; }, 60000))
                return SmallStory::Lost;
            return filedOrder.contains(title) ? SmallStory::Filed : SmallStory::Refused;
        }))
        << "no wire story came while a large one held the write lock";
    const int refused = sent;
    QTimer *retry = spool.findChild<QTimer *>();
    ASSERT_TRUE(retry);
    int retries = 0;
    QObject::connect(retry, &QTimer::timeout, [&] { ++retries; });

    const QString title = "WIRE STORY " + QString::number(refused);
    ASSERT_TRUE(waitFor([&] { return filedOrder.contains(title) && spool.SpooledStoryCount() == 0; }, 50000))
        << filedOrder.text().toStdString();
    EXPECT_EQ(retries, 0) << "filed by the spool's retry, not at the large save's end";
    const QString lastLarge = filedOrder.last("LARGE STORY");
    EXPECT_GT(filedOrder.indexOf(title), filedOrder.indexOf(lastLarge));
    std::cout << "the wire story refused as busy filed " << filedOrder.msBetween(lastLarge, title)
              << " ms after the large one\n";
    QList<int> once;
    for (int number = 1; number <= sent; ++number)
        once << number;
    EXPECT_EQ(filedWireStories(database), once);
    ASSERT_TRUE(program.stop());
}

INSTANTIATE_ON_ENGINES(SourceLargeStoryTest);
INSTANTIATE_ON_ENGINES(SourceLargeWireStoryTest);
