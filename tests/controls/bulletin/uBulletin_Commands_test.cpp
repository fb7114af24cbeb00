// The bulletin editor's toolbar, title box list, row menu, lock boxes and double-click.
#include "BulletinFixture.h"
#include "ScriptedPrompter.h"
#include "DeskProcess.h"

#include <QLineEdit>
#include <QMenu>

#include <functional>

using namespace bulletintest;
using platform::PromptAnswer;

namespace {

// Adds the user's gestures on the toolbar, title box and row menu to the base fixture. A test
// opens the database first and then calls place(), which binds the editor to it; calling place()
// again replaces the editor and its bulletin but keeps the recorded events.
class BulletinEditorCommandsTest : public BulletinEditorTest
{
protected:
    // A right-click on a row; the menu is read, not run.
    void rightClick(int index)
    {
        // The presenter only keeps the pointer, so no menu opens and waits for input; tests then
        // trigger its actions by name.
        editor->SetMenuPresenter([this](QMenu *menu, const QPoint &) { shownMenu = menu; });
        // Reset so that a menu from an earlier click cannot pass for this one.
        shownMenu = nullptr;
        mouse(QEvent::MouseButtonPress, Qt::RightButton, rowPoint(index), Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, Qt::RightButton, rowPoint(index));
    }
    QAction *menuItem(const char *name) const { return editor->findChild<QAction *>(name); }

    // Opens the title box's list and chooses the entry showing a title, as the user does.
    void choose(const QString &title)
    {
        titleBox()->showPopup();
        const int entry = titleBox()->findText(title);
        ASSERT_GE(entry, 0) << title.toStdString();
        titleBox()->hidePopup();
        // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by the
        // user, so the signal is sent by hand with the same index.
        titleBox()->setCurrentIndex(entry);
        emit titleBox()->activated(entry);
    }
    // The user types a new title.
    void typeTitle(const QString &title)
    {
        // QLineEdit emits textEdited only for typing and not for setText, so the helper emits it
        // itself.
        titleBox()->lineEdit()->setText(title);
        emit titleBox()->lineEdit()->textEdited(title);
    }
    QString storedTitle(qint32 reference)
    {
        // Reads the row itself rather than an open object, so a title that was changed but not
        // saved does not show.
        return scalar(sql(), QStringLiteral("SELECT Title FROM Bulletins WHERE Reference=?"), {reference}).toString();
    }

    // Another desk, a process of its own (this program's desk case below), reads the bulletin or story,
    // edits it and saves it; whether it saved.
    bool otherDeskSaves(const testsupport::ScratchDatabase &db, const QString &kind, qint32 reference)
    {
        // The job is two words, the kind and the reference, and the answer is one line, "saved 1"
        // or "saved 0". Waiting for that line makes the other desk's save finish before the test
        // goes on.
        testsupport::DeskProcess desk(db, location, {kind, QString::number(reference)},
                                      QStringLiteral("BulletinOtherDesk.DISABLED_Save"));
        const QString said = desk.line();
        EXPECT_EQ(said, "saved 1") << desk.errors().toStdString();
        return said == "saved 1";
    }

    QMenu *shownMenu = nullptr;
};

TEST_P(BulletinEditorCommandsTest, ToolbarClearsAtOnceAndLeavesTheRestToTheHost)
{
    OPEN_NEWS_WITH_PLAYOUT();
    place();
    QStringList raised;
    QObject::connect(editor.get(), &uBulletin::LoadBulletin, [&] { raised << "LoadBulletin"; });
    QObject::connect(editor.get(), &uBulletin::SaveBulletin,
                     [&](bool saveAs) { raised << (saveAs ? "SaveBulletin(True)" : "SaveBulletin(False)"); });
    QObject::connect(editor.get(), &uBulletin::ViewBulletin, [&] { raised << "ViewBulletin"; });

    // Pairs each toolbar key with its tool tip and the one signal it must raise.
    struct Case
    {
        const char *key;
        const char *toolTip;
        const char *raised;
    };
    const Case cases[] = {
        {"open", "Open a Bulletin", "LoadBulletin"},
        {"save", "Save the Bulletin", "SaveBulletin(False)"},
        {"saveas", "Save a copy of the Bulletin", "SaveBulletin(True)"},
        {"bulletin", "View the Bulletin", "ViewBulletin"},
    };
    const auto bulletin = makeBulletin("ss");
    editor->SetBulletin(bulletin);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        raised.clear();
        // An action that was explicitly disabled ignores trigger(), so the button is enabled
        // whatever state the bulletin gave it.
        button(c.key)->setEnabled(true);
        button(c.key)->trigger();
        EXPECT_EQ(raised, QStringList{c.raised});
        EXPECT_EQ(button(c.key)->toolTip(), c.toolTip);
        // The button only raises the signal; the same bulletin object must still be bound
        // afterwards.
        EXPECT_EQ(editor->Bulletin(), bulletin);
    }

