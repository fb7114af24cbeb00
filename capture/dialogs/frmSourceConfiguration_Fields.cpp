// The source configuration dialog's type pages and field handlers: page switching by source type, the FTP
// detection, the pickers and folder lists, the normalise clamp, and what every field does on a change,
// on the focus and on a key.
#include "capture/dialogs/frmSourceConfiguration.h"

#include "audio/frmAudioFormat.h"
#include "common/CommonHelpers.h"
#include "common/FormFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/TextFunctions.h"
#include "common/frmListStrings.h"
#include "common/uComboImageBox.h"
#include "common/uListSettings.h"
#include "platform/prompt/iPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

// Shows the page that belongs to the chosen source type and hides the others. Types 1 and 2 share
// picFiles and differ only in which of its two frames is visible. It runs on each change of the
// box and once from showSelectedTypes, and whatever the type, it ends by adjusting the title row
// and marking the dialog edited.
void frmSourceConfiguration::comboTextSourceType_Change()
{
    switch (textType()) {
    case 0:
        picFiles->hide();
        picSerial->hide();
        picEmail->hide();
        break;
    case 1:
    case 2:
        picFiles->show();
        picFiles->raise();
        fraScanIndexFile->setVisible(textType() == 1);
        fraScanPath->setVisible(textType() == 2);
        picSerial->hide();
        picEmail->hide();
        break;
    case 3:
        picFiles->hide();
        picSerial->hide();
        picEmail->show();
        picEmail->raise();
        break;
    case 4:
        picFiles->hide();
        picSerial->show();
        picSerial->raise();
        picEmail->hide();
        break;
    default:
        break;   // no entry selected: the pages stay as they are
    }
    // The page raised in the switch now lies on top of its siblings, so this panel has to be
    // raised after it or the page could cover it.
    pnlSourceTypeDesc->raise();
    titleRuleForType();
    BeenEdited(true);
}

// A mail's subject is its title: the headline rule a new source starts with gives way to it while the
// source is a mailbox, and comes back when the source is one no more and the row was left empty.
void frmSourceConfiguration::titleRuleForType()
{
    constexpr int titleRow = 2;
    const QString preset = QStringLiteral("1 with text");
    // Text in any other column from 1 up means that the row is more than the bare preset, and then
    // neither branch below may touch it. A cell that was never filled has no item, hence the null
    // test.
    bool onlyLine = true;
    for (int column = 1; column < gridTextCapture->columnCount(); ++column) {
        const QTableWidgetItem *cell = gridTextCapture->item(titleRow, column);
        if (column != 2 && cell && !cell->text().trimmed().isEmpty())
            onlyLine = false;
    }
    // The text is copied out here because setItem deletes the item it replaces, after which the
    // pointer must not be used.
    const QTableWidgetItem *line = gridTextCapture->item(titleRow, 2);
    const QString lineText = line ? line->text().trimmed() : QString();
    if (!onlyLine)
        return;
    // A row holding just "1 with text" is emptied when the type becomes 3, and the flag remembers
    // it. Going from 3 to 1 writes the preset again, but only while the cell is still empty: a
    // text typed there in the meantime stays. A row that was already empty does not set the flag,
    // so nothing is put into it later.
    if (textType() == 3 && lineText == preset) {
        gridTextCapture->setItem(titleRow, 2, new QTableWidgetItem());
        m_titlePresetSetAside = true;
    } else if (textType() != 3 && m_titlePresetSetAside && lineText.isEmpty()) {
        gridTextCapture->setItem(titleRow, 2, new QTableWidgetItem(preset));
        m_titlePresetSetAside = false;
    }
}

// Types 2 and 5 use the same two frames and swap the descriptions: type 5 shows the linked set,
// type 2 the scan set. Type 0 hides both frames, and a type that is none of these leaves them as
// they stand.
void frmSourceConfiguration::comboAudioSourceType_Change()
{
    const int type = audioType();
    if (type == 0) {
        fraAudioDirectory->hide();
        fraAudioFileExclusions->hide();
    } else if (type == 2 || type == 5) {
        const bool linked = type == 5;
        fraAudioDirectory->show();
        fraAudioFileExclusions->show();
        lblAudioScanPathDesc->setVisible(!linked);
        lblAudioFilenamePrefixDesc->setVisible(!linked);
        lblAudioFilenameSuffixDesc->setVisible(!linked);
        lblAudioLinkedServerDesc->setVisible(linked);
        lblAudioLinkedPrefixDesc->setVisible(linked);
        lblAudioLinkedSuffixDesc->setVisible(linked);
    }
    pnlAudioSourceType->raise();
    BeenEdited(true);
}

