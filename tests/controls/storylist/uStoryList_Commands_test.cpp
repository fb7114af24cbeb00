// What the story list's commands do: the host's events with the fetched item, the changes the list
// makes itself (used this hour, locks, priority, archive), the read state and the find commands.
#include "StoryListFixture.h"
#include "ScriptedPrompter.h"

#include "controls/storylist/LockPicture.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"

#include <QKeyEvent>

using namespace storylisttest;
using platform::PromptAnswer;

namespace {

// Works the story list as a user does, by right-clicks, menu items, keys and buttons, and judges
// each command by what it leaves behind: the row in the database, the event raised, the box shown
// or the text of the search box. A test first calls openPlaced, then adds its items, then lets
// rightClickRow list and select one, and only then triggers an action by name. The order matters,
// because the commands act on the selected row and on the menu as it was prepared for it. The
// list, the prompts and the recorded events are shared by all cases of a test, so each loop clears
// what it is about to compare.
class StoryListCommandsTest : public StoryListUtcTest
{
protected:
    // Opens the list and binds it, ready for right-clicks. A fatal failure in here returns from
    // this helper alone, so tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void openPlaced()
    {
        ASSERT_NO_FATAL_FAILURE(openList());
        // A presenter that shows nothing: a right-click prepares the menu without opening it, and
        // the test triggers the items by name instead of having to close a popup.
        list->SetMenuPresenter([](QMenu *, const QPoint &) {});
        bind();
    }

    // Another desk's statement on the news database, through a connection of its own; one row changed.
    static void otherDeskRuns(const testsupport::ScratchDatabase &db, const QString &statement,
                              const QVariantList &values)
    {
        // The change goes past the list and its data layer, so the list can learn of it only by
        // reading the database.
        platform::DbConnection otherDesk;
        ASSERT_TRUE(otherDesk.open(db.connectText())) << otherDesk.lastError().description.toStdString();
        // Exactly one row must change: a wrong reference would change none and fail here, not
        // later as a puzzling lock state.
        ASSERT_EQ(otherDesk.execute(statement, values), 1);
    }

    // Clicks a menu item, answering Yes to what it asks; the text of the last box shown ("" for none).
    QString clickAnsweredYes(const char *item)
    {
        // Boxes recorded earlier would otherwise be taken for this click's.
        testsupport::prompts().clear();
        testsupport::prompts().queueAnswer(PromptAnswer::Yes);
        action(item)->trigger();
        // The last box counts because one click can show two: a bulletin's lock first asks its
        // question, and then tells that someone else holds it.
        const QList<platform::PromptRecord> shown = testsupport::prompts().shown();
        return shown.isEmpty() ? QString() : shown.last().text;
    }
    // Selects a row of the category listed and prepares its menu, as a right-click does.
    void rightClickRow(qint32 type, qint16 category, qint32 reference)
    {
        // The category is listed anew at each call, so rows written straight to the database since
        // the last call are found too.
        show(type, category);
        const int row = rowOf(reference);
        // rowOf counts from 1 and gives 0 for a reference that is not listed, so this stops the
        // helper before it clicks a row that is not there.
        ASSERT_GT(row, 0) << reference;
        // The press names the right button as held down, the release names none: by then it is up
        // again.
        mouse(grid()->viewport(), QEvent::MouseButtonPress, Qt::RightButton, rowPoint(row), Qt::RightButton);
        mouse(grid()->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, rowPoint(row));
        // Commands act on the selection. If the click had missed its row, a later check would fail
        // for a reason that has nothing to do with the command.
        ASSERT_EQ(list->SelectedReference(), reference);
    }
    // Finds a menu item by its object name anywhere below the list. An ASSERT cannot be used in a
    // function that returns a value, so a wrong name is reported by EXPECT and null is returned.
    QAction *action(const char *name) const
    {
        QAction *found = list->findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Reads the stored value from the database, not what the grid shows. The column name is joined
    // into the statement, as a name cannot be bound, so pass only fixed names; the reference is
    // bound.
    QVariant storyField(qint32 story, const QString &column)
    {
        return scalar(sql(), "SELECT " + column + " FROM Stories WHERE Reference=?", {story});
    }
    // Fixes the list's clock at a quarter past the given hour, in UTC, so that "this hour" does
    // not depend on when the test runs. The hour must be 0 to 23, or the QTime is invalid.
    void pinHour(int hour)
    {
        list->SetClock([hour] { return QDateTime(QDate(2026, 3, 10), QTime(hour, 15), Qt::UTC); });
    }

    // Every item event the list raises, as "Event:reference" (0 for no item).
    QStringList events;
    // Call once per test and after the list is open: the connections are made to the present list,
    // and a second call would record each event twice.
    void recordEvents()
    {
        // Makes one handler per event, each with its own prefix. The name is kept as a bare
        // pointer, which is sound for the string literals passed below because they live as long
        // as the program.
        const auto item = [this](const char *name) {
            return [this, name](const std::shared_ptr<iNewsItem> &newsItem) {
                events << QString::fromLatin1(name) + ":" + QString::number(newsItem ? newsItem->Reference() : 0);
            };
        };
        QObject::connect(list.get(), &uStoryList::OpenItem, item("Open"));
        QObject::connect(list.get(), &uStoryList::CopyItem, item("Copy"));
        QObject::connect(list.get(), &uStoryList::DeleteItem, item("Delete"));
        QObject::connect(list.get(), &uStoryList::EditItem, item("Edit"));
        QObject::connect(list.get(), &uStoryList::NewItem, item("New"));
        QObject::connect(list.get(), &uStoryList::ImportNewItem, item("Import"));
        // These two carry a media number as text instead of an item, so cart 4711 is recorded as
        // "Play:4711".
        QObject::connect(list.get(), &uStoryList::PlayHDRef, [this](const QString &id) { events << "Play:" + id; });
        QObject::connect(list.get(), &uStoryList::JumpToHDRef, [this](const QString &id) { events << "Jump:" + id; });
    }
};

// Runs each command twice over: first on an item that exists, where it must raise exactly its own
// event, then on a selected row whose item has been deleted underneath it.
TEST_P(StoryListCommandsTest, ItemCommandsRaiseTheirEventWithTheFetchedItem)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    recordEvents();
    ASSERT_NO_FATAL_FAILURE(addMedia(4711, QStringLiteral("Cart"), 1));
    const qint32 story = addStory(QStringLiteral("Story"), 100, 0.1);
    // The story has this one cart, which is where the 4711 expected from the single-cart commands
    // comes from.
    linkAudio(story, 1, 4711);
    const qint32 bulletin = addBulletin(QStringLiteral("Bulletin"), 1, 0.1);
    const QString s = QString::number(story);
    const QString b = QString::number(bulletin);

