// The story list's drag and drop: news items dropped onto the categories of the tree, media items
// dropped onto story rows, and drags started from the grid.
#include "StoryListFixture.h"

#include "controls/storylist/NewsDragText.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsStory.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/MediaAttributeDefinitions.h"

using namespace storylisttest;

namespace {

// Feeds drag, drop and mouse events to the viewports of the story list's tree and grid, then
// checks the returned drop action, the tree's current node, the signals and the database rows.
// Each test calls openWithTargets first, then creates its items, builds the drag text that names
// them and sends it to a node or row. Helpers here read categories and counts straight from the
// tables, so results don't rest on what the list shows. Tree nodes are addressed by a letter and a
// category number, such as "s101". The derived class at the end exists so that one test can run
// with its own set of engine parameters.
class StoryListDragTest : public StoryListTest
{
protected:
    // A second audio category (7) and bulletin category (2) to drop onto, then the list bound.
    void openWithTargets()
    {
        // A fatal assertion returns only from the function it stands in. The macro passes a
        // failure in openList on to this helper, and the tests wrap their call to openWithTargets
        // the same way so that they stop too.
        ASSERT_NO_FATAL_FAILURE(openList());
        MediaAttributeDefinitions *definitions = audio().GetMediaAttributeDefinitions();
        ASSERT_TRUE(definitions);
        ASSERT_TRUE(definitions->DefineValue(1, nitAudio, 10, {7, 0x00FF00, "Interviews"}));
        platform::CategoryItem evening;
        evening.SetItemNumber(2);
        evening.SetDescription(QStringLiteral("Evening Bulletins"));
        ASSERT_TRUE(SaveDirectoryTableADO(&sql(), QStringLiteral("BulletinCategories"), 2, &evening, true, false, false));
        // The tree is rebuilt after both categories are stored and before the list is bound. The
        // two node checks below then fail here, rather than in the middle of a drop, if a target
        // is missing.
        news.UpdateCategoryTree();
        bind();
        ASSERT_NE(node(QStringLiteral("a7")), nullptr);
        ASSERT_NE(node(QStringLiteral("b2")), nullptr);
    }

    // A news audio item: its Audio row and its media item share the number.
    qint32 addAudioItem(const QString &title)
    {
        // The row's number is known only after the insert, so HDReference starts empty and the
        // update below fills it with the row's own number. The media item is then saved under that
        // same number, which lets tests use one id for both.
        const qint32 id = qint32(insertRow(sql(), QStringLiteral("Audio"),
                                           {{QStringLiteral("HDReference"), QString()}, {QStringLiteral("Title"), title},
                                            {QStringLiteral("Category"), 1}}));
        EXPECT_TRUE(sql().execute(QStringLiteral("UPDATE Audio SET HDReference=? WHERE Reference=?"),
                                  {QString::number(id), id})
                        .has_value());
        PlayoutMediaItem item;
        item.SetTitle(title);
        item.SetCategory(1);
        item.SetItemType(nitAudio);
        // The ampersand and angle brackets are deliberate: the story made from this item has to
        // show them escaped in its body.
        item.SetText(QStringLiteral("Fish & chips <fresh>"));
        item.SetOutCue(QStringLiteral("...and that's the news"));
        EXPECT_TRUE(audio().SaveMediaItem(id, item, PlaySysAudio::lkSave,
                                          PlaySysAudio::aoDefault | PlaySysAudio::aoSilent | PlaySysAudio::aoNoNotify));
        return id;
    }

    qint32 addBulletinHolding(qint32 story, bool locked)
    {
        // The bulletin is saved before it is locked because the lock is set by reference, and an
        // unsaved bulletin's reference is 0. Category 1 keeps it apart from the drop target b2, so
        // a move shows up as a change from 1 to 2.
        std::shared_ptr<cNewsBulletin> bulletin = news.GetNewBulletin();
        bulletin->SetTitle(QStringLiteral("Six o'clock"));
        bulletin->SetCategory(1);
        bulletin->AppendItem(news.GetStory(story));
        EXPECT_TRUE(news.SaveBulletin(bulletin.get()));
        if (locked)
            EXPECT_TRUE(news.SetBulletinLock(bulletin->Reference(), true));
        return bulletin->Reference();
    }

