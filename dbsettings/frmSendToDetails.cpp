/*
 * Builds and runs the modal editor for one cSendTo. DisplaySendTo copies the location into the
 * widgets, runs the dialog and, unless m_cancelled is set, copies the widgets back. The item type
 * decides which file types are offered, and the file type decides which group box and format
 * controls can be used; both feed the example file name. m_audioFormat holds the chosen format
 * between these steps and reaches the location only after OK. The OK, Cancel, Escape and close box
 * paths all end by hiding the dialog, which ends exec(), so m_cancelled and not the dialog's
 * result tells them apart.
 */
#include "dbsettings/frmSendToDetails.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "audio/AudioFormatClass.h"
#include "audio/MultimediaAPI.h"
#include "audio/frmAudioFormat.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/DialogButtons.h"
#include "common/FileFunctions.h"
#include "common/FormFunctions.h"
#include "newsmodel/cSendTo.h"
#include "platform/prompt/iPrompter.h"
#include "platform/registry/Registry.h"

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// One entry of a combo box: the text shown and the enum value kept as its item data, which
// selectedData reads back.
struct SendToChoice
{
    const char *caption;
    int value;
};
// The first entry of a table is what gets selected when its combo is filled, so the order sets the
// defaults: Audio Item, then Audio File.
constexpr SendToChoice sendToItemTypes[] = {{"Audio Item", nitAudio}, {"News Story", nitStory}};
constexpr SendToChoice sendToAudioFileTypes[] = {{"Audio File", sftAudioFile}, {"Transport File", sftAudioTransportFile}};
constexpr SendToChoice sendToStoryFileTypes[] = {{"Custom CMS", sftCustomCMS}};

// The format a location starts with until one is chosen: MP3, stereo, 256 kbit/s.
constexpr qint32 kDefaultFormatType = 4;
constexpr qint16 kDefaultChannels = 2;
constexpr qint32 kDefaultBitRate = 256;
// The folder browser's options: the new dialog style with its edit box.
constexpr int kBrowseOptions = 80;

// The indent argument nests the log. DisplaySendTo indents once on entry, so each of its returns
// has to log with qnOutdent or later lines stay shifted.
void sendToDetailsLog(const QString &text, int indent = qnNone)
{
    WriteDebugLog(text, dbmMax, indent);
}

} // namespace

