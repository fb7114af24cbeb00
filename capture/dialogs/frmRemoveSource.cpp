#include "capture/dialogs/frmRemoveSource.h"

#include "capture/frame/cSettings.h"
#include "capture/frame/frmMain.h"
#include "capture/frame/iSourceWindow.h"
#include "capture/sources/frmSource.h"
#include "common/DebugLog.h"
#include "common/DialogButtons.h"
#include "platform/ini/IniFile.h"
#include "platform/prompt/iPrompter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>


frmRemoveSource::frmRemoveSource(frmMain &main, QWidget *parent)
    : QDialog(parent), m_main(main)
{
    setWindowTitle(QStringLiteral("Remove Source"));
    lblRemoveSourceDesc = new QLabel(QStringLiteral("Which Source to you want to remove?"), this);
    comboSources = new QComboBox(this);
    QHBoxLayout *buttons = okCancelRow(this, cmdOK, cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblRemoveSourceDesc);
    layout->addWidget(comboSources);
    layout->addLayout(buttons);
    setMinimumWidth(360);
    connect(cmdOK, &QPushButton::clicked, this, &frmRemoveSource::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    Form_Load();
}

void frmRemoveSource::Form_Load()
{
    comboSources->clear();
    const int slotCount = m_main.Settings() ? m_main.Settings()->NumberSources() : 0;
    for (int slot = 1; slot <= slotCount; ++slot) {
        const iSourceWindow *window = m_main.SourceWindow(slot);
        if (!window)
            continue;
        const auto *source = dynamic_cast<const frmSource *>(window);
        comboSources->addItem(QString::number(slot) + QLatin1Char(':') + (source ? source->SourceNameCaption() : QString()),
                              slot);
    }
    if (comboSources->count() > 0)
        comboSources->setCurrentIndex(0);
    else
        cmdOK->setEnabled(false);
}

void frmRemoveSource::cmdOK_Click()
{
    if (comboSources->currentIndex() < 0)
        return;
    // The entry carries its slot: its position in the list need not be its slot number.
    const int slot = comboSources->currentData().toInt();
    const QString text = comboSources->currentText();
    if (platform::Prompter().show(QStringLiteral("Are you sure you want to remove the Source \"") + text
                                           + QStringLiteral("\"?"),
                                  platform::PromptButtons::YesNo, platform::PromptIcon::Question, {}, this,
                                  platform::PromptDefault::Second)
        != platform::PromptAnswer::Yes)
        return;
    if (!removeSlot(slot, text))
        return;
    m_main.LoadSources();
    accept();
    if (m_main.Settings() && m_main.Settings()->NumberSources() == 1)
        m_main.ShowSourceWindow(1);
}

// False, with a report, when the slot could not be taken out: the dialog then stays open.
bool frmRemoveSource::removeSlot(int slot, const QString &entryText)
{
    cSettings *settings = m_main.Settings();
    if (!settings)
        return false;
    const QString action = QStringLiteral("removing the Source \"") + entryText + QLatin1Char('"');
    const int count = settings->NumberSources();
    if (slot == count && slot > 1) {
        // A window that refuses to close (it is still loading) has said why itself.
        if (!m_main.UnloadSourceWindow(slot))
            return false;
        settings->SetNumberSources(qint16(count - 1));
        // The settings writer does not tell a failed key write: the file is read back instead.
        const bool stored = settings->WriteSettings()
            && platform::IniFile::readInt(settings->INIFile, QStringLiteral("Sources"), QStringLiteral("NumberSources"), 1)
                == count - 1;
        if (!stored) {
            ShowErrorMessage(action, QStringLiteral("The capture settings file \"") + settings->INIFile
                                         + QStringLiteral("\" could not be written"),
                             false);
        }
        return true;
    }
    const QString slotFile = settings->SourceIniFile(qint16(slot));
    if (!platform::IniFile::writeText(slotFile, QStringLiteral("ConfigurationFile"), QStringLiteral("Filename"), QString())) {
        ShowErrorMessage(action, QStringLiteral("The file \"") + slotFile + QStringLiteral("\" could not be written"), false);
        return false;
    }
    if (auto *source = dynamic_cast<frmSource *>(m_main.SourceWindow(slot)))
        source->LoadSettings();
    return true;
}
