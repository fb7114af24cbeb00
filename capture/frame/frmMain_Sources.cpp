// The source windows: one made for each runner the program makes, the fixed stack they stand in, and
// the main window's size around them.
#include "capture/frame/frmMain.h"

#include "capture/frame/cSettings.h"
#include "capture/frame/iSourceWindow.h"
#include "common/TextFunctions.h"
#include "common/Twips.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStatusBar>

namespace {

constexpr int kSourceWidthTwips = 12000;
constexpr int kSourceHeightTwips = 3370;

// A length in pixels as whole twips, as the size limits keep it.
int wholeTwipsX(int pixels)
{
    return int(TextFunctions::RoundHalfEven(Twips::FromPixelsX(pixels)));
}

int wholeTwipsY(int pixels)
{
    return int(TextFunctions::RoundHalfEven(Twips::FromPixelsY(pixels)));
}

} // namespace

void frmMain::addSourceWindow(int slot, iSourceRunner &runner)
{
    iSourceWindow *source = m_windowFactory ? m_windowFactory(*this, runner) : nullptr;
    if (!source)
        return;
    if (slot >= int(m_sources.size()))
        m_sources.resize(slot + 1, nullptr);   // index 0 is never used
    QMdiSubWindow *frame = m_workspace->addSubWindow(source->Window(), Qt::SubWindow | Qt::CustomizeWindowHint
                                                                               | Qt::WindowTitleHint);
    frame->setOption(QMdiSubWindow::RubberBandResize, false);
    frame->hide();
    m_sources[slot] = source;
    source->LoadWindow();
    frame->setWindowTitle(QStringLiteral("Source ") + QString::number(slot));
}

void frmMain::dropSourceWindow(int slot)
{
    iSourceWindow *source = SourceWindow(slot);
    if (!source)
        return;
    QWidget *frame = source->Window()->parentWidget();
    m_sources[slot] = nullptr;
    // Deleted from the event loop, so no step of the window is on the stack when it goes.
    (frame ? frame : source->Window())->deleteLater();
    while (m_sources.size() > 1 && !m_sources.back())
        m_sources.pop_back();
}

void frmMain::arrangeLoadedSources()
{
    const int wanted = m_program->Settings() ? m_program->Settings()->NumberSources() : 0;
    mnuRemoveSource->setEnabled(wanted > 1);
    mnuAddSource->setEnabled(wanted < 10);
    if (m_sources.empty())
        m_sources.push_back(nullptr);   // index 0 is never used
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenHeightTwips = screen ? wholeTwipsY(screen->availableGeometry().height()) : 0;
    // The width is held to the screen's too, so that the window never outgrows it either way.
    ArrangeSourceWindows(Twips::ToPixelsY(screenHeightTwips - 600),
                         screen ? screen->availableGeometry().width() : 0);
}

