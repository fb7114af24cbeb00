/*
 * Edits the settings of one capture source, kept in a slot file that names a configuration file,
 * two ports, a sound card and a cart range. LoadSettings must come first: it remembers the slot
 * file, fills the controls and clears the edited state, and SaveSettings refuses to work without
 * it. The configuration file is a separate file, whose name and type refreshSummary reads to label
 * the dialog and enable the port boxes. Ports pass through one chain, from box text to stored
 * value to meaning, so that the hint under a box and the check on saving agree. Leaving by Cancel,
 * Escape or the close box goes through askToLeave, which settles m_cancelled.
 */
#include "capture/dialogs/frmSourceSettings.h"

#include "capture/dialogs/AudioInputDevices.h"
#include "capture/dialogs/frmSourceConfiguration.h"
#include "capture/config/cSourceConfig.h"
#include "capture/sources/wire/uComm3.h"
#include "capture/frame/AudioManipulation_FN.h"
#include "capture/frame/cSettings.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/FormFunctions.h"
#include "common/ScopedCursor.h"
#include "common/TextFunctions.h"
#include "newsdb/cNewsDB.h"
#include "platform/category/CategoryItem.h"
#include "platform/ini/IniFile.h"
#include "platform/prompt/iPrompter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include <memory>

using platform::IniFile;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

const QString kConfigurationFile = QStringLiteral("ConfigurationFile");
const QString kSerial = QStringLiteral("Serial");
const QString kAudio = QStringLiteral("Audio");

// A stored cart key of -1 (or none) stands for its default.
struct CartKey
{
    // The key's name in the slot file's Audio section.
    const char *key;
    // Shown when the key is missing or holds -1.
    int defaultValue;
};
// The order has to match the cartBoxes arrays in LoadSettings and SaveSettings, which pair box and
// key by position.
constexpr CartKey kCartKeys[] = {{"CaptureCartStart", 9001}, {"CaptureCartEnd", 9099}, {"CaptureCartClearCount", 10}};

// An entry's position is its port number: entry 3 is "<Com 3>". showPort selects by that position
// and PortValue reads the digit before the closing bracket, so neither the order nor the form of
// these texts can change alone.
const char *const kPortEntries[] = {"<Not Used>", "<Com 1>", "<Com 2>", "<Com 3>", "<Com 4>"};
constexpr int kPortEntryCount = int(std::size(kPortEntries));

const QString kPortHint = QStringLiteral("A port is a serial device path (such as /dev/ttyUSB0), COMn, or host:port for a network feed");

// Holds one lister for the whole program, created on first use. It is empty until
// SetSerialPortLister fills it, and fillSerialPorts then asks the machine itself.
frmSourceSettings::SerialPortLister &serialPortLister()
{
    static frmSourceSettings::SerialPortLister lister;
    return lister;
}

// Makes an editable port box with the fixed entries, which carry no item data. The machine's
// devices are added behind them by fillSerialPorts and do carry data.
QComboBox *newPortBox(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    // Wide enough for a host name and port or a listed device with its description.
    combo->setMinimumContentsLength(34);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Without NoInsert, Enter would add the typed text to the list, and an index from
    // kPortEntryCount up would no longer be sure to mean a device.
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (const char *entry : kPortEntries)
        combo->addItem(QString::fromLatin1(entry));
    return combo;
}

QPushButton *plainButton(const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    // Push buttons in a dialog are auto-default unless told otherwise, and one that had the focus
    // would take Enter away from OK.
    button->setAutoDefault(false);
    return button;
}

double numericValue(const QString &text)
{
    return TextFunctions::LeadingNumber(text);
}

} // namespace

// Builds the window only; no setting is read until LoadSettings. Both database and devices may be
// null: without devices the system's own list is used, and without a database a new configuration
// is preset without categories and priorities.
frmSourceSettings::frmSourceSettings(cNewsDB *database, QWidget *parent, const AudioInputDevices *devices)
    : QDialog(parent), m_database(database), m_devices(devices)
{
    setWindowTitle(QStringLiteral("Source Settings"));
    buildWindow();
}

