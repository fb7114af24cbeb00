/*
 * Hosts the media browser control in a dialog that serves both as a cart picker and as a window of
 * its own. The control's signals arrive at the ctlBrowser_ handlers, which pass the work on to the
 * main window, the pad or the audio functions, using the shared objects held by Tool(). HWndGrab1
 * holds the size limits of the current display mode in twips, and a mode change resizes the window
 * to fit them. Choosing an item hides the window with m_cancelled false, so the selection can
 * still be read; closing it sets m_cancelled and runs Unload, whose steps m_unloaded limits to one
 * run.
 */
#include "capture/frame/frmMediaBrowser.h"

#include "capture/frame/AudioManipulation_FN.h"
#include "capture/frame/KeyHook.h"
#include "capture/frame/Vuver45_Common.h"
#include "capture/frame/frmMain.h"
#include "capture/frame/frmPad.h"
#include "capture/frame/uMediaBrowser.h"
#include "capture/frame/uPad.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/ScopedCursor.h"
#include "common/TextFunctions.h"
#include "common/Twips.h"
#include "platform/directory/qnDirectory.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <QCloseEvent>
#include <QScreen>
#include <QKeyEvent>

namespace {

// LoadSettings and SaveSettings must be given the same pair of names: changing either one leaves
// settings that are already saved behind.
const QString kSettingsApplication = QStringLiteral("Sondrel3");
const QString kSettingsSection = QStringLiteral("AudioBrowser");

void logBrowser(const QString &text)
{
    WriteDebugLog(text, dbmMax);
}

} // namespace

frmMediaBrowser::frmMediaBrowser(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMediaBrowser"));
    setWindowTitle(QStringLiteral("Media Browser"));
    setSizeGripEnabled(true);
    ctlBrowser = new uMediaBrowser(this);
    connect(ctlBrowser, &uMediaBrowser::SendItemsToPad, this, &frmMediaBrowser::ctlBrowser_SendItemsToPad);
    connect(ctlBrowser, &uMediaBrowser::DisplayModeChanged, this, &frmMediaBrowser::ctlBrowser_DisplayModeChanged);
    connect(ctlBrowser, &uMediaBrowser::EditItem, this, &frmMediaBrowser::ctlBrowser_EditItem);
    connect(ctlBrowser, &uMediaBrowser::ImportIntoItem, this, &frmMediaBrowser::ctlBrowser_ImportIntoItem);
    connect(ctlBrowser, &uMediaBrowser::SelectionChanged, this, &frmMediaBrowser::ctlBrowser_SelectionChanged);
    connect(ctlBrowser, &uMediaBrowser::ChooseItem, this, &frmMediaBrowser::ctlBrowser_ChooseItem);

    // Loading.
    resize(Twips::ToPixelsX(HWndGrab1.minwidth), height());
    ctlBrowser->SetAllowEditing(true);
    ctlBrowser->SetAllowImporting(true);
    ctlBrowser->SetDisplayMode(2);
    // Called directly, so that the limits and size of mode 2 are in place whether or not the
    // control signalled the change.
    ctlBrowser_DisplayModeChanged(2);
    ctlBrowser->SetAudioObject(Tool().PlayoutAudio);
    if (Tool().UserDirectory) {
        ctlBrowser->SetCurrentUser(Tool().UserDirectory->CurrentUser());
        ctlBrowser->LoadSettings(kSettingsApplication, kSettingsSection);
    }
    // Started last, once the control has its audio object and, where there is a user directory,
    // its user and saved settings.
    ctlBrowser->Start();
}

frmMediaBrowser::~frmMediaBrowser()
{
    // Covers a window destroyed without being closed; after a close this does nothing. The browser
    // is a child widget, so it still exists while this body runs.
    Unload();
}

void frmMediaBrowser::SetDescription(const QString &description)
{
    m_description = description;
    setWindowTitle(description.isEmpty() ? QStringLiteral("Media Browser") : description);
}

QString frmMediaBrowser::HDReference() const
{
    return ctlBrowser->CurrentReference();
}

void frmMediaBrowser::SetHDReference(const QString &reference)
{
    ScopedCursor busy(Qt::WaitCursor);
    ctlBrowser->SetCurrentReference(reference);
}

// Mode 1 fixes both dimensions, mode 2 fixes the height at 7060 and leaves the width free from
// 5610 up, and mode 3 leaves both free. The caller's limitsize is carried over, and an unknown
// mode leaves the limits untouched.
bool frmMediaBrowser::DisplayModeLimits(qint32 mode, WindowSizeLimits &limits)
{
    switch (mode) {
    case 1:
        limits = {10950, 9000, 10950, 9000, limits.limitsize};
        return true;
    case 2:
        limits = {5610, 7060, 90000, 7060, limits.limitsize};
        return true;
    case 3:
        limits = {5610, 2000, 90000, 90000, limits.limitsize};
        return true;
    default:
        return false;
    }
}

// Brings the present size within the new mode's limits by working in twips and converting back. At
// 15 twips to the pixel, a window 800 pixels wide is 12000 twips; mode 1 clamps that to 10950, so
// it becomes 730 pixels. An unknown mode keeps the previous limits.
void frmMediaBrowser::ctlBrowser_DisplayModeChanged(qint32 mode)
{
    DisplayModeLimits(mode, HWndGrab1);
    HWndGrab1.apply(*this);
    const auto wholeTwips = [](double twips) { return qint32(TextFunctions::RoundHalfEven(twips)); };
    const int widthTwips =
        GeneralFunctions::Clamp(wholeTwips(Twips::FromPixelsX(width())), HWndGrab1.minwidth, HWndGrab1.maxwidth);
    const int heightTwips =
        GeneralFunctions::Clamp(wholeTwips(Twips::FromPixelsY(height())), HWndGrab1.minheight, HWndGrab1.maxheight);
    resize(Twips::ToPixelsX(widthTwips), Twips::ToPixelsY(heightTwips));
    keepOnScreen();
}

