// The news database of the capture program: the user's login, opening and preparing the database, the
// capture cart range and the RSS cart range.
#include "capture/frame/frmMain.h"

#include "capture/frame/CaptureUtilities.h"
#include "capture/frame/Vuver45_Common.h"
#include "capture/frame/cSettings.h"
#include "capture/frame/frmSplash.h"
#include "capture/frame/iSourceWindow.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/databases/DatabaseChooser.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/directory/qnDirectory.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/prompt/PromptService.h"
#include "platform/registry/Registry.h"
#include "platform/sql/DbConnectText.h"
#include "shared/qnGeneral.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <limits>

using platform::Hive;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::PromptService;
using platform::Registry;

namespace {

const QString kCaption = QStringLiteral("Zephra News Capture QX by Corvane");

void logLine(const QString &text, int level = dbmNormal)
{
    WriteDebugLog(text, level);
}

QString profileKey()
{
    return QStringLiteral("Software\\Corvane\\Zephra News v4.5\\CaptureQX\\Profiles\\") + Tool().ProfileName;
}

// A cart number kept as text, rounded; 0 for an empty or non-numeric text or one past 32 bits.
qint32 cartNumber(const QString &text)
{
    const qint64 number = TextFunctions::WholeLeadingNumber(text);
    return number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max() ? qint32(number) : 0;
}

} // namespace

bool frmMain::LoginToDirectory()
{
    ToolObjects &tool = Tool();
    if (!tool.UserDirectory)
        return false;
    if (tool.UserDirectory->Login(QStringLiteral("RuviZarodir4"), profileKey(), 16, QStringLiteral("Zephra News Capture QX"), 0) != 0)
        return false;
    if (m_database)
        m_database->SetCurrentUser(tool.UserDirectory->CurrentUser());
    return true;
}

