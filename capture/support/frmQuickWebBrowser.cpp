/*
 * Runs a topmost browser window whose toolbars can edit and save a local page, save a copy of it
 * or print it. SetEditable, SetEmailable and SetPrintable decide which bars are seen, and Navigate
 * hands the address to the view. The view's signals then drive the wait cursor, the current page
 * and the enabled state of the edit bar's save button. That state doubles as the mark for unsaved
 * edits, which closeEvent asks about. Closing unloads the window for good: later calls to Navigate
 * are ignored.
 */
#include "capture/support/frmQuickWebBrowser.h"

#include "capture/frame/KeyHook.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/Twips.h"
#include "common/uWebBrowser.h"
#include "platform/prompt/iPrompter.h"
#include "platform/text/AnsiText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSaveFile>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Passed along with every Navigate call, also when there is nothing to post.
const QString kPostHeaders = QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n");

void logBrowser(const QString &text, int indent = qnNone)
{
    WriteDebugLog(text, dbmMax, indent);
}

QString localPath(const QString &address)
{
    return address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(address).toLocalFile() : address;
}

QToolBar *makeToolBar(QWidget *parent, const QString &name)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(name);
    // Icons with tool tips: the window may be as narrow as 333 pixels.
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(QSize(16, 16));
    return bar;
}

QAction *addButton(QToolBar *bar, const QString &key, const QString &text, const QString &tip, QStyle::StandardPixmap icon)
{
    QAction *action = bar->addAction(bar->style()->standardIcon(icon), text);
    // The key becomes the object name, which button() searches for and the click handlers receive.
    action->setObjectName(key);
    action->setToolTip(tip);
    return action;
}

} // namespace

frmQuickWebBrowser::frmQuickWebBrowser(QWidget *owner)
    : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmQuickWebBrowser"));
    setWindowTitle(QStringLiteral("Quick Web Browser"));

    CoolBar1 = new QWidget(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    lblCaption = new QLabel(CoolBar1);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setMinimumWidth(Twips::ToPixelsX(1500));
    bandTools = new QWidget(CoolBar1);
    bandTools->setObjectName(QStringLiteral("bandTools"));

    toolButtons = makeToolBar(bandTools, QStringLiteral("toolButtons"));
    QAction *save = addButton(toolButtons, QStringLiteral("save"), QStringLiteral("Save"),
                              QStringLiteral("Save the edited page"), QStyle::SP_DialogSaveButton);
    save->setEnabled(false);   // nothing edited yet
    QAction *edit = addButton(toolButtons, QStringLiteral("edit"), QStringLiteral("Edit"), QStringLiteral("Edit"),
                              QStyle::SP_FileDialogContentsView);
    edit->setCheckable(true);
    toolPrint = makeToolBar(bandTools, QStringLiteral("toolPrint"));
    addButton(toolPrint, QStringLiteral("save"), QStringLiteral("Save"), QStringLiteral("Save"), QStyle::SP_DriveHDIcon);
    addButton(toolPrint, QStringLiteral("email"), QStringLiteral("Email"), QStringLiteral("Email document"),
              QStyle::SP_MessageBoxInformation);
    addButton(toolPrint, QStringLiteral("print"), QStringLiteral("Print"), QStringLiteral("Print"),
              QStyle::SP_FileDialogDetailedView);
    // Both bars have a "save" button, so the key alone does not tell which was pressed; the bar is
    // captured too and picks the handler.
    for (QToolBar *bar : {toolButtons, toolPrint})
        for (QAction *action : bar->actions())
            connect(action, &QAction::triggered, this, [this, bar, key = action->objectName()] {
                if (bar == toolButtons)
                    toolButtons_ButtonClick(key);
                else
                    toolPrint_ButtonClick(key);
            });

    auto *tools = new QHBoxLayout(bandTools);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(toolPrint);
    tools->addWidget(toolButtons);
    auto *bands = new QHBoxLayout(CoolBar1);
    bands->setContentsMargins(Twips::ToPixelsX(60), Twips::ToPixelsY(30), Twips::ToPixelsX(120), Twips::ToPixelsY(30));
    bands->addWidget(lblCaption, 1);
    bands->addWidget(bandTools);

    wbBrowser = new uWebBrowser(this);
    wbBrowser->setObjectName(QStringLiteral("wbBrowser"));
    // Lets eventFilter see key presses that go to the view, so Escape can close the window while
    // the page has the focus.
    wbBrowser->installEventFilter(this);
    connect(wbBrowser, &uWebBrowser::BeforeNavigate, this, &frmQuickWebBrowser::wbBrowser_BeforeNavigate);
    connect(wbBrowser, &uWebBrowser::NavigateComplete, this, &frmQuickWebBrowser::wbBrowser_NavigateComplete);
    connect(wbBrowser, &uWebBrowser::PageChanged, this, &frmQuickWebBrowser::wbBrowser_PageChanged);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Twips::ToPixelsX(60), 0, Twips::ToPixelsX(60), Twips::ToPixelsY(60));
    layout->setSpacing(0);
    layout->addWidget(CoolBar1);
    layout->addWidget(wbBrowser, 1);

    HWndGrab1.apply(*this);
    resize(Twips::ToPixelsX(9000), Twips::ToPixelsY(7500));

    // The load: the properties start False (stored only), the print bar hidden, the window topmost.
    m_editable = false;
    // True from here until the window closes. Nothing sets it again, so showing pages after a
    // close takes a new window object.
    m_loaded = true;
    m_emailable = false;
    m_printable = false;
    toolPrint->hide();
    toolButtons->hide();
    bandTools->hide();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    wbBrowser->ClearPage();
}

