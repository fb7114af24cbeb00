// A story file of 32 MB in one folder source of the capture program, run without any window, while a
// second folder source goes on filing small stories: the large story's insert runs on a writer connection
// of its own, so the program's event loop and the other source go on meanwhile, and a close during that
// save loses nothing and files nothing twice. On PostgreSQL the large insert is held by a trigger until
// the test lets it go, so the other source's stories are seen filed while it waits, whatever this
// machine's speed; SQLite has one writer at a time, so there the other source's saves wait for the large
// one's commit, and the case gives the longest gap.
#include <gtest/gtest.h>

#include "../StationEngineTest.h"
#include "HeadlessSources.h"

#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/sql/DbConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <iostream>

using namespace capturetest;
using testsupport::Engine;

namespace {

constexpr qsizetype kLargeBytes = 32 * 1024 * 1024;
constexpr int kHeldAdvisoryLock = 6767;

class SourceLargeStoryTest : public StationEngineTest
{
protected:
    void SetUp() override
    {
        StationEngineTest::SetUp();
        if (database.isEmpty())
            return;
        writeProfileSources(2);
        for (int slot = 1; slot <= 2; ++slot)
            writeSourceSlot(slot, [this, slot](cSourceConfig &config) {
                storyFolderSource(slot == 1 ? largeFolder : smallFolder)(config);
                config.TextConfiguration().Title.Start = 1;
                config.TextConfiguration().Title.SetRawSuffix("{0D}{0A}");
                config.TextConfiguration().DeleteAfterImport = true;
            });
    }

    // A story of about kLargeBytes: its title line, then paragraphs of plain words.
    void writeLargeStory()
    {
        QByteArray text = "LARGE STORY\r\n";
        const QByteArray paragraph = QByteArray("The council met again today and talked at length. ").repeated(20) + "\r\n";
        text.reserve(kLargeBytes + paragraph.size() + text.size());
        while (text.size() < kLargeBytes)
            text += paragraph;
        writeStory(largeFolder + "/large.txt", text);
    }

    static void writeStory(const QString &path, const QByteArray &text)
    {
        // Written beside and moved in, so the folder check never meets half a file.
        QFile file(path + ".part");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
        file.close();
        ASSERT_TRUE(QFile::rename(path + ".part", path));
    }

    void writeSmallStory(int number)
    {
        smallWritten = number;
        writeStory(smallFolder + "/small" + QString::number(number) + ".txt",
                   "SMALL " + QByteArray::number(number) + "\r\nA small story from the other folder, filed at once.\r\n");
    }

    // The stories of a title in the news database, through a connection of the test's own.
    int storiesTitled(const QString &title)
    {
        platform::DbConnection connection;
        if (!connection.open(database))
            return -1;
        auto rows = connection.query("SELECT COUNT(*) FROM [Stories] WHERE [Title]=?", {title});
        return rows && !rows->eof() ? rows->value(0).toInt() : -1;
    }

    // On PostgreSQL, a story with a large body waits in its insert while the test's connection holds an
    // advisory lock: the test decides when the large save may end.
    bool holdLargeInserts(platform::DbConnection &holder)
    {
        if (GetParam() != Engine::PostgreSQL)
            return true;
        return holder.open(database)
               && holder
                      .executeNative("CREATE OR REPLACE FUNCTION hold_large() RETURNS trigger AS $$ BEGIN "
                                     "IF length(NEW.body::text) > 1000000 THEN PERFORM pg_advisory_lock("
                                     + QString::number(kHeldAdvisoryLock) + "); PERFORM pg_advisory_unlock("
                                     + QString::number(kHeldAdvisoryLock) + "); END IF; RETURN NEW; END $$ "
                                                                            "LANGUAGE plpgsql")
                      .has_value()
               && holder
                      .executeNative("CREATE TRIGGER hold_large BEFORE INSERT ON stories FOR EACH ROW "
                                     "EXECUTE FUNCTION hold_large()")
                      .has_value()
               && holder.executeNative("SELECT pg_advisory_lock(" + QString::number(kHeldAdvisoryLock) + ")")
                      .has_value();
    }
    // The program started with its sources polling often, the large inserts held by holder.
    void startHoldingLargeInserts(platform::DbConnection &holder)
    {
        ASSERT_TRUE(holdLargeInserts(holder));
        shortenPolling();
        ASSERT_TRUE(program.start() && program.beginSources());
        news = program.program().NewsDatabase();
        ASSERT_TRUE(news);
    }
    static void letLargeInsertsGo(platform::DbConnection &holder)
    {
        if (holder.isOpen())
            holder.executeNative("SELECT pg_advisory_unlock(" + QString::number(kHeldAdvisoryLock) + ")");
    }