    // "new" replaces an edited bulletin without a question.
    bulletin->SetEdited(true);
    EXPECT_TRUE(button("save")->isEnabled());
    button("new")->trigger();
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
    EXPECT_NE(editor->Bulletin(), bulletin);
    EXPECT_EQ(editor->Bulletin()->NumberItems(), 0);
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    // The loop above enabled both buttons by hand, so it is "new" that has turned them off.
    EXPECT_FALSE(button("save")->isEnabled());
    EXPECT_FALSE(button("saveas")->isEnabled());
    EXPECT_EQ(button("new")->toolTip(), "Clear the Bulletin");
}

TEST_P(BulletinEditorCommandsTest, TitleListNamesEveryBulletinAndKeepsTheBoxText)
{
    OPEN_NEWS_WITH_PLAYOUT();
    place();
    // Made in the order Charlie, Alpha, Bravo, so a list in order of creation would not match the
    // sorted one expected below.
    const auto charlie = makeBulletin("s", btDynamic, QStringLiteral("Charlie"));
    const auto alpha = makeBulletin("s", btDynamic, QStringLiteral("Alpha"));
    const auto bravo = makeBulletin("s", btDynamic, QStringLiteral("Bravo"));
    editor->SetBulletin(bravo);
    // Typed before the list is opened, so that filling the list has an unsaved title it could
    // overwrite.
    typeTitle(QStringLiteral("Bravo, being retitled"));
    EXPECT_EQ(editor->Bulletin()->Title(), "Bravo, being retitled");
    EXPECT_EQ(editedEvents, QList<bool>{true});

    titleBox()->showPopup();
    QStringList entries;
    QList<qint32> references;
    for (int entry = 0; entry < titleBox()->count(); ++entry) {
        entries << titleBox()->itemText(entry);
        references << titleBox()->itemData(entry).toInt();
    }
    titleBox()->hidePopup();
    // The entry still says "Bravo" because the list shows stored titles, and the new one has not
    // been saved.
    EXPECT_EQ(entries, QStringList({"Alpha", "Bravo", "Charlie"}));
    // Each entry carries its bulletin's reference as item data, which identifies it even where
    // titles are alike.
    EXPECT_EQ(references, QList<qint32>({alpha->Reference(), bravo->Reference(), charlie->Reference()}));
    EXPECT_EQ(titleBox()->currentText(), "Bravo, being retitled");
    EXPECT_EQ(editor->Bulletin()->Title(), "Bravo, being retitled");
    // The single event is still the one from typing; opening and closing the list added none.
    EXPECT_EQ(editedEvents, QList<bool>{true});
}