// A selection or a text that a control already holds raises no change, so the type pages, the audio
// labels and the FTP boxes are set here for what the controls hold.
void frmSourceConfiguration::showSelectedTypes()
{
    // These are the ordinary change handlers, and each of the four calls ends in BeenEdited(true).
    // A caller that shows freshly loaded values therefore has to clear the edited state after this
    // function, not before it.
    comboTextSourceType_Change();
    comboAudioSourceType_Change();
    ftpDetection(txtStoryPath, chkFTPPassiveMode, lblFTPUserNameDesc, lblFTPPasswordDesc, txtFTPUsername,
                 txtFTPPassword);
    ftpDetection(txtAudioScanPath, chkAudioFTPPassiveMode, lblAudioFTPUsernameDesc, lblAudioFTPPasswordDesc,
                 txtAudioFTPUsername, txtAudioFTPPassword);
}

// Serves the story path and the audio path alike, each with its own set of FTP controls. The
// controls are only switched on or off; what was typed into the user and password boxes is kept
// when the path stops being an FTP address.
void frmSourceConfiguration::ftpDetection(QLineEdit *path, QCheckBox *passive, QLabel *userLabel,
                                          QLabel *passwordLabel, QLineEdit *user, QLineEdit *password)
{
    const bool ftp = path->text().left(6).toLower() == QLatin1String("ftp://");
    passive->setEnabled(ftp);
    userLabel->setEnabled(ftp);
    passwordLabel->setEnabled(ftp);
    FormFunctions::EnableControl(user, ftp);
    FormFunctions::EnableControl(password, ftp);
    BeenEdited(true);
}

// Keeps a text box usable only while its check box is ticked. The pairs are listed in
// connectFieldHandlers, which also sets the state each box starts with.
void frmSourceConfiguration::linkedBoxClicked(QCheckBox *check, QLineEdit *box)
{
    FormFunctions::EnableControl(box, check->isChecked());
    BeenEdited(true);
}

void frmSourceConfiguration::cmdStoryPathSelect_Click()
{
    const QString folder = BrowseForFolder(
        this, QStringLiteral("Select the folder/directory that you want to scan for Story Files"), txtStoryPath->text(), 80);
    // An empty result means that no folder was picked, so the path stays and the dialog is not
    // marked edited.
    if (folder.isEmpty())
        return;
    // A new text raises textChanged, and the connection made in connectFieldHandlers then runs
    // ftpDetection, so the FTP controls follow the folder without a call here.
    txtStoryPath->setText(folder);
    BeenEdited(true);
}

// The audio twin of cmdStoryPathSelect_Click: an empty result changes nothing, and a new path
// updates the audio FTP controls through its textChanged connection.
void frmSourceConfiguration::cmdSelectAudioPath_Click()
{
    const QString folder = BrowseForFolder(
        this, QStringLiteral("Select the folder/directory that you want to scan for Audio Files"),
        txtAudioScanPath->text(), 80);
    if (folder.isEmpty())
        return;
    txtAudioScanPath->setText(folder);
    BeenEdited(true);
}

void frmSourceConfiguration::cmdStorySelectIndexFile_Click()
{
    const QString chosen = ChooseOpenFile(this, QStringLiteral("Select the Story Index File"),
                                          txtStoryIndexFileName->text(), QStringLiteral("All Files (*.*)|*.*"));
    // A cancelled chooser gives back the name it was opened with, so a filled box keeps its text.
    const QString name = chosen.isEmpty() ? txtStoryIndexFileName->text() : chosen;
    // The name is empty here only when the chooser gave nothing and the box was empty as well.
    if (name.isEmpty())
        return;
    txtStoryIndexFileName->setText(name);
    BeenEdited(true);
}

// Edits one of the four folder lists in place. The list is a single string with its folders parted
// by "|", and the caller passes the dialog's own member by reference. The include flag only picks
// the wording of the note and the title; the editing is the same for both kinds.
void frmSourceConfiguration::editFolderList(QString &list, bool include)
{
    const QString message =
        include ? QStringLiteral("Note: If you enter any folders in this list, only they will be scanned - leave this "
                                 "list blank to have all folders scanned.\n\nDon't forget to add the names of any "
                                 "subfolders as well or they will be ignored - i.e. to scan 'Stories\\Data' you would "
                                 "need to add both 'Stories' and 'Data'")
                : QStringLiteral("Note: If you enter any folders in this list, they (and any sub folders) will not be "
                                 "scanned - leave this list blank to have all folders scanned");
    platform::Prompter().show(message, platform::PromptButtons::Ok, platform::PromptIcon::Information,
                              {}, this);
    frmListStrings editor(this);
    editor.setWindowTitle(include ? QStringLiteral("Include Folders in Scan") : QStringLiteral("Exclude Folders from Scan"));
    editor.LoadList(list, QStringLiteral("|"));
    editor.exec();
    // The member is overwritten only after the editor was accepted, so a cancel leaves both the
    // list and the edited state as they were.
    if (!editor.Cancelled()) {
        list = editor.ResultList();
        BeenEdited(true);
    }
    editor.SetResultList(QString());
}

