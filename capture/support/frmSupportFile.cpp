/*
 * Lets the user write a reason, pick carts and make a support file, then upload it or save it
 * locally. cmdMakeFile_Click checks the input, fills the generator and has it build the file; a
 * made file goes on to OfferUpload, and a started upload reports back to uploadEnded. m_generating
 * spans that whole path, including the wait for an upload, and blocks closing until endRun clears
 * it. The generator's signals drive the status panel, and StopRequested carries the Stop button's
 * wish back to it through the progress signals. Each started run must reach endRun, or the window
 * stays locked.
 */
#include "capture/support/frmSupportFile.h"

#include "capture/frame/Vuver45_Common.h"
#include "capture/support/SupportFileGenerator.h"
#include "common/ColourValue.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/ScopedCursor.h"
#include "common/frmGoodInputBox.h"
#include "platform/paths/QuensorHome.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/prompt/iPrompter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptDefault;
using platform::PromptIcon;

namespace {

const QString kProductName = QStringLiteral("Zephra News Capture QX");

// The frame's list of further files for a support file: none so far.
QStringList supportFileHook()
{
    return {};
}

// The match ignores case and looks anywhere in the text, so "Crash <enter the reason you are
// sending this file>" still counts as not filled in.
bool containsPlaceholder(const QString &text)
{
    return text.contains(frmSupportFile::Placeholder(), Qt::CaseInsensitive);
}

// Appended to an upload failure message, hence the leading blank lines. The promise of a save is
// kept by uploadEnded, which goes on to SaveLocal unless the upload is tried again.
QString closingLines()
{
    return QStringLiteral("\n\nFor more information, please contact Corvane Technical Support\n\n"
                          "You will now be able to save the file to your local system");
}

} // namespace

// One source for the initial text, the check in cmdMakeFile_Click and the select-all on focus, so
// a change of wording here keeps all three in step.
QString frmSupportFile::Placeholder()
{
    return QStringLiteral("<Enter the reason you are sending this file>");
}

frmSupportFile::frmSupportFile(PlaySysGeneral *playoutGeneral, PlaySysAudio *playoutAudio, QWidget *owner)
    : QDialog(owner)
    , m_playoutGeneral(playoutGeneral)
    , m_playoutAudio(playoutAudio)
    , SupportFileGenerator1(new SupportFileGenerator(this))
{
    setObjectName(QStringLiteral("frmSupportFile"));
    setWindowTitle(QStringLiteral("Create Support File"));
    setModal(false);
    buildWindow();
    connectGenerator();
    txtReason->setPlainText(Placeholder());
    // Without a playout audio object there is nothing to look carts up in or export them from, so
    // both options are cleared and locked. cmdAddCart_Click and the export loop test the pointer
    // again for themselves.
    if (!m_playoutAudio) {
        chkSondrel->setChecked(false);
        chkSondrel->setEnabled(false);
        chkSendCart->setChecked(false);
        chkSendCart->setEnabled(false);
    }
    // setChecked does not emit clicked, so the slot is called by hand to bring the cart list and
    // its buttons in line with the box.
    chkSendCart_Click();
    SupportFileGenerator1->cfgfilesection = QStringLiteral("Zephrav4");
    HideStatus();
}

// Defined in this file, where QTemporaryDir is a complete type, which destroying m_archives
// requires. The generator is a child of the window, so Qt deletes it.
frmSupportFile::~frmSupportFile() = default;

