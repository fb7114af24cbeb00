// The story list's conditions and sort orders as text and bound values: no typed character reaches the
// SQL text.
#include "controls/storylist/StoryListQuery.h"

#include "newsmodel/NewsEnums.h"

#include <gtest/gtest.h>

namespace {

// A fixed UTC time makes the date bounds exact: 12 hours back is midnight on 10 March, 168 hours
// back is noon on 3 March.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Fields not set here keep their defaults, and the search test relies on those adding no date or
// category choice to the condition.
StoryListQuery::Choice choiceOf(qint32 type, const QString &text, qint32 mask)
{
    StoryListQuery::Choice choice;
    choice.itemType = type;
    choice.searchBoxText = text;
    choice.fieldMask = mask;
    choice.nowUtc = kNow;
    return choice;
}

// Placeholders and values pair up by position. A story search for "fire" with mask 3 gives two
// LIKE placeholders and then the category one, so the values must be the pattern twice followed by
// 900.
TEST(StoryListQuerySearch, TextFieldAndTypeGiveTheConditionAndItsValues)
{
    const QString fire = QStringLiteral("%fire%");
    struct Case
    {
        const char *name;
        qint32 type;
        QString text;
        // The mask is a set of bits: 1 adds the title, 2 the body and 16 the author, so 3 searches
        // title and body. 15 adds the four web columns but no author, and 65535 brings in Notes
        // and OutCue too. Bits without a column for the item type add nothing, which is why audio
        // with 16 has no condition at all.
        qint32 mask;
        QString where;
        // Filled only for a story's "media:" prefix. Both the stored list and the number are
        // wrapped in commas, so 123 matches the entry 123 but not 1234.
        QString outer;
        QVariantList values;
    };
    // A prefix works in any case, but only for types that know it: stories take "media:" and
    // "author:", audio only "media:", bulletins neither. A known prefix replaces the field search
    // and, for stories, the archive rule as well; an unknown one is searched as typed, prefix
    // included.
    const Case cases[] = {
        {"title and body", nitStory, "fire", 3, "( [title] LIKE ? OR  [Body] LIKE ?) AND ([Category]<>?)", "",
         {fire, fire, 900}},
        {"title only", nitStory, "fire", 1, "( [title] LIKE ?) AND ([Category]<>?)", "", {fire, 900}},
        {"author field", nitStory, "fire", 16, "( [Author] LIKE ?) AND ([Category]<>?)", "", {fire, 900}},
        {"web fields", nitStory, "fire", 15,
         "( [title] LIKE ? OR  [Body] LIKE ? OR  [WebTitle] LIKE ? OR  [WebSubTitle] LIKE ? OR  [webbody] LIKE ? OR "
         " [webbodyshort] LIKE ?) AND ([Category]<>?)",
         "", {fire, fire, fire, fire, fire, fire, 900}},
        {"entire story", nitStory, "fire", 65535,
         "( [title] LIKE ? OR  [Body] LIKE ? OR  [Author] LIKE ? OR  [WebTitle] LIKE ? OR  [WebSubTitle] LIKE ? OR "
         " [webbody] LIKE ? OR  [webbodyshort] LIKE ? OR  [Notes] LIKE ? OR  [OutCue] LIKE ?) AND ([Category]<>?)",
         "", {fire, fire, fire, fire, fire, fire, fire, fire, fire, 900}},
        {"story media prefix", nitStory, "media:123", 3, "", " ((',' + [HDReferences] + ',') LIKE ?)",
         {QStringLiteral("%,123,%")}},
        {"story author prefix", nitStory, "AUTHOR:smith", 3, " [Author] LIKE ?", "", {QStringLiteral("%smith%")}},
        {"audio title", nitAudio, "fire", 3, "( [ItemTitle] LIKE ?)", "", {fire}},
        {"audio entire story reads the out cue", nitAudio, "fire", 65535, "( [ItemTitle] LIKE ? OR  [OutCue] LIKE ?)",
         "", {fire, fire}},
        {"audio media prefix", nitAudio, "Media:9001x", 1, " [MediaID]=?", "", {9001}},
        {"audio media prefix without a number", nitAudio, "media:abc", 1, " [MediaID]=?", "", {0}},
        {"audio author prefix is a title search", nitAudio, "author:x", 1, "( [ItemTitle] LIKE ?)", "",
         {QStringLiteral("%author:x%")}},
        {"audio author field searches nothing", nitAudio, "fire", 16, "", "", {}},
        {"bulletin media prefix is a title search", nitBulletin, "media:1", 3, "( [title] LIKE ?) AND ([Category]<>?)",
         "", {QStringLiteral("%media:1%"), 900}},
        {"bulletin author field searches nothing", nitBulletin, "fire", 16, " ([Category]<>?)", "", {900}},
        {"placeholder in any case", nitStory, "<all items>", 3, " ([Category]<>?)", "", {900}},
        {"spaces only", nitStory, "   ", 3, " ([Category]<>?)", "", {900}},
        {"no field chosen", nitStory, "fire", 0, " ([Category]<>?)", "", {900}},
        {"spaces around are searched", nitStory, " fire ", 1, "( [title] LIKE ?) AND ([Category]<>?)", "",
         {QStringLiteral("% fire %"), 900}},
        {"quotes and wildcards stay values", nitStory, "it's 100%_a\\b", 1, "( [title] LIKE ?) AND ([Category]<>?)",
         "", {QStringLiteral("%it's 100\\%\\_a\\\\b%"), 900}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const StoryListQuery query = StoryListQuery::build(choiceOf(c.type, c.text, c.mask));
        EXPECT_EQ(query.where.toStdString(), c.where.toStdString());
        // The outer condition has quoted commas of its own, so the check for quotes below can
        // cover only the inner one.
        EXPECT_EQ(query.outerWhere.toStdString(), c.outer.toStdString());
        EXPECT_EQ(query.values(), c.values);
        // The condition holds no text literal: every typed character is a bound value.
        EXPECT_FALSE(query.where.contains(QLatin1Char('\'')));
    }
}

// The search text stays empty throughout, so each condition here comes from the date, category and
// archive rules alone.
TEST(StoryListQueryFilters, DateCategoryArchiveAndSortRules)
{
    struct Case
    {
        const char *name;
        qint32 type;
        // 0 means no date limit, and the load then counts as long.
        qint32 hours;
        // Sorting by title drops the date limit: with 12 hours chosen there is still no date
        // condition, and the load isn't long.
        bool sortByTitle;
        // 900 is the archive. Choosing it leaves out the "not 900" rule, which would otherwise
        // exclude every row asked for.
        qint16 category;
        // A flat list of all levels below the category. Each entry gets its own placeholder after
        // the category itself, in the order given: 200, 201, 2011, 202.
        std::vector<qint16> subCategories;
        // Without a user's choice the order is by creation, mode 1. A choice of 0 sorts by last
        // change and 1 by creation; an unknown 7 leaves the order empty but is still passed on as
        // the mode.
        std::optional<qint32> userSort;
        QString where;
        QVariantList values;
        QString order;
        qint32 sortMode;
        // Audio hands its category over here instead of in the condition; for the other types it
        // stays 0 even when a category is chosen.
        qint16 audioCategory;
        bool longLoad;
        // Narrower than longLoad: 168 hours sets both, while no date limit is long but shows no
        // panel.
        bool loadingPanel;
    };
    const QDateTime twelveAgo = kNow.addSecs(-12 * 3600);
    const QDateTime weekAgo = kNow.addSecs(-168 * 3600);
    const Case cases[] = {
        {"last 12 hours, no user", nitStory, 12, false, 0, {}, std::nullopt, " [Created]>=? AND ([Category]<>?)",
         {twelveAgo, 900}, "[Created] DESC", 1, 0, false, false},
        {"a week back shows the loading panel", nitStory, 168, false, 0, {}, std::nullopt,
         " [Created]>=? AND ([Category]<>?)", {weekAgo, 900}, "[Created] DESC", 1, 0, true, true},
        {"all items is long without the panel", nitStory, 0, false, 0, {}, std::nullopt, " ([Category]<>?)", {900},
         "[Created] DESC", 1, 0, true, false},
        {"category with two levels below", nitStory, 0, false, 200, {201, 2011, 202}, std::nullopt,
         "([Category]=? OR [Category]=? OR [Category]=? OR [Category]=?)  AND ([Category]<>?)",
         {qint16(200), qint16(201), qint16(2011), qint16(202), 900}, "[Created] DESC", 1, 0, true, false},
        {"the archive lists archived stories", nitStory, 0, false, 900, {}, std::nullopt, "([Category]=?) ",
         {qint16(900)}, "[Created] DESC", 1, 0, true, false},
        {"title sorted ignores the date range", nitStory, 12, true, 150, {}, std::nullopt,
         "([Category]=?)  AND ([Category]<>?)", {qint16(150), 900}, "[Title] ASC", 0, 0, false, false},
        {"user sorts by last modified", nitBulletin, 48, false, 0, {}, 0, " [Created]>=? AND ([Category]<>?)",
         {kNow.addSecs(-48 * 3600), 900}, " [LastModified] DESC", 0, 0, false, false},
        {"user sorts by created", nitStory, 0, false, 0, {}, 1, " ([Category]<>?)", {900}, " [Created] DESC", 1, 0,
         true, false},
        {"user sort order unknown", nitStory, 0, false, 0, {}, 7, " ([Category]<>?)", {900}, "", 7, 0, true, false},
        {"audio category is an argument, no archive rule", nitAudio, 12, false, 3, {}, std::nullopt,
         " [CreatedDateUtc]>=?", {twelveAgo}, "[Created] DESC", 1, 3, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With an empty search text, mask 3 adds no field condition.
        StoryListQuery::Choice choice = choiceOf(c.type, QString(), 3);
        choice.dateHours = c.hours;
        choice.sortByTitle = c.sortByTitle;
        choice.category = c.category;
        choice.subCategories = c.subCategories;
        choice.userSortOrder = c.userSort;
        const StoryListQuery query = StoryListQuery::build(choice);
        EXPECT_EQ(query.where.toStdString(), c.where.toStdString());
        EXPECT_EQ(query.values(), c.values);
        EXPECT_EQ(query.order.toStdString(), c.order.toStdString());
        EXPECT_EQ(query.sortMode, c.sortMode);
        EXPECT_EQ(query.audioCategory, c.audioCategory);
        EXPECT_EQ(query.longLoad, c.longLoad);
        EXPECT_EQ(query.showLoadingPanel, c.loadingPanel);
    }
}

// Reading skips leading spaces, takes a sign and stops at the first character that is no digit, so
// "  42abc" gives 42. No digits give 0, and a number too large stops at the nearest qint32 limit
// instead of wrapping round.
TEST(StoryListQueryNumbers, LeadingNumberReadsAsFarAsItCan)
{
    // The lowest value is written as a subtraction because the literal 2147483648 doesn't fit a
    // 32-bit int.
    const std::pair<const char *, qint32> cases[] = {{"123", 123},        {"  42abc", 42},  {"-7", -7},
                                                     {"x1", 0},           {"", 0},          {"99999999999", 2147483647},
                                                     {"-99999999999", -2147483647 - 1}};
    for (const auto &[text, number] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(StoryListQuery::leadingNumber(QString::fromLatin1(text)), number);
    }
}

} // namespace