    // sendEvent delivers the key before it returns, so the event is already recorded when the
    // lambda ends. An accepted key shows that the list used it and did not pass it on.
    const auto enter = [this] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(grid(), &press);
        EXPECT_TRUE(press.isAccepted());
    };
    // The row is looked up at the moment of the click, since its place depends on what is listed
    // then.
    const auto doubleClick = [this](qint32 reference) {
        mouse(grid()->viewport(), QEvent::MouseButtonDblClick, Qt::LeftButton, rowPoint(rowOf(reference)), Qt::LeftButton);
    };
    struct Case
    {
        qint32 type;
        qint32 reference;
        std::function<void()> command;
        QString event;
        // True for commands that still raise their event once the stories or bulletins are
        // deleted; the second loop leaves these out.
        bool raisedWhenDeleted;
    };
    const Case cases[] = {
        {nitStory, story, [&] { action("mnuOpen")->trigger(); }, "Open:" + s, false},
        {nitStory, story, [&] { doubleClick(story); }, "Open:" + s, false},
        {nitStory, story, enter, "Open:" + s, false},
        {nitStory, story, [&] { action("mnuCopy")->trigger(); }, "Copy:" + s, false},
        {nitStory, story, [&] { action("mnuDelete")->trigger(); }, "Delete:" + s, false},
        {nitStory, story, [&] { action("mnuPlaySingleCart")->trigger(); }, "Play:4711", true},
        {nitStory, story, [&] { action("mnuJumpToSingleCart")->trigger(); }, "Jump:4711", true},
        {nitAudio, 4711, [&] { action("mnuOpenAudio")->trigger(); }, "Open:4711", true},
        {nitAudio, 4711, [&] { action("mnuEditAudio")->trigger(); }, "Edit:4711", true},
        {nitAudio, 4711, [&] { action("mnuDeleteAudio")->trigger(); }, "Delete:4711", true},
        {nitAudio, 4711, [&] { action("mnuPlayAudio")->trigger(); }, "Play:4711", true},
        {nitBulletin, bulletin, [&] { action("mnuOpenBulletin")->trigger(); }, "Open:" + b, false},
        {nitBulletin, bulletin, [&] { action("mnuDeleteBulletin")->trigger(); }, "Delete:" + b, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event.toStdString());
        // Category 0 lists the whole type, so one call suits stories, audio and bulletins alike.
        ASSERT_NO_FATAL_FAILURE(rightClickRow(c.type, 0, c.reference));
        // Cleared after the right-click, so that only what the command itself raises is compared.
        events.clear();
        c.command();
        // Comparing with a list of one also catches an event raised twice, or a second event of
        // another kind.
        EXPECT_EQ(events, QStringList{c.event});
    }
    // Items gone meanwhile raise nothing (news audio stays an item of its number). The rows still show.
    for (const auto &[type, table, reference] :
         {std::tuple{nitStory, "Stories", story}, std::tuple{nitBulletin, "Bulletins", bulletin}}) {
        // The row is selected while its item still exists; the delete comes after, so the command
        // meets a row on screen with nothing behind it.
        ASSERT_NO_FATAL_FAILURE(rightClickRow(type, 0, reference));
        ASSERT_TRUE(sql().execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table)).has_value());
        for (const Case &c : cases) {
            // Only commands of the selected row's type apply. Audio cases are never run here,
            // because neither pair of the outer loop is audio.
            if (c.type != type || c.raisedWhenDeleted)
                continue;
            SCOPED_TRACE("deleted " + c.event.toStdString());
            events.clear();
            c.command();
            EXPECT_TRUE(events.isEmpty());
        }
    }
}

