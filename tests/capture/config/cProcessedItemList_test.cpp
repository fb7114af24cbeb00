/*
 * Checks a list of keys already taken, both directly and through cSourceText. Load reads a file
 * into the list, Add puts a new key at the end of the list and of that file, and Contains and
 * Lists tell whether a whole key is there. Many tests write bytes by hand, load them, add a key
 * and compare the file byte for byte, so line breaks and the closing blank line count. The later
 * tests fill a list to its size limit, where the next Add first cuts old text from the front.
 */
#include "capture/config/cProcessedItemList.h"
#include "capture/config/cSourceText.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// A QByteArray rather than a plain literal, so that "first" + kBreak + kBreak can be joined with
// +.
const QByteArray kBreak = "\r\n";

// A list file of exactly the given length, made of numbered keys, each ending in CR LF.
QByteArray listOfLength(qsizetype length)
{
    QByteArray bytes;
    for (int i = 0;; ++i) {
        const QByteArray key = "2024-01-01 00:00:00$/wire/story" + QByteArray::number(i) + ".txt" + kBreak;
        // Stops while at least three bytes are left, so the filler key below has one k or more
        // before its CR LF; the length must therefore be 3 or more. With length 100, story0 and
        // story1 take 38 bytes each, story2 no longer fits, and the filler is 100 - 76 - 2 = 22
        // letters.
        if (bytes.size() + key.size() + 3 > length)
            break;
        bytes += key;
    }
    bytes += QByteArray(length - bytes.size() - 2, 'k') + kBreak;
    return bytes;
}

} // namespace

TEST(ProcessedItemList, AddsAKeyOnceAndFindsItWithoutCase)
{
    cSourceText text;
    EXPECT_TRUE(text.AddStoryToProcessedList("Wire/ABC.txt"));
    EXPECT_FALSE(text.AddStoryToProcessedList("wire/abc.TXT"));
    EXPECT_TRUE(text.AlreadyProcessedStory("WIRE/abc.txt"));
    EXPECT_EQ(text.ProcessedStoryListFileName(), QString());
    // An empty key is refused by the add and is not found by the lookup, so blank lines in a list
    // file cannot pass for an item.
    EXPECT_FALSE(text.AddStoryToProcessedList(QString()));
    EXPECT_FALSE(text.AlreadyProcessedStory(QString()));
}