TEST_P(BulletinEditorCommandsTest, ChoosingABulletinAsksToSaveTheEditedOne)
{
    OPEN_NEWS_WITH_PLAYOUT();
    struct Case
    {
        const char *name;
        bool edited;
        // No value means that no question may appear at all.
        std::optional<PromptAnswer> answer;
        bool saveFails;
        // Also decides which title, which row length and which edited state are expected after the
        // choice.
        bool opensBravo;
        const char *storedAlpha;
    };
    // Only Yes stores the new title, and only No, a successful Yes or an unedited bulletin lets
    // Bravo open. When the save fails after Yes, the outcome is that of Cancel: Alpha stays open
    // with its edit and the stored title is unchanged.
    const Case cases[] = {
        {"not edited", false, std::nullopt, false, true, "Alpha"},
        {"Cancel", true, PromptAnswer::Cancel, false, false, "Alpha"},
        {"No", true, PromptAnswer::No, false, true, "Alpha"},
        {"Yes", true, PromptAnswer::Yes, false, true, "Alpha edited"},
        {"Yes with a failing save", true, PromptAnswer::Yes, true, false, "Alpha"},
    };
    auto &prompts = testsupport::prompts();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // choose() finds an entry by its title, so an "Alpha" or "Bravo" left by the case before
        // could be picked in place of this case's own.
        ASSERT_TRUE(sql().execute(QStringLiteral("DELETE FROM BulletinItems")).has_value());
        ASSERT_TRUE(sql().execute(QStringLiteral("DELETE FROM Bulletins")).has_value());
        place();
        const auto alpha = makeBulletin("s", btDynamic, QStringLiteral("Alpha"));
        const auto bravo = makeBulletin("a", btDynamic, QStringLiteral("Bravo"));
        editor->SetBulletin(alpha);
        if (c.edited)
            typeTitle(QStringLiteral("Alpha edited"));
        // Set up only after both bulletins are stored, so the refusal meets the save that follows
        // the Yes.
        if (c.saveFails)
            refuseRows(sql(), QStringLiteral("Bulletins"), QStringLiteral("UPDATE"), QStringLiteral("1=1"));
        prompts.clear();
        // The answer has to be waiting before choose(), because the question comes up during that
        // call.
        if (c.answer)
            prompts.queueAnswer(*c.answer);
        choose(QStringLiteral("Bravo"));

        const QList<platform::PromptRecord> shown = prompts.shown();
        if (c.answer) {
            // Only the first prompt is checked, so a failing save may show a further message.
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown.first().text, "Do you want to save the current bulletin?");
            EXPECT_EQ(shown.first().buttons, platform::PromptButtons::YesNoCancel);
            EXPECT_EQ(shown.first().icon, platform::PromptIcon::Question);
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        EXPECT_EQ(editor->Bulletin()->Reference(), c.opensBravo ? bravo->Reference() : alpha->Reference());
        // choose() had already moved the box to Bravo's entry, so when Bravo does not open the box
        // must go back to the unsaved title.
        EXPECT_EQ(titleBox()->currentText(), c.opensBravo ? "Bravo" : "Alpha edited");
        // Bravo's row is its 20-second cart.
        EXPECT_EQ(cell(1, 2), c.opensBravo ? "0:20" : "");
        // The edit is still pending after Cancel or a failed save, so the bulletin must not count
        // as saved.
        if (!c.opensBravo)
            EXPECT_TRUE(editor->Bulletin()->Edited());
        EXPECT_EQ(storedTitle(alpha->Reference()), c.storedAlpha);
        // The trigger would refuse later updates of Bulletins too. SQLite drops a trigger by its
        // name alone, while the other statement must also name the table.
        if (c.saveFails)
            ASSERT_TRUE(sql().executeNative(sql().engine() == platform::DbEngine::SQLite
                                                ? "DROP TRIGGER refuse_bulletins_update"
                                                : "DROP TRIGGER refuse_bulletins_update ON bulletins")
                            .has_value());
    }

    // The bound bulletin's own entry, unchanged, binds a copy read afresh.
    place();
    const auto own = makeBulletin("s", btDynamic, QStringLiteral("Own"));
    editor->SetBulletin(own);
    choose(QStringLiteral("Own"));
    EXPECT_NE(editor->Bulletin(), own);
    EXPECT_EQ(editor->Bulletin()->Reference(), own->Reference());
}