// Widgets are created without a parent and get one when their layout is attached to this window or
// a group box, so a widget left out of the layouts would be neither shown nor freed. The
// connections come last because each needs its sender to exist already.
void frmSupportFile::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    fraReason = new QGroupBox(QStringLiteral("&Reason for sending Support File:"));
    auto *reasonLayout = new QVBoxLayout(fraReason);
    txtReason = new QPlainTextEdit;
    txtReason->installEventFilter(this);
    MakeSelectionReadable(txtReason);   // its placeholder opens selected
    reasonLayout->addWidget(txtReason);
    layout->addWidget(fraReason, 2);

    fraInformation = new QGroupBox(QStringLiteral("Information to include:"));
    auto *informationLayout = new QVBoxLayout(fraInformation);
    chkSondrel = new QCheckBox(QStringLiteral("Send Sondrel Information"));
    chkSendCart = new QCheckBox(QStringLiteral("Include audio for carts:"));
    informationLayout->addWidget(chkSondrel);
    informationLayout->addWidget(chkSendCart);
    auto *cartRow = new QHBoxLayout;
    listCarts = new QListWidget;
    MakeSelectionReadable(listCarts);
    cartRow->addWidget(listCarts, 1);
    auto *cartButtons = new QVBoxLayout;
    cmdAddCart = new QPushButton(QStringLiteral("Add..."));
    cmdRemoveCart = new QPushButton(QStringLiteral("Remove"));
    cartButtons->addWidget(cmdAddCart);
    cartButtons->addWidget(cmdRemoveCart);
    cartButtons->addStretch();
    cartRow->addLayout(cartButtons);
    informationLayout->addLayout(cartRow);
    layout->addWidget(fraInformation, 2);

    auto *idRow = new QHBoxLayout;
    auto *lblSupportIDDesc = new QLabel(QStringLiteral("Support &ID:"));
    QFont fixed(QStringLiteral("Monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    auto *lblSupportIDPrefix = new QLabel(QStringLiteral("[QNR"));
    lblSupportIDPrefix->setFont(fixed);
    txtSupportID = new QLineEdit;
    txtSupportID->setFont(fixed);
    // The length limit and the validator work together: the pattern restricts characters only and
    // would accept any number of them.
    txtSupportID->setMaxLength(12);
    // The support id is digits (blanks are allowed and count as nothing).
    txtSupportID->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), txtSupportID));
    txtSupportID->installEventFilter(this);
    lblSupportIDDesc->setBuddy(txtSupportID);
    auto *Label1 = new QLabel(QStringLiteral("]"));
    Label1->setFont(fixed);
    idRow->addWidget(lblSupportIDDesc);
    idRow->addWidget(lblSupportIDPrefix);
    idRow->addWidget(txtSupportID, 1);
    idRow->addWidget(Label1);
    layout->addLayout(idRow);

    pnlStatus = new QWidget;
    auto *statusLayout = new QHBoxLayout(pnlStatus);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    lblStatus = new QLabel(QStringLiteral("Preparing..."));
    prgProgress = new QProgressBar;
    prgProgress->setRange(0, 100);
    cmdStop = new QPushButton(QStringLiteral("Stop"));
    statusLayout->addWidget(lblStatus);
    statusLayout->addWidget(prgProgress, 1);
    statusLayout->addWidget(cmdStop);
    layout->addWidget(pnlStatus);

    auto *buttonRow = new QHBoxLayout;
    cmdEditPerson = new QPushButton(QStringLiteral("Edit Personal Details"));
    cmdMakeFile = new QPushButton(QStringLiteral("Make File"));
    cmdMakeFile->setDefault(true);
    buttonRow->addWidget(cmdEditPerson);
    buttonRow->addStretch();
    buttonRow->addWidget(cmdMakeFile);
    layout->addLayout(buttonRow);
    resize(460, 480);

    // clicked fires for the user's clicks but not for setChecked, so code that changes the box
    // must call chkSendCart_Click itself.
    connect(chkSendCart, &QCheckBox::clicked, this, &frmSupportFile::chkSendCart_Click);
    connect(listCarts, &QListWidget::currentRowChanged, this, &frmSupportFile::listCarts_Click);
    connect(cmdAddCart, &QPushButton::clicked, this, &frmSupportFile::cmdAddCart_Click);
    connect(cmdRemoveCart, &QPushButton::clicked, this, &frmSupportFile::cmdRemoveCart_Click);
    connect(cmdMakeFile, &QPushButton::clicked, this, &frmSupportFile::cmdMakeFile_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmSupportFile::cmdStop_Click);
    connect(cmdEditPerson, &QPushButton::clicked, this, &frmSupportFile::cmdEditPerson_Click);
}

