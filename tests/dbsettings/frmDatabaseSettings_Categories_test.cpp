// The settings window's story category, bulletin category and destination trees: add, edit and delete on
// the working copies, the refusals in order, the in-use counts read from the database, the button states,
// and what OK writes to the category tables.
#include "DatabaseSettingsFixture.h"
#include "ScriptedPrompter.h"

#include "dbsettings/frmCategoryDetails.h"
#include "common/uComboImageBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace dbsettingstest;
using platform::CategoryItem;
using platform::PromptAnswer;

namespace {

// Colours are held with blue in the high byte and red in the low one, so kBlue is 0xFF0000.
// kWebBack and kWebFore appear in the database text as 65280 and 255.
constexpr qint32 kBlue = 0xFF0000;
constexpr qint32 kWebBack = 0x00FF00;
constexpr qint32 kWebFore = 0x0000FF;

// Selects the widgets, the delete handler and the table in the three switches below. In the tests
// Story also means tab page 0, while Bulletin and Destination share page 3.
enum class Tree { Story, Bulletin, Destination };

// Borrowed pointers into one settings window. They are valid no longer than that window, so the
// tests build this inside the action passed to runWindow and never keep it for the next case.
struct TreeMembers
{
    QTreeWidget *tree;
    QPushButton *add;
    QPushButton *details;
    QPushButton *remove;
};

// Lets one test body drive all three trees. Destination leaves the switch by break and takes the
// final return, so the function ends in a return on each path.
TreeMembers members(frmDatabaseSettings &w, Tree tree)
{
    switch (tree) {
    case Tree::Story:
        return {w.treeStoryCategories, w.cmdAddStoryCategory, w.cmdStoryCategoryDetails, w.cmdStoryDeleteCategory};
    case Tree::Bulletin:
        return {w.treeBulletinCategories, w.cmdAddBulletinCategory, w.cmdBulletinCategoryDetails,
                w.cmdBulletinDeleteCategory};
    case Tree::Destination:
        break;
    }
    return {w.treeDestinations, w.cmdAddDestination, w.cmdEditDestination, w.cmdDeleteDestination};
}

// The delete click itself: the button is off where the refusals apply, but the handler refuses all the same.
void deleteClick(frmDatabaseSettings &w, Tree tree)
{
    // QPushButton::click() does nothing on a disabled button. With the story root pressed on,
    // delete is off, so a click would never reach the "top Category" refusal that the test wants
    // to see.
    switch (tree) {
    case Tree::Story: w.cmdStoryDeleteCategory_Click(); return;
    case Tree::Bulletin: w.cmdBulletinDeleteCategory_Click(); return;
    case Tree::Destination: w.cmdDeleteDestination_Click(); return;
    }
}

// The name goes into the SQL text of tableRows between square brackets, so it has to be the exact
// table name.
QString tableOf(Tree tree)
{
    switch (tree) {
    case Tree::Story: return QStringLiteral("StoryCategories");
    case Tree::Bulletin: return QStringLiteral("BulletinCategories");
    case Tree::Destination: break;
    }
    return QStringLiteral("Destinations");
}

QTreeWidgetItem *node(QTreeWidget *tree, int number)
{
    // Each node carries "c" and its item number under Qt::UserRole in column 0, and the root
    // answers to "c0". The tests use the null result as proof that an item is gone, and look a
    // node up again after an edit instead of keeping the old pointer.
    const QString key = QStringLiteral("c") + QString::number(number);
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key)
            return *it;
    return nullptr;
}

int nodeCount(QTreeWidget *tree)
{
    // Counts the nodes of all levels, the root included and whether expanded or not, so adding or
    // deleting one childless item moves the result by exactly one.
    int count = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++count;
    return count;
}

