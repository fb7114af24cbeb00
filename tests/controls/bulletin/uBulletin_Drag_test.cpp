// The bulletin editor's drag and drop: carts, stories, audio items and bulletins dropped into the list,
// rows moved within it, and rows dragged out of it.
#include "BulletinFixture.h"
#include "ScriptedPrompter.h"

using namespace bulletintest;
using platform::PromptAnswer;

namespace {

// Each test replays a drop or drag through the fixture, then compares the item order, the events
// told to the host and the log lines, so a drop that changes the list without telling the host
// fails as surely as a wrong order.
class BulletinEditorDragTest : public BulletinEditorTest
{
protected:
    // The bound bulletin's items as one letter each: their number, E for an empty item, D for dragged.
    QString letters() const
    {
        // The order is read from the bound bulletin's titles and not from the rows on screen.
        // "Item 1", "Dragged story" and an empty title give "1DE", and a title of any other form
        // gives a question mark, so an unexpected item breaks the comparison instead of vanishing
        // from it.
        QString result;
        for (const QString &title : order()) {
            if (title.startsWith(QLatin1String("Item ")))
                result += title.mid(5);
            else if (title.startsWith(QLatin1String("Dragged")))
                result += QLatin1Char('D');
            else
                result += title.isEmpty() ? QLatin1Char('E') : QLatin1Char('?');
        }
        return result;
    }
    // The text this editor would put on a drag of its own row: the row's position and this
    // editor's random number travel with the reference, and that number is what lets a drop be
    // taken as a move. Positions count from 1, and the row must exist, since its item is used
    // without a check.
    QString ownRow(int index) const
    {
        const auto item = editor->Bulletin()->NewsItem(qint16(index));
        return NewsDragText::BulletinItemText(item->Reference(), item->ItemType(), index,
                                              editor->RandomBulletinBaseReference());
    }
};

// These refusals are matched against the library log word for word, so a change in the logged
// wording breaks the tests that look for them.
constexpr const char *kCartRefusal =
    "Exit uBulletin:lvwItems_OLEDragDrop - Bulletin is Template, Locked, or item is not an audio placeholder for this cart";
constexpr const char *kStoryRefusal = "Exit uBulletin:lvwItems_OLEDragDrop - Bulletin is Template, Locked, or not a story item";
constexpr const char *kAudioRefusal = "Exit uBulletin:lvwItems_OLEDragDrop - Bulletin is Template, Locked, or not a audio item";
constexpr const char *kNoText = "Exit uBulletin:lvwItems_OLEDragDrop - No Database or no Drag Text";

// Every dragged kind onto every kind of target of both bulletin types. Both bulletins hold a story, a
// locked story, an audio item, a locked audio item and an empty story, in that order.
TEST_P(BulletinEditorDragTest, DropRules)
{
    OPEN_NEWS_WITH_PLAYOUT();
    place();
    // In the item codes an exclamation mark locks the item before it: "ss!aa!S" gives story 1,
    // locked story 2, audio 3, locked audio 4 and the empty story 5, which letters() shows as
    // "1234E".
    const qint32 dynamic = makeBulletin("ss!aa!S", btDynamic)->Reference();
    const qint32 templ = makeBulletin("ss!aa!S", btTemplate)->Reference();
    const qint32 story = addStory(QStringLiteral("Dragged story"), 100, 0.1);
    const qint32 audioItem = addCart(7001, QStringLiteral("Dragged audio"), 10);
    const qint32 cart = addCart(7002, QStringLiteral("Dragged cart"), 10);
    // Both 7001 and 7002 are made by addCart; what differs is the text. This one is marked as a
    // media item, while audioText below names its cart as a news item of the audio type, and the
    // two follow different rules on a template and on an empty story.
    const QString cartText = NewsDragText::MediaItemMarker + " Reference=" + QString::number(cart);
    const QString storyText = NewsDragText::NewsItemText(story, nitStory, false);
    const QString audioText = NewsDragText::NewsItemText(audioItem, nitAudio, false);

    // The order matters: Below is 0 and the others are the row numbers 1 to 5 of "ss!aa!S",
    // because the loop passes the value straight to rowPoint().
    enum Target { Below, StoryRow, LockedStoryRow, AudioRow, LockedAudioRow, EmptyRow };
    struct Case
    {
        const char *name;
        // No value means a drag that carries no text at all, which is refused with its own log
        // line, unlike text of an unknown kind.
        std::optional<QString> text;
        bool isTemplate;
        Target target;
        // The answer while the drag is over the list, kept apart from the effect of the drop
        // because the two can differ: a news item of type 44 is answered with Ignore on the way
        // and Copy at the end, with nothing inserted.
        Qt::DropAction over;
        Qt::DropAction effect;
        // The expected letters() after the drop. They also decide whether an edit is expected,
        // since anything other than "1234E" counts as a change.
        const char *after;
        // The log line of a refused drop. Null means the drop ran to its Finish line, which it
        // also does for foreign text and for a story that is gone, though neither changes the
        // list.
        const char *refusal;
    };
    // On a dynamic bulletin a drop goes in before the target row, locked or not: on locked story 2
    // a cart gives "1D234E". A template keeps its length, so the dropped item replaces an unlocked
    // row of its own kind: a cart on audio 3 gives "12D4E". An empty story is filled by a dropped
    // story or audio item ("1234D"), but a cart on a dynamic bulletin goes in before it
    // ("1234DE"). Below the rows, carts and stories are appended to either type.
    const Case cases[] = {
        {"cart below, dynamic", cartText, false, Below, Qt::CopyAction, Qt::CopyAction, "1234ED", nullptr},
        {"cart below, template", cartText, true, Below, Qt::CopyAction, Qt::CopyAction, "1234ED", nullptr},
        {"cart on a story, dynamic", cartText, false, StoryRow, Qt::CopyAction, Qt::CopyAction, "D1234E", nullptr},
        {"cart on a locked story, dynamic", cartText, false, LockedStoryRow, Qt::CopyAction, Qt::CopyAction, "1D234E", nullptr},
        {"cart on a locked audio, dynamic", cartText, false, LockedAudioRow, Qt::CopyAction, Qt::CopyAction, "123D4E", nullptr},
        {"cart on an empty story, dynamic", cartText, false, EmptyRow, Qt::CopyAction, Qt::CopyAction, "1234DE", nullptr},
        {"cart on an audio, template", cartText, true, AudioRow, Qt::CopyAction, Qt::CopyAction, "12D4E", nullptr},
        {"cart on a story, template", cartText, true, StoryRow, Qt::IgnoreAction, Qt::IgnoreAction, "1234E", kCartRefusal},
        {"cart on a locked audio, template", cartText, true, LockedAudioRow, Qt::IgnoreAction, Qt::IgnoreAction, "1234E", kCartRefusal},
        {"story below, dynamic", storyText, false, Below, Qt::CopyAction, Qt::CopyAction, "1234ED", nullptr},
        {"story below, template", storyText, true, Below, Qt::CopyAction, Qt::CopyAction, "1234ED", nullptr},
        {"story on a story, dynamic", storyText, false, StoryRow, Qt::CopyAction, Qt::CopyAction, "D1234E", nullptr},
        {"story on an audio, dynamic", storyText, false, AudioRow, Qt::CopyAction, Qt::CopyAction, "12D34E", nullptr},
        {"story on an empty story, dynamic", storyText, false, EmptyRow, Qt::CopyAction, Qt::CopyAction, "1234D", nullptr},
        {"story on a story, template", storyText, true, StoryRow, Qt::CopyAction, Qt::CopyAction, "D234E", nullptr},
        {"story on an empty story, template", storyText, true, EmptyRow, Qt::CopyAction, Qt::CopyAction, "1234D", nullptr},
        {"story on a locked story, template", storyText, true, LockedStoryRow, Qt::IgnoreAction, Qt::IgnoreAction, "1234E", kStoryRefusal},
        {"story on an audio, template", storyText, true, AudioRow, Qt::IgnoreAction, Qt::IgnoreAction, "1234E", kStoryRefusal},
        {"audio on a story, dynamic", audioText, false, StoryRow, Qt::CopyAction, Qt::CopyAction, "D1234E", nullptr},
        {"audio on an empty story, dynamic", audioText, false, EmptyRow, Qt::CopyAction, Qt::CopyAction, "1234D", nullptr},
        {"audio on an audio, template", audioText, true, AudioRow, Qt::CopyAction, Qt::CopyAction, "12D4E", nullptr},
        {"audio on a locked audio, template", audioText, true, LockedAudioRow, Qt::IgnoreAction, Qt::IgnoreAction, "1234E", kAudioRefusal},
        {"audio on a story, template", audioText, true, StoryRow, Qt::IgnoreAction, Qt::IgnoreAction, "1234E", kAudioRefusal},
        {"news item of another type", QString("!QNNewsItem Reference=5 ItemType=44"), false, StoryRow, Qt::IgnoreAction, Qt::CopyAction, "1234E", nullptr},
        {"news item of no type", QString("!QNNewsItem Reference=5"), false, StoryRow, Qt::IgnoreAction, Qt::CopyAction, "1234E", nullptr},
        {"a story that is gone", QString("!QNNewsItem Reference=99999 ItemType=41"), false, StoryRow, Qt::CopyAction, Qt::CopyAction, "1234E", nullptr},
        {"other text", QString("Hello there"), false, StoryRow, Qt::IgnoreAction, Qt::IgnoreAction, "1234E", nullptr},
        {"marker in other case", QString("!qnnewsitem Reference=5 ItemType=41"), false, StoryRow, Qt::IgnoreAction, Qt::IgnoreAction, "1234E", nullptr},
        {"no text", std::nullopt, false, StoryRow, Qt::IgnoreAction, Qt::IgnoreAction, "1234E", kNoText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The bulletin is read anew for each case, so a drop made in memory by one case does not
        // reach the next. The ASSERT on the next line proves that starting point, without which
        // the expected letters would mean nothing.
        editor->SetBulletin(news.GetBulletin(c.isTemplate ? templ : dynamic));
        ASSERT_EQ(letters(), "1234E");
        forgetEvents();
        // The log keeps growing over the cases, so its size is noted here and the search below
        // starts from it; otherwise a line from an earlier case could satisfy the count.
        const qsizetype logged = libraryLog().size();
        const QPoint at = c.target == Below ? belowRows() : rowPoint(int(c.target));
        const DropAnswer answer = drop(at, c.text);
        EXPECT_EQ(answer.over, c.over);
        EXPECT_EQ(answer.effect, c.effect);
        EXPECT_EQ(letters(), c.after);
        const bool changed = QString::fromLatin1(c.after) != "1234E";
        // One edited event per drop that changes the list, however many steps the drop takes
        // inside, and none for a drop that changes nothing.
        EXPECT_EQ(editedEvents, changed ? QList<bool>{true} : QList<bool>{});
        EXPECT_EQ(editor->Bulletin()->Edited(), changed);
        EXPECT_EQ(button("save")->isEnabled(), changed);
        // Counts are compared and not titles, because an empty item has no title of its own but is
        // shown as a placeholder text.
        EXPECT_EQ(shownOrder().size(), order().size());
        // Events must be on again after every outcome, refused drops included. A bulletin left
        // with them off would no longer report later edits to the host.
        EXPECT_TRUE(editor->Bulletin()->RaiseEditedEvents());
        EXPECT_EQ(editor->DropHighlight(), nullptr);
        if (c.refusal)
            EXPECT_EQ(logLinesWith(c.refusal, logged).size(), 1);
        else
            EXPECT_EQ(logLinesWith("Finish uBulletin:lvwItems_OLEDragDrop", logged).size(), 1);
    }
}

// A move takes the dragged row out and puts it in at the target's number, so the rows between
// shift by one. Dragging 3 onto 1 gives "31245"; dragging 1 onto 4 gives "23415", where rows 2 to
// 4 have each moved up.
TEST_P(BulletinEditorDragTest, RowsMovedWithinTheList)
{
    OPEN_NEWS_WITH_PLAYOUT();
    place();
    const qint32 saved = makeBulletin("sssss")->Reference();
    // Rows count from 1, which leaves 0 free to stand for the space below them.
    enum { Below = 0 };
    struct Case
    {
        const char *name;
        int from;
        int onto;   // a row, or Below
        const char *after;
        // The moved row's new number, which must end up selected. It is 0 and not looked at for
        // the two refused moves, as those select nothing new.
        int selected;
        const char *refusal;
    };
    const Case cases[] = {
        {"third onto the first", 3, 1, "31245", 1, nullptr},
        {"third onto the fifth", 3, 5, "12453", 5, nullptr},
        {"third below the rows", 3, Below, "12453", 5, nullptr},
        {"first onto the fourth, taking its place", 1, 4, "23415", 4, nullptr},
        {"third onto itself", 3, 3, "12345", 0, "Exit uBulletin:lvwItems_OLEDragDrop - Dropped onto self"},
        {"last below the rows", 5, Below, "12345", 0, "Exit uBulletin:lvwItems_OLEDragDrop - Item is already at end of list"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor->SetBulletin(news.GetBulletin(saved));
        forgetEvents();
        const qsizetype logged = libraryLog().size();
        const DropAnswer answer = drop(c.onto == Below ? belowRows() : rowPoint(c.onto), ownRow(c.from));
        // Move is offered while the drag is over the list even for the two drops that are then
        // refused; the refusal comes with the drop itself.
        EXPECT_EQ(answer.over, Qt::MoveAction);
        EXPECT_EQ(answer.effect, Qt::IgnoreAction);   // the source never removes a moved row
        EXPECT_EQ(letters(), c.after);
        QStringList shown;
        // The same letters are turned back into titles, "31245" into "Item 3", "Item 1" and so on,
        // to check that the rows on screen follow the bulletin's new order.
        for (const QChar letter : QString::fromLatin1(c.after))
            shown << QStringLiteral("Item ") + letter;
        EXPECT_EQ(shownOrder(), shown);
        const bool changed = !c.refusal;
        EXPECT_EQ(editedEvents, changed ? QList<bool>{true} : QList<bool>{});
        if (changed) {
            EXPECT_EQ(editor->SelectedIndex(), c.selected);
            EXPECT_TRUE(row(c.selected)->isSelected());
            // Row keys belong to the position and not to the item: after a move they must still
            // read b1 to b5 from the top.
            for (int index = 1; index <= 5; ++index)
                EXPECT_EQ(row(index)->data(0, Qt::UserRole).toString(), QStringLiteral("b%1").arg(index));
        } else {
            EXPECT_EQ(logLinesWith(c.refusal, logged).size(), 1);
        }
    }

    // A locked row of a template moves too: reordering ignores types and locks.
    editor->SetBulletin(makeBulletin("ss!s", btTemplate));
    drop(rowPoint(1), ownRow(2));
    EXPECT_EQ(letters(), "213");
}

TEST_P(BulletinEditorDragTest, RowOfAnotherEditorComesFromOutside)
{
    OPEN_NEWS_WITH_PLAYOUT();
    place();
    const auto bulletin = makeBulletin("sss");
    editor->SetBulletin(bulletin);
    // This story is not among the bulletin's three items, so its arrival can be told from a move
    // of one of them.
    const qint32 story = addStory(QStringLiteral("Dragged story"), 100, 0.1);
    // The same position, another editor's number (never this one's).
    const QString text = NewsDragText::BulletinItemText(story, nitStory, 3, editor->RandomBulletinBaseReference() % 1000000 + 1);
    forgetEvents();
    const DropAnswer answer = drop(rowPoint(1), text);
    EXPECT_EQ(answer.over, Qt::CopyAction);
    EXPECT_EQ(answer.effect, Qt::CopyAction);
    // The text names position 3, which exists here too. Had it been taken for this editor's own
    // row, the result would have been "312"; the differing number makes it an insertion before row
    // 1 instead.
    EXPECT_EQ(letters(), "D123");
    EXPECT_EQ(editedEvents, QList<bool>{true});
}

TEST_P(BulletinEditorDragTest, DraggingARowOut)
{
    OPEN_NEWS_WITH_PLAYOUT();
    place();
    const auto bulletin = makeBulletin("ss!");
    editor->SetBulletin(bulletin);
    QList<QString> texts;
    QList<Qt::DropActions> allowed;
    // The starter stands in for the real drag, so no drag loop runs in the test. It is called
    // between the two editing events, which the checks inside it hold the editor to: started has
    // been told, finished has not.
    editor->SetDragStarter([&](const QString &text, Qt::DropActions actions) {
        texts << text;
        allowed << actions;
        EXPECT_EQ(editingStarted, 1);
        EXPECT_EQ(editingFinished, 0);
    });
    const auto dragFrom = [this](int index) {
        const QPoint at = rowPoint(index);
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, at, Qt::LeftButton);
        // The move must go past the platform's start distance or it counts as a click, hence the 4
        // extra pixels. A move event has no button of its own, so the held left button goes in the
        // last argument.
        mouse(QEvent::MouseMove, Qt::NoButton, at + QPoint(0, QApplication::startDragDistance() + 4), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, at);
    };

    // A locked row does not leave.
    forgetEvents();
    const qsizetype logged = libraryLog().size();
    dragFrom(2);
    // The lock is checked before anything is announced: the starter is not called, and the host
    // hears neither a start nor a finish.
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_EQ(editingStarted, 0);
    EXPECT_EQ(editingFinished, 0);
    EXPECT_EQ(logLinesWith("Exit uBulletin:lvwItems_OLEStartDrag - Bulletin News Item is Locked", logged).size(), 1);

    // An unlocked one carries this editor's text, and the drag's end is told wherever it went.
    forgetEvents();
    dragFrom(1);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.first(), ownRow(1));
    EXPECT_EQ(texts.first(), QStringLiteral("!QNNewsItem Reference=%1 ItemType=41 BulletinStoryPosition=1 "
                                            "RandomBulletinBaseReference=%2")
                                 .arg(bulletin->NewsItem(1)->Reference())
                                 .arg(editor->RandomBulletinBaseReference()));
    // Copy and Move are both offered, since the text may land in this list, where it is a move, or
    // in another editor, where it is a copy.
    EXPECT_EQ(allowed.first(), Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(editingStarted, 1);
    EXPECT_EQ(editingFinished, 1);
    // Dragging out leaves the source list as it was.
    EXPECT_EQ(letters(), "12");
}

// A bulletin dropped on the editor opens in it, after the save question when the bound one is edited.
// The host's SaveBulletin handler saves, or fails to.
TEST_P(BulletinEditorDragTest, BulletinDroppedOpensAfterTheSaveQuestion)
{
    OPEN_NEWS_WITH_PLAYOUT();
    struct Case
    {
        const char *name;
        bool edited;
        // Drops the bound bulletin's own reference. It is ignored without a question, although the
        // bulletin is edited.
        bool dropOwn;
        // The scripted reply to the save question. No value means the question must not appear.
        std::optional<PromptAnswer> answer;
        bool hostSaves;
        Qt::DropAction effect;
        bool opened;
        int saveEvents;
    };
    const Case cases[] = {
        {"not edited", false, false, std::nullopt, false, Qt::CopyAction, true, 0},
        {"the bound bulletin itself", true, true, std::nullopt, false, Qt::IgnoreAction, false, 0},
        {"edited, Cancel", true, false, PromptAnswer::Cancel, false, Qt::IgnoreAction, false, 0},
        {"edited, No", true, false, PromptAnswer::No, false, Qt::CopyAction, true, 0},
        {"edited, Yes and saved", true, false, PromptAnswer::Yes, true, Qt::CopyAction, true, 1},
        {"edited, Yes and the save fails", true, false, PromptAnswer::Yes, false, Qt::IgnoreAction, false, 1},
    };
    auto &prompts = testsupport::prompts();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        place();
        const auto bound = makeBulletin("ss", btDynamic, QStringLiteral("Bound"));
        const auto dropped = makeBulletin("a", btDynamic, QStringLiteral("Dropped"));
        editor->SetBulletin(bound);
        // Removing the second item is what marks the bulletin as edited. It also leaves one item,
        // which shows later that an unopened drop kept the edit.
        if (c.edited)
            bound->RemoveItem(2);
        QList<bool> saves;
        // The handler holds references to this pass's list and case, so it must not be called once
        // the pass is over.
        QObject::connect(editor.get(), &uBulletin::SaveBulletin, [&](bool saveAs) {
            saves << saveAs;
            // The host saves while the bound bulletin's events are held back.
            EXPECT_FALSE(editor->Bulletin()->RaiseEditedEvents());
            // With hostSaves off the handler just records the call, which plays the part of a save
            // that failed: the dropped bulletin must then stay closed, or the edits would be lost.
            if (c.hostSaves) {
                EXPECT_TRUE(news.SaveBulletin(editor->Bulletin().get()));
            }
        });
        prompts.clear();
        if (c.answer)
            prompts.queueAnswer(*c.answer);
        // Forgets the event that the removal above raised, so the drop starts from a clean record.
        forgetEvents();
        const QString text =
            NewsDragText::NewsItemText(c.dropOwn ? bound->Reference() : dropped->Reference(), nitBulletin, false);
        const DropAnswer answer = drop(rowPoint(1), text);

        EXPECT_EQ(answer.over, Qt::CopyAction);
        EXPECT_EQ(answer.effect, c.effect);
        const QList<platform::PromptRecord> shown = prompts.shown();
        if (c.answer) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown.first().text, "The current bulletin has been edited, do you want save the changes before "
                                          "opening the new bulletin?");
            EXPECT_EQ(shown.first().buttons, platform::PromptButtons::YesNoCancel);
            EXPECT_EQ(shown.first().icon, platform::PromptIcon::Question);
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        // As many saves as expected, each with saveAs false: for one event the list is {false}, so
        // a request for Save As would fail here.
        EXPECT_EQ(saves, QList<bool>(c.saveEvents, false));
        EXPECT_EQ(editor->Bulletin()->Reference(), c.opened ? dropped->Reference() : bound->Reference());
        EXPECT_EQ(titleBox()->currentText(), c.opened ? "Dropped" : "Bound");
        // Checked on the bulletin that was bound at the start, even where another has replaced it:
        // holding back its events for the save must not outlast the drop.
        EXPECT_TRUE(bound->RaiseEditedEvents());
        if (!c.opened) {
            // Not opening means the very same object stays bound, with its edit and its single
            // remaining item, and not a copy read again from the database.
            EXPECT_EQ(editor->Bulletin(), bound);
            EXPECT_EQ(bound->Edited(), c.edited);
            EXPECT_EQ(bound->NumberItems(), c.edited ? 1 : 2);
        }
    }
}

// Each TEST_P above runs once per engine in allEngines(), with the engine in the test's name.
// Without this line the parameterised tests would have no values to run with.
INSTANTIATE_TEST_SUITE_P(Engines, BulletinEditorDragTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
