// The source configuration dialog's grid editors, the text format switch and the category keyword rules.
#include "capture/dialogs/frmSourceConfiguration.h"

#include "capture/config/cSourceConfig.h"
#include "capture/dialogs/frmCategoryCode.h"
#include "common/FormFunctions.h"
#include "common/uHoverButton.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

// The "Location" of a rule: its flagged fields, in this order, joined by commas.
QString ruleLocation(qint32 fields)
{
    // A rule flagged for title and cut gives "Title,Cut"; one with no flag set gives an empty
    // string.
    QStringList names;
    if (fields & ccfTitle)
        names << QStringLiteral("Title");
    if (fields & ccfBody)
        names << QStringLiteral("Body");
    if (fields & ccfCategory)
        names << QStringLiteral("Category");
    if (fields & ccfCut)
        names << QStringLiteral("Cut");
    return names.join(QLatin1Char(','));
}

// The number after the first character of a key ("c200" gives 200).
int keyNumber(const QString &key)
{
    // A key that is empty or has no number after its first character gives 0, as toInt does on
    // failure.
    return key.mid(1).toInt();
}

// A null node gives an empty key, so callers may pass currentItem() without testing it first.
QString nodeKey(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Qt::UserRole).toString() : QString();
}

} // namespace

// Lays the grid's editor over the current cell and loads the cell's text. Row 0 and column 0 are
// not editable, and a grid with no current cell reports -1, so one test covers both.
void frmSourceConfiguration::openGridEditor(QTableWidget *grid, QLineEdit *editor)
{
    editor->hide();
    const int row = grid->currentRow();
    const int column = grid->currentColumn();
    if (row <= 0 || column <= 0)
        return;
    // The number columns of the text capture grid take digits only; its prefix and suffix anything.
    if (editor == txtTextCapture)
        FormFunctions::SetKeyFilter(editor, column == 4 || column == 6 ? 0 : 1);
    // setText raises textChanged at once, which calls gridEditorChanged. The flag makes that call
    // return, since otherwise merely opening a cell would mark the dialog edited. It must be
    // cleared again before the user can type.
    m_editorTag = true;
    const QTableWidgetItem *cell = grid->item(row, column);
    editor->setText(cell ? cell->text() : QString());
    m_editorTag = false;
    const QRect place = grid->visualRect(grid->model()->index(row, column));
    editor->setGeometry(place.left(), place.top(), place.width(), editor->sizeHint().height());
    editor->show();
    editor->setFocus();
}

// Writes each keystroke straight into the current cell, so there is no separate commit step. A
// cell that never held text has no item yet and gets one here.
void frmSourceConfiguration::gridEditorChanged(QTableWidget *grid, QLineEdit *editor)
{
    if (m_editorTag)
        return;
    const int row = grid->currentRow();
    const int column = grid->currentColumn();
    if (row <= 0 || column <= 0)
        return;
    if (QTableWidgetItem *cell = grid->item(row, column))
        cell->setText(editor->text());
    else
        grid->setItem(row, column, new QTableWidgetItem(editor->text()));
    BeenEdited(true);
}

// Returns true when the key is used up, which makes eventFilter stop it; any other key goes on to
// the box as usual.
bool frmSourceConfiguration::gridEditorKey(QLineEdit *editor, int key)
{
    // Enter and Escape belong to the editor while it has the focus: they never press OK or Cancel.
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!enter && key != Qt::Key_Escape)
        return false;
    // Every keystroke is already in the cell, so hiding keeps what was typed.
    if (enter || editor == txtPriorityEntry)
        editor->hide();
    return true;
}

// While an editor has the focus, OK is not the default button; it becomes so again when the focus
// leaves.
void frmSourceConfiguration::gridEditorFocus(bool focusIn)
{
    cmdOK->setDefault(!focusIn);
}

void frmSourceConfiguration::comboTextFormat_Click()
{
    BeenEdited(true);
    // An index of -1 means that no format is selected, and then neither format page is shown.
    if (comboTextFormat->currentIndex() < 0) {
        picTextFormatPlain->hide();
        picTextFormatNewsML->hide();
        return;
    }
    picTextFormatPlain->show();
    if (gridTextCapture->rowCount() < 16)
        return;
    const bool plain = comboTextFormat->currentData().toInt() == 0;
    for (int row = 1; row <= 16; ++row) {
        gridTextCapture->setRowHidden(row, !plain);
        if (plain)
            gridTextCapture->setRowHeight(row, gridTextCapture->rowHeight(0));
    }
}

