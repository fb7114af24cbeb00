// The send-to locations of the settings window: added, edited and deleted on SendToList, which OK saves.
#include "dbsettings/frmDatabaseSettings.h"

#include <QPushButton>
#include <QTreeWidget>

#include "dbsettings/frmSendToDetails.h"
#include "newsmodel/cSendTo.h"
#include "platform/prompt/iPrompter.h"

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

// A tree widget gets its mouse events on its viewport, so the filter is installed there. The
// closing call sets the buttons for the present selection, since no signal has arrived yet.
void frmDatabaseSettings::connectSendToEditing()
{
    lvwSendTo->viewport()->installEventFilter(this);
    connect(lvwSendTo, &QTreeWidget::itemDoubleClicked, this, &frmDatabaseSettings::cmdEditSendTo_Click);
    connect(lvwSendTo, &QTreeWidget::itemSelectionChanged, this, &frmDatabaseSettings::updateSendToButtons);
    connect(cmdAddSendTo, &QPushButton::clicked, this, &frmDatabaseSettings::cmdAddSendTo_Click);
    connect(cmdEditSendTo, &QPushButton::clicked, this, &frmDatabaseSettings::cmdEditSendTo_Click);
    connect(cmdDeleteSendTo, &QPushButton::clicked, this, &frmDatabaseSettings::cmdDeleteSendTo_Click);
    updateSendToButtons();
}

// Edit and Delete act on the selected row, so both stay disabled while there is none.
void frmDatabaseSettings::updateSendToButtons()
{
    const bool selected = !lvwSendTo->selectedItems().isEmpty();
    cmdEditSendTo->setEnabled(selected);
    cmdDeleteSendTo->setEnabled(selected);
}

// Selects and reveals a row; topLevelItem gives null for a row out of range, which leaves the
// selection alone.
void frmDatabaseSettings::selectSendToRow(int row)
{
    QTreeWidgetItem *item = lvwSendTo->topLevelItem(row);
    if (!item)
        return;
    lvwSendTo->setCurrentItem(item);
    lvwSendTo->scrollToItem(item);
}

// The new location joins SendToList only after OK; on Cancel the shared pointer simply frees it.
void frmDatabaseSettings::cmdAddSendTo_Click()
{
    auto location = std::make_shared<cSendTo>();
    location->SetItemType(nitAudio);
    location->SetFileType(sftAudioFile);
    frmSendToDetails editor(this);
    if (!editor.DisplaySendTo(location.get(), this, true, m_basePath))
        return;
    SendToList.push_back(location);
    UpdateSendToLocations();
    // New entries go last: with three before, the size is now 4 and row 3 is selected.
    selectSendToRow(int(SendToList.size()) - 1);
}

// Rows of the tree and indexes of SendToList must run in the same order, as the row is used
// directly as the index.
void frmDatabaseSettings::cmdEditSendTo_Click()
{
    const QList<QTreeWidgetItem *> selected = lvwSendTo->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = lvwSendTo->indexOfTopLevelItem(selected.first());
    if (row < 0 || size_t(row) >= SendToList.size())
        return;
    frmSendToDetails editor(this);
    // The editor writes into the object the list already holds, so nothing has to be put back.
    if (!editor.DisplaySendTo(SendToList[size_t(row)].get(), this, true, m_basePath))
        return;
    UpdateSendToLocations();
    selectSendToRow(row);
}

// The row is found before the question is asked, and it is checked against the list before
// erasing.
void frmDatabaseSettings::cmdDeleteSendTo_Click()
{
    const QList<QTreeWidgetItem *> selected = lvwSendTo->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = lvwSendTo->indexOfTopLevelItem(selected.first());
    const PromptAnswer answer =
        platform::Prompter().show(QStringLiteral("Are you sure you want to delete this Send-To Location?"),
                                  PromptButtons::YesNo, PromptIcon::Question, QString(), this,
                                  platform::PromptDefault::Second);
    if (answer != PromptAnswer::Yes)
        return;
    if (row >= 0 && size_t(row) < SendToList.size())
        SendToList.erase(SendToList.begin() + row);
    UpdateSendToLocations();
}