void frmMain::OpenNewsDatabase(const QString &strDatabase, bool PromptForDB)
{
    logLine("Start OpenNewsDatabase Database:'" + strDatabase + "', " + (PromptForDB ? "Prompt" : "NoPrompt"));
    ToolObjects &tool = Tool();
    if (!m_database || !tool.PlayoutGeneral)
        return;
    if (tool.UserDirectory)
        m_database->SetCurrentUser(tool.UserDirectory->CurrentUser());
    m_database->CloseNewsDatabase();

    mnuTwitterRSSSettings->setEnabled(false);
    mnuCheckTwitterRSS->setEnabled(false);
    mnuDatabaseSettings->setEnabled(false);
    tmrTwitter.stop();
    setWindowTitle(kCaption);
    // Until a database opens, the window says which one it is without and why.
    const auto noDatabase = [this](const QString &why) {
        m_statusText->setText(QStringLiteral("No news database is open: ") + why);
        logLine(m_statusText->text());
    };

    const QString connection = tool.PlayoutGeneral->GetLocation(PlaySysGeneral::lkNewsConnection);
    const QString location = tool.PlayoutGeneral->GetLocation(PlaySysGeneral::lkNewsDataLocation);
    if (connection.isEmpty()) {
        PromptService::instance().show(
            QStringLiteral("Zephra News will only work with SQL Server - it does not support Jet or Access Databases so "
                           "you will need to configure a SQL Server Connection in 'Zephra File Locations'\n\n"
                           "Please contact Quensor for more information"),
            PromptButtons::Ok, PromptIcon::Critical, windowTitle(), this);
        logLine(QStringLiteral("Exit frmMain:OpenNewsDatabase - Jet/Access not supported"), dbmMax);
        noDatabase(QStringLiteral("no news database connection is set in the file locations"));
        return;
    }

    logLine(QStringLiteral("Create Databases Object"));
    DatabaseChooser chooser;
    QString name = strDatabase;
    if (!name.isEmpty()) {
        if (name.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive))
            name.chop(4);
        logLine(QStringLiteral("Check Database Exists"));
        if (!chooser.Databases().GetDatabaseInfo(location, connection, name, true)) {
            logLine(QStringLiteral("Database is missing"));
            if (!PromptForDB) {
                logLine(QStringLiteral("Exit OpenNewsDatabase as cannot be found"));
                noDatabase("the news database '" + name + "' cannot be found at " + platform::DbConnectText::mask(connection));
                return;
            }
            name.clear();
        }
    }

    bool opened = false;
    bool tried = false;
    // Every way to the end of this operation passes here: the splash, the finish line. After an opening
    // was tried the splash stays a tenth of a second, closed from the event loop: sources work meanwhile,
    // and no wait here may run their steps inside this one.
    const auto finish = [&] {
        if (tried && m_ownsSplash)
            m_splashClose.start();
        else
            closeOwnSplash();
        logLine("Finish OpenNewsDatabase DB:'" + name + "'");
    };

    if (name.isEmpty()) {
        logLine("Get Number Databases in '" + location + "'");
        QString onlyName;
        const qint32 count = chooser.Databases().NumberDatabases(DatabaseList::dkNews, location, connection, &onlyName);
        if (count == 0) {
            logLine(QStringLiteral("No Databases, prompt for auto-create"));
            if (PromptService::instance().show(QStringLiteral("Do you want a new News Database to be automatically created for you?"),
                                               PromptButtons::YesNo, PromptIcon::Question, windowTitle(), this)
                == PromptAnswer::Yes) {
                logLine(QStringLiteral("Call to Validate new DB 'News4'"));
                if (chooser.Databases().CreateDatabase(DatabaseList::dkNews, location, connection, QStringLiteral("ZephraNews4"),
                                                       QStringLiteral("Zephra v4 News Database"), true))
                    name = QStringLiteral("ZephraNews4");
            }
        } else if (count == 1) {
            // One database only: nothing to choose between, so a first start needs no questions.
            name = onlyName;
        } else {
            logLine(QStringLiteral("Displaying Choose Database Dialog"));
            const QString preselected = Registry::readText(Hive::User, profileKey(), QStringLiteral("LastV4Database"));
            name = chooser.ChooseDatabase(DatabaseList::dkNews, location, connection, preselected, this);
        }
        if (name.isEmpty()) {
            logLine(QStringLiteral("No database selected so jump to end of function"));
            const QString where = platform::DbConnectText::mask(connection);
            const QString listError = chooser.Databases().LastError();
            if (!listError.isEmpty())
                noDatabase("the news databases at " + where + " cannot be read: " + listError);
            else if (count == 0)
                noDatabase("there is none at " + where + " and none was made");
            else
                noDatabase(QStringLiteral("none was chosen"));
            finish();
            return;
        }
    }

    logLine(QStringLiteral("Loading Splash"));
    // The splash of an opening just finished goes now: this opening shows its own.
    if (m_splashClose.isActive()) {
        m_splashClose.stop();
        closeOwnSplash();
    }
    if (!m_splash || m_splash->LastIconChangedIndex() == 0) {
        if (!m_splash) {
            m_splash = std::make_unique<frmSplash>();
            m_ownsSplash = true;
        }
        m_splash->SetNumberIcons(2);
        m_splash->SetIconInfo(1, QStringLiteral("validate"), QStringLiteral("Validate Database"));
        m_splash->SetIconInfo(2, QStringLiteral("opendatabase"), QStringLiteral("Open Database"));
        m_splash->SetLastIconChangedIndex(0);
    }
    const qint16 firstIcon = qint16(m_splash->LastIconChangedIndex() + 1);
    // The start-up's splash may have been cut to its own steps meanwhile: the two steps of the opening
    // are shown all the same.
    if (m_splash->NumberIcons() < firstIcon + 1) {
        m_splash->SetNumberIcons(qint16(firstIcon + 1));
        m_splash->SetIconInfo(firstIcon, QStringLiteral("validate"), QStringLiteral("Validate Database"));
        m_splash->SetIconInfo(qint16(firstIcon + 1), QStringLiteral("opendatabase"), QStringLiteral("Open Database"));
    }
    if (!CommandLine().contains(QLatin1String("/SILENT"), Qt::CaseInsensitive))
        m_splash->show();
    logLine(QStringLiteral("Prevalidate database"));
    m_splash->SetCurrentAction(QStringLiteral("Validating the Database"));
    m_splash->SetCurrentAction(QStringLiteral("Opening the Database"));

    tried = true;
    if (m_database->OpenNewsDatabase(location, connection, name, natCapture) != 0) {
        noDatabase("the news database '" + name + "' at " + platform::DbConnectText::mask(connection)
                   + " could not be opened (the debug log says why)");
        finish();
        return;
    }
    m_splash->SetIconInfo(firstIcon, QStringLiteral("validateon"), QStringLiteral("Validate Database"));
    m_splash->SetIconInfo(qint16(firstIcon + 1), QStringLiteral("opendatabaseon"), QStringLiteral("Open Database"));

    cNewsDBSettings *settings = m_database->Settings();
    const QString computer = SystemFunctions::MachineName();
    settings->SetDatabaseSetting(QStringLiteral("Capture.ComputerName"), QString(), computer);
    settings->SetDatabaseSetting(QStringLiteral("Audio.CaptureRangeStart"), 0, 0);
    settings->SetDatabaseSetting(QStringLiteral("Audio.CaptureRangeEnd"), 0, 0);

    const QString databaseLocation = m_database->DatabaseInfo() ? m_database->DatabaseInfo()->DatabaseLocation() : location;
    FileFunctions::CreateFolder(databaseLocation + QStringLiteral("/HTMLDocs"));
    CopyStoryTemplates(databaseLocation, this);
    // Only this computer's own downloads: the Temp folder is shared by every capturing computer.
    QDir temp(location + QStringLiteral("/Temp"));
    for (const QString &file : temp.entryList({computer + QStringLiteral("-*.*")}, QDir::Files))
        QFile::remove(temp.filePath(file));

    if (!linkPlayoutDatabase(chooser, connection)) {
        m_statusText->setText("The news database '" + name + "' has no playout database to work with, so no source runs");
        logLine(m_statusText->text());
        closeOwnSplash();
        return;
    }

    tool.PlayoutGeneral->SelectStation(QStringLiteral("0"));
    m_database->UpdateCategoryTree();
    m_stationId = 0;
    LoadAdvertsLogSettings(m_stationId);

    LoadSources();
    LoadDatabaseSettings();

    mnuTwitterRSSSettings->setEnabled(true);
    timerStartup.start();
    mnuCheckTwitterRSS->setEnabled(!CommandLine().contains(QLatin1String("/disabletwitterrss"), Qt::CaseInsensitive));
    mnuDatabaseSettings->setEnabled(true);
    const QString station = m_database->DatabaseInfo() ? m_database->DatabaseInfo()->StationName() : QString();
    setWindowTitle(kCaption + " - " + station);
    mnuHousekeeping->setEnabled(true);
    Registry::writeText(Hive::Machine, profileKey(), QStringLiteral("Lastv4Database"), name);
    opened = true;
    Q_UNUSED(opened);
    m_statusText->clear();
    finish();
}