void frmMediaBrowser::keepOnScreen()
{
    // A larger display mode grows the window from its corner: it moves back into the screen's free area
    // rather than leave its mode list and close box beyond the edge.
    const QScreen *shown = screen();
    if (!isVisible() || !shown)
        return;
    const QRect free = shown->availableGeometry();
    // x(), y() and move() count from the outer frame while size() leaves it out, so the frame's
    // share is added before comparing.
    const QSize decoration = frameGeometry().size() - geometry().size();
    const QSize outer = size() + decoration;
    // QRect::right() is the last pixel inside, hence the + 1: with a free area of 0 to 1919, an
    // outer width of 1100 at x 1000 moves to 820. The outer qMax wins when the window is larger
    // than the area, which keeps its top left corner in view.
    const int left = qMax(free.left(), qMin(x(), free.right() + 1 - outer.width()));
    const int top = qMax(free.top(), qMin(y(), free.bottom() + 1 - outer.height()));
    if (left != x() || top != y())
        move(left, top);
}

void frmMediaBrowser::ctlBrowser_SendItemsToPad(HDItemList *items)
{
    if (!items)
        return;
    frmMain *main = frmMain::Current();
    if (!main)
        return;
    main->DisplayPad();
    uPad *pad = main->PadWindow().ctlPad;
    // The list counts from 1. The pad is told of the end and redrawn once, after the whole batch.
    for (int i = 1; i <= items->Count(); ++i)
        pad->AddItem(items->Item(i).MediaItem, false);
    pad->EndAddItems();
    pad->RefreshDisplay();
}

void frmMediaBrowser::ctlBrowser_EditItem(qint32 mediaId)
{
    PlaySysAudio *audio = Tool().PlayoutAudio;
    if (!audio || !audio->GetMediaItem(QString::number(mediaId), PlaySysAudio::lkRead))
        return;
    EditAudioExternally(mediaId);
}

void frmMediaBrowser::ctlBrowser_ImportIntoItem()
{
    qint32 mediaId = HDReference().toInt();
    ImportFileToMediaId(mediaId, QString(), nullptr);
}

void frmMediaBrowser::ctlBrowser_SelectionChanged()
{
    // Changes made while another window is active are passed over; event() calls this again on
    // activation.
    if (HDReference().isEmpty() || !isActiveWindow())
        return;
    PlaySysAudio *audio = Tool().PlayoutAudio;
    if (!audio || !audio->GetMediaItem(HDReference(), PlaySysAudio::lkRead))
        return;
    // A media item's spoken text is empty in this program.
    if (frmMain *main = frmMain::Current())
        main->Speak(QString());
}

void frmMediaBrowser::ctlBrowser_ChooseItem()
{
    if (frmMain *main = frmMain::Current())
        main->StopSpeaking();
    m_cancelled = false;
    // Hidden, not closed: the picker reads the choice, then unloads the window.
    hide();
}

bool frmMediaBrowser::event(QEvent *event)
{
    // An activation still on its way when the window was closed (a loaded desktop delivers it late) is
    // none: it must not turn the user's close into a choice, nor read a list the close emptied.
    if (event->type() == QEvent::WindowActivate && isVisible() && !m_unloaded) {
        // The list is refreshed on activation in every mode but 3.
        if (ctlBrowser->DisplayMode() != 3)
            ctlBrowser->Refresh();
        ctlBrowser_SelectionChanged();
        m_cancelled = false;
    }
    return QDialog::event(event);
}

void frmMediaBrowser::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves the window as its close box does: a cancel.
    if (HookedKey(*event) == Qt::Key_Escape) {
        event->accept();
        // close() goes through closeEvent, which marks the cancel and unloads; QDialog's own
        // Escape handling would call reject() instead.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmMediaBrowser::closeEvent(QCloseEvent *event)
{
    m_cancelled = true;
    Unload();
    event->accept();
    QDialog::closeEvent(event);
}

void frmMediaBrowser::Unload()
{
    if (m_unloaded)
        return;
    // Set before the steps, so that a close followed by destruction runs them once and a late
    // activation leaves the stopped browser alone. The settings are saved before Finish(), and the
    // audio object and user are taken away only after it.
    m_unloaded = true;
    logBrowser(QStringLiteral("Start frmMediaBrowser:Form_QueryUnload"));
    ctlBrowser->SaveSettings(kSettingsApplication, kSettingsSection);
    ctlBrowser->Finish();
    ctlBrowser->SetAudioObject(nullptr);
    ctlBrowser->SetCurrentUser(nullptr);
    logBrowser(QStringLiteral("Finish frmMediaBrowser:Form_QueryUnload"));
    logBrowser(QStringLiteral("Start frmMediaBrowser:Form_Unload"));
    logBrowser(QStringLiteral("Finish frmMediaBrowser:Form_Unload"));
}

void frmMediaBrowser::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    ctlBrowser->setGeometry(0, 0, width(), height());
}
