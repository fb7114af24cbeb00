/*
 * Lets the operator pick a source slot and confirm its removal. Form_Load lists the slots that
 * have a window, with the slot number as item data; cmdOK_Click asks for confirmation, calls the
 * program object and closes the dialog only if the removal succeeded.
 */
#include "capture/dialogs/frmRemoveSource.h"

#include "capture/frame/cCaptureProgram.h"
#include "capture/frame/cSettings.h"
#include "capture/frame/frmMain.h"
#include "capture/frame/iSourceWindow.h"
#include "capture/sources/frmSource.h"
#include "common/DialogButtons.h"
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
    // Without a settings object the count is 0, which leaves the list empty and OK disabled.
    const int slotCount = m_main.Program().Settings() ? m_main.Program().Settings()->NumberSources() : 0;
    for (int slot = 1; slot <= slotCount; ++slot) {
        const iSourceWindow *window = m_main.SourceWindow(slot);
        if (!window)
            continue;
        const auto *source = dynamic_cast<const frmSource *>(window);
        // A window that is not a frmSource has no caption to offer, so slot 3 would read just
        // "3:".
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
    // The second button, No, is the default, so a stray Enter does not remove a source.
    if (platform::Prompter().show(QStringLiteral("Are you sure you want to remove the Source \"") + text
                                           + QStringLiteral("\"?"),
                                  platform::PromptButtons::YesNo, platform::PromptIcon::Question, {}, this,
                                  platform::PromptDefault::Second)
        != platform::PromptAnswer::Yes)
        return;
    // On failure the dialog stays open with its selection, ready for another try or Cancel.
    if (!m_main.Program().RemoveSource(slot, text))
        return;
    accept();
    // The count is read afresh, as the removal may have changed it. Going from two sources to one
    // brings up the window of slot 1.
    if (m_main.Program().Settings() && m_main.Program().Settings()->NumberSources() == 1)
        m_main.ShowSourceWindow(1);
}
