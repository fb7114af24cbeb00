/*
 * Builds the window's controls, fills the icon list from pictures compiled into the program, and
 * places the window near the bottom right of the primary screen. The constructor's order matters:
 * the resources are registered before the pictures are loaded, and the size is set before the
 * placement that uses it. Afterwards the event filter makes the OK label act as a button that
 * hides the window, while a real close also stops the timer.
 */
#include "common/frmHandler.h"

#include "common/Twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

// The resources of a static library are registered by hand, outside any namespace, once.
static bool registerCommonResources()
{
    Q_INIT_RESOURCE(common);
    return true;
}

namespace {

constexpr int kHandlerWidth = 300;
constexpr int kHandlerHeight = 90;

} // namespace

const QStringList &frmHandler::BuiltInIconKeys()
{
    // Each key is also the name of its picture file, so "CD" loads :/common/icons/CD.png; the two
    // have to change together.
    static const QStringList keys{"Page", "Waveform", "CD", "Twitter", "RSS", "Clipboard", "ClipboardClock",
                                  "IRN", "Sky", "Download", "Filing"};
    return keys;
}

frmHandler::frmHandler(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    static const bool registered = registerCommonResources();
    Q_UNUSED(registered);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(kHandlerWidth, kHandlerHeight);

    picColourRenderer = new QLabel(this);
    picColourRenderer->setGeometry(0, 0, 16, 16);
    picColourRenderer->hide();

    tmrBackup = new QTimer(this);
    connect(tmrBackup, &QTimer::timeout, this, &frmHandler::tmrBackup_Timer);

    lblBackingUpDesc = new QLabel(QStringLiteral("Vesko is automatically creating a backup of your news database"), this);
    lblBackingUpDesc->setWordWrap(true);
    lblBackingUpDesc->setGeometry(24, 8, kHandlerWidth - 32, 40);

    pnlOK = new QLabel(QStringLiteral("OK"), this);
    pnlOK->setAlignment(Qt::AlignCenter);
    pnlOK->setFrameShape(QFrame::Panel);
    pnlOK->setFrameShadow(QFrame::Raised);
    pnlOK->setGeometry(kHandlerWidth - 80, kHandlerHeight - 32, 72, 24);
    // A QLabel has no clicked signal, so its mouse events are caught in eventFilter.
    pnlOK->installEventFilter(this);

    for (const QString &key : BuiltInIconKeys())
        imgListIcons.Add(key, QImage(":/common/icons/" + key + ".png"));

    placeAtBottomRight();
}

void frmHandler::placeAtBottomRight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // QRect::right() is the last column inside, hence the + 1. On a 1920-pixel-wide screen at 96
    // dpi, 60 twips are 4 pixels and x is 1919 + 1 - 300 - 4 = 1616.
    move(area.right() + 1 - width() - Twips::ToPixels(60, screen->logicalDotsPerInchX()),
         area.bottom() + 1 - height() - Twips::ToPixels(60 + 350, screen->logicalDotsPerInchY()));
}

void frmHandler::closeEvent(QCloseEvent *event)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    tmrBackup->stop();
    QWidget::closeEvent(event);
}

bool frmHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnlOK) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The release below takes the frame away, so the shape is set again here for the
            // sunken look to show.
            pnlOK->setFrameShape(QFrame::Panel);
            pnlOK->setFrameShadow(QFrame::Sunken);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            pnlOK->setFrameShape(QFrame::NoFrame);
            hide();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