// Connects the playout engine to the playout database that this news database works with, asking for
// one when there is a choice; True when connected.
bool frmMain::linkPlayoutDatabase(DatabaseChooser &chooser, const QString &connection)
{
    PlaySysGeneral &playout = *Tool().PlayoutGeneral;
    cNewsDBSettings *settings = m_database->Settings();
    QString playoutName = settings->DatabaseSetting(QStringLiteral("Zephra5Database"), QString()).toString();
    const bool fromSetting = !playoutName.isEmpty();
    if (!fromSetting) {
        QString onlyName;
        const qint32 count = chooser.Databases().NumberDatabases(DatabaseList::dkPlayout, {}, connection, &onlyName);
        if (count == 0) {
            PromptService::instance().show(
                QStringLiteral("Zephra News QX could not find any Zephra Playout v5 Databases to connect to.\r\n\r\n"
                               "Please use Zephra Playout to create a database, then try reopening this database"),
                PromptButtons::Ok, PromptIcon::Exclamation, windowTitle(), this);
            logLine(QStringLiteral("Exit: couldn't find any v5 databases"));
            return false;
        }
        if (count == 1) {
            playoutName = onlyName;
        } else {
            PromptService::instance().show(
                QStringLiteral("You will next be asked to select the correct Zephra Playout v5 Database to connect this News database to."),
                PromptButtons::Ok, PromptIcon::Information, windowTitle(), this);
            playoutName = chooser.ChooseDatabase(DatabaseList::dkPlayout, {}, connection, {}, this);
            if (playoutName.isEmpty()) {
                logLine(QStringLiteral("Exit: user didn't choose a Zephra5 Database"));
                return false;
            }
        }
    }
    bool chosenHere = !fromSetting;
    if (!playout.ConnectToDatabase(playoutName)) {
        playoutName = chooser.ChooseDatabase(DatabaseList::dkPlayout, {}, connection, {}, this);
        if (playoutName.isEmpty()) {
            logLine(QStringLiteral("Exit: user didn't choose a Zephra5 Database"));
            return false;
        }
        if (!playout.ConnectToDatabase(playoutName)) {
            logLine(QStringLiteral("Exit: couldn't initialise Base Playout Object"));
            return false;
        }
        chosenHere = true;
    }
    if (chosenHere)
        settings->SetDatabaseSetting(QStringLiteral("Zephra5Database"), QString(), playoutName);
    return true;
}

