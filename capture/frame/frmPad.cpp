/*
 * Hosts the pad control in a window of its own and lays it out inside a fixed margin whenever the
 * window's size or state changes. The constructor hands the control the shared audio object and,
 * if there is a user directory, the current user. A cart request from the control is answered
 * through its reference argument.
 */
#include "capture/frame/frmPad.h"

#include "capture/frame/AudioManipulation_FN.h"
#include "capture/frame/KeyHook.h"
#include "capture/frame/Vuver45_Common.h"
#include "capture/frame/uPad.h"
#include "common/Twips.h"
#include "platform/directory/qnDirectory.h"

#include <QEvent>
#include <QKeyEvent>

namespace {

constexpr int kPadMarginTwips = 60;

} // namespace

frmPad::frmPad(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmPad"));
    setWindowTitle(QStringLiteral("Pad"));
    ctlPad = new uPad(this);
    connect(ctlPad, &uPad::CartWanted, this, &frmPad::ctlPad_CartWanted);
    HWndGrab1.apply(*this);
    resize(Twips::ToPixelsX(HWndGrab1.minwidth), Twips::ToPixelsY(HWndGrab1.minheight));
    ctlPad->SetAudioObject(Tool().PlayoutAudio);
    if (Tool().UserDirectory)
        ctlPad->SetCurrentUser(Tool().UserDirectory->CurrentUser());
    layOutPad();
}

frmPad::~frmPad() = default;

void frmPad::ctlPad_CartWanted(QString &reference)
{
    QString initial;
    qint32 modal = 1;
    const QString chosen = BrowseForCart(initial, modal);
    // Empty or non-numeric text gives 0 and leaves the reference alone. The number is written out
    // afresh, so " 0123 " becomes "123".
    const qint32 number = chosen.trimmed().toInt();
    if (number != 0)
        reference = QString::number(number);
}

void frmPad::layOutPad()
{
    // Skipped while minimized; changeEvent lays the pad out again when the window state changes
    // back.
    if (isMinimized())
        return;
    const int margin = Twips::ToPixelsX(kPadMarginTwips);
    ctlPad->setGeometry(margin, margin, qMax(0, width() - 2 * margin), qMax(0, height() - 2 * margin));
}

// The pad has no keys of its own: each key goes through the key hook, and what the hook leaves of it on
// to the window.
void frmPad::keyPressEvent(QKeyEvent *event)
{
    const int key = HookedKey(*event);
    if (key == event->key()) {
        QWidget::keyPressEvent(event);
        return;
    }
    QKeyEvent hooked(event->type(), key, event->modifiers(), event->text());
    QWidget::keyPressEvent(&hooked);
    // The base class saw only the copy, so its verdict is carried back for Qt to decide whether
    // the key goes on to a parent.
    event->setAccepted(hooked.isAccepted());
}

void frmPad::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutPad();
}

void frmPad::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        layOutPad();
}