// The position is in viewport coordinates, because an item view takes its mouse input through the
// viewport. The last button argument is what is still held after the event, hence none for a
// release. sendEvent runs the handlers before it returns, so the caller can check the outcome on
// the next line.
void sendMouse(QWidget *viewport, QEvent::Type type, const QPoint &position)
{
    QMouseEvent event(type, QPointF(position), QPointF(viewport->mapToGlobal(position)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

// A press (and release) of the left button on the node numbered number, or below the last node for -1.
void pressOn(QTreeWidget *tree, int number, bool twice = false)
{
    QPoint position;
    if (number < 0) {
        // Four pixels in from the bottom left corner. The check below makes sure no node lies
        // there; otherwise the press would select one and the "nothing selected" cases would test
        // something else.
        position = QPoint(4, tree->viewport()->height() - 4);
        EXPECT_EQ(tree->itemAt(position), nullptr) << "the tree has no empty room to press on";
    } else {
        QTreeWidgetItem *item = node(tree, number);
        EXPECT_NE(item, nullptr) << "no node c" << number;
        if (!item)
            return;
        // Scrolling comes first: it opens collapsed parents and brings the node into view.
        // visualItemRect answers in viewport coordinates, so a rectangle taken before the scroll
        // would point at the wrong place.
        tree->scrollToItem(item);
        position = tree->visualItemRect(item).center();
    }
    // The plain press has to come before the double click, since Qt's item view reports a double
    // click just for the item that was pressed last.
    sendMouse(tree->viewport(), QEvent::MouseButtonPress, position);
    sendMouse(tree->viewport(), QEvent::MouseButtonRelease, position);
    if (twice)
        sendMouse(tree->viewport(), QEvent::MouseButtonDblClick, position);
}

// All three states go into one text, such as "details on, add off, delete off", so a failed
// comparison shows the whole picture at once.
QString buttonStates(const TreeMembers &m)
{
    return QStringLiteral("details %1, add %2, delete %3")
        .arg(m.details->isEnabled() ? "on" : "off", m.add->isEnabled() ? "on" : "off", m.remove->isEnabled() ? "on" : "off");
}

// Adds the tree data and the table comparison to the common fixture. Each test is run once per
// database engine, so the SQL used here has to be accepted by all of them.
class DatabaseSettingsCategories : public DatabaseSettingsTest
{
protected:
    // Destinations 10 "Web" (with 11 "Web Sport" below) and 20 "Radio"; a second bulletin category 2 below
    // "Local Bulletins"; the Twitter story category with kill hours and the sort flag.
    void seedTrees()
    {
        // Writes straight to the table, past the category trees that are already loaded in memory.
        const auto row = [this](const QString &table, int number, int parent, const QString &name, qint32 back,
                                qint32 fore, qint32 kill, qint32 userLong, const QString &icon) {
            insertRow(sql(), table,
                      {{"ItemNumber", number}, {"ParentItemNumber", parent}, {"Description", name}, {"BackColour", back},
                       {"ForeColour", fore}, {"KillHours", kill}, {"UserLong", userLong}, {"IconReference", icon},
                       {"SortKey", 0}, {"EndHours", 0}});
        };
        row("Destinations", 10, 0, "Web", kWebBack, kWebFore, 5, 1, "Sky");
        row("Destinations", 11, 10, "Web Sport", kWebBack, kWebFore, 5, 1, "Sky");
        row("Destinations", 20, 0, "Radio", 0xFFFFFF, CategoryItem::SystemWindowText, 0, 0, "");
        row("BulletinCategories", 2, 1, "Evening", 0xFFFFFF, CategoryItem::SystemWindowText, 0, 0, "");
        // A bystander: no test edits the audio categories, and the first test checks that OK
        // leaves this table as it was.
        row("AudioCategories", 7, 0, "Actuality", 0xFFFFFF, CategoryItem::SystemWindowText, 0, 0, "");
        // The parent gets a back colour of its own. A new bulletin category is expected to have
        // the plain window colour, so a colour copied from the parent by mistake would show up.
        ASSERT_TRUE(sql().execute("UPDATE BulletinCategories SET KillHours=24, BackColour=1193046 WHERE ItemNumber=1"));
        ASSERT_TRUE(sql().execute("UPDATE StoryCategories SET KillHours=48, UserLong=1 WHERE ItemNumber=400"));
        // The rows above went in by SQL, so the trees in memory must be read again before a window
        // is opened on them. Finding item 11, two levels down, shows that the reload worked.
        news.UpdateCategoryTree();
        // A failed ASSERT leaves just this helper, which is why the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(news.Destinations()->FindItem(11), nullptr);
    }

    // Every row of a tree table: "number<parent:description:back:fore:kill:user:icon", in number order.
    QStringList tableRows(const QString &table)
    {
        // Item 11 comes out as "11<10:Web Sport:65280:255:5:1:Sky". The row numbered 0 is left
        // out. A failed query marks the test as failed and gives an empty list.
        QStringList rows;
        auto rs = sql().query("SELECT ItemNumber, ParentItemNumber, Description, BackColour, ForeColour, KillHours, "
                              "UserLong, IconReference FROM [" + table + "] WHERE ItemNumber<>0 ORDER BY ItemNumber");
        EXPECT_TRUE(rs.has_value()) << sql().lastError().description.toStdString();
        if (rs)
            for (; !rs->eof(); rs->moveNext())
                rows << QStringLiteral("%1<%2:%3:%4:%5:%6:%7:%8")
                            .arg(rs->value(0).toInt())
                            .arg(rs->value(1).toInt())
                            .arg(rs->value(2).toString())
                            .arg(rs->value(3).toLongLong())
                            .arg(rs->value(4).toLongLong())
                            .arg(rs->value(5).toInt())
                            .arg(rs->value(6).toInt())
                            .arg(rs->value(7).toString());
        return rows;
    }

    // Builds the expected text in the same layout as tableRows, so the two formats must be changed
    // together. The arg calls are chained, so a name containing a percent sign and a digit would
    // be filled in by a later call.
    static QString rowText(int number, int parent, const QString &name, qint32 back, qint32 fore, qint32 kill,
                           qint32 userLong, const QString &icon)
    {
        return QStringLiteral("%1<%2:%3:%4:%5:%6:%7:%8")
            .arg(number)
            .arg(parent)
            .arg(name)
            .arg(qint64(back))
            .arg(qint64(fore))
            .arg(kill)
            .arg(userLong)
            .arg(icon);
    }

    // Brings a list from tableRows to the state expected after OK. An empty row text means removal
    // alone; a number not yet present is simply added.
    static void replaceRow(QStringList &rows, int number, const QString &row)
    {
        // The "<" belongs to the prefix so that number 2 does not also match 20.
        const QString prefix = QString::number(number) + QLatin1Char('<');
        rows.removeIf([&](const QString &r) { return r.startsWith(prefix); });
        if (!row.isEmpty()) {
            rows << row;
            // Sorted by number, as the query does it. Sorting as text would put "10" before "2"
            // and make equal tables look different.
            std::sort(rows.begin(), rows.end(), [](const QString &a, const QString &b) {
                return a.section('<', 0, 0).toInt() < b.section('<', 0, 0).toInt();
            });
        }
    }
};

// Each case reads its table first, works through one window session ending in OK, and then
// compares the whole table with the earlier rows plus two known changes. Any other row that OK
// altered would therefore fail the test too.
TEST_P(DatabaseSettingsCategories, AddEditAndDeleteInEachTreeAndOkSavesTheWorkingCopies)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(seedTrees());
    const qint32 window = CategoryItem::SystemWindow;
    const qint32 windowText = CategoryItem::SystemWindowText;
    struct Case
    {
        const char *name;
        Tree tree;
        int parent;
        // The number the add should hand out. Below bulletin 1, where 2 is taken, it is 3; below
        // destination 10, where 11 is taken, it is 12.
        int newNumber;
        QString defaultName;
        // values the new item takes over from its parent
        qint32 back, fore, kill, userLong;
        QString icon;
        // the buttons as the refill leaves them (for the root)
        QString refillStates;
        // Must have neither children nor uses, and must not be a top story category, or the delete
        // would ask or refuse.
        int removed;   // an unused item that is deleted at once
    };
    const Case cases[] = {
        {"story categories: all but the archive hours from the parent", Tree::Story, 400, 402, "New Category", kBlue,
         windowText, 48, 1, "Twitter", "details on, add off, delete off", 205},
        {"bulletin categories: only the kill hours and the user number", Tree::Bulletin, 1, 3, "New Category", window,
         windowText, 24, 1, "", "details on, add on, delete off", 2},
        {"destinations: colours, icon, kill hours and the user number", Tree::Destination, 10, 12, "New Destination",
         kWebBack, kWebFore, 5, 1, "Sky", "details on, add on, delete off", 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, before its window opens, so that it holds what is in the
        // database at that moment.
        QStringList expected = tableRows(tableOf(c.tree));
        const QStringList audioBefore = tableRows(QStringLiteral("AudioCategories"));
        testsupport::prompts().clear();
        const bool stayedOpen = runWindow([&](frmDatabaseSettings &w) {
            // The page with the tree is brought to the front before anything is pressed, because
            // pressOn takes its positions from the tree as laid out on screen.
            w.tbsOptions->setCurrentIndex(c.tree == Tree::Story ? 0 : 3);
            const TreeMembers m = members(w, c.tree);
            EXPECT_EQ(buttonStates(m), c.refillStates);
            const int nodesBefore = nodeCount(m.tree);

            // A cancelled add changes nothing and uses no number.
            pressOn(m.tree, c.parent);
            // The reaction is set up before the click: the editor is modal, so click() does not
            // return until the editor has been closed.
            whenEditorOpens<frmCategoryDetails>([](frmCategoryDetails &e) { e.cmdCancel->click(); });
            m.add->click();
            EXPECT_EQ(nodeCount(m.tree), nodesBefore);

            // The parent is pressed again so that this add does not depend on what the cancelled
            // one left selected. That the new item still gets c.newNumber proves that the
            // cancelled add used up no number.
            pressOn(m.tree, c.parent);
            whenEditorOpens<frmCategoryDetails>([&](frmCategoryDetails &e) {
                EXPECT_EQ(e.txtName->text(), c.defaultName);
                EXPECT_EQ(e.ChosenColour(), c.back);
                // An item without an icon shows as "(None)" in the list, yet its saved reference
                // stays empty, as the row comparison after OK confirms.
                EXPECT_EQ(e.comboIcons->SelectedText(), c.icon.isEmpty() ? QStringLiteral("(None)") : c.icon);
                EXPECT_EQ(e.picDestinationOptions->isVisible(), c.tree == Tree::Destination);
                // The inherited user number 1 shows up in a different box for each kind: the
                // default mark for a destination, sorting by title for the other two. A
                // destination's kill hours are not looked at here but in the saved row.
                if (c.tree == Tree::Destination) {
                    EXPECT_TRUE(e.chkDestinationDefault->isChecked());
                } else {
                    EXPECT_EQ(e.txtKillHours->text(), QString::number(c.kill));
                    EXPECT_TRUE(e.chkSortByTitle->isChecked());
                    EXPECT_EQ(e.chkArchive->isEnabled(), c.tree == Tree::Story);
                }
                e.txtName->setText(QStringLiteral("Added"));
                e.cmdOK->click();
            });
            m.add->click();
            QTreeWidgetItem *added = node(m.tree, c.newNumber);
            // A failure here leaves only this action, without the click on OK; the checks after
            // runWindow are still carried out.
            ASSERT_NE(added, nullptr);
            EXPECT_EQ(added->text(0), QStringLiteral("Added"));
            EXPECT_EQ(added->parent(), node(m.tree, c.parent));
            EXPECT_EQ(m.tree->currentItem(), added);
            EXPECT_TRUE(added->isSelected());
            // A press on the new story category would give "add on, delete on", as
            // ButtonsFollowTheNodePressedOn shows. Here the states are still those of the refill.
            EXPECT_EQ(buttonStates(m), c.refillStates) << "selecting from code runs no node click";

            // A double click opens the editor on the node; the details button edits it.
            bool opened = false;
            // Without the flag, a double click that opened no editor would pass unnoticed, as the
            // checks inside would never run. The edit further down needs no flag, because the
            // changed name proves it.
            whenEditorOpens<frmCategoryDetails>([&](frmCategoryDetails &e) {
                opened = true;
                EXPECT_EQ(e.txtName->text(), QStringLiteral("Added"));
                e.cmdCancel->click();
            });
            pressOn(m.tree, c.newNumber, true);
            EXPECT_TRUE(opened);
            whenEditorOpens<frmCategoryDetails>([](frmCategoryDetails &e) {
                e.txtName->setText(QStringLiteral("Renamed"));
                e.cmdOK->click();
            });
            m.details->click();
            ASSERT_NE(node(m.tree, c.newNumber), nullptr);
            EXPECT_EQ(node(m.tree, c.newNumber)->text(0), QStringLiteral("Renamed"));
            EXPECT_EQ(m.tree->currentItem(), node(m.tree, c.newNumber));

            // An unused item goes at once, without a question.
            pressOn(m.tree, c.removed);
            // The real button is used here, so this also checks that the press before it switched
            // delete on; a disabled button would leave the node in place.
            m.remove->click();
            EXPECT_EQ(node(m.tree, c.removed), nullptr);
            // Covers the whole session so far: neither the adds, the edits nor the delete may have
            // shown a message.
            EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(" / ").toStdString();
            w.cmdOK->click();
        });
        EXPECT_FALSE(stayedOpen) << shownTexts().join(" / ").toStdString();
        // The name given last is the one expected in the table; "Added" was overwritten in the
        // working copy before OK.
        replaceRow(expected, c.removed, QString());
        replaceRow(expected, c.newNumber,
                   rowText(c.newNumber, c.parent, QStringLiteral("Renamed"), c.back, c.fore, c.kill, c.userLong, c.icon));
        EXPECT_EQ(tableRows(tableOf(c.tree)), expected);
        EXPECT_EQ(tableRows(QStringLiteral("AudioCategories")), audioBefore);
    }
}

// Each case deletes one item in a window of its own and checks the message and the tree. The data
// is laid so that several items would meet more than one refusal, and the message shows which
// check came first.
TEST_P(DatabaseSettingsCategories, DeleteRefusesInOrderAndCountsWhatUsesTheItem)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(seedTrees());
    for (int i = 0; i < 3; ++i)
        addStory(QStringLiteral("Used %1").arg(i), 201, 1);
    // Numbers the sources "feed1" to "feed7", so that no two feeds share one.
    int feeds = 0;
    const auto feed = [&](int type, int category) {
        insertRow(sql(), QStringLiteral("TwitterRSSFeeds"),
                  {{"FeedType", type}, {"Source", QStringLiteral("feed%1").arg(++feeds)}, {"Category", category}, {"Priority", 1}});
    };
    feed(enRSS, 201);   // never counted: the stories refuse first
    // One RSS and two Twitter feeds give 202 the message with both counts; 203 and 204 get one
    // kind each, so the other kind must be missing from their text.
    feed(enRSS, 202);
    feed(enTwitter, 202);
    feed(enTwitter, 202);
    feed(enRSS, 203);
    feed(enRSS, 203);
    feed(enTwitter, 204);
    for (int i = 0; i < 2; ++i)
        insertRow(sql(), QStringLiteral("Bulletins"), {{"Category", 2}, {"Title", QStringLiteral("Bulletin %1").arg(i)}});
    // These stories are in category 101, so they do not disturb the count of 3 for category 201.
    // Their destination rows give item 11 its count of 4.
    for (int i = 0; i < 4; ++i) {
        const qint32 story = addStory(QStringLiteral("Marked %1").arg(i), 101, 1);
        insertRow(sql(), QStringLiteral("StoryDestinations"),
                  {{"StoryReference", story}, {"DestinationItemNumber", 11}, {"Status", 0}});
    }
    // Item 10 is in use as well as having a child. If the uses were counted first, its case would
    // bring up the warning and not the refusal about sub categories.
    const qint32 webStory = addStory(QStringLiteral("Marked for Web"), 101, 1);
    insertRow(sql(), QStringLiteral("StoryDestinations"), {{"StoryReference", webStory}, {"DestinationItemNumber", 10}, {"Status", 0}});

    const QString destinationWarning = QStringLiteral(
        "Warning: There are 4 stories marked for that Destination!\n\nAre you sure you want to delete this Destinatino?");
    struct Case
    {
        const char *name;
        Tree tree;
        int number;
        // Left empty where no question is expected; the checks on the icon and the buttons below
        // are chosen by this.
        QList<PromptAnswer> answers;
        QString message;
        bool removed;
    };
    const Case cases[] = {
        {"the story root", Tree::Story, 0, {}, "You cannot remove the top Category", false},
        {"the bulletin root", Tree::Bulletin, 0, {}, "You cannot remove the top Category", false},
        {"the destination root", Tree::Destination, 0, {}, "You cannot remove the top Category", false},
        {"a top story category", Tree::Story, 200, {}, "You cannot remove the top Categories", false},
        {"a bulletin category with one below", Tree::Bulletin, 1, {}, "You cannot remove a Category that has Sub Categories",
         false},
        {"a destination with one below, refused before its count", Tree::Destination, 10, {},
         "You cannot remove a Category that has Sub Categories", false},
        {"a story category of 3 stories, feeds not counted", Tree::Story, 201, {},
         "There are 3 stories in that Category, so it cannot be deleted.", false},
        {"RSS and Twitter feeds", Tree::Story, 202, {},
         "There are 1 RSS feeds, and 2 Twitter feeds in that Category, so it cannot be deleted.", false},
        {"RSS feeds alone", Tree::Story, 203, {}, "There are 2 RSS feeds in that Category, so it cannot be deleted.", false},
        {"Twitter feeds alone", Tree::Story, 204, {}, "There are 1 Twitter feeds in that Category, so it cannot be deleted.",
         false},
        {"a bulletin category of 2 bulletins", Tree::Bulletin, 2, {},
         "There are 2 Bulletin items in that Category, so it cannot be deleted.", false},
        {"a marked destination, answered No", Tree::Destination, 11, {PromptAnswer::No}, destinationWarning, false},
        {"a marked destination, answered Yes", Tree::Destination, 11, {PromptAnswer::Yes}, destinationWarning, true},
        {"a top destination without uses or children", Tree::Destination, 20, {}, QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::prompts().clear();
        // Answers are queued before the window runs, since the question is asked and answered
        // inside the delete handler.
        for (const PromptAnswer answer : c.answers)
            testsupport::prompts().queueAnswer(answer);
        QList<platform::PromptRecord> shown;
        bool removed = false;
        // The action does not press OK, so the checks look at the tree in the window and not at
        // the tables.
        runWindow([&](frmDatabaseSettings &w) {
            w.tbsOptions->setCurrentIndex(c.tree == Tree::Story ? 0 : 3);
            const TreeMembers m = members(w, c.tree);
            pressOn(m.tree, c.number);
            const int before = nodeCount(m.tree);
            deleteClick(w, c.tree);
            // Copied right after the delete, so that a message shown later, while the window
            // closes, would not be counted.
            shown = testsupport::prompts().shown();
            removed = node(m.tree, c.number) == nullptr;
            // Both items that can be deleted here have no children, so exactly one node may go.
            EXPECT_EQ(nodeCount(m.tree), removed ? before - 1 : before);
        });
        EXPECT_EQ(removed, c.removed);
        // The size has to be certain before first() is called below, as that is not allowed on an
        // empty list.
        ASSERT_EQ(shown.size(), c.message.isEmpty() ? 0 : 1);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(shown.first().text, c.message);
            if (c.answers.isEmpty()) {
                EXPECT_EQ(shown.first().icon, platform::PromptIcon::Exclamation);
            } else {
                EXPECT_EQ(shown.first().icon, platform::PromptIcon::Question);
                EXPECT_EQ(shown.first().buttons, platform::PromptButtons::YesNo);
                // No is the default, so a hasty Enter keeps the destination.
                EXPECT_EQ(shown.first().defaultAnswer, PromptAnswer::No);
            }
        }
    }
}

TEST_P(DatabaseSettingsCategories, ACountThatCannotBeReadRefusesTheDeleteWithTheReport)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // Makes the feed count fail. Item 205 is deleted without a question in the first test, so here
    // the refusal can come only from the failed count, not from a count above zero.
    ASSERT_TRUE(sql().execute(QStringLiteral("DROP TABLE [TwitterRSSFeeds]")));
    runWindow([&](frmDatabaseSettings &w) {
        pressOn(w.treeStoryCategories, 205);
        w.cmdStoryDeleteCategory->click();
        EXPECT_NE(node(w.treeStoryCategories, 205), nullptr);
    });
    ASSERT_EQ(shownTexts().size(), 1);
    // Just the beginning is compared, which leaves the rest of the report free to differ between
    // engines.
    EXPECT_TRUE(shownTexts().first().startsWith(
        QStringLiteral("There was a problem checking whether that Category is in use")))
        << shownTexts().first().toStdString();
}

// Both cases click add on a pressed parent and must end without a new node: one silently, the
// other with a message.
TEST_P(DatabaseSettingsCategories, AnAddThatFindsNoPlaceForItsItemAddsNothing)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(seedTrees());
    struct Case
    {
        const char *name;
        int parent;
        bool removeParentMeanwhile;
        QStringList messages;
    };
    // The parent gone: the number comes from the whole tree and is free, but there is nowhere to add.
    const Case cases[] = {
        {"the parent gone when the editor returns", 20, true, {}},
        {"no number left above the parent's branch", 32767, false,
         {"There are no free numbers left for a new item in that branch, so it cannot be added."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The largest signed 16-bit number is taken as the parent, which leaves none above it for
        // a child. The tree is reloaded so that the window opened next already contains the item.
        if (c.parent == 32767) {
            insertRow(sql(), QStringLiteral("Destinations"),
                      {{"ItemNumber", 32767}, {"ParentItemNumber", 0}, {"Description", "Last"}, {"SortKey", 0}});
            news.UpdateCategoryTree();
        }
        testsupport::prompts().clear();
        runWindow([&](frmDatabaseSettings &w) {
            w.tbsOptions->setCurrentIndex(3);
            pressOn(w.treeDestinations, c.parent);
            const int before = nodeCount(w.treeDestinations);
            whenEditorOpens<frmCategoryDetails>([&](frmCategoryDetails &e) {
                // Runs while the editor is open and acts on the node still selected, the parent
                // itself. Item 20 has no uses and no children, so it goes without a prompt, and OK
                // then returns to a tree without the parent.
                if (c.removeParentMeanwhile)
                    w.cmdDeleteDestination_Click();
                e.cmdOK->click();
            });
            w.cmdAddDestination->click();
            // One node fewer is the deleted parent alone; a new item placed elsewhere, for example
            // at the root, would bring the count back to before. The next check makes sure that
            // the parent really went.
            EXPECT_EQ(nodeCount(w.treeDestinations), c.removeParentMeanwhile ? before - 1 : before);
            EXPECT_EQ(node(w.treeDestinations, c.parent) == nullptr, c.removeParentMeanwhile);
        });
        EXPECT_EQ(shownTexts(), c.messages);
    }
}

TEST_P(DatabaseSettingsCategories, ButtonsFollowTheNodePressedOn)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(seedTrees());
    struct Case
    {
        const char *name;
        Tree tree;
        int number;   // -1: below the last node
        QString states;
    };
    // The buttons go by level, not by content: delete is on for bulletin 1 and destination 10
    // although both have a child, and the handler does the refusing. Top story categories differ
    // from the other two trees in having delete off.
    const Case cases[] = {
        {"story root", Tree::Story, 0, "details on, add off, delete off"},
        {"top story category", Tree::Story, 200, "details on, add on, delete off"},
        {"story sub category", Tree::Story, 201, "details on, add on, delete on"},
        {"bulletin root", Tree::Bulletin, 0, "details on, add on, delete off"},
        {"top bulletin category", Tree::Bulletin, 1, "details on, add on, delete on"},
        {"bulletin sub category", Tree::Bulletin, 2, "details on, add on, delete on"},
        {"nothing in the bulletins", Tree::Bulletin, -1, "details off, add on, delete off"},
        {"destination root", Tree::Destination, 0, "details on, add on, delete off"},
        {"top destination", Tree::Destination, 10, "details on, add on, delete on"},
        {"sub destination", Tree::Destination, 11, "details on, add on, delete on"},
        {"nothing in the destinations", Tree::Destination, -1, "details off, add on, delete off"},
    };
    // One window serves all cases, so each press starts from the states of the one before. The
    // presses on empty room follow a node that had details and delete on, and so must switch them
    // off themselves.
    runWindow([&](frmDatabaseSettings &w) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            w.tbsOptions->setCurrentIndex(c.tree == Tree::Story ? 0 : 3);
            const TreeMembers m = members(w, c.tree);
            pressOn(m.tree, c.number);
            EXPECT_EQ(buttonStates(m), c.states);
            if (c.number < 0) {
                EXPECT_TRUE(m.tree->selectedItems().isEmpty());
                // With nothing selected the buttons do nothing; an editor that opened all the same is closed.
                bool opened = false;
                // A modal editor would keep click() from returning and hang the test. The timer
                // still fires in the editor's own event loop, notes that it opened and closes it,
                // so that the test fails instead of waiting for ever.
                QTimer closer;
                closer.setInterval(50);
                QObject::connect(&closer, &QTimer::timeout, [&] {
                    if (auto *editor = qobject_cast<frmCategoryDetails *>(QApplication::activeModalWidget())) {
                        opened = true;
                        editor->cmdCancel_Click();
                    }
                });
                closer.start();
                const int before = nodeCount(m.tree);
                // Add is still on here, so this click does reach its handler with nothing
                // selected. The other two buttons are off and ignore theirs.
                m.add->click();
                m.details->click();
                m.remove->click();
                EXPECT_FALSE(opened);
                EXPECT_EQ(nodeCount(m.tree), before);
                EXPECT_TRUE(shownTexts().isEmpty());
            }
        }
    });
}

// Runs the tests of this suite once for each engine that allEngines() returns, with the engine in
// the test name so that a failure can be told apart.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseSettingsCategories, testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