    qint32 categoryOf(const QString &table, qint32 reference)
    {
        // The table name is joined into the statement and only the reference is bound, so pass
        // fixed table names here.
        return scalar(sql(), "SELECT Category FROM " + table + " WHERE Reference=?", {reference}).toInt();
    }
    qint32 count(const QString &table)
    {
        return scalar(sql(), "SELECT COUNT(*) FROM " + table).toInt();
    }

    QWidget *treePort() const { return tree()->viewport(); }
    QWidget *gridPort() const { return grid()->viewport(); }
    QString current() const
    {
        // The node's key is kept in the first column under Qt::UserRole. With no current node this
        // gives an empty string, which matches none of the expected keys.
        return tree()->currentItem() ? tree()->currentItem()->data(0, Qt::UserRole).toString() : QString();
    }
};

// Every dragged kind onto every kind of category. Each case starts from new items, with the list
// showing the local stories.
TEST_P(StoryListDragTest, NewsItemsDroppedOntoCategories)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openWithTargets());

    enum Dragged { Story, StoryFromEditor, Audio, Bulletin, LockedBulletin, OtherType, StoryMarkerCase };
    // Unchanged, Moved and CopiedBulletin are checked in the tables. NewBulletin and NewStory are
    // unsaved objects handed out through signals, so for them the tables must stay as they were.
    enum Expect { Unchanged, Moved, NewBulletin, NewStory, CopiedBulletin };
    struct Case
    {
        const char *name;
        Dragged dragged;
        const char *target;
        // The answer while hovering can differ from the result of the drop. Audio over s101 is
        // answered with a move, but the drop reports a copy, because the audio item stays where it
        // is and a new story is made from it.
        Qt::DropAction over;
        Qt::DropAction effect;
        Expect expect;
        const char *shownAfter;   // the tree's current node after the drop
    };
    // A drop that succeeds doesn't always take the tree along. A story dropped on s900 gets
    // category 900 while s100 stays current, and audio dropped on s101 also leaves s100 current.
    // The lower-case marker is refused while hovering, whereas a story over a7 is refused only on
    // the drop.
    const Case cases[] = {
        {"story onto a story category", Story, "s101", Qt::MoveAction, Qt::MoveAction, Moved, "s101"},
        {"story onto the archive", Story, "s900", Qt::MoveAction, Qt::MoveAction, Moved, "s100"},
        {"story onto an audio category", Story, "a7", Qt::MoveAction, Qt::IgnoreAction, Unchanged, "s100"},
        {"story onto a bulletin category", Story, "b2", Qt::MoveAction, Qt::CopyAction, NewBulletin, "b2"},
        {"story from the bulletin editor", StoryFromEditor, "s101", Qt::MoveAction, Qt::MoveAction, Moved, "s101"},
        {"audio onto a story category", Audio, "s101", Qt::MoveAction, Qt::CopyAction, NewStory, "s100"},
        {"audio onto an audio category", Audio, "a7", Qt::MoveAction, Qt::MoveAction, Moved, "a7"},
        {"audio onto a bulletin category", Audio, "b2", Qt::MoveAction, Qt::CopyAction, NewBulletin, "b2"},
        {"bulletin onto a bulletin category", Bulletin, "b2", Qt::MoveAction, Qt::MoveAction, Moved, "b2"},
        {"bulletin onto a story category", Bulletin, "s101", Qt::MoveAction, Qt::IgnoreAction, Unchanged, "s100"},
        {"bulletin onto an audio category", Bulletin, "a7", Qt::MoveAction, Qt::IgnoreAction, Unchanged, "s100"},
        {"locked bulletin is copied", LockedBulletin, "b2", Qt::CopyAction, Qt::CopyAction, CopiedBulletin, "b2"},
        {"another item type", OtherType, "b2", Qt::MoveAction, Qt::IgnoreAction, Unchanged, "s100"},
        {"marker in other case", StoryMarkerCase, "s101", Qt::IgnoreAction, Qt::IgnoreAction, Unchanged, "s100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases may have moved the tree to their target, so each one goes back to s100.
        // The refused cases depend on this, as they expect s100 to be current still.
        show(nitStory, 100);
        const qint32 story = addStory(QStringLiteral("Harbour fire"), 100, 1);
        const qint32 audioItem = addAudioItem(QStringLiteral("Harbour interview"));
        const bool locked = c.dragged == LockedBulletin;
        const qint32 bulletin = addBulletinHolding(story, locked);
        QString text;
        QString table = QStringLiteral("Stories");
        qint32 reference = story;
        // Table and reference start out as the story's and change only for audio and bulletins.
        // They name the row whose category is compared before and after the drop.
        switch (c.dragged) {
        case Story: text = NewsDragText::NewsItemText(story, nitStory, false); break;
        case StoryFromEditor: text = NewsDragText::BulletinItemText(story, nitStory, 1, 77); break;
        case StoryMarkerCase: text = NewsDragText::NewsItemText(story, nitStory, false).toLower(); break;
        case Audio:
            text = NewsDragText::NewsItemText(audioItem, nitAudio, false);
            table = QStringLiteral("Audio");
            reference = audioItem;
            break;
        case Bulletin:
        case LockedBulletin:
            text = NewsDragText::NewsItemText(bulletin, nitBulletin, locked);
            table = QStringLiteral("Bulletins");
            reference = bulletin;
            break;
        // The reference is that of a real story, so the unknown type 44 is the only reason left
        // for the drop to be refused.
        case OtherType: text = NewsDragText::NewsItemText(story, 44, false); break;
        }
        // Taken after the case's own items are created, so a later difference comes from the drop
        // alone.
        const qint32 categoryBefore = categoryOf(table, reference);
        const qint32 storiesBefore = count(QStringLiteral("Stories"));
        const qint32 bulletinsBefore = count(QStringLiteral("Bulletins"));
        // A new bulletin is expected through OpenItem and a new story through NewItem. Collecting
        // both lets the size checks below also catch an item sent through the wrong signal.
        std::vector<std::shared_ptr<iNewsItem>> opened, made;
        const auto openConnection = QObject::connect(list.get(), &uStoryList::OpenItem,
                                                     [&](const std::shared_ptr<iNewsItem> &item) { opened.push_back(item); });
        const auto newConnection = QObject::connect(list.get(), &uStoryList::NewItem,
                                                    [&](const std::shared_ptr<iNewsItem> &item) { made.push_back(item); });

        const QPoint at = nodePoint(QString::fromLatin1(c.target));
        // Hovering comes first, as in a real drag, and sets the highlight that the drop uses. The
        // highlight has to be gone afterwards, for refused drops as well.
        EXPECT_EQ(dragOver(treePort(), at, text), c.over);
        EXPECT_EQ(drop(treePort(), at, text), c.effect);
        EXPECT_EQ(list->DropHighlight(), nullptr);
        EXPECT_EQ(current(), QString::fromLatin1(c.shownAfter));
        // The handlers hold references to vectors that live for one pass of the loop, so they must
        // be disconnected before the pass ends. Keep fatal assertions out of the stretch between
        // connecting and here, since an early return would skip this.
        QObject::disconnect(openConnection);
        QObject::disconnect(newConnection);

        // Drops the letter of the node key: "s101" gives 101 and "b2" gives 2.
        const qint32 target = QString::fromLatin1(c.target).mid(1).toInt();
        switch (c.expect) {
        case Unchanged:
        case NewBulletin:
        case NewStory: EXPECT_EQ(categoryOf(table, reference), categoryBefore); break;
        case Moved: EXPECT_EQ(categoryOf(table, reference), target); break;
        case CopiedBulletin: EXPECT_EQ(categoryOf(table, reference), categoryBefore); break;
        }
        // Nothing is saved for the host's new items.
        EXPECT_EQ(count(QStringLiteral("Stories")), storiesBefore);
        // A locked bulletin is copied rather than moved, so the original keeps its category and
        // the table grows by one row. In the other cases the count stays the same.
        EXPECT_EQ(count(QStringLiteral("Bulletins")), bulletinsBefore + (c.expect == CopiedBulletin ? 1 : 0));
        // These are fatal because the blocks below index the first element.
        ASSERT_EQ(opened.size(), c.expect == NewBulletin ? 1u : 0u);
        ASSERT_EQ(made.size(), c.expect == NewStory ? 1u : 0u);
        if (c.expect == NewBulletin) {
            auto *made = dynamic_cast<cNewsBulletin *>(opened[0].get());
            ASSERT_NE(made, nullptr);
            // Reference 0 shows that the bulletin hasn't been saved. It already carries the target
            // category and holds the dragged item, be it story or audio, at position 1, as items
            // are counted from 1.
            EXPECT_EQ(made->Reference(), 0);
            EXPECT_EQ(made->Category(), target);
            ASSERT_EQ(made->NumberItems(), 1);
            EXPECT_EQ(made->NewsItem(1)->Reference(), reference);
        }
        if (c.expect == NewStory) {
            auto *story = dynamic_cast<cNewsStory *>(made[0].get());
            ASSERT_NE(story, nullptr);
            EXPECT_EQ(story->Reference(), 0);
            EXPECT_EQ(story->Title(), QStringLiteral("Harbour interview"));
            EXPECT_EQ(story->OutCue(), QStringLiteral("...and that's the news"));
            EXPECT_EQ(story->Category(), target);
            // The media item's plain text becomes the story's body: special characters are escaped
            // and the whole is wrapped in one paragraph. Title and out cue are taken over
            // unchanged, and the audio item itself is linked as the story's first media item.
            EXPECT_EQ(story->Body(), QStringLiteral("<p>Fish &amp; chips &lt;fresh&gt;</p>"));
            ASSERT_EQ(story->HDItems()->Count(), 1);
            EXPECT_EQ(story->HDItems()->Item(1).MediaItem->MediaNumber(), audioItem);
        }
        if (c.expect == CopiedBulletin) {
            // The drop returns no number for the copy, so it is found as the highest reference in
            // the table. Its item row has to point at the same story: the bulletin is copied, but
            // not the stories in it.
            const qint32 copy = scalar(sql(), QStringLiteral("SELECT MAX(Reference) FROM Bulletins")).toInt();
            EXPECT_EQ(categoryOf(QStringLiteral("Bulletins"), copy), target);
            EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT ItemReference FROM BulletinItems WHERE BulletinReference=?"),
                             {copy})
                          .toInt(),
                      story);
        }
    }
}

