// The import of captured audio into a source's carts: the cart choice, the erasing ahead of the new cart,
// real imports of generated files, the links to stories, and files that are still being written.
#include "capture/config/cSourceConfig.h"
#include "capture/sources/SourceAudioImport.h"

#include "audio/CartAudioConverter.h"
#include "common/TimeFunctions.h"
#include "newsdb/cNewsDB.h"
#include "platform/ini/IniFile.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "ScriptedPrompter.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbRowWriter.h"
#include "tests/audio/AudioTestFiles.h"
#include "tests/newsdb/NewsDbPlayoutFixture.h"   // texts in failure messages as text
#include "tests/newsdb/NewsDbTestSupport.h"
#include "tests/newsdb/NewsTemplates.h"

#include "../PlayoutCarts.h"
#include "ScratchDatabase.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTimer>
#include <QUuid>

#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <unistd.h>

using testsupport::Engine;

namespace {

// Ten carts, 9001 to 9010, are the source's range unless a test widens it.
constexpr qint32 kFirstCart = 9001;
constexpr qint32 kLastCart = 9010;
const std::vector<qint32> kAllCarts{9001, 9002, 9003, 9004, 9005, 9006, 9007, 9008, 9009, 9010};

// A macro and not a function, because the scratch databases have to live in the test's own scope
// until it ends, and a failed open() must return from the test itself.
#define OPEN_SOURCE_DATABASES()                                                                             \
    QUENSOR_SCRATCH_DB(newsDb, GetParam(), newsdbtest::newsTemplate());                                     \
    QUENSOR_SCRATCH_DB(playoutDb, GetParam(), newsdbtest::playoutTemplate());                               \
    ASSERT_NO_FATAL_FAILURE(open(newsDb, playoutDb))

// Each test runs once per database engine. The fixture owns what an import reads and changes: the
// two databases, the slot file, the source's settings and the last recorded cart. importer() makes
// imports that work on this shared state, so a later one goes on where an earlier one stopped.
class SourceAudioImportTest : public ::testing::TestWithParam<Engine>
{
protected:
    // The prompts are shared by the whole test program, so those of an earlier test are cleared
    // first. Category 7 is what imported items are later expected to carry.
    void SetUp() override
    {
        testsupport::prompts().clear();
        location = testsupport::makeScratchFolder("news");
        folder = testsupport::makeScratchFolder("incoming");
        slotFile = folder + "/Source01.ini";
        config.DefaultAudioCategory = 7;
        config.AutoAssignAudioToStories = true;
    }

