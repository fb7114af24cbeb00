// The capture program's main window started inside the test process on a fresh home: the first start,
// a second start, refused profile names, a second running copy, the close refusals and the shutdown.
#include <gtest/gtest.h>

#include "../../newsdb/NewsDbTestSupport.h"
#include "../CaptureProgramRun.h"

#include "common/DebugLog.h"
#include "common/iCommonWindows.h"
#include "newsdb/cNewsDB.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/directory/qnDirectory.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/secrets/PasswordProtection.h"
#include "platform/sql/DbConnectText.h"
#include "capture/frame/AudioSettings.h"
#include "ScriptedPrompter.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QProcess>
#include <QScreen>

#include <csignal>

using namespace capturetest;
using newsdbtest::InputBoxAnswerer;
using platform::Hive;
using platform::Registry;

namespace {

const QString kProfilesKey = "Software\\Quensor\\Zephra v3\\Profiles";
// Where the tools keep their machine values (how long a start waits for a copy that ends).
const QString kInstanceToolsKey = QStringLiteral("Software\\Quensor\\Zephra v3\\Tools");

QString profileFolder(const QString &profile)
{
    return testsupport::homeDir() + "/Corvane/Profiles/" + profile;
}

QStringList promptTexts()
{
    QStringList texts;
    for (const platform::PromptRecord &record : testsupport::prompts().shown())
        texts << record.text;
    return texts;
}

// The built program as a process of its own on the offscreen platform, in this test's home; True once
// it has loaded. Its first start must have been made in the test (nobody answers its questions).

bool startLoadedProgram(QProcess &program)
{
    const int loaded = occurrences(newsLog(), "Loaded OK");
    startBuiltProgram(program);
    return program.waitForStarted(10000)
        && waitFor([loaded] { return occurrences(newsLog(), "Loaded OK") == loaded + 1; }, 60000);
}

// The first start asks for the station's name; later starts find it.
void makeFirstStart()
{
    InputBoxAnswerer answerer;
    CaptureProgram first;
    ASSERT_TRUE(first.start());
}

} // namespace

TEST(frmMainStartup, FreshHomeCreatesProfileSettingsAndDatabaseAndShowsTheSourceWindows)
{
    InputBoxAnswerer answerer("Radio Test");
    CaptureProgram program;
    ASSERT_TRUE(program.start());
    frmMain &main = program.main();

    EXPECT_TRUE(Registry::keyExists(Hive::User, kProfilesKey + "\\" + kProfile));
    EXPECT_TRUE(QFile::exists(cSettings::ProfileSettingsFile(kProfile)));
    EXPECT_TRUE(QFile::exists(testsupport::homeDir() + "/News/News.sqlite"));
    EXPECT_EQ(answerer.asked, 1);

    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.Program().bFullyLoaded);
    ASSERT_TRUE(main.Program().NewsDatabase() && main.Program().NewsDatabase()->DatabaseInfo());
    EXPECT_EQ(main.windowTitle(), "Zephra News Capture QX by Corvane - Radio Test");
    ASSERT_EQ(main.SourceWindows().size(), 2u);   // slot 0 is never used
    frmSource *source = program.source(1);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->isVisible());
    EXPECT_TRUE(source->IsDisabledPanelShown());   // nothing configured yet
    EXPECT_EQ(source->StatusLamp(), cSourceRunner::ledRed);
    EXPECT_EQ(source->StatusText(), "This source is not configured");
    EXPECT_TRUE(main.Program().timerStartup.isActive());
    EXPECT_EQ(occurrences(newsLog(), "Zephra News Capture v4.5.0 Loaded OK"), 1);

    ASSERT_TRUE(program.stop());
    EXPECT_EQ(occurrences(newsLog(), "Zephra News Capture v4.5.0 Closed"), 1);
}