TEST_P(StoryListDragTest, RootNodesTakeNoDropAndKeepTheHighlight)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openWithTargets());
    show(nitStory, 100);
    const qint32 story = addStory(QStringLiteral("Roots"), 100, 1);
    const QString text = NewsDragText::NewsItemText(story, nitStory, false);
    EXPECT_EQ(dragOver(treePort(), nodePoint(QStringLiteral("s101")), text), Qt::MoveAction);
    // The first hover put the highlight on s101. Each root refuses the drag but leaves that
    // highlight alone, so the node under the pointer and the highlighted node differ from here on.
    for (const char *root : {"s0", "a0", "b0"}) {
        SCOPED_TRACE(root);
        EXPECT_EQ(dragOver(treePort(), nodePoint(QString::fromLatin1(root)), text), Qt::IgnoreAction);
        EXPECT_EQ(list->DropHighlight(), node(QStringLiteral("s101")));
    }
    // The drop goes where the highlight is; leaving the tree clears it.
    QDragLeaveEvent leave;
    QApplication::sendEvent(treePort(), &leave);
    EXPECT_EQ(list->DropHighlight(), nullptr);
    EXPECT_EQ(dragOver(treePort(), nodePoint(QStringLiteral("s101")), text), Qt::MoveAction);
    QMimeData data;
    data.setText(text);
    // The pointer is over s0 while the highlight is still on s101 from the hover just before. The
    // event is sent directly, with no hover over the root in between. The story ending up in 101
    // proves that the highlight picks the target, not the drop position.
    QDropEvent onRoot(QPointF(nodePoint(QStringLiteral("s0"))), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(treePort(), &onRoot);
    EXPECT_EQ(onRoot.dropAction(), Qt::MoveAction);
    EXPECT_EQ(categoryOf(QStringLiteral("Stories"), story), 101);
}

