// The main window's menu bar and what its items do.
#include "capture/frame/frmMain.h"

#include "capture/frame/CaptureUtilities.h"
#include "capture/frame/Vuver45_Common.h"
#include "capture/frame/cSettings.h"
#include "capture/frame/frmAbout.h"
#include "capture/frame/frmMediaBrowser.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "newsdb/cNewsDB.h"
#include "platform/directory/DirectorySettings.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/prompt/iPrompter.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

using platform::PromptButtons;
using platform::PromptIcon;

// Builds the menu bar and carries out its commands. The items' actions are kept in members so that
// they can be switched on and off later. Clicks go to the handlers below, except that Exit closes
// the window, and housekeeping and the feed check are connected straight to the program object,
// which must therefore exist before the menus are built. Handlers that depend on an open database,
// the settings or a handed-in opener test for it first, because an item's enabled state alone does
// not guarantee it.
void frmMain::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    // This is the menu's own action, not the menu: disabling it greys out the whole menu in the
    // bar.
    mnuFile = file->menuAction();
    mnuAddSource = file->addAction(QStringLiteral("&Add Source"), this, &frmMain::mnuAddSource_Click);
    mnuRemoveSource = file->addAction(QStringLiteral("&Remove Source"), this, &frmMain::mnuRemoveSource_Click);
    file->addSeparator();
    mnuCartBrowser = file->addAction(QStringLiteral("Display Cart &Browser"), this, &frmMain::mnuCartBrowser_Click);
    file->addSeparator();
    mnuChangeDatabase = file->addAction(QStringLiteral("Change News &Database"), this, &frmMain::mnuChangeDatabase_Click);
    file->addSeparator();
    // Takes the same way through closeEvent as the window's close box, so the exit can still be
    // refused.
    mnuExit = file->addAction(QStringLiteral("E&xit"), this, [this] { close(); });

    QMenu *tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("mnuTools"));
    mnuTools = tools->menuAction();
    mnuHousekeeping = tools->addAction(QStringLiteral("Perform Housekeeping"), m_program.get(), &cCaptureProgram::PerformHouseKeeping);
    tools->addSeparator();
    // The doubled ampersand shows as one; a single one would be taken as a shortcut mark and not
    // shown.
    mnuCheckTwitterRSS = tools->addAction(QStringLiteral("Check Twitter && RSS Now"), m_program.get(), &cCaptureProgram::CheckTwitter);

    QMenu *settings = menuBar()->addMenu(QStringLiteral("Settin&gs"));
    settings->setObjectName(QStringLiteral("mnuSettings"));
    mnuSettings = settings->menuAction();
    mnuDatabaseSettings = settings->addAction(QStringLiteral("&News Database Settings"), this, &frmMain::mnuDatabaseSettings_Click);
    mnuDirectorySettings = settings->addAction(QStringLiteral("Contacts and Users D&irectory Settings"), this,
                                               &frmMain::mnuDirectorySettings_Click);
    settings->addSeparator();
    mnuFileLocations = settings->addAction(QStringLiteral("Zephra &File Locations"), this, &frmMain::mnuFileLocations_Click);
    settings->addSeparator();
    mnuVeskoSettings = settings->addAction(QStringLiteral("&Capture Program Settings"), this, &frmMain::mnuVeskoSettings_Click);
    settings->addSeparator();
    mnuTwitterRSSSettings = settings->addAction(QStringLiteral("Twitter and RSS Settings"), this,
                                                &frmMain::mnuTwitterRSSSettings_Click);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelp = help->menuAction();
    mnuHelpContents = help->addAction(QStringLiteral("&Help"), this, &frmMain::mnuHelpContents_Click);
    help->addSeparator();
    mnuCreateSupportFile = help->addAction(QStringLiteral("Create Support File"), this, &frmMain::mnuCreateSupportFile_Click);
    help->addSeparator();
    mnuVersionHistory = help->addAction(QStringLiteral("&Version History"), this, &frmMain::mnuVersionHistory_Click);
    help->addSeparator();
    mnuHelpAbout = help->addAction(QStringLiteral("&About Zephra News Capture QX"), this, &frmMain::mnuHelpAbout_Click);
    mnuAbout = mnuHelpAbout;

    // Offered once the program has handed in the support file window (SetSupportFileOpener).
    mnuCreateSupportFile->setEnabled(bool(m_supportFileOpener));
    // Enabled once a news database is open.
    for (QAction *action : {mnuDatabaseSettings, mnuTwitterRSSSettings, mnuCheckTwitterRSS, mnuHousekeeping})
        action->setEnabled(false);
}

void frmMain::mnuCartBrowser_Click()
{
    if (m_cartBrowser) {
        m_cartBrowser->close();
        // With WA_DeleteOnClose, close() only schedules the deletion. Deleting here makes the old
        // browser go before the new one is built, and Qt drops the scheduled deletion along with
        // the object.
        delete m_cartBrowser.data();
    }
    // Without a parent the browser is a window of its own. When the user closes it, it deletes
    // itself and the QPointer turns null, so the next click skips the block above.
    m_cartBrowser = new frmMediaBrowser(nullptr);
    m_cartBrowser->setAttribute(Qt::WA_DeleteOnClose);
    m_cartBrowser->show();
}

