// The news database of the capture program: the capture settings, the user's login, opening and preparing
// the database, the capture cart range and the RSS cart range.
#include "capture/frame/cCaptureProgram.h"

#include "capture/frame/CaptureUtilities.h"
#include "capture/frame/Vuver45_Common.h"
#include "capture/frame/cSettings.h"
#include "capture/frame/iCaptureAsk.h"
#include "shared/qnGeneral.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/databases/DatabaseChooser.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/directory/qnDirectory.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/registry/Registry.h"
#include "platform/sql/DbConnectText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <limits>

using platform::Hive;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::Registry;

namespace {

const QString kCaption = QStringLiteral("Zephra News Capture QX by Corvane");
const QString kProductName = QStringLiteral("Zephra News Capture");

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

bool cCaptureProgram::ReadSettings(const QString &profile)
{
    m_settings = std::make_unique<cSettings>();
    return m_settings->ReadSettings(profile);
}

void cCaptureProgram::CreateDatabase()
{
    ToolObjects &tool = Tool();
    tool.PlayoutGeneral->AddCallback(this);
    // A first start writes the profile's defaults out, so the station finds the file it can change.
    if (!QFile::exists(m_settings->INIFile))
        m_settings->WriteSettings();
    m_database = std::make_unique<cNewsDB>();
    m_database->SetParentApp(QCoreApplication::instance());
    m_database->SetCallback(this);
    m_database->SetDebugMode(GeneralFunctions::DebugLevel());
    m_database->SetZephraDatabase(tool.PlayoutGeneral.get());
    connectDatabaseEvents();
}

void cCaptureProgram::LogLoaded()
{
    if (m_database)
        m_database->AppendToLog(kProductName + " v" + QCoreApplication::applicationVersion() + " Loaded OK");
}

void cCaptureProgram::Shutdown()
{
    finishFeedAppends();   // what the fetcher handed over is on disk before the program goes
    if (m_database) {
        disconnect(m_database.get(), nullptr, this, nullptr);
        m_database->AppendToLog(kProductName + " v" + QCoreApplication::applicationVersion() + " Closed");
        m_database->CloseNewsDatabase();
        m_database.reset();
    }
    ToolObjects &tool = Tool();
    if (tool.UserDirectory) {
        tool.UserDirectory->Logout();
        LogActionToDirectory(16, 1, QStringLiteral("Closed"), kProductName, 1);
        tool.UserDirectory.reset();
    }
    if (tool.PlayoutGeneral)
        tool.PlayoutGeneral->RemoveCallback(this);
}

bool cCaptureProgram::LoginToDirectory()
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

void cCaptureProgram::OpenLastNewsDatabase()
{
    QString databaseName;
    if (Registry::readNumber(Hive::Machine, profileKey(), QStringLiteral("OpenPreviousNewsDatabase"), 1) != 0)
        databaseName = Registry::readText(Hive::Machine, profileKey(), QStringLiteral("Lastv4Database"));
    logLine(QStringLiteral("Choosing Database"));
    openNewsDatabase(databaseName, true, SoleDatabase::Take);
}

void cCaptureProgram::OpenNewsDatabase(const QString &strDatabase, bool PromptForDB)
{
    openNewsDatabase(strDatabase, PromptForDB, SoleDatabase::Choose);
}

void cCaptureProgram::openNewsDatabase(const QString &strDatabase, bool PromptForDB, SoleDatabase sole)
{
    logLine("Start OpenNewsDatabase Database:'" + strDatabase + "', " + (PromptForDB ? "Prompt" : "NoPrompt"));
    ToolObjects &tool = Tool();
    if (!m_database || !tool.PlayoutGeneral)
        return;
    if (tool.UserDirectory)
        m_database->SetCurrentUser(tool.UserDirectory->CurrentUser());
    m_database->CloseNewsDatabase();

    tmrTwitter.stop();
    emit databaseClosed();

    const QString connection = tool.PlayoutGeneral->GetLocation(PlaySysGeneral::lkNewsConnection);
    const QString location = tool.PlayoutGeneral->GetLocation(PlaySysGeneral::lkNewsDataLocation);
    if (connection.isEmpty()) {
        m_ask.Ask(
            QStringLiteral("Zephra News will only work with SQL Server - it does not support Jet or Access Databases so "
                           "you will need to configure a SQL Server Connection in 'Zephra File Locations'\n\n"
                           "Please contact Quensor for more information"),
            PromptButtons::Ok, PromptIcon::Critical, kCaption);
        logLine(QStringLiteral("Exit frmMain:OpenNewsDatabase - Jet/Access not supported"), dbmMax);
        noNewsDatabase(QStringLiteral("no news database connection is set in the file locations"));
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
                noNewsDatabase("the news database '" + name + "' cannot be found at " + platform::DbConnectText::mask(connection));
                return;
            }
            name.clear();
        }
    }

    bool tried = false;
    // Every way to the end of this operation passes here: the splash, the finish line. After an opening
    // was tried the splash stays a tenth of a second, closed from the event loop: sources work meanwhile,
    // and no wait here may run their steps inside this one.
    const auto finish = [&] {
        emit openingEnded(tried);
        logLine("Finish OpenNewsDatabase DB:'" + name + "'");
    };

    if (name.isEmpty()) {
        name = chooseNewsDatabase(chooser, location, connection, sole);
        if (name.isEmpty()) {
            finish();
            return;
        }
    }

    logLine(QStringLiteral("Loading Splash"));
    emit openingShown();
    logLine(QStringLiteral("Prevalidate database"));

    tried = true;
    if (m_database->OpenNewsDatabase(location, connection, name, natCapture) != 0) {
        noNewsDatabase("the news database '" + name + "' at " + platform::DbConnectText::mask(connection)
                       + " could not be opened (the debug log says why)");
        finish();
        return;
    }
    emit openingValidated();

    prepareNewsDatabase(location);
    if (!linkPlayoutDatabase(chooser, connection)) {
        const QString why = "The news database '" + name + "' has no playout database to work with, so no source runs";
        setStatusText(why);
        logLine(why);
        emit openingEnded(false);
        return;
    }
    startOnNewsDatabase(name);
    finish();
}