frmQuickWebBrowser::~frmQuickWebBrowser()
{
    // The override cursor belongs to the whole application, so a window destroyed during a load
    // has to take its wait cursor away with it.
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
}

void frmQuickWebBrowser::Navigate(const QString &Caption, const QString &URL, const QString &PostHeaders)
{
    if (!m_loaded) {
        logBrowser(QStringLiteral("Exit frmQuickWebBrowser:Navigate - Not loaded"));
        return;
    }
    logBrowser(QStringLiteral("Start frmQuickWebBrowser:Navigate"), qnIndent);
    lblCaption->setText(Caption);
    // A missing or empty local file is shown as empty by the view; nothing is written into it.
    wbBrowser->Navigate(URL, platform::toAnsi(PostHeaders), kPostHeaders);
    // Editing is offered only for local addresses, because savePage writes the page back to its
    // path.
    button(toolButtons, QStringLiteral("edit"))->setEnabled(IsLocalAddress(URL));
    logBrowser(QStringLiteral("Finish frmQuickWebBrowser:Navigate"), qnOutdent);
}

void frmQuickWebBrowser::SetEditable(bool Editable)
{
    m_editable = Editable;
    if (!m_loaded)
        return;
    // The bars sit inside bandTools, so the band has to be visible too before either can be seen.
    showBands();
    toolButtons->setVisible(Editable);
    // This also takes away the mark for unsaved edits, so closing no longer asks about them.
    if (!Editable)
        button(toolButtons, QStringLiteral("save"))->setEnabled(false);
}

void frmQuickWebBrowser::SetEmailable(bool Emailable)
{
    m_emailable = Emailable;
    if (!m_loaded)
        return;
    showBands();
    // Two properties share this bar; it stays as long as either of them wants it.
    toolPrint->setVisible(m_emailable || m_printable);
    if (!Emailable) {
        button(toolPrint, QStringLiteral("email"))->setEnabled(false);
        button(toolPrint, QStringLiteral("save"))->setEnabled(false);
    }
}

void frmQuickWebBrowser::SetPrintable(bool Printable)
{
    m_printable = Printable;
    showBands();
    toolPrint->setVisible(m_emailable || m_printable);
    // Hidden by itself, since the bar may remain on show for the sake of the other property.
    button(toolPrint, QStringLiteral("print"))->setVisible(Printable);
}

bool frmQuickWebBrowser::IsLocalAddress(const QString &address)
{
    return address.startsWith(QLatin1String("\\\\")) || address.startsWith(QLatin1Char('/'))
        || address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)
        || (address.size() > 1 && address.at(1) == QLatin1Char(':'));
}

void frmQuickWebBrowser::toolButtons_ButtonClick(const QString &key)
{
    // Qt has already flipped the checkable edit button when its click arrives, so its checked
    // state is the mode to switch to.
    const QString name = key.toLower();
    if (name == QLatin1String("save"))
        savePage();
    else if (name == QLatin1String("edit"))
        wbBrowser->SetEditMode(button(toolButtons, QStringLiteral("edit"))->isChecked());
}

void frmQuickWebBrowser::toolPrint_ButtonClick(const QString &key)
{
    const QString name = key.toLower();
    if (name == QLatin1String("print"))
        wbBrowser->PrintPage(true);
    else if (name == QLatin1String("save"))
        saveCopy();
    // "email" has no action.
}

QAction *frmQuickWebBrowser::button(QToolBar *bar, const QString &key) const
{
    // An unknown key gives null, and the callers use the result unchecked, so keys have to match
    // those given to addButton. Direct children are enough, as the bar is the parent of its
    // actions.
    return bar->findChild<QAction *>(key, Qt::FindDirectChildrenOnly);
}

