#pragma once

// What the capture program's tests share: the program started inside the test process as its main()
// starts it (the main window with real source windows) or its program object alone without any window,
// the files a station writes to set a source up,
// waits bounded in time, and readers of the program's logs.

#include "capture/config/CaptureRegistryKey.h"
#include "capture/config/cSourceConfig.h"
#include "capture/frame/CaptureUtilities.h"
#include "capture/frame/Vuver45_Common.h"
#include "capture/frame/cCaptureProgram.h"
#include "capture/frame/cSettings.h"
#include "capture/frame/frmMain.h"
#include "capture/sources/frmSource.h"
#include "capture/sources/wire/uComm3.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/LocalZoneWatch.h"
#include "newsdb/cNewsDB.h"
#include "platform/databases/DatabaseChooser.h"
#include "platform/databases/DatabaseList.h"
#include "platform/ini/IniFile.h"
#include "platform/registry/Registry.h"
#include "platform/secrets/PasswordProtection.h"
#include "platform/sql/DbConnectText.h"
#include "platform/sql/DbConnection.h"
#include "shared/qnGeneral.h"

#include "../newsdb/NewsTemplates.h"
#include "ScratchDatabase.h"
#include "TestHome.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <functional>
#include <memory>

namespace capturetest {

inline const QString kProfile = QStringLiteral("Profile1");

// Runs the event loop until the condition holds or the time is up; True when it holds.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    return testsupport::waitUntil(condition, timeoutMs);
}

inline QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Today's debug log of the program alone (written at "/DEBUG=NORMAL"), where the sources write: a place
// in it stays the same place as it grows. module names a program run as a process of its own.
inline QString programLog(const QString &module = DebugModuleName())
{
    return readAll(testsupport::homeDir() + "/DebugFiles/" + module + "." + QDate::currentDate().toString("yyyyMMdd")
                   + ".log");
}

// Today's debug log of the program, then those of the libraries that keep a log of their own (the core
// library does).
inline QString debugLog()
{
    const QString folder = testsupport::homeDir() + "/DebugFiles/";
    const QString day = "." + QDate::currentDate().toString("yyyyMMdd") + ".log";
    QString text = programLog();
    for (const QString &name : QDir(folder).entryList({"*" + day}, QDir::Files, QDir::Name)) {
        if (name != DebugModuleName() + day)
            text += readAll(folder + name);
    }
    return text;
}

// Every daily log of the embedded news database, one after another.
inline QString newsLog()
{
    const QString folder = testsupport::homeDir() + "/News/Logs";
    QString text;
    for (const QString &name : QDir(folder).entryList({"*.log"}, QDir::Files, QDir::Name))
        text += readAll(folder + "/" + name);
    return text;
}

// The built program as a process of its own on the offscreen platform, in this test's home, with the
// switches given after the debug level, and the variables of extra besides the test's own.
inline void startBuiltProgram(QProcess &program, const QStringList &switches = {},
                              const QProcessEnvironment &extra = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : extra.keys())
        environment.insert(name, extra.value(name));
    environment.insert("QUENSOR_HOME", testsupport::homeDir());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QCoreApplication::applicationDirPath() + "/ZephraWireDesk", QStringList{"/DEBUG=NORMAL"} + switches);
}

inline int occurrences(const QString &text, const QString &part)
{
    return int(text.count(part));
}

// The profile runs this many source slots.
inline void writeProfileSources(int count)
{
    cSettings settings;
    settings.ReadSettings(kProfile);
    settings.SetNumberSources(qint16(count));
    settings.WriteSettings(kProfile);
}

// A configuration file of the test's own, and the slot file of the profile that names it with its ports.
inline QString writeSourceSlot(int slot, const std::function<void(cSourceConfig &)> &configure,
                               const QString &capturePort = {}, const QString &bouncePort = {},
                               const QString &profile = kProfile)
{
    const QString configuration = testsupport::homeDir() + "/Configurations/"
                                  + (profile == kProfile ? QString() : profile + "-") + "Source"
                                  + QString::number(slot) + ".ini";
    QDir().mkpath(testsupport::homeDir() + "/Configurations");
    cSourceConfig config;
    config.Name = "Test Source " + QString::number(slot);
    configure(config);
    config.SaveToIni(configuration);
    cSettings settings;
    settings.ReadSettings(profile);
    const QString slotFile = settings.SourceIniFile(qint16(slot));
    QDir().mkpath(QFileInfo(slotFile).path());
    platform::IniFile::writeText(slotFile, "ConfigurationFile", "Filename", configuration);
    platform::IniFile::writeText(slotFile, "Serial", "CapturePort", capturePort);
    platform::IniFile::writeText(slotFile, "Serial", "BouncePort", bouncePort);
    return configuration;
}