TEST(ProcessedItemList, MatchesWholeKeysOnly)
{
    // A new file whose key lies inside a listed key must still be captured.
    const QString folder = testsupport::makeScratchFolder("whole-keys");
    const QString file = folder + "/Wire1.DSL";
    ASSERT_TRUE(testsupport::writeFile(file, "xabcx\r\n2024-05-01 10:00:00$/in/news/a.txt\r\n\r\n"));
    cProcessedItemList list;
    ASSERT_TRUE(list.Load(file));

    struct Case
    {
        QString key;
        bool listed;
    };
    const Case cases[] = {
        {"XABCX", true},
        {"abc", false},
        {"2024-05-01 10:00:00$/IN/NEWS/A.TXT", true},
        {"/in/news/a.txt", false},
        {"2024-05-01 10:00:00$/in/news/a.txt2", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(list.Contains(c.key), c.listed);
    }
    // The letters abc lie inside the listed xabcx, yet the key counts as new and the add reports
    // true. A plain search through the text would find it and the item would be passed over.
    EXPECT_TRUE(list.Add("ABC"));
}

TEST(ProcessedItemList, FileHoldsTheListAndOneMoreLineBreak)
{
    const QString folder = testsupport::makeScratchFolder("list-file");
    const QString file = folder + "/Wire1.DSL";

    cSourceText fresh;
    ASSERT_TRUE(fresh.LoadProcessedStoryList(file));   // missing: an empty list, the name remembered
    EXPECT_EQ(fresh.ProcessedStoryListFileName(), file);
    EXPECT_FALSE(QFile::exists(file));
    fresh.AddStoryToProcessedList("first");
    EXPECT_EQ(testsupport::readFile(file), "first" + kBreak + kBreak);

    ASSERT_TRUE(testsupport::writeFile(file, "k1\r\nk2\r\n\r\n"));
    cSourceText reloaded;
    ASSERT_TRUE(reloaded.LoadProcessedStoryList(file));
    EXPECT_TRUE(reloaded.AlreadyProcessedStory("K2"));
    reloaded.AddStoryToProcessedList("k3");
    // The blank line read from the file stays in the text, so k3 goes after it and gets a closing
    // break of its own. A blank line in the middle of a list file is therefore normal: it marks
    // where an earlier run ended.
    EXPECT_EQ(testsupport::readFile(file), QByteArray("k1\r\nk2\r\n\r\nk3\r\n\r\n"));

    reloaded.ClearProcessedStory();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(reloaded.ProcessedStoryListFileName(), file);
    // The clear deletes the file but keeps its name, so this add creates the file anew. It must
    // hold k4 alone: k1 to k3 may not come back from memory.
    reloaded.AddStoryToProcessedList("k4");
    EXPECT_EQ(testsupport::readFile(file), QByteArray("k4\r\n\r\n"));
}

// The file's identity on disk: a rewrite through a temporary file gives it a new one.
ino_t fileIdentity(const QString &path)
{
    // Zero stands for a stat that failed, so the result means something only for a file known to
    // exist.
    struct stat status{};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

TEST(ProcessedItemList, AnAddWritesItsKeyAloneAndALastLineWithoutItsBreakStaysUnlessItEndsInsideALetter)
{
    struct Case
    {
        const char *what;
        QByteArray file;          // as a hand or a kill during an add left it
        QStringList listed;
        QStringList notListed;
        QByteArray mended;        // the file after the next add of "next"
    };
    // Text after the last break is a key too: k3-cut is listed as it stands, and the add first
    // supplies the break it lacks. After a lone CR only the LF is added. C3 opens a two-byte UTF-8
    // letter, so "na" with C3 at the end cannot be whole and is dropped. E9 before a blank is not
    // UTF-8 at all: that file is read as ANSI, and the add writes it back as UTF-8, E9 becoming C3
    // A9.
    const Case cases[] = {
        {"a last key typed without its line break", "k1\r\nk2", {"k1", "k2"}, {"k"}, "k1\r\nk2\r\nnext\r\n\r\n"},
        {"cut inside a key: the cut key matches only itself", "k1\r\nk2\r\nk3-cut", {"k1", "k2", "k3-cut"},
         {"k3-cut-whole"}, "k1\r\nk2\r\nk3-cut\r\nnext\r\n\r\n"},
        {"cut between its CR and LF", "k1\r\nk2\r", {"k1", "k2"}, {}, "k1\r\nk2\r\nnext\r\n\r\n"},
        {"cut inside a letter of UTF-8", "caf\xC3\xA9\r\nna\xC3", {QString::fromUtf8("CAF\u00C9")}, {"na"},
         "caf\xC3\xA9\r\nnext\r\n\r\n"},
        {"an ANSI list whose last key has no line break", "k1\r\ncaf\xE9 au lait", {"k1", QString::fromUtf8("caf\u00E9 au lait")},
         {}, "k1\r\ncaf\xC3\xA9 au lait\r\nnext\r\n\r\n"},
        {"whole", "k1\r\nk2\r\n\r\n", {"k1", "k2"}, {}, "k1\r\nk2\r\n\r\nnext\r\n\r\n"},
    };
    const QString file = testsupport::makeScratchFolder("torn") + "/Wire1.DSL";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testsupport::writeFile(file, c.file));
        cProcessedItemList list;
        ASSERT_TRUE(list.Load(file));
        for (const QString &key : c.listed)
            EXPECT_TRUE(list.Lists(key)) << key.toStdString();
        for (const QString &key : c.notListed)
            EXPECT_FALSE(list.Lists(key)) << key.toStdString();
        ASSERT_TRUE(list.Add("next"));
        EXPECT_EQ(testsupport::readFile(file), c.mended);
        // Later adds go on the end of the same file, each the key and the line break after it.
        const ino_t identity = fileIdentity(file);
        ASSERT_TRUE(list.Add("later"));
        ASSERT_TRUE(list.Add("last"));
        EXPECT_EQ(fileIdentity(file), identity);
        // Within one object the next key takes the place of the closing break, hence chopped(2).
        // Only the first add after a load leaves a blank line behind.
        EXPECT_EQ(testsupport::readFile(file), c.mended.chopped(2) + "later\r\nlast\r\n\r\n");
        cProcessedItemList reloaded;
        ASSERT_TRUE(reloaded.Load(file));
        for (const QString &key : QStringList{"next", "later", "last"} + c.listed)
            EXPECT_TRUE(reloaded.Lists(key)) << key.toStdString();
    }
}