TEST(frmMainStartup, SecondStartNeitherValidatesNorAsksAgain)
{
    InputBoxAnswerer answerer;
    CaptureProgram program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.stop());
    writeProfileSources(3);

    ASSERT_TRUE(program.start());
    EXPECT_EQ(occurrences(debugLog(), "Updating Database Structure"), 1);
    EXPECT_EQ(answerer.asked, 1);
    EXPECT_EQ(program.main().SourceWindows().size(), 4u);
    // Stacked from the top left, 12000 by 3370 twips each; the main window holds its size.
    for (int slot = 1; slot <= 3; ++slot) {
        frmSource *source = program.source(slot);
        ASSERT_TRUE(source && source->isVisible()) << slot;
        EXPECT_EQ(source->parentWidget()->geometry(), QRect(0, 225 * (slot - 1), 800, 225)) << slot;
    }
    const frmMain &main = program.main();
    EXPECT_EQ(main.minimumSize(), main.maximumSize());
    EXPECT_LE(main.height(), QGuiApplication::primaryScreen()->availableGeometry().height());
    EXPECT_EQ(occurrences(newsLog(), "Loaded OK"), 2);
    ASSERT_TRUE(program.stop());
    EXPECT_EQ(occurrences(newsLog(), "Closed"), 2);
}

TEST(frmMainStartup, ANewsDatabaseThatCannotBeReachedLeavesTheWindowRunningWithoutSources)
{
    const QString server = "Provider=PostgreSQL;Data Source=127.0.0.1:1;User ID=quensor;Password=quensor";
    // The connection as an older version stored it (in the clear) and as it is stored now.
    const std::optional<QString> protectedServer = ProtectConnectText(server);
    ASSERT_TRUE(protectedServer.has_value());
    const QString protectedPassword = platform::DbConnectText::value(*protectedServer, {"Password"});
    for (const QString &stored : {server, *protectedServer}) {
        SCOPED_TRACE(stored.toStdString());
        Registry::writeText(Hive::Machine, "SOFTWARE\\Quensor\\Playout", "NewsConnection", stored);
        CaptureProgram program;
        ASSERT_TRUE(program.start());
        frmMain &main = program.main();
        EXPECT_TRUE(main.isVisible());
        EXPECT_TRUE(main.Program().bFullyLoaded);
        EXPECT_FALSE(main.Program().NewsDatabase()->DatabaseInfo());
        EXPECT_FALSE(main.SourceListExists());
        EXPECT_FALSE(main.Program().timerStartup.isActive());
        EXPECT_EQ(main.windowTitle(), "Zephra News Capture QX by Corvane");
        // The window says which database it is without, and why.
        EXPECT_TRUE(main.StatusText().startsWith("No news database is open: the news databases at "
                                                 "Provider=PostgreSQL;Data Source=127.0.0.1:1"))
            << main.StatusText().toStdString();
        EXPECT_TRUE(main.StatusText().contains("cannot be read")) << main.StatusText().toStdString();
        // Neither the password nor its protected form is shown or logged.
        for (const QString &secret : {QStringLiteral("Password=quensor"), protectedPassword}) {
            EXPECT_FALSE(main.StatusText().contains(secret));
            EXPECT_FALSE(debugLog().contains(secret));
        }
        EXPECT_TRUE(program.stop());
    }
}

