// The bulletin editor's rows, length, selection, title and layout, on bulletins read from the database.
#include "BulletinFixture.h"

#include "common/TimeFunctions.h"
#include "common/Twips.h"
#include "controls/bulletin/uStoryImage.h"
#include "platform/playout/HDItemList.h"

#include <QKeyEvent>

using namespace bulletintest;

namespace {

// The list's look is read from its palette and fonts, so these tests check the colours and weights
// that are set and not painted pixels.
class BulletinEditorRowsTest : public BulletinEditorTest
{
protected:
    QColor background() const { return list()->palette().color(QPalette::Base); }
    // The colour the list would have with no palette of its own: the application's palette for
    // this kind of widget. Comparing with it shows that the yellow was taken back, whatever the
    // desktop theme.
    QColor windowBackground() const { return QApplication::palette(list()).color(QPalette::Base); }
    bool bold(int index) const { return row(index)->font(0).bold(); }
};

// Binding must stay silent about edits even when the bulletin already carries some; a host that
// took binding for an edit would ask to save a bulletin just opened.
TEST_P(BulletinEditorRowsTest, BindingShowsTheBulletinWithoutTellingTheHost)
{
    OPEN_NEWS_WITH_PLAYOUT();
    place();
    EXPECT_FALSE(button("save")->isEnabled());

    // Nothing bound: a new empty bulletin, no rows, the length of nothing.
    forgetEvents();
    // Binding null does not leave the editor without a bulletin: Bulletin() is still valid
    // afterwards, with no items, and the lost selection is told to the host as 0.
    editor->SetBulletin(nullptr);
    ASSERT_TRUE(editor->Bulletin());
    EXPECT_EQ(editor->Bulletin()->NumberItems(), 0);
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_EQ(selectedEvents, QList<qint16>{0});
    EXPECT_EQ(lengthText(), "0:00:00");
    EXPECT_TRUE(editedEvents.isEmpty());

    // An edited bulletin: the save buttons follow it, still without an event.
    const auto bulletin = makeBulletin("s");
    // Changing the title before binding makes the bulletin edited, so the enabled buttons below
    // come from its state at binding and not from an event.
    bulletin->SetTitle(QStringLiteral("Changed title"));
    forgetEvents();
    editor->SetBulletin(bulletin);
    EXPECT_EQ(editor->Bulletin(), bulletin);
    EXPECT_TRUE(button("save")->isEnabled());
    EXPECT_TRUE(button("saveas")->isEnabled());
    EXPECT_TRUE(editedEvents.isEmpty());
    EXPECT_EQ(titleBox()->currentText(), "Changed title");
    EXPECT_EQ(row(1)->data(0, Qt::UserRole).toString(), "b1");

    // Later changes of the bound bulletin reach the host, and the buttons follow them.
    bulletin->SetEdited(false);
    EXPECT_EQ(editedEvents, QList<bool>{false});
    EXPECT_FALSE(button("save")->isEnabled());
}

TEST_P(BulletinEditorRowsTest, RowsShowTitlesCartsDurationsAndTheLength)
{
    OPEN_NEWS_WITH_PLAYOUT();
    place();
    // The codes give a plain story, one with a single cart, one with three, an audio item and an
    // empty story.
    const auto bulletin = makeBulletin("s13aS");
    editor->SetBulletin(bulletin);
    // An item of another bulletin shows its own icon and no carts.
    auto inner = news.GetNewBulletin();
    inner->SetTitle(QStringLiteral("Inner"));
    bulletin->AppendItem(inner);
    editor->UpdateDisplay();

    // Both sides are brought to 16 by 16 pixels and the same ARGB format, because the images are
    // compared as a whole and a different size or format would count as a different picture.
    const auto icon = [](const char *resource) {
        return QImage(QStringLiteral(":/common/icons/") + resource + ".png")
            .scaled(16, 16)
            .convertToFormat(QImage::Format_ARGB32);
    };
    struct Expected
    {
        const char *title;
        // One cart is shown by its number, several by their count, and none as an empty cell.
        const char *carts;
        const char *duration;
        const char *icon;
    };
    const Expected rows[] = {
        {"Item 1", "", "", "Page"},
        {"Item 2", "1010", "0:30", "Page"},
        {"Item 3", "3 carts", "2:15", "Page"},   // 30 + 45 + 60 seconds
        {"Item 4", "1030", "0:20", "Waveform"},
        {"<--Empty-->", "", "", "Page"},
        {"Inner", "", "", "ClipboardClock"},
    };
    // Must stop the test when it fails, since the loop below reads one row for each entry of the
    // table.
    ASSERT_EQ(list()->topLevelItemCount(), int(std::size(rows)));
    for (int index = 1; index <= int(std::size(rows)); ++index) {
        SCOPED_TRACE(index);
        const Expected &expected = rows[index - 1];
        EXPECT_EQ(cell(index, 0), expected.title);
        EXPECT_EQ(cell(index, 1), expected.carts);
        EXPECT_EQ(cell(index, 2), expected.duration);
        EXPECT_EQ(row(index)->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                  icon(expected.icon));
        // An invalid value, and not an unchecked state: with any check state set, Qt would draw a
        // box in front of the title.
        EXPECT_EQ(row(index)->data(0, Qt::CheckStateRole), QVariant());
    }
    EXPECT_EQ(list()->headerItem()->text(0), "Item Title");
    EXPECT_EQ(list()->headerItem()->text(1), "Audio");
    EXPECT_EQ(list()->headerItem()->text(2), "Aud. Dur");
    // 30 seconds for item 2, 135 for item 3 and 20 for item 4 make 185, which is 0:03:05. Items
    // without a duration add nothing.
    EXPECT_EQ(lengthText(), "0:03:05");
}

TEST_P(BulletinEditorRowsTest, SelectionIsBoldAndTheLastRowYellowOutsideEditorMode)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const auto bulletin = makeBulletin("sss");
    // The same clicks run in both modes: the selected row turns bold in either, but the background
    // may change outside editor mode alone.
    for (bool editorMode : {false, true}) {
        SCOPED_TRACE(editorMode);
        place();
        editor->SetEditorMode(editorMode);
        editor->SetBulletin(news.GetBulletin(bulletin->Reference()));
        // Taken before any click, as the colour that editor mode has to keep through all the
        // steps.
        const QColor before = background();
        forgetEvents();
        struct Step
        {
            int clicked;
            bool yellow;
        };
        // The last row is clicked twice with other rows between, so the yellow must come, go and
        // come again. The steps end on row 2 so that the Down key below has one row left to move
        // to.
        for (const Step step : {Step{3, true}, Step{1, false}, Step{3, true}, Step{2, false}}) {
            SCOPED_TRACE(step.clicked);
            click(step.clicked);
            EXPECT_EQ(editor->SelectedIndex(), step.clicked);
            EXPECT_EQ(selectedEvents.last(), step.clicked);
            // Every row is checked, not just the clicked one, because the row selected before must
            // lose its bold font.
            for (int index = 1; index <= 3; ++index)
                EXPECT_EQ(bold(index), index == step.clicked) << index;
            EXPECT_EQ(background(), editorMode ? before : step.yellow ? QColor(255, 255, 0) : windowBackground());
            ASSERT_TRUE(editor->SelectedItem());
            EXPECT_EQ(editor->SelectedItem()->Title(), QStringLiteral("Item %1").arg(step.clicked));
        }
        // The keys select as a click does.
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(list(), &key);
        }
        EXPECT_EQ(editor->SelectedIndex(), 3);
        EXPECT_EQ(selectedEvents.last(), 3);
        EXPECT_TRUE(bold(3));
    }
}