TEST_P(BulletinEditorCommandsTest, RowMenuEditsResetsRemovesAndRefreshes)
{
    OPEN_NEWS_WITH_PLAYOUT();
    place();
    QList<std::shared_ptr<iNewsItem>> edited;
    QObject::connect(editor.get(), &uBulletin::EditItem,
                     [&](const std::shared_ptr<iNewsItem> &item) { edited << item; });

    // Reset shows only for a template, and leaves an empty story in the story's place.
    for (enBulletinType type : {btDynamic, btTemplate}) {
        SCOPED_TRACE(int(type));
        const auto bulletin = makeBulletin("sa", type);
        editor->SetBulletin(bulletin);
        rightClick(1);
        ASSERT_TRUE(shownMenu);
        EXPECT_EQ(shownMenu->defaultAction(), menuItem("mnuBBEdit"));
        // Only the visibility depends on the type: the reset triggered below is expected to work
        // for both.
        EXPECT_EQ(menuItem("mnuReset")->isVisible(), type == btTemplate);
        EXPECT_EQ(menuItem("mnuBBEdit")->text(), "&Edit");
        EXPECT_EQ(menuItem("mnuRemove")->text(), "Re&move");

        menuItem("mnuBBEdit")->trigger();
        // takeFirst() below empties the list again, so the size is 1 for the second type as well.
        ASSERT_EQ(edited.size(), 1);
        // Compares pointers: the host receives the bulletin's own item and not a copy, so its
        // changes reach the open bulletin.
        EXPECT_EQ(edited.takeFirst(), bulletin->NewsItem(1));

        // Drops what binding and clicking may have raised, leaving only the events of the reset.
        forgetEvents();
        menuItem("mnuReset")->trigger();
        EXPECT_EQ(cell(1, 0), "<--Empty-->");
        EXPECT_EQ(bulletin->NewsItem(1)->ItemType(), nitStory);
        // The emptied place keeps its type but has reference 0, as it no longer points to a stored
        // story.
        EXPECT_EQ(bulletin->NewsItem(1)->Reference(), 0);
        EXPECT_EQ(editedEvents, QList<bool>{true});
    }

    // Refresh Story shows the audio item read again, while the bulletin keeps its own object.
    const auto bulletin = makeBulletin("sa");
    editor->SetBulletin(bulletin);
    const auto held = bulletin->NewsItem(2);
    // Saving under the same media id overwrites the cart, so the database now has a new title and
    // 40 seconds while the held object still has "Item 2" and 20.
    addCart(held->Reference(), QStringLiteral("Retitled cart"), 40);
    rightClick(2);
    forgetEvents();
    menuItem("mnuRefreshStory")->trigger();
    EXPECT_EQ(cell(2, 0), "Retitled cart");
    EXPECT_EQ(cell(2, 2), "0:40");
    EXPECT_EQ(bulletin->NewsItem(2), held);
    EXPECT_EQ(held->Title(), "Item 2");
    EXPECT_TRUE(editedEvents.isEmpty());

    // Remove takes the item out, with one edited event.
    menuItem("mnuRemove")->trigger();
    // Row 2 is still selected from the right-click, so the audio item goes and the story stays.
    EXPECT_EQ(order(), QStringList{"Item 1"});
    EXPECT_EQ(shownOrder(), QStringList{"Item 1"});
    // Events were last cleared before the refresh, which raised none, so the one entry comes from
    // Remove.
    EXPECT_EQ(editedEvents, QList<bool>{true});

    // Without a selected row the commands do nothing.
    editor->UpdateDisplay();
    forgetEvents();
    // Triggered directly, because a right-click would select a row first. Item 1 is still there to
    // be lost if a command fell back on some row.
    for (const char *name : {"mnuBBEdit", "mnuRefreshStory", "mnuReset", "mnuRemove"})
        menuItem(name)->trigger();
    EXPECT_TRUE(edited.isEmpty());
    EXPECT_EQ(order(), QStringList{"Item 1"});
    EXPECT_TRUE(editedEvents.isEmpty());
}

