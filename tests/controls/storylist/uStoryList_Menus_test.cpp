// The story list's popup menus: which menu a right-click opens, and the items' visible, enabled and
// ticked states as the preparation leaves them (read through a presenter, without running a menu).
#include "StoryListFixture.h"

#include "newsmodel/cNewsDBSettings.h"

#include <QHeaderView>

using namespace storylisttest;

namespace {

// Clicks are sent as mouse events to the grid or its header, and the presenter set in openPlaced
// records the object name of the menu the list would open. The menu is not run, so a test can then
// read the actions in the state the preparation left them. A test opens the list first, binds,
// adds its rows, and shows the type and category that hold them before clicking.
class StoryListMenusTest : public StoryListUtcTest
{
protected:
    // Callers wrap this in ASSERT_NO_FATAL_FAILURE, because an ASSERT inside it only leaves this
    // method and the test would go on without a presenter.
    void openPlaced()
    {
        ASSERT_NO_FATAL_FAILURE(openList());
        list->SetMenuPresenter([this](QMenu *menu, const QPoint &) { shownMenus << menu->objectName(); });
    }

    // A right-click on an item row (from 1); the menu shown, "" for none.
    QString rightClick(int itemRow)
    {
        // Cleared first, so that value(0) is this click's menu and not an earlier one; value(0) of
        // an empty list is the empty string.
        shownMenus.clear();
        mouse(grid()->viewport(), QEvent::MouseButtonPress, Qt::RightButton, rowPoint(itemRow), Qt::RightButton);
        mouse(grid()->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, rowPoint(itemRow));
        return shownMenus.value(0);
    }
    QString rightClickHeader()
    {
        shownMenus.clear();
        QWidget *header = grid()->horizontalHeader()->viewport();
        mouse(header, QEvent::MouseButtonPress, Qt::RightButton, QPoint(60, 5), Qt::RightButton);
        mouse(header, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(60, 5));
        return shownMenus.value(0);
    }
    // Shows the story's category and right-clicks its row.
    QString rightClickStory(qint32 story, qint16 category = 100)
    {
        show(nitStory, category);
        const int row = rowOf(story);
        // EXPECT and not ASSERT, since ASSERT cannot be used in a method that returns a value. A
        // story that is not listed fails here and returns "" without a click.
        EXPECT_GT(row, 0);
        return row > 0 ? rightClick(row) : QString();
    }

    QAction *action(const QString &name) const
    {
        QAction *found = list->findChild<QAction *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // A submenu's own visible and enabled state in its parent menu is that of its menuAction, not
    // of the QMenu widget.
    QAction *subMenu(const char *name) const { return child<QMenu>(name)->menuAction(); }
    // Holds the list's clock at half past the given hour, UTC. The hour is captured by value
    // because the clock is called after this method has returned.
    void pinHour(int hour)
    {
        list->SetClock([hour] { return QDateTime(QDate(2026, 3, 10), QTime(hour, 30), Qt::UTC); });
    }

    // Object names in the order the presenter was called. It is emptied only by the two
    // right-click helpers, so a mouse event sent directly adds to what is there.
    QStringList shownMenus;
};

TEST_P(StoryListMenusTest, EachRowKindOpensItsMenuWithItsDefaultItem)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    bind();
    const qint32 story = addStory(QStringLiteral("A story"), 100, 1);
    addMedia(4711, QStringLiteral("A cart"), 1);
    addBulletin(QStringLiteral("A bulletin"), 1, 1);
    EXPECT_EQ(rightClickStory(story), QStringLiteral("mnuPopupStory"));
    EXPECT_EQ(child<QMenu>("mnuPopupStory")->defaultAction(), action("mnuOpen"));
    show(nitAudio, 0);
    EXPECT_EQ(rightClick(1), QStringLiteral("mnuPopupAudio"));
    EXPECT_EQ(child<QMenu>("mnuPopupAudio")->defaultAction(), action("mnuOpenAudio"));
    show(nitBulletin, 0);
    EXPECT_EQ(rightClick(1), QStringLiteral("mnuPopupBulletin"));
    EXPECT_EQ(child<QMenu>("mnuPopupBulletin")->defaultAction(), action("mnuOpenBulletin"));

