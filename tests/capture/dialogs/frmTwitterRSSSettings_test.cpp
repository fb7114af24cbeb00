// The subscriptions window on a real news database, both engines, offscreen with scripted answers: the two
// lists as the table fills them, the buttons, F5, double-clicks, deletes (one the database refuses), Add and
// Edit through the editor, and the RSS cart range.
#include <gtest/gtest.h>
#include "ScriptedPrompter.h"

#include "tests/capture/frame/FrameTestSupport.h"
#include "tests/newsdb/NewsDbPlayoutFixture.h"

#include "capture/dialogs/frmTwitterRSSFeed.h"
#include "capture/dialogs/frmTwitterRSSSettings.h"
#include "common/uHoverButton.h"
#include "newsmodel/NewsDateText.h"
#include "newsmodel/cNewsDBSettings.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>

using frametest::ModalAnswerer;
using platform::PromptAnswer;

namespace {

// Runs each test once per engine. The helpers write rows straight into the tables through sql(),
// past the news object and the window, so a test has to rebuild, reload or open a window before
// such a row can show.
class TwitterRSSSettingsTest : public newsdbtest::NewsWithPlayoutTest
{
protected:
    // Type 1 rows belong to the Twitter list and type 2 rows to the RSS list. The new row's key
    // comes back, so a test can name that row later, as refuseDelete does.
    qint32 addFeed(qint32 type, const QString &source, qint32 category = 400, qint32 priority = 1,
                   const QVariant &retrieved = {})
    {
        QVariantMap row{{"FeedType", type}, {"Source", source}, {"Category", category}, {"Priority", priority}};
        // An invalid variant leaves the column out of the insert altogether, which is how a feed
        // that was never checked is made; the lists show it as "unknown".
        if (retrieved.isValid())
            row.insert("LastRetrieval", retrieved);
        return qint32(insertRow(sql(), "TwitterRSSFeeds", row));
    }
    // Without a playout system the window applies its looser cart number rules, so only the cart
    // range test passes one. The form is shown because the double-click test needs laid-out
    // entries to aim at.
    std::unique_ptr<frmTwitterRSSSettings> window(PlaySysAudio *playout = nullptr)
    {
        auto form = std::make_unique<frmTwitterRSSSettings>(&news, playout);
        form->show();
        return form;
    }
    // Takes the four columns in order: source, category path, priority, last check.
    static QStringList row(const QTreeWidgetItem *entry)
    {
        return {entry->text(0), entry->text(1), entry->text(2), entry->text(3)};
    }
    // Keeps the order from top to bottom, so comparing with an expected list checks the sorting as
    // well as the content.
    static QStringList sourcesShown(const QTreeWidget *list)
    {
        QStringList shown;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            shown << list->topLevelItem(i)->text(0);
        return shown;
    }
    // An empty string stands for no selection, so a lost selection fails a comparison instead of
    // reading from an empty list.
    static QString selectedSource(const QTreeWidget *list)
    {
        return list->selectedItems().isEmpty() ? QString() : list->selectedItems().first()->text(0);
    }
    // Makes the engine refuse to delete one subscription row (and only that one).
    void refuseDelete(qint32 reference)
    {
        // A trigger definition takes no bound parameters, so the key is written into the text.
        // Being an integer, it needs no quoting, and OLD.reference reads the same in both
        // dialects.
        const QString condition = "OLD.reference = " + QString::number(reference);
        QStringList statements;
        // SQLite holds the condition and the body in the trigger itself; the other engine needs a
        // function first and then a trigger that calls it, so the order of the two statements
        // matters.
        if (sql().engine() == platform::DbEngine::SQLite) {
            statements << "CREATE TRIGGER refuse_feed_delete BEFORE DELETE ON TwitterRSSFeeds WHEN " + condition
                              + " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END";
        } else {
            // RETURN OLD lets every other row be deleted: a BEFORE DELETE row trigger that returns
            // null would skip the delete without an error.
            statements << "CREATE FUNCTION refuse_feed_delete() RETURNS trigger AS $$ BEGIN IF " + condition
                              + " THEN RAISE EXCEPTION 'refused by the test'; END IF; RETURN OLD; END $$ LANGUAGE plpgsql"
                       << "CREATE TRIGGER refuse_feed_delete BEFORE DELETE ON twitterrssfeeds FOR EACH ROW EXECUTE "
                          "FUNCTION refuse_feed_delete()";
        }
        // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE.
        for (const QString &statement : statements)
            ASSERT_TRUE(sql().executeNative(statement).has_value()) << sql().lastError().description.toStdString();
        sql().forgetSchema();
    }
    // The position is in the target's own coordinates. sendEvent delivers at once, so the target's
    // handler has run by the time this returns.
    static void press(QWidget *target, QEvent::Type type, Qt::MouseButton button, QPoint at)
    {
        QMouseEvent event(type, at, target->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
};

} // namespace

// Rows go in out of order and with gaps in their data, so the expected rows check the sorting and
// the fallbacks together.
TEST_P(TwitterRSSSettingsTest, ListsShowTheSubscriptions)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // Category 501 is put under 500, the RSS root, directly in the table; the tree has to be
    // rebuilt before a feed in 501 can show as "RSS\Councils".
    insertRow(sql(), "StoryCategories", {{"ItemNumber", 501}, {"ParentItemNumber", 500}, {"Description", "Councils"}});
    news.UpdateCategoryTree();
    const QDateTime checked(QDate(2026, 5, 6), QTime(7, 8, 9));
    // Zebra goes in before apple, so the alphabetical order expected below cannot come from the
    // order of insertion.
    addFeed(1, "zebra", 401, 2, checked);
    addFeed(1, "apple", 777, 1);   // a category that has gone
    addFeed(2, "feeds.example/b", 500, 3);
    addFeed(2, "feeds.example/a", 501, 9);   // a priority that has gone
    addFeed(2, "feeds.example/c", 778, 1);