// Presses the button for a new or imported item in several categories and checks that the host
// receives an item of the listed type, not yet stored, with the category already filled in.
TEST_P(StoryListCommandsTest, NewItemAndImportButtonsRaiseUnsavedItemsOfTheCategory)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    std::vector<std::shared_ptr<iNewsItem>> made;
    // Both events feed one list, so a button that raised both, or raised one twice, would fail the
    // count of one.
    QObject::connect(list.get(), &uStoryList::NewItem, [&](const std::shared_ptr<iNewsItem> &item) { made.push_back(item); });
    QObject::connect(list.get(), &uStoryList::ImportNewItem,
                     [&](const std::shared_ptr<iNewsItem> &item) { made.push_back(item); });
    struct Case
    {
        qint32 type;
        qint16 category;
        const char *button;
        // A negative value means that the category is not checked.
        qint16 expectedCategory;
    };
    const Case cases[] = {{nitStory, 101, "hovNewItem", 101},
                          {nitBulletin, 1, "hovNewItem", 1},
                          {nitAudio, 1, "hovImportNew", 1},
                          {nitStory, 0, "hovNewItem", -1}};   // the root keeps the item's own category
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button + std::to_string(c.type));
        made.clear();
        show(c.type, c.category);
        child<QToolButton>(c.button)->click();
        ASSERT_EQ(made.size(), 1u);
        ASSERT_NE(made[0], nullptr);
        EXPECT_EQ(made[0]->ItemType(), c.type);
        // Reference 0 marks an item that has no row in the database yet.
        EXPECT_EQ(made[0]->Reference(), 0);
        if (c.expectedCategory >= 0)
            EXPECT_EQ(made[0]->Category(), c.expectedCategory);
    }
}

// Toggles the hour in the story's list of used hours and compares the stored text exactly, blanks
// included. For example, "8 12" becomes "8 10 12" and a second use would lead back to "8 12".
TEST_P(StoryListCommandsTest, MarkUsedThisHourAddsAndRemovesTheHour)
{
    OPEN_NEWS_WITH_PLAYOUT();
    addUser();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    struct Case
    {
        const char *before;
        const char *after;
    };
    // At ten o'clock: unticked ones gain the hour in order, ticked ones lose it.
    const Case cases[] = {{"", "10"},          {"8 9", "8 9 10"},  {"8 12", "8 10 12"}, {"8 W", "8 10 W"},
                          {"W", "10 W"},       {"11", "10 11"},    {"8 10 12", "8 12"}, {"10", ""},
                          {"10 W", "W"},       {"x 9", "x 9 10"}};
    // Every case files a story of its own, so no case starts from the text an earlier one left.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        const qint32 story = addStory(QStringLiteral("Used"), 100, 0.1, {{QStringLiteral("Used"), QString::fromLatin1(c.before)}});
        // The case before left the clock pinned; an empty function takes that pin off before the
        // new story is listed.
        list->SetClock({});
        ASSERT_NO_FATAL_FAILURE(rightClickRow(nitStory, 100, story));
        pinHour(10);
        // Right-clicked again under the pinned clock, so that the menu is prepared for ten o'clock
        // and not for the real hour.
        ASSERT_NO_FATAL_FAILURE(rightClickRow(nitStory, 100, story));
        action("mnuMarkUsedThisHour")->trigger();
        // Hours go in by number and other words keep their place: "8 W" gains 10 before the W, and
        // "x 9" gains it at the end. Taking out the only hour leaves an empty text.
        EXPECT_EQ(storyField(story, QStringLiteral("Used")).toString(), QString::fromLatin1(c.after));
    }
}