// A source that scans a story folder of its own (it exists unless missing is set).
inline std::function<void(cSourceConfig &)> storyFolderSource(const QString &folder, bool missing = false)
{
    if (!missing)
        QDir().mkpath(folder);
    return [folder](cSourceConfig &config) {
        config.TextConfiguration().SourceType = 2;
        config.TextConfiguration().StoryPath = folder;
        config.TextConfiguration().StoryCheckInterval = 1;
    };
}

// The sources' polling tick and the settle pause of a folder check, shortened from the product's 2 s and
// 1 s for the sources loaded after this: a case waits for a few checks in well under a second each.
inline void shortenPolling(int tickMs = 200, int settleMs = 250)
{
    platform::Registry::writeNumber(platform::Hive::Machine, kCaptureKey, QStringLiteral("PollTickMs"), tickMs);
    platform::Registry::writeNumber(platform::Hive::Machine, kCaptureKey, QStringLiteral("FileSettleMs"), settleMs);
}

// The sources of a program started after this begin a fifth of a second after its window opens, not the
// product's five seconds: a case that starts the built program waits for what it needs instead.
inline void shortenStartup(int delayMs = 200)
{
    platform::Registry::writeNumber(platform::Hive::Machine, kCaptureKey, QStringLiteral("StartupDelayMs"), delayMs);
}

// Stories and feed items that wait for the news database are tried again every quarter second after
// this, not every five: a case waits for its stories to be filed once the database takes them again.
inline void shortenSpoolRetry(int retryMs = 250)
{
    platform::Registry::writeNumber(platform::Hive::Machine, kCaptureKey, QStringLiteral("SpoolRetryMs"), retryMs);
}

// A source that captures a wire feed on its capture port.
inline void wireSource(cSourceConfig &config)
{
    config.TextConfiguration().SourceType = 4;
    config.TextConfiguration().ComPortSettings = "9600,n,8,1";
}

// Makes the program open its news database on the PostgreSQL server: the scratch database becomes a
// known news database (the only one on that server) beside the playout database it works with. The
// connection is stored as the file-locations window stores it, with its password protected.
inline bool useServerNewsDatabase(const QString &serverText, const QString &name)
{
    using platform::Hive;
    using platform::Registry;
    const QString location = testsupport::homeDir() + "/News";
    const std::optional<QString> stored = ProtectConnectText(serverText);
    if (!stored)
        return false;
    Registry::writeText(Hive::Machine, "SOFTWARE\\Quensor\\Playout", "NewsConnection", *stored);
    DatabaseList list;
    if (!list.CreateDatabase(DatabaseList::dkNews, location, serverText, name, name, true))
        return false;
    const QString playout = "SOFTWARE\\Quensor\\NewsDatabases\\ServerPlayout";
    Registry::writeNumber(Hive::Machine, playout, "Kind", DatabaseList::dkPlayout);
    Registry::writeText(Hive::Machine, playout, "Name", "Playout");
    Registry::writeText(Hive::Machine, playout, "Connection", platform::DbConnectText::mask(serverText));
    return true;
}

// A loopback port that was free a moment ago.
inline quint16 unusedLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// The bounce of source 1 goes to a port nobody holds, so that cases running at once, or beside a station
// on its default base, never meet on one; that port.
inline quint16 moveBouncePort()
{
    const quint16 port = unusedLoopbackPort();
    platform::Registry::writeNumber(platform::Hive::Machine, kCaptureKey, "BouncePortBase", port - 1);
    return port;
}