bool frmQuickWebBrowser::savePage()
{
    // The format follows the page's extension; a page of another kind is not written.
    const QString extension = FileFunctions::FileExtension(m_currentPage).toLower();
    const bool plain = extension == QLatin1String("txt");
    if (plain || extension == QLatin1String("htm") || extension == QLatin1String("html")) {
        // The address was reported by the view and may have the "file:" form, which QFile cannot
        // open.
        QFile file(localPath(m_currentPage));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            SetLastError(errPathFileAccess, file.errorString());
            ReportError(QStringLiteral("saving the file to ") + m_currentPage, errPathFileAccess, false);
            // Leaves the save button enabled, so the edits still count as unsaved and closeEvent
            // keeps the window open.
            return false;
        }
        const QString text = plain ? wbBrowser->PlainText() : wbBrowser->BodyInnerHTML();
        // A line end is added at each save: a text page holding "abc" is stored as the five bytes
        // of "abc\r\n".
        file.write((text + QStringLiteral("\r\n")).toUtf8());
    }
    button(toolButtons, QStringLiteral("save"))->setEnabled(false);
    return true;
}

// A copy of the page as it was read or fetched, under a name the user chooses.
void frmQuickWebBrowser::saveCopy()
{
    QString chosen = ChooseSaveFile(this, QStringLiteral("Save"), m_saveAsName, QStringLiteral("HTML Files (*.htm)|*.htm"));
    if (chosen.isEmpty())
        return;
    // "report" is saved as "report.htm", while "report.txt" keeps the extension the user typed.
    if (FileFunctions::FileExtension(chosen).isEmpty())
        chosen += QStringLiteral(".htm");
    // Offered as the suggested name the next time a copy is saved.
    m_saveAsName = chosen;
    // The copy is built aside and takes the chosen name only at commit, so an existing file is not
    // left half overwritten.
    QSaveFile copy(chosen);
    if (copy.open(QIODevice::WriteOnly)) {
        copy.write(wbBrowser->PageSource());
        copy.commit();
    }
}

// Keys pressed in the page come through here and those the window itself receives through
// keyPressEvent; both end in handleKey. Returning true keeps the key from the page.
bool frmQuickWebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    // The window sees the page's keys before the page does.
    if (watched == wbBrowser && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

void frmQuickWebBrowser::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

bool frmQuickWebBrowser::handleKey(QKeyEvent *event)
{
    // HookedKey is told whether the page is merely being read or is in edit mode. Any answer but
    // Escape leaves the key to its usual handling.
    if (HookedKey(*event, !wbBrowser->EditMode()) != Qt::Key_Escape)
        return false;
    event->accept();
    close();
    return true;
}

void frmQuickWebBrowser::closeEvent(QCloseEvent *event)
{
    // Asked only while loaded, so a second close after unload raises no question. "No" falls
    // through and closes without writing.
    if (m_loaded && button(toolButtons, QStringLiteral("save"))->isEnabled()) {
        const platform::PromptAnswer answer = platform::Prompter().show(
            QStringLiteral("Do you want to save your changes?"), platform::PromptButtons::YesNoCancel,
            platform::PromptIcon::Question, {}, this);
        // Yes closes only once the edits are in the file: a failed save keeps the window and its edits.
        if (answer == platform::PromptAnswer::Cancel || (answer == platform::PromptAnswer::Yes && !savePage())) {
            event->ignore();
            return;
        }
    }
    // Has to wait for the answer, because it clears the page and the edits with it.
    unload();
    QWidget::closeEvent(event);
}

void frmQuickWebBrowser::showBands()
{
    bandTools->setVisible(m_editable || m_emailable || m_printable);
}

void frmQuickWebBrowser::wbBrowser_BeforeNavigate()
{
    // Qt stacks override cursors. The flag allows one push however often navigation starts before
    // it completes, so that a single restore brings the normal cursor back.
    if (!m_busyCursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    m_busyCursor = true;
}

void frmQuickWebBrowser::wbBrowser_NavigateComplete(const QString &URL)
{
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
    m_busyCursor = false;
    wbBrowser->SetNavigateDone(true);
    // Taken from the address the view reports, not the one passed to Navigate; savePage derives
    // both the path and the format from it.
    m_currentPage = URL;
}

void frmQuickWebBrowser::wbBrowser_PageChanged()
{
    // Changes reported while the window is not editable do not count as edits, so they raise no
    // question on closing.
    if (m_editable)
        button(toolButtons, QStringLiteral("save"))->setEnabled(true);
}

void frmQuickWebBrowser::unload()
{
    m_loaded = false;
    // A page still on its way is given up, and with it its NavigateComplete.
    wbBrowser->ClearPage();
    // With the load given up, no completion will come to restore the cursor, so it is done here.
    // Clearing the flag keeps the destructor from restoring a second time.
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
    m_busyCursor = false;
}