    auto form = window();
    EXPECT_EQ(form->windowTitle(), "Twitter / RSS Settings");
    EXPECT_GE(form->minimumWidth(), 600);
    EXPECT_GE(form->minimumHeight(), 349);
    EXPECT_EQ(form->lvwTwitter->headerItem()->text(0), "Username");
    EXPECT_EQ(form->lvwRSSFeeds->headerItem()->text(0), "Feed URL");
    EXPECT_EQ(form->lvwRSSFeeds->headerItem()->text(3), "Last checked");
    ASSERT_EQ(form->lvwTwitter->topLevelItemCount(), 2);
    // Category 777 does not exist, so the path falls back to the Twitter root, and the missing
    // check time reads "unknown".
    EXPECT_EQ(row(form->lvwTwitter->topLevelItem(0)), (QStringList{"apple", "Twitter", "Normal", "unknown"}));
    // Category 401 gives the path below the root and priority 2 reads "Important"; of the Twitter
    // rows only this one has a check time, shown in the same format as GeneralDateText.
    EXPECT_EQ(row(form->lvwTwitter->topLevelItem(1)),
              (QStringList{"zebra", "Twitter\\QuensorNews", "Important", GeneralDateText(checked)}));
    ASSERT_EQ(form->lvwRSSFeeds->topLevelItemCount(), 3);
    // Priority 9 matches no known priority and leaves its column blank, while the rest of the row
    // is still filled.
    EXPECT_EQ(row(form->lvwRSSFeeds->topLevelItem(0)), (QStringList{"feeds.example/a", "RSS\\Councils", "", "unknown"}));
    EXPECT_EQ(row(form->lvwRSSFeeds->topLevelItem(1)), (QStringList{"feeds.example/b", "RSS", "Flash", "unknown"}));
    EXPECT_EQ(row(form->lvwRSSFeeds->topLevelItem(2)).at(1), "RSS") << "a gone category shows the RSS root";
    EXPECT_FALSE(form->lvwTwitter->topLevelItem(0)->icon(0).isNull());
    for (const uHoverButton *button : {form->cmdAddTwitter, form->cmdEditTwitter, form->cmdDeleteTwitter, form->cmdAddRSS,
                                       form->cmdEditRSS, form->cmdDeleteRSS, form->cmdSaveRssCartRange})
        EXPECT_FALSE(button->autoRaise()) << button->text().toStdString() << " drawn as a button, not a flat caption";

    // Nothing selected: Edit and Delete are off; a selection turns them on.
    EXPECT_TRUE(form->cmdAddTwitter->isEnabled());
    // One button of each list is checked here, so both lists are seen to start without a
    // selection.
    EXPECT_FALSE(form->cmdEditTwitter->isEnabled());
    EXPECT_FALSE(form->cmdDeleteRSS->isEnabled());
    form->lvwRSSFeeds->setCurrentItem(form->lvwRSSFeeds->topLevelItem(1));
    EXPECT_TRUE(form->cmdEditRSS->isEnabled());
    EXPECT_TRUE(form->cmdDeleteRSS->isEnabled());