// Several of these signals pass a bool by reference that the generator reads after emitting. A
// direct connection runs the lambda before the emit returns, so the answer is there in time; a
// queued one could not carry it. As the lambdas touch widgets and open prompts, the signals must
// be raised on the GUI thread.
void frmSupportFile::connectGenerator()
{
    SupportFileGenerator *generator = SupportFileGenerator1;
    const auto direct = Qt::DirectConnection;
    connect(generator, &SupportFileGenerator::CreateStarted, this, [this] { ShowStatus(QStringLiteral("Creating...")); }, direct);
    connect(generator, &SupportFileGenerator::CreateProgress, this, [this](float percent, bool &cancel) {
        // The fraction is cut off, not rounded, so 99.6 shows as 99.
        prgProgress->setValue(int(percent));
        // StopRequested is cleared only when a new run starts. A Stop pressed while "Preparing..."
        // is shown is therefore still set when the first progress signal arrives, even though
        // ShowStatus has enabled the button again.
        cancel = StopRequested;
    }, direct);
    connect(generator, &SupportFileGenerator::CreateFinished, this, [this](const QString &) { HideStatus(); }, direct);
    connect(generator, &SupportFileGenerator::CreateError, this, [this](qint32, const QString &text) {
        ReportError("creating the Support File - " + text, 0, false);
        HideStatus();
    }, direct);
    connect(generator, &SupportFileGenerator::SendStarted, this, [this] { ShowStatus(QStringLiteral("Sending...")); }, direct);
    connect(generator, &SupportFileGenerator::SendProgress, this, [this](float percent, bool &cancel) {
        prgProgress->setValue(int(percent));
        cancel = StopRequested;
    }, direct);
    connect(generator, &SupportFileGenerator::SendFinished, this, [this] {
        // The panel is hidden before the prompt, so no running progress bar stands behind the
        // success message.
        HideStatus();
        platform::Prompter().show(QStringLiteral("Your Support File has been successfully sent to Corvane"),
                                  PromptButtons::Ok, PromptIcon::Information, {}, this);
    }, direct);
    connect(generator, &SupportFileGenerator::SendError, this, [this](qint32, const QString &text) {
        ReportError("uploading the Support File - " + text, 0, false);
        HideStatus();
    }, direct);
    connect(generator, &SupportFileGenerator::Warning, this, [this](qint32 code, bool &cancel) {
        // Other warning codes pass without a prompt and leave cancel as the generator set it.
        if (code != SupportFileGenerator::kWarningLargeFile)
            return;
        const PromptAnswer answer = platform::Prompter().show(
            QStringLiteral("Caution - this Support File is quite large and may take some time to send.\n\n"
                           "Are you sure you want to continue?"),
            PromptButtons::YesNo, PromptIcon::Question, {}, this);
        // Only a clear No cancels; cancel is never set to false here, so a value already true
        // stays true.
        if (answer == PromptAnswer::No)
            cancel = true;
    }, direct);
    connect(generator, &SupportFileGenerator::Saved, this, [this](const QString &path) {
        platform::Prompter().show("Your Support File has been successfully saved to " + path, PromptButtons::Ok,
                                  PromptIcon::Information, {}, this);
    }, direct);
    connect(generator, &SupportFileGenerator::UploadEnded, this, [this](qint32 result, const QString &) {
        // The outcome of an upload is decided in uploadEnded alone. SendFinished and SendError
        // only update the display, and must not end the run as well.
        uploadEnded(result);
    }, direct);
    connect(generator, &SupportFileGenerator::SaveError, this, [this](const QString &path, const QString &text) {
        platform::Prompter().show("There was a problem saving the Support File to " + path
                                           + " and the Description of the error was:\n\n" + text,
                                  PromptButtons::Ok, PromptIcon::Information, {}, this);
    }, direct);
}