    // The playout database is connected first, as the news database is given it before it opens.
    // The answerer stands ready while OpenNewsDatabase() runs, and the prompts are cleared
    // afterwards so that only those of the test itself remain.
    void open(const testsupport::ScratchDatabase &db, const testsupport::ScratchDatabase &playout)
    {
        ASSERT_TRUE(general.ConnectWithText(playout.connectText())) << general.LastError().toStdString();
        news.SetZephraDatabase(&general);
        newsdbtest::InputBoxAnswerer answerer(QStringLiteral("Test Radio"));
        ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), natCapture), 0);
        testsupport::prompts().clear();
    }

    PlaySysAudio &audio() { return *general.GetPlaySysAudio(); }

    // The import keeps pointers into the fixture, so it must not outlive the test. By default no
    // carts are cleared ahead, which lets a test see the choice of the cart alone.
    SourceAudioImport importer(qint32 clearCount = 0, qint32 lastCart = kLastCart)
    {
        SourceAudioImport::Source source;
        source.audioStartCart = kFirstCart;
        source.audioEndCart = lastCart;
        source.AudioClearCartCount = clearCount;
        // Passed as a pointer: a test can move the write position between two calls of the same
        // import, and reads here what the import made of it.
        source.LastRecordedCart = &lastRecordedCart;
        source.INIFile = slotFile;
        source.clsSourceConfig = &config;
        source.SetAudioStatus = [this](const QString &text) { statusTexts << text; };
        return SourceAudioImport(std::move(source), &audio(), &news);
    }

    // A cart holding an item without audio, of the given length (negative: one to be left alone).
    void occupy(qint32 cart, float length = 1) { capturetest::occupyCart(audio(), cart, length); }

    // Empties the range, then fills the full carts and the protected ones.
    void fillRange(const std::vector<qint32> &full, const std::vector<qint32> &protectedCarts)
    {
        // Everything is erased first so that a table row doesn't inherit the carts of the row
        // before. Only the standard range is covered, not a widened one.
        for (qint32 cart = kFirstCart; cart <= kLastCart; ++cart)
            audio().EraseCart(cart, PlaySysAudio::aoSilent | PlaySysAudio::aoNoNotify);
        for (qint32 cart : full)
            ASSERT_NO_FATAL_FAILURE(occupy(cart));
        // A negative length marks an item that the import must leave alone.
        for (qint32 cart : protectedCarts)
            ASSERT_NO_FATAL_FAILURE(occupy(cart, -1));
    }

    // Carts that hold an item, whether or not there is audio behind it. A test with a wider range
    // must pass its own last cart, or the carts above 9010 go unseen.
    std::set<qint32> occupiedCarts(qint32 lastCart = kLastCart)
    {
        std::set<qint32> carts;
        for (qint32 cart = kFirstCart; cart <= lastCart; ++cart)
            if (audio().GetMediaItem(QString::number(cart)))
                carts.insert(cart);
        return carts;
    }

    // Writes the row straight into the table and returns its Reference, or 0 after a failed
    // insert, which also fails the test. The original audio file is the name by which an import
    // later finds the story.
    qint32 addStory(const QString &title, const QString &originalAudioFile)
    {
        platform::DbRowWriter writer(*news.ADOConnection(), QStringLiteral("Stories"));
        writer.setValue(QStringLiteral("GUID"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        writer.setValue(QStringLiteral("Title"), title);
        writer.setValue(QStringLiteral("Category"), 100);
        writer.setValue(QStringLiteral("OriginalAudioFile"), originalAudioFile);
        writer.setValue(QStringLiteral("Created"), TimeFunctions::UtcNow());
        writer.setValue(QStringLiteral("LastModified"), TimeFunctions::UtcNow());
        const std::optional<qint64> added = writer.insert();
        EXPECT_TRUE(added.has_value()) << news.ADOConnection()->lastError().description.toStdString();
        return qint32(added.value_or(0));
    }

    // The carts linked to a story, in their order of position, as text because cart numbers are
    // compared as strings.
    QStringList linksOf(qint32 story)
    {
        QStringList ids;
        auto rows = news.ADOConnection()->query(
            QStringLiteral("SELECT HDReference FROM StoriesAudio WHERE StoryReference=? ORDER BY Position"), {story});
        EXPECT_TRUE(rows.has_value());
        for (; rows && !rows->eof(); rows->moveNext())
            ids << rows->value(0).toString();
        return ids;
    }

    QString originalAudioFileOf(qint32 story)
    {
        auto rows = news.ADOConnection()->query(QStringLiteral("SELECT OriginalAudioFile FROM Stories WHERE Reference=?"),
                                                {story});
        return rows && !rows->eof() ? rows->value(0).toString() : QStringLiteral("<none>");
    }

    // The lines of the news database's daily logs that hold text.
    QStringList databaseLogLines(const QString &text)
    {
        QStringList lines;
        // Log files may lie in subfolders, so all levels are searched. The count covers everything
        // logged since the test began, not just the last import.
        QDirIterator files(news.LogLocation(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            for (const QString &line : QString::fromUtf8(testsupport::readFile(files.next())).split('\n'))
                if (line.contains(text))
                    lines << line.trimmed();
        return lines;
    }

    // EXPECT and not ASSERT, since an ASSERT can't be used in a function that returns a value; a
    // tone that failed to write still gives back its path.
    QString writeTone(const QString &name, double seconds)
    {
        const QString path = folder + "/" + name;
        EXPECT_TRUE(audiotest::writeTone(path, 44100, 2, {{seconds, 30}}));
        return path;
    }

    QString location;
    QString folder;
    QString slotFile;
    // Starts on the first cart, so the first import of a test goes to 9002, not 9001.
    qint32 lastRecordedCart = kFirstCart;
    cSourceConfig config;
    QStringList statusTexts;
    // Declared before news, which holds a pointer to it: members are destroyed in reverse order,
    // so the news database goes first.
    PlaySysGeneral general{std::make_shared<CartAudioConverter>()};
    cNewsDB news;
};

// One choice of a cart: the state of the range before it and the outcome. An expected cart of 0
// means that none could be had.
struct CartChoiceCase
{
    const char *name;
    qint32 last;
    std::vector<qint32> full;       // occupied carts
    std::vector<qint32> protectedCarts;   // occupied with a negative length
    qint32 expected;
    bool erased;                    // the chosen cart held an item that was erased
};

// The search starts at the cart after the last one, goes to the range's end and on from its start.
// Only when no cart is free is an occupied one erased and reused, again the first after the last
// that isn't protected.
TEST_P(SourceAudioImportTest, CartChoiceFillsTheRangeInOrderThenReusesTheCartAfterTheLast)
{
    OPEN_SOURCE_DATABASES();
    const std::vector<qint32> &all = kAllCarts;
    // In "free before the last" the search runs from 9006 to 9010, wraps, finds 9001 full and
    // takes 9002. With 9005 protected in a full range, the cart after 9004 is passed over and 9006
    // is erased instead.
    const std::vector<CartChoiceCase> cases{
        {"free after the last", 9003, {9001, 9002, 9003, 9004}, {}, 9005, false},
        {"no cart recorded yet starts after the first", 9001, {}, {}, 9002, false},
        {"recorded cart below the range", 0, {}, {}, 9001, false},
        {"last at the end wraps to the start", 9010, {}, {}, 9001, false},
        {"free before the last", 9005, {9001, 9003, 9004, 9005, 9006, 9007, 9008, 9009, 9010}, {}, 9002, false},
        {"all full: the cart after the last is erased", 9004, all, {}, 9005, true},
        {"all full, last at the end: the first is erased", 9010, all, {}, 9001, true},
        {"a protected cart is passed over", 9004, all, {9005}, 9006, true},
        {"nothing can be had", 9004, {}, all, 0, false},
    };
    for (const CartChoiceCase &row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(fillRange(row.full, row.protectedCarts));
        lastRecordedCart = row.last;
        const std::set<qint32> before = occupiedCarts();
        EXPECT_EQ(importer().Audio_GetNextRecordCartNumber(), row.expected);
        // Choosing a cart fills nothing: the range must look as before, less the one item that was
        // erased to make room. This also catches an erased cart when 0 is returned.
        std::set<qint32> expectedAfter = before;
        if (row.erased)
            expectedAfter.erase(row.expected);
        EXPECT_EQ(occupiedCarts(), expectedAfter);
    }
}

// One clearing: from is the first position to clear, the one after the new cart, and count is the
// number of positions to go through. left holds the carts that must still be occupied afterwards.
struct AutoEraseCase
{
    const char *name;
    qint32 from;
    qint32 count;
    std::vector<qint32> full;
    std::vector<qint32> protectedCarts;
    std::set<qint32> left;
};

// The count is of positions, not of items erased: empty and protected carts use it up too. After
// the range's end it goes on from the start, and it stops before it comes round to the new cart.
TEST_P(SourceAudioImportTest, AutoEraseClearsThePositionsAheadAndWrapsBeforeTheNewCart)
{
    OPEN_SOURCE_DATABASES();
    const std::vector<qint32> &all = kAllCarts;
    // From 9009 with a count of 4, the carts 9009, 9010, 9001 and 9002 are cleared. From 9003 with
    // a count of 10, the clearing runs to 9010 and then takes 9001, but stops short of 9002, the
    // new cart. From 9005 with a count of 2 and 9005 protected, only 9006 goes.
    const std::vector<AutoEraseCase> cases{
        {"three ahead", 9005, 3, all, {}, {9001, 9002, 9003, 9004, 9008, 9009, 9010}},
        {"empty positions count", 9005, 3, {9005, 9007, 9009, 9010}, {}, {9009, 9010}},
        {"a sparse range keeps the carts behind", 9004, 3, {9001, 9002, 9003}, {}, {9001, 9002, 9003}},
        {"the positions go on from the start", 9009, 4, all, {}, {9003, 9004, 9005, 9006, 9007, 9008}},
        {"the new cart is never touched", 9003, 10, all, {}, {9002}},
        {"after the last cart only the start is cleared", 9011, 3, all, {}, {9004, 9005, 9006, 9007, 9008, 9009, 9010}},
        {"a protected item stays", 9005, 2, all, {9005}, {9001, 9002, 9003, 9004, 9005, 9007, 9008, 9009, 9010}},
        {"from 0 is the range's start", 0, 2, all, {}, {9003, 9004, 9005, 9006, 9007, 9008, 9009, 9010}},
        {"nothing to clear", 9005, 0, all, {}, {all.begin(), all.end()}},
    };
    for (const AutoEraseCase &row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(fillRange(row.full, row.protectedCarts));
        // Called directly, without an import, so the new cart is known only as the position before
        // from.
        importer().Audio_AutoErase(row.from, row.count);
        EXPECT_EQ(occupiedCarts(), row.left);
    }
}

TEST_P(SourceAudioImportTest, WaveAndMp3AreImportedIntoTheNextCartsWithTitleCategoryAndLength)
{
    OPEN_SOURCE_DATABASES();
    const QString wave = writeTone("Council meeting.wav", 2.0);
    const QString mp3 = folder + "/Harbour fire.mp3";
    ASSERT_TRUE(audiotest::encodeFile(mp3, "mp3", "libmp3lame", 44100, 1, audiotest::makeSignal(44100, 1, {{3.0, 30}})));
    ASSERT_NO_FATAL_FAILURE(occupy(9003));   // ahead of the second import: cleared by it

    struct Row
    {
        QString file;
        qint32 cart;
        QString title;
        float seconds;
    };
    const std::vector<Row> rows{{wave, 9002, "Council meeting", 2.0f}, {mp3, 9003, "Harbour fire", 3.0f}};
    // One import serves both files with a clear count of 1. Filling 9002 clears 9003 ahead of it,
    // so the second file finds that cart free; had the item stayed, the free cart 9004 would have
    // been chosen.
    SourceAudioImport import = importer(1);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.title.toStdString());
        ASSERT_EQ(import.ProcessAudio(row.file, QString(), true, 0), row.cart) << audio().LastError().toStdString();
        const std::shared_ptr<PlayoutMediaItem> item = audio().GetMediaItem(QString::number(row.cart));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Title(), row.title);
        EXPECT_EQ(item->Category(), 7);
        EXPECT_EQ(item->ItemType(), nitAudio);
        // A tolerance of a tenth of a second, since an encoded file need not have exactly the
        // length of its signal.
        EXPECT_NEAR(item->AudioLength(), row.seconds, 0.1);
        EXPECT_TRUE(QFileInfo(audio().GetCartFilePath(QString::number(row.cart))).size() > 0);
        // The new write position must show in three places: the source's own variable, the slot's
        // INI file and the news database, which keeps it as text.
        EXPECT_EQ(lastRecordedCart, row.cart);
        EXPECT_EQ(platform::IniFile::readInt(slotFile, "Audio", "LastCapturedCart"), row.cart);
        EXPECT_EQ(news.GetLastCapturedAudio(), QString::number(row.cart));
    }
    // The old item in 9003 made way for the second import; the status line ends cleared.
    EXPECT_EQ(audio().GetMediaItem("9003")->Title(), "Harbour fire");
    EXPECT_TRUE(statusTexts.contains("Harbour fire - Importing Audio..."));
    EXPECT_EQ(statusTexts.last(), QString());
}