TEST(frmMainStartup, StepsThatFailEndTheStartUpWithTheirLogLine)
{
    // A path below a plain file can never be made.
    const QString blocker = testsupport::homeDir() + "/blocker";
    ASSERT_TRUE(testsupport::writeFile(blocker, "not a folder"));
    struct Case
    {
        const char *what;
        const char *key;   // the playout engine's machine value that points below the file
        QString value;
        const char *logLine;
    };
    const Case cases[] = {
        {"the playout engine's media folder", "MediaFolder", blocker + "/Media",
         "Exit: couldn't Load Profile into Base Playout Object"},
        {"the user directory's folder", "Location1", blocker, "Failed so finished"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Registry::writeText(Hive::Machine, "SOFTWARE\\Quensor\\Playout", c.key, c.value);
        CaptureProgram program;
        EXPECT_FALSE(program.start());
        EXPECT_TRUE(debugLog().contains(c.logLine));
        Registry::deleteValue(Hive::Machine, "SOFTWARE\\Quensor\\Playout", c.key);
    }
    EXPECT_FALSE(debugLog().contains("Finished OK"));

    // Done, the steps log what they did: the directory opened, the database's engine named.
    InputBoxAnswerer answerer;
    CaptureProgram program;
    ASSERT_TRUE(program.start());
    EXPECT_EQ(Tool().PlayoutGeneral->Profile(), kProfile);
    EXPECT_EQ(Tool().UserDirectory->DirectoryFile(), testsupport::homeDir() + "/Users/Directory.ini");
    EXPECT_TRUE(QDir(testsupport::homeDir() + "/Users").exists());
    EXPECT_TRUE(debugLog().contains("Opening database (SQLite)"));
    EXPECT_FALSE(debugLog().contains("ADO SQLSERVER"));
    EXPECT_TRUE(program.main().StatusText().isEmpty());
}

// "/PLAYERS=n" replaces the profile's players (4) when n is a whole number from 1 on that differs from
// them, and the playout audio object is handed the result (the program object's start, no window).
TEST(frmMainStartup, ThePlayersSwitchReachesThePlayoutAudioObject)
{
    InputBoxAnswerer answerer;
    struct Case
    {
        const char *switchText;
        qint16 players;
        bool logged;
    };
    const Case cases[] = {{"/players=6", 6, true},  {"/PLAYERS=2.6", 3, true}, {"/PLAYERS=4", 4, false},
                          {"/PLAYERS=0", 4, false}, {"/PLAYERS=40000", 4, false}, {"/PLAYERS=many", 4, false}};
    HeadlessProgram program;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.switchText);
        const int before = occurrences(debugLog(), "Overriding NumberPlayers to ");
        ASSERT_TRUE(program.start({"/DEBUG=NORMAL", c.switchText}));
        EXPECT_EQ(Tool().Audio->NumberPlayers(), c.players);
        ASSERT_TRUE(Tool().PlayoutAudio);
        EXPECT_EQ(Tool().PlayoutAudio->NumberPlayers(), c.players);
        EXPECT_EQ(occurrences(debugLog(), "Overriding NumberPlayers to ") - before, c.logged ? 1 : 0);
        ASSERT_TRUE(program.stop());
    }
}

// The user directory is told what the program is before it opens, and its action log after (the program
// object's start, no window).
TEST(frmMainStartup, TheUserDirectoryIsSetUpForTheProgram)
{
    Registry::writeText(Hive::Machine, "SOFTWARE\\Quensor\\Playout", "Location15", "/srv/playout/shared");
    InputBoxAnswerer answerer;
    HeadlessProgram program;
    ASSERT_TRUE(program.start());
    const qnDirectory::Application &told = Tool().UserDirectory->ApplicationSettings();
    EXPECT_TRUE(told.FirstSwitch);
    EXPECT_TRUE(told.SecondSwitch);
    EXPECT_EQ(Tool().UserDirectory->Profile(), kProfile);
    EXPECT_EQ(told.Number, 16);
    EXPECT_EQ(told.ProductName, "Zephra News Capture QX");
    EXPECT_EQ(told.Options, 7);
    EXPECT_EQ(told.PlayoutFolder, "/srv/playout/shared");
    EXPECT_EQ(told.ActionLogNumber, 16);
    EXPECT_FALSE(told.ActionLogApplication.isEmpty());
}