void frmMain::mnuChangeDatabase_Click()
{
    if (m_program->HouseKeeping()) {
        platform::Prompter().show(
            QStringLiteral("You must wait for Zephra News Capture to finish it's 'House Keeping' before you can change the database"),
            PromptButtons::Ok, PromptIcon::Exclamation, windowTitle(), this);
        return;
    }
    m_program->OpenNewsDatabase(QString(), true);
    // Runs whatever came of the opening, so that the menus and source windows match the slots
    // there are now.
    UpdateSourceMenus();
}

void frmMain::mnuDatabaseSettings_Click()
{
    // The database shows the dialog and PlayoutGeneral supplies the location passed to it, so both
    // are needed.
    if (!m_program->NewsDatabase() || !Tool().PlayoutGeneral)
        return;
    m_program->NewsDatabase()->DisplaySettings(Tool().PlayoutGeneral->GetLocation(PlaySysGeneral::lkNewsDataLocation));
    // Called without asking whether anything was changed in the dialog.
    m_program->LoadDatabaseSettings();
}

void frmMain::mnuDirectorySettings_Click()
{
    if (Tool().UserDirectory)
        DisplayDirectorySettings(*Tool().UserDirectory, this);
}

void frmMain::mnuFileLocations_Click()
{
    PlaySysGeneral *general = Tool().PlayoutGeneral.get();
    // The tests run left to right, so the null test protects the two calls after it. A refusal
    // ends the click without a message.
    if (!general || !general->CanChangeFileLocations(true) || !general->ProfileMayChangeFileLocations(Tool().ProfileName))
        return;
    // A false result alone shows nothing: the box appears only when LastError also has text.
    if (!general->DisplayFileLocations(QCoreApplication::instance(), GeneralFunctions::DebugLevel(), this)
        && !general->LastError().isEmpty())
        platform::Prompter().show(general->LastError(), PromptButtons::Ok, PromptIcon::Exclamation, windowTitle(), this);
}

void frmMain::mnuVeskoSettings_Click()
{
    if (m_program->Settings())
        m_program->Settings()->DisplaySettings(m_program->NewsDatabase(), this);
    // Stands outside the if, so it runs on each click, even when there are no settings to show.
    m_program->UpdateCaptureAudioRange();
}

void frmMain::mnuTwitterRSSSettings_Click()
{
    // Whatever the window changed, the Twitter program is given the subscriptions of the database again.
    if (m_dialogOpeners.TwitterRSSSettings)
        m_dialogOpeners.TwitterRSSSettings(*this);
    else
        WriteDebugLog(QStringLiteral("Twitter and RSS Settings: the subscriptions window is not available"), dbmNormal);
    // The clear is requested before the check, so that the check comes after it. Both run even
    // when no window could be shown.
    m_program->RequestTwitterFeedsClear();
    m_program->CheckTwitter();
}

void frmMain::mnuRemoveSource_Click()
{
    // Calling an empty std::function would throw, so without an opener the click does nothing.
    if (m_dialogOpeners.RemoveSource)
        m_dialogOpeners.RemoveSource(*this);
}

QString frmMain::HelpAddress()
{
    return platform::Registry::readText(platform::Hive::Machine, QStringLiteral("SOFTWARE\\Quensor\\Support"),
                                        QStringLiteral("Help"), QStringLiteral("https://www.quensor.example/help/capture"));
}

void frmMain::mnuHelpContents_Click()
{
    QDesktopServices::openUrl(QUrl(HelpAddress()));
}

void frmMain::SetSupportFileOpener(std::function<void(QWidget *)> opener)
{
    m_supportFileOpener = std::move(opener);
    // The opener may arrive before or after the menus are built. Before, the action is still null
    // and buildMenus sets its state from the stored opener; after, it is updated here, and handing
    // in an empty opener switches the item off again.
    if (mnuCreateSupportFile)
        mnuCreateSupportFile->setEnabled(bool(m_supportFileOpener));
}

void frmMain::mnuCreateSupportFile_Click()
{
    if (m_supportFileOpener)
        m_supportFileOpener(this);
}

void frmMain::mnuVersionHistory_Click()
{
    const QString document = GetVersionHistoryDocument();
    // Written as "not above zero", so a size of 0 and a negative one both end here, and the date
    // stored below stays as it was.
    if (document.isEmpty() || !(FileFunctions::FileSize(document) > 0))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(document));
    StoreUpdateInformationFileDate(document, QStringLiteral("CaptureQX"));
}

void frmMain::mnuHelpAbout_Click()
{
    frmAbout about(this);
    // exec() returns only once the dialog is closed, so the local object outlives its time on
    // screen.
    about.exec();
}