// A clear count of 10 in a range of a hundred carts, 9001 to 9100. The clearing must stay within
// the ten positions after the new cart, in a nearly empty range as in a full one, and when it
// wraps.
TEST_P(SourceAudioImportTest, ImportsIntoAWideRangeEraseOnlyTheCartsAheadOfTheWritePosition)
{
    OPEN_SOURCE_DATABASES();
    constexpr qint32 wideEnd = kFirstCart + 99;
    SourceAudioImport import = importer(10, wideEnd);
    // Six good files and then a broken one, as an audio folder that holds one bad file gives them.
    std::set<qint32> filled;
    // Item 1 goes to 9002 and item 6 to 9007, each one cart further. Were the clearing to reach
    // behind the write position, earlier items would be missing from filled.
    for (int i = 1; i <= 6; ++i) {
        const qint32 cart = import.ProcessAudio(writeTone("Item " + QString::number(i) + ".wav", 0.3), QString(), false, 0);
        ASSERT_EQ(cart, kFirstCart + i) << audio().LastError().toStdString();
        filled.insert(cart);
    }
    const QString broken = folder + "/broken.wav";
    ASSERT_TRUE(testsupport::writeFile(broken, "RIFF but no audio"));
    // The broken file gives 0 and takes no cart, and the six items imported before it are all
    // still there.
    EXPECT_EQ(import.ProcessAudio(broken, QString(), false, 0), 0);
    EXPECT_EQ(occupiedCarts(wideEnd), filled);

    // The whole range full: the next import takes the cart after the write position and clears only
    // the ten carts ahead of it.
    std::vector<qint32> all;
    for (qint32 cart = kFirstCart; cart <= wideEnd; ++cart)
        all.push_back(cart);
    for (qint32 cart : all)
        ASSERT_NO_FATAL_FAILURE(occupy(cart));
    // Moves the write position of the import made above, which sees it through its pointer. The
    // next cart is 9051, and 9052 to 9061 are cleared; 9051 itself stays occupied, now by the new
    // item.
    lastRecordedCart = 9050;
    ASSERT_EQ(import.ProcessAudio(writeTone("Full.wav", 0.3), QString(), false, 0), 9051);
    std::set<qint32> expected(all.begin(), all.end());
    for (qint32 cart = 9052; cart <= 9061; ++cart)
        expected.erase(cart);
    EXPECT_EQ(occupiedCarts(wideEnd), expected);
    EXPECT_EQ(audio().GetMediaItem("9051")->Title(), "Full");
    // The range's end wraps: the carts ahead are the last two and the first eight.
    for (qint32 cart = 9052; cart <= 9061; ++cart)
        ASSERT_NO_FATAL_FAILURE(occupy(cart));
    expected = std::set<qint32>(all.begin(), all.end());
    // The carts cleared just before were filled again, so the range is full once more. The import
    // takes 9098 and clears ten positions: 9099 and 9100, then 9001 to 9008.
    lastRecordedCart = 9097;
    ASSERT_EQ(import.ProcessAudio(writeTone("Near the end.wav", 0.3), QString(), false, 0), 9098);
    for (qint32 cart : {9099, 9100, 9001, 9002, 9003, 9004, 9005, 9006, 9007, 9008})
        expected.erase(cart);
    EXPECT_EQ(occupiedCarts(wideEnd), expected);
}