// The program's own error messages (its copy of the common library) go up to the windows it hands the
// news database, which show them through the prompt service.
TEST(frmMainStartup, TheProgramShowsItsErrorMessagesThroughTheNewsDatabaseWindows)
{
    SetCommonWindows(nullptr);   // what the test main set: the program must set its own
    cNewsDB::SetWindows(nullptr);
    InputBoxAnswerer answerer;
    CaptureProgram program;
    ASSERT_TRUE(program.start());
    ASSERT_NE(CommonWindows(), nullptr);
    EXPECT_EQ(CommonWindows(), static_cast<iCommonWindows *>(cNewsDB::Windows()));
    testsupport::prompts().clear();
    ReportError("saving the file to /nowhere", errPathFileAccess, false);
    EXPECT_EQ(promptTexts(), QStringList{"There was a problem saving the file to /nowhere and the error's description "
                                         "was reported as : \n\n\"Path/File access error\""});
}

// However many sources, the window stays within the screen's available area; the sources scroll, and
// a slot added from the menu is scrolled into view.
TEST(frmMainStartup, TheWindowStaysOnTheScreenAndANewSlotScrollsIntoView)
{
    InputBoxAnswerer answerer;
    CaptureProgram program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.stop());
    writeProfileSources(3);
    ASSERT_TRUE(program.start());
    frmMain &main = program.main();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto *workspace = main.findChild<QMdiArea *>("workspace");
    ASSERT_TRUE(workspace);
    const auto inView = [&](int slot) {
        const QRect frame = program.source(slot)->parentWidget()->geometry();
        return frame.top() >= 0 && frame.bottom() < workspace->viewport()->height();
    };
    for (int sources = 3; sources <= 5; ++sources) {
        SCOPED_TRACE(sources);
        // (The offscreen screen is narrower than a source: its width is the docked panel's to keep.)
        EXPECT_GE(main.frameGeometry().top(), area.top());
        EXPECT_LE(main.frameGeometry().bottom(), area.bottom()) << main.frameGeometry().height() << " in " << area.height();
        ASSERT_EQ(int(main.SourceWindows().size()), sources + 1);
        if (sources > 3)
            EXPECT_TRUE(inView(sources)) << "the new slot is in view";
        main.mnuAddSource->trigger();
    }
    EXPECT_GT(workspace->verticalScrollBar()->maximum(), 0) << "the stack scrolls";
    EXPECT_TRUE(inView(6));
    workspace->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(inView(1));
}

TEST(frmMainStartup, ProfileNamesThatReachOutsideTheirFolderAreRefused)
{
    const QString refused[] = {"../Elsewhere", "Night/Desk", "Night\\Desk", "..", "Night..Desk"};
    CaptureProgram program;
    for (const QString &name : refused) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(program.start({"/DEBUG=NORMAL", "/Profile=" + name}));
        EXPECT_TRUE(debugLog().contains("Exit as the Profile name '" + name + "' is not allowed"));
    }
    QDirIterator everything(testsupport::homeDir(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (everything.hasNext())
        EXPECT_FALSE(everything.next().contains("Elsewhere")) << everything.filePath().toStdString();
    EXPECT_TRUE(Registry::subKeys(Hive::User, kProfilesKey).isEmpty());
    EXPECT_FALSE(QFile::exists(testsupport::homeDir() + "/News/News.sqlite"));

    // A plain name is a profile of its own.
    InputBoxAnswerer answerer;
    ASSERT_TRUE(program.start({"/DEBUG=NORMAL", "/Profile=Evening"}));
    EXPECT_EQ(Tool().ProfileName, "Evening");
    EXPECT_TRUE(QFile::exists(cSettings::ProfileSettingsFile("Evening")));
    EXPECT_TRUE(QDir(profileFolder("Evening")).exists());
}

TEST(frmMainSingleInstance, ASecondCopyEndsUnlessTheCommandLineSaysNoPrevCheck)
{
    ASSERT_NO_FATAL_FAILURE(makeFirstStart());
    // A copy that keeps running is waited for only briefly here.
    Registry::writeNumber(Hive::Machine, kInstanceToolsKey, "InstanceWaitMs", 300);
    QProcess running;
    ASSERT_TRUE(startLoadedProgram(running));

    CaptureProgram program;
    EXPECT_FALSE(program.start());
    EXPECT_TRUE(debugLog().contains("Exit as App already running"));
    EXPECT_EQ(occurrences(newsLog(), "Loaded OK"), 2);

    // A second copy started from a terminal says there why it ends.
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUENSOR_HOME", testsupport::homeDir());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.start(QCoreApplication::applicationDirPath() + "/ZephraWireDesk", {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains(
        ("another copy is already running for " + testsupport::homeDir()).toUtf8()));

    EXPECT_TRUE(program.start({"/DEBUG=NORMAL", "/NOPREVCHECK"}));
    EXPECT_TRUE(program.main().isVisible());
    EXPECT_TRUE(program.stop());

    ::kill(pid_t(running.processId()), SIGTERM);
    ASSERT_TRUE(running.waitForFinished(30000));
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), 0);
    // Once the running copy has ended, a plain start runs again.
    EXPECT_TRUE(program.start());
}