TEST(ProcessedItemList, WithoutAFileNameTheListLivesInMemory)
{
    const QString folder = testsupport::makeScratchFolder("memory-only");
    cSourceText text;
    EXPECT_TRUE(text.AddStoryToProcessedList("key"));
    EXPECT_TRUE(text.AlreadyProcessedStory("key"));
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST(ProcessedItemList, ReadsAFileFromAnAnsiSystem)
{
    const QString file = testsupport::makeScratchFolder("ansi") + "/Wire1.DSL";
    // E9 is a small e with acute in Latin-1 and, before a full stop, not valid UTF-8, so the file
    // has to be read as ANSI. The lookup uses the capital letter, which shows that case is ignored
    // beyond ASCII too.
    ASSERT_TRUE(testsupport::writeFile(file, "caf\xE9.txt\r\n"));
    cProcessedItemList list;
    ASSERT_TRUE(list.Load(file));
    EXPECT_TRUE(list.Contains(QString::fromUtf8("CAF\u00C9.txt")));
}

TEST(ProcessedItemList, TrimsFromAQuarterInBeforeAdding)
{
    struct Case
    {
        const char *name;
        qsizetype length;
        qsizetype keptFrom;   // 0-based start of the part kept; -1: not cut
    };
    // The cut starts at character length / 4, counted from 1, hence the - 1 for a 0-based start.
    // The limit is 500,000: 500,001 / 4 = 125,000.25 gives 125,000; 500,002 / 4 = 125,000.5 goes
    // down to the even 125,000; 500,006 / 4 = 125,001.5 goes up to 125,002. Rounding halves up
    // would fail the fourth case.
    const Case cases[] = {
        {"one below the limit is not cut", cProcessedItemList::kTrimLimit - 1, -1},
        {"at the limit the quarter's character stays", cProcessedItemList::kTrimLimit, 125000 - 1},
        {"a quarter and a quarter rounds down", cProcessedItemList::kTrimLimit + 1, 125000 - 1},
        {"a half rounds to the even neighbour", cProcessedItemList::kTrimLimit + 2, 125000 - 1},
        {"a half rounds up to the even neighbour", cProcessedItemList::kTrimLimit + 6, 125002 - 1},
    };
    const QString file = testsupport::makeScratchFolder("trim") + "/Wire1.DSL";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = listOfLength(c.length);
        ASSERT_TRUE(testsupport::writeFile(file, bytes));
        cProcessedItemList list;
        ASSERT_TRUE(list.Load(file));
        // The length is tested before the new key is put on: a list of 499,999 characters is left
        // whole although the key takes it past the limit.
        ASSERT_TRUE(list.Add("new key"));
        // The list is plain ASCII, so positions in bytes and in characters agree.
        const QString kept = c.keptFrom < 0 ? QString::fromLatin1(bytes) : QString::fromLatin1(bytes.mid(c.keptFrom));
        EXPECT_EQ(list.Text(), kept + "new key\r\n");
        EXPECT_EQ(testsupport::readFile(file), (kept + "new key\r\n\r\n").toLatin1());
    }
}