frmSourceSettings::~frmSourceSettings() = default;

void frmSourceSettings::buildWindow()
{
    lblVeskoName = new QLabel(this);
    lblVeskoName->setObjectName(QStringLiteral("lblVeskoName"));
    txtNewsConfigFile = new QLineEdit(this);
    cmdSelectConfigFile = plainButton(QStringLiteral("Select"), this);
    cmdDetails = plainButton(QStringLiteral("Advanced Source Configuration"), this);
    // There is nothing to configure until refreshSummary finds that the named file exists.
    cmdDetails->setEnabled(false);

    frmWireFeedEnabled = new QGroupBox(QStringLiteral("Details:"), this);
    lblComPort = new QLabel(QStringLiteral("Incoming Port:"), frmWireFeedEnabled);
    comboPortAddress = newPortBox(frmWireFeedEnabled);
    lblBounceComPort = new QLabel(QStringLiteral("Bounce data to Port:"), frmWireFeedEnabled);
    comboBouncePortAddress = newPortBox(frmWireFeedEnabled);
    lblPortMeaning = new QLabel(frmWireFeedEnabled);
    lblBouncePortMeaning = new QLabel(frmWireFeedEnabled);
    lblPortNote = new QLabel(kPortHint, frmWireFeedEnabled);
    lblPortNote->setWordWrap(true);
    // Both port boxes must exist with their fixed entries by now, so that the devices start at
    // index kPortEntryCount in each.
    fillSerialPorts();
    lblSoundCard = new QLabel(QStringLiteral("Soundcard to record from:"), frmWireFeedEnabled);
    comboSoundCards = new QComboBox(frmWireFeedEnabled);
    auto *details = new QGridLayout(frmWireFeedEnabled);
    // What a port means stands under its box, which leaves it the width of the box and beyond.
    for (QLabel *meaning : {lblPortMeaning, lblBouncePortMeaning})
        meaning->setWordWrap(true);
    details->addWidget(lblComPort, 0, 0);
    details->addWidget(comboPortAddress, 0, 1);
    details->addWidget(lblPortMeaning, 1, 1, 1, 2);
    details->addWidget(lblBounceComPort, 2, 0);
    details->addWidget(comboBouncePortAddress, 2, 1);
    details->addWidget(lblBouncePortMeaning, 3, 1, 1, 2);
    details->addWidget(lblPortNote, 4, 1, 1, 2);
    details->addWidget(lblSoundCard, 5, 0);
    details->addWidget(comboSoundCards, 5, 1, 1, 2);
    details->setColumnStretch(1, 1);
    details->setColumnStretch(2, 1);

    fraAudioCaptureRange = new QGroupBox(QStringLiteral("Audio Cart Range:"), this);
    txtCaptureCartStart = new QLineEdit(fraAudioCaptureRange);
    cmdAutoCaptStart = plainButton(QStringLiteral("Browse"), fraAudioCaptureRange);
    txtCaptureCartEnd = new QLineEdit(fraAudioCaptureRange);
    cmdAutoCaptEnd = plainButton(QStringLiteral("Browse"), fraAudioCaptureRange);
    txtClearCartCount = new QLineEdit(fraAudioCaptureRange);
    auto *range = new QGridLayout(fraAudioCaptureRange);
    range->addWidget(new QLabel(QStringLiteral("Start:"), fraAudioCaptureRange), 0, 0);
    range->addWidget(txtCaptureCartStart, 0, 1);
    range->addWidget(cmdAutoCaptStart, 0, 2);
    range->addWidget(new QLabel(QStringLiteral("End:"), fraAudioCaptureRange), 1, 0);
    range->addWidget(txtCaptureCartEnd, 1, 1);
    range->addWidget(cmdAutoCaptEnd, 1, 2);
    range->addWidget(new QLabel(QStringLiteral("No of carts to clear in advance:"), fraAudioCaptureRange), 2, 0);
    range->addWidget(txtClearCartCount, 2, 1);
    range->setColumnStretch(3, 1);

    cmdOK = plainButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    cmdOK->setEnabled(false);
    cmdCancel = plainButton(QStringLiteral("Cancel"), this);

    auto *name = new QHBoxLayout;
    name->addWidget(new QLabel(QStringLiteral("Name:"), this));
    name->addWidget(lblVeskoName, 1);
    auto *file = new QHBoxLayout;
    file->addWidget(new QLabel(QStringLiteral("Config File"), this));
    file->addWidget(txtNewsConfigFile, 1);
    file->addWidget(cmdSelectConfigFile);
    auto *detailsRow = new QHBoxLayout;
    detailsRow->addStretch();
    detailsRow->addWidget(cmdDetails);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(name);
    layout->addLayout(file);
    layout->addLayout(detailsRow);
    layout->addWidget(frmWireFeedEnabled);
    layout->addWidget(fraAudioCaptureRange);
    layout->addLayout(buttons);
    setMinimumWidth(560);

    for (QLineEdit *box : {txtCaptureCartStart, txtCaptureCartEnd, txtClearCartCount}) {
        FormFunctions::SetKeyFilter(box, 1);
        // This also fires when LoadSettings fills the boxes, which is one reason why it ends with
        // BeenEdited(false).
        connect(box, &QLineEdit::textChanged, this, [this] { BeenEdited(true); });
    }
    for (QWidget *box : {static_cast<QWidget *>(txtNewsConfigFile), static_cast<QWidget *>(txtCaptureCartStart),
                         static_cast<QWidget *>(txtCaptureCartEnd), static_cast<QWidget *>(txtClearCartCount)})
        box->installEventFilter(this);
    // The activated signal comes only from a pick by the user, so selecting an entry from code
    // does not count as an edit.
    for (QComboBox *combo : {comboPortAddress, comboBouncePortAddress, comboSoundCards})
        connect(combo, &QComboBox::activated, this, [this] { BeenEdited(true); });
    // A typed port address is an edit as much as a picked entry: without it OK could not save the address.
    for (QComboBox *combo : {comboPortAddress, comboBouncePortAddress})
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this] { BeenEdited(true); });
    connect(comboPortAddress, &QComboBox::currentTextChanged, this,
            [this] { showPortMeaning(comboPortAddress, lblPortMeaning); });
    connect(comboBouncePortAddress, &QComboBox::currentTextChanged, this,
            [this] { showPortMeaning(comboBouncePortAddress, lblBouncePortMeaning); });
    // The boxes were filled before the connections were made, so the first meaning has to be set
    // by hand.
    showPortMeaning(comboPortAddress, lblPortMeaning);
    showPortMeaning(comboBouncePortAddress, lblBouncePortMeaning);
    // The old name no longer fits once the file text changes. The real one is read by
    // refreshSummary when the box loses the focus or the chooser returns, not at each keystroke.
    connect(txtNewsConfigFile, &QLineEdit::textChanged, this, [this] {
        lblVeskoName->setText(QStringLiteral("<Waiting>"));
        cmdOK->setEnabled(true);
    });
    connect(cmdSelectConfigFile, &QPushButton::clicked, this, &frmSourceSettings::cmdSelectConfigFile_Click);
    connect(cmdDetails, &QPushButton::clicked, this, &frmSourceSettings::cmdDetails_Click);
    connect(cmdAutoCaptStart, &QPushButton::clicked, this, [this] { browseCart(txtCaptureCartStart); });
    connect(cmdAutoCaptEnd, &QPushButton::clicked, this, [this] { browseCart(txtCaptureCartEnd); });
    connect(cmdOK, &QPushButton::clicked, this, &frmSourceSettings::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSourceSettings::cmdCancel_Click);
}