// A file that can't be converted must leave no trace: no item in a cart, the last cart unchanged
// and no LastCapturedCart written, so that the next file gets the cart this one would have had.
TEST_P(SourceAudioImportTest, ARefusedImportLeavesTheWritePositionAlone)
{
    OPEN_SOURCE_DATABASES();
    const QString notAudio = folder + "/notes.wav";
    ASSERT_TRUE(testsupport::writeFile(notAudio, "this is not audio at all"));
    EXPECT_EQ(importer().ProcessAudio(notAudio, QString(), true, 0), 0);
    EXPECT_EQ(lastRecordedCart, kFirstCart);
    EXPECT_FALSE(platform::IniFile::keyExists(slotFile, "Audio", "LastCapturedCart"));
    EXPECT_TRUE(occupiedCarts().empty());
}

// Two ways to a story: by its reference, or, if that finds none, by the original audio file name
// the story carries. The second can link one cart to several stories.
TEST_P(SourceAudioImportTest, CartIsLinkedToTheNamedStoryOrToEveryStoryNamingTheFile)
{
    OPEN_SOURCE_DATABASES();
    const qint32 named = addStory("Flood warning", "Flood.mp3");
    const qint32 byName = addStory("Interview", "OBrien interview.mp3");
    const qint32 byBareName = addStory("Interview, second take", "obrien interview");
    const qint32 other = addStory("Weather", "Weather.mp3");

    // Named story: the cart takes its title; the story keeps its original audio file name.
    const QString first = writeTone("download-1.wav", 1.0);
    ASSERT_EQ(importer().ProcessAudio(first, "Flood.mp3", true, named), 9002);
    EXPECT_EQ(audio().GetMediaItem("9002")->Title(), "Flood warning");
    EXPECT_EQ(linksOf(named), QStringList{"9002"});
    EXPECT_EQ(originalAudioFileOf(named), "Flood.mp3");

    // No story named (or one that does not exist): every story whose original file is the display name,
    // with or without its extension and without its quotes, gets the cart, and forgets the name.
    const QString second = writeTone("download-2.wav", 1.0);
    // No story has the reference 999999, so the name decides. Without folder and quotes it becomes
    // "OBrien interview.mp3", which is the first story's name; the second matches without the
    // extension and in lower case.
    ASSERT_EQ(importer().ProcessAudio(second, "remote/O'Brien \"interview\".mp3", true, 999999), 9003);
    EXPECT_EQ(linksOf(byName), QStringList{"9003"});
    EXPECT_EQ(linksOf(byBareName), QStringList{"9003"});
    EXPECT_EQ(originalAudioFileOf(byName), "");
    EXPECT_EQ(originalAudioFileOf(byBareName), "");
    EXPECT_TRUE(linksOf(other).isEmpty());
    // One line for cart 9002 and the flood story, two for cart 9003.
    EXPECT_EQ(databaseLogLines("Added Cart ").size(), 3);
    // Two, because the title "Interview" is also the beginning of "Interview, second take".
    EXPECT_EQ(databaseLogLines("Added Cart 9003 to Story Interview").size(), 2);

    // Without linking nothing is touched, though a story names the file.
    const QString third = writeTone("Weather.mp3.wav", 1.0);
    ASSERT_EQ(importer().ProcessAudio(third, "Weather.mp3", false, 0), 9004);
    EXPECT_EQ(audio().GetMediaItem("9004")->Title(), "Weather");
    EXPECT_TRUE(linksOf(other).isEmpty());
    EXPECT_EQ(originalAudioFileOf(other), "Weather.mp3");
}