TEST_P(BulletinEditorCommandsTest, LockBoxesShowForTemplatesInEditorModeAndLockTheItem)
{
    OPEN_NEWS_WITH_PLAYOUT();
    struct Case
    {
        enBulletinType type;
        bool editorMode;
        bool boxes;
    };
    // Boxes need both a template and editor mode, so two of the cases leave out one condition
    // each.
    for (const Case c : {Case{btTemplate, true, true}, Case{btTemplate, false, false}, Case{btDynamic, true, false}}) {
        SCOPED_TRACE(testing::Message() << int(c.type) << c.editorMode);
        place();
        editor->SetEditorMode(c.editorMode);
        // The "!" locks the second item, so the boxes must start as unchecked and checked.
        const auto bulletin = makeBulletin("sa!", c.type);
        editor->SetBulletin(bulletin);
        // A tree item shows a box only when it has a check state, so an invalid value means no
        // box, which differs from an unchecked one.
        EXPECT_EQ(row(1)->data(0, Qt::CheckStateRole).isValid(), c.boxes);
        if (!c.boxes)
            continue;
        EXPECT_EQ(row(1)->checkState(0), Qt::Unchecked);
        EXPECT_EQ(row(2)->checkState(0), Qt::Checked);
        forgetEvents();
        // Setting the state from code makes QTreeWidget report an item change as a click on the
        // box does, and the editor passes it on to the item's lock.
        row(1)->setCheckState(0, Qt::Checked);
        EXPECT_TRUE(bulletin->NewsItem(1)->Locked());
        EXPECT_EQ(editedEvents, QList<bool>{true});
        // Selecting and rewriting rows changes no lock.
        click(1);
        editor->RefreshDisplay();
        // Rewriting a row changes its tree item too, so the editor must not take its own writing
        // for a lock change; the one event is still that of the box.
        EXPECT_EQ(editedEvents, QList<bool>{true});
    }

    // Turning editor mode on shows the boxes at the next UpdateBulletinType.
    place();
    editor->SetBulletin(makeBulletin("s", btTemplate));
    editor->SetEditorMode(true);
    EXPECT_FALSE(row(1)->data(0, Qt::CheckStateRole).isValid());
    editor->UpdateBulletinType();
    EXPECT_TRUE(row(1)->data(0, Qt::CheckStateRole).isValid());
}

TEST_P(BulletinEditorCommandsTest, DoubleClickNeedsASelectedRow)
{
    OPEN_NEWS_WITH_PLAYOUT();
    place();
    QList<qint16> doubleClicked;
    QObject::connect(editor.get(), &uBulletin::ItemDoubleClicked, [&](qint16 index) { doubleClicked << index; });
    editor->SetBulletin(makeBulletin("ss"));
    // Nothing is selected yet and the point lies under both rows, so there is no index to report.
    mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, belowRows(), Qt::LeftButton);
    EXPECT_TRUE(doubleClicked.isEmpty());
    click(2);
    mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, rowPoint(2), Qt::LeftButton);
    // The reported index counts from 1, as in click() and rowPoint().
    EXPECT_EQ(doubleClicked, QList<qint16>{2});
}