    // F5 reads both lists again and keeps the selection.
    addFeed(2, "feeds.example/0", 500, 1);
    // The new source sorts first and moves feeds.example/b from index 1 to 2, so the selection has
    // to follow the entry and not its position. The key goes to the Twitter list, yet the RSS list
    // must grow from 3 to 4.
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(form->lvwTwitter, &f5);
    EXPECT_EQ(form->lvwRSSFeeds->topLevelItemCount(), 4);
    EXPECT_EQ(selectedSource(form->lvwRSSFeeds), "feeds.example/b");
}

// The limit counts per list: 99 accounts leave Add on, the hundredth turns it off, and Add for RSS
// stays on throughout.
TEST_P(TwitterRSSSettingsTest, AddStopsAtAHundred)
{
    OPEN_NEWS_WITH_PLAYOUT();
    for (int i = 0; i < 99; ++i)
        addFeed(1, "user" + QString::number(i));
    auto form = window();
    EXPECT_TRUE(form->cmdAddTwitter->isEnabled());
    addFeed(1, "user99");
    // The hundredth row went in behind the window's back, so the button can change only after the
    // list is read again.
    form->LoadTwitterFeeds();
    EXPECT_FALSE(form->cmdAddTwitter->isEnabled());
    EXPECT_TRUE(form->cmdAddRSS->isEnabled());
}

// The cases share one window and one database and run in order: what one case leaves is what the
// next starts from. The trigger refuses d.example for the whole test.
TEST_P(TwitterRSSSettingsTest, DeletesAndTheirSelection)
{
    OPEN_NEWS_WITH_PLAYOUT();
    for (const char *source : {"a.example", "b.example", "c.example"})
        addFeed(2, source, 500);
    const qint32 refused = addFeed(2, "d.example", 500);
    ASSERT_NO_FATAL_FAILURE(refuseDelete(refused));
    auto form = window();
    QTreeWidget *list = form->lvwRSSFeeds;
    struct Delete
    {
        const char *what;
        QString source;
        PromptAnswer answer;
        QStringList left;
        QString selected;
        // One box is the question alone; two means that a refused delete brought up a further box
        // after the Yes.
        int prompts;
    };
    // From a, b, c, d the first two cases change nothing. Deleting b at index 1 then moves c into
    // that index, and c becomes the selection.
    const Delete cases[] = {
        {"No keeps it", "b.example", PromptAnswer::No, {"a.example", "b.example", "c.example", "d.example"}, "b.example", 1},
        {"a refused delete stays listed", "d.example", PromptAnswer::Yes, {"a.example", "b.example", "c.example", "d.example"},
         "d.example", 2},
        {"the next entry takes the place", "b.example", PromptAnswer::Yes, {"a.example", "c.example", "d.example"}, "c.example", 1},
        {"the last entry's place goes to the new last", "d.example", PromptAnswer::Yes, {"a.example", "c.example", "d.example"},
         "d.example", 2},
        {"after the last one, the one before", "c.example", PromptAnswer::Yes, {"a.example", "d.example"}, "d.example", 1},
    };
    for (const Delete &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<QTreeWidgetItem *> found = list->findItems(c.source, Qt::MatchExactly);
        // Exactly one match makes first() valid and shows that the earlier cases left the entry in
        // the list.
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found.first());
        testsupport::prompts().clear();
        // The answer has to be waiting before the click, because the question is asked and
        // answered inside it. Clearing first keeps the count below to this case alone.
        testsupport::prompts().queueAnswer(c.answer);
        form->cmdDeleteRSS->click();
        ASSERT_EQ(testsupport::prompts().shown().size(), c.prompts);
        const platform::PromptRecord asked = testsupport::prompts().shown().first();
        EXPECT_EQ(asked.text, "Do you wish to unsubscribe from " + c.source + " ?");
        // No is the default, so pressing Enter by reflex keeps the subscription.
        EXPECT_EQ(asked.defaultAnswer, PromptAnswer::No);
        EXPECT_EQ(sourcesShown(list), c.left);
        EXPECT_EQ(selectedSource(list), c.selected);
    }
    // The table is checked too, since a list alone could look right while the rows were still
    // stored: b and c are gone, a and the refused d remain.
    EXPECT_EQ(column(sql(), "SELECT Source FROM TwitterRSSFeeds ORDER BY Source"),
              (QVariantList{"a.example", "d.example"}));
    // The only entry deleted leaves an empty list.
    auto twitter = addFeed(1, "only");
    // The row was inserted directly, so without this reload there would be no entry at index 0 to
    // select.
    form->LoadTwitterFeeds();
    form->lvwTwitter->setCurrentItem(form->lvwTwitter->topLevelItem(0));
    testsupport::prompts().queueAnswer(PromptAnswer::Yes);
    form->cmdDeleteTwitter->click();
    EXPECT_EQ(form->lvwTwitter->topLevelItemCount(), 0);
    // The news object must have let go of the feed as well, not just the list and the table.
    EXPECT_EQ(news.GetFeedSettings(twitter), nullptr);
}

