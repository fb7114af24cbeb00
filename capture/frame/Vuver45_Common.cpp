#include "capture/frame/Vuver45_Common.h"

#include "audio/CartAudioConverter.h"
#include "capture/frame/AudioSettings.h"
#include "capture/frame/ProfileLibrary.h"
#include "capture/frame/frmSplash.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/ParameterText.h"
#include "platform/directory/qnDirectory.h"
#include "platform/paths/QuensorHome.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/registry/Registry.h"
#include "shared/qnGeneral.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QSqlDatabase>

#include <algorithm>

using platform::Hive;
using platform::Registry;

namespace {

const QString kToolsKey = QStringLiteral("Software\\Quensor\\Zephra v3\\Tools");
const QString kProfilesKey = QStringLiteral("Software\\Quensor\\Zephra v3\\Profiles");
// How long a start waits for a copy that holds the instance lock to end (machine value "InstanceWaitMs"
// under the tools key).
constexpr qint64 kInstanceWaitMs = 10000;

void logLine(const QString &text, int indent = qnNone)
{
    WriteDebugLog(text, dbmNormal, indent);
}

bool fail(QString &FailReason, const QString &reason)
{
    FailReason = reason;
    logLine(reason, qnOutdent);
    return false;
}

// Takes the tool's lock; False when another live copy holds it. A lock left by a copy that died is
// taken over (the lock file names its process).
bool takeInstanceLock(const QString &ToolName)
{
    auto lock = std::make_unique<QLockFile>(InstanceLockFile(ToolName));
    lock->setStaleLockTime(0);
    FileFunctions::CreateFolder(FileFunctions::FolderPart(lock->fileName()));
    if (!lock->tryLock(0)) {
        // A copy that is ending still holds it for a moment (a restart starts the next copy meanwhile):
        // it is waited for, a few seconds, before this one gives up.
        qint64 holder = 0;
        lock->getLockInfo(&holder, nullptr, nullptr);
        const int waitMs = int(std::clamp<qint64>(
            Registry::readNumber(Hive::Machine, kToolsKey, QStringLiteral("InstanceWaitMs"), kInstanceWaitMs), 0, 60000));
        logLine("Another copy (process " + QString::number(holder) + ") holds " + lock->fileName()
                + " - waiting up to " + QString::number(waitMs) + " ms for it to end");
        if (!lock->tryLock(waitMs))
            return false;
        logLine(QStringLiteral("The other copy ended: this one goes on"));
    }
    Tool().InstanceLock = std::move(lock);
    return true;
}

void splashStatus(frmSplash *splash, const QString &text)
{
    if (splash)
        splash->SetCurrentAction(text);
}

// The playout number that "/PLAYERS=" gives: the leading number of the value, rounded; 0 when it is none
// or outside the 16-bit range.
qint32 playersSwitch(const QString &commandLine)
{
    const QString value = GetParameterValue(commandLine, QStringLiteral("/PLAYERS")).trimmed();
    qsizetype end = 0;
    while (end < value.size() && (value.at(end).isDigit() || (end == 0 && (value.at(0) == QLatin1Char('-') || value.at(0) == QLatin1Char('+'))) || value.at(end) == QLatin1Char('.')))
        ++end;
    bool ok = false;
    const double number = value.left(end).toDouble(&ok);
    if (!ok || number < -32768 || number > 32767)
        return 0;
    return qint32(qRound(number));
}

// The splash's marks for the start's steps, shown.
void showToolSplash(frmSplash *splash, qint32 Flags)
{
    splash->SetNumberIcons((Flags & itfUserDirectory) ? 3 : 2);
    splash->SetIconInfo(1, QStringLiteral("local"), QStringLiteral("Local Settings"));
    splash->SetIconInfo(2, QStringLiteral("playout"), QStringLiteral("Audio Systems"));
    if (Flags & itfUserDirectory)
        splash->SetIconInfo(3, QStringLiteral("security"), QStringLiteral("User Security"));
    splash->SetCurrentAction(QStringLiteral("Initialising Tool"));
    splash->show();
    splash->repaint();
}

// The profile the tool runs under: the command line's, the one its caller forces, else the one chosen from
// the profile library; False, with the reason, when there is none or its name could reach outside its folder.
bool chooseProfile(ToolObjects &objects, const QString &ForcedProfile, frmSplash *splash, QString &FailReason)
{
    ProfileLibrary library;
    const QString fromCommandLine = GetParameterValue(CommandLine(), QStringLiteral("/Profile"));
    if (!fromCommandLine.isEmpty()) {
        // A profile names a folder and registry keys: a name that could reach outside them is refused.
        if (!ProfileLibrary::IsAcceptableName(fromCommandLine))
            return fail(FailReason, "Exit as the Profile name '" + fromCommandLine + "' is not allowed");
        objects.ProfileName = fromCommandLine;
        logLine("Command line forcing Profile '" + fromCommandLine + "'");
    } else if (!ForcedProfile.isEmpty()) {
        if (!ProfileLibrary::IsAcceptableName(ForcedProfile))
            return fail(FailReason, "Exit as the Profile name '" + ForcedProfile + "' is not allowed");
        objects.ProfileName = ForcedProfile;
        logLine("Forcing Profile (not via Command Line) '" + ForcedProfile + "'");
    } else {
        splashStatus(splash, QStringLiteral("Creating Profile Library"));
        logLine(QStringLiteral("Creating Profile Library"));
        const QString suggestion = Registry::readText(Hive::User, kToolsKey, QStringLiteral("LastProfile"),
                                                      QStringLiteral("Profile1"));
        library.SetSuggestedProfile(suggestion);
        logLine(QStringLiteral("Getting Profile Name")
                + (suggestion.isEmpty() ? QString() : " (Suggesting '" + suggestion + "')"));
        const QString chosen = library.ChooseProfile(kProfilesKey);
        if (chosen.isEmpty())
            return fail(FailReason, QStringLiteral("No Profile chosen so finished"));
        Registry::writeText(Hive::User, kToolsKey, QStringLiteral("LastProfile"), chosen);
        objects.ProfileName = chosen;
        logLine("Profile Chosen: '" + chosen + "'");
    }
    return true;
}

// The profile's audio settings and the playout engine on it; False, with the reason, when the engine
// cannot load the profile.
bool loadPlayout(ToolObjects &objects, const QString &upperLine, frmSplash *splash, QString &FailReason)
{
    splashStatus(splash, QStringLiteral("Creating Audio Settings Interface"));
    logLine(QStringLiteral("Creating Audio Settings Interface"));
    objects.Audio = std::make_unique<AudioSettings>();
    objects.Audio->SetDebugMode(GeneralFunctions::DebugLevel());
    logLine("Setting AudioSettings DebugMode=" + QString::number(GeneralFunctions::DebugLevel()));
    splashStatus(splash, QStringLiteral("Loading Audio Settings Profile"));
    logLine("Loading Profile '" + objects.ProfileName + "' into Audio Settings Interface");
    objects.Audio->LoadProfile(objects.ProfileName, false, 12);

    const qint32 players = playersSwitch(upperLine);
    if (players >= 1 && players != objects.Audio->NumberPlayers()) {
        logLine("Overriding NumberPlayers to " + QString::number(players));
        objects.Audio->SetNumberPlayers(qint16(players));
    }

    splashStatus(splash, QStringLiteral("Creating Playout Interface (General)"));
    logLine(QStringLiteral("Creating Playout Interface (General)"));
    // Imports into carts convert through the suite's own audio copy.
    objects.PlayoutGeneral = std::make_unique<PlaySysGeneral>(std::make_shared<CartAudioConverter>());
    logLine("Setting PlaySysGeneral DebugMode=" + QString::number(GeneralFunctions::DebugLevel()));
    objects.PlayoutGeneral->SetDebugMode(GeneralFunctions::DebugLevel());
    // The audio object takes the profile's audio settings, the players of "/PLAYERS" included.
    objects.PlayoutGeneral->GetPlaySysAudio()->SetNumberPlayers(objects.Audio->NumberPlayers());
    const qint32 loaded = objects.PlayoutGeneral->LoadProfile(objects.ProfileName, true, true, false);
    if (loaded == 0 || loaded == -1) {
        logLine(objects.PlayoutGeneral->LastError());
        return fail(FailReason, QStringLiteral("Exit: couldn't Load Profile into Base Playout Object"));
    }
    splashStatus(splash, QStringLiteral("Creating Playout Interface (Audio)"));
    logLine(QStringLiteral("Creating Playout Interface (Audio)"));
    objects.PlayoutAudio = objects.PlayoutGeneral->GetPlaySysAudio();
    return true;
}

// The user directory of the playout data folder; False, with the reason, when it cannot be opened.
bool openUserDirectory(ToolObjects &objects, frmSplash *splash, QString &FailReason)
{
    splashStatus(splash, QStringLiteral("Creating Directory Interface"));
    logLine(QStringLiteral("Creating Quensor Directory Interface"));
    objects.UserDirectory = std::make_unique<qnDirectory>();
    logLine("Setting QNDirectory DebugMode=" + QString::number(GeneralFunctions::DebugLevel()));
    objects.UserDirectory->SetDebugMode(GeneralFunctions::DebugLevel());
    objects.UserDirectory->SetSwitches(true, true);
    objects.UserDirectory->SetProfile(objects.ProfileName);
    objects.UserDirectory->SetApplicationNumber(16);
    objects.UserDirectory->SetProductName(QStringLiteral("Zephra News Capture QX"));
    objects.UserDirectory->SetOptions(7);
    splashStatus(splash, QStringLiteral("Opening Contacts and Users Directory"));
    objects.UserDirectory->SetPlayoutFolder(objects.PlayoutGeneral->GetLocation(15));
    logLine(QStringLiteral("Opening Default Directory"));
    const QString users = objects.PlayoutGeneral->GetLocation(PlaySysGeneral::lkDataFolder) + QStringLiteral("/Users");
    bool failed = false;
    objects.UserDirectory->OpenDirectory(users, objects.PlayoutGeneral->GetLocation(PlaySysGeneral::lkNewsConnection),
                                         true, false, failed);
    if (failed) {
        logLine("The user directory in " + users + " could not be opened");
        return fail(FailReason, QStringLiteral("Failed so finished"));
    }
    objects.UserDirectory->SetActionLogApplication(QCoreApplication::applicationName(), 16);
    return true;
}

} // namespace