TEST_P(BulletinEditorRowsTest, SelectItemAndRefreshDisplayKeepToTheRows)
{
    OPEN_NEWS_WITH_PLAYOUT();
    place();
    const auto saved = makeBulletin("aaa");

    // Out of range selects nothing; in range selects, scrolls and tells the host.
    editor->SetBulletin(news.GetBulletin(saved->Reference()));
    forgetEvents();
    // With three rows the valid numbers are 1 to 3, so these are the values just outside either
    // end and a negative one. Each must leave the selection at 0 and raise no event.
    for (qint16 index : {qint16(0), qint16(4), qint16(-1)})
        editor->SelectItem(index);
    EXPECT_TRUE(selectedEvents.isEmpty());
    EXPECT_EQ(editor->SelectedIndex(), 0);
    editor->SelectItem(2);
    EXPECT_EQ(selectedEvents, QList<qint16>{2});
    EXPECT_TRUE(row(2)->isSelected());

    struct Case
    {
        qint16 index;
        // Tells which rows show the new length of 100 seconds, "1:40", while the others keep the
        // old "0:20".
        QList<bool> rewritten;   // rows 1 to 3
        bool lengthRecomputed;
    };
    // A row's number rewrites that row and leaves the length alone. 0 rewrites every row and
    // recomputes the length. 9 is past the end, so it rewrites nothing but still recomputes.
    const Case cases[] = {
        {2, {false, true, false}, false},
        {0, {true, true, true}, true},
        {9, {false, false, false}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        // Read anew for each case, so the lengths changed in memory by the case before are gone.
        const auto bulletin = news.GetBulletin(saved->Reference());
        editor->SetBulletin(bulletin);
        // Every item's cart grows in memory: a rewritten row shows its new duration, the length follows
        // only a recomputation.
        const float lengthBefore = bulletin->Length();
        for (qint16 index = 1; index <= 3; ++index)
            std::dynamic_pointer_cast<cNewsAudio>(bulletin->NewsItem(index))->MediaItem()->SetAudioLength(100);
        editor->RefreshDisplay(c.index);
        for (int index = 1; index <= 3; ++index)
            EXPECT_EQ(cell(index, 2), c.rewritten[index - 1] ? "1:40" : "0:20") << index;
        // Three items of 100 seconds give 300 after a recomputation. Without one the bulletin must
        // still report the length it had before the carts grew.
        EXPECT_FLOAT_EQ(bulletin->Length(), c.lengthRecomputed ? 300 : lengthBefore);
    }
}

TEST_P(BulletinEditorRowsTest, RefreshBulletinReloadsItemsAndKeepsTheAmendments)
{
    OPEN_NEWS_WITH_PLAYOUT();
    place();
    const auto bulletin = makeBulletin("1aS");
    auto story = std::dynamic_pointer_cast<cNewsStory>(bulletin->NewsItem(1));
    // The amendment is set on the object in memory, while the title is changed in the database
    // below. A refresh has to take the title from the database yet carry this text over to the new
    // object.
    story->SetBulletinAmends(QStringLiteral("Read slowly"));
    // Holding on to the old objects keeps their addresses in use, so the later inequality checks
    // really prove that new ones were created.
    const auto oldAudio = bulletin->NewsItem(2);
    editor->SetBulletin(bulletin);
    editor->SelectItem(1);

    ASSERT_TRUE(sql().execute(QStringLiteral("UPDATE Stories SET Title=? WHERE Reference=?"),
                              {QStringLiteral("Item 1 rewritten"), story->Reference()}).has_value());
    // Writes under the reference of the existing cart, so item 2 gets a new title and grows from
    // 20 to 50 seconds without the editor hearing of it.
    addCart(oldAudio->Reference(), QStringLiteral("Item 2 rewritten"), 50);
    forgetEvents();
    const qsizetype logged = libraryLog().size();
    editor->RefreshBulletin();

    EXPECT_EQ(shownOrder(), QStringList({"Item 1 rewritten", "Item 2 rewritten", "<--Empty-->"}));
    const auto fresh = std::dynamic_pointer_cast<cNewsStory>(bulletin->NewsItem(1));
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, story);
    EXPECT_EQ(fresh->BulletinAmends(), "Read slowly");
    EXPECT_NE(bulletin->NewsItem(2), oldAudio);
    EXPECT_EQ(cell(2, 2), "0:50");
    // The story's cart of 30 seconds and the audio item's new 50 make 80, so the length is
    // recomputed along with the rows.
    EXPECT_EQ(lengthText(), "0:01:20");
    // Reloading replaces the items inside the bulletin, but it is no edit by the user, so neither
    // the flag nor the host may hear of one.
    EXPECT_FALSE(bulletin->Edited());
    EXPECT_TRUE(editedEvents.isEmpty());
    // The selection survives the reload: item 1 is selected again and told to the host once.
    EXPECT_EQ(selectedEvents, QList<qint16>{1});
    EXPECT_EQ(logLinesWith("Start uBulletin:RefreshBulletin", logged).size(), 1);
    EXPECT_EQ(logLinesWith("Finish uBulletin:RefreshBulletin", logged).size(), 1);

    // Without a database nothing is read.
    editor->SetNewsDatabase(nullptr);
    editor->RefreshBulletin();
    EXPECT_EQ(logLinesWith("Exit uBulletin:RefreshBulletin - No VEDatabase", logged).size(), 1);
}