void frmSupportFile::warn(const QString &text)
{
    platform::Prompter().show(text, PromptButtons::Ok, PromptIcon::Exclamation, {}, this);
}

void frmSupportFile::chkSendCart_Click()
{
    const bool on = chkSendCart->isChecked();
    listCarts->setEnabled(on);
    cmdAddCart->setEnabled(on);
    listCarts_Click();
}

// isEnabled is also false while a parent is disabled, so Remove can only come on when the group
// box, the list and a selected row all allow it. That is why callers enable the list first and
// call this afterwards.
void frmSupportFile::listCarts_Click()
{
    cmdRemoveCart->setEnabled(listCarts->isEnabled() && listCarts->currentRow() >= 0);
}

void frmSupportFile::cmdAddCart_Click()
{
    if (!m_playoutAudio)
        return;
    QString typed;
    // A true result means no entry was accepted, and the list stays as it is.
    if (GoodInputBox(QStringLiteral("Enter the Media ID that you want to include in the Support File"),
                     QStringLiteral("Add Cart"), QString(), qint32(m_playoutAudio->MaxMediaIDText(0).trimmed().size()),
                     typed, this))
        return;
    const QString trimmed = typed.trimmed();
    if (!m_playoutAudio->IsValidMediaID(typed)) {
        warn(QStringLiteral("You must enter a valid Cart to include in the Support File"));
        return;
    }
    for (int row = 0; row < listCarts->count(); ++row) {
        // Ids are compared as numbers, taken from the row text before the first dash. With
        // "0012-News" in the list, typing "12" gives 12 on both sides and is refused as a
        // duplicate.
        if (listCarts->item(row)->text().section(QLatin1Char('-'), 0, 0).trimmed().toLongLong() == trimmed.toLongLong()) {
            warn("Cart " + trimmed + " is already added to the list");
            return;
        }
    }
    const std::shared_ptr<PlayoutMediaItem> item = m_playoutAudio->GetMediaItem(typed, PlaySysAudio::lkRead);
    if (!item) {
        warn("Cart " + trimmed + " could not be read from the Tamsel");
        return;
    }
    // A cart without its audio file holds nothing to send either.
    if (item->AudioLength() < 0 || !QFileInfo(m_playoutAudio->GetCartFilePath(typed)).isFile()) {
        warn("Cart " + trimmed + " is empty so it cannot be included in the Support File");
        return;
    }
    // The row text is the only record of the cart: the duplicate check and the export both cut the
    // id back out at the first "-". A title may contain dashes, but the id in front of it must
    // not.
    listCarts->addItem(typed + "-" + item->Title());
    QListWidgetItem *added = listCarts->item(listCarts->count() - 1);
    listCarts->scrollToItem(added, QAbstractItemView::PositionAtTop);
    listCarts->setCurrentItem(added);
    listCarts_Click();
}

void frmSupportFile::cmdRemoveCart_Click()
{
    const int row = listCarts->currentRow();
    if (row < 0)
        return;
    // takeItem removes the row without freeing it and hands ownership to the caller, hence the
    // delete.
    delete listCarts->takeItem(row);
    // The selection stays at the same place, or moves up when the last row went. Removing row 2 of
    // rows 0 to 2 leaves a count of 2, so row 1 is selected; removing the sole row gives -1, no
    // selection, which turns Remove off.
    listCarts->setCurrentRow(GeneralFunctions::Clamp(row, -1, listCarts->count() - 1));
    listCarts_Click();
}

// Starts a new phase on the panel: progress returns to zero and Stop can be pressed again, but
// StopRequested is left alone.
void frmSupportFile::ShowStatus(const QString &caption)
{
    lblStatus->setText(caption);
    prgProgress->setValue(0);
    cmdStop->setEnabled(true);
    pnlStatus->show();
    pnlStatus->setFocus();
}

