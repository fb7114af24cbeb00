// The subscription editor on a real news database, both engines, offscreen with scripted answers: what it
// shows for a new, a stored and a vanished subscription, its checks and questions in order, what it stores,
// duplicates in any letter case, and the new category it makes.
#include <gtest/gtest.h>
#include "ScriptedPrompter.h"

#include "tests/newsdb/NewsDbPlayoutFixture.h"

#include "capture/dialogs/frmTwitterRSSFeed.h"
#include "common/uComboImageBox.h"
#include "common/uHoverButton.h"
#include "newsmodel/NewsDateText.h"
#include "newsmodel/cTwitterRSSFeed.h"
#include "platform/category/CategoryItem.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using platform::PromptAnswer;

namespace {

// The helpers write and read the tables by SQL, while the editor works through the news object.
// What the editor stores is therefore checked without relying on the code that stored it.
class TwitterRSSFeedTest : public newsdbtest::NewsWithPlayoutTest
{
protected:
    // Returns the new row's reference. Values in more replace the ones set here. The status 1234
    // is there so that a test can see whether an edit empties it.
    qint32 addFeed(qint32 type, const QString &source, qint32 category, qint32 priority, const QVariantMap &more = {})
    {
        QVariantMap row{{"FeedType", type}, {"Source", source}, {"Category", category}, {"Priority", priority},
                        {"LastStatusID", "1234"}};
        row.insert(more);
        return qint32(insertRow(sql(), "TwitterRSSFeeds", row));
    }
    // The feed type is set before the details are loaded, since a new subscription takes its
    // texts, length limit and category from it. Reference 0 means a new subscription.
    std::unique_ptr<frmTwitterRSSFeed> editor(qint32 type, qint32 reference = 0)
    {
        auto form = std::make_unique<frmTwitterRSSFeed>(&news);
        form->SetFeedType(type);
        EXPECT_TRUE(form->LoadDetails(reference));
        return form;
    }
    QStringList prompts() const
    {
        QStringList texts;
        for (const platform::PromptRecord &record : testsupport::prompts().shown())
            texts << record.text;
        return texts;
    }
    // Sorted by reference, so a subscription that has just been added comes last.
    QVariantList sources(qint32 type)
    {
        return column(sql(), "SELECT Source FROM TwitterRSSFeeds WHERE FeedType=? ORDER BY Reference", {type});
    }
    // Adds a story category row below parent and reloads the trees.
    void addCategory(qint32 number, const QString &name, qint32 parent)
    {
        insertRow(sql(), "StoryCategories", {{"ItemNumber", number}, {"ParentItemNumber", parent}, {"Description", name}});
        // The row goes in by SQL, past the news object. Without the reload its category tree would
        // lack the row, and the editor could not select it.
        news.UpdateCategoryTree();
    }
};

} // namespace