// Covers both ways of lacking the right: no user at all, and a user who may not edit stories.
TEST_P(StoryListCommandsTest, MarkUsedNeedsAUserWithTheStoryRight)
{
    OPEN_NEWS_WITH_PLAYOUT();
    for (bool withUser : {false, true}) {
        SCOPED_TRACE(withUser);
        if (withUser)
            addUser()->Rights().SetCanEditStories(false);
        else
            news.SetCurrentUser(nullptr);
        // Opened within the loop, after the user is set, so each round has a list that starts with
        // its own user.
        ASSERT_NO_FATAL_FAILURE(openPlaced());
        const qint32 story = addStory(QStringLiteral("Used"), 100, 0.1, {{QStringLiteral("Used"), QStringLiteral("8")}});
        ASSERT_NO_FATAL_FAILURE(rightClickRow(nitStory, 100, story));
        // At ten a mark that got through would turn "8" into "8 10", so an unchanged "8" shows
        // that the command was refused.
        pinHour(10);
        action("mnuMarkUsedThisHour")->trigger();
        EXPECT_EQ(storyField(story, QStringLiteral("Used")).toString(), QStringLiteral("8"));
    }
}

// Checks that the host is asked before a lock or priority is changed, and that its refusal leaves
// the story as it was.
TEST_P(StoryListCommandsTest, StoryLockAndPriorityAskTheHostFirst)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    bool allow = true;
    QList<qint32> asked;
    // The host answers through the reference argument. The handler runs within the signal's
    // emission, so the list can read the answer as soon as the signal returns. It reads allow at
    // that time, which lets each case set it.
    QObject::connect(list.get(), &uStoryList::CanAlterStory, [&](qint32 reference, bool &allowed) {
        asked << reference;
        allowed = allow;
    });
    const qint32 story = addStory(QStringLiteral("Lock"), 100, 0.1, {{QStringLiteral("Priority"), 1}});
    struct Case
    {
        bool allow;
        const char *item;
        qint32 flags;
        qint32 priority;
    };
    // The cases share one story and build on each other: refused it stays unlocked, allowed it is
    // locked, clicked again it is unlocked; then the priority stays 1 when refused and becomes 3
    // when allowed. Changing their order changes the expected values.
    const Case cases[] = {{false, "mnuLocked", 0, 1},
                          {true, "mnuLocked", 1, 1},
                          {true, "mnuLocked", 0, 1},
                          {false, "mnuPriority3", 0, 1},
                          {true, "mnuPriority3", 0, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.allow ? " allowed" : " refused"));
        ASSERT_NO_FATAL_FAILURE(rightClickRow(nitStory, 100, story));
        asked.clear();
        allow = c.allow;
        action(c.item)->trigger();
        // Asked once per click and about the right story, also when the answer is no.
        EXPECT_EQ(asked, QList<qint32>{story});
        // Only the lock bit is compared, as Flags can hold other bits.
        EXPECT_EQ(storyField(story, QStringLiteral("Flags")).toInt() & sfLocked, c.flags);
        EXPECT_EQ(storyField(story, QStringLiteral("Priority")).toInt(), c.priority);
    }
}

// A bulletin's lock changes only on a Yes. The case with no scripted answer must end as the No
// case does.
TEST_P(StoryListCommandsTest, BulletinLockAsksWithNoAsTheDefault)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    struct Case
    {
        bool lockedBefore;
        std::optional<PromptAnswer> answer;   // none: unscripted
        bool lockedAfter;
        const char *question;
    };
    const char *lockQuestion = "Are you sure you want lock this Bulletin?";
    const char *unlockQuestion = "Are you sure you want un-lock this Bulletin?";
    const Case cases[] = {{false, PromptAnswer::Yes, true, lockQuestion},
                          {false, PromptAnswer::No, false, lockQuestion},
                          {false, std::nullopt, false, lockQuestion},
                          {true, PromptAnswer::Yes, false, unlockQuestion},
                          {true, PromptAnswer::No, true, unlockQuestion}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.question);
        // Each round starts with no bulletins, so the one it adds is the only one listed.
        ASSERT_TRUE(sql().execute(QStringLiteral("DELETE FROM Bulletins")).has_value());
        const qint32 bulletin = addBulletin(QStringLiteral("Lock"), 1, 0.1);
        // Locked through this desk's own data layer, so a Yes can take the lock off again. It
        // comes before the right-click, because the question depends on the state the menu shows.
        if (c.lockedBefore)
            ASSERT_TRUE(news.SetBulletinLock(bulletin, true));
        ASSERT_NO_FATAL_FAILURE(rightClickRow(nitBulletin, 0, bulletin));
        testsupport::prompts().clear();
        if (c.answer)
            testsupport::prompts().queueAnswer(*c.answer);
        action("mnuBulletinLocked")->trigger();
        const QList<platform::PromptRecord> shown = testsupport::prompts().shown();
        // One box and no more: a lock of this desk's own brings no second message about another
        // holder.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, QString::fromLatin1(c.question));
        EXPECT_EQ(shown[0].buttons, platform::PromptButtons::YesNo);
        // With No as the default, a stray Enter leaves the lock unchanged.
        EXPECT_EQ(shown[0].defaultAnswer, PromptAnswer::No);
        EXPECT_EQ(news.IsNewsItemLocked(nitBulletin, bulletin), c.lockedAfter);
    }
}