// Returns false and changes nothing when no slot file is given. Missing keys are no failure: they
// show as defaults, so a slot that was never saved opens with usable values.
bool frmSourceSettings::LoadSettings(const QString &slotFile)
{
    if (slotFile.isEmpty())
        return false;
    m_slotFile = slotFile;
    FileFunctions::CreateFolder(FileFunctions::FolderPart(m_slotFile));
    txtNewsConfigFile->setText(IniFile::readText(m_slotFile, kConfigurationFile, QStringLiteral("Filename")));
    const QString capturePort = IniFile::readText(m_slotFile, kSerial, QStringLiteral("CapturePort"));
    const QString bouncePort = IniFile::readText(m_slotFile, kSerial, QStringLiteral("BouncePort"));
    refreshSummary();
    fillSoundCards(IniFile::readInt(m_slotFile, kAudio, QStringLiteral("SoundCard"), 0));
    QLineEdit *const cartBoxes[] = {txtCaptureCartStart, txtCaptureCartEnd, txtClearCartCount};
    for (int i = 0; i < 3; ++i) {
        const int value = IniFile::readInt(m_slotFile, kAudio, QString::fromLatin1(kCartKeys[i].key), -1);
        // A missing CaptureCartStart reads as -1 and shows 9001, while a stored 9200 shows as
        // 9200.
        cartBoxes[i]->setText(QString::number(value == -1 ? kCartKeys[i].defaultValue : value));
    }
    showPort(comboPortAddress, capturePort);
    showPort(comboBouncePortAddress, bouncePort);
    // Filling the controls above has marked the dialog edited, so this must stay behind the last
    // of them.
    BeenEdited(false);
    return true;
}