TEST_P(TwitterRSSFeedTest, ShowsANewAStoredAndAVanishedSubscription)
{
    OPEN_NEWS_WITH_PLAYOUT();
    struct Fresh
    {
        qint32 type;
        QString name, prefix, lastChecked;
        int maximumLength;
        qint16 category;
    };
    // Each type starts in its own top-level category, 400 for Twitter and 500 for RSS.
    const Fresh fresh[] = {{1, "Twitter user name:", "@", "This user's Twitter feed was last checked at:", 15, 400},
                           {2, "RSS Feed:", "http(s)://", "This RSS feed was last checked at:", 255, 500}};
    for (const Fresh &f : fresh) {
        SCOPED_TRACE(f.type);
        auto form = editor(f.type);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        EXPECT_EQ(form->windowTitle(), "Twitter / RSS Feed Settings");
        EXPECT_EQ(form->lblUsername->text(), f.name);
        EXPECT_EQ(form->lblPrefix->text(), f.prefix);
        EXPECT_EQ(form->lblLastChecked->text(), f.lastChecked);
        EXPECT_EQ(form->txtUsername->maxLength(), f.maximumLength);
        EXPECT_EQ(form->comboCategory->SelectedValue(), f.category);
        // The least urgent priority, as a new source has: a new feed's items are no flash.
        EXPECT_EQ(form->comboPriority->currentText(), "Normal");
        EXPECT_EQ(form->comboPriority->currentData().toInt(), 1);
        EXPECT_TRUE(form->lblLastChecked->isHidden());
        EXPECT_FALSE(form->cmdOK->isEnabled());
        EXPECT_EQ(form->cmdNewCategory->toolTip(), "New Sub-Category");
        EXPECT_FALSE(form->cmdNewCategory->autoRaise()) << "drawn as a button, not a flat caption";
    }

    const QDateTime checked(QDate(2026, 3, 4), QTime(5, 6, 7));
    // Priority 2 and category 500 differ from what a new Twitter subscription gets, and the
    // priority also from a new RSS one, so a value that was not loaded can be told apart.
    const qint32 stored = addFeed(2, "feeds.example/news", 500, 2, {{"LastRetrieval", checked}});
    auto form = editor(2, stored);
    EXPECT_EQ(form->txtUsername->text(), "feeds.example/news");
    EXPECT_EQ(form->comboCategory->SelectedValue(), 500);
    EXPECT_EQ(form->comboPriority->currentText(), "Important");
    // This editor has not been shown, and isVisible would be false for all its labels. isHidden
    // tells whether the label itself was hidden.
    EXPECT_FALSE(form->lblLastChecked->isHidden());
    EXPECT_EQ(form->lblLastCheckedValue->text(), GeneralDateText(checked));
    EXPECT_FALSE(form->cmdOK->isEnabled());
    form->txtUsername->setText("feeds.example/other");
    EXPECT_TRUE(form->cmdOK->isEnabled());
    // This row has no retrieval time, so there is no value to show.
    auto never = editor(1, addFeed(1, "quensor", 401, 1));
    EXPECT_TRUE(never->lblLastCheckedValue->isHidden());

    // A row removed since the list was read: said, and the editor counts as cancelled.
    frmTwitterRSSFeed gone(&news);
    gone.SetFeedType(1);
    // Only two rows were added, so a reference 100 higher belongs to none.
    EXPECT_FALSE(gone.LoadDetails(stored + 100));
    EXPECT_TRUE(gone.Cancelled());
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_EQ(testsupport::prompts().shown().first().icon, platform::PromptIcon::Exclamation);
}