TEST_P(StoryListDragTest, MediaItemsDroppedOntoStoryRows)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openWithTargets());
    enum Listed { Stories, AudioItems };
    struct Case
    {
        const char *name;
        const char *text;   // %1 the media number
        Qt::KeyboardModifiers keys;
        bool refuse;        // the host answers CanAlterStory with False
        Listed listed;
        bool failingSave;
        Qt::DropAction over;
        Qt::DropAction effect;
    };
    // A text with StoryHDItemPosition is moved unless Ctrl is held, and one without it is copied.
    // Hovering checks the text and the kind of list only: an unknown number, a refusing host or a
    // failing save still shows a copy and turns to ignore on the drop.
    const Case cases[] = {
        {"from a story's list", "!QNHardDiskItem Reference=%1 StoryHDItemPosition=2", Qt::NoModifier, false, Stories,
         false, Qt::MoveAction, Qt::MoveAction},
        {"from a story's list with Ctrl", "!QNHardDiskItem Reference=%1 StoryHDItemPosition=2", Qt::ControlModifier,
         false, Stories, false, Qt::CopyAction, Qt::CopyAction},
        {"from a browser", "!QNHardDiskItem Reference=%1", Qt::NoModifier, false, Stories, false, Qt::CopyAction,
         Qt::CopyAction},
        {"host refuses", "!QNHardDiskItem Reference=%1", Qt::NoModifier, true, Stories, false, Qt::CopyAction,
         Qt::IgnoreAction},
        {"unknown media number", "!QNHardDiskItem Reference=99999", Qt::NoModifier, false, Stories, false,
         Qt::CopyAction, Qt::IgnoreAction},
        {"no media number", "!QNHardDiskItem StoryHDItemPosition=1", Qt::NoModifier, false, Stories, false,
         Qt::IgnoreAction, Qt::IgnoreAction},
        {"a news item text", "!QNNewsItem Reference=%1 ItemType=42", Qt::NoModifier, false, Stories, false,
         Qt::IgnoreAction, Qt::IgnoreAction},
        {"audio items listed", "!QNHardDiskItem Reference=%1", Qt::NoModifier, false, AudioItems, false,
         Qt::IgnoreAction, Qt::IgnoreAction},
        {"story cannot be saved", "!QNHardDiskItem Reference=%1", Qt::NoModifier, false, Stories, true,
         Qt::CopyAction, Qt::IgnoreAction},
    };
    bool refuse = false;
    // Connected once for the whole table of cases; each case sets the flag that the handler reads
    // by reference. The handler only ever takes permission away, otherwise the list's own value
    // stands.
    QObject::connect(list.get(), &uStoryList::CanAlterStory, [&](qint32, bool &allowed) {
        if (refuse)
            allowed = false;
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sql().execute(QStringLiteral("DELETE FROM StoriesAudio")).has_value());
        const qint32 media = addAudioItem(QStringLiteral("Cart"));
        // A story whose number is also the number of the listed audio item's row.
        const qint32 story = addStory(QStringLiteral("Needs audio"), 100, 1);
        // The condition 1=1 makes the refusal apply to each row inserted into StoriesAudio. It is
        // set up after the story and media item exist, so just the link made by the drop runs into
        // it.
        if (c.failingSave)
            ASSERT_NO_FATAL_FAILURE(refuseRows(sql(), QStringLiteral("StoriesAudio"), QStringLiteral("INSERT"),
                                               QStringLiteral("1=1")));
        refuse = c.refuse;
        if (c.listed == Stories)
            show(nitStory, 100);
        else
            show(nitAudio, 0);
        // A story has no row in the audio list, so the first row serves there. Rows count from 1,
        // and the check below stops the case if the story isn't listed.
        const int row = c.listed == Stories ? rowOf(story) : 1;
        ASSERT_GT(row, 0);
        const QString text = QString::fromLatin1(c.text).replace(QStringLiteral("%1"), QString::number(media));
        EXPECT_EQ(dragOver(gridPort(), rowPoint(row), text, c.keys), c.over);
        EXPECT_EQ(drop(gridPort(), rowPoint(row), text, c.keys), c.effect);
        // An ignored drop must leave no link behind, including when the save fails part way. An
        // accepted one leaves exactly the dropped media number, whether it was a move or a copy.
        const QStringList expected = c.effect == Qt::IgnoreAction ? QStringList() : QStringList{QString::number(media)};
        EXPECT_EQ(linksOf(story), expected);
        if (c.failingSave) {
            // The refusal would otherwise outlast this case and block links in any case added
            // after it. The trigger is dropped with a native statement, and the connection is then
            // told to forget the schema it holds.
            const QString trigger = "refuse_storiesaudio_insert";
            ASSERT_TRUE(sql().executeNative("DROP TRIGGER " + trigger).has_value());
            sql().forgetSchema();
        }
    }
}