// A copy started while the running one ends (a restart) waits for it and runs; one started while it keeps
// running gives up after the wait. Both copies are processes of their own.
TEST(frmMainSingleInstance, ACopyStartedWhileTheRunningOneEndsWaitsForItAndRuns)
{
    ASSERT_NO_FATAL_FAILURE(makeFirstStart());
    Registry::writeNumber(Hive::Machine, kInstanceToolsKey, "InstanceWaitMs", 60000);
    QProcess first;
    ASSERT_TRUE(startLoadedProgram(first));
    const int waiting = occurrences(programLog("ZephraWireDesk"), "for it to end");
    const int loaded = occurrences(newsLog(), "Loaded OK");
    QProcess next;
    startBuiltProgram(next);
    ASSERT_TRUE(next.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return occurrences(programLog("ZephraWireDesk"), "for it to end") > waiting; }, 60000))
        << "the next copy did not wait for the first";
    EXPECT_EQ(next.state(), QProcess::Running);
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
    ASSERT_TRUE(waitFor([&] { return occurrences(newsLog(), "Loaded OK") == loaded + 1; }, 60000))
        << "the next copy did not start once the first had ended";
    EXPECT_GE(occurrences(programLog("ZephraWireDesk"), "The other copy ended: this one goes on"), 1);
    EXPECT_EQ(next.state(), QProcess::Running);

    // One that keeps running is waited for, then refused.
    Registry::writeNumber(Hive::Machine, kInstanceToolsKey, "InstanceWaitMs", 500);
    QProcess refused;
    startBuiltProgram(refused);
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_EQ(refused.exitCode(), 1);
    ::kill(pid_t(next.processId()), SIGTERM);
    ASSERT_TRUE(next.waitForFinished(30000));
    EXPECT_EQ(next.exitCode(), 0);
}