// Lists the inputs that take 16-bit PCM and selects the stored one. A stored card that is no
// longer listed leaves "Not Used" selected.
void frmSourceSettings::fillSoundCards(int soundCard)
{
    comboSoundCards->clear();
    comboSoundCards->addItem(QStringLiteral("Not Used"), 0);
    comboSoundCards->setCurrentIndex(0);
    SystemAudioInputDevices system;
    // The reference may point at system, which therefore has to live as long as the function.
    const AudioInputDevices &devices = m_devices ? *m_devices : system;
    const std::vector<AudioInputDevice> inputs = devices.Devices();
    for (size_t index = 0; index < inputs.size(); ++index) {
        // The item data is the device's place in the full list, counted from 1, and skipped
        // devices keep their number. With three devices of which the second is unsuitable, the
        // entries carry 1 and 3. The value 0 is left for "Not Used".
        if (inputs[index].TakesPcm16)
            comboSoundCards->addItem(inputs[index].ProductName.trimmed(), int(index) + 1);
    }
    if (soundCard > 0) {
        const int position = FormFunctions::FindItemData(comboSoundCards, soundCard);
        if (position > 0)
            comboSoundCards->setCurrentIndex(position);
    }
}

// A stored port of up to two characters that names an entry of the list selects it, and a device of the
// machine's list selects its entry; anything else is shown as it is stored. The COM entries end at
// "<Com 4>": a higher port number selected there would be saved as 4, so it stays the typed number it is.
void frmSourceSettings::showPort(QComboBox *combo, const QString &value)
{
    // "3" selects "<Com 3>", while "7" is beyond the list and is shown as typed. The length test
    // keeps a network address that begins with a small digit from being taken for a COM entry.
    const int number = int(numericValue(value));
    // Only a value starting with "/" is looked up. A device that is no longer plugged in gives -1,
    // so its path is shown as plain text and is not lost on the next save.
    const int device = value.startsWith(QLatin1Char('/')) ? combo->findData(value) : -1;
    if (value.length() <= 2 && number >= 0 && number < kPortEntryCount)
        combo->setCurrentIndex(number);
    else if (device >= kPortEntryCount)
        combo->setCurrentIndex(device);
    else
        combo->setEditText(value);
}

// The machine's serial ports follow the COM entries, each shown as its device path and description
// and standing for its device path.
void frmSourceSettings::fillSerialPorts()
{
    const SerialPortLister &lister = serialPortLister();
    for (const SerialPortEntry &port : lister ? lister() : MachineSerialPorts()) {
        const QString device = port.device;
        // An entry without a device path would stand for an empty port value, so it is left out.
        if (device.isEmpty())
            continue;
        const QString description = port.description.trimmed();
        const QString text = description.isEmpty() ? device : device + QStringLiteral("  (") + description + QLatin1Char(')');
        for (QComboBox *combo : {comboPortAddress, comboBouncePortAddress})
            combo->addItem(text, device);
    }
}

