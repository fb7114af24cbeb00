// The bulletin editor's commands: the toolbar, the title box's list of bulletins and the choice of one,
// the row popup menu, the lock boxes and the double-click on a row.

#include "controls/bulletin/uBulletin.h"

#include "common/FormFunctions.h"
#include "controls/bulletin/BulletinTitleCombo.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsBulletin.h"
#include "newsmodel/cNewsStory.h"
#include "platform/prompt/iPrompter.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbRecordset.h"

#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// One entry of the toolbar table below. createCommands walks the table from top to bottom, so the
// order of the entries is the order of the buttons and separators.
struct BulletinButton
{
    // The key becomes the action's object name, the data that toolButtons_ButtonClick compares
    // and, except for "new", the icon name. A key changed here must change there too, or the
    // button only writes a log line.
    const char *key;   // nullptr: a separator
    const char *toolTip;
};
const BulletinButton kBulletinButtons[] = {
    {nullptr, nullptr},
    {"new", "Clear the Bulletin"},
    {"open", "Open a Bulletin"},
    {"save", "Save the Bulletin"},
    {"saveas", "Save a copy of the Bulletin"},
    {nullptr, nullptr},
    {"bulletin", "View the Bulletin"},
    {nullptr, nullptr},
};

} // namespace

void uBulletin::createCommands()
{
    for (const BulletinButton &button : kBulletinButtons) {
        if (!button.key) {
            toolButtons->addSeparator();
            continue;
        }
        const QString key = QString::fromLatin1(button.key);
        QAction *action = toolButtons->addAction(imgList16.Icon(key == QLatin1String("new") ? QStringLiteral("blankpages")
                                                                                              : key),
                                                 QString());
        action->setObjectName(key);
        action->setData(key);
        action->setToolTip(QString::fromLatin1(button.toolTip));
    }
    // One connection on the toolbar serves the buttons; the handler tells them apart by the key
    // stored as the action's data above.
    connect(toolButtons, &QToolBar::actionTriggered, this, &uBulletin::toolButtons_ButtonClick);

    comboTitle->SetDropDownHandler([this] { comboTitle_DropDown(); });
    connect(comboTitle, &QComboBox::activated, this, &uBulletin::comboTitle_Click);
    connect(comboTitle, &BulletinTitleCombo::GotFocus, this, &uBulletin::comboTitle_GotFocus);

    popupBulletinBuilder = new QMenu(this);
    popupBulletinBuilder->setObjectName(QStringLiteral("popupBulletinBuilder"));
    // Adds a menu item and returns its action, so that the members can later hide it or make it
    // the default. A null handler leaves the item unconnected.
    const auto addItem = [this](const char *name, const QString &caption, void (uBulletin::*handler)()) {
        QAction *item = popupBulletinBuilder->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        if (handler)
            connect(item, &QAction::triggered, this, handler);
        return item;
    };
    mnuBBEdit = addItem("mnuBBEdit", QStringLiteral("&Edit"), &uBulletin::mnuBBEdit_Click);
    mnuRefreshStory = addItem("mnuRefreshStory", QStringLiteral("Refresh Story"), &uBulletin::mnuRefreshStory_Click);
    mnuBBRemoveSep = popupBulletinBuilder->addSeparator();
    mnuBBRemoveSep->setObjectName(QStringLiteral("mnuBBRemoveSep"));
    mnuReset = addItem("mnuReset", QStringLiteral("&Reset"), &uBulletin::mnuReset_Click);
    mnuRemove = addItem("mnuRemove", QStringLiteral("Re&move"), &uBulletin::mnuRemove_Click);
}

void uBulletin::toolButtons_ButtonClick(QAction *button)
{
    const QString key = button->data().toString();
    logLine(QStringLiteral("toolButtons_Buttonclick ") + key);
    // An empty bulletin is bound here directly, while the other keys are passed on as signals for
    // the host to act on. The flag of SaveBulletin separates a plain save (false) from a save as a
    // copy (true).
    if (key == QLatin1String("new"))
        bindBulletin(std::make_shared<cNewsBulletin>());
    else if (key == QLatin1String("open"))
        emit LoadBulletin();
    else if (key == QLatin1String("save"))
        emit SaveBulletin(false);
    else if (key == QLatin1String("saveas"))
        emit SaveBulletin(true);
    else if (key == QLatin1String("bulletin"))
        emit ViewBulletin();
}

// The title box ------------------------------------------------------------------------------------------

void uBulletin::comboTitle_DropDown()
{
    if (!mclsDatabase || !mclsDatabase->ADOConnection())
        return;
    // While this is set, comboTitle_Click returns at once, so refilling the box cannot be taken
    // for the user's choice of a bulletin.
    bLoadingBulletin = true;
    // Read before clear(), which also empties the edit text.
    const QString shown = comboTitle->currentText();
    comboTitle->clear();
    if (auto rs = mclsDatabase->ADOConnection()->query(
            QStringLiteral("SELECT [Reference],[Title] FROM [Bulletins] ORDER by [Title]"))) {
        // The title is what the user sees; the Reference travels as item data, so two bulletins
        // with the same title still open the right record.
        for (; !rs->eof(); rs->moveNext())
            comboTitle->addItem(rs->value(QStringLiteral("Title")).toString(), rs->value(QStringLiteral("Reference")).toInt());
    }
    // The box selects its first entry by itself as it fills; the text it showed stays.
    comboTitle->setCurrentIndex(-1);
    // This has to come after the index is set to -1, because that change blanks the text of an
    // editable box.
    comboTitle->setEditText(shown);
    bLoadingBulletin = false;
}