// Until a database opens, the window says which one it is without and why.
void cCaptureProgram::noNewsDatabase(const QString &why)
{
    setStatusText(QStringLiteral("No news database is open: ") + why);
    logLine(QStringLiteral("No news database is open: ") + why);
}

// The news database to open when none was named or the named one is missing: the only one (when sole
// says to take it), a new one made when there is none and the user wants it, else the user's choice.
// Empty, with the reason shown, when there is none to open.
QString cCaptureProgram::chooseNewsDatabase(DatabaseChooser &chooser, const QString &location, const QString &connection,
                                            SoleDatabase sole)
{
    QString name;
    logLine("Get Number Databases in '" + location + "'");
    QString onlyName;
    const qint32 count = chooser.Databases().NumberDatabases(DatabaseList::dkNews, location, connection, &onlyName);
    if (count == 0) {
        logLine(QStringLiteral("No Databases, prompt for auto-create"));
        if (m_ask.Ask(QStringLiteral("Do you want a new News Database to be automatically created for you?"),
                      PromptButtons::YesNo, PromptIcon::Question, kCaption)
            == PromptAnswer::Yes) {
            logLine(QStringLiteral("Call to Validate new DB 'News4'"));
            if (chooser.Databases().CreateDatabase(DatabaseList::dkNews, location, connection, QStringLiteral("ZephraNews4"),
                                                   QStringLiteral("Zephra v4 News Database"), true))
                name = QStringLiteral("ZephraNews4");
        }
    } else if (count == 1 && sole == SoleDatabase::Take) {
        name = onlyName;
    } else {
        logLine(QStringLiteral("Displaying Choose Database Dialog"));
        const QString preselected = Registry::readText(Hive::User, profileKey(), QStringLiteral("LastV4Database"));
        name = m_ask.ChooseDatabase(chooser, DatabaseList::dkNews, location, connection, preselected);
    }
    if (name.isEmpty()) {
        logLine(QStringLiteral("No database selected so jump to end of function"));
        const QString where = platform::DbConnectText::mask(connection);
        const QString listError = chooser.Databases().LastError();
        if (!listError.isEmpty())
            noNewsDatabase("the news databases at " + where + " cannot be read: " + listError);
        else if (count == 0)
            noNewsDatabase("there is none at " + where + " and none was made");
        else
            noNewsDatabase(QStringLiteral("none was chosen"));
    }
    return name;
}