// The chosen format goes into m_workingAudioFormat and its description into the label; nothing is
// written to a file here. When the chooser returns false, the label and the edited state are left
// alone.
void frmSourceConfiguration::cmdSelectAudioFormat_Click()
{
    if (!ChooseAudioFormat(this, m_workingAudioFormat))
        return;
    lblAudioFormat->setText(m_workingAudioFormat.FormatDescription());
    BeenEdited(true);
}

// Tidies the level when the box loses the focus, not while typing, so a half-typed number is not
// changed under the user's hands. The result is a whole number from 1 to 100: "250" becomes 100,
// "0" becomes 1 and "2.5" becomes 2, since halves round to the even number.
void frmSourceConfiguration::txtNormaliseImportedAudio_LostFocus()
{
    const double value = TextFunctions::LeadingNumber(txtNormaliseImportedAudio->text());
    // The first clamp keeps the value inside the range of qint32, which ends near 2.1e9. Without
    // it a very long number would be cut by the cast below and could come out as an unrelated
    // level.
    const qint64 rounded = TextFunctions::RoundHalfEven(std::clamp(value, -1e9, 1e9));
    txtNormaliseImportedAudio->setText(QString::number(GeneralFunctions::Clamp(qint32(rounded), 1, 100)));
}

// Wires the controls to their handlers. It must run once, after all the widgets exist: the
// findChildren loops see only the boxes present at that moment, and a second run would connect
// everything twice.
void frmSourceConfiguration::connectFieldHandlers()
{
    const auto edited = [this] { BeenEdited(true); };

    connect(comboTextSourceType, &QComboBox::currentIndexChanged, this,
            &frmSourceConfiguration::comboTextSourceType_Change);
    connect(comboAudioSourceType, &QComboBox::currentIndexChanged, this,
            &frmSourceConfiguration::comboAudioSourceType_Change);
    connect(comboTextFormat, &QComboBox::currentIndexChanged, this, &frmSourceConfiguration::comboTextFormat_Click);
    connect(txtStoryPath, &QLineEdit::textChanged, this, [this] {
        ftpDetection(txtStoryPath, chkFTPPassiveMode, lblFTPUserNameDesc, lblFTPPasswordDesc, txtFTPUsername,
                     txtFTPPassword);
    });
    connect(txtAudioScanPath, &QLineEdit::textChanged, this, [this] {
        ftpDetection(txtAudioScanPath, chkAudioFTPPassiveMode, lblAudioFTPUsernameDesc, lblAudioFTPPasswordDesc,
                     txtAudioFTPUsername, txtAudioFTPPassword);
    });
    const std::pair<QCheckBox *, QLineEdit *> linked[] = {
        {chkIndexFileLinkedAudio, txtIndexFileLinkedAudioExtension},
        {chkScanPathLinkedAudio, txtScanPathLinkedAudioExtension},
        {chkEmailAttachedAudio, txtEmailAttachedAudio},
        {chkNormaliseImportedAudio, txtNormaliseImportedAudio},
    };
    // Toggling is reported only from now on, so the enabled state for the present tick is set
    // directly beside the connection. The lambda copies the two pointers because the array is gone
    // when this function returns.
    for (const auto &[check, box] : linked) {
        connect(check, &QCheckBox::toggled, this, [this, check, box] { linkedBoxClicked(check, box); });
        FormFunctions::EnableControl(box, check->isChecked());
    }

    // Every other field marks the dialog edited when it changes, those with a handler of their own above
    // included, so that Cancel and the close box never drop a change without asking.
    for (QLineEdit *box : findChildren<QLineEdit *>()) {
        // The two path boxes already mark the dialog edited through ftpDetection. The two grid
        // editors must stay out because openGridEditor fills them from a cell, which is no edit;
        // gridEditorChanged tells the two cases apart.
        if (box == txtPriorityEntry || box == txtTextCapture || box == txtStoryPath || box == txtAudioScanPath)
            continue;
        connect(box, &QLineEdit::textChanged, this, edited);
    }
    for (QCheckBox *check : {chkFTPPassiveMode, chkAudioFTPPassiveMode, chkScanPathDeleteAfterImport, chkForceNormalFont})
        connect(check, &QCheckBox::toggled, this, edited);
    for (QComboBox *combo : {comboDefaultPriority, comboTextCheckStoryTitleForPriority, ComboHandshake,
                             comboScanIndexStoryOrder})
        connect(combo, &QComboBox::currentIndexChanged, this, edited);
    connect(comboDefaultCategory, &uComboImageBox::currentIndexChanged, this, edited);
    connect(comboDefaultAudioCat, &uComboImageBox::currentIndexChanged, this, edited);
    connect(listOptions, &uListSettings::ItemChanged, this, edited);

    connect(cmdStoryPathSelect, &QPushButton::clicked, this, &frmSourceConfiguration::cmdStoryPathSelect_Click);
    connect(cmdSelectAudioPath, &QPushButton::clicked, this, &frmSourceConfiguration::cmdSelectAudioPath_Click);
    connect(cmdStorySelectIndexFile, &QPushButton::clicked, this, &frmSourceConfiguration::cmdStorySelectIndexFile_Click);
    connect(cmdIncludeFolders, &QPushButton::clicked, this, [this] { editFolderList(StoryIncludeFolders, true); });
    connect(cmdExcludeFolders, &QPushButton::clicked, this, [this] { editFolderList(StoryExcludeFolders, false); });
    connect(cmdAudioIncludeFolders, &QPushButton::clicked, this, [this] { editFolderList(AudioIncludeFolders, true); });
    connect(cmdAudioExcludeFolders, &QPushButton::clicked, this, [this] { editFolderList(AudioExcludeFolders, false); });
    connect(cmdSelectAudioFormat, &QPushButton::clicked, this, &frmSourceConfiguration::cmdSelectAudioFormat_Click);

    // The key filters hold for pasted text too.
    for (QLineEdit *box : {txtAudioScanInterval, txtEmailCheckInterval, txtNormaliseImportedAudio, txtScanInterval,
                           txtDiscardChars})
        FormFunctions::SetKeyFilter(box, 1);
    for (QLineEdit *box : {txtIndexFileLinkedAudioExtension, txtScanPathLinkedAudioExtension, txtEmailAttachedAudio})
        FormFunctions::SetKeyFilter(box, 2, QStringLiteral(","));
    FormFunctions::SetKeyFilter(txtEmailServer, 0, {}, QStringLiteral(" @"));

    // The grid editors.
    connect(gridPriorities, &QTableWidget::cellClicked, this, [this] { openGridEditor(gridPriorities, txtPriorityEntry); });
    // A click opens the one shared editor of the grid over the clicked cell, and the two
    // textChanged connections below carry each keystroke back into that cell.
    connect(gridTextCapture, &QTableWidget::cellClicked, this, [this] { openGridEditor(gridTextCapture, txtTextCapture); });
    connect(txtPriorityEntry, &QLineEdit::textChanged, this, [this] { gridEditorChanged(gridPriorities, txtPriorityEntry); });
    connect(txtTextCapture, &QLineEdit::textChanged, this, [this] { gridEditorChanged(gridTextCapture, txtTextCapture); });
    for (QTableWidget *grid : {gridPriorities, gridTextCapture}) {
        QLineEdit *editor = grid == gridPriorities ? txtPriorityEntry : txtTextCapture;
        // The editor is a widget of its own laid over a cell and does not move with the grid's
        // contents. After a scroll it would stand over the wrong cell, so it is hidden; its text
        // is already in the grid.
        for (QScrollBar *bar : {grid->verticalScrollBar(), grid->horizontalScrollBar()})
            connect(bar, &QScrollBar::valueChanged, editor, &QWidget::hide);
    }

    // This second loop leaves no box out: the grid editors and path boxes need their focus and key
    // events seen by eventFilter too.
    for (QLineEdit *box : findChildren<QLineEdit *>())
        box->installEventFilter(this);
}