frmSendToDetails::frmSendToDetails(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Send To Location Details:"));
    setModal(true);

    tbsDetails = new QTabWidget(this);
    auto *page = new QWidget;
    tbsDetails->addTab(page, QStringLiteral("Details:"));

    lblNameDesc = new QLabel(QStringLiteral("Name:"), page);
    txtDescription = new QLineEdit(page);
    lblTypeDesc = new QLabel(QStringLiteral("Item Type:"), page);
    comboItemType = new QComboBox(page);
    lblFileTypeDesc = new QLabel(QStringLiteral("File Type:"), page);
    comboFileType = new QComboBox(page);
    lblAudioFormatDesc = new QLabel(QStringLiteral("Audio Format:"), page);
    lblAudioFormat = new QLabel(page);
    lblAudioFormat->setFrameShape(QFrame::StyledPanel);
    cmdSelectAudioFormat = new QPushButton(QStringLiteral("Choose"), page);
    // Buttons in a QDialog are auto-default unless told otherwise; without this, Enter in a text
    // box could press Choose instead of OK. The same goes for the other small buttons below.
    cmdSelectAudioFormat->setAutoDefault(false);

    fraFilename = new QGroupBox(page);
    lblFilePathDesc = new QLabel(QStringLiteral("Path:"), fraFilename);
    txtFilePath = new QLineEdit(fraFilename);
    cmdBrowseFilePath = new QPushButton(QStringLiteral("..."), fraFilename);
    cmdBrowseFilePath->setAutoDefault(false);
    cmdBrowseFilePath->setFixedWidth(32);
    lblFileNameDesc = new QLabel(QStringLiteral("File Name:"), fraFilename);
    lblFilenamePrefixDesc = new QLabel(QStringLiteral("Prefix:"), fraFilename);
    txtFilenamePrefix = new QLineEdit(fraFilename);
    lblMusicFilenameFormat = new QLabel(QStringLiteral("Filename Format:"), fraFilename);
    comboFilenameFormat = new QComboBox(fraFilename);
    // The combo must be made editable before its lineEdit() is used further down, because a combo
    // that is not editable has none.
    comboFilenameFormat->setEditable(true);
    // Text typed by the user stays in the edit box and is not added to the list when Enter is
    // pressed.
    comboFilenameFormat->setInsertPolicy(QComboBox::NoInsert);
    lblFileNameSuffixDesc = new QLabel(QStringLiteral("Suffix:"), fraFilename);
    txtFilenameSuffix = new QLineEdit(fraFilename);
    lblSampleFilenameDesc = new QLabel(QStringLiteral("Example:"), fraFilename);
    txtSampleFilename = new QLineEdit(fraFilename);
    txtSampleFilename->setReadOnly(true);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(txtFilePath, 1);
    pathRow->addWidget(cmdBrowseFilePath);
    auto *names = new QGridLayout(fraFilename);
    names->addWidget(lblFilePathDesc, 0, 0);
    names->addLayout(pathRow, 0, 1, 1, 2);
    names->addWidget(lblFileNameDesc, 1, 0);
    names->addWidget(lblFilenamePrefixDesc, 2, 0, Qt::AlignRight);
    names->addWidget(txtFilenamePrefix, 2, 1, 1, 2);
    names->addWidget(lblMusicFilenameFormat, 3, 0, Qt::AlignRight);
    names->addWidget(comboFilenameFormat, 3, 1, 1, 2);
    names->addWidget(lblFileNameSuffixDesc, 4, 0, Qt::AlignRight);
    names->addWidget(txtFilenameSuffix, 4, 1, 1, 2);
    names->addWidget(lblSampleFilenameDesc, 5, 0);
    names->addWidget(txtSampleFilename, 5, 1, 1, 2);

    fraCustomCMS = new QGroupBox(page);
    lblCustomCMSCaption = new QLabel(QStringLiteral("Settings are set via the CMSPublish.ini file"), fraCustomCMS);
    cmdOpenCMSPublishIniFile = new QPushButton(QStringLiteral("Open the CMSPublish.ini file for editing"), fraCustomCMS);
    cmdOpenCMSPublishIniFile->setAutoDefault(false);
    cmdOpenCMSPublishIniFile->setMinimumWidth(cmdOpenCMSPublishIniFile->sizeHint().width() + 16);
    auto *cms = new QVBoxLayout(fraCustomCMS);
    cms->addWidget(lblCustomCMSCaption);
    cms->addWidget(cmdOpenCMSPublishIniFile, 0, Qt::AlignLeft);
    cms->addStretch();
    // The file name box and this one take turns, see comboFileType_Change. They have separate grid
    // rows, and the stretch on row 6 takes up the height that is left.
    fraCustomCMS->hide();

    auto *formatRow = new QHBoxLayout;
    formatRow->addWidget(lblAudioFormat, 1);
    formatRow->addWidget(cmdSelectAudioFormat);
    auto *grid = new QGridLayout(page);
    grid->addWidget(lblNameDesc, 0, 0);
    grid->addWidget(txtDescription, 0, 1);
    grid->addWidget(lblTypeDesc, 1, 0);
    grid->addWidget(comboItemType, 1, 1);
    grid->addWidget(lblFileTypeDesc, 2, 0);
    grid->addWidget(comboFileType, 2, 1);
    grid->addWidget(lblAudioFormatDesc, 3, 0);
    grid->addLayout(formatRow, 3, 1);
    grid->addWidget(fraFilename, 4, 0, 1, 2);
    grid->addWidget(fraCustomCMS, 5, 0, 1, 2);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);

    QHBoxLayout *buttons = okCancelRow(this, cmdOK, cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tbsDetails);
    layout->addLayout(buttons);

    // The combos are filled before the signals are connected, so the change handlers do not run on
    // a half-built dialog.
    for (const SendToChoice &type : sendToItemTypes)
        comboItemType->addItem(QString::fromLatin1(type.caption), type.value);
    for (const char *format : {"<CARTNUMBER>", "<TITLE>", "<REFERENCE>"})
        comboFilenameFormat->addItem(QString::fromLatin1(format));

    connect(cmdOK, &QPushButton::clicked, this, &frmSendToDetails::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSendToDetails::cmdCancel_Click);
    connect(cmdSelectAudioFormat, &QPushButton::clicked, this, &frmSendToDetails::cmdSelectAudioFormat_Click);
    connect(cmdBrowseFilePath, &QPushButton::clicked, this, &frmSendToDetails::cmdBrowseFilePath_Click);
    connect(cmdOpenCMSPublishIniFile, &QPushButton::clicked, this, &frmSendToDetails::cmdOpenCMSPublishIniFile_Click);
    connect(comboItemType, &QComboBox::currentIndexChanged, this, &frmSendToDetails::comboItemType_Change);
    connect(comboFileType, &QComboBox::currentIndexChanged, this, &frmSendToDetails::comboFileType_Change);
    for (QLineEdit *box : {txtFilePath, txtFilenamePrefix, txtFilenameSuffix})
        connect(box, &QLineEdit::textChanged, this, &frmSendToDetails::UpdateSampleFilename);
    connect(comboFilenameFormat, &QComboBox::editTextChanged, this, &frmSendToDetails::UpdateSampleFilename);
    connect(txtDescription, &QLineEdit::textChanged, this, [this] { cmdOK->setEnabled(true); });
    // These boxes are watched so that eventFilter can select their text on focus. The editable
    // combo passes its focus to its inner line edit, so that is the object to watch.
    for (QWidget *box : std::initializer_list<QWidget *>{txtDescription, txtFilePath, txtFilenamePrefix, txtFilenameSuffix,
                                                         comboFilenameFormat->lineEdit()})
        box->installEventFilter(this);

    comboItemType->setCurrentIndex(0);
    // Called by hand because index 0 is already current after filling, so setCurrentIndex emits no
    // signal. Without the call the file type combo would start empty.
    comboItemType_Change();
    resize(520, sizeHint().height());
}

