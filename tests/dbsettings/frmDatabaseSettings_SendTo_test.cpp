// The settings window's send-to list: add, edit and delete on the window's list with the selection they
// leave, the buttons, and the SendTo table replaced after OK.
#include "DatabaseSettingsFixture.h"
#include "ScriptedPrompter.h"

#include "dbsettings/frmSendToDetails.h"
#include "newsmodel/cSendTo.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

using namespace dbsettingstest;
using platform::PromptAnswer;

namespace {

// Adds writing and reading of the stored send-to list to the shared fixture, so a test can compare
// the rows in the window with the rows in the database.
class DatabaseSettingsSendTo : public DatabaseSettingsTest
{
protected:
    // The cases below depend on the save replacing the stored set: a case with only "A" runs after
    // one with "A", "B" and "C". The ASSERT inside returns from this helper alone, so callers wrap
    // the call in ASSERT_NO_FATAL_FAILURE.
    void seedLocations(const QStringList &descriptions)
    {
        std::vector<std::shared_ptr<cSendTo>> locations;
        for (const QString &description : descriptions) {
            auto location = std::make_shared<cSendTo>();
            location->SetDescription(description);
            location->SetItemType(nitStory);
            location->SetFileType(sftCustomCMS);
            locations.push_back(location);
        }
        ASSERT_TRUE(news.SaveSendToLocations(locations));
    }