void frmSupportFile::HideStatus()
{
    pnlStatus->hide();
    lblStatus->clear();
    prgProgress->setValue(0);
    cmdStop->setEnabled(true);
}

// Freeing the window is not the mirror of locking it, because the list and Add must stay off when
// the cart box is unticked. chkSendCart_Click works that out again, and has to run after
// fraInformation is enabled, since listCarts_Click reads the list's effective state.
void frmSupportFile::setBusy(bool busy)
{
    cmdMakeFile->setEnabled(!busy);
    cmdEditPerson->setEnabled(!busy);
    txtReason->setEnabled(!busy);
    txtSupportID->setEnabled(!busy);
    fraReason->setEnabled(!busy);
    fraInformation->setEnabled(!busy);
    if (busy)
        listCarts->setEnabled(false);
    else
        chkSendCart_Click();
}

void frmSupportFile::cmdMakeFile_Click()
{
    // Keeps a second run from starting over a running one when the slot is called other than by a
    // click, as setBusy disables this button for the whole run.
    if (!cmdMakeFile->isEnabled())
        return;
    const QString reason = txtReason->toPlainText();
    if (reason.trimmed().isEmpty() || containsPlaceholder(reason)) {
        warn(QStringLiteral("You must give a reason for this sending this Support File"));
        txtReason->setFocus();
        return;
    }
    if (chkSendCart->isChecked() && listCarts->count() == 0) {
        warn(QStringLiteral("You must add at least one cart that you want to send, or de-select the 'Include Audio...' option"));
        cmdAddCart->setFocus();
        return;
    }
    // A missing id is allowed, but only after an explicit Yes. The second button, No, is the
    // default, and any other answer returns to the field.
    if (txtSupportID->text().trimmed().isEmpty()) {
        const PromptAnswer answer = platform::Prompter().show(
            "You should enter a Support ID from Corvane Technical Support before you create this Support File.\n"
            "If you do not have one, you should email "
                + SupportFileGenerator::SupportEMail()
                + " and you will receive a code by automated reply.\n\nDo you want to continue?",
            PromptButtons::YesNo, PromptIcon::Question, {}, this, PromptDefault::Second);
        if (answer != PromptAnswer::Yes) {
            txtSupportID->setFocus();
            return;
        }
    }

    // Set before the panel and the generator are touched, so that a close request arriving during
    // the run is refused.
    m_generating = true;
    StopRequested = false;
    ShowStatus(QStringLiteral("Preparing..."));
    setBusy(true);
    SupportFileGenerator &generator = *SupportFileGenerator1;
    bool exported = true;
    // Stays -1 if Generate is never reached. 0 means a file was made, and 1 asks for the personal
    // details before another try.
    qint32 made = -1;
    {
        // The wait cursor is bound to this block, so it is gone before OfferUpload puts its
        // question.
        const ScopedCursor hourglass(Qt::WaitCursor);
        generator.LineBreak = QStringLiteral("\r\n");
        // The same generator serves each run of this window, so it is emptied before the new
        // title, reason and files go in.
        generator.Clear();
        generator.Reset();
        // Cleared on its own because the next line sets it only when something was typed, so an
        // earlier run's id cannot carry over. "4711" becomes "[QNR4711]", while a field of blanks
        // leaves it empty.
        generator.SupportID.clear();
        if (!txtSupportID->text().trimmed().isEmpty())
            generator.SupportID = "[QNR" + txtSupportID->text() + "]";
        generator.Title = kProductName + " v" + GeneralFunctions::ApplicationVersion() + " Support File for "
                          + SupportFileGenerator::CustomerName();
        generator.Reason = reason;
        generator.AddRegistryKey(SupportFileGenerator::kRootLocalMachine, QStringLiteral("SOFTWARE\\Quensor"));
        const QString productIni = platform::quensorHome() + "/ZEPHRA.INI";
        // A missing or empty file is left out rather than added.
        if (FileFunctions::FileSize(productIni) > 0)
            generator.AddFile(productIni);
        for (const QString &file : supportFileHook())
            generator.AddFile(file);
        if (m_playoutGeneral && !m_playoutGeneral->SettingByKind(1).isEmpty()) {
            for (const QString &file : m_playoutGeneral->SupportFileList())
                generator.AddFile(file);
            if (chkSondrel->isChecked())
                for (const QString &file : m_playoutGeneral->SupportFileList())
                    generator.AddFile(file);
        }

        // Cart archives are made in a private folder that goes, with all in it, at the end of the run.
        m_archives = std::make_unique<QTemporaryDir>();
        if (chkSendCart->isChecked() && m_playoutAudio) {
            // The first cart that fails clears exported, which ends the loop and skips Generate:
            // the user gets no file rather than one silently lacking a cart.
            for (int row = 0; row < listCarts->count() && exported; ++row) {
                const QString mediaId = listCarts->item(row)->text().section(QLatin1Char('-'), 0, 0);
                // The zip takes the name of the cart's audio file without its last extension, so a
                // path ending in "00012.wav" gives "00012.zip".
                const QString archive = m_archives->filePath(
                    QFileInfo(m_playoutAudio->GetCartFilePath(mediaId)).completeBaseName() + ".zip");
                // Stays false when the temporary folder could not be created, so that case takes
                // the same path as a failed export.
                bool done = false;
                if (m_archives->isValid())
                    m_playoutAudio->ExportCart(mediaId.toInt(), archive, QString(), false, 0, done);
                if (!done) {
                    warn("Cart " + mediaId.trimmed() + " could not be included");
                    HideStatus();
                    exported = false;
                } else {
                    generator.AddFile(archive);
                }
            }
        }
        if (exported) {
            made = generator.Generate(true);
            // Each time the details are asked for, the user may correct them and the file is
            // generated again. Cancelling the editor leaves made at 1, which goes to endRun
            // without an upload offer.
            while (made == 1) {
                qint32 backColour = qint32(0x8000000F);
                if (!generator.PersonDetails().Edit(true, backColour, this))
                    break;
                made = generator.Generate(true);
            }
        }
    }
    if (made == 0) {
        OfferUpload();   // the run ends once the offer, or the upload it starts, has ended
        return;
    }
    // When a cart failed, exported is false and Finish is not called, because Generate never ran.
    endRun(exported);
}