TEST(frmMainClose, EachRefusalKeepsTheProgramRunning)
{
    InputBoxAnswerer answerer;
    CaptureProgram program;
    ASSERT_TRUE(program.start());
    frmMain &main = program.main();
    frmSource *source = program.source(1);
    ASSERT_TRUE(source);

    const QString loading = "You must wait for Zephra News Capture to finish loading before you can quit";
    const QString reloading = "You must wait for Zephra News Capture to finish re-loading the Sources before you can quit";
    const QString processing =
        "You must wait for Zephra News Capture to finish processing the current Story/Index before you can quit";
    struct Case
    {
        const char *what;
        bool loaded;
        bool loadingSources;
        bool sourceProcessing;
        frmMain::CloseReason reason;
        QString refusal;   // the box shown; a system close shows none but logs it
    };
    const Case cases[] = {
        {"user close while loading", false, false, false, frmMain::crUser, loading},
        {"user close while sources reload", true, true, false, frmMain::crUser, reloading},
        {"user close while a story is processed", true, false, true, frmMain::crUser, processing},
        {"code close while loading and processing", false, true, true, frmMain::crCode, processing},
        {"system close while processing", true, false, true, frmMain::crSystem, processing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::prompts().clear();
        main.Program().bFullyLoaded = c.loaded;
        main.Program().bLoadingSources = c.loadingSources;
        source->Runner().SetProcessing(c.sourceProcessing);
        EXPECT_FALSE(main.QueryUnload(c.reason));
        EXPECT_FALSE(main.Program().bUnloading);
        EXPECT_EQ(promptTexts(), c.reason == frmMain::crSystem ? QStringList() : QStringList{c.refusal});
        EXPECT_TRUE(debugLog().contains("Close refused: " + c.refusal));
    }
    main.Program().bFullyLoaded = true;
    main.Program().bLoadingSources = false;
    source->Runner().SetProcessing(false);

    // A close while the database is housekeeping is refused from inside the run.
    QStringList duringHouseKeeping;
    QObject::connect(main.Program().NewsDatabase(), &cNewsDB::HouseKeepingStarted, [&] {
        testsupport::prompts().clear();
        duringHouseKeeping << (main.QueryUnload(frmMain::crCode) ? "accepted" : "refused") << promptTexts();
    });
    ASSERT_TRUE(main.Program().NewsDatabase()->PerformHouseKeeping(true));
    ASSERT_TRUE(newsdbtest::waitForHouseKeeping(*main.Program().NewsDatabase()));
    EXPECT_EQ(duringHouseKeeping,
              QStringList({"refused", "You must wait for Zephra News Capture to finish it's 'House Keeping' before you can quit"}));

    EXPECT_TRUE(source->isVisible());
    EXPECT_TRUE(main.Program().NewsDatabase());
    EXPECT_TRUE(program.stop());
}

TEST(frmMainClose, SystemCloseWaitsForTheStoryThenShutsDownInOrder)
{
    InputBoxAnswerer answerer;
    writeProfileSources(2);
    const QString folder = testsupport::homeDir() + "/Wire";
    writeSourceSlot(2, storyFolderSource(folder));
    CaptureProgram program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.beginSources());
    frmMain &main = program.main();
    EXPECT_TRUE(main.Program().tmrIndexLogs.isActive());
    frmSource *source = program.source(2);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->Runner().Polling().StoryTimer().isActive());

    source->Runner().SetProcessing(true);
    main.RequestSystemClose();
    QCoreApplication::processEvents();
    EXPECT_FALSE(program.finished());
    EXPECT_FALSE(main.Program().bUnloading);

    // The story is filed: the retried close goes through on its own.
    source->Runner().SetProcessing(false);
    ASSERT_TRUE(waitFor([&] { return program.finished(); }));
    EXPECT_TRUE(main.Program().bUnloading);
    EXPECT_FALSE(main.Program().tmrIndexLogs.isActive());
    EXPECT_FALSE(main.Program().tmrDiskSpace.isActive());
    EXPECT_FALSE(main.Program().NewsDatabase());
    EXPECT_FALSE(main.SourceWindow(1) || main.SourceWindow(2));
    EXPECT_FALSE(Tool().UserDirectory);

    const QString log = debugLog();
    EXPECT_TRUE(log.contains("Close requested by the system"));
    EXPECT_LT(log.indexOf("S02-Finished QueryUnload"), log.indexOf("S01-Finished QueryUnload"));   // last first
    EXPECT_LT(log.indexOf("S01-Finished QueryUnload"), log.indexOf("Shutdown finished"));
    EXPECT_TRUE(log.contains("Database Closed"));
    EXPECT_EQ(occurrences(newsLog(), "Zephra News Capture v4.5.0 Closed"), 1);
    // The configured slot saved its settings on the way out.
    cSettings settings;
    settings.ReadSettings(kProfile);
    EXPECT_EQ(platform::IniFile::readInt(settings.SourceIniFile(2), "Audio", "CaptureCartStart", -1), 9001);
}