    // Gives the descriptions in the order GetSendToLocations returns them, which the last check of
    // the OK test expects to be alphabetical.
    QStringList storedDescriptions()
    {
        QStringList descriptions;
        for (const std::shared_ptr<cSendTo> &location : news.GetSendToLocations())
            descriptions << location->Description();
        return descriptions;
    }
};

// Reads column 0 from the live list, so it shows changes that OK has not stored yet.
QStringList rows(const frmDatabaseSettings &w)
{
    QStringList texts;
    for (int row = 0; row < w.lvwSendTo->topLevelItemCount(); ++row)
        texts << w.lvwSendTo->topLevelItem(row)->text(0);
    return texts;
}

// The selected row (from 0), -1 for none.
int selectedRow(const frmDatabaseSettings &w)
{
    const QList<QTreeWidgetItem *> selected = w.lvwSendTo->selectedItems();
    return selected.isEmpty() ? -1 : w.lvwSendTo->indexOfTopLevelItem(selected.first());
}

// Sends the mouse events to the viewport, where an item view takes them. A negative row presses
// empty space 4 pixels above the bottom edge, and itemAt confirms that no row lies there. With
// twice set, a double click follows the press and release.
void pressRow(frmDatabaseSettings &w, int row, bool twice = false)
{
    QWidget *viewport = w.lvwSendTo->viewport();
    QPoint position(4, viewport->height() - 4);
    if (row >= 0)
        position = w.lvwSendTo->visualItemRect(w.lvwSendTo->topLevelItem(row)).center();
    else
        EXPECT_EQ(w.lvwSendTo->itemAt(position), nullptr);
    QList<QEvent::Type> types{QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
    if (twice)
        types << QEvent::MouseButtonDblClick;
    for (const QEvent::Type type : types) {
        // The buttons argument is the state after the event, so a release carries NoButton while a
        // press and a double click carry the left button.
        QMouseEvent event(type, QPointF(position), QPointF(viewport->mapToGlobal(position)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // Sending, unlike posting, runs the handlers before returning, so the caller can check
        // their effect at once.
        QCoreApplication::sendEvent(viewport, &event);
    }
}

// An editor answer: renames the location and confirms, or cancels.
std::function<void(frmSendToDetails &)> editorAnswer(const QString &name)
{
    // The name is captured by value because the function runs later, when the editor opens, and
    // the argument may be gone by then.
    return [name](frmSendToDetails &e) {
        if (name.isEmpty()) {
            e.cmdCancel->click();
            return;
        }
        e.txtDescription->setText(name);
        e.cmdOK->click();
    };
}

// Each case seeds the table, opens a new window, presses a row, acts and compares. For "a third
// location", row 0 is pressed, "C" is added as row 2, and the selection moves from 0 to 2. A
// confirmed delete leaves nothing selected.
TEST_P(DatabaseSettingsSendTo, AddEditAndDeleteLeaveTheRowsAndSelectionExpected)
{
    OPEN_NEWS_WITH_PLAYOUT();
    enum class Act { Add, Edit, Delete };
    struct Case
    {
        const char *name;
        QStringList stored;
        int pressed;          // the row pressed first, -1 for none
        Act act;
        QString editorName;   // empty: the editor is cancelled
        QList<PromptAnswer> answers;
        QStringList rows;
        int selected;
    };
    const Case cases[] = {
        {"the first location of an empty set", {}, -1, Act::Add, "Web", {}, {"Web"}, 0},
        {"a third location", {"A", "B"}, 0, Act::Add, "C", {}, {"A", "B", "C"}, 2},
        {"a cancelled add", {"A", "B"}, 1, Act::Add, {}, {}, {"A", "B"}, 1},
        {"editing row 2 keeps it selected", {"A", "B", "C"}, 1, Act::Edit, "B2", {}, {"A", "B2", "C"}, 1},
        {"a cancelled edit", {"A", "B", "C"}, 1, Act::Edit, {}, {}, {"A", "B", "C"}, 1},
        {"deleting the only location", {"A"}, 0, Act::Delete, {}, {PromptAnswer::Yes}, {}, -1},
        {"deleting row 1 of three", {"A", "B", "C"}, 0, Act::Delete, {}, {PromptAnswer::Yes}, {"B", "C"}, -1},
        {"No to the delete question", {"A", "B", "C"}, 0, Act::Delete, {}, {PromptAnswer::No}, {"A", "B", "C"}, 0},
        {"edit with nothing selected", {"A"}, -1, Act::Edit, {}, {}, {"A"}, -1},
        {"delete with nothing selected", {"A"}, -1, Act::Delete, {}, {}, {"A"}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(seedLocations(c.stored));
        // The number of prompts is checked exactly after the window closes, so those of the
        // previous case must be gone.
        testsupport::prompts().clear();
        for (const PromptAnswer answer : c.answers)
            testsupport::prompts().queueAnswer(answer);
        runWindow([&](frmDatabaseSettings &w) {
            // The tab comes to the front before pressRow works out positions from the list's
            // geometry.
            w.tbsOptions->setCurrentIndex(3);
            pressRow(w, c.pressed);
            EXPECT_EQ(w.cmdEditSendTo->isEnabled(), c.pressed >= 0);
            EXPECT_EQ(w.cmdDeleteSendTo->isEnabled(), c.pressed >= 0);
            // The editor opens for an add, and for an edit of a selected row.
            const bool editorExpected = c.act == Act::Add || (c.act == Act::Edit && c.pressed >= 0);
            bool opened = false;
            // Registered before the handler is called, because the editor opens inside that call
            // and opened is checked straight after it.
            if (editorExpected)
                whenEditorOpens<frmSendToDetails>([&](frmSendToDetails &e) {
                    opened = true;
                    if (c.act == Act::Add) {
                        EXPECT_EQ(e.comboItemType->currentText(), QStringLiteral("Audio Item"));
                        EXPECT_EQ(e.comboFileType->currentText(), QStringLiteral("Audio File"));
                        EXPECT_EQ(e.txtFilePath->text(), QDir::tempPath());
                    }
                    editorAnswer(c.editorName)(e);
                });
            // The handlers are called directly. A click on a disabled button does nothing in Qt,
            // so the cases with nothing selected would not reach the handler's own check.
            switch (c.act) {
            case Act::Add: w.cmdAddSendTo_Click(); break;
            case Act::Edit: w.cmdEditSendTo_Click(); break;
            case Act::Delete: w.cmdDeleteSendTo_Click(); break;
            }
            EXPECT_EQ(opened, editorExpected);
            EXPECT_EQ(rows(w), c.rows);
            EXPECT_EQ(selectedRow(w), c.selected);
            EXPECT_EQ(w.cmdEditSendTo->isEnabled(), c.selected >= 0);
        });
        // The question depends on a selected row and not on the answer, so the No case counts one
        // as well.
        const int questions = c.act == Act::Delete && c.pressed >= 0 ? 1 : 0;
        // An ASSERT, since first() below needs a list that is not empty.
        ASSERT_EQ(testsupport::prompts().shown().size(), questions);
        if (questions) {
            const platform::PromptRecord question = testsupport::prompts().shown().first();
            EXPECT_EQ(question.text, QStringLiteral("Are you sure you want to delete this Send-To Location?"));
            EXPECT_EQ(question.buttons, platform::PromptButtons::YesNo);
            EXPECT_EQ(question.defaultAnswer, PromptAnswer::No);
        }
    }
}

// Follows one list through a delete, an edit and an add: Archive, Playout, Web becomes Playout,
// Web, then Playout, Website, and then gains "Bulletin audio" at the end.
TEST_P(DatabaseSettingsSendTo, OkReplacesTheSendToTableWithTheList)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_NO_FATAL_FAILURE(seedLocations({"Archive", "Playout", "Web"}));
    const QString folder = testsupport::makeScratchFolder(QStringLiteral("export"));
    testsupport::prompts().clear();
    testsupport::prompts().queueAnswer(PromptAnswer::Yes);
    runWindow([&](frmDatabaseSettings &w) {
        w.tbsOptions->setCurrentIndex(3);
        pressRow(w, 0);
        w.cmdDeleteSendTo->click();
        // A double click edits the row.
        whenEditorOpens<frmSendToDetails>(editorAnswer(QStringLiteral("Website")));
        pressRow(w, 1, true);
        whenEditorOpens<frmSendToDetails>([&](frmSendToDetails &e) {
            e.txtDescription->setText(QStringLiteral("Bulletin audio"));
            e.txtFilePath->setText(folder);
            e.cmdOK->click();
        });
        w.cmdAddSendTo->click();
        EXPECT_EQ(rows(w), QStringList({"Playout", "Website", "Bulletin audio"}));
        w.cmdOK->click();
    });
    // The window keeps a new row last, but the stored list comes back by description, so "Bulletin
    // audio" is now first.
    EXPECT_EQ(storedDescriptions(), QStringList({"Bulletin audio", "Playout", "Website"}));
    const std::shared_ptr<cSendTo> added = news.GetSendToLocationByDescription(QStringLiteral("Bulletin audio"));
    ASSERT_NE(added, nullptr);
    // The test touched neither type box nor the format, so these three values are the editor's
    // defaults for a new location, carried through to the table.
    EXPECT_EQ(added->ItemType(), nitAudio);
    EXPECT_EQ(added->FileType(), sftAudioFile);
    EXPECT_EQ(added->Filepath(), folder);
    EXPECT_TRUE(added->FormatString().contains(QStringLiteral("Type=4")));
}

// A TEST_P suite runs nothing until it is instantiated; this runs both tests once per engine and
// puts the engine in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseSettingsSendTo, testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