// What each start of the program inside the test process does first, as its main() does: the tool's
// objects of the previous run are released, the program's name, version and command line are set, and
// (unless the case chose its own) the bounce base is moved to a free port.
inline void prepareProgramStart(const QStringList &switches)
{
    ReleaseToolObjects();
    ResetDebugMode();
    QApplication::setApplicationVersion("4.5.0");
    SetDebugModuleName("CaptureTest");
    GeneralFunctions::SetApplication("Zephra News Capture", "4.5.0");
    SetCommandLine(switches);
    if (!platform::Registry::valueExists(platform::Hive::Machine, kCaptureKey, "BouncePortBase"))
        moveBouncePort();
}

// True while a port of one of the program's sources is being opened.
inline bool portsOpening(const cCaptureProgram &program)
{
    for (int slot = 1; slot <= program.Settings()->NumberSources(); ++slot) {
        auto *source = dynamic_cast<cSourceRunner *>(program.Source(slot));
        if (source && (source->Wire().CapturePort().IsOpening() || source->Wire().BouncePort().IsOpening()))
            return true;
    }
    return false;
}

// Runs the start-up timer's tick now rather than five seconds on; unless told not to, also waits until
// every source's ports are open or not (a TCP connection is made from the event loop).
inline bool beginProgramSources(cCaptureProgram &program, bool untilPortsOpened)
{
    program.timerStartup.start(0);
    if (!waitFor([&program] { return !program.timerStartup.isActive(); }))
        return false;
    return !untilPortsOpened || waitFor([&program] { return !portsOpening(program); }, 70000);
}

// The capture program inside the test process. Each start is a start of the program: the tool's objects
// of the previous run are released first.
class CaptureProgram
{
public:
    // A run that a test left refusing its close ends here all the same.
    ~CaptureProgram()
    {
        if (!stop()) {
            m_main.reset();
            ReleaseToolObjects();
        }
    }

    bool start(const QStringList &switches = {"/DEBUG=NORMAL"})
    {
        stop();
        prepareProgramStart(switches);
        m_main = std::make_unique<frmMain>(frmSource::Factories());
        QObject::connect(m_main.get(), &frmMain::ShutdownFinished, [this] { m_finished = true; });
        m_finished = false;
        m_loaded = m_main->Load();
        return m_loaded;
    }

    bool beginSources(bool untilPortsOpened = true) { return beginProgramSources(m_main->Program(), untilPortsOpened); }

    // The program's close by code; True when it shut down to the end.
    bool stop()
    {
        if (!m_main)
            return true;
        if (m_loaded && !m_finished)
            m_main->close();
        const bool finished = m_finished || !m_loaded;
        if (finished) {
            m_main.reset();
            ReleaseToolObjects();
        }
        return finished;
    }

    frmMain &main() { return *m_main; }
    bool finished() const { return m_finished; }
    frmSource *source(int slot) { return m_main ? dynamic_cast<frmSource *>(m_main->SourceWindow(slot)) : nullptr; }

private:
    // As the program's main() has it.
    LocalZoneWatch m_zoneWatch;
    std::unique_ptr<frmMain> m_main;
    bool m_loaded = false;
    bool m_finished = false;
};

// The capture program's work without any window: the program object started as the main window starts
// it (the tool, the capture settings, the news database), with the source runners that runners makes (by
// default none) and no window; what it asks the person is answered by the prompt service's queued
// answers, as the boxes of a full run are, and kept in asked.
class HeadlessProgram : public cCaptureAsk
{
public:
    explicit HeadlessProgram(cCaptureProgram::RunnerFactory runners = {})
        : cCaptureAsk(nullptr)
        , m_runners(std::move(runners))
    {
    }
    ~HeadlessProgram() { stop(); }

    bool start(const QStringList &switches = {"/DEBUG=NORMAL"})
    {
        stop();
        prepareProgramStart(switches);
        SetDebugMode();
        return open();
    }

    // The start on the command line and debug log already set.
    bool open()
    {
        QString reason;
        if (!InitialiseTool(QStringLiteral("RuviZarodir"), itfUserDirectory | itfProfile, 0, 0, nullptr, reason)) {
            ADD_FAILURE() << "the tool did not start: " << reason.toStdString();
            return false;
        }
        m_program = std::make_unique<cCaptureProgram>(*this, m_runners);
        m_program->ReadSettings(Tool().ProfileName);
        m_program->CreateDatabase();
        if (!m_program->LoginToDirectory())
            return false;
        m_program->OpenLastNewsDatabase();
        m_program->bFullyLoaded = true;
        m_program->LogLoaded();
        return m_program->NewsDatabase() && m_program->NewsDatabase()->ADOConnection();
    }