    // No menu for a story gone from the database, nor without a selected row.
    show(nitStory, 100);
    // Deleted straight from the table after the row was listed, not through the news object, so
    // the click meets a row whose story can no longer be read.
    ASSERT_TRUE(sql().execute(QStringLiteral("DELETE FROM Stories")).has_value());
    EXPECT_EQ(rightClick(1), QString());
    show(nitBulletin, 1);
    setCurrentCell(-1, -1);
    // Only the release is sent, as a press could make a row current again. The list of menus was
    // emptied by the last rightClick, so it must still be empty here.
    mouse(grid()->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, QPoint(40, 400));
    EXPECT_TRUE(shownMenus.isEmpty());
}

// Rights, lock and read state of the story menu.
TEST_P(StoryListMenusTest, StoryMenuFollowsRightsLockAndReadState)
{
    OPEN_NEWS_WITH_PLAYOUT();
    enum User { NoUser, WithRight, WithoutRight };
    struct Case
    {
        const char *name;
        User user;
        bool locked;
        bool read;
        bool canAlter;      // Copy, Locked, used this hour
        bool canChange;     // priority and delete
    };
    // No user counts as having the right. canAlter follows the right alone, while canChange also
    // needs the story unlocked: a locked story with the right gives true and false, an unlocked
    // one without the right gives false twice.
    const Case cases[] = {
        {"no user", NoUser, false, false, true, true},
        {"no user, locked", NoUser, true, false, true, false},
        {"user with the right", WithRight, false, false, true, true},
        {"user with the right, locked, read", WithRight, true, true, true, false},
        {"user without the right", WithoutRight, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<DirectoryUser> user;
        if (c.user == NoUser) {
            news.SetCurrentUser(nullptr);
        } else {
            // The case's index in the array makes the name, "menu2" to "menu4", so no case meets
            // the rights or read marks of an earlier one's user.
            user = addUser(QStringLiteral("menu") + QString::number(int(&c - cases)));
            user->Rights().SetCanEditStories(c.user == WithRight);
        }
        ASSERT_NO_FATAL_FAILURE(openPlaced());
        bind();
        // The lock is stored as 1 in the story's Flags, so it is in place before the menu is
        // prepared.
        const qint32 story = addStory(QStringLiteral("Rights"), 100, 0.1, {{QStringLiteral("Flags"), c.locked ? 1 : 0}});
        if (user && c.read)
            user->MarkStoryRead(story);
        ASSERT_EQ(rightClickStory(story), QStringLiteral("mnuPopupStory"));
        for (const char *name : {"mnuCopy", "mnuLocked", "mnuMarkUsedThisHour"})
            EXPECT_EQ(action(QString::fromLatin1(name))->isEnabled(), c.canAlter) << name;
        EXPECT_EQ(subMenu("mnuChangePriority")->isEnabled(), c.canChange);
        EXPECT_EQ(action("mnuDelete")->isEnabled(), c.canChange);
        EXPECT_EQ(action("mnuLocked")->isChecked(), c.locked);
        // Archiving stays enabled in all five cases: neither the lock nor the missing right turns
        // it off.
        EXPECT_TRUE(action("mnuArchiveStory")->isEnabled());
        // The read items need a user to keep the marks for. With one, either "read" or "unread" is
        // offered, never both, while "mark all" shows whatever the story's state.
        EXPECT_EQ(action("mnuReadSep")->isVisible(), c.user != NoUser);
        EXPECT_EQ(action("mnuMarkAsRead")->isVisible(), c.user != NoUser && !c.read);
        EXPECT_EQ(action("mnuMarkasUnread")->isVisible(), c.user != NoUser && c.read);
        EXPECT_EQ(action("mnuMarkAllRead")->isVisible(), c.user != NoUser);
    }
}

TEST_P(StoryListMenusTest, MediaItemsOfTheStory)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    bind();
    for (int id = 1; id <= 25; ++id)
        ASSERT_NO_FATAL_FAILURE(addMedia(4700 + id, QStringLiteral("Cart"), 1));
    // The counts run up and down on the same menus: 25 goes past the 20 elements, and the last 1
    // checks that the submenus filled before it are hidden again.
    for (int count : {0, 1, 3, 25, 1}) {
        SCOPED_TRACE(count);
        const qint32 story = addStory(QStringLiteral("Media"), 100, 0.1);
        // A single link uses cart 4711 and not 4701, so the caption must come from the linked
        // number and not from the position. Three links give 4701, 4702 and 4703.
        for (int position = 1; position <= count; ++position)
            linkAudio(story, qint16(position), 4700 + (count == 1 ? 11 : position));
        ASSERT_EQ(rightClickStory(story), QStringLiteral("mnuPopupStory"));
        EXPECT_EQ(action("mnuAudioSep")->isVisible(), count > 0);
        const struct
        {
            const char *single;
            const char *caption;
            const char *menu;
            const char *array;
        } kinds[] = {{"mnuJumpToSingleCart", "Jump to Media ", "mnuJumpToCartMenu", "mnuJumpToCart"},
                     {"mnuPlaySingleCart", "Play Media ", "mnuPlayCartMenu", "mnuPlayCart"},
                     {"mnuFindSingleCart", "Find Media ", "mnuFindCartMenu", "mnuFindCart"}};
        for (const auto &kind : kinds) {
            SCOPED_TRACE(kind.single);
            QAction *single = action(QString::fromLatin1(kind.single));
            EXPECT_EQ(single->isVisible(), count == 1);
            if (count == 1) {
                EXPECT_EQ(single->text(), QString::fromLatin1(kind.caption) + QStringLiteral("4711"));
                EXPECT_EQ(single->data().toString(), QStringLiteral("4711"));
            }
            EXPECT_EQ(subMenu(kind.menu)->isVisible(), count >= 2);
            // Below two items the submenu is hidden, and what its elements hold is not checked.
            if (count < 2)
                continue;
            const QList<QAction *> elements = child<QMenu>(kind.menu)->actions();
            // The size is 20 whatever the count. With 3 items, elements 4 to 20 are hidden with
            // empty text and data; with 25, the first 20 show and the last five carts have no
            // element.
            ASSERT_EQ(elements.size(), 20);
            for (int index = 1; index <= 20; ++index) {
                QAction *element = elements.at(index - 1);
                EXPECT_EQ(element->isVisible(), index <= count) << index;
                const QString number = index <= count ? QString::number(4700 + index) : QString();
                EXPECT_EQ(element->data().toString(), number) << index;
                EXPECT_EQ(element->text(), index <= count ? QStringLiteral("Media: ") + number : QString()) << index;
            }
        }
    }
}

TEST_P(StoryListMenusTest, PrioritiesAreTheTreesNodesByPosition)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    // Node 4 has no description and node 5 has one, to show that a blank node hides its element
    // without moving the next: "Urgent" stays fifth.
    for (const auto &[number, description] : {std::pair{4, QString()}, std::pair{5, QStringLiteral("Urgent")}}) {
        platform::CategoryItem node;
        node.SetItemNumber(qint16(number));
        node.SetDescription(description);
        ASSERT_TRUE(SaveDirectoryTableADO(&sql(), QStringLiteral("StoryPriorities"), qint16(number), &node, true, false,
                                          false));
    }
    news.UpdatePriorityTree();
    bind();
    // Priority 3 is the third node, so the tick belongs at index 2, "Flash".
    const qint32 story = addStory(QStringLiteral("Priority"), 100, 0.1, {{QStringLiteral("Priority"), 3}});
    ASSERT_EQ(rightClickStory(story), QStringLiteral("mnuPopupStory"));
    const QList<QAction *> items = child<QMenu>("mnuChangePriority")->actions();
    ASSERT_EQ(items.size(), 5);
    const QStringList captions{"Normal", "Important", "Flash", "", "Urgent"};
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index + 1);
        EXPECT_EQ(items[index]->text(), captions[index]);
        EXPECT_EQ(items[index]->isChecked(), index == 2);
        EXPECT_EQ(items[index]->isVisible(), index != 3);
    }

    // A smaller tree later hides the surplus elements, which stay.
    ASSERT_TRUE(sql().execute(QStringLiteral("DELETE FROM StoryPriorities WHERE ItemNumber>3")).has_value());
    news.UpdatePriorityTree();
    ASSERT_EQ(rightClickStory(story), QStringLiteral("mnuPopupStory"));
    // Checked before items is used again: its pointers are from the first opening and hold only as
    // long as the elements are kept and not rebuilt.
    ASSERT_EQ(child<QMenu>("mnuChangePriority")->actions().size(), 5);
    EXPECT_TRUE(items[2]->isVisible());
    EXPECT_FALSE(items[3]->isVisible());
    EXPECT_FALSE(items[4]->isVisible());
}