// Uses systemLocation, which gives the full path such as /dev/ttyUSB0; portName would give only
// the last part, and the tests for a leading "/" would fail.
QList<frmSourceSettings::SerialPortEntry> frmSourceSettings::MachineSerialPorts()
{
    QList<SerialPortEntry> ports;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        ports.append({port.systemLocation(), port.description()});
    return ports;
}

// Takes effect for dialogs built afterwards, since each one fills its port boxes once, while its
// window is built.
void frmSourceSettings::SetSerialPortLister(SerialPortLister lister)
{
    serialPortLister() = std::move(lister);
}

// Gives the value to store for what a port box shows. A device entry shows a path with a
// description but stands for the path alone, so it must not go through PortValue.
QString frmSourceSettings::portValueOf(const QComboBox *combo) const
{
    const int index = combo->currentIndex();
    // Typing into an editable box can leave the current index on the old entry. The entry's data
    // counts only while the text is still that entry's; after that the typed text wins.
    if (index >= kPortEntryCount && combo->itemText(index) == combo->currentText())
        return combo->itemData(index).toString();
    return PortValue(combo->currentText());
}

// There are three outcomes: an empty string for a port that is not used, a description for one
// that can be opened, and no value for text that is not a port. SaveSettings refuses only the
// last, so callers must not treat empty and missing alike.
std::optional<QString> frmSourceSettings::PortMeaning(const QString &portValue)
{
    const QString value = portValue.trimmed();
    if (value.isEmpty())
        return QString();
    // The port itself decides what an address is, so that what is shown is what opens.
    uComm3 port;
    port.SetAddress(value);
    if (port.IsNetworkAddress())
        return QStringLiteral("network feed from ") + value;
    const QString device = port.SerialDevice();
    if (device.isEmpty())
        return std::nullopt;
    if (value.startsWith(QLatin1Char('/')))
        return QStringLiteral("serial port ") + device;
    // Neither a network address nor a path, so the value is a port number: "2" gives "COM2 is"
    // followed by the device it stands for.
    return QStringLiteral("COM") + value + QStringLiteral(" is ") + device;
}

void frmSourceSettings::showPortMeaning(const QComboBox *combo, QLabel *label)
{
    const std::optional<QString> meaning = PortMeaning(portValueOf(combo));
    label->setText(meaning ? *meaning : QStringLiteral("not a port"));
    // A port not used means nothing: its empty line takes no room.
    label->setVisible(!label->text().isEmpty());
}