TEST(frmMainClose, TheBuiltProgramShutsDownInOrderOnEachCloseSignal)
{
    ASSERT_NO_FATAL_FAILURE(makeFirstStart());
    const int closeSignals[] = {SIGTERM, SIGINT, SIGHUP};
    int closed = occurrences(newsLog(), "Zephra News Capture v4.5.0 Closed");
    int runs = 0;
    for (const int signalNumber : closeSignals) {
        SCOPED_TRACE(signalNumber);
        QProcess program;
        ASSERT_TRUE(startLoadedProgram(program));
        ::kill(pid_t(program.processId()), signalNumber);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(occurrences(newsLog(), "Zephra News Capture v4.5.0 Closed"), ++closed);
        const QString log = readAll(testsupport::homeDir() + "/DebugFiles/ZephraWireDesk."
                                    + QDate::currentDate().toString("yyyyMMdd") + ".log");
        EXPECT_TRUE(log.contains("Signal " + QString::number(signalNumber) + " received: closing"));
        EXPECT_EQ(occurrences(log, "Shutdown finished"), ++runs);
    }
}

// Headless, with no one to answer, the built program decides nothing by itself: a first start asks for the
// station's name until a close request ends the question, then comes up and closes in order, with no name
// stored. A start that finds the name asks nothing: it comes up loaded by itself and closes in order.
TEST(frmMainStartup, AHeadlessFirstStartAsksTheStationNameUntilAClose_AStartThatFindsTheNameLoadsWithoutAsking)
{
    const QString location = DatabaseList::DefaultLocation();
    const QString connection = DatabaseList::DefaultConnectText();
    const QString name = DatabaseList::DefaultName();
    const auto storedName = [&] {
        DatabaseList databases;
        const auto info = databases.GetDatabaseInfo(location, connection, name, true);
        return info ? info->StationName() : QStringLiteral("(no news database)");
    };

    QProcess first;
    const int opened = occurrences(debugLog(), "Start OpenNewsDatabase");
    startBuiltProgram(first);
    ASSERT_TRUE(first.waitForStarted(10000));
    // Its close signals are watched from before the news database is opened.
    ASSERT_TRUE(waitFor([opened] { return occurrences(debugLog(), "Start OpenNewsDatabase") > opened; }, 60000));
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(occurrences(newsLog(), "Zephra News Capture v4.5.0 Closed"), 1);
    EXPECT_EQ(storedName(), QString());

    // The name, stored as the first start's answer stores it. Nothing answers the next start, so it reaches
    // its loaded state only if it asks nothing.
    DatabaseList databases;
    ASSERT_TRUE(databases.StoreDatabaseValue(DatabaseList::vkStationName, "Radio Headless", location, connection,
                                             name))
        << databases.LastError().toStdString();
    QProcess second;
    ASSERT_TRUE(startLoadedProgram(second));
    ::kill(pid_t(second.processId()), SIGHUP);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(occurrences(newsLog(), "Zephra News Capture v4.5.0 Closed"), 2);
    EXPECT_EQ(storedName(), "Radio Headless");
}

TEST(frmMainClose, ASystemCloseDuringTheStartUpEndsTheProgramOnceItHasLoaded)
{
    // The close comes while the first start waits for the station's name.
    struct CloseOnQuestion : QObject
    {
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show && QByteArray(watched->metaObject()->className()) == "frmGoodInputBox") {
                for (QWidget *window : QApplication::topLevelWidgets()) {
                    if (auto *main = qobject_cast<frmMain *>(window))
                        main->RequestSystemClose();
                }
            }
            return false;
        }
    } closer;
    qApp->installEventFilter(&closer);
    InputBoxAnswerer answerer;
    CaptureProgram program;
    ASSERT_TRUE(program.start());
    qApp->removeEventFilter(&closer);
    EXPECT_EQ(answerer.asked, 1);

    ASSERT_TRUE(waitFor([&] { return program.finished(); }));
    const QString log = newsLog();
    EXPECT_LT(log.indexOf("Zephra News Capture v4.5.0 Loaded OK"), log.indexOf("Zephra News Capture v4.5.0 Closed"));
    EXPECT_TRUE(debugLog().contains("Shutdown finished"));
}