// This computer's marks in the database just opened, its documents' folder and its story templates, and
// its own downloads left in the shared Temp folder cleared.
void cCaptureProgram::prepareNewsDatabase(const QString &location)
{
    cNewsDBSettings *settings = m_database->Settings();
    const QString computer = SystemFunctions::MachineName();
    settings->SetDatabaseSetting(QStringLiteral("Capture.ComputerName"), QString(), computer);
    settings->SetDatabaseSetting(QStringLiteral("Audio.CaptureRangeStart"), 0, 0);
    settings->SetDatabaseSetting(QStringLiteral("Audio.CaptureRangeEnd"), 0, 0);

    const QString databaseLocation = m_database->DatabaseInfo() ? m_database->DatabaseInfo()->DatabaseLocation() : location;
    FileFunctions::CreateFolder(databaseLocation + QStringLiteral("/HTMLDocs"));
    m_ask.CopyStoryTemplates(databaseLocation);
    // Only this computer's own downloads: the Temp folder is shared by every capturing computer.
    QDir temp(location + QStringLiteral("/Temp"));
    for (const QString &file : temp.entryList({computer + QStringLiteral("-*.*")}, QDir::Files))
        QFile::remove(temp.filePath(file));
}

// The program's work on the database just opened and linked: the station, the category tree, the
// sources and the database's settings, and the start-up timer.
void cCaptureProgram::startOnNewsDatabase(const QString &name)
{
    Tool().PlayoutGeneral->SelectStation(QStringLiteral("0"));
    m_database->UpdateCategoryTree();
    m_stationId = 0;
    LoadAdvertsLogSettings(m_stationId);

    LoadSources();
    LoadDatabaseSettings();

    timerStartup.start();
    emit databaseOpened(m_database->DatabaseInfo() ? m_database->DatabaseInfo()->StationName() : QString());
    Registry::writeText(Hive::Machine, profileKey(), QStringLiteral("Lastv4Database"), name);
    setStatusText(QString());
}

// Connects the playout engine to the playout database that this news database works with, asking for
// one when there is a choice; True when connected.
bool cCaptureProgram::linkPlayoutDatabase(DatabaseChooser &chooser, const QString &connection)
{
    PlaySysGeneral &playout = *Tool().PlayoutGeneral;
    cNewsDBSettings *settings = m_database->Settings();
    QString playoutName = settings->DatabaseSetting(QStringLiteral("Zephra5Database"), QString()).toString();
    const bool fromSetting = !playoutName.isEmpty();
    if (!fromSetting) {
        QString onlyName;
        const qint32 count = chooser.Databases().NumberDatabases(DatabaseList::dkPlayout, {}, connection, &onlyName);
        if (count == 0) {
            m_ask.Ask(
                QStringLiteral("Zephra News QX could not find any Zephra Playout v5 Databases to connect to.\r\n\r\n"
                               "Please use Zephra Playout to create a database, then try reopening this database"),
                PromptButtons::Ok, PromptIcon::Exclamation, kCaption);
            logLine(QStringLiteral("Exit: couldn't find any v5 databases"));
            return false;
        }
        if (count == 1) {
            playoutName = onlyName;
        } else {
            m_ask.Ask(
                QStringLiteral("You will next be asked to select the correct Zephra Playout v5 Database to connect this News database to."),
                PromptButtons::Ok, PromptIcon::Information, kCaption);
            playoutName = m_ask.ChooseDatabase(chooser, DatabaseList::dkPlayout, {}, connection, {});
            if (playoutName.isEmpty()) {
                logLine(QStringLiteral("Exit: user didn't choose a Zephra5 Database"));
                return false;
            }
        }
    }
    bool chosenHere = !fromSetting;
    if (!playout.ConnectToDatabase(playoutName)) {
        playoutName = m_ask.ChooseDatabase(chooser, DatabaseList::dkPlayout, {}, connection, {});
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

void cCaptureProgram::UpdateCaptureAudioRange()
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
        for (int slot = 1; slot <= m_settings->NumberSources(); ++slot) {
            const iSourceRunner *source = Source(slot);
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

void cCaptureProgram::LoadDatabaseSettings()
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

bool cCaptureProgram::LaunchPagewick()
{
    // A downloader started under a second ago is still coming up: a second one would only compete
    // for its caption.
    if (!m_pagewickStarting.hasExpired())
        return true;
    if (!m_ask.StartDownloader())
        return false;
    m_pagewickStarting.setRemainingTime(kPagewickStartMs);
    return true;
}