// A lock another desk took after this desk's menu showed the item unlocked: the click takes nothing off,
// and the desk is told that someone else holds the item.
TEST_P(StoryListCommandsTest, LockTakenMeanwhileByAnotherDeskIsTold)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    const qint32 story = addStory(QStringLiteral("Lock"), 100, 0.1);
    const qint32 bulletin = addBulletin(QStringLiteral("Lock"), 1, 0.1);
    struct Case
    {
        enNewsItemType type;
        qint32 category;
        qint32 reference;
        const char *item;
        const char *told;
    };
    const Case cases[] = {
        {nitStory, 100, story, "mnuLocked", "This story has just been locked by someone else."},
        {nitBulletin, 0, bulletin, "mnuBulletinLocked", "This Bulletin has just been locked by someone else."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_NO_FATAL_FAILURE(rightClickRow(c.type, c.category, c.reference));
        // Confirms that the menu was prepared while the item was still free. The other desk's lock
        // must come after this, or the click would be one to unlock.
        ASSERT_FALSE(action(c.item)->isChecked());
        // No holder is written with the lock, which is why the message says "someone else" and
        // gives no name.
        const QString statement = c.type == nitStory ? "UPDATE [Stories] SET [Flags]=1 WHERE [Reference]=?"
                                                     : "UPDATE [Bulletins] SET [Locked]=1 WHERE [Reference]=?";
        ASSERT_NO_FATAL_FAILURE(otherDeskRuns(newsDb, statement, {c.reference}));
        EXPECT_EQ(clickAnsweredYes(c.item), QString::fromLatin1(c.told));
    }
    // Checked after both clicks: the other desk's locks are still on.
    EXPECT_EQ(storyField(story, QStringLiteral("Flags")).toInt() & sfLocked, sfLocked);
    EXPECT_TRUE(news.IsNewsItemLocked(nitBulletin, bulletin));
}

// A lock another desk holds stays on when this desk clicks it off, and the desk is told whose it is.
TEST_P(StoryListCommandsTest, ALockAnotherDeskHoldsStaysOnAndItsHolderIsNamed)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    const qint32 story = addStory(QStringLiteral("Held"), 100, 0.1);
    const qint32 bulletin = addBulletin(QStringLiteral("Held"), 1, 0.1);
    struct Case
    {
        enNewsItemType type;
        qint32 category;
        qint32 reference;
        const char *item;
        const char *lock;
        const char *told;
    };
    const Case cases[] = {
        {nitStory, 100, story, "mnuLocked", "UPDATE [Stories] SET [Flags]=1,[LockedBy]=? WHERE [Reference]=?",
         "This story is locked by anna@DESK2: only anna@DESK2 can unlock it."},
        {nitBulletin, 0, bulletin, "mnuBulletinLocked", "UPDATE [Bulletins] SET [Locked]=1,[LockedBy]=? WHERE [Reference]=?",
         "This Bulletin is locked by anna@DESK2: only anna@DESK2 can unlock it."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        // Here the lock comes before the right-click, so the menu shows it ticked and the click
        // means to unlock. The values follow the order of the question marks: holder first, then
        // reference.
        ASSERT_NO_FATAL_FAILURE(otherDeskRuns(newsDb, c.lock, {QStringLiteral("anna@DESK2"), c.reference}));
        ASSERT_NO_FATAL_FAILURE(rightClickRow(c.type, c.category, c.reference));
        ASSERT_TRUE(action(c.item)->isChecked());
        // The Yes answers the bulletin's question, yet it does not override the holder: the last
        // box names who can unlock.
        EXPECT_EQ(clickAnsweredYes(c.item), QString::fromLatin1(c.told));
    }
    EXPECT_EQ(storyField(story, QStringLiteral("Flags")).toInt() & sfLocked, sfLocked);
    EXPECT_TRUE(news.IsNewsItemLocked(nitBulletin, bulletin));
}