// Defined here, where AudioFormatClass is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
frmSendToDetails::~frmSendToDetails() = default;

QString frmSendToDetails::EditorKey()
{
    return QStringLiteral("SOFTWARE\\Quensor");
}

QString frmSendToDetails::EditorValueName()
{
    return QStringLiteral("TextEditor");
}

// Fills the widgets, waits for the user and writes back only after OK. The pointer must stay valid
// for the whole modal run, as it is used again when exec() returns.
bool frmSendToDetails::DisplaySendTo(cSendTo *sendTo, QWidget *ParentForm, bool DestinationMode, const QString &basePath)
{
    Q_UNUSED(DestinationMode);
    sendToDetailsLog(QStringLiteral("Start frmSendToDetails:DisplaySendTo"), qnIndent);
    if (!sendTo) {
        sendToDetailsLog(QStringLiteral("Exit frmSendToDetails:DisplaySendTo - No SendTo"), qnOutdent);
        return false;
    }
    // The window flags are passed on because setParent with a parent alone would turn the dialog
    // into a plain child widget inside that window.
    if (ParentForm && parentWidget() != ParentForm)
        setParent(ParentForm, windowFlags());
    m_basePath = basePath;

    txtDescription->setText(sendTo->Description());
    // The item type has to be set before the file type: its change handler refills comboFileType
    // and selects the first entry. For a story, index 1 is chosen here, the list becomes Custom
    // CMS, and only then can the next line find the stored file type.
    comboItemType->setCurrentIndex(FormFunctions::FindItemData(comboItemType, int(sendTo->ItemType())));
    comboFileType->setCurrentIndex(FormFunctions::FindItemData(comboFileType, int(sendTo->FileType())));

    // A fresh format object for each call keeps the last location's format from showing up in this
    // one. The stored text is used only for an audio item with an audio file; other locations
    // start from the defaults, ready in case the user switches to Audio File.
    m_audioFormat = std::make_unique<AudioFormatClass>();
    if (!sendTo->FormatString().isEmpty() && sendTo->ItemType() == nitAudio && sendTo->FileType() == sftAudioFile) {
        m_audioFormat->SetFormatText(sendTo->FormatString());
    } else {
        m_audioFormat->SetFormatType(kDefaultFormatType);
        m_audioFormat->SetChannels(kDefaultChannels);
        m_audioFormat->SetBitRate(kDefaultBitRate);
    }
    lblAudioFormat->setText(QStringLiteral(" ") + m_audioFormat->FormatDescription());

    txtFilePath->setText(sendTo->Filepath());
    txtFilenamePrefix->setText(sendTo->FilenamePrefix());
    comboFilenameFormat->setEditText(sendTo->FilenameFormat());
    txtFilenameSuffix->setText(sendTo->FilenameSuffix());
    // Needed even after the setText calls: they emit nothing when the text is unchanged, and
    // replacing m_audioFormat sends no signal at all, though it can change the extension.
    UpdateSampleFilename();

    // Reset before each run, since the flag would otherwise keep the value of an earlier Cancel.
    // The result of exec() is ignored because the buttons hide the dialog instead of accepting or
    // rejecting it.
    m_cancelled = false;
    exec();
    if (m_cancelled) {
        sendToDetailsLog(QStringLiteral("Exit frmSendToDetails:DisplaySendTo - Cancelled"), qnOutdent);
        return false;
    }

    const std::optional<int> itemType = selectedData(comboItemType);
    const int fileType = selectedData(comboFileType).value_or(sftAudioFile);
    sendTo->SetDescription(txtDescription->text());
    // cmdOK_Click does not finish without an item type, so nitUnknown is only a fallback.
    sendTo->SetItemType(enNewsItemType(itemType.value_or(nitUnknown)));
    sendTo->SetFileType(enSendToFileType(fileType));
    // The format is stored for audio files alone. Saving the location as a Transport File empties
    // the string, so its next edit starts again from the default format.
    sendTo->SetFormatString(itemType == nitAudio && fileType == sftAudioFile ? m_audioFormat->FormatText() : QString());
    sendTo->SetFilepath(txtFilePath->text());
    sendTo->SetFilenamePrefix(txtFilenamePrefix->text());
    sendTo->SetFilenameFormat(comboFilenameFormat->currentText());
    sendTo->SetFilenameSuffix(txtFilenameSuffix->text());
    sendToDetailsLog(QStringLiteral("Finish frmSendToDetails:DisplaySendTo"), qnOutdent);
    return true;
}