ToolObjects::ToolObjects() = default;
ToolObjects::~ToolObjects() = default;

ToolObjects &Tool()
{
    static ToolObjects objects;
    return objects;
}

void ReleaseToolObjects()
{
    ToolObjects &objects = Tool();
    objects.UserDirectory.reset();
    objects.PlayoutAudio = nullptr;
    objects.PlayoutGeneral.reset();
    objects.Audio.reset();
    objects.InstanceLock.reset();
    objects.ProfileName.clear();
}

QString InstanceLockFile(const QString &ToolName)
{
    return platform::quensorHome() + QStringLiteral("/run/") + ToolName + QStringLiteral(".lock");
}

bool InitialiseTool(const QString &ToolName, qint32 Flags, qint32 Reserved1, qint32 Reserved2, frmSplash *splash,
                    QString &FailReason, const QString &ForcedProfile)
{
    Q_UNUSED(Reserved1);
    Q_UNUSED(Reserved2);
    FailReason.clear();
    SetDebugMode();
    logLine(QStringLiteral("Started InitialiseTool"), qnIndent);

    const QString upperLine = QLatin1Char(' ') + CommandLine().toUpper();
    if (!upperLine.contains(QLatin1String("/NOPREVCHECK"))) {
        logLine(QStringLiteral("Check if already running"));
        if (!takeInstanceLock(ToolName))
            return fail(FailReason, QStringLiteral("Exit as App already running"));
    }
    // The data access components: the SQLite driver stands for them (the embedded default needs it).
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(FailReason, QStringLiteral("Exit as No MDAC Installed"));

    if (upperLine.contains(QLatin1String("/SILENT")))
        splash = nullptr;
    logLine(QStringLiteral("Read StartupOptions ") + upperLine);
    logLine(QStringLiteral("Checking/Creating All Users\\App Data\\Zephra v3 folder"));
    FileFunctions::CreateFolder(FileFunctions::SpecialFolder(35) + QStringLiteral("/Quensor/Zephra v3"));

    if (splash)
        showToolSplash(splash, Flags);
    qint16 nextMark = 1;

    ToolObjects &objects = Tool();
    if (Flags & itfProfile) {
        if (!chooseProfile(objects, ForcedProfile, splash, FailReason))
            return false;
    } else {
        objects.ProfileName = QStringLiteral("Profile1");
    }

    const QString profileFolder = FileFunctions::SpecialFolder(35) + QStringLiteral("/Corvane/Profiles/") + objects.ProfileName;
    FileFunctions::CreateFolder(profileFolder);
    FileFunctions::CreateFolder(profileFolder + QStringLiteral("/News"));
    if (splash)
        splash->SetIconInfo(nextMark++, QStringLiteral("localon"), QStringLiteral("Local Settings"));

    if (!loadPlayout(objects, upperLine, splash, FailReason))
        return false;

    if (Flags & itfUserDirectory) {
        if (!openUserDirectory(objects, splash, FailReason))
            return false;
        if (splash)
            splash->SetIconInfo(nextMark++, QStringLiteral("securityon"), QStringLiteral("User Security"));
    }
    splashStatus(splash, QStringLiteral("Finished Initialising Tool"));
    Q_UNUSED(ToolName);
    logLine(QStringLiteral("Finished OK"), qnOutdent);
    return true;
}