    // The close as the main window runs it: nothing new starts, the sources close, a housekeeping run is
    // let finish, and the database and the login are closed. True, as the full run's when it shut down to
    // the end.
    bool stop()
    {
        if (!m_program)
            return true;
        m_program->StopRounds();
        m_program->CloseSources();
        waitFor([this] { return !m_program->HouseKeeping(); }, 60000);
        m_program->Shutdown();
        m_program.reset();
        ReleaseToolObjects();
        return true;
    }

    cCaptureProgram &program() { return *m_program; }

    platform::PromptAnswer Ask(const QString &text, platform::PromptButtons buttons, platform::PromptIcon icon,
                               const QString &caption) override
    {
        asked << text;
        return cCaptureAsk::Ask(text, buttons, icon, caption);
    }

    // The texts the program asked the person, in order.
    QStringList asked;

    // A slot's real runner, or null (none, or the factory made another kind).
    cSourceRunner *source(int slot) { return m_program ? dynamic_cast<cSourceRunner *>(m_program->Source(slot)) : nullptr; }
    // As CaptureProgram::beginSources.
    bool beginSources(bool untilPortsOpened = true) { return beginProgramSources(*m_program, untilPortsOpened); }

private:
    LocalZoneWatch m_zoneWatch;
    cCaptureProgram::RunnerFactory m_runners;
    std::unique_ptr<cCaptureProgram> m_program;
};

// The Sources rows of a database, through a connection of the test's own.
inline int sourceRows(const QString &connectText)
{
    platform::DbConnection connection;
    if (!connection.open(connectText))
        return -1;
    auto rows = connection.query("SELECT COUNT(*) FROM [Sources]");
    return rows && !rows->eof() ? rows->value(0).toInt() : -1;
}

// The reference of the newest story in the news database (0 when it holds none): the stories a case
// files come after it.
inline int newestStoryReference(cNewsDB &news)
{
    auto rows = news.ADOConnection()->query("SELECT MAX([Reference]) FROM [Stories]", {});
    return rows && !rows->eof() ? rows->value(0).toInt() : 0;
}

inline QString embeddedNewsDatabase()
{
    return "Provider=SQLite;Data Source=" + testsupport::homeDir() + "/News;Initial Catalog=News";
}

// The scratch database of a station on engine. On the server it is a copy of the run's news template,
// which the product's first start made: the station's name is already answered there. The embedded
// news database is always made by the program's own first start, and this is only a folder.
inline std::unique_ptr<testsupport::ScratchDatabase> stationScratch(testsupport::Engine engine)
{
    if (engine == testsupport::Engine::PostgreSQL)
        return std::make_unique<testsupport::ScratchDatabase>(engine, newsdbtest::newsTemplate());
    return std::make_unique<testsupport::ScratchDatabase>(engine);
}

// The station of a case runs on its engine's news database: the embedded default on SQLite, the scratch
// database on the server. Its connection text; "" when the case cannot go on (skipped without a server
// outside CI, failed otherwise), and the caller returns.
inline QString stationNewsDatabase(const testsupport::ScratchDatabase &scratch)
{
    if (!scratch.isReady()) {
        if (scratch.engine() == testsupport::Engine::PostgreSQL && !testsupport::requirePostgres())
            return {};
        // A fatal failure, so that the case's body does not run; the lambda keeps this function's return.
        [&] { FAIL() << "scratch database: " << scratch.error().toStdString(); }();
        return {};
    }
    if (scratch.engine() == testsupport::Engine::SQLite)
        return embeddedNewsDatabase();
    if (!useServerNewsDatabase(scratch.serverText(), scratch.name())) {
        [] { FAIL() << "the scratch database could not become the station's news database"; }();
        return {};
    }
    return scratch.connectText();
}

// The program started with its sources begun (untilPortsOpened as beginSources takes it): the slot's
// source, its window or its runner as Program has them, or null.
template <class Program>
auto startedSource(Program &program, int slot = 1, bool untilPortsOpened = true) -> decltype(program.source(slot))
{
    return program.start() && program.beginSources(untilPortsOpened) ? program.source(slot) : nullptr;
}

} // namespace capturetest
