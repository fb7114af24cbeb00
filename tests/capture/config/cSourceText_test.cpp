/*
 * Checks how a source's settings object sorts incoming text by category rules, priority codes, and
 * folder and extension lists. The tests fill a cSourceText through its setters or public strings,
 * then compare what its Find and Can calls answer. Rules, codes and sections are numbered from 1,
 * and 0 stands for nothing found or nothing added. Earlier entries win over later ones, so the
 * order in which a test adds them is part of what it checks.
 */
#include "capture/config/cSourceText.h"

#include <gtest/gtest.h>

namespace {

// Fills the rule by position, so the arguments must stay in the member order of CategoryCode.
CategoryCode rule(const QString &search, qint32 fields, qint32 matchType, qint16 category)
{
    return CategoryCode{search, fields, matchType, category};
}

} // namespace

TEST(cSourceText, NewObjectHasItsRulesReady)
{
    cSourceText text;
    EXPECT_TRUE(text.Body.KeepHTML());
    EXPECT_TRUE(text.Body.AllowMissingSuffix());
    EXPECT_FALSE(text.Title.KeepHTML());
    // Sections run from 1 to 5. The ASSERT ends the test on a null pointer, because the next line
    // would dereference it.
    for (qint16 i = 1; i <= 5; ++i) {
        ASSERT_NE(text.RemoveSection(i), nullptr);
        EXPECT_TRUE(text.RemoveSection(i)->KeepHTML());
    }
    EXPECT_EQ(text.NumberCategoryCodes(), 0);
    EXPECT_EQ(text.TextFormat, 0);
}

TEST(cSourceText, IndexesOutsideTheirRangeReadEmptyAndIgnoreWrites)
{
    cSourceText text;
    // 10 and 0 lie just outside the numbers for priority codes: the writes are dropped and the
    // reads give an empty string.
    text.SetPriorityCode(10, "X");
    text.SetPriorityCode(0, "X");
    EXPECT_EQ(text.PriorityCode(10), QString());
    EXPECT_EQ(text.PriorityCode(0), QString());
    text.SetRemoveChar(6, 65);
    EXPECT_EQ(text.RemoveChar(6), 0);
    text.SetRemoveChar(5, 65);
    EXPECT_EQ(text.RemoveChar(5), 65);
    EXPECT_EQ(text.RemoveSection(0), nullptr);
    EXPECT_EQ(text.RemoveSection(6), nullptr);
    EXPECT_EQ(text.CategoryCode(1), CategoryCode{});
    // Setting replaces an existing rule and does not append. The empty list has no rule 1, so the
    // count stays 0.
    text.SetCategoryCode(1, rule("x", 1, 0, 5));
    EXPECT_EQ(text.NumberCategoryCodes(), 0);
}

TEST(cSourceText, ClassifiesByTheFirstMatchingRule)
{
    cSourceText text;
    // The first two rules both fit "Sport: results". The contains rule was added first, so 7 is
    // expected although the starts-with rule is narrower.
    text.AddCategoryCode(rule("SPORT", ccfTitle, ccmContains, 7));
    text.AddCategoryCode(rule("SPORT", ccfTitle, ccmStartsWith, 3));
    text.AddCategoryCode(rule("Weather", ccfCategory, ccmEquals, 11));
    // The fields are bits: a rule is tried when the caller's mask shares at least one of them, so
    // body alone or cut alone is enough.
    text.AddCategoryCode(rule("election", ccfBody | ccfCut, ccmContains, 20));
    text.AddCategoryCode(rule("   ", ccfTitle, ccmContains, 30));
    text.AddCategoryCode(rule(" flash", ccfTitle, ccmContains, 40));
    text.AddCategoryCode(rule(" flash", ccfCut, ccmStartsWith, 41));
    text.AddCategoryCode(rule("odd", ccfTitle, 9, 50));

    struct Case
    {
        const char *name;
        QString source;
        qint32 mask;
        qint16 category;
    };
    const Case cases[] = {
        {"first match wins, not the most specific", "Sport: results", ccfTitle, 7},
        {"whole-field match ignores case", "WEATHER", ccfCategory, 11},
        {"whole-field match needs the whole field", "Weather News", ccfCategory, 0},
        {"rule for the body not tried for the title", "election night", ccfTitle, 0},
        {"body rule", "The ELECTION results", ccfBody, 20},
        {"cut rule shares the mask", "election", ccfCut, 20},
        {"blank search text never matches", "   ", ccfTitle, 0},
        {"leading blank is part of the search text", "news flash", ccfTitle, 40},
        {"leading blank must start the field", "flash news", ccfCut, 0},
        {"unknown match type never matches", "odd", ccfTitle, 0},
        {"empty text", "", ccfTitle | ccfBody, 0},
        {"several fields at once", "x election", ccfTitle | ccfBody, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text.FindMatchingCategoryCatchWords(c.source, c.mask), c.category);
    }
}