TEST_P(StoryListDragTest, DragsStartOncePerPressBeyondFivePixels)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openWithTargets());
    const qint32 story = addStory(QStringLiteral("Dragged"), 100, 1);
    const qint32 locked = addBulletinHolding(story, true);
    struct Started
    {
        QString text;
        Qt::DropActions allowed;
    };
    QList<Started> started;
    // Takes the place of the list's drag starter: it records the text and allowed actions, then
    // answers as if nothing had accepted the drop. No item is changed by the drags in this test.
    list->SetDragStarter([&](const QString &text, Qt::DropActions allowed) {
        started << Started{text, allowed};
        return Qt::IgnoreAction;
    });
    struct Case
    {
        const char *name;
        qint32 type;
        qint32 reference;
        QString text;
        Qt::DropActions allowed;
    };
    // The expected texts come from the same builder that the drop tests use, which ties both ends
    // of a drag together. A locked bulletin allows copying only, in line with the copy made when
    // one is dropped.
    const Case cases[] = {
        {"story", nitStory, story, NewsDragText::NewsItemText(story, nitStory, false), Qt::CopyAction | Qt::MoveAction},
        {"locked bulletin", nitBulletin, locked, NewsDragText::NewsItemText(locked, nitBulletin, true), Qt::CopyAction},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        started.clear();
        show(c.type, 0);
        const int row = rowOf(c.reference);
        ASSERT_GT(row, 0);
        const QPoint press = rowPoint(row);
        mouse(gridPort(), QEvent::MouseButtonPress, Qt::LeftButton, press, Qt::LeftButton);
        EXPECT_EQ(list->SelectedReference(), c.reference);
        // An offset of 3 and 3 is about 4.2 pixels in a straight line but 6 when both axes are
        // added up. A check that adds the axes against a limit of 5 would start a drag here and
        // fail the test.
        mouse(gridPort(), QEvent::MouseMove, Qt::NoButton, press + QPoint(3, 3), Qt::LeftButton);
        EXPECT_TRUE(started.isEmpty());   // within 5 pixels
        mouse(gridPort(), QEvent::MouseMove, Qt::NoButton, press + QPoint(12, 0), Qt::LeftButton);
        // The pointer is well past the limit and the button is still down, yet this second move
        // must not start another drag for the same press.
        mouse(gridPort(), QEvent::MouseMove, Qt::NoButton, press + QPoint(30, 0), Qt::LeftButton);
        ASSERT_EQ(started.size(), 1);
        EXPECT_EQ(started[0].text, c.text);
        EXPECT_EQ(started[0].allowed, c.allowed);
        mouse(gridPort(), QEvent::MouseButtonRelease, Qt::LeftButton, press + QPoint(30, 0));
        // A move without a press starts nothing.
        mouse(gridPort(), QEvent::MouseMove, Qt::NoButton, press + QPoint(60, 0), Qt::LeftButton);
        // The last move still reports the left button as held, so the list has to go by the press
        // it saw itself and not by the button state of the move.
        EXPECT_EQ(started.size(), 1);
    }
}