// Gives all the line edits their focus and key behaviour in one place. Only a key that the grid
// editor has used up returns true and stops there; every other event goes on to QDialog and then
// to the box itself.
bool frmSourceConfiguration::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QLineEdit *>(watched);
    if (!box)
        return QDialog::eventFilter(watched, event);
    const bool gridEditor = box == txtPriorityEntry || box == txtTextCapture;
    switch (event->type()) {
    case QEvent::FocusIn:
        if (gridEditor)
            gridEditorFocus(true);
        // These three boxes keep the cursor and selection they had; the others have their text
        // selected when entered.
        if (box != txtDiscardChars && box != txtStoryPathScanFileNamePrefix && box != txtStoryPathScanFileNameSuffix)
            FormFunctions::SelectAllOnFocus(box);
        break;
    case QEvent::FocusOut:
        // Leaving a grid editor closes it and makes OK the default button again. Nothing has to be
        // stored at this point, because gridEditorChanged wrote the text as it was typed.
        if (gridEditor) {
            box->hide();
            gridEditorFocus(false);
        } else if (box == txtNormaliseImportedAudio) {
            txtNormaliseImportedAudio_LostFocus();
        }
        break;
    case QEvent::KeyPress:
        // The cast holds because the event type is KeyPress. Returning true keeps Enter and Escape
        // from reaching the dialog, which would otherwise act on them.
        if (gridEditor && gridEditorKey(box, static_cast<QKeyEvent *>(event)->key()))
            return true;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
