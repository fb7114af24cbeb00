// The category editor: what it shows per mode, what OK writes back, its two checks, Cancel and the close
// box, the icon list and the colour chooser.
#include "DatabaseSettingsFixture.h"
#include "ScriptedPrompter.h"

#include "common/frmHandler.h"
#include "common/uComboImageBox.h"
#include "dbsettings/frmCategoryDetails.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::CategoryItem;

namespace {

// Runs the category editor modally on a CategoryItem held in memory and checks what it shows and
// what it writes back. Most cases go through runEditor, which queues an action, opens the dialog
// and returns whether the edit was confirmed; the action changes fields and presses a button from
// inside the modal loop. Message boxes and the colour chooser go through the shared prompts
// object, so its record is cleared before each test and its colour picker removed afterwards.
class CategoryDetailsEditor : public ::testing::Test
{
protected:
    void SetUp() override { testsupport::prompts().clear(); }
    void TearDown() override { testsupport::prompts().setColourPicker({}); }
};

// Stands for the two flags of DisplayCategory: Destination sets the first, Bulletin the second,
// and Story neither.
enum class Mode { Story, Bulletin, Destination };

// Runs the editor on item in mode; act ends it (the editor is cancelled when act leaves it open).
bool runEditor(CategoryItem &item, Mode mode, const std::function<void(frmCategoryDetails &)> &act)
{
    frmCategoryDetails editor;
    // Has to be queued before DisplayCategory, which blocks until the dialog closes; the zero
    // timer then fires inside its modal loop.
    dbsettingstest::whenEditorOpens<frmCategoryDetails>(act);
    return editor.DisplayCategory(&item, nullptr, mode == Mode::Destination, mode == Mode::Bulletin);
}

std::unique_ptr<CategoryItem> category(qint32 endHours, qint32 killHours, qint32 userLong,
                                       const QString &icon = QString())
{
    auto item = std::make_unique<CategoryItem>();
    item->SetItemNumber(201);
    item->SetDescription(QStringLiteral("Bulletin"));
    // Green is the middle byte, so this value reads the same in either byte order; the colour
    // chooser case below is the one that pins the order down.
    item->SetBackColour(0x00FF00);
    item->SetEndHours(endHours);
    item->SetKillHours(killHours);
    item->SetUserLong(userLong);
    item->SetIconReference(icon);
    return item;
}

QStringList shownTexts()
{
    QStringList texts;
    for (const platform::PromptRecord &record : testsupport::prompts().shown())
        texts << record.text;
    return texts;
}

TEST_F(CategoryDetailsEditor, ShowsTheNodePerModeAndOkWithoutChangesStoresWhatItShowed)
{
    // Destination rows compare only destinationTicked and the stored values; their archive, kill
    // and sort columns are not checked.
    struct Case
    {
        const char *name;
        Mode mode;
        // The user number has two meanings. For stories and bulletins only 1 ticks sort by title,
        // so 5 shows unticked and is stored as 0. For a destination it is the sent-to-by-default
        // flag, where 5 shows ticked and is stored as 1.
        qint32 endHours, killHours, userLong;
        // shown
        QString archiveText;
        bool archiveTicked, archiveEnabled;
        // Despite its name, killBoxEnabled is compared with the hours field, not with the tick
        // box.
        QString killText;
        bool killTicked, killBoxEnabled, sortTicked, destinationTicked;
        // stored after OK
        qint32 storedEnd, storedKill, storedUserLong;
    };
    // Hours of 0 mean never: the box is unticked, the field offers 240, and OK still stores 0. A
    // bulletin category loses its archive hours on a plain OK (48 becomes 0), while a destination
    // keeps its 48 and 24 although the editor does not offer them.
    const Case cases[] = {
        {"never archived nor deleted", Mode::Story, 0, 0, 0, "240", false, true, "240", false, false, false, false, 0, 0, 0},
        {"archived, deleted, sorted by title", Mode::Story, 48, 72, 1, "48", true, true, "72", true, true, true, false, 48, 72, 1},
        {"a user number other than 1 is no sort", Mode::Story, 0, 0, 5, "240", false, true, "240", false, false, false, false, 0,
         0, 0},
        {"a bulletin category never archives", Mode::Bulletin, 48, 24, 1, "", false, false, "24", true, true, true, false, 0, 24,
         1},
        {"a destination sent to by default", Mode::Destination, 48, 24, 5, "", false, true, "", false, true, false, true, 48,
         24, 1},
        {"a destination not sent to by default", Mode::Destination, 0, 0, 0, "", false, true, "", false, true, false, false, 0,
         0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto item = category(c.endHours, c.killHours, c.userLong);
        const bool confirmed = runEditor(*item, c.mode, [&](frmCategoryDetails &editor) {
            const bool destination = c.mode == Mode::Destination;
            EXPECT_EQ(editor.windowTitle(), QStringLiteral("Category Details"));
            EXPECT_EQ(editor.txtName->text(), QStringLiteral("Bulletin"));
            // isVisible() is true only while the window itself is shown, so these checks have to
            // run inside the modal loop.
            EXPECT_EQ(editor.picDestinationOptions->isVisible(), destination);
            EXPECT_EQ(editor.picNormalOptions->isVisible(), !destination);
            if (destination) {
                EXPECT_EQ(editor.chkDestinationDefault->isChecked(), c.destinationTicked);
            } else {
                EXPECT_EQ(editor.txtArchiveHours->text(), c.archiveText);
                EXPECT_EQ(editor.chkArchive->isChecked(), c.archiveTicked);
                EXPECT_EQ(editor.chkArchive->isEnabled(), c.archiveEnabled);
                EXPECT_EQ(editor.txtArchiveHours->isEnabled(), c.archiveTicked);
                EXPECT_EQ(editor.txtKillHours->text(), c.killText);
                EXPECT_EQ(editor.chkKill->isChecked(), c.killTicked);
                EXPECT_EQ(editor.txtKillHours->isEnabled(), c.killBoxEnabled);
                EXPECT_EQ(editor.chkSortByTitle->isChecked(), c.sortTicked);
            }
            EXPECT_TRUE(editor.cmdOK->isEnabled());
            // The click closes the dialog, so whenEditorOpens finds it hidden and does not cancel
            // it.
            editor.cmdOK->click();
        });
        EXPECT_TRUE(confirmed);
        EXPECT_EQ(item->EndHours(), c.storedEnd);
        EXPECT_EQ(item->KillHours(), c.storedKill);
        EXPECT_EQ(item->UserLong(), c.storedUserLong);
        EXPECT_EQ(item->Description(), QStringLiteral("Bulletin"));
        EXPECT_EQ(item->BackColour(), 0x00FF00);
    }
    // The record is cleared only in SetUp, so this covers every row of the table.
    EXPECT_TRUE(shownTexts().isEmpty());
}

// Each change runs twice, first ended with Cancel and then with OK, on a new item each time; the
// expect function is used only after OK.
TEST_F(CategoryDetailsEditor, EditsAreWrittenBackOnlyAfterOk)
{
    struct Case
    {
        const char *name;
        Mode mode;
        QString icon;   // stored before
        std::function<void(frmCategoryDetails &)> change;
        std::function<void(const CategoryItem &)> expect;
    };
    const Case cases[] = {
        {"a name is stored with its blanks", Mode::Story, {},
         [](frmCategoryDetails &e) { e.txtName->setText(QStringLiteral("  Sport news ")); },
         [](const CategoryItem &i) { EXPECT_EQ(i.Description(), QStringLiteral("  Sport news ")); }},
        {"hours from the ticked boxes", Mode::Story, {},
         [](frmCategoryDetails &e) {
             // Both boxes start unticked because the item has 0 hours. Ticking one opens its hours
             // field, where the new text replaces the offered 240.
             e.chkKill->click();
             EXPECT_TRUE(e.txtKillHours->isEnabled());
             e.txtKillHours->setText(QStringLiteral("12"));
             e.chkArchive->click();
             e.txtArchiveHours->setText(QStringLiteral("36"));
         },
         [](const CategoryItem &i) {
             EXPECT_EQ(i.KillHours(), 12);
             EXPECT_EQ(i.EndHours(), 36);
         }},
        {"a ticked archive box left empty stores 0", Mode::Story, {},
         [](frmCategoryDetails &e) {
             // Archiving without hours passes OK, unlike deletion. The empty field counts as 0,
             // which is the value for never archived.
             e.chkArchive->click();
             e.txtArchiveHours->clear();
         },
         [](const CategoryItem &i) { EXPECT_EQ(i.EndHours(), 0); }},
        {"sort by title", Mode::Bulletin, {}, [](frmCategoryDetails &e) { e.chkSortByTitle->click(); },
         [](const CategoryItem &i) { EXPECT_EQ(i.UserLong(), 1); }},
        {"(None) stores an empty icon", Mode::Story, QStringLiteral("RSS"),
         [](frmCategoryDetails &e) {
             EXPECT_EQ(e.comboIcons->SelectedText(), QStringLiteral("RSS"));
             // "(None)" is Qt index 0 but position 1 in the combo's own counting, where position 0
             // means nothing is picked. The difference decides what OK does: "(None)" stores an
             // empty key, while nothing picked keeps the stored one, as with StationLogo below.
             e.comboIcons->setCurrentIndex(0);
         },
         [](const CategoryItem &i) { EXPECT_EQ(i.IconReference(), QString()); }},
        {"a picked icon stores its key", Mode::Destination, {},
         [](frmCategoryDetails &e) {
             EXPECT_EQ(e.comboIcons->SelectedText(), QStringLiteral("(None)"));
             // findText() gives -1 for a missing entry, which would clear the selection, so the
             // expected key also proves that the entry exists.
             e.comboIcons->setCurrentIndex(e.comboIcons->findText(QStringLiteral("Sky")));
         },
         [](const CategoryItem &i) { EXPECT_EQ(i.IconReference(), QStringLiteral("Sky")); }},
        {"a stored icon this list lacks is kept when none is picked", Mode::Story, QStringLiteral("StationLogo"),
         [](frmCategoryDetails &e) { EXPECT_EQ(e.comboIcons->SelectedPosition(), 0); },
         [](const CategoryItem &i) { EXPECT_EQ(i.IconReference(), QStringLiteral("StationLogo")); }},
        {"a stored icon in other letter case selects its entry", Mode::Story, QStringLiteral("twitter"),
         [](frmCategoryDetails &e) { EXPECT_EQ(e.comboIcons->SelectedText(), QStringLiteral("Twitter")); },
         [](const CategoryItem &i) { EXPECT_EQ(i.IconReference().toLower(), QStringLiteral("twitter")); }},
        {"the colour from its chooser", Mode::Story, {},
         [](frmCategoryDetails &e) {
             // The picker must be in place before cmdColour is clicked, since it answers in place
             // of the real colour dialog.
             testsupport::prompts().setColourPicker([](QWidget *, const QColor &initial) {
                 EXPECT_EQ(initial, QColor(0, 255, 0));
                 return std::optional<QColor>(QColor(0x12, 0x34, 0x56));
             });
             e.cmdColour->click();
             // Stored colours keep red in the low byte: red 0x12, green 0x34 and blue 0x56 become
             // 0x563412.
             EXPECT_EQ(e.ChosenColour(), 0x563412);
         },
         [](const CategoryItem &i) { EXPECT_EQ(i.BackColour(), 0x563412); }},
        {"a cancelled colour chooser keeps the colour", Mode::Story, {},
         [](frmCategoryDetails &e) {
             // An empty optional stands for a dialog closed without a choice.
             testsupport::prompts().setColourPicker([](QWidget *, const QColor &) { return std::optional<QColor>(); });
             e.cmdColour->click();
         },
         [](const CategoryItem &i) { EXPECT_EQ(i.BackColour(), 0x00FF00); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool ok : {false, true}) {
            SCOPED_TRACE(ok ? "OK" : "Cancel");
            auto item = category(0, 0, 0, c.icon);
            const bool confirmed = runEditor(*item, c.mode, [&](frmCategoryDetails &editor) {
                c.change(editor);
                (ok ? editor.cmdOK : editor.cmdCancel)->click();
            });
            EXPECT_EQ(confirmed, ok);
            if (ok) {
                c.expect(*item);
            } else {
                // A twin built from the same arguments gives the values the item must still have
                // after Cancel.
                const auto untouched = category(0, 0, 0, c.icon);
                EXPECT_EQ(item->Description(), untouched->Description());
                EXPECT_EQ(item->IconReference(), untouched->IconReference());
                EXPECT_EQ(item->BackColour(), untouched->BackColour());
                EXPECT_EQ(item->KillHours(), 0);
                EXPECT_EQ(item->EndHours(), 0);
                EXPECT_EQ(item->UserLong(), 0);
            }
            // The picker would otherwise stay in place for later rows, which do not all set their
            // own.
            testsupport::prompts().setColourPicker({});
        }
    }
}

TEST_F(CategoryDetailsEditor, OkRefusesANameOfBlanksAndDeletionWithoutHours)
{
    struct Case
    {
        const char *name;
        std::function<void(frmCategoryDetails &)> change;
        QString message;
        const char *focus;
    };
    const Case cases[] = {
        {"a name of blanks", [](frmCategoryDetails &e) { e.txtName->setText(QStringLiteral("   ")); },
         QStringLiteral("You must enter a name for this Category."), "txtName"},
        {"deletion ticked with the hours emptied",
         [](frmCategoryDetails &e) {
             // Ticking the box fills nothing in by itself here: the field already holds the
             // offered 240, so it has to be cleared to reach the refusal.
             e.chkKill->click();
             e.txtKillHours->clear();
         },
         QStringLiteral("You must enter the number of hours after which stories in this category should be deleted."),
         "txtKillHours"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // shownTexts() returns everything since the last clear, and each row expects exactly one
        // message.
        testsupport::prompts().clear();
        auto item = category(0, 0, 0);
        bool stayedOpen = false;
        const bool confirmed = runEditor(*item, Mode::Story, [&](frmCategoryDetails &editor) {
            // The test names both fields itself, so the focus check below does not depend on names
            // given by the editor.
            editor.txtName->setObjectName(QStringLiteral("txtName"));
            editor.txtKillHours->setObjectName(QStringLiteral("txtKillHours"));
            c.change(editor);
            editor.cmdOK->click();
            // Read straight after the refused OK, because whenEditorOpens cancels the open editor
            // as soon as this function returns. That cancel is also why confirmed is false.
            stayedOpen = editor.isVisible();
            // For a window, focusWidget() is the child that has the focus or would get it on
            // activation, so the check works even if the window is not active. A failed ASSERT
            // leaves only this function, and the editor is still cancelled afterwards.
            ASSERT_NE(editor.focusWidget(), nullptr);
            EXPECT_EQ(editor.focusWidget()->objectName(), QString::fromLatin1(c.focus));
        });
        EXPECT_TRUE(stayedOpen);
        EXPECT_FALSE(confirmed);
        EXPECT_EQ(shownTexts(), QStringList{c.message});
        // Stops the test before first() is called on an empty list.
        ASSERT_EQ(testsupport::prompts().shown().size(), 1);
        EXPECT_EQ(testsupport::prompts().shown().first().icon, platform::PromptIcon::Exclamation);
        EXPECT_EQ(item->Description(), QStringLiteral("Bulletin"));
    }
}

TEST_F(CategoryDetailsEditor, TheCloseBoxCancelsAndNoNodeIsRefused)
{
    auto item = category(0, 0, 0);
    const bool confirmed = runEditor(*item, Mode::Story, [](frmCategoryDetails &editor) {
        editor.txtName->setText(QStringLiteral("Changed"));
        // close() takes the path of the window's close box. The editor is hidden afterwards, so
        // whenEditorOpens does not press Cancel, and Cancelled() must have been set by the closing
        // itself.
        editor.close();
        EXPECT_FALSE(editor.isVisible());
        EXPECT_TRUE(editor.Cancelled());
    });
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(item->Description(), QStringLiteral("Bulletin"));

    frmCategoryDetails editor;
    // Without an item the call must return false at once. No action is queued here, so a dialog
    // that did open would block the test.
    EXPECT_FALSE(editor.DisplayCategory(nullptr, nullptr, false, false));
    EXPECT_FALSE(editor.isVisible());
}

TEST_F(CategoryDetailsEditor, TheIconListIsNoneThenTheElevenHandlerIcons)
{
    frmCategoryDetails editor;
    const QStringList keys = frmHandler::BuiltInIconKeys();
    ASSERT_EQ(keys.size(), 11);
    // The eleven built-in icons plus the "(None)" entry in front of them.
    ASSERT_EQ(editor.comboIcons->ItemCount(), 12);
    EXPECT_EQ(editor.comboIcons->ItemText(1), QStringLiteral("(None)"));
    EXPECT_EQ(editor.comboIcons->ItemImageKey(1), QString());
    // Three countings meet here: the combo's positions start at 1, while the keys and Qt's indexes
    // start at 0. Position 2 is therefore key 0 and Qt index 1, and position 12 is key 10 and
    // index 11.
    for (int position = 2; position <= 12; ++position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(editor.comboIcons->ItemText(position), keys.at(position - 2));
        EXPECT_EQ(editor.comboIcons->ItemImageKey(position), keys.at(position - 2));
        // Matching keys alone would not show that a picture was found for the entry; a null icon
        // means there is none.
        EXPECT_FALSE(editor.comboIcons->itemIcon(position - 1).isNull());
    }
}

} // namespace