// Tells "nothing selected" apart from an entry whose value is 0, which toInt() on empty data would
// also give.
std::optional<int> frmSendToDetails::selectedData(const QComboBox *combo)
{
    if (combo->currentIndex() < 0)
        return std::nullopt;
    return combo->currentData().toInt();
}

// Refills the file types to suit the item type. It returns early when the list already fits, so
// the file type the user picked is not reset to the first entry, and also when no item type is
// selected, which leaves the old list in place.
void frmSendToDetails::comboItemType_Change()
{
    const std::optional<int> itemType = selectedData(comboItemType);
    if (!itemType || itemType == m_fileTypesFor)
        return;
    m_fileTypesFor = itemType;
    // Clearing, adding and selecting would each fire comboFileType_Change on a half-filled list.
    // The signals are held back, and the handler is called once below when the list is complete.
    const QSignalBlocker quiet(comboFileType);
    comboFileType->clear();
    if (*itemType == nitAudio) {
        for (const SendToChoice &type : sendToAudioFileTypes)
            comboFileType->addItem(QString::fromLatin1(type.caption), type.value);
    } else if (*itemType == nitStory) {
        for (const SendToChoice &type : sendToStoryFileTypes)
            comboFileType->addItem(QString::fromLatin1(type.caption), type.value);
    }
    comboFileType->setCurrentIndex(comboFileType->count() > 0 ? 0 : -1);
    SetComboEnabled(comboFileType, comboFileType->count() > 0);
    comboFileType_Change();
    UpdateSampleFilename();
}