// Each case fills a new editor, queues its answers and clicks OK once. The list of prompts must
// match exactly, so it fixes both the order of the checks and the point where a save stops.
TEST_P(TwitterRSSFeedTest, ChecksAndQuestionsInOrder)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // 402 and 403 are named after accounts, in lower case, while the cases type them in mixed
    // case. This shows that the match ignores case and the leading @.
    addCategory(402, "@bbcnews", 400);
    addCategory(403, "@skynews", 400);
    addCategory(501, "Councils", 500);
    addFeed(1, "Taken", 400, 1);
    addFeed(2, "feeds.example/taken", 501, 1);
    const QString noTwitterName = "You must enter a Twitter username to subscribe to.";
    const QString twitterAdvice = "It is best practice to store each persons tweets into their own category.\n\n"
                                  "Would you like to create a new Category for this Twitter feed?";
    const QString useFound = "A Twitter category called '@bbcnews' already exists, do you want to use this category instead?";
    const QString rssAdvice = "It is best practice to store each RSS feed in a separate sub-category.\n\n"
                              "Would you like to create a new Category for this RSS feed?";
    struct Case
    {
        const char *what;
        qint32 type;
        QString text;
        qint16 category;   // -1: none selected
        int priority;      // position; -1: none
        QList<PromptAnswer> answers;
        QStringList asked;
        QString storedSource;   // empty: nothing saved
        qint16 storedCategory;
    };
    const Case cases[] = {
        {"blanks only", 1, "   ", 400, 0, {}, {noTwitterName}, {}, 0},
        {"blanks only, RSS", 2, " ", 500, 0, {}, {"You must enter a RSS feed URL to subscribe to."}, {}, 0},
        {"no category", 1, "itv", -1, 0, {}, {"You must enter a Category to put this user's tweets into."}, {}, 0},
        {"advice cancelled", 1, "itv", 400, 0, {PromptAnswer::Cancel}, {twitterAdvice}, {}, 0},
        {"advice declined; no priority", 1, "itv", 400, -1, {PromptAnswer::No}, {twitterAdvice, "You must enter a Priority for this user's tweets."}, {}, 0},
        {"advice declined saves, without the @", 1, "@i@tv", 400, 0, {PromptAnswer::No}, {twitterAdvice}, "itv", 400},
        {"blanks around a name are not stored", 1, " itn ", 400, 0, {PromptAnswer::No}, {twitterAdvice}, "itn", 400},
        {"a category of that name is offered and taken", 1, "BBCnews", 400, 1, {PromptAnswer::Yes}, {useFound}, "BBCnews", 402},
        {"the selected category names the account: no question", 1, "SkyNews", 403, 0, {}, {}, "SkyNews", 403},
        {"a taken name in another case", 1, "taken", 401, 0, {PromptAnswer::No},
         {twitterAdvice, "Twitter user 'taken' is already subscribed to."}, {}, 0},
        {"a top-level RSS category: declined saves there", 2, "feeds.example/a", 500, 0, {PromptAnswer::No}, {rssAdvice},
         "feeds.example/a", 500},
        {"an RSS sub-category: no question; Enter alone strips the scheme, the host is stored in lower case", 2,
         "  HTTP://Feeds.Example/B", 501, 0, {}, {}, "feeds.example/B", 501},
        {"a login keeps its letters", 2, "Reader:Pass@Feeds.Example/C", 501, 0, {}, {}, "Reader:Pass@feeds.example/C", 501},
        {"https keeps its scheme", 2, "https://secure.example/c", 501, 0, {}, {}, "https://secure.example/c", 501},
        {"a taken address in another case, typed with its scheme", 2, "Http://FEEDS.example/Taken", 501, 0, {},
         {"RSS Feed 'FEEDS.example/Taken' is already subscribed to."}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Saved rows stay in the table for the cases that follow, so each case compares with the
        // list just before it. Each saved source must be different, or a later case would be
        // refused as a duplicate.
        const QVariantList before = sources(c.type);
        auto form = editor(c.type);
        form->txtUsername->setText(c.text);
        if (c.category < 0)
            form->comboCategory->setCurrentIndex(-1);
        else
            ASSERT_TRUE(form->comboCategory->SelectValue(c.category));
        form->comboPriority->setCurrentIndex(c.priority);
        testsupport::prompts().clear();
        for (PromptAnswer answer : c.answers)
            testsupport::prompts().queueAnswer(answer);
        form->show();
        form->cmdOK->click();
        EXPECT_EQ(prompts(), c.asked);
        const QVariantList after = sources(c.type);
        // A refusal or a cancelled question must leave the table as it was and the editor open, so
        // the user can correct the entry.
        if (c.storedSource.isEmpty()) {
            EXPECT_EQ(after, before);
            EXPECT_TRUE(form->isVisible());
            continue;
        }
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(after.last().toString(), c.storedSource);
        // The category is read from the table, because accepting an offered category changes it:
        // the BBCnews case selects 400 and is stored in 402.
        EXPECT_EQ(scalar(sql(), "SELECT Category FROM TwitterRSSFeeds WHERE Source=?", {c.storedSource}).toInt(),
                  c.storedCategory);
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(form->Cancelled());
    }
}

TEST_P(TwitterRSSFeedTest, AnEditKeepsTheRetrievalAndEmptiesTheStatus)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const QDateTime checked(QDate(2026, 1, 2), QTime(3, 4, 5));
    const qint32 reference = addFeed(1, "quensor", 401, 1, {{"LastRetrieval", checked}});
    auto form = editor(1, reference);
    form->comboCategory->SelectValue(400);
    // Position 2 is stored as priority 3, since the stored values start at 1.
    form->comboPriority->setCurrentIndex(2);
    // Its own name is no duplicate; the category names no account, and the advice is declined.
    testsupport::prompts().queueAnswer(PromptAnswer::No);
    form->cmdOK->click();
    EXPECT_FALSE(form->Cancelled());
    // Read back through the news object after the save, so these are the stored values and not
    // those still held by the editor.
    const std::shared_ptr<cTwitterRSSFeed> saved = news.GetFeedSettings(reference);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->Category(), 400);
    EXPECT_EQ(saved->Priority(), 3);
    EXPECT_EQ(saved->LastRetrieval(), checked);
    EXPECT_EQ(scalar(sql(), "SELECT LastStatusID FROM TwitterRSSFeeds WHERE Reference=?", {reference}).toString(), "");
    // Still one row, so the edit changed the subscription and did not add a second.
    EXPECT_EQ(sources(1).size(), 1);

    // A changed name followed by Cancel must leave the stored row alone.
    auto cancelled = editor(1, reference);
    cancelled->txtUsername->setText("other");
    cancelled->cmdCancel->click();
    EXPECT_TRUE(cancelled->Cancelled());
    EXPECT_EQ(news.GetFeedSettings(reference)->source(), "quensor");
}