TEST_P(StoryListMenusTest, UsedThisHourIsTickedForAWholeToken)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    bind();
    struct Case
    {
        int hour;
        const char *used;
        bool ticked;
    };
    // The hour must match a token between spaces: 9 is found in "8 9 W", but 1 is not found in "11
    // 12" although the digit occurs there. Hour 0 is a real hour and differs from an empty text.
    const Case cases[] = {{9, "8 9 W", true}, {1, "11 12", false}, {10, "10", true}, {0, "", false}, {0, "0 W", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + " " + c.used);
        const qint32 story = addStory(QStringLiteral("Used"), 100, 0.1, {{QStringLiteral("Used"), QString::fromLatin1(c.used)}});
        // Listed on the real clock, the menu prepared at the pinned hour.
        list->SetClock({});
        show(nitStory, 100);
        pinHour(c.hour);
        // rightClick is called directly, because rightClickStory would list the category again,
        // now under the pinned clock.
        ASSERT_EQ(rightClick(rowOf(story)), QStringLiteral("mnuPopupStory"));
        EXPECT_EQ(action("mnuMarkUsedThisHour")->isChecked(), c.ticked);
    }
}

TEST_P(StoryListMenusTest, ArchiveItemsFollowTheCategoryAndTheRange)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    bind();
    news.Settings()->SetArchiveAudioRangeStart(8000);
    news.Settings()->SetArchiveAudioRangeEnd(8999);
    const qint32 archived = addStory(QStringLiteral("Archived"), 900, 0.1);
    const qint32 local = addStory(QStringLiteral("Local"), 100, 0.1);
    ASSERT_EQ(rightClickStory(archived, 900), QStringLiteral("mnuPopupStory"));
    EXPECT_FALSE(action("mnuArchiveStory")->isEnabled());
    ASSERT_EQ(rightClickStory(local, 100), QStringLiteral("mnuPopupStory"));
    EXPECT_TRUE(action("mnuArchiveStory")->isEnabled());

    struct Case
    {
        qint32 media;
        bool enabled;
    };
    // Both ends belong to the archive range: 8000 and 8999 are disabled, while their neighbours
    // 7999 and 9000 can be archived.
    for (const Case &c : {Case{8000, false}, Case{8999, false}, Case{7999, true}, Case{9000, true}}) {
        SCOPED_TRACE(c.media);
        // Emptied so that the cart of this case is the only one and must be row 1.
        ASSERT_TRUE(playoutSql().execute(QStringLiteral("DELETE FROM Media")).has_value());
        ASSERT_NO_FATAL_FAILURE(addMedia(c.media, QStringLiteral("Cart"), 1));
        show(nitAudio, 0);
        ASSERT_EQ(rightClick(1), QStringLiteral("mnuPopupAudio"));
        EXPECT_EQ(action("mnuArchiveAudio")->isEnabled(), c.enabled);
    }
}