// The steps build on each other: the add leaves alpha, bravo and charlie, the edit renames bravo,
// and the double-clicks and the vanished row use that list.
TEST_P(TwitterRSSSettingsTest, AddEditAndDoubleClickKeepTheSelection)
{
    OPEN_NEWS_WITH_PLAYOUT();
    addFeed(1, "alpha", 401);
    addFeed(1, "bravo", 401);
    auto form = window();
    QTreeWidget *list = form->lvwTwitter;
    list->setCurrentItem(list->topLevelItem(1));
    {
        // A new account saved in the editor (its category already names it? no: the advice is declined).
        ModalAnswerer save([](QWidget &dialog) {
            // The cast is unchecked and relies on the feed editor being the dialog that opens; the
            // class name recorded by the answerer is compared after the click.
            auto &editor = static_cast<frmTwitterRSSFeed &>(dialog);
            editor.txtUsername->setText("charlie");
            // Queued before OK is pressed, because the advice about the category comes up while
            // the editor is saving.
            testsupport::prompts().queueAnswer(PromptAnswer::No);
            editor.cmdOK->click();
        });
        form->cmdAddTwitter->click();
        EXPECT_EQ(save.className, "frmTwitterRSSFeed");
    }
    EXPECT_EQ(sourcesShown(list), (QStringList{"alpha", "bravo", "charlie"}));
    // The new entry does not take the selection; it stays on bravo, which was selected before Add.
    EXPECT_EQ(selectedSource(list), "bravo");
    {
        ModalAnswerer rename([](QWidget &dialog) {
            auto &editor = static_cast<frmTwitterRSSFeed &>(dialog);
            // Shows that Edit opened the selected entry, before its name is changed.
            EXPECT_EQ(editor.txtUsername->text(), "bravo");
            editor.txtUsername->setText("bravo2");
            testsupport::prompts().queueAnswer(PromptAnswer::No);
            editor.cmdOK->click();
        });
        form->cmdEditTwitter->click();
        EXPECT_TRUE(rename.answered());
    }
    EXPECT_EQ(sourcesShown(list), (QStringList{"alpha", "bravo2", "charlie"}));
    // The source text has changed, so the selection can only be kept by following the subscription
    // itself and not its old name.
    EXPECT_EQ(selectedSource(list), "bravo2");

    // A left double-click on an entry edits it; one after a right press, or on no entry, does nothing.
    const QPoint onAlpha = list->visualItemRect(list->topLevelItem(0)).center();
    // Three pixels above the bottom of the viewport, well below the three short entries, so no
    // entry lies under this point.
    const QPoint belowAll(5, list->viewport()->height() - 3);
    struct Click
    {
        const char *what;
        Qt::MouseButton button;
        QPoint at;
        bool opens;
    };
    const Click clicks[] = {{"left on an entry", Qt::LeftButton, onAlpha, true},
                            {"right on an entry", Qt::RightButton, onAlpha, false},
                            {"left below the entries", Qt::LeftButton, belowAll, false}};
    for (const Click &c : clicks) {
        SCOPED_TRACE(c.what);
        // A fresh answerer for each case, so answered() tells only whether this double-click
        // opened an editor.
        ModalAnswerer editor;
        // The events go to the viewport, where an item view takes its mouse input. The press must
        // come first, since the view accepts a double-click on an entry only if the press before
        // it hit the same one.
        press(list->viewport(), QEvent::MouseButtonPress, c.button, c.at);
        press(list->viewport(), QEvent::MouseButtonRelease, c.button, c.at);
        press(list->viewport(), QEvent::MouseButtonDblClick, c.button, c.at);
        // Gives an editor that opens from the event loop time to appear; without this wait the two
        // cases that expect none could pass too early.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(editor.answered(), c.opens);
    }

    // An entry whose row went meanwhile: the editor says so and the list stays as it was.
    sql().execute("DELETE FROM TwitterRSSFeeds WHERE Source=?", {"charlie"});
    // Index 2 is charlie, still listed because the row was deleted without telling the window.
    list->setCurrentItem(list->topLevelItem(2));
    testsupport::prompts().clear();
    ModalAnswerer none;
    form->cmdEditTwitter->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(none.answered());
    EXPECT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_EQ(list->topLevelItemCount(), 3);
}