void frmMain::UpdateCaptureAudioRange()
{
    logLine(QStringLiteral("Start frmMain:UpdateCaptureAudioRange"), dbmMax);
    if (!m_database || !m_settings)
        return;
    cNewsDBSettings *settings = m_database->Settings();
    const auto store = [&](qint32 start, qint32 end) {
        settings->SetCaptureAudioRangeStart(start);
        settings->SetCaptureAudioRangeEnd(end);
        settings->SetDatabaseSetting(QStringLiteral("Audio.CaptureRangeStart"), 0, settings->CaptureAudioRangeStart());
        settings->SetDatabaseSetting(QStringLiteral("Audio.CaptureRangeEnd"), 0, settings->CaptureAudioRangeEnd());
    };
    if (m_settings->AudioCaptureManualRange) {
        logLine(QStringLiteral("Forcing to Manual Range"), dbmMax);
        store(m_settings->AudioCaptureStartCartRange, m_settings->AudioCaptureEndCartRange);
    } else {
        logLine(QStringLiteral("Pre-source interation"), dbmMax);
        qint32 lowest = 0;
        qint32 highest = 0;
        for (int i = 1; i <= m_settings->NumberSources(); ++i) {
            const iSourceWindow *source = SourceWindow(i);
            if (!source || !source->HasSourceConfig())
                continue;
            const qint32 start = source->audioStartCart();
            const qint32 end = source->audioEndCart();
            if (start > 0 && end > 0) {
                if (start < lowest || lowest == 0)
                    lowest = start;
                if (end > highest || highest == 0)
                    highest = end;
            }
        }
        if (lowest >= 1 && highest >= 1)
            store(lowest, highest);
    }
    logLine(QStringLiteral("Finish frmMain:UpdateCaptureAudioRange"), dbmMax);
}

void frmMain::LoadDatabaseSettings()
{
    if (!m_database)
        return;
    const cNewsDBSettings *settings = m_database->Settings();
    const qint32 end = settings->CaptureAudioRangeEnd();
    // Without a capture range the default would be carts 1 to 101, which belong to the playout system:
    // then no range stands until one is set for RSS.
    m_rssCartStart = cartNumber(
        settings->DatabaseSetting(QStringLiteral("RSSCartRangeStart"), end > 0 ? QString::number(end + 1) : QString()).toString());
    m_rssCartEnd = cartNumber(
        settings->DatabaseSetting(QStringLiteral("RSSCartRangeEnd"), end > 0 ? QString::number(end + 101) : QString()).toString());
    if (m_rssCartStart < 1 || m_rssCartEnd < m_rssCartStart)
        logLine(QStringLiteral("No RSS cart range set: RSS audio is not imported until one is set"));
    m_rssLastCart = cartNumber(settings->DatabaseSetting(QStringLiteral("RSSLastCapturedCart"), QString()).toString());
}

void frmMain::closeOwnSplash()
{
    m_splashClose.stop();
    if (m_ownsSplash) {
        m_splash.reset();
        m_ownsSplash = false;
    }
}

bool frmMain::LaunchPagewick()
{
    // A downloader started under a second ago is still coming up: a second one would only compete
    // for its caption.
    if (!m_pagewickStarting.hasExpired())
        return true;
    if (!StartPagewick(this))
        return false;
    m_pagewickStarting.setRemainingTime(kPagewickStartMs);
    return true;
}
