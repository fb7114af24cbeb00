// The data path of the source configuration dialog: the file into the controls, the edited flag, the
// checks, and the controls back into the configuration objects and the file.
#include "capture/dialogs/frmSourceConfiguration.h"

#include "capture/config/DefaultFTPPassword.h"
#include "capture/config/cSourceConfig.h"
#include "capture/sources/wire/uComm3.h"
#include "common/FormFunctions.h"
#include "common/ScopedCursor.h"
#include "common/TextFunctions.h"
#include "common/uComboImageBox.h"
#include "common/uListSettings.h"
#include "newsdb/cNewsDB.h"
#include "platform/category/CategoryItem.h"
#include "platform/prompt/iPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <QRegularExpression>

#include <limits>
#include <optional>

namespace {

// The whole number a box's text stands for: its leading number, a half going to the even neighbour,
// held to the range of the setting (a number too large for its field keeps the setting as it was).
template <class Number> void storeNumber(Number &target, const QString &text)
{
    // The range test comes before the rounding, so the conversion to the field's type cannot
    // overflow. "2.5" is stored as 2 and "3.5" as 4, while 40000 meant for a 16-bit field leaves
    // the old value standing.
    const double value = TextFunctions::LeadingNumber(text);
    if (value >= double(std::numeric_limits<Number>::min()) && value <= double(std::numeric_limits<Number>::max()))
        target = Number(TextFunctions::RoundHalfEven(value));
}

QString cellText(const QTableWidget *grid, int row, int column)
{
    // A table widget holds no item for a cell that was never filled, so a null item reads as empty
    // text.
    const QTableWidgetItem *cell = grid->item(row, column);
    return cell ? cell->text() : QString();
}

void setCellText(QTableWidget *grid, int row, int column, const QString &text)
{
    // An existing item is reused, which keeps its flags. A new one passes to the table, which then
    // owns and deletes it.
    if (QTableWidgetItem *cell = grid->item(row, column))
        cell->setText(text);
    else
        grid->setItem(row, column, new QTableWidgetItem(text));
}

// A marker as the operator typed it: the file keeps blanks at its ends as "{20}" and "{09}" (they would
// not survive the file otherwise), and the save escapes them again.
QString typedMarker(const QString &raw)
{
    // The middle group is lazy, so escapes at the end fall to the third group instead of being
    // swallowed by the text. "{20}By{20}{09}" splits into "{20}", "By" and "{20}{09}", while the
    // escape inside "A{20}B" stays in the middle group and is left as written.
    static const QRegularExpression edges(QStringLiteral("^((?:\\{20\\}|\\{09\\})*)(.*?)((?:\\{20\\}|\\{09\\})*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = edges.match(raw);
    if (!match.hasMatch())
        return raw;
    // Applied to the two edge groups alone. Both escapes are four characters long and become one
    // character each, so "{20}{09}" turns into a blank and a tab.
    const auto blanks = [](QString escapes) {
        return escapes.replace(QStringLiteral("{20}"), QStringLiteral(" ")).replace(QStringLiteral("{09}"), QStringLiteral("\t"));
    };
    return blanks(match.captured(1)) + match.captured(2) + blanks(match.captured(3));
}

QString positiveText(int value)
{
    // Zero and negative numbers show as an empty cell, so a position that is not in use does not
    // look like a chosen one.
    return value > 0 ? QString::number(value) : QString();
}

// The Line cell: the line number, followed by the words below when only lines with text are counted
// (the value is then that one line).
const QString kLinesWithText = QStringLiteral(" with text");

QString lineText(const cTextField &rule)
{
    const QString number = positiveText(rule.LineNumber);
    return rule.LinesWithText && !number.isEmpty() ? number + kLinesWithText : number;
}

// The anonymous login's placeholder password is no password the engineer gave: its box shows it as empty,
// saying so, and an empty box of an anonymous login stores it again.
void showFtpPassword(QLineEdit *box, const QString &password)
{
    // The comparison is with the password itself, not the user name. The placeholder text is set
    // in both cases, but Qt shows it just while the box is empty.
    const bool placeholder = password == DefaultFTPPassword();
    box->setText(placeholder ? QString() : password);
    box->setPlaceholderText(QStringLiteral("(the anonymous login's own)"));
}

QString typedFtpPassword(const QLineEdit *user, const QLineEdit *box)
{
    // The counterpart of showFtpPassword. The user name is compared without regard to case or
    // outer blanks, so " Anonymous " with an empty box gets the default password. For another user
    // name an empty box is stored as an empty password.
    if (box->text().isEmpty() && user->text().trimmed().compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0)
        return DefaultFTPPassword();
    return box->text();
}

void selectItemData(QComboBox *combo, int value)
{
    // The match is on the item's data, not on its position or text. A value that is not in the
    // list leaves the present selection alone, so a combo with nothing selected stays that way and
    // validateDetails can catch it.
    const int index = FormFunctions::FindItemData(combo, value);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// Brings the pages that hold the control to the front, so the warning about it stands over its tab.
void showControl(QWidget *control)
{
    // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
    // grandparent, not its parent. The climb goes on to the window after a match because tabs are
    // nested: a box on a text capture tab needs that tab and the Text page around it brought
    // forward.
    for (QWidget *page = control; page && page->parentWidget(); page = page->parentWidget()) {
        QWidget *stack = page->parentWidget();
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()); tabs && tabs->indexOf(page) >= 0)
            tabs->setCurrentWidget(page);
    }
    // Focus is set last, once the pages are in front, because switching tabs can itself move the
    // focus.
    control->setFocus();
}

void refuseDetails(QWidget *owner, const QString &message)
{
    platform::Prompter().show(message, platform::PromptButtons::Ok, platform::PromptIcon::Exclamation,
                              {}, owner);
}

// The rules of text capture grid rows 1 to 16; row 4 ("Destination") has none.
cTextField *textCaptureRule(cSourceText &text, int row)
{
    // The pointer leads into the configuration itself, so writing through it changes the setting
    // directly. It is valid for as long as that configuration object lives, and LoadDetails
    // replaces the object.
    switch (row) {
    case 1: return &text.Header;
    case 2: return &text.Title;
    case 3: return &text.Author;
    case 5: return &text.Category;
    case 6: return &text.Priority;
    case 7: return &text.Cut;
    case 8: return &text.CartNo;
    case 9: return &text.AudioFile;
    case 10: return &text.Copytime;
    case 11: return &text.AudioTime;
    case 12: return &text.TotalTime;
    case 13: return &text.OutCue;
    case 14: return &text.Body;
    case 15: return &text.PublishDate;
    case 16: return &text.PublishTime;
    // Rows 17 to 21 are removal sections 1 to 5, so row 17 gives 17 - 16 = 1. Row 4 and rows
    // outside the grid give null, which ShowTextFieldInGrid and ReadTextFieldFromGrid skip, so
    // their loops can run over every row without exceptions.
    default: return row >= 17 && row <= 21 ? text.RemoveSection(qint16(row - 16)) : nullptr;
    }
}

} // namespace

// The order matters: presets go into a new configuration object, the file is read over them, the
// controls are filled from the result, and the edited flag is cleared at the end.
bool frmSourceConfiguration::LoadDetails(const QString &Filename)
{
    if (Filename.isEmpty())
        return false;
    ScopedCursor hourglass(Qt::WaitCursor);
    m_configFilename = Filename;
    // A new object is made for each load, so nothing of an earlier source shows through where the
    // file is silent. A pointer obtained earlier from SourceConfig() is no longer valid after
    // this.
    m_sourceConfig = std::make_unique<cSourceConfig>();
    m_workingAudioFormat = AudioFormatClass();

    cSourceConfig &config = *m_sourceConfig;
    config.DefaultStoryCategory = 1;
    // The presets must come before LoadFromINI, or they would overwrite what the file says.
    // Without a database both lists are passed as null.
    config.PresetStoryDefaults(m_database ? m_database->StoryCategories().get() : nullptr,
                               m_database ? m_database->StoryPriorities().get() : nullptr);
    config.LoadFromINI(m_configFilename);
    cSourceText &text = config.TextConfiguration();
    cSourceAudio &audio = config.AudioConfiguration();

    lblFullNewsConfig->setText(m_configFilename);
    txtSourceName->setText(config.Name);
    listOptions->SetValue(QStringLiteral("AutoAssignAudioToStories"), config.AutoAssignAudioToStories);
    listOptions->SetValue(QStringLiteral("CreateRemotePreview"), audio.CreateRemotePreview);
    selectItemData(comboTextSourceType, text.SourceType);
    tvwCats_NodeClick(tvwCats->currentItem());
    comboDefaultCategory->SelectValue(qint16(config.DefaultStoryCategory));
    loadPriorities();
    // The first entry is selected beforehand, so a stored search order outside the list falls back
    // to it rather than to whatever was selected.
    comboTextCheckStoryTitleForPriority->setCurrentIndex(0);
    if (text.PriorityFieldSearchOrder >= 0 && text.PriorityFieldSearchOrder < comboTextCheckStoryTitleForPriority->count())
        comboTextCheckStoryTitleForPriority->setCurrentIndex(text.PriorityFieldSearchOrder);

    txtStoryIndexFileName->setText(text.StoryIndexFilename);
    txtStoryIndexFileNameSearchPrefix->setText(typedMarker(text.StoryIndexStoryFilename.RawPrefix()));
    txtStoryIndexFileNameSearchSuffix->setText(typedMarker(text.StoryIndexStoryFilename.RawSuffix()));
    // ModStoryFileFilename is a single rule shown in two places, here for an index file source and
    // below for a scanned path. storeDetails reads back just the pair that belongs to the selected
    // type.
    txtmodStoryIndexStoryFileNamePrefix->setText(typedMarker(text.ModStoryFileFilename.RawPrefix()));
    txtmodStoryIndexStoryFileNameSuffix->setText(typedMarker(text.ModStoryFileFilename.RawSuffix()));
    txtStoryPath->setText(text.StoryPath);
    txtStoryPathScanFileNamePrefix->setText(typedMarker(text.ModStoryFileFilename.RawPrefix()));
    txtStoryPathScanFileNameSuffix->setText(typedMarker(text.ModStoryFileFilename.RawSuffix()));
    StoryIncludeFolders = text.ScanPathIncludeFolders;
    StoryExcludeFolders = text.ScanPathExcludeFolders;
    txtFTPUsername->setText(text.FTPUsername);
    showFtpPassword(txtFTPPassword, text.FTPPassword);
    chkFTPPassiveMode->setChecked(text.FTPPassiveMode);
    chkScanPathDeleteAfterImport->setChecked(text.DeleteAfterImport);
    // One extension list serves the scanned path, the index file and the e-mail page. Its tick
    // boxes are not stored settings: they are derived from whether the list has content, and
    // storeDetails turns an unticked box back into an empty list.
    const QString extensions = text.StoryLinkedAudioExtensions;
    txtScanPathLinkedAudioExtension->setText(extensions);
    chkScanPathLinkedAudio->setChecked(!extensions.isEmpty());
    txtIndexFileLinkedAudioExtension->setText(extensions);
    chkIndexFileLinkedAudio->setChecked(!extensions.trimmed().isEmpty());
    chkNormaliseImportedAudio->setChecked(text.StoryLinkedAudioNormalisePerc > 0);
    // With normalising off the box offers 63 as a starting value beside an unticked check box.
    // Saving in that state stores 0, not 63.
    txtNormaliseImportedAudio->setText(text.StoryLinkedAudioNormalisePerc > 0
                                           ? QString::number(text.StoryLinkedAudioNormalisePerc)
                                           : QStringLiteral("63"));
    txtScanInterval->setText(QString::number(text.StoryCheckInterval));
    txtEmailServer->setText(text.EMailServer);
    txtEmailUsername->setText(text.EMailUsername);
    txtEmailPassword->setText(text.EMailPassword);
    txtEmailAttachedAudio->setText(extensions);
    chkEmailAttachedAudio->setChecked(!extensions.isEmpty());
    // The same interval as in txtScanInterval above. For a mailbox source storeDetails lets this
    // box win.
    txtEmailCheckInterval->setText(QString::number(text.StoryCheckInterval));
    // Entry 0 means latest at top and entry 1 the reverse; storeDetails tests for entry 0 in the
    // same way.
    comboScanIndexStoryOrder->setCurrentIndex(text.StoryIndexLatestAtTop ? 0 : 1);
    // Unlike selectItemData, this clears the selection when the stored format is not in the list,
    // and validateDetails then makes the operator pick one.
    comboTextFormat->setCurrentIndex(FormFunctions::FindItemData(comboTextFormat, text.TextFormat));
    // Called directly because Qt does not report an index change when the stored format is the one
    // already selected, and the format's page must match in that case too.
    comboTextFormat_Click();

    // Painting is held back while up to 21 rows of six cells are written, and must be switched on
    // again afterwards or the grid would stay frozen.
    gridTextCapture->setUpdatesEnabled(false);
    for (int row = 1; row <= 21; ++row)
        ShowTextFieldInGrid(row, textCaptureRule(text, row));
    gridTextCapture->setUpdatesEnabled(true);

    txtComPortSettings->setText(text.ComPortSettings);
    // A stored handshake outside the list leaves the combo's present selection.
    if (text.ComPortHandShake >= 0 && text.ComPortHandShake < ComboHandshake->count())
        ComboHandshake->setCurrentIndex(text.ComPortHandShake);
    txtDefaultCut->setText(text.DefaultCut);
    txtTextStoryTitlePrefix->setText(typedMarker(text.modStoryTitle.RawPrefix()));
    txtAuthorPrefix->setText(typedMarker(text.modAuthor.RawPrefix()));
    // The two story markers are shown raw, without typedMarker, because storeDetails trims them. A
    // blank that belongs to the end of a marker therefore has to stay visible as "{20}" to survive
    // the trim.
    txtSerialStoryPrefix->setText(text.story.RawPrefix());
    txtSerialStorySuffix->setText(text.story.RawSuffix());
    txtDiscardChars->setText(QString::number(text.MinimumStorySize));
    chkForceNormalFont->setChecked(text.ForceNormalFont);

    selectItemData(comboAudioSourceType, audio.SourceType);
    comboDefaultAudioCat->SelectValue(qint16(config.DefaultAudioCategory));
    txtAudioScanPath->setText(audio.AudioPath);
    AudioIncludeFolders = audio.ScanPathIncludeFolders;
    AudioExcludeFolders = audio.ScanPathExcludeFolders;
    txtAudioFTPUsername->setText(audio.FTPUsername);
    showFtpPassword(txtAudioFTPPassword, audio.FTPPassword);
    chkAudioFTPPassiveMode->setChecked(audio.FTPPassiveMode);
    txtAudioFilenamePrefix->setText(typedMarker(audio.ModAudioFileFilename.RawPrefix()));
    txtAudioFilenameSuffix->setText(typedMarker(audio.ModAudioFileFilename.RawSuffix()));
    txtAudioCartTitlePrefix->setText(typedMarker(audio.ModCartTitle.RawPrefix()));
    txtAudioScanInterval->setText(QString::number(audio.AudioCheckInterval));
    // The format is copied by its text into a separate object, so choosing another one in the
    // dialog leaves the configuration alone until storeDetails copies it back.
    m_workingAudioFormat.SetFormatText(audio.AudioFormatClass().FormatText());
    lblAudioFormat->setText(QLatin1Char(' ') + m_workingAudioFormat.FormatDescription());

    showSelectedTypes();

    // Setting texts, ticks and selections makes Qt emit change signals, so the flag is cleared
    // after the last control is filled. Clearing it earlier could leave a source that was just
    // opened marked as edited.
    BeenEdited(false);
    return true;
}

void frmSourceConfiguration::loadPriorities()
{
    const std::shared_ptr<platform::CategoryItem> priorities = m_database ? m_database->StoryPriorities() : nullptr;
    const int count = priorities ? priorities->ChildCount() : 0;
    // Row 0 is not used for a priority, so the grid has one row more than there are priorities,
    // and grid rows and child positions both count from 1. With no database or no priorities, row
    // 0 alone remains.
    gridPriorities->setRowCount(count + 1);
    const cSourceText &text = m_sourceConfig->TextConfiguration();
    for (int position = 1; position <= count; ++position) {
        const platform::CategoryItem *priority = priorities->Child(position);
        // A missing child still gets its row, with an empty name, so that later rows keep matching
        // their positions. It gets no entry in the default priority list.
        auto *name = new QTableWidgetItem(priority ? priority->Description().trimmed() : QString());
        // Enabled alone, without the editable and selectable flags, makes the name a fixed label.
        name->setFlags(Qt::ItemIsEnabled);
        gridPriorities->setItem(position, 0, name);
        if (priority) {
            // The item number travels as the entry's data, and storeDetails reads it back from
            // there as the default priority.
            comboDefaultPriority->addItem(priority->Description(), int(priority->ItemNumber()));
            if (priority->ItemNumber() == m_sourceConfig->DefaultStoryPriority)
                comboDefaultPriority->setCurrentIndex(comboDefaultPriority->count() - 1);
        }
        // Codes are kept by position in the list, whereas the default priority is kept by item
        // number. The two can differ, so they must not be interchanged.
        setCellText(gridPriorities, position, 1, text.PriorityCode(qint16(position)).trimmed());
    }
}

void frmSourceConfiguration::BeenEdited(bool editType)
{
    m_edited = editType;
    // OK is enabled for either value of the flag, so a source that was just loaded can be
    // confirmed without a change.
    cmdOK->setEnabled(true);
}

void frmSourceConfiguration::ShowTextFieldInGrid(int row, const cTextField *rule)
{
    if (row <= 0 || !rule)
        return;
    // Columns 1 to 6 hold cell number, line, start, prefix, length and suffix.
    // ReadTextFieldFromGrid relies on the same order, so a moved column must be moved in both.
    setCellText(gridTextCapture, row, 1, positiveText(rule->HTMLCellNumber));
    setCellText(gridTextCapture, row, 2, lineText(*rule));
    setCellText(gridTextCapture, row, 3, positiveText(rule->Start));
    setCellText(gridTextCapture, row, 4, rule->RawPrefix().trimmed());
    setCellText(gridTextCapture, row, 5, positiveText(rule->Length));
    setCellText(gridTextCapture, row, 6, rule->RawSuffix().trimmed());
}

void frmSourceConfiguration::ReadTextFieldFromGrid(int row, cTextField *rule)
{
    if (row <= 0 || !rule)
        return;
    // Each number goes through storeNumber, so a value too large for its field leaves the rule's
    // previous number in place, although the grid showed the typed one.
    storeNumber(rule->HTMLCellNumber, cellText(gridTextCapture, row, 1));
    storeNumber(rule->LineNumber, cellText(gridTextCapture, row, 2));
    rule->LinesWithText = cellText(gridTextCapture, row, 2).contains(kLinesWithText.trimmed(), Qt::CaseInsensitive);
    storeNumber(rule->Start, cellText(gridTextCapture, row, 3));
    rule->SetRawPrefix(cellText(gridTextCapture, row, 4).trimmed());
    storeNumber(rule->Length, cellText(gridTextCapture, row, 5));
    rule->SetRawSuffix(cellText(gridTextCapture, row, 6).trimmed());
}

int frmSourceConfiguration::textType() const
{
    // The type is the entry's data, not its position in the list. The -1 for no selection matches
    // none of the type numbers that validateDetails and storeDetails test for.
    return comboTextSourceType->currentIndex() >= 0 ? comboTextSourceType->currentData().toInt() : -1;
}

int frmSourceConfiguration::audioType() const
{
    return comboAudioSourceType->currentIndex() >= 0 ? comboAudioSourceType->currentData().toInt() : -1;
}

bool frmSourceConfiguration::validateDetails()
{
    const int type = textType();
    const int audio = audioType();
    // A box holding nothing but blanks counts as empty.
    const auto empty = [](const QLineEdit *box) { return box->text().trimmed().isEmpty(); };
    struct Check
    {
        bool fails;
        QWidget *control;   // where the missing value is given, shown with its page behind the warning
        const char *message;
    };
    // All conditions are worked out here, before the loop, and their order decides which warning
    // comes first. Those of a source type include the type number, so an empty story path stops
    // type 2 but not type 4. The story category must lie beyond position 1, while the audio
    // category may be position 1.
    const Check checks[] = {
        {empty(txtSourceName), txtSourceName, "You must give this Configuration a Name"},
        {comboTextSourceType->currentIndex() < 0, comboTextSourceType,
         "You must select the type of Text Data that this source uses"},
        {comboAudioSourceType->currentIndex() < 0, comboAudioSourceType,
         "You must select the type of Audio Capture that this source uses"},
        {comboDefaultCategory->SelectedPosition() <= 1, comboDefaultCategory,
         "You must set the default category stories will be stored in if there is no category information"},
        {comboDefaultPriority->currentIndex() < 0, comboDefaultPriority,
         "You must set the default priority stories will be have if there is no priority information"},
        {comboDefaultAudioCat->SelectedPosition() < 1, comboDefaultAudioCat, "You must set the default audio category"},
        {type == 1 && empty(txtStoryIndexFileName), txtStoryIndexFileName,
         "You must the filename or URL of the page that is the index to the Stories"},
        {type == 1 && empty(txtStoryIndexFileNameSearchPrefix), txtStoryIndexFileNameSearchPrefix,
         "You must specify what characters to look for in the index file that are followed by the actual links to "
         "stories"},
        {type == 1 && chkIndexFileLinkedAudio->isChecked() && empty(txtIndexFileLinkedAudioExtension),
         txtIndexFileLinkedAudioExtension,
         "You must specify a value for \"Import Audio Files with file extensions\" or untick the option."},
        {type == 2 && empty(txtStoryPath), txtStoryPath, "You must specify the directory that contains the story files"},
        {type == 3 && (empty(txtEmailServer) || empty(txtEmailUsername)),
         empty(txtEmailServer) ? txtEmailServer : txtEmailUsername,
         "You must specify the Email Server and the Username to login with"},
        {type == 3 && TextFunctions::LeadingNumber(txtEmailCheckInterval->text()) <= 0, txtEmailCheckInterval,
         "You must specify how often to check for new e-mails"},
        {type == 4 && (empty(txtSerialStoryPrefix) || empty(txtSerialStorySuffix)),
         empty(txtSerialStoryPrefix) ? txtSerialStoryPrefix : txtSerialStorySuffix,
         "You must specify the characters that indicate the start and end of stories in the serial stream"},
        {(audio == 2 || audio == 5) && empty(txtAudioScanPath), txtAudioScanPath,
         "You must specify the directory that contains the audio files"},
        {comboTextFormat->currentIndex() < 0, comboTextFormat, "You must select the format of the Captured Text"},
    };
    // The first failure ends the check, so the operator deals with one warning at a time.
    for (const Check &check : checks) {
        if (check.fails) {
            // The page is brought forward before the message, because the operator cannot switch
            // tabs while the prompt is open.
            showControl(check.control);
            refuseDetails(this, QString::fromLatin1(check.message));
            return false;
        }
    }
    return true;
}

bool frmSourceConfiguration::SaveDetails()
{
    // Guards the dereferences in storeDetails, as no configuration object exists until LoadDetails
    // has run with a file name.
    if (!m_sourceConfig) {
        // Never loaded: there is nothing to save into, and no priority to default to.
        refuseDetails(this, QStringLiteral("You must set the default priority stories will be have if there is no "
                                           "priority information"));
        return false;
    }
    // Both checks come before storeDetails, so a refused save leaves the configuration objects as
    // they were.
    if (!validateDetails())
        return false;
    // Held in an optional so that the wait cursor can be taken down before a prompt opens;
    // otherwise it is removed when the method returns.
    std::optional<ScopedCursor> hourglass(std::in_place, Qt::WaitCursor);
    // Tested for every source type, not just serial ones, because storeDetails writes the port
    // settings whatever the type is.
    if (!uComm3::IsValidSettings(txtComPortSettings->text())) {
        hourglass.reset();
        platform::Prompter().show(
            QStringLiteral("Invalid Serial Settings specified. The correct format is:\nBBBB,P,D,S --> Where BBBB is "
            "the baud rate, P is the parity, D is the number of data bits, and S is the number of "
            "stop bits. e.g. 9600,N,8,1"),
            platform::PromptButtons::Ok, platform::PromptIcon::Information, {}, this);
        return false;
    }
    storeDetails();
    // By now the objects in memory carry the edits, whether or not the file can be written. After
    // a failure the operator can try again from the same open dialog.
    if (!m_sourceConfig->SaveToIni(m_configFilename)) {
        // The edits stay marked, so that leaving still asks, and the operator learns that nothing was kept.
        hourglass.reset();
        refuseDetails(this, QStringLiteral("There was a problem saving the Source Configuration to the file '")
                                + m_configFilename + QStringLiteral("'"));
        return false;
    }
    BeenEdited(false);
    return true;
}

// Relies on validateDetails having passed, since a combo without a selection would yield 0 from
// its empty data. Settings of source types that are not selected keep the values they were loaded
// with, so switching type does not wipe them.
void frmSourceConfiguration::storeDetails()
{
    cSourceConfig &config = *m_sourceConfig;
    cSourceText &text = config.TextConfiguration();
    cSourceAudio &audio = config.AudioConfiguration();
    const int type = textType();

    config.Name = txtSourceName->text().trimmed();
    config.AutoAssignAudioToStories = listOptions->Value(QStringLiteral("AutoAssignAudioToStories"));
    audio.CreateRemotePreview = listOptions->Value(QStringLiteral("CreateRemotePreview"));
    config.DefaultStoryCategory = comboDefaultCategory->SelectedValue();
    config.DefaultStoryPriority = comboDefaultPriority->currentData().toInt();
    config.DefaultAudioCategory = comboDefaultAudioCat->SelectedValue();
    text.SourceType = type;
    // Starts at 1 to pass over row 0; the row number is the priority's position, as in
    // loadPriorities.
    for (int row = 1; row < gridPriorities->rowCount(); ++row)
        text.SetPriorityCode(qint16(row), cellText(gridPriorities, row, 1).trimmed());
    text.PriorityFieldSearchOrder = comboTextCheckStoryTitleForPriority->currentIndex();
    // Stored for every type first; the mailbox case below then replaces it with the interval from
    // its own page.
    storeNumber(text.StoryCheckInterval, txtScanInterval->text());
    if (chkNormaliseImportedAudio->isChecked())
        storeNumber(text.StoryLinkedAudioNormalisePerc, txtNormaliseImportedAudio->text());
    else
        text.StoryLinkedAudioNormalisePerc = 0;
    // Unticking the option drops the extensions, since an empty list is how the option is recorded
    // as off.
    const auto linkedList = [](const QCheckBox *check, const QLineEdit *box) {
        return check->isChecked() ? box->text().trimmed() : QString();
    };
    // Just the selected type's page is read. Several settings have boxes on more than one page,
    // and reading them all would let an untouched box overwrite the one the operator edited.
    switch (type) {
    case 1:
        text.StoryIndexFilename = txtStoryIndexFileName->text().trimmed();
        text.StoryIndexLatestAtTop = comboScanIndexStoryOrder->currentIndex() == 0;
        // Markers are taken untrimmed, since a blank at either end can be part of what is searched
        // for. The same holds for the file name, title and author markers below.
        text.StoryIndexStoryFilename.SetRawPrefix(txtStoryIndexFileNameSearchPrefix->text());
        text.StoryIndexStoryFilename.SetRawSuffix(txtStoryIndexFileNameSearchSuffix->text());
        text.ModStoryFileFilename.SetRawPrefix(txtmodStoryIndexStoryFileNamePrefix->text());
        text.ModStoryFileFilename.SetRawSuffix(txtmodStoryIndexStoryFileNameSuffix->text());
        text.StoryLinkedAudioExtensions = linkedList(chkIndexFileLinkedAudio, txtIndexFileLinkedAudioExtension);
        break;
    case 2:
        text.StoryPath = txtStoryPath->text();
        text.ScanPathIncludeFolders = StoryIncludeFolders;
        text.ScanPathExcludeFolders = StoryExcludeFolders;
        text.FTPUsername = txtFTPUsername->text();
        text.FTPPassword = typedFtpPassword(txtFTPUsername, txtFTPPassword);
        text.FTPPassiveMode = chkFTPPassiveMode->isChecked();
        text.DeleteAfterImport = chkScanPathDeleteAfterImport->isChecked();
        text.StoryLinkedAudioExtensions = linkedList(chkScanPathLinkedAudio, txtScanPathLinkedAudioExtension);
        text.ModStoryFileFilename.SetRawPrefix(txtStoryPathScanFileNamePrefix->text());
        text.ModStoryFileFilename.SetRawSuffix(txtStoryPathScanFileNameSuffix->text());
        break;
    case 3:
        text.EMailServer = txtEmailServer->text().trimmed();
        text.EMailUsername = txtEmailUsername->text().trimmed();
        text.EMailPassword = txtEmailPassword->text().trimmed();
        text.StoryLinkedAudioExtensions = linkedList(chkEmailAttachedAudio, txtEmailAttachedAudio);
        storeNumber(text.StoryCheckInterval, txtEmailCheckInterval->text());
        break;
    // Type 4 needs no case of its own, because the port settings and story markers are stored
    // below for every type.
    default:
        break;
    }
    text.TextFormat = comboTextFormat->currentData().toInt();
    // Runs over the same rows as LoadDetails, so each rule is read from the row in which it was
    // shown.
    for (int row = 1; row <= 21; ++row)
        ReadTextFieldFromGrid(row, textCaptureRule(text, row));
    text.ComPortSettings = txtComPortSettings->text().trimmed();
    text.ComPortHandShake = qint16(ComboHandshake->currentIndex());
    storeNumber(text.MinimumStorySize, txtDiscardChars->text());
    text.DefaultCut = txtDefaultCut->text();
    text.modStoryTitle.SetRawPrefix(txtTextStoryTitlePrefix->text());
    text.modAuthor.SetRawPrefix(txtAuthorPrefix->text());
    // Trimmed, unlike the other markers, to match the raw form in which LoadDetails shows these
    // two.
    text.story.SetRawPrefix(txtSerialStoryPrefix->text().trimmed());
    text.story.SetRawSuffix(txtSerialStorySuffix->text().trimmed());
    text.ForceNormalFont = chkForceNormalFont->isChecked();
    audio.SourceType = audioType();
    // Audio types 2 and 5 are the ones that use a directory. For the others the loaded path,
    // login, filters and interval stay in the configuration, ready if the type is switched back.
    if (audio.SourceType == 2 || audio.SourceType == 5) {
        audio.AudioPath = txtAudioScanPath->text();
        audio.ScanPathIncludeFolders = AudioIncludeFolders;
        audio.ScanPathExcludeFolders = AudioExcludeFolders;
        audio.FTPUsername = txtAudioFTPUsername->text();
        audio.FTPPassword = typedFtpPassword(txtAudioFTPUsername, txtAudioFTPPassword);
        audio.FTPPassiveMode = chkAudioFTPPassiveMode->isChecked();
        audio.ModAudioFileFilename.SetRawPrefix(txtAudioFilenamePrefix->text());
        audio.ModAudioFileFilename.SetRawSuffix(txtAudioFilenameSuffix->text());
        storeNumber(audio.AudioCheckInterval, txtAudioScanInterval->text());
    }
    audio.ModCartTitle.SetRawPrefix(txtAudioCartTitlePrefix->text());
    // The chosen audio format reaches the configuration here, so leaving the dialog without a save
    // keeps the former one.
    audio.AudioFormatClass().SetFormatText(m_workingAudioFormat.FormatText());
}