// A lock that this desk takes from the list while the bulletin is open here is no edit: the editor's copy
// and the stories in it still save, and the lock stays. An edit by another desk since it was opened is
// still refused, and leaves that desk's change stored.
TEST_P(BulletinEditorCommandsTest, ThisDesksLockLeavesTheOpenCopySaveableAnotherDesksEditDoesNot)
{
    OPEN_NEWS_WITH_PLAYOUT();
    place();
    // Only the references are kept, because each case opens a copy of its own.
    const qint32 reference = makeBulletin("ss")->Reference();
    const qint32 story = news.GetBulletin(reference)->NewsItem(1)->Reference();
    QList<bool> saves;
    // The editor only asks for a save, so the test plays the host here and records whether the
    // database accepted it.
    QObject::connect(editor.get(), &uBulletin::SaveBulletin,
                     [&](bool) { saves << news.SaveBulletin(editor->Bulletin().get()); });
    // Adds the bulletin's row, locked through its Locked column, to the story's row, locked
    // through the lowest bit of Flags: 0 for none, 1 for one of them, 2 for both.
    const auto lockedRows = [&] {
        return scalar(sql(), "SELECT COUNT(*) FROM [Bulletins] WHERE [Reference]=? AND [Locked]=1", {reference}).toInt()
               + scalar(sql(), "SELECT COUNT(*) FROM [Stories] WHERE [Reference]=? AND ([Flags] & 1)=1", {story}).toInt();
    };
    struct Case
    {
        const char *name;
        std::function<bool()> meanwhile;   // what happens while the bulletin is open in the editor
        bool bulletinSaves;
        bool storySaves;
        int lockedRows;                    // the bulletin's and the story's rows locked after the saves
    };
    // The cases run in this order on the same two records and the locks carry over: the first
    // leaves 1 row locked, the second adds the story for 2, and the third takes both off, so the
    // last two expect 0.
    const Case cases[] = {
        {"this desk locks the bulletin", [&] { return news.SetBulletinLock(reference, true); }, true, true, 1},
        {"this desk locks a story of it", [&] { return news.SetStoryLock(story, true); }, true, true, 2},
        {"this desk takes both locks off",
         [&] { return news.SetBulletinLock(reference, false) && news.SetStoryLock(story, false); }, true, true, 0},
        {"another desk edits the bulletin", [&] { return otherDeskSaves(newsDb, "bulletin", reference); }, false, true, 0},
        {"another desk edits a story of it", [&] { return otherDeskSaves(newsDb, "story", story); }, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Read before meanwhile() runs, so the editor holds a copy from before the change. Reading
        // afterwards would leave nothing to conflict with.
        editor->SetBulletin(news.GetBulletin(reference));
        ASSERT_TRUE(c.meanwhile());
        // The case name makes the title unique, so finding it stored proves that this save wrote
        // it.
        const QString title = QStringLiteral("Saved after: ") + c.name;
        editor->Bulletin()->SetTitle(title);
        saves.clear();
        button("save")->trigger();
        EXPECT_EQ(saves, QList<bool>{c.bulletinSaves});
        // Checks both ways: an accepted save must have stored the title, and a refused one must
        // have left another title in the row.
        EXPECT_EQ(storedTitle(reference) == title, c.bulletinSaves) << storedTitle(reference).toStdString();
        const auto openStory = std::dynamic_pointer_cast<cNewsStory>(editor->Bulletin()->NewsItem(1));
        ASSERT_TRUE(openStory);
        openStory->SetNotes(title);
        // The story is saved apart from its bulletin, and a conflict counts only for the record
        // that was edited: another desk's edit of the bulletin still lets the story save, and the
        // reverse.
        EXPECT_EQ(news.SaveStory(openStory.get(), false).ok, c.storySaves);
        EXPECT_EQ(scalar(sql(), "SELECT [Notes] FROM [Stories] WHERE [Reference]=?", {story}).toString() == title,
                  c.storySaves);
        // The open copy still has the lock state from before meanwhile(). In the first case it was
        // read unlocked, yet the row must stay locked after the save; in the third it was read
        // locked, and saving must not bring the locks back.
        EXPECT_EQ(lockedRows(), c.lockedRows);
    }
}

// Runs every test of the class once for each engine, with the engine in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, BulletinEditorCommandsTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace

// The other desk of the case above (run only by it): its database and job come in the environment.
TEST(BulletinOtherDesk, DISABLED_Save)
{
    // Without a job from a parent process there is nothing to save, so the case stops here. The
    // DISABLED_ prefix keeps GoogleTest from running it in an ordinary run.
    const std::optional<testsupport::DeskJob> desk = testsupport::deskJob();
    ASSERT_TRUE(desk);
    const QStringList &job = desk->job;
    ASSERT_EQ(job.size(), 2);
    cNewsDB news;
    news.SetSilentMode(true);
    // Opens the database by itself, so its edits reach the waiting desk only through the stored
    // rows; 0 means it opened.
    ASSERT_EQ(news.OpenNewsDatabase(desk->location, desk->serverText, desk->databaseName, natCapture), 0);
    bool saved = false;
    // The first word is the kind and the second the reference. Whatever is not "bulletin" is
    // handled as a story.
    if (job[0] == "bulletin") {
        const std::shared_ptr<cNewsBulletin> bulletin = news.GetBulletin(job[1].toInt());
        ASSERT_TRUE(bulletin);
        bulletin->SetTitle("Their title");
        saved = news.SaveBulletin(bulletin.get());
    } else {
        const std::shared_ptr<cNewsStory> story = news.GetStory(job[1].toInt());
        ASSERT_TRUE(story);
        story->SetNotes("Their note");
        saved = news.SaveStory(story.get(), false).ok;
    }
    // This is the line otherDeskSaves() waits for. An ASSERT that fails above returns before it,
    // so the parent does not read "saved 1" and its case fails.
    testsupport::deskSays(saved ? "saved 1" : "saved 0");
}