TEST_P(TwitterRSSFeedTest, ANewCategoryIsMadeAndSelected)
{
    OPEN_NEWS_WITH_PLAYOUT();
    auto form = editor(1);
    // Typed in lower case, while the category made below is "@NewsDesk". The second OK must still
    // see the two as the same account.
    form->txtUsername->setText("newsdesk");
    {
        // Yes to the advice: the input box suggests "@" and the name; OK saves nothing yet.
        newsdbtest::InputBoxAnswerer answerer("@NewsDesk");
        testsupport::prompts().queueAnswer(PromptAnswer::Yes);
        form->cmdOK->click();
        EXPECT_EQ(answerer.asked, 1);
        EXPECT_EQ(answerer.lastTitle, "Add Story Category");
        EXPECT_EQ(answerer.lastPrompt, "What is the name for the Category?");
    }
    // Making the category only selects it. The subscription is stored by a second OK, after the
    // user has seen the result.
    EXPECT_TRUE(sources(1).isEmpty());
    const platform::CategoryItem *made = news.StoryCategories()->FindItem(form->comboCategory->SelectedValue());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Description(), "@NewsDesk");
    EXPECT_EQ(made->ParentItemNumber(), 400);
    EXPECT_EQ(made->IconReference(), "Twitter");
    EXPECT_EQ(made->KillHours(), 240);
    // The checks above read the tree in memory. This one shows that the category also reached the
    // table.
    EXPECT_EQ(scalar(sql(), "SELECT ParentItemNumber FROM StoryCategories WHERE Description=?", {"@NewsDesk"}).toInt(), 400);
    // Gives the parent's number, 0 for a top-level category and -1 for a number that does not
    // exist, so callers can tell the last two apart.
    EXPECT_EQ(form->GetParentCategory(made->ItemNumber()), 400);
    EXPECT_EQ(form->GetParentCategory(400), 0);
    EXPECT_EQ(form->GetParentCategory(12345), -1);
    // The combo box marks the level with dashes, four for a category directly below a top-level
    // one.
    EXPECT_EQ(form->comboCategory->SelectedText(), "----@NewsDesk");
    EXPECT_TRUE(form->cmdOK->isEnabled());
    // Now the category names the account: OK saves into it without a question.
    testsupport::prompts().clear();
    form->cmdOK->click();
    EXPECT_TRUE(prompts().isEmpty());
    ASSERT_EQ(sources(1).size(), 1);
    EXPECT_EQ(scalar(sql(), "SELECT Priority FROM TwitterRSSFeeds WHERE Source=?", {"newsdesk"}).toInt(), 1)
        << "the preset, least urgent priority is stored";

    // The input box cancelled: nothing made.
    auto rss = editor(2);
    const int categories = rss->comboCategory->ItemCount();
    {
        // The second argument makes the answerer cancel the input box, so its text must not be
        // used.
        newsdbtest::InputBoxAnswerer answerer("ignored", true);
        rss->cmdNewCategory->click();
    }
    EXPECT_EQ(rss->comboCategory->ItemCount(), categories);

    // No number left for a category: a clear refusal.
    insertRow(sql(), "StoryCategories", {{"ItemNumber", 32767}, {"ParentItemNumber", 0}, {"Description", "Last"}});
    // 32767 is the largest number a 16-bit category number can hold. Many lower numbers are still
    // free, so the refusal shows that new categories are numbered after the highest one and gaps
    // are not filled.
    news.UpdateCategoryTree();
    const int topCategories = news.StoryCategories()->ChildCount();
    testsupport::prompts().clear();
    {
        newsdbtest::InputBoxAnswerer answerer("Another");
        rss->cmdNewCategory->click();
    }
    EXPECT_EQ(prompts(), QStringList{"There is no free Category number left for a new Category."});
    EXPECT_EQ(news.StoryCategories()->ChildCount(), topCategories);
}

// Runs every test above once for each database engine that allEngines returns.
INSTANTIATE_TEST_SUITE_P(Engines, TwitterRSSFeedTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<testing::TestParamInfo<testsupport::Engine>>);