// The cases share one database and run in order, so the stored values expected after a refusal are
// those of the last range that was saved.
TEST_P(TwitterRSSSettingsTest, TheRSSCartRange)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // Sets up the default range checked at the end, which starts right after this cart.
    news.Settings()->SetCaptureAudioRangeEnd(9099);
    const QString noStart = "You must enter a valid number for the start of the RSS Cart Range!";
    const QString noEnd = "You must enter a valid number for the end of the RSS Cart Range!";
    const QString notHigher = "The cart number for the end of the RSS Cart Range must be higher than the start!";
    const QString saved = "Your Cart Range has been saved";
    struct Range
    {
        const char *what;
        bool playout;
        QString start, end;
        QString message;
        QString storedStart, storedEnd;   // after the case
    };
    // With a playout system 1000000 is refused as an end, while without one 2000000 is accepted.
    // "0012" is stored as "12", so the number is saved and not the typed text. The last case is
    // refused and leaves 1 and 2000000 in place.
    const Range cases[] = {
        {"an empty start", true, "", "9200", noStart, "", ""},
        {"start 0", true, "0", "9200", noStart, "", ""},
        {"no end", true, "9100", "", noEnd, "", ""},
        {"a cart number the playout system cannot have", true, "9100", "1000000", noEnd, "", ""},
        {"end equal to the start", true, "9100", "9100", notHigher, "", ""},
        {"end after the start", true, "9100", "9101", saved, "9100", "9101"},
        {"leading zeros go", true, "0012", "0020", saved, "12", "20"},
        {"without the playout system: whole numbers from 1", false, "1", "2000000", saved, "1", "2000000"},
        {"without the playout system, 0 is no cart", false, "0", "5", noStart, "1", "2000000"},
    };
    for (const Range &c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case starts from the stored range, and the two boxes are then
        // overwritten with the case's own text.
        auto form = window(c.playout ? &audio() : nullptr);
        form->txtRSSCartRangeStart->setText(c.start);
        form->txtRSSCartRangeEnd->setText(c.end);
        testsupport::prompts().clear();
        form->cmdSaveRssCartRange->click();
        ASSERT_EQ(testsupport::prompts().shown().size(), 1);
        EXPECT_EQ(testsupport::prompts().shown().first().text, c.message);
        EXPECT_EQ(testsupport::prompts().shown().first().icon,
                  c.message == saved ? platform::PromptIcon::Information : platform::PromptIcon::Exclamation);
        // The empty default shows that the refused first cases stored nothing at all, not even the
        // valid half of a range.
        EXPECT_EQ(news.Settings()->DatabaseSetting("RSSCartRangeStart", QString()).toString(), c.storedStart);
        EXPECT_EQ(news.Settings()->DatabaseSetting("RSSCartRangeEnd", QString()).toString(), c.storedEnd);
    }
    // What the boxes show: the stored range, or the 101 carts after the capture range.
    EXPECT_EQ(window()->txtRSSCartRangeStart->text(), "1");
    // With both stored values gone the window works out its own range: 9099 + 1 = 9100 for the
    // start and 9100 + 100 = 9200 for the end.
    sql().execute("DELETE FROM Settings WHERE Item LIKE ?", {"RSSCartRange%"});
    auto fresh = window();
    EXPECT_EQ(fresh->txtRSSCartRangeStart->text(), "9100");
    EXPECT_EQ(fresh->txtRSSCartRangeEnd->text(), "9200");
    EXPECT_EQ(fresh->txtRSSCartRangeEnd->maxLength(), 8);
}

// With neither a news object nor a playout system the window must still be built, with empty lists
// and boxes and without a message. No engine is involved, so this is a plain test.
TEST(TwitterRSSSettingsWithoutDatabase, ListsStayEmpty)
{
    frmTwitterRSSSettings form(nullptr, nullptr);
    EXPECT_EQ(form.lvwTwitter->topLevelItemCount(), 0);
    EXPECT_TRUE(form.txtRSSCartRangeStart->text().isEmpty());
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

// Each test runs for every engine the helper lists, with the engine's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, TwitterRSSSettingsTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<testing::TestParamInfo<testsupport::Engine>>);