// Turns the text of a port box into the form stored in the slot file: an empty string for no port,
// a bare number for a COM port, and anything else unchanged. It does not judge whether the text is
// a port; PortMeaning does that.
QString frmSourceSettings::PortValue(const QString &boxText)
{
    const QString trimmed = boxText.trimmed();
    if (trimmed.isEmpty() || (trimmed.length() <= 2 && numericValue(trimmed) == 0))
        return {};
    if (boxText.startsWith(QLatin1Char('<'))) {
        // Takes the character before the closing bracket: "<Com 3>" gives 3. For "<Not Used>" it
        // is "d", which is no number, so the result is empty.
        const int number = int(numericValue(boxText.mid(boxText.length() - 2, 1)));
        return number >= 1 ? QString::number(number) : QString();
    }
    // Accepts one to three digits in any case, with or without a space: "com 12" becomes "12" and
    // "COM007" becomes "7", while "COM0" means no port. Four digits do not match, and the text is
    // returned as typed.
    static const QRegularExpression comPort(QStringLiteral("^COM\\s*(\\d{1,3})$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch com = comPort.match(trimmed);
    if (com.hasMatch()) {
        const int number = com.captured(1).toInt();
        return number >= 1 ? QString::number(number) : QString();
    }
    return boxText;
}

// Keeps m_edited and the OK button in step. m_edited decides in askToLeave whether the user is
// asked about saving.
void frmSourceSettings::BeenEdited(bool editType)
{
    m_edited = editType;
    cmdOK->setEnabled(editType);
}

// Reads the name and the text type out of the configuration file named in the box. It runs after
// loading, after the chooser or the details dialog, and when the file box loses the focus. If the
// file does not exist, Advanced is disabled and the port boxes keep their present state.
void frmSourceSettings::refreshSummary()
{
    ScopedCursor hourglass(Qt::WaitCursor);
    const QString file = txtNewsConfigFile->text();
    if (!FileFunctions::FileExists(file)) {
        cmdDetails->setEnabled(false);
        lblVeskoName->setText(QStringLiteral(" Unknown"));
        return;
    }
    cmdDetails->setEnabled(true);
    const QString path = file.trimmed();
    // A new file holds the key with no name yet: that is as unspecified as a missing key.
    QString name = IniFile::readText(path, QStringLiteral("General"), QStringLiteral("Name"), QString()).left(255);
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Unspecified");
    lblVeskoName->setText(QLatin1Char(' ') + name);
    // Only a serial or network text source has ports.
    const bool serial = IniFile::readInt(path, QStringLiteral("TextData"), QStringLiteral("Type"), 0) == 4;
    for (QWidget *label : {static_cast<QWidget *>(lblComPort), static_cast<QWidget *>(lblBounceComPort)})
        label->setEnabled(serial);
    for (QComboBox *combo : {comboPortAddress, comboBouncePortAddress})
        FormFunctions::EnableControl(combo, serial);
}

// The chooser takes an existing configuration file or the name of a new one, which is made at once, so
// that a new source needs nothing made outside the program.
void frmSourceSettings::cmdSelectConfigFile_Click()
{
    QString chosen = ChooseFileName(this, QStringLiteral("Select the Zephra News Capture Configuration file you want to use..."),
                                    chooserStart(), QStringLiteral("Source Configuration files (*.INI)|*.INI|All files (*.*)|*.*"));
    if (chosen.isEmpty())
        return;
    // The ending has to be added before the existence test, or "wire" would be looked for under a
    // name that is not the one created. "wire" becomes "wire.INI", and "wire.txt" stays.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".INI");
    // An existing file is taken as it is. If a new one cannot be made, the box keeps its former
    // file, and makeNewConfiguration has already told the user.
    if (!FileFunctions::FileExists(chosen) && !makeNewConfiguration(chosen))
        return;
    // Setting the text puts "<Waiting>" in the name label through textChanged, so the summary must
    // be read after it.
    txtNewsConfigFile->setText(chosen);
    refreshSummary();
}

// Where the chooser opens: the box's file, in its own folder. An empty box starts in the slot's own folder
// (the program's folder is seldom writable here), and so does a bare name or one whose folder is not
// there, with that name filled in: otherwise the chooser would open, and make the new file, in whatever
// folder the program happened to be started from.
QString frmSourceSettings::chooserStart() const
{
    const QString slotFolder =
        m_slotFile.isEmpty() ? QCoreApplication::applicationDirPath() : FileFunctions::FolderPart(m_slotFile);
    const QString boxText = txtNewsConfigFile->text();
    if (boxText.trimmed().isEmpty())
        return slotFolder;
    // A relative "feeds/wire.INI" keeps only its file name and opens as "wire.INI" in the slot's
    // folder. An absolute path whose folder exists is used whole.
    const QFileInfo typed(boxText);
    if (typed.isAbsolute() && typed.absoluteDir().exists())
        return boxText;
    return slotFolder + QLatin1Char('/') + typed.fileName();
}

// Creates the file in two steps: a first write gives the reader something to load, then the preset
// configuration is loaded from it and saved back in full. If either write fails, an error is shown
// and the result is false, so the caller does not adopt the name.
bool frmSourceSettings::makeNewConfiguration(const QString &file)
{
    ScopedCursor hourglass(Qt::WaitCursor);
    FileFunctions::CreateFolder(FileFunctions::FolderPart(file));
    // A file that holds only its version reads as every default of the reader; saved back, it holds them.
    bool made = IniFile::writeText(file, QStringLiteral("General"), QStringLiteral("Version"), QStringLiteral("4.0"));
    if (made) {
        cSourceConfig config;
        config.DefaultStoryCategory = 1;
        config.PresetNewSource(m_database ? m_database->StoryCategories().get() : nullptr,
                               m_database ? m_database->StoryPriorities().get() : nullptr);
        config.LoadFromINI(file);
        made = config.SaveToIni(file);
    }
    if (!made) {
        ShowErrorMessage(QStringLiteral("making the new Source Configuration file"),
                         QStringLiteral("The file \"") + file + QStringLiteral("\" could not be written"), false);
        return false;
    }
    WriteDebugLog(QStringLiteral("Made the new Source Configuration file ") + file, dbmNormal);
    return true;
}

// Opens the cart browser at the number now in the box. A result that is not above zero leaves the
// box as it was; otherwise only the number is taken over, without any text that follows it.
void frmSourceSettings::browseCart(QLineEdit *box)
{
    QString initial = QString::number(qint64(numericValue(box->text())));
    qint32 modal = 1;
    const QString chosen = BrowseForCart(initial, modal);
    const double cart = numericValue(chosen);
    if (cart > 0)
        box->setText(QString::number(qint64(cart)));
}

// Runs the configuration dialog on the file named in the box. The file's name and type may differ
// afterwards, so the summary is read again unless the dialog was cancelled.
void frmSourceSettings::cmdDetails_Click()
{
    std::unique_ptr<frmSourceConfiguration> details;
    {
        // The inner block ends the wait cursor before exec, so it does not stay on while the user
        // works in the dialog.
        ScopedCursor hourglass(Qt::WaitCursor);
        details = std::make_unique<frmSourceConfiguration>(m_database, this);
        details->LoadDetails(txtNewsConfigFile->text());
    }
    details->exec();
    // The outcome must be read before the reset below destroys the dialog.
    const bool cancelled = details->Cancelled();
    details.reset();
    if (cancelled)
        return;
    cmdOK->setEnabled(true);
    refreshSummary();
    BeenEdited(true);
}

// Makes all its checks before the first write, so a refused dialog leaves the slot file's values
// untouched. Returns true only when every value was written; on false the user has been told why,
// except when no slot file was loaded.
bool frmSourceSettings::SaveSettings()
{
    if (m_slotFile.isEmpty())
        return false;
    FileFunctions::CreateFolder(FileFunctions::FolderPart(m_slotFile));
    const auto refuse = [this](const QString &text) {
        platform::Prompter().show(text, PromptButtons::Ok, PromptIcon::Exclamation, {}, this);
        return false;
    };
    // Asking for the size, not just for existence, refuses an empty file as well.
    if (!(FileFunctions::FileSize(txtNewsConfigFile->text()) > 0))
        return refuse(QStringLiteral("You must select a valid configuration file"));
    const double start = numericValue(txtCaptureCartStart->text());
    const double end = numericValue(txtCaptureCartEnd->text());
    const double clearCount = numericValue(txtClearCartCount->text());
    if (!(start > 0 && end > 0 && clearCount > 0))
        return refuse(QStringLiteral("You must enter a range of carts for this source to use, even if you don't expect it to actually capture any audio."));
    // With carts 9001 to 9099 the difference is 98, so up to 49 carts may be cleared: 2 * 49 is 98
    // and passes, while 50 needs 100 and is refused. An end below the start gives a negative
    // difference and is refused by the same test.
    if (end - start < 2 * clearCount)
        return refuse(QStringLiteral("Zephra News Capture cannot clear more than half of the cart range that it uses to capture audio when it has run out of empty carts."));
    // A port that no source could open is refused here, where it can still be mended.
    const std::pair<const QComboBox *, QString> ports[] = {{comboPortAddress, QStringLiteral("Incoming Port")},
                                                           {comboBouncePortAddress, QStringLiteral("Bounce Port")}};
    for (const auto &[combo, name] : ports) {
        const QString value = portValueOf(combo);
        // A disabled box belongs to a source without ports, so its content must not block the
        // save. An unused port passes, because its meaning is an empty string and not a missing
        // one.
        if (combo->isEnabled() && !PortMeaning(value))
            return refuse(QStringLiteral("The ") + name + QStringLiteral(" '") + value.trimmed()
                          + QStringLiteral("' is not a port. ") + kPortHint + QLatin1Char('.'));
    }

    // WriteINIValue gives the writer's result: 0 is a failed write.
    const auto written = [](qint32 result) { return result != 0; };
    bool saved = IniFile::writeText(m_slotFile, kConfigurationFile, QStringLiteral("Filename"), txtNewsConfigFile->text());
    // The write stands to the left of && so that it runs even after an earlier one has failed.
    // With the order turned round, the first failure would skip the remaining values.
    saved = written(WriteINIValue(kSerial, QStringLiteral("CapturePort"), portValueOf(comboPortAddress), m_slotFile, {}))
        && saved;
    saved = written(WriteINIValue(kSerial, QStringLiteral("BouncePort"), portValueOf(comboBouncePortAddress), m_slotFile, {}))
        && saved;
    // Stores the number from the item data, not the row in the list, since unsuitable devices are
    // left out of the list.
    saved = IniFile::writeText(m_slotFile, kAudio, QStringLiteral("SoundCard"), QString::number(comboSoundCards->currentData().toInt()))
        && saved;
    const QLineEdit *const cartBoxes[] = {txtCaptureCartStart, txtCaptureCartEnd, txtClearCartCount};
    for (int i = 0; i < 3; ++i)
        saved = written(WriteINIValue(kAudio, QString::fromLatin1(kCartKeys[i].key), cartBoxes[i]->text(), m_slotFile, {}))
            && saved;
    // A slot file that could not be written must not pass for saved: the source would reload the old one.
    if (!saved) {
        ShowErrorMessage(QStringLiteral("saving the Source Settings"),
                         QStringLiteral("The file \"") + m_slotFile + QStringLiteral("\" could not be written"), false);
        return false;
    }
    // Reached only after a full save, so a later close has nothing to ask about.
    BeenEdited(false);
    return true;
}

void frmSourceSettings::cmdOK_Click()
{
    // A refused or failed save keeps the window open with the user's entries in place.
    if (!SaveSettings())
        return;
    m_cancelled = false;
    // Hiding a dialog ends its exec, while the object lives on and the outcome in m_cancelled can
    // still be read.
    hide();
}

// Decides whether the window may go and returns true if so. It sets m_cancelled on the way out but
// leaves the hiding to its callers. With unsaved changes, Yes saves first, No drops them, and any
// other answer keeps the window open.
bool frmSourceSettings::askToLeave()
{
    // Once the program is closing no one is asked: the changes go unsaved.
    if (!m_edited || platform::Prompter().questionsEnded()) {
        m_cancelled = true;
        return true;
    }
    switch (platform::Prompter().show(
        QStringLiteral("These settings have been modified.  Do you want to save the changes?"), PromptButtons::YesNoCancel,
        PromptIcon::Question, {}, this)) {
    case PromptAnswer::Yes:
        // If the save is refused, the window stays, so that choosing Yes cannot lose the changes.
        if (!SaveSettings())
            return false;
        m_cancelled = false;
        return true;
    case PromptAnswer::No:
        m_cancelled = true;
        return true;
    default:
        return false;
    }
}

void frmSourceSettings::cmdCancel_Click()
{
    if (askToLeave())
        hide();
}

// QDialog calls this for Escape, and its own version would close the window without asking.
void frmSourceSettings::reject()
{
    // Escape is the Cancel button.
    cmdCancel_Click();
}

void frmSourceSettings::closeEvent(QCloseEvent *event)
{
    // The opener's own unload deletes the window without a close event: a close that reaches here is the
    // close box's or the system's, and asks as Cancel does.
    event->ignore();
    if (askToLeave())
        hide();
}

// Watches the four text boxes registered in buildWindow. All of them are widgets, which the cast
// relies on; anything else given this filter later must be a widget too. The event is passed on in
// every case, so the boxes still handle their focus themselves.
bool frmSourceSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        FormFunctions::SelectAllOnFocus(static_cast<QWidget *>(watched));
    else if (event->type() == QEvent::FocusOut && watched == txtNewsConfigFile)
        refreshSummary();
    return QDialog::eventFilter(watched, event);
}