TEST(cSourceText, PriorityCodesLowestNumberWins)
{
    // The result is the number of the code. "Urgent story" begins with both URGENT and URG, so 1
    // is expected whichever stands first.
    struct Case
    {
        const char *name;
        QString code1;
        QString code2;
        QString source;
        bool wholeText;
        qint16 priority;
    };
    const Case cases[] = {
        {"longer code first", "URGENT", "URG", "Urgent story", false, 1},
        {"shorter code first", "URG", "URGENT", "Urgent story", false, 1},
        {"second code at the start", "FLASH", "URG", "urg: fire", false, 2},
        {"start only when not whole text", "FLASH", "URG", "fire urg", false, 0},
        {"anywhere with whole text", "FLASH", "URG", "fire urg", true, 2},
        {"blank code never matches", "  ", "URG", "  fire", false, 0},
        {"empty text", "URG", "", "", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case keeps the codes of the previous case out of the result.
        cSourceText text;
        text.SetPriorityCode(1, c.code1);
        text.SetPriorityCode(2, c.code2);
        EXPECT_EQ(text.FindPriorityCode(c.source, c.wholeText), c.priority);
    }
}

TEST(cSourceText, CategoryCodeListKeepsNumbersWithoutGaps)
{
    cSourceText text;
    // These three lack a search text, a field and a category in turn. The 0 returned means not
    // added.
    EXPECT_EQ(text.AddCategoryCode(rule("", ccfTitle, 0, 5)), 0);
    EXPECT_EQ(text.AddCategoryCode(rule("a", 0, 0, 5)), 0);
    EXPECT_EQ(text.AddCategoryCode(rule("a", ccfTitle, 0, 0)), 0);
    EXPECT_EQ(text.NumberCategoryCodes(), 0);

    EXPECT_EQ(text.AddCategoryCode(rule("one", ccfTitle, 2, 5)), 1);
    EXPECT_EQ(text.AddCategoryCode(rule("two", ccfTitle, 2, 6)), 2);
    EXPECT_EQ(text.AddCategoryCode(rule("three", ccfTitle, 2, 5)), 3);

    const QList<IndexedCategoryCode> fives = text.CategoryCodesForCategory(5);
    ASSERT_EQ(fives.size(), 2);
    EXPECT_EQ(fives[0].Index, 1);
    EXPECT_EQ(fives[1].Index, 3);
    EXPECT_EQ(fives[1].Code.SearchString, "three");
    EXPECT_TRUE(text.CategoryCodesForCategory(9).isEmpty());

    EXPECT_FALSE(text.RemoveCategoryCode(0));
    EXPECT_FALSE(text.RemoveCategoryCode(4));
    // Removing rule 2 moves "three" from number 3 to 2, so numbers taken from
    // CategoryCodesForCategory must be fetched again after a removal.
    EXPECT_TRUE(text.RemoveCategoryCode(2));
    EXPECT_EQ(text.NumberCategoryCodes(), 2);
    EXPECT_EQ(text.CategoryCode(2).SearchString, "three");
    // The moved rule still classifies under its new number.
    EXPECT_EQ(text.FindMatchingCategoryCatchWords("the three", ccfTitle), 5);

    text.SetCategoryCode(1, rule("changed", ccfBody, 0, 8));
    EXPECT_EQ(text.FindMatchingCategoryCatchWords("CHANGED", ccfBody), 8);
    EXPECT_EQ(text.FindMatchingCategoryCatchWords("one", ccfTitle), 0);
}

TEST(cSourceText, FolderAndExtensionFiltersMatchWholeEntries)
{
    cSourceText text;
    EXPECT_TRUE(text.CanScanFolder("Anything"));
    EXPECT_FALSE(text.CanScanFolder(""));

    // Entries are split at the bar and compared whole, without case: "data" fits Data, but "Dat"
    // does not.
    text.ScanPathIncludeFolders = "Stories|Data";
    text.ScanPathExcludeFolders = "Old";
    struct Case
    {
        QString folder;
        bool scanned;
    };
    const Case folders[] = {{"data", true}, {"Stories", true}, {"Dat", false}, {"Archive", false}, {"OLD", false}};
    for (const Case &c : folders) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(text.CanScanFolder(c.folder), c.scanned);
    }
    // Old is now on both lists, and the exclude list wins.
    text.ScanPathIncludeFolders = "Old|Data";
    EXPECT_FALSE(text.CanScanFolder("old"));

    text.StoryLinkedAudioExtensions = "wav,mp3";
    // Case is reused here: folder holds the extension, written without its dot, and scanned tells
    // whether it is allowed.
    const Case extensions[] = {{"MP3", true}, {"wav", true}, {"mp", false}, {".mp3", false}, {"ogg", false}};
    for (const Case &c : extensions) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(text.IsAllowedAudioExtension(c.folder), c.scanned);
    }
}
