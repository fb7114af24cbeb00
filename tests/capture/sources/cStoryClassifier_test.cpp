// Category, priority and cut of captured stories from catch words, priority codes and defaults.
#include "capture/config/cSourceConfig.h"
#include "capture/sources/cStoryClassifier.h"
#include "newsmodel/cNewsStory.h"

#include <gtest/gtest.h>

namespace {

// The table runs a classifier over one story per row and checks the category, priority and cut it
// leaves, and where a row asks for it, a line of its log. One configuration holds the catch words,
// priority codes and defaults for the whole table; a row changes only the search order in it and
// has a story of its own. After the table the defaults are replaced by an unusable priority and an
// empty cut, and one more story shows what is left untouched.
struct Case
{
    const char *name;
    qint32 order;
    QString title, cut, body;
    qint16 category, priority;   // what the story had
    qint16 wantCategory, wantPriority;
    QString wantCut;
    const char *logged;          // a line the log must hold, or nullptr
};

TEST(StoryClassifierRules, CatchWordsCodesAndDefaults)
{
    cSourceConfig config;
    config.DefaultStoryCategory = 200;
    config.DefaultStoryPriority = 5;
    cSourceText &text = config.TextConfiguration();
    text.SetPriorityCode(1, QStringLiteral("FLASH"));
    text.SetPriorityCode(2, QStringLiteral("URGENT"));
    text.DefaultCut = QStringLiteral("DEF");
    // Each catch word looks in another field and gives another number, so the resulting category
    // tells which rule matched: 301 the body, 302 the title, 303 the cut, 200 none of them.
    text.AddCategoryCode({QStringLiteral("storm"), ccfBody, ccmContains, 301});
    text.AddCategoryCode({QStringLiteral("election"), ccfTitle, ccmContains, 302});
    text.AddCategoryCode({QStringLiteral("SPT"), ccfCut, ccmStartsWith, 303});
    text.modStoryTitle.SetRawPrefix(QStringLiteral("<"));
    text.modStoryTitle.SetRawSuffix(QStringLiteral(">"));
    text.modAuthor.SetRawSuffix(QStringLiteral(" (wire)"));

    const Case cases[] = {
        {"body catch word overrides a given category", 0, "Title", "C1", "A storm is coming", 150, 0, 301, 5, "C1",
         "Overriding Story Category due to CatchWord Match - 301"},
        {"title-only catch word ignores the body", 0, "Title", "C1", "election day", 0, 0, 200, 5, "C1", nullptr},
        {"title catch word when the body has none", 0, "The election", "C1", "Nothing", 0, 0, 302, 5, "C1", nullptr},
        {"cut catch word last", 0, "Title", "SPT-4", "Nothing", 0, 0, 303, 5, "SPT-4", nullptr},
        {"only the text of an HTML body is searched", 0, "Title", "C", "<p class=\"storm\">calm</p>", 0, 0, 200, 5,
         "C", nullptr},
        {"a plain body is searched whole", 0, "Title", "C", "<x class=\"storm\">", 0, 0, 301, 5, "C", nullptr},
        {"order 2: code in the middle of the cut", 2, "No code", "the URGENT one", "b", 0, 0, 200, 2,
         "the URGENT one", "Found Priority URGENT (2) in Cut"},
        {"order 1 finds a code at the start only", 1, "x FLASH", "c", "b", 0, 0, 200, 5, "c", nullptr},
        {"order 3 finds it anywhere", 3, "x FLASH", "c", "b", 0, 0, 200, 1, "c", "Found Priority FLASH (1) in Title"},
        {"order 6 searches nowhere", 6, "FLASH", "c", "b", 0, 0, 200, 5, "c", nullptr},
        {"a priority the story had stays", 1, "FLASH", "c", "b", 0, 7, 200, 7, "c", nullptr},
        {"a blank cut takes the default", 0, "T", "   ", "b", 0, 0, 200, 5, "DEF", "Setting Cut to default: DEF"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // text refers into config, so the order set here reaches the classifier made from config
        // below.
        text.PriorityFieldSearchOrder = row.order;
        cNewsStory story;
        story.SetTitle(row.title);
        story.SetCut(row.cut);
        story.SetBody(row.body);
        story.SetAuthor(QStringLiteral("Desk"));
        story.SetCategory(row.category);
        story.SetPriority(row.priority);
        QStringList log;
        cStoryClassifier(config, [&log](const QString &line, qint32, qint32) { log << line; })
            .Text_CheckPrioritiesCategoriesCutNumber(&story);
        EXPECT_EQ(story.Category(), row.wantCategory);
        EXPECT_EQ(story.Priority(), row.wantPriority);
        EXPECT_EQ(story.Cut(), row.wantCut);
        // The markers of the two rules are put around the value here, not searched for: "Title"
        // becomes "<Title>", and the author, with a suffix alone, "Desk (wire)".
        EXPECT_EQ(story.Title(), "<" + row.title + ">");
        EXPECT_EQ(story.Author(), QStringLiteral("Desk (wire)"));
        // A row without a line makes no claim about the log, not even that it is empty.
        if (row.logged)
            EXPECT_TRUE(log.contains(QString::fromUtf8(row.logged))) << log.join('\n').toStdString();
    }

    // A default priority outside 0 to 9 leaves the story at 0; an empty default cut leaves the blanks.
    config.DefaultStoryPriority = 12;
    text.DefaultCut.clear();
    text.PriorityFieldSearchOrder = 0;
    cNewsStory story;
    story.SetCut(QStringLiteral("   "));
    // The log function is empty here, so the classifier must get through a run without one.
    cStoryClassifier(config, {}).Text_CheckPrioritiesCategoriesCutNumber(&story);
    EXPECT_EQ(story.Priority(), 0);
    EXPECT_EQ(story.Cut(), QStringLiteral("   "));
}

} // namespace