    const QString largeFolder = testsupport::homeDir() + "/large-folder";
    const QString smallFolder = testsupport::homeDir() + "/small-folder";
    int smallWritten = 0;   // the small stories written so far, numbered from 1
    HeadlessSources program;
    cNewsDB *news = nullptr;   // the program's, once started
};

} // namespace

TEST_P(SourceLargeStoryTest, AnotherSourceGoesOnFilingWhileALargeStoryIsSaved)
{
    if (database.isEmpty())
        return;
    platform::DbConnection holder;
    ASSERT_NO_FATAL_FAILURE(startHoldingLargeInserts(holder));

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
    // The event loop's turns while the large story is being saved.
    int turnsWhileSaving = 0;
    QElapsedTimer sinceTurn;
    qint64 longestTurnGapMs = 0;
    QTimer turns;
    turns.setInterval(10);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        if (!news->SavingApart()) {
            sinceTurn.invalidate();
            return;
        }
        if (sinceTurn.isValid())
            longestTurnGapMs = std::max(longestTurnGapMs, sinceTurn.elapsed());
        sinceTurn.start();
        ++turnsWhileSaving;
    });
    turns.start();

    QElapsedTimer saving;
    writeLargeStory();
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
    std::cout << "large save " << savingMs << " ms; the event loop's longest wait meanwhile " << longestTurnGapMs
              << " ms over " << turnsWhileSaving << " turns; " << smallFiledWhileSaving
              << " small stories filed meanwhile, the longest gap between them " << longestSmallGapMs << " ms\n";
    EXPECT_GE(turnsWhileSaving, 3) << "the event loop did not turn while the large story was saved";
    EXPECT_EQ(storiesTitled("LARGE STORY"), 1);
    EXPECT_FALSE(QFile::exists(largeFolder + "/large.txt")) << "the large story's file is removed once it is filed";

    // The small stories all come through, each once.
    ASSERT_TRUE(waitFor([&] { return smallFiled >= smallWritten; }, 60000));
    for (int number = 1; number <= smallWritten; ++number)
        EXPECT_EQ(storiesTitled("SMALL " + QString::number(number)), 1) << number;
    turns.stop();
    ASSERT_TRUE(program.stop());
}

TEST_P(SourceLargeStoryTest, ACloseDuringALargeSaveLosesNothing)
{
    if (database.isEmpty())
        return;
    platform::DbConnection holder;
    ASSERT_NO_FATAL_FAILURE(startHoldingLargeInserts(holder));
    writeLargeStory();
    ASSERT_TRUE(waitFor([&] { return news->SavingApart(); }, 60000));
    // The close comes while the large story is on its writer (held there on PostgreSQL).
    ASSERT_TRUE(program.stop());
    letLargeInsertsGo(holder);
    const int storedAtClose = storiesTitled("LARGE STORY");
    ASSERT_GE(storedAtClose, 0);
    EXPECT_LE(storedAtClose, 1);

    // The next start files it, or finds it filed and removes its file.
    ASSERT_TRUE(program.start() && program.beginSources());
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(largeFolder + "/large.txt"); }, 120000))
        << "the large story's file is still waiting";
    EXPECT_EQ(storiesTitled("LARGE STORY"), 1);
    ASSERT_TRUE(program.stop());
}

INSTANTIATE_ON_ENGINES(SourceLargeStoryTest);