// The parameterised tests above run on SQLite alone. GoogleTest ties each test to the fixture
// named in its TEST_P, so the derived fixture below doesn't repeat them on its engines.
INSTANTIATE_TEST_SUITE_P(SQLite, StoryListDragTest, ::testing::Values(testsupport::Engine::SQLite),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

// The one drop that runs on both engines: a story moved to another category through the tree.
class StoryListDropEnginesTest : public StoryListDragTest
{
};

TEST_P(StoryListDropEnginesTest, StoryDroppedOntoAnotherCategoryMoves)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(openWithTargets());
    show(nitStory, 100);
    const qint32 story = addStory(QStringLiteral("Moving"), 100, 1);
    // Besides the stored category, the tree's current node, the selected category and the grid's
    // rows must follow the story to 201. The grid is expected to hold this one story.
    EXPECT_EQ(drop(treePort(), nodePoint(QStringLiteral("s201")), NewsDragText::NewsItemText(story, nitStory, false)),
              Qt::MoveAction);
    EXPECT_EQ(categoryOf(QStringLiteral("Stories"), story), 201);
    EXPECT_EQ(current(), QStringLiteral("s201"));
    EXPECT_EQ(list->SelectedCategory(), 201);
    EXPECT_EQ(rows(), QList<qint32>{story});
    // value(0) gives an empty string when there are no notes, so a missing history entry shows up
    // as a failed comparison instead of an out-of-range access.
    EXPECT_EQ(historyNotes(nitStory, story).value(0), QStringLiteral("Story moved to Bulletin"));
}

INSTANTIATE_TEST_SUITE_P(Engines, StoryListDropEnginesTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