TEST(ProcessedItemList, CutsAgainUntilUnderTheLimitAndForgetsTheCutKey)
{
    const QString file = testsupport::makeScratchFolder("trim-twice") + "/Wire1.DSL";
    const QByteArray bytes = listOfLength(700000);
    ASSERT_TRUE(testsupport::writeFile(file, bytes));
    cProcessedItemList list;
    ASSERT_TRUE(list.Load(file));
    // The first cut leaves 525,001 characters, still over the limit, so a quarter of that goes as
    // well: 525,001 / 4 rounds to 131,250, and 393,752 characters stay.
    ASSERT_TRUE(list.Add("new key"));
    // 700000 characters: cut from position 175000 to 525001, then from position 131250.
    const qsizetype dropped = (175000 - 1) + (131250 - 1);
    EXPECT_EQ(list.Text(), QString::fromLatin1(bytes.mid(dropped)) + "new key\r\n");
    EXPECT_TRUE(list.Contains("new key"));

    // The text now starts inside a key: that tail counts as no key of its own, while the next whole key
    // is still listed.
    ASSERT_NE(bytes.at(dropped - 1), '\n');
    const QString text = list.Text();
    const QString tail = text.left(text.indexOf("\r\n"));
    const qsizetype nextStart = text.indexOf("\r\n") + 2;
    const QString nextKey = text.mid(nextStart, text.indexOf("\r\n", nextStart) - nextStart);
    EXPECT_FALSE(list.Contains(tail));
    EXPECT_TRUE(list.Contains(nextKey));
}

TEST(ProcessedItemList, TrimsDropKeysOfItemsGoneAndKeepThoseStillAtTheSource)
{
    // A folder keeping weeks of stories: its oldest 3,000 files are still there, 6,000 later ones were
    // removed, and 50 new files arrive at each of 20 checks; the list is over its limit from the start.
    auto keyOf = [](const char *kind, int number) {
        // The padded number keeps these keys equally long: 73 characters for "kept" and "gone", 75
        // with the line break. The 9,000 keys below thus make 675,000 bytes.
        return QStringLiteral("2026-12-01 06:00:00$/station/stories/archive/2026-12/%1-story-%2.txt")
            .arg(QLatin1String(kind))
            .arg(number, 5, 10, QLatin1Char('0'));
    };
    QStringList present;
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i) {
        present << keyOf("kept", i);
        bytes += present.last().toUtf8() + kBreak;
    }
    QStringList gone;
    for (int i = 0; i < 6000; ++i) {
        gone << keyOf("gone", i);
        bytes += gone.last().toUtf8() + kBreak;
    }
    ASSERT_GE(bytes.size(), cProcessedItemList::kTrimLimit);
    const QString file = testsupport::makeScratchFolder("trim-present") + "/Stories.DSL";
    ASSERT_TRUE(testsupport::writeFile(file, bytes));

    QHash<QString, int> filings;
    // As a scan does it: the whole listing is looked up first, then the new items are filed.
    auto check = [&](cProcessedItemList &list) {
        // An add may cut the list, so the whole listing is looked up before the first one. The
        // list is told what the folder still holds by these Contains calls and in no other way.
        QStringList fresh;
        for (const QString &key : present)
            if (!list.Contains(key))
                fresh << key;
        // Each true from Add stands for an item that would be captured, so a count of 2 means the
        // same file was taken twice.
        for (const QString &key : fresh)
            if (list.Add(key))
                ++filings[key];
    };
    {
        cProcessedItemList list;
        ASSERT_TRUE(list.Load(file));
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 50; ++i)
                present << keyOf("new", round * 50 + i);
            check(list);
            // From here on the list knows only what its file holds, so the keys kept by earlier
            // cuts must have been written and not just remembered.
            if (round == 10) {   // the program starts again
                list = cProcessedItemList();
                ASSERT_TRUE(list.Load(file));
            }
        }
        for (const QString &key : gone.mid(0, 1000))
            EXPECT_FALSE(list.Lists(key)) << key.toStdString();
        for (const QString &key : present)
            EXPECT_TRUE(list.Lists(key)) << key.toStdString();
    }
    // Once every gone key is out, the list holds the present ones whatever its length.
    cProcessedItemList restarted;
    ASSERT_TRUE(restarted.Load(file));
    check(restarted);
    // 20 checks of 50 files make 1,000 filings. The check after the restart must add none.
    EXPECT_EQ(filings.size(), 1000);
    for (auto it = filings.cbegin(); it != filings.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    for (int i = 0; i < 3000; ++i)
        EXPECT_FALSE(filings.contains(keyOf("kept", i)));
}