TEST_P(BulletinEditorRowsTest, LayoutFollowsTheHeaderAndTheButtons)
{
    OPEN_NEWS_WITH_PLAYOUT();
    place();
    editor->SetBulletin(makeBulletin("ss"));
    const QToolBar *buttons = child<QToolBar>("toolButtons");
    const QToolBar *header = child<QToolBar>("toolTitle");
    const QWidget *bar = child<QWidget>("picBulletinLength");
    const QWidget *title = child<QWidget>("picTitle");
    // The layout's distances are given in twips, 1440 to the inch, so they depend on the screen's
    // resolution: at 96 dots per inch 60 twips are 4 pixels. Rounding to whole pixels is why the
    // checks below allow a small difference.
    const auto px = [this](double twips) { return Twips::ToPixelsY(twips, editor.get()); };

    struct Case
    {
        bool showHeader;
        bool showButtons;
    };
    int titleLeftWithout = -1;
    // The order matters: the header without the buttons comes first and stores the title's left
    // edge, which the third case needs for its comparison.
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << c.showHeader << c.showButtons);
        editor->SetShowHeader(c.showHeader);
        editor->SetShowButtons(c.showButtons);
        EXPECT_EQ(header->isVisible(), c.showHeader);
        EXPECT_EQ(buttons->isVisible(), c.showButtons);
        // The rows start below whatever is shown: the button bar with a gap of 60 twips, then the
        // header. With both hidden the list starts at 0.
        const int expectedTop = (c.showButtons ? buttons->height() + px(60) : 0) + (c.showHeader ? header->height() : 0);
        EXPECT_NEAR(list()->y(), expectedTop, 1);
        // The bottom() of a QRect is its last pixel row, one less than top plus height, hence the
        // minus 1 here and the plus 1 in the checks that follow.
        EXPECT_EQ(bar->geometry().bottom(), editor->height() - 1);
        EXPECT_EQ(bar->width(), editor->width());
        EXPECT_NEAR(list()->geometry().bottom() + 1, bar->y() - px(30), 1);
        if (c.showHeader) {
            EXPECT_GE(header->y(), c.showButtons ? buttons->height() : 0);
            EXPECT_GT(title->width(), 100);
            if (!c.showButtons)
                titleLeftWithout = title->x();
            else
                EXPECT_GT(title->x(), titleLeftWithout);   // past the separator that the buttons bring
        }
        // The title column takes what the two fixed columns leave.
        EXPECT_EQ(list()->columnWidth(1), Twips::ToPixelsX(850, editor.get()));
        // Both fixed columns are 850 twips wide, so the width of column 1 counts twice. A further
        // 375 twips stay free, 25 pixels at 96 dots per inch, and column 0 gets the rest.
        EXPECT_NEAR(list()->columnWidth(0),
                    list()->width() - Twips::ToPixelsX(90 + 285, editor.get()) - 2 * list()->columnWidth(1), 2);
    }
    const QLabel *length = child<QLabel>("lblBulletinLength");
    EXPECT_NEAR(length->geometry().right() + 1, bar->width() - Twips::ToPixelsX(120, editor.get()), 1);
}