// A lock whose holder's program has ended (its process gone from this computer) comes off at the click,
// and the desk is told whose it was.
TEST_P(StoryListCommandsTest, ALockWhoseHoldersProgramEndedComesOffAndItsHolderIsNamed)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    const qint32 story = addStory(QStringLiteral("Held"), 100, 0.1);
    const qint32 bulletin = addBulletin(QStringLiteral("Held"), 1, 0.1);
    // A process of this computer from a boot that has passed.
    const QString ended = "1/0/an-earlier-boot@" + news.ComputerName();
    struct Case
    {
        enNewsItemType type;
        qint32 category;
        qint32 reference;
        const char *item;
        const char *lock;
        const char *told;
    };
    const Case cases[] = {
        {nitStory, 100, story, "mnuLocked",
         "UPDATE [Stories] SET [Flags]=1,[LockedBy]=?,[LockSession]=? WHERE [Reference]=?",
         "This story was locked by anna@DESK2, whose program has ended: its lock is taken off."},
        {nitBulletin, 0, bulletin, "mnuBulletinLocked",
         "UPDATE [Bulletins] SET [Locked]=1,[LockedBy]=?,[LockSession]=? WHERE [Reference]=?",
         "This Bulletin was locked by anna@DESK2, whose program has ended: its lock is taken off."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        // The session is the one thing written here beyond the holder's name and the lock itself,
        // and it turns the refusal of a held lock into its release.
        ASSERT_NO_FATAL_FAILURE(otherDeskRuns(newsDb, c.lock, {QStringLiteral("anna@DESK2"), ended, c.reference}));
        ASSERT_NO_FATAL_FAILURE(rightClickRow(c.type, c.category, c.reference));
        ASSERT_TRUE(action(c.item)->isChecked());
        EXPECT_EQ(clickAnsweredYes(c.item), QString::fromLatin1(c.told));
    }
    // Both locks are off in the database, not just unticked in the menu.
    EXPECT_EQ(storyField(story, QStringLiteral("Flags")).toInt() & sfLocked, 0);
    EXPECT_FALSE(news.IsNewsItemLocked(nitBulletin, bulletin));
}

// Archives a story with a linked cart, then an audio item on its own, and follows each media item
// from the 4000s to the 8000s.
TEST_P(StoryListCommandsTest, ArchiveGoesThroughTheDatabasesQuestion)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    // The two ranges decide the numbers expected below: carts 4001 and 4002 lie in the first, and
    // the archive hands out 8000 and then 8001 from the second.
    news.Settings()->SetAlterAudioRangeStart(4000);
    news.Settings()->SetAlterAudioRangeEnd(4999);
    news.Settings()->SetArchiveAudioRangeStart(8000);
    news.Settings()->SetArchiveAudioRangeEnd(8999);
    testsupport::ScriptedPrompter &prompts = testsupport::prompts();

    // The story goes to the archive category, and its media item to the archive range on Yes.
    ASSERT_NO_FATAL_FAILURE(addMedia(4001, QStringLiteral("Story cart"), 1));
    const qint32 story = addStory(QStringLiteral("Old news"), 100, 0.1);
    linkAudio(story, 1, 4001);
    ASSERT_NO_FATAL_FAILURE(rightClickRow(nitStory, 100, story));
    prompts.clear();
    prompts.queueAnswer(PromptAnswer::Yes);
    action("mnuArchiveStory")->trigger();
    EXPECT_EQ(storyField(story, QStringLiteral("Category")).toInt(), 900);
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].text,
              QStringLiteral("Do you want media item 4001 to be moved to media ID 8000 in the Archive Audio area?"));
    EXPECT_EQ(rowOf(story), 0);   // the list was refreshed without it
    // The story's link follows its cart to the new number; a link left at 4001 would point to
    // nothing.
    EXPECT_EQ(linksOf(story), QStringList{QStringLiteral("8000")});

    // An audio item: No keeps it, Yes moves it.
    ASSERT_NO_FATAL_FAILURE(addMedia(4002, QStringLiteral("Audio cart"), 1));
    // No comes first, because it leaves 4002 in place for the Yes that follows; the other way
    // round there would be no row to click.
    for (PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
        SCOPED_TRACE(int(answer));
        ASSERT_NO_FATAL_FAILURE(rightClickRow(nitAudio, 0, 4002));
        prompts.clear();
        prompts.queueAnswer(answer);
        action("mnuArchiveAudio")->trigger();
        EXPECT_EQ(prompts.shown().size(), 1);
        // The item is found under its old number exactly when the answer was No.
        EXPECT_EQ(audio().GetMediaItem(QStringLiteral("4002")) != nullptr, answer == PromptAnswer::No);
    }
    // The story's cart already took 8000, so this one gets the next number.
    EXPECT_NE(audio().GetMediaItem(QStringLiteral("8001")), nullptr);
}