// Opens the bulletin chosen in the list. With unsaved edits it asks first: No goes on and drops
// the edits, Yes goes on only if the save succeeds, and Cancel or a failed save keeps the current
// bulletin.
void uBulletin::comboTitle_Click(int entry)
{
    if (bLoadingBulletin || !mclsDatabase || entry < 0)
        return;
    const qint32 reference = comboTitle->itemData(entry).toInt();
    if (clsBulletin->Edited()) {
        const platform::PromptAnswer answer = platform::Prompter().show(
            QStringLiteral("Do you want to save the current bulletin?"), platform::PromptButtons::YesNoCancel,
            platform::PromptIcon::Question, {}, this);
        if (answer == platform::PromptAnswer::Cancel) {
            // Picking an entry has already put its title in the box, so the title of the bulletin
            // that stays open is written back.
            showTitle(clsBulletin->Title());
            return;
        }
        if (answer == platform::PromptAnswer::Yes && !mclsDatabase->SaveBulletin(clsBulletin.get())) {
            showTitle(clsBulletin->Title());
            return;
        }
    }
    bindBulletin(mclsDatabase->GetBulletin(reference));
}

void uBulletin::comboTitle_GotFocus()
{
    FormFunctions::SelectAllOnFocus(comboTitle);
}

// The row menu -------------------------------------------------------------------------------------------

void uBulletin::lvwItems_MouseUp(Qt::MouseButton button, const QPoint &global)
{
    if (button != Qt::RightButton)
        return;
    // Set again each time the menu opens, since the bulletin bound to the editor may have changed
    // its type since the last time.
    mnuReset->setVisible(clsBulletin->BulletinType() == btTemplate);
    popupBulletinBuilder->setDefaultAction(mnuBBEdit);
    // A presenter, if one is set, gets the menu and the position in place of exec, which would
    // block here until the menu closes.
    if (m_menuPresenter)
        m_menuPresenter(popupBulletinBuilder, global);
    else
        popupBulletinBuilder->exec(global);
}

void uBulletin::mnuBBEdit_Click()
{
    // Row positions count from 1, and 0 means that no row is selected; the other menu handlers
    // make the same test.
    const int index = selectedRowIndex();
    if (index > 0)
        emit EditItem(clsBulletin->NewsItem(qint16(index)));
}

void uBulletin::mnuRefreshStory_Click()
{
    const int index = selectedRowIndex();
    if (index <= 0 || !mclsDatabase)
        return;
    const std::shared_ptr<iNewsItem> item = clsBulletin->NewsItem(qint16(index));
    if (!item)
        return;
    // Only the row shows the record read again; the bulletin keeps its own object.
    std::shared_ptr<iNewsItem> fresh;
    if (item->ItemType() == nitStory)
        fresh = mclsDatabase->GetStory(item->Reference());
    else if (item->ItemType() == nitAudio)
        fresh = mclsDatabase->GetAudio(item->Reference());
    // For another item type, or a record that could not be read, fresh is null and
    // DisplayBulletinItem leaves the row as it is.
    DisplayBulletinItem(fresh, row(index));
}

void uBulletin::mnuReset_Click()
{
    const int index = selectedRowIndex();
    if (index <= 0 || !mclsDatabase)
        return;
    const std::shared_ptr<iNewsItem> item = clsBulletin->NewsItem(qint16(index));
    if (!item)
        return;
    // The item gives way to a new one of its own kind, so a story position stays a story position.
    // Other types are not replaced.
    if (item->ItemType() == nitStory)
        clsBulletin->ReplaceItem(qint16(index), mclsDatabase->GetNewStory());
    else if (item->ItemType() == nitAudio)
        clsBulletin->ReplaceItem(qint16(index), mclsDatabase->GetNewAudio());
    // The item is asked for again, because the one fetched above is the object that was just
    // replaced.
    DisplayBulletinItem(clsBulletin->NewsItem(qint16(index)), row(index));
}

void uBulletin::mnuRemove_Click()
{
    const int index = selectedRowIndex();
    if (index <= 0)
        return;
    clsBulletin->RemoveItem(qint16(index));
    // The list is rebuilt so that the positions of the rows after the removed one agree with the
    // bulletin again.
    UpdateDisplay();
}

// Lock boxes and double-click ----------------------------------------------------------------------------

void uBulletin::lvwItems_ItemCheck(QTreeWidgetItem *changed, int column)
{
    // m_writingRow is set while the editor itself writes to a row; without this test those writes
    // would come back as clicks on the lock box. The boxes are in column 0.
    if (m_writingRow || column != 0 || !m_checkBoxes || !clsBulletin)
        return;
    const int index = indexOf(changed);
    const QVariant state = changed->data(0, Qt::CheckStateRole);
    const std::shared_ptr<iNewsItem> item = clsBulletin->NewsItem(qint16(index));
    // A row without check state data has no box, and its missing state would otherwise read as
    // unlocked.
    if (!state.isValid() || !item || index > clsBulletin->NumberItems())
        return;
    const bool locked = changed->checkState(0) == Qt::Checked;
    // Other changes of the row (its font, its text) come here too: only a new check state is the user's.
    if (locked == item->Locked())
        return;
    item->SetLocked(locked);
    clsBulletin->SetEdited(true);
}

void uBulletin::lvwItems_DblClick()
{
    // Both the list's own selection and the last clicked position must name a row; the event then
    // carries the clicked position.
    if (selectedRowIndex() == 0 || m_selectedIndex == 0)
        return;
    logLine(QStringLiteral("ItemDoubleClicked (") + QString::number(m_selectedIndex) + QStringLiteral(")"));
    emit ItemDoubleClicked(qint16(m_selectedIndex));
}