TEST_P(StoryListMenusTest, BulletinLockTickNeedsTheRight)
{
    OPEN_NEWS_WITH_PLAYOUT();
    struct Case
    {
        const char *name;
        bool user;
        bool right;
        bool locked;
        bool ticked;
        bool deletable;
    };
    // The tick needs both the lock and the right, so a locked bulletin shows unticked to a user
    // without it. Deleting needs the right and no lock. Without a user the right column is not
    // read, and the menu acts as if the right were there.
    const Case cases[] = {
        {"no user, unlocked", false, true, false, false, true},
        {"no user, locked", false, true, true, true, false},
        {"right, locked", true, true, true, true, false},
        {"no right, locked", true, false, true, false, false},
        {"no right, unlocked", true, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.user)
            addUser()->Rights().SetCanEditBulletins(c.right);
        else
            news.SetCurrentUser(nullptr);
        ASSERT_NO_FATAL_FAILURE(openPlaced());
        bind();
        ASSERT_TRUE(sql().execute(QStringLiteral("DELETE FROM Bulletins")).has_value());
        const qint32 bulletin = addBulletin(QStringLiteral("Lock"), 1, 0.1);
        // The call comes first in the condition, so it is made in both cases; a false result is
        // accepted only when the lock is being cleared.
        ASSERT_TRUE(news.SetBulletinLock(bulletin, c.locked) || !c.locked);
        show(nitBulletin, 0);
        ASSERT_EQ(rightClick(1), QStringLiteral("mnuPopupBulletin"));
        EXPECT_EQ(action("mnuBulletinLocked")->isChecked(), c.ticked);
        EXPECT_EQ(action("mnuDeleteBulletin")->isEnabled(), c.deletable);
    }
}

TEST_P(StoryListMenusTest, HeaderMenuNeedsAUserAndTicksTheSortOrder)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openPlaced());
    bind();
    EXPECT_EQ(rightClickHeader(), QString());

    std::shared_ptr<DirectoryUser> user = addUser();
    bind();
    // The order matters to the check after the loop: it ends on 1, which leaves "created" ticked
    // and "last modified" clear, and the unknown value 7 must leave just that.
    for (qint32 order : {0, 1}) {
        SCOPED_TRACE(order);
        user->Preferences().SetStoriesListSortOrder(order);
        ASSERT_EQ(rightClickHeader(), QStringLiteral("mnuPopupListTitle"));
        EXPECT_EQ(child<QMenu>("mnuPopupListTitle")->defaultAction(), nullptr);
        EXPECT_EQ(action("mnuSortCreated")->isChecked(), order == 1);
        EXPECT_EQ(action("mnuSortLastModified")->isChecked(), order == 0);
    }
    // Another stored value leaves both ticks as they were.
    user->Preferences().SetStoriesListSortOrder(7);
    ASSERT_EQ(rightClickHeader(), QStringLiteral("mnuPopupListTitle"));
    EXPECT_TRUE(action("mnuSortCreated")->isChecked());
    EXPECT_FALSE(action("mnuSortLastModified")->isChecked());
}

// This suite runs on SQLite only, so its tests have a single instance each.
INSTANTIATE_TEST_SUITE_P(SQLite, StoryListMenusTest, ::testing::Values(testsupport::Engine::SQLite),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