// Goes from a story to its cart, back from the cart to its stories, and then to the author,
// checking the list's type, the search text and the rows found on the way.
TEST_P(StoryListCommandsTest, FindCommandsSwitchTheListAndSearch)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    ASSERT_NO_FATAL_FAILURE(addMedia(4711, QStringLiteral("Cart"), 1));
    // The blanks around the name test the trimming: the search must read "Author:Jane". The next
    // story's author is blanks alone, which must count as having none.
    const qint32 linked = addStory(QStringLiteral("Linked"), 100, 0.1, {{QStringLiteral("Author"), QStringLiteral(" Jane ")}});
    const qint32 anonymous = addStory(QStringLiteral("Anonymous"), 100, 0.1, {{QStringLiteral("Author"), QStringLiteral("  ")}});
    linkAudio(linked, 1, 4711);
    auto *search = child<QLineEdit>("txtBasicSearch");

    ASSERT_NO_FATAL_FAILURE(rightClickRow(nitStory, 100, linked));
    action("mnuFindSingleCart")->trigger();
    EXPECT_EQ(list->SelectedCategoryType(), nitAudio);
    EXPECT_EQ(list->SelectedCategory(), 0);
    EXPECT_EQ(search->text(), QStringLiteral("Media:4711"));
    EXPECT_EQ(rows(), QList<qint32>{4711});

    ASSERT_NO_FATAL_FAILURE(rightClickRow(nitAudio, 0, 4711));
    action("mnuAudioFindStories")->trigger();
    EXPECT_EQ(list->SelectedCategoryType(), nitStory);
    // The text is the same as for the cart, but with stories listed it finds those that link the
    // cart.
    EXPECT_EQ(search->text(), QStringLiteral("Media:4711"));
    EXPECT_EQ(rows(), QList<qint32>{linked});

    // Emptied so that the text checked next can only come from the author command.
    list->SetSearchText(QString());
    ASSERT_NO_FATAL_FAILURE(rightClickRow(nitStory, 100, linked));
    action("mnuFindAuthor")->trigger();
    EXPECT_EQ(search->text(), QStringLiteral("Author:Jane"));

    list->SetSearchText(QStringLiteral("kept"));
    // The search for Jane must be gone, or the story without an author would not be listed and
    // could not be clicked.
    list->SetSearchText(QString());
    ASSERT_NO_FATAL_FAILURE(rightClickRow(nitStory, 100, anonymous));
    const QString before = search->text();
    testsupport::prompts().clear();
    action("mnuFindAuthor")->trigger();
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_EQ(testsupport::prompts().shown()[0].text, QStringLiteral("This story does not have an 'Author'"));
    // With no author to look for, the command tells so and leaves the search as it was.
    EXPECT_EQ(search->text(), before);
}