// Refills the rule list for the clicked category. A null node, the key "c0" or a missing
// configuration leaves the list empty and Add disabled.
void frmSourceConfiguration::tvwCats_NodeClick(QTreeWidgetItem *node)
{
    const QString key = nodeKey(node);
    lvwCategoryCodes->clear();
    cmdAddCatKeyword->setEnabled(false);
    if (!key.isEmpty() && key != QLatin1String("c0") && m_sourceConfig) {
        cmdAddCatKeyword->setEnabled(true);
        const QList<IndexedCategoryCode> rules =
            m_sourceConfig->TextConfiguration().CategoryCodesForCategory(qint16(keyNumber(key)));
        for (const IndexedCategoryCode &rule : rules) {
            auto *item = new QTreeWidgetItem(lvwCategoryCodes, {rule.Code.SearchString, ruleLocation(rule.Code.Fields)});
            // The list shows the rules of one category only, so a row's position is not its rule
            // number. The number travels in the key: a rule with index 7 on the second row is
            // stored as "c7", and Edit and Remove read it back with keyNumber.
            item->setData(0, Qt::UserRole, QStringLiteral("c") + QString::number(rule.Index));
        }
    }
    // The rows are new and none is selected, so this switches Edit and Remove off.
    lvwCategoryCodes_ItemClick();
}

void frmSourceConfiguration::lvwCategoryCodes_ItemClick()
{
    const bool selected = !lvwCategoryCodes->selectedItems().isEmpty();
    cmdEditCatKeyword->setEnabled(selected);
    cmdRemoveCatKeyword->setEnabled(selected);
}

void frmSourceConfiguration::cmdAddCatKeyword_Click()
{
    if (!m_sourceConfig)
        return;
    CategoryCode code;
    // The new rule belongs to the category selected in the tree: "c200" gives 200.
    code.Category = qint16(keyNumber(nodeKey(tvwCats->currentItem())));
    if (!frmCategoryCode::EditCategoryCode(code, this))
        return;
    const int number = m_sourceConfig->TextConfiguration().AddCategoryCode(code);
    showEditedRule(number);
}

void frmSourceConfiguration::cmdEditCatKeyword_Click()
{
    const QList<QTreeWidgetItem *> selected = lvwCategoryCodes->selectedItems();
    if (selected.isEmpty() || !m_sourceConfig)
        return;
    const int number = keyNumber(nodeKey(selected.first()));
    cSourceText &text = m_sourceConfig->TextConfiguration();
    // The dialog edits a copy, so a cancel leaves the stored rule as it was.
    CategoryCode code = text.CategoryCode(qint16(number));
    if (!frmCategoryCode::EditCategoryCode(code, this))
        return;
    text.SetCategoryCode(qint16(number), code);
    showEditedRule(number);
}

// Rebuilds the list after an add or an edit and selects the rule by its key. The old row pointers
// are gone after the refill, hence the search. If the rule is not in the category shown, no row is
// selected and Edit and Remove stay off.
void frmSourceConfiguration::showEditedRule(int ruleNumber)
{
    tvwCats_NodeClick(tvwCats->currentItem());
    const QString key = QStringLiteral("c") + QString::number(ruleNumber);
    for (int row = 0; row < lvwCategoryCodes->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = lvwCategoryCodes->topLevelItem(row);
        if (nodeKey(item) == key) {
            lvwCategoryCodes->setCurrentItem(item);
            item->setSelected(true);
            lvwCategoryCodes->scrollToItem(item);
            break;
        }
    }
    lvwCategoryCodes_ItemClick();
    BeenEdited(true);
}

void frmSourceConfiguration::cmdRemoveCatKeyword_Click()
{
    const QList<QTreeWidgetItem *> selected = lvwCategoryCodes->selectedItems();
    if (selected.isEmpty() || !m_sourceConfig)
        return;
    // The number is read before the list is refilled, because the refill deletes the selected
    // items. Refilling also gives each remaining row its key anew from the rules.
    m_sourceConfig->TextConfiguration().RemoveCategoryCode(qint16(keyNumber(nodeKey(selected.first()))));
    tvwCats_NodeClick(tvwCats->currentItem());
    BeenEdited(true);
}