// The end of a run: the generator's end when it got to make a file, the cart archives go, and the window is
// idle again.
void frmSupportFile::endRun(bool generatorFinish)
{
    m_uploadCursor.reset();
    if (generatorFinish)
        SupportFileGenerator1->Finish();
    // The generator was given the zips as paths, so their folder is deleted only after Finish.
    // Resetting an empty pointer does no harm.
    m_archives.reset();
    HideStatus();
    m_generating = false;
    setBusy(false);
}

// Either answer leads to endRun: at once after the local save, or through uploadEnded once the
// upload has reported. Until then the window stays busy.
void frmSupportFile::OfferUpload()
{
    const PromptAnswer answer = platform::Prompter().show(
        QStringLiteral("Do you want to automatically upload this Support File to Corvane?\n\n"
                       "Note that you must be connected to the internet before clicking 'Yes'"),
        PromptButtons::YesNo, PromptIcon::Question, {}, this);
    if (answer != PromptAnswer::Yes) {
        SupportFileGenerator1->SaveLocal(this);
        endRun(true);
        return;
    }
    // Held in a member because the upload outlasts this method; uploadEnded or endRun takes the
    // cursor away.
    m_uploadCursor.emplace(Qt::WaitCursor);
    startUpload();
}

// One attempt; its result comes back through uploadEnded from the event loop.
void frmSupportFile::startUpload()
{
    SupportFileGenerator1->Upload(SupportFileGenerator1->UploadFileName(), SupportFileGenerator::CustomerID(),
                                  SupportFileGenerator::CustomerName());
}