// Switches the dialog to suit the file type. Transport File matches neither branch and keeps the
// visible box; that is the file name box, because a switch to Audio Item first selects Audio File
// and shows it. The format controls are enabled for Audio File only.
void frmSendToDetails::comboFileType_Change()
{
    const std::optional<int> fileType = selectedData(comboFileType);
    if (fileType == sftAudioFile) {
        fraFilename->show();
        fraCustomCMS->hide();
    } else if (fileType == sftCustomCMS) {
        fraFilename->hide();
        fraCustomCMS->show();
    }
    lblAudioFormat->setEnabled(fileType == sftAudioFile);
    cmdSelectAudioFormat->setEnabled(fileType == sftAudioFile);
    UpdateSampleFilename();
}

// Joins folder, prefix, format and suffix into the example, with placeholders left as they are.
// Folder D:/Out, prefix N_, format <CARTNUMBER> and suffix _a give D:/Out/N_<CARTNUMBER>_a,
// followed by .zip for a Transport File. An Audio File gets the extension of the chosen format, or
// .wav while the constructor is still running and no format exists; a story gets none.
void frmSendToDetails::UpdateSampleFilename()
{
    QString sample = QStringLiteral(" ") + txtFilePath->text().trimmed() + QLatin1Char('/') + txtFilenamePrefix->text();
    if (!comboFilenameFormat->currentText().isEmpty())
        sample += comboFilenameFormat->currentText();
    sample += txtFilenameSuffix->text();
    const std::optional<int> itemType = selectedData(comboItemType);
    const std::optional<int> fileType = selectedData(comboFileType);
    if (itemType == nitAudio && fileType) {
        if (*fileType == sftAudioTransportFile)
            sample += QStringLiteral(".zip");
        else if (*fileType == sftAudioFile)
            sample += m_audioFormat ? QLatin1Char('.') + GetAudioFileExtension(m_audioFormat->FormatType())
                                    : QStringLiteral(".wav");
    }
    txtSampleFilename->setText(sample);
    // Puts the cursor at the end so that a long path scrolls to show the file name and not the
    // start of the folder.
    txtSampleFilename->setCursorPosition(int(sample.size()));
}

// The chooser works on m_audioFormat itself. A later Cancel of this dialog still leaves the
// location as it was, since the format is copied out only after OK.
void frmSendToDetails::cmdSelectAudioFormat_Click()
{
    if (!m_audioFormat || !ChooseAudioFormat(this, *m_audioFormat))
        return;
    lblAudioFormat->setText(QStringLiteral(" ") + m_audioFormat->FormatDescription());
    // The example follows the format's extension at once.
    UpdateSampleFilename();
}

void frmSendToDetails::cmdBrowseFilePath_Click()
{
    const QString folder =
        BrowseForFolder(this, QStringLiteral("Select the folder to Send files to:"), txtFilePath->text(), kBrowseOptions);
    // An empty result leaves the typed path alone; a new one refreshes the example through
    // textChanged.
    if (!folder.isEmpty())
        txtFilePath->setText(folder.trimmed());
}