// A file that another program holds locked, or that is gone. The import never waits: a file that may
// still grow is settled by the folder check before it comes here (folder/SourceScans_test.cpp).
enum class Writer { keepsLock, fileIsMissing, isDone };

// How another program treats the file while it is imported, and the cart expected; 0 means that
// the file was not taken.
struct BusyFileCase
{
    const char *name;
    Writer writer;
    qint32 expected;
};

TEST_P(SourceAudioImportTest, AFileLockedByAnotherProgramOrMissingIsNotTaken)
{
    OPEN_SOURCE_DATABASES();
    // The file that can be taken comes last: the carts aren't emptied between rows, and the
    // refused ones must leave both the carts and the write position as they were for 9002 to be
    // the next.
    const std::vector<BusyFileCase> cases{
        {"locked", Writer::keepsLock, 0},
        {"missing", Writer::fileIsMissing, 0},
        {"done", Writer::isDone, 9002},
    };
    for (const BusyFileCase &row : cases) {
        SCOPED_TRACE(row.name);
        // The writer's number goes into the name, so each row has a file of its own.
        const QString file = writeTone(QString("busy-%1.wav").arg(int(row.writer)), 1.0);
        int lockHolder = -1;
        if (row.writer == Writer::keepsLock) {
            // flock() locks belong to the open file description, so this one, though held in the
            // same process, stands against the import's own opening of the file as another
            // program's would.
            lockHolder = ::open(QFile::encodeName(file).constData(), O_RDONLY);
            ASSERT_EQ(::flock(lockHolder, LOCK_EX), 0);
        }
        if (row.writer == Writer::fileIsMissing)
            QFile::remove(file);

        EXPECT_EQ(importer().ProcessAudio(file, QString(), true, 0), row.expected);
        // Closing the descriptor releases the lock.
        if (lockHolder >= 0)
            ::close(lockHolder);
        EXPECT_EQ(occupiedCarts().size(), row.expected ? 1u : 0u);
    }
}

// Runs every test above once for each engine that allEngines() gives, with the engine in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Engines, SourceAudioImportTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