// Follows the read state in three places at once: the user's record, the bold rows of the grid and
// the event to the host.
TEST_P(StoryListCommandsTest, ReadStateAndSortCommands)
{
    OPEN_NEWS_WITH_PLAYOUT();
    std::shared_ptr<DirectoryUser> user = addUser();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    QList<std::pair<qint32, bool>> changes;
    QObject::connect(list.get(), &uStoryList::StoryReadStatusChanged,
                     [&](const std::shared_ptr<cNewsStory> &story, bool read) {
                         // An event without a story is recorded as reference 0, which keeps it
                         // apart from that of a single story.
                         changes << std::pair{story ? story->Reference() : 0, read};
                     });
    QList<qint32> stories;
    for (int i = 0; i < 10; ++i)
        stories << addStory(QStringLiteral("Story %1").arg(i), 100, 0.01 * (i + 1));
    // Stories 2, 5 and 7 stay unread, which gives the three bold rows expected below.
    for (int i = 0; i < 10; ++i)
        if (i != 2 && i != 5 && i != 7)
            user->MarkStoryRead(stories[i]);
    show(nitStory, 100);
    // Collects the references of the rows drawn bold, which are the unread ones. Grid rows count
    // from 1 up to and including NumberItems, as row 0 holds no story.
    const auto bold = [this] {
        QList<qint32> references;
        for (int row = 1; row <= list->NumberItems(); ++row)
            if (item(row, 4)->font().bold())
                references << text(row, 0).toInt();
        return references;
    };
    ASSERT_EQ(bold().size(), 3);

    // One story unread again, then read.
    ASSERT_NO_FATAL_FAILURE(rightClickRow(nitStory, 100, stories[0]));
    EXPECT_FALSE(action("mnuMarkAsRead")->isVisible());
    action("mnuMarkasUnread")->trigger();
    EXPECT_FALSE(user->IsStoryRead(stories[0]));
    EXPECT_EQ(bold().size(), 4);
    // No new right-click is needed: the story is still selected after the first command.
    action("mnuMarkAsRead")->trigger();
    EXPECT_TRUE(user->IsStoryRead(stories[0]));
    // One event per change, in the order of the clicks.
    EXPECT_EQ(changes, (QList<std::pair<qint32, bool>>{{stories[0], false}, {stories[0], true}}));

    // All: the three bold rows are marked, the current row stays, one event without a story.
    changes.clear();
    const int current = rowOf(stories[4]);
    ASSERT_NO_FATAL_FAILURE(rightClickRow(nitStory, 100, stories[4]));
    action("mnuMarkAllRead")->trigger();
    for (qint32 story : stories)
        EXPECT_TRUE(user->IsStoryRead(story)) << story;
    EXPECT_TRUE(bold().isEmpty());
    // currentRow counts from 0 and rowOf from 1, hence the one added.
    EXPECT_EQ(currentRow() + 1, current);
    // Marking all raises a single event for the lot, not one per story.
    EXPECT_EQ(changes, (QList<std::pair<qint32, bool>>{{0, true}}));

    // The header menu's sort items write the user's preference.
    action("mnuSortCreated")->trigger();
    // 1 puts the created date first, 0 the date of the last change.
    EXPECT_EQ(user->Preferences().StoriesListSortOrder(), 1);
    action("mnuSortLastModified")->trigger();
    EXPECT_EQ(user->Preferences().StoriesListSortOrder(), 0);
}

// Read state and sort order belong to a user, and none is set here, so the commands must end
// quietly with no event.
TEST_P(StoryListCommandsTest, WithoutAUserReadAndSortCommandsDoNothing)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    int changes = 0;
    QObject::connect(list.get(), &uStoryList::StoryReadStatusChanged, [&] { ++changes; });
    const qint32 story = addStory(QStringLiteral("Alone"), 100, 0.1);
    ASSERT_NO_FATAL_FAILURE(rightClickRow(nitStory, 100, story));
    for (const char *name : {"mnuMarkAsRead", "mnuMarkasUnread", "mnuMarkAllRead", "mnuSortCreated"})
        action(name)->trigger();
    EXPECT_EQ(changes, 0);
}

// Locking a story draws its own row again at once, with the lock; the list is not read again, so the
// rows on screen and the selection stay as they are.
TEST_P(StoryListCommandsTest, ALockRedrawsItsOwnRowAtOnce)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    QList<qint32> stories;
    // Each story is a little older than the one before, so the list shows them in the order of
    // this loop: index 4 stands in grid row 5.
    for (int i = 0; i < 12; ++i)
        stories << addStory(QStringLiteral("Story %1").arg(i), 100, 0.1 + i * 0.01);
    const qint32 story = stories.at(4);
    ASSERT_NO_FATAL_FAILURE(rightClickRow(nitStory, 100, story));
    // Set only once the list is filled. With 12 stories and a pause every 3 rows, a refill would
    // still be under way after the click and the button would read "Stop", so "Find" below shows
    // that there was none.
    setPauseEvery(3);
    auto *find = child<QToolButton>("hovFind");
    // Drawn at the same size as the cell's icon below, so the two images can be compared whole.
    const QImage lock = lockPicture().pixmap(16).toImage();
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "lock" : "unlock");
        action("mnuLocked")->trigger();
        EXPECT_EQ(storyField(story, QStringLiteral("Flags")).toInt() & sfLocked, locked ? sfLocked : 0);
        EXPECT_EQ(find->text(), QStringLiteral("Find")) << "no refill";
        EXPECT_EQ(rows(), stories);
        // Compared with the expected state, so the picture must appear with the lock and be gone
        // again without it.
        EXPECT_EQ(item(5, 1)->icon().pixmap(16).toImage() == lock, locked);
        // The row above must not show the lock: a redraw one row off would be caught here.
        EXPECT_FALSE(item(4, 1)->icon().pixmap(16).toImage() == lock);
        EXPECT_EQ(list->SelectedReference(), story);
        EXPECT_EQ(currentRow(), 4);
    }
}

// These tests run on SQLite alone.
INSTANTIATE_TEST_SUITE_P(SQLite, StoryListCommandsTest, ::testing::Values(testsupport::Engine::SQLite),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