// Turns the result code into a message, then into one of three ways on: a new attempt, a local
// save followed by endRun, or endRun alone.
void frmSupportFile::uploadEnded(qint32 result)
{
    // A result that arrives when no run is open is ignored, so it cannot end a run twice.
    if (!m_generating)
        return;
    qint32 backColour = qint32(0x8000000F);
    if (result == 1) {
        warn("You can not upload a support file because a connection to the Internet could not be found."
             + closingLines());
    } else if (result == 6) {
        warn("You can not upload a support file because the information could not be read to determine "
             "where to upload the Support File to."
             + closingLines());
    } else if (result == 9 || result == 13) {
        // The + binds tighter than ?:, so the closing lines belong to the text for 13 only; 9
        // shows its single sentence.
        warn(result == 9 ? QStringLiteral("You must enter a valid email address to send the support file to Corvane")
                         : "You can not upload a support file because your email address has been blocked."
                               + closingLines());
        // Accepted details start a new attempt and return with the run and the wait cursor still
        // in place. If the editor is cancelled, the code falls through to the local save.
        if (SupportFileGenerator1->PersonDetails().Edit(true, backColour, this)) {
            startUpload();
            return;
        }
    }
    m_uploadCursor.reset();
    // Results 0 and 5 end without a save. Every other one, including codes with no message of
    // their own above, offers the file through SaveLocal so that it is not lost with the run.
    if (result != 0 && result != 5)
        SupportFileGenerator1->SaveLocal(this);
    endRun(true);
}

// Only records the wish; the work stops when the generator next emits progress and reads cancel
// back as true. Disabling the button shows that the click was taken.
void frmSupportFile::cmdStop_Click()
{
    cmdStop->setEnabled(false);
    StopRequested = true;
    lblStatus->setText(QStringLiteral("Stopping..."));
}

void frmSupportFile::cmdEditPerson_Click()
{
    qint32 backColour = qint32(0x8000000F);
    SupportFileGenerator1->PersonDetails().Edit(true, backColour, this);
}

bool frmSupportFile::refuseCloseWhileBusy()
{
    if (!m_generating)
        return false;
    warn(QStringLiteral("You cannot close this window while a support file is being generated/uploaded"));
    return true;
}

// Does not pass the event to QDialog::closeEvent, because that calls reject, which here calls
// close again. The decision is made fully in this method.
void frmSupportFile::closeEvent(QCloseEvent *event)
{
    if (refuseCloseWhileBusy()) {
        event->ignore();
        return;
    }
    event->accept();
}

void frmSupportFile::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmSupportFile::reject()
{
    // Esc and the close box of a dialog come here: both go through the close refusal.
    close();
}

bool frmSupportFile::eventFilter(QObject *watched, QEvent *event)
{
    // While the reason has the focus, Make File is not the default button, and leaving the field
    // restores it. The leftover placeholder is selected so that typing replaces it.
    if (watched == txtReason && event->type() == QEvent::FocusIn) {
        if (containsPlaceholder(txtReason->toPlainText()))
            txtReason->selectAll();
        cmdMakeFile->setDefault(false);
    } else if (watched == txtReason && event->type() == QEvent::FocusOut) {
        cmdMakeFile->setDefault(true);
    } else if (watched == txtSupportID && event->type() == QEvent::FocusIn) {
        // The filter runs before the line edit handles the event, and a mouse click that gives
        // focus goes on to place the cursor, which would undo a selection made now. Queued,
        // selectAll runs after that.
        QMetaObject::invokeMethod(txtSupportID, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

frmSupportFile *ShowSupportFileWindow(QWidget *owner)
{
    // At most one window exists. WA_DeleteOnClose frees it on closing and the QPointer then turns
    // null, so the next call builds a new one; callers must not keep the returned pointer past
    // that. While a window is open, a different owner passed in has no effect.
    static QPointer<frmSupportFile> open;
    if (!open) {
        open = new frmSupportFile(Tool().PlayoutGeneral.get(), Tool().PlayoutAudio, owner);
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}