// These tests need no database, so they are plain tests that run once and not once per engine.
TEST(BulletinEditorShell, PropertyBagReadsDefaultsAndWritesAllThree)
{
    struct Case
    {
        const char *name;
        QVariantMap bag;
        bool editorMode;
        bool showHeader;
        bool showButtons;
    };
    // The second case sets each property to the opposite of its default, so a property that is not
    // read would show. The third proves that a missing entry falls back alone, without affecting
    // the one that is set.
    const Case cases[] = {
        {"empty bag", {}, false, true, false},
        {"all set", {{"EditorMode", true}, {"ShowHeader", false}, {"ShowButtons", true}}, true, false, true},
        {"one set", {{"ShowButtons", true}}, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uBulletin loaded;
        QStringList changed;
        QObject::connect(&loaded, &uBulletin::PropertyChanged, [&](const QString &name) { changed << name; });
        loaded.ReadProperties(c.bag);
        EXPECT_EQ(loaded.EditorMode(), c.editorMode);
        EXPECT_EQ(loaded.ShowHeader(), c.showHeader);
        EXPECT_EQ(loaded.ShowButtons(), c.showButtons);
        // Every property is announced once and in this order, even with an empty bag where each
        // keeps its default.
        EXPECT_EQ(changed, QStringList({"EditorMode", "ShowHeader", "ShowButtons"}));
        const QVariantMap written = loaded.WriteProperties();
        EXPECT_EQ(written.size(), 3);
        EXPECT_EQ(written.value("EditorMode").toBool(), c.editorMode);
        EXPECT_EQ(written.value("ShowHeader").toBool(), c.showHeader);
        EXPECT_EQ(written.value("ShowButtons").toBool(), c.showButtons);
    }
    uBulletin placed;
    placed.InitProperties();
    EXPECT_FALSE(placed.EditorMode());
    EXPECT_TRUE(placed.ShowHeader());
    EXPECT_FALSE(placed.ShowButtons());
    // The random number is there from the start and lies between 1 and 1000000, ends included. It
    // tells the rows of one editor from those of another in a drag.
    EXPECT_GE(placed.RandomBulletinBaseReference(), 1);
    EXPECT_LE(placed.RandomBulletinBaseReference(), 1000000);
}

TEST(BulletinEditorShell, DefaultTitleIsTheNextQuarterHour)
{
    const QDate day(2026, 3, 14);
    struct Case
    {
        QTime now;
        // Days to add to the date in the title: 23:50 goes to midnight of the next day, so 14
        // March becomes 15 March.
        int dayOffset;
        const char *time;
    };
    // Times between quarters go up to the next one: one second past 10:15 gives 10:30. Exactly
    // 10:15:00 stays as it is, while a full hour goes on to its first quarter, 10:00:00 to
    // 10:15:00 and midnight to 00:15:00.
    const Case cases[] = {
        {QTime(10, 50, 0), 0, "11:00:00"}, {QTime(10, 15, 0), 0, "10:15:00"}, {QTime(10, 15, 1), 0, "10:30:00"},
        {QTime(10, 0, 0), 0, "10:15:00"},  {QTime(23, 50, 0), 1, "00:00:00"}, {QTime(0, 0, 0), 0, "00:15:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        // The clock is handed in, so the title depends on the case's time and not on when the test
        // runs.
        uBulletin created(nullptr, [&] { return QDateTime(day, c.now); });
        // The date part is built with the library's own formatting, because the month's name may
        // depend on the system's language.
        const QString expected =
            TimeFunctions::FormatDate(QDateTime(day.addDays(c.dayOffset), QTime(0, 0)), "dd mmm yyyy", dlSystem) + ", "
            + c.time;
        EXPECT_EQ(created.findChild<QComboBox *>("comboTitle")->currentText(), expected);
        // The new bulletin takes the box's text and is still untouched.
        EXPECT_EQ(created.Bulletin()->Title(), expected);
        EXPECT_FALSE(created.Bulletin()->Edited());
    }
}

// Covers the row tests; the BulletinEditorShell tests take no engine and stay outside it.
INSTANTIATE_TEST_SUITE_P(Engines, BulletinEditorRowsTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