void frmSendToDetails::cmdOpenCMSPublishIniFile_Click()
{
    // cleanPath removes a doubled slash: a base of C:/News/ gives C:/News/CMSPublish.ini.
    const QString file = QDir::cleanPath(m_basePath + QStringLiteral("/CMSPublish.ini"));
    const QString editor = platform::Registry::readText(platform::Hive::Machine, EditorKey(), EditorValueName());
    sendToDetailsLog(QStringLiteral("Opening ") + file);
    // The file goes to the program as one argument: no shell ever reads it.
    if (!editor.isEmpty())
        QProcess::startDetached(editor, {file}, m_basePath);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// Checks the entries in order and returns at the first failure, leaving the dialog open. Custom
// CMS needs only a name and an item type, because the folder and file name boxes are hidden for
// it.
void frmSendToDetails::cmdOK_Click()
{
    const auto refuse = [this](const QString &message, QLineEdit *focus) {
        // Focus is moved before the message appears, so the user is in the right box once it
        // closes.
        focus->setFocus();
        platform::Prompter().show(message, PromptButtons::Ok, PromptIcon::Exclamation, QString(), this);
    };
    if (txtDescription->text().trimmed().isEmpty()) {
        refuse(QStringLiteral("You must enter a name for this Send-To Location!"), txtDescription);
        return;
    }
    if (!selectedData(comboItemType))
        return;
    if (selectedData(comboFileType).value_or(sftAudioFile) != sftCustomCMS) {
        const QString folder = txtFilePath->text().trimmed();
        if (folder.isEmpty()) {
            refuse(QStringLiteral("You must enter a folder for this Send-To Location!"), txtFilePath);
            return;
        }
        if (!FileFunctions::FolderExists(folder)) {
            const PromptAnswer answer = platform::Prompter().show(
                QStringLiteral("Do you want the folder '") + folder + QStringLiteral("' creating for you?"),
                PromptButtons::YesNo, PromptIcon::Question, QString(), this);
            // Answering No and failing to create the folder end the same way: back to the path box
            // with no further message. A folder that was created stays, even if the next check
            // fails or the user then cancels.
            if (answer != PromptAnswer::Yes || !FileFunctions::CreateFolder(folder)) {
                txtFilePath->setFocus();
                return;
            }
        }
        // One of the three parts is enough: a prefix of News with the other two blank passes,
        // while three boxes holding only spaces are refused.
        if (txtFilenamePrefix->text().trimmed().isEmpty() && comboFilenameFormat->currentText().trimmed().isEmpty()
            && txtFilenameSuffix->text().trimmed().isEmpty()) {
            refuse(QStringLiteral("You must enter a Prefix, Format or Suffix for the filename!"), txtFilePath);
            return;
        }
    }
    m_cancelled = false;
    // Hiding a dialog that runs in exec() ends its event loop, and DisplaySendTo carries on from
    // there.
    hide();
}

void frmSendToDetails::cmdCancel_Click()
{
    m_cancelled = true;
    hide();
}

// Escape arrives here. Without this override the dialog would close with m_cancelled still false,
// and DisplaySendTo would write the edits as if OK had been pressed.
void frmSendToDetails::reject()
{
    cmdCancel_Click();
}

void frmSendToDetails::closeEvent(QCloseEvent *event)
{
    // The close box cancels, as the Cancel button does.
    event->ignore();
    // The event is ignored so that Qt does not close the window itself; the Cancel path hides it
    // and sets the flag.
    cmdCancel_Click();
}

// Selects the whole text when a watched box gets the focus, so typing replaces it. The event is
// passed on to the base class and not swallowed, as the box still has to handle its own focus
// change.
bool frmSendToDetails::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        FormFunctions::SelectAllOnFocus(qobject_cast<QWidget *>(watched));
    return QDialog::eventFilter(watched, event);
}
