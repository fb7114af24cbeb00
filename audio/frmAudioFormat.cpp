/*
 * Builds a dialog for a recording format from five lists and moves the values between them and an
 * AudioFormatClass. ChooseAudioFormat hands the format as text to the prompter, with a callback
 * that runs the dialog: LoadFormat sets the lists, StoreFormat reads them back after OK. The type
 * list's item data is an index into audioKinds, which storing and enabling look up again. A change
 * in a list leads to updateDescription, which lays the lists' values over the loaded text and
 * shows the result.
 */
#include "frmAudioFormat.h"

#include "audio/AudioFormatClass.h"
#include "platform/prompt/iPrompter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Item data of the type list: the format type, with PCM and IMA ADPCM WAVE apart by their codec tag.
struct AudioKind
{
    const char *caption;
    qint32 formatType;
    qint16 waveTag;
};
// The first row is also what LoadFormat falls back to when no row fits. waveTag counts only in
// rows of formatType 2; elsewhere it is neither compared nor stored.
constexpr AudioKind audioKinds[] = {
    {"WAVE (PCM)", 2, 1}, {"WAVE (IMA ADPCM)", 2, 17}, {"MP3", 4, 1},
    {"MP2", 32, 1},       {"Ogg Vorbis", 8, 1},        {"WMA", 16, 1},
};
// These number lists must stay ascending, because selectNumber puts a missing value before the
// first entry that is not smaller.
constexpr int audioRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
constexpr int audioBitRates[] = {32, 48, 64, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int audioSampleSizes[] = {8, 16, 24};

// Selects the entry carrying value, adding it in its place when the list lacks it (a stored format that
// the list does not offer is kept as it is).
void selectNumber(QComboBox *combo, int value, const QString &suffix)
{
    int index = combo->findData(value);
    if (index < 0) {
        index = 0;
        // With 24000 among the sample rates the loop stops at index 4, between 22050 and 32000.
        while (index < combo->count() && combo->itemData(index).toInt() < value)
            ++index;
        combo->insertItem(index, QString::number(value) + suffix, value);
    }
    combo->setCurrentIndex(index);
}

} // namespace

frmAudioFormat::frmAudioFormat(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Audio Format"));
    comboType = new QComboBox(this);
    for (int i = 0; i < int(std::size(audioKinds)); ++i)
        comboType->addItem(QString::fromLatin1(audioKinds[i].caption), i);
    comboRate = new QComboBox(this);
    for (int rate : audioRates)
        comboRate->addItem(QString::number(rate) + QStringLiteral(" Hz"), rate);
    comboChannels = new QComboBox(this);
    comboChannels->addItem(QStringLiteral("Mono"), 1);
    comboChannels->addItem(QStringLiteral("Stereo"), 2);
    comboBits = new QComboBox(this);
    for (int bits : audioSampleSizes)
        comboBits->addItem(QString::number(bits) + QStringLiteral("-bit"), bits);
    comboBitRate = new QComboBox(this);
    for (int rate : audioBitRates)
        comboBitRate->addItem(QString::number(rate) + QStringLiteral(" kbit/s"), rate);
    lblDescription = new QLabel(this);
    lblDescription->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Format:"), comboType);
    form->addRow(QStringLiteral("Sample rate:"), comboRate);
    form->addRow(QStringLiteral("Channels:"), comboChannels);
    form->addRow(QStringLiteral("Sample size:"), comboBits);
    form->addRow(QStringLiteral("Bit rate:"), comboBitRate);

    auto *buttons = new QDialogButtonBox(this);
    cmdOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cmdCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblDescription);
    layout->addWidget(buttons);

    // Connected only once the lists are filled: the first entry added to an empty combo box
    // already changes its index, and updateDescription reads all five lists and the label.
    for (QComboBox *combo : {comboType, comboRate, comboChannels, comboBits, comboBitRate})
        connect(combo, &QComboBox::currentIndexChanged, this, &frmAudioFormat::updateDescription);
    connect(comboType, &QComboBox::currentIndexChanged, this, &frmAudioFormat::typeChanged);
    typeChanged();
}

void frmAudioFormat::LoadFormat(const AudioFormatClass &format)
{
    // Set before the lists are touched, because an index change below runs updateDescription,
    // which starts from this text.
    m_loadedText = format.FormatText();
    int kind = 0;
    for (int i = 0; i < int(std::size(audioKinds)); ++i) {
        // Among the WAVE rows tag 17 picks IMA ADPCM and any other tag picks PCM: a tag of 3 is
        // compared as 1.
        if (audioKinds[i].formatType == format.FormatType()
            && (format.FormatType() != 2 || audioKinds[i].waveTag == (format.WaveFormatTag() == 17 ? 17 : 1))) {
            kind = i;
            break;
        }
    }
    comboType->setCurrentIndex(kind);
    selectNumber(comboRate, format.SampleRate(), QStringLiteral(" Hz"));
    comboChannels->setCurrentIndex(format.Channels() == 1 ? 0 : 1);
    selectNumber(comboBits, format.BitsPerSample(), QStringLiteral("-bit"));
    selectNumber(comboBitRate, format.BitRate(), QStringLiteral(" kbit/s"));
    // A combo box emits nothing when its index stays the same, so a load that moves no list would
    // otherwise leave the old description standing.
    typeChanged();
}

void frmAudioFormat::StoreFormat(AudioFormatClass &format) const
{
    const AudioKind &kind = audioKinds[comboType->currentData().toInt()];
    format.SetFormatType(kind.formatType);
    // For the other kinds the tag already in format is left alone.
    if (kind.formatType == 2)
        format.SetWaveFormatTag(kind.waveTag);
    format.SetSampleRate(comboRate->currentData().toInt());
    format.SetChannels(qint16(comboChannels->currentData().toInt()));
    format.SetBitsPerSample(qint16(comboBits->currentData().toInt()));
    format.SetBitRate(comboBitRate->currentData().toInt());
}

void frmAudioFormat::typeChanged()
{
    const AudioKind &kind = audioKinds[comboType->currentData().toInt()];
    const bool pcm = kind.formatType == 2 && kind.waveTag == 1;
    // PCM opens only the sample size, the kinds other than WAVE only the bit rate, and IMA ADPCM
    // neither.
    comboBits->setEnabled(pcm);
    comboBitRate->setEnabled(kind.formatType != 2);
    updateDescription();
}

void frmAudioFormat::updateDescription()
{
    AudioFormatClass shown;
    shown.SetFormatText(m_loadedText);
    StoreFormat(shown);
    lblDescription->setText(shown.FormatDescription());
}

bool ChooseAudioFormat(QWidget *owner, AudioFormatClass &format)
{
    // In the stored text form, which the prompter knows (the audio classes live above it).
    QString text = format.FormatText();
    const bool chosen = platform::Prompter().chooseAudioFormat(owner, text, [owner](QString &formatText) {
        AudioFormatClass shown;
        shown.SetFormatText(formatText);
        frmAudioFormat dialog(owner);
        dialog.LoadFormat(shown);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // Written over the same object that was loaded, so fields without a control survive the
        // round trip through the dialog.
        dialog.StoreFormat(shown);
        formatText = shown.FormatText();
        return true;
    });
    if (chosen)
        format.SetFormatText(text);
    return chosen;
}