void frmMain::ArrangeSourceWindows(int maxHeightPixels, int maxWidthPixels)
{
    // The stack stands from the top of the workspace, so it is laid out unscrolled.
    m_workspace->verticalScrollBar()->setValue(0);
    m_workspace->horizontalScrollBar()->setValue(0);
    int count = 0;
    int stackWidth = 0;
    int stackHeight = 0;
    for (iSourceWindow *source : m_sources) {
        if (!source)
            continue;
        QWidget *frame = source->Window()->parentWidget() ? source->Window()->parentWidget() : source->Window();
        frame->setGeometry(0, Twips::ToPixelsY(kSourceHeightTwips) * count, Twips::ToPixelsX(kSourceWidthTwips),
                           Twips::ToPixelsY(kSourceHeightTwips));
        stackWidth = Twips::ToPixelsX(kSourceWidthTwips);
        stackHeight += Twips::ToPixelsY(kSourceHeightTwips);
        ++count;
    }
    // The limits are the outer size's, the window manager's frame included; the inner size is what stays
    // once the frame is taken off. Before the first showing the frame is not known: a title bar stands in.
    QSize frameExtra = frameGeometry().size() - size();
    if (!isVisible() || frameExtra.isEmpty())
        frameExtra = QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    const int scrollBar = qMax(17, style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_workspace) + 2);
    // The inner size: the stack, the status bar, the docked panel and the menu bar, 5 pixels each way over.
    int width = stackWidth + 5;
    int height = stackHeight + statusBar()->sizeHint().height() + picDirectCapture->height()
        + menuBar()->sizeHint().height() + 5;
    if (maxWidthPixels > 0 && width + frameExtra.width() > maxWidthPixels) {
        width = maxWidthPixels - frameExtra.width();
        height += scrollBar;
    }
    if (maxHeightPixels > 0 && height + frameExtra.height() > maxHeightPixels) {
        height = maxHeightPixels - frameExtra.height();
        width += scrollBar;   // room for the workspace's scroll bar: the sources scroll
        if (maxWidthPixels > 0)
            width = qMin(width, maxWidthPixels - frameExtra.width());
    }
    minwidth = maxwidth = wholeTwipsX(width);
    minheight = maxheight = wholeTwipsY(height);
    applySizeLimits();

    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Centred in the screen's available area (without its panels), never above its top.
    const QRect area = screen->availableGeometry();
    const int outerWidth = width + frameExtra.width();
    const int outerHeight = height + frameExtra.height();
    int left = area.left() + (area.width() - outerWidth) / 2;
    if (x() > screen->geometry().right())   // on a second monitor to the right: centred there, as wide as the first
        left = screen->geometry().width() + (screen->geometry().width() - outerWidth) / 2;
    move(left, area.top() + qMax(0, (area.height() - outerHeight) / 2));
}

void frmMain::applySizeLimits()
{
    setMinimumSize(Twips::ToPixelsX(minwidth), Twips::ToPixelsY(minheight));
    setMaximumSize(Twips::ToPixelsX(maxwidth), Twips::ToPixelsY(maxheight));
    resize(Twips::ToPixelsX(minwidth), Twips::ToPixelsY(minheight));
}

void frmMain::UpdateSourceMenus()
{
    if (m_sources.empty()) {
        m_workspace->setBackground(palette().brush(QPalette::Dark));
        minheight = maxheight = wholeTwipsY(height());
        minwidth = maxwidth = wholeTwipsX(width());
        applySizeLimits();
        mnuRemoveSource->setEnabled(false);
        return;
    }
    if (m_sources.size() > 1 && m_program->Settings()) {
        for (int i = 1; i <= m_program->Settings()->NumberSources(); ++i) {
            if (iSourceWindow *source = SourceWindow(i)) {
                if (QWidget *frame = source->Window()->parentWidget())
                    frame->show();
                source->Window()->show();
            }
        }
    }
    m_workspace->setBackground(palette().brush(QPalette::Button));
    mnuRemoveSource->setEnabled(true);
}

void frmMain::mnuAddSource_Click()
{
    if (!m_program->Settings())
        return;
    m_program->AddSource();
    ShowSourceWindow(m_program->Settings()->NumberSources());
    // The new slot is the last of the stack: the workspace scrolls down to it.
    if (iSourceWindow *source = SourceWindow(m_program->Settings()->NumberSources())) {
        const QWidget *frame = source->Window()->parentWidget() ? source->Window()->parentWidget() : source->Window();
        QScrollBar *scroll = m_workspace->verticalScrollBar();
        scroll->setMaximum(qMax(scroll->maximum(), frame->geometry().bottom() + 1 - m_workspace->viewport()->height()));
        scroll->setValue(scroll->maximum());
    }
}

void frmMain::ShowSourceWindow(int index)
{
    if (iSourceWindow *source = SourceWindow(index)) {
        if (QWidget *frame = source->Window()->parentWidget())
            frame->show();
        source->Window()->show();
    }
}
