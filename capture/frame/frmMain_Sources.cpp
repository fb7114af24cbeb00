// The source windows: creating them from the capture settings, the fixed stack they stand in, and the
// main window's size around them.
#include "capture/frame/frmMain.h"

#include "capture/frame/cSettings.h"
#include "capture/frame/iSourceWindow.h"
#include "common/DebugLog.h"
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

void logLine(const QString &text)
{
    WriteDebugLog(text, dbmNormal);
}

} // namespace

void frmMain::LoadSources()
{
    logLine(QStringLiteral("Starting LoadSources"));
    const int wanted = Settings() ? Settings()->NumberSources() : 0;
    mnuRemoveSource->setEnabled(wanted > 1);
    mnuAddSource->setEnabled(wanted < 10);
    bLoadingSources = true;
    m_program->tmrDiskSpace_Timer();
    m_program->tmrDiskSpace.start();
    logLine(QStringLiteral("Pre-create sources"));

    if (m_sources.empty())
        m_sources.push_back(nullptr);   // index 0 is never used
    for (int i = 1; i <= wanted; ++i) {
        if (i < int(m_sources.size()) && m_sources[i])
            continue;
        iSourceWindow *source = m_factory ? m_factory(*this) : nullptr;
        if (!source) {
            WriteDebugLog("Source window " + QString::number(i) + " could not be made", dbmNormal);
            continue;
        }
        QMdiSubWindow *frame = m_workspace->addSubWindow(source->Window(), Qt::SubWindow | Qt::CustomizeWindowHint
                                                                                   | Qt::WindowTitleHint);
        frame->setOption(QMdiSubWindow::RubberBandResize, false);
        frame->hide();
        if (i >= int(m_sources.size()))
            m_sources.resize(i + 1, nullptr);
        m_sources[i] = source;
        source->SetSourceNumber(qint16(i));
        source->LoadWindow();
        frame->setWindowTitle(QStringLiteral("Source ") + QString::number(i));
    }
    UpdateCaptureAudioRange();
    logLine(QStringLiteral("Sources Created OK"));
    logLine(QStringLiteral("Pre-set window size OK"));
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenHeightTwips = screen ? wholeTwipsY(screen->availableGeometry().height()) : 0;
    // The width is held to the screen's too, so that the window never outgrows it either way.
    ArrangeSourceWindows(Twips::ToPixelsY(screenHeightTwips - 600),
                         screen ? screen->availableGeometry().width() : 0);
    logLine(QStringLiteral("Set window size OK"));
    bLoadingSources = false;
    logLine(QStringLiteral("Finished LoadSources"));
}

void frmMain::BeginSources()
{
    if (m_sources.size() > 1 && Settings()) {
        for (int i = 1; i <= Settings()->NumberSources(); ++i) {
            if (iSourceWindow *source = SourceWindow(i))
                source->Begin();
        }
    }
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
    if (m_sources.size() > 1 && Settings()) {
        for (int i = 1; i <= Settings()->NumberSources(); ++i) {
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
    if (!Settings())
        return;
    Settings()->SetNumberSources(qint16(Settings()->NumberSources() + 1));
    Settings()->WriteSettings();
    LoadSources();
    ShowSourceWindow(Settings()->NumberSources());
    // The new slot is the last of the stack: the workspace scrolls down to it.
    if (iSourceWindow *source = SourceWindow(Settings()->NumberSources())) {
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

bool frmMain::UnloadSourceWindow(int index)
{
    iSourceWindow *source = SourceWindow(index);
    if (!source || !source->QueryUnload(crCode))
        return false;
    QWidget *frame = source->Window()->parentWidget();
    m_sources[index] = nullptr;
    // Deleted from the event loop, so no step of the window is on the stack when it goes.
    (frame ? frame : source->Window())->deleteLater();
    while (m_sources.size() > 1 && !m_sources.back())
        m_sources.pop_back();
    return true;
}

bool frmMain::CloseDBWindows()
{
    for (int i = int(m_sources.size()) - 1; i >= 1; --i) {
        iSourceWindow *source = m_sources[i];
        if (!source || !source->QueryUnload(crCode))
            continue;
        QWidget *frame = source->Window()->parentWidget();
        m_sources[i] = nullptr;
        (frame ? frame : source->Window())->deleteLater();
    }
    for (iSourceWindow *source : m_sources) {
        if (source)
            return false;
    }
    return true;
}
