// A source's spine: its slot settings, its configuration, its Sources row, its timers and ports.
#include "capture/sources/cSourceRunner.h"
#include "capture/sources/cSourceRunner_PartsContext.h"

#include "capture/config/CaptureRegistryKey.h"
#include "capture/config/cSourceConfig.h"
#include "capture/frame/Vuver45_Common.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/ScopedCursor.h"
#include "common/SystemFunctions.h"
#include "common/TimeFunctions.h"
#include "newsdb/cNewsDB.h"
#include "platform/category/CategoryItem.h"
#include "platform/ini/IniFile.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/registry/Registry.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbRowWriter.h"
#include "shared/DownloaderCaption.h"

using platform::IniFile;

namespace {

// The Sources table keeps the last 250 characters of a configuration path.
constexpr int kConfigurationPathLength = 250;

// A configuration with the story defaults a file without them keeps (a new file also gets its title rule).
std::unique_ptr<cSourceConfig> presetConfiguration(const cNewsDB *database, bool newFile)
{
    // The fixed category goes in first, then the preset calls add their own values. Both lists are
    // null when no news database is given, so the preset methods have to accept null.
    auto config = std::make_unique<cSourceConfig>();
    config->DefaultStoryCategory = 1;
    const platform::CategoryItem *categories = database ? database->StoryCategories().get() : nullptr;
    const platform::CategoryItem *priorities = database ? database->StoryPriorities().get() : nullptr;
    if (newFile)
        config->PresetNewSource(categories, priorities);
    else
        config->PresetStoryDefaults(categories, priorities);
    return config;
}

} // namespace

// Works from the outside in: stop what runs, close the ports, read the configuration, register the
// row, then prepare stories and audio. Nothing is opened or started here; Begin does that from the
// flags and plans left behind. A false return means no usable slot, no configuration file or no
// row for a source that needs one.
bool cSourceRunner::LoadSettings()
{
    ScopedCursor hourglass(Qt::WaitCursor);
    // The 1 here is answered by a 2 on each way out, including the one through disableSource, so a
    // new return needs its own closing log line.
    WriteSourceLog(QStringLiteral("Starting LoadSettings"), 5, 1);
    // Later steps only ever raise these two flags, so both must be lowered here or a failure from
    // the previous load would outlive its cause.
    m_sourceError = false;
    m_registrationFailed = false;
    m_wire.Spool().ReadSpoolLimit();
    m_polling.ReadTick();
    m_folders.SetSettleMs(captureMachineMs(QStringLiteral("FileSettleMs"), SourceFolderChecks::kDefaultSettleMs));
    SetDisplayStatus(ledRed, QStringLiteral("Loading..."));
    // Has to come before the configuration is dropped and read again, so that old plans and steps
    // do not carry on under the new settings.
    stopForNewSettings();
    // Slot 0 has no slot file to read. m_loading is not raised yet at this point, so this exit has
    // nothing to lower.
    if (m_sourceNumber == 0) {
        clsSourceConfig.reset();
        m_sourceError = true;
        SetDisplayStatus(ledRed, QStringLiteral("Internal error - SourceNumber = 0"));
        WriteSourceLog(QStringLiteral("Exit - SourceNumber=0"), 5, 2);
        return false;
    }

    // Raised until the load is over: each later exit lowers it, either here or in disableSource.
    m_loading = true;
    m_wire.SetDebugLevel(GeneralFunctions::DebugLevel());
    WriteSourceLog(QStringLiteral("Closing Serial Capture"));
    // The ports are closed while the old settings still stand, and stay closed for the rest of the
    // load; Begin opens them again for a wire source.
    m_wire.ClosePorts();
    WriteSourceLog(QStringLiteral("Closing Serial Capture OK"));
    // The starting caption. It stays for a text type that prepareStoryChecks has no case for, such
    // as 0.
    m_status.SetTextCaption(QStringLiteral("(Not in use)"));
    WriteSourceLog(QStringLiteral("End Recording OK"));

    readConfiguration();
    // The slot file names no configuration, which is a normal state for a spare slot. Neither the
    // database nor the ports are touched for it.
    if (ConfigurationFileName.isEmpty()) {
        disableSource();
        return false;
    }
    WriteSourceLog(QStringLiteral("Updating Source Table in Database"));
    if (!registerOrSpool()) {
        m_loading = false;
        WriteSourceLog(QStringLiteral("Finished LoadSettings - not registered"), 5, 2);
        return false;
    }

    WriteSourceLog(QStringLiteral("Enabling Source Display"));
    // Sent only after registerOrSpool has agreed, so a source refused for want of a row never
    // announces itself as configured from here.
    emit configuredChanged(true);
    readSlotPorts();
    emit sourceNameChanged(clsSourceConfig->Name);

    // Runs after readSlotPorts because prepareAudio asks m_carts for its sound card, and the
    // slot's carts are read there.
    prepareStoryChecks();
    m_carts.ClearHalfRecordedCarts();
    prepareAudio();

    m_loading = false;
    WriteSourceLog(QStringLiteral("Finished LoadSettings"), 5, 2);
    // True means the settings were loaded, not that the source is fit to run: a missing story
    // folder, for example, has only set m_sourceError by now.
    return true;
}

void cSourceRunner::stopForNewSettings()
{
    // The prepare methods only add plans and never withdraw one, so what was planned under the old
    // settings has to be cleared before they run.
    m_polling.Reset();
    m_index.DropDownloadedIndex();
    // New settings take effect between two files: the check in progress ends with the file it took.
    stopSteps();
}

// Reads in two steps: the slot file gives the name of the configuration file, and that file gives
// the settings. A configuration object exists afterwards even when the name is empty, so callers
// test ConfigurationFileName to learn whether the slot is in use.
void cSourceRunner::readConfiguration()
{
    clsSourceConfig.reset();
    INIFile = m_program.SourceSlotFile(m_sourceNumber);
    ConfigurationFileName = IniFile::readText(INIFile, QStringLiteral("ConfigurationFile"), QStringLiteral("Filename"));

    // The presets must be in place before LoadFromINI; loading first would let them replace what
    // the file says.
    clsSourceConfig = presetConfiguration(m_program.NewsDatabase(), false);
    WriteSourceLog(QStringLiteral("LoadFromINI"));
    clsSourceConfig->LoadFromINI(ConfigurationFileName);
    WriteSourceLog(QStringLiteral("Done LoadFromINI"));
    m_polling.ForgetLastChecks();
}

// Three results: a registered source returns true; an unregistered wire source also returns true
// but with m_registrationFailed set; any other source returns false with m_sourceError set as
// well.
bool cSourceRunner::registerOrSpool()
{
    if (registerSource())
        return true;
    // Begin and beginFinished read this flag later. It is lowered by the next load or by a
    // successful PartsContext::RegisterSource.
    m_registrationFailed = true;
    if (clsSourceConfig->TextConfiguration().SourceType == 4) {
        // A wire feed does not wait for the database: its port opens all the same, what it captures waits
        // in the spool, and the spool's retries register the source and file it once the database takes it.
        WriteSourceLog("The source could not be registered in the News Database - its stories wait in "
                           + m_wire.Spool().SpoolFolder(),
                       5);
        return true;
    }
    // The source cannot file anything without its row: it stays stopped, and says so on its lamp.
    m_sourceError = true;
    // The slot's ports and carts are read all the same: the close saves them back unchanged.
    readSlotPorts();
    SetDisplayStatus(ledRed, QStringLiteral("The source could not be registered in the News Database"));
    return false;
}

// Decides by text type whether there is something to poll: 1 is an index page, 2 a folder or FTP
// address, 3 a POP3 mailbox. Each failed setting leaves its reason on the caption, in the log and
// on the lamp, and sets m_sourceError so that beginFinished does not cover the reason with green.
void cSourceRunner::prepareStoryChecks()
{
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    bool textUsable = false;
    switch (text.SourceType) {
    case 1:
        if (text.StoryIndexFilename.isEmpty()) {
            m_status.SetTextCaption(QStringLiteral("(The Index Web Page has not been set)"));
            WriteSourceLog(QStringLiteral("(The Index Web Page has not been setup) FAIL"));
            m_sourceError = true;
            SetDisplayStatus(ledRed, QStringLiteral("The Index Web Page has not been set"));
        } else {
            // A web page is not fetched here; the source counts as usable once the downloader runs
            // or could be launched.
            textUsable = ensurePagewick();
            m_status.SetTextCaption(SourceIndex::WithoutWebScheme(text.StoryIndexFilename));
        }
        break;
    case 2:
        if (text.StoryPath.isEmpty()) {
            m_status.SetTextCaption(QStringLiteral("(No Directory Specified)"));
            WriteSourceLog(m_status.TextCaption() + QStringLiteral(" - FAIL"));
            m_sourceError = true;
            SetDisplayStatus(ledRed, QStringLiteral("No Story Directory has been specified to scan"));
        } else {
            m_status.SetTextCaption(text.StoryPath);
            if (text.StoryPath.left(6).toLower() == QLatin1String("ftp://")) {
                textUsable = ensurePagewick();
            } else if (FileFunctions::FolderExists(text.StoryPath)) {
                textUsable = true;
            } else {
                m_status.SetTextCaption(m_status.TextCaption() + QStringLiteral(" - Missing"));
                WriteSourceLog(m_status.TextCaption() + QStringLiteral(" - FAIL"));
                m_sourceError = true;
                SetDisplayStatus(ledRed, QStringLiteral("The Story Directory could not be found"));
            }
        }
        break;
    case 3:
        if (!text.EMailServer.isEmpty() && !text.EMailUsername.isEmpty()) {
            m_status.SetTextCaption(QStringLiteral("POP3 Email: ") + text.EMailServer);
            textUsable = true;
        } else {
            m_status.SetTextCaption(QStringLiteral("(No Server/Username Specified)"));
            WriteSourceLog(m_status.TextCaption() + QStringLiteral(" - FAIL"));
            m_sourceError = true;
            SetDisplayStatus(ledRed, QStringLiteral("No e-mail server or username specified"));
        }
        break;
    default:
        break;
    }
    // An interval below 1 plans no timed checks and is not an error: with 0 the source can still
    // show green.
    if (textUsable && text.SourceType >= 1 && text.SourceType <= 3 && text.StoryCheckInterval >= 1)
        m_polling.PlanStoryChecks();
}

// Settles whether this source has audio and where it comes from. It uses the text type as well,
// because a source that reads stories from a folder gets no audio scans of its own.
void cSourceRunner::prepareAudio()
{
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    const cSourceAudio &audio = clsSourceConfig->AudioConfiguration();
    bool audioUsable = false;
    switch (audio.SourceType) {
    case 0:
        // Type 0 depends on a sound card. A card number below 1 means no audio, without marking
        // the source as faulty.
        if (m_carts.SoundCard() >= 1) {
            WriteSourceLog(QStringLiteral("Disabling Quensor Directory AutoBackups"));
            audioUsable = true;
        }
        break;
    case 2:
        if (audio.AudioPath.isEmpty()) {
            m_status.SetAudioCaption(QStringLiteral("(No Directory Specified)"));
            WriteSourceLog(m_status.AudioCaption() + QStringLiteral(" - FAIL"));
            m_sourceError = true;
            SetDisplayStatus(ledRed, QStringLiteral("No Audio Directory has been specified to scan"));
        } else {
            m_status.SetAudioCaption(audio.AudioPath);
            if (audio.AudioPath.left(6).toLower() == QLatin1String("ftp://")) {
                audioUsable = ensurePagewick();
            } else if (FileFunctions::FolderExists(audio.AudioPath)) {
                audioUsable = true;
            } else {
                m_status.SetAudioCaption(m_status.AudioCaption() + QStringLiteral(" - Missing"));
                WriteSourceLog(m_status.AudioCaption() + QStringLiteral(" - FAIL"));
                m_sourceError = true;
                SetDisplayStatus(ledRed, QStringLiteral("The Audio Directory could not be found"));
            }
        }
        if (audioUsable) {
            // With text type 2 no scan is planned, yet the audio still counts as usable. With text
            // type 1 and an interval of 5, the scans are planned.
            if (audio.AudioCheckInterval >= 1 && text.SourceType != 2)
                m_polling.PlanAudioScans();
            WriteSourceLog(QStringLiteral("Audio will be Downloaded"));
        }
        break;
    case 5:
        // Nothing is planned for type 5, since the audio follows from links found in the stories.
        WriteSourceLog(QStringLiteral("Audio will be Downloaded"));
        m_status.SetAudioCaption(QStringLiteral(" Audio will be downloaded from links in the Stories"));
        audioUsable = true;
        break;
    default:
        break;
    }
    // Types without a case end here too. Having no audio does not set m_sourceError by itself, so
    // a text-only source can still reach the green lamp.
    if (!audioUsable) {
        WriteSourceLog(QStringLiteral("Disabling Audio Functions"));
        m_status.SetAudioCaption(QStringLiteral(" No Audio for this source"));
    }
}

// Ends the load for a slot without a configuration file. It lowers m_loading itself because
// LoadSettings returns straight after the call.
void cSourceRunner::disableSource()
{
    WriteSourceLog(QStringLiteral("Disabling Source Display"));
    emit configuredChanged(false);
    m_sourceError = true;
    SetDisplayStatus(ledRed, QStringLiteral("This source is not configured"));
    m_loading = false;
    WriteSourceLog(QStringLiteral("Finished - Source Display disabled"), 5, 2);
}

// Lets the source's parts try the registration again after a failed start. The flag is lowered
// only on success, so a failed retry leaves the source marked as unregistered.
bool cSourceRunner::PartsContext::RegisterSource()
{
    if (!m_runner.registerSource())
        return false;
    m_runner.m_registrationFailed = false;
    return true;
}

// Finds or adds the row of this configuration on this computer and records the load; False (logged) when
// the database cannot be reached or refuses the row.
bool cSourceRunner::registerSource()
{
    cNewsDB *database = m_program.NewsDatabase();
    const std::shared_ptr<platform::DbConnection> connection = database ? database->ADOConnection() : nullptr;
    // No database, no connection and a closed connection are all handled alike, as an ordinary
    // failure the caller can retry.
    if (!connection || !connection->isOpen()) {
        WriteSourceLog(QStringLiteral("Exit registering the Source - No News Database Connection"));
        return false;
    }
    const QString computer = SystemFunctions::MachineName();
    // The same shortened path serves the search and the insert, which is what lets the row be
    // found again. A path of 260 characters loses its first 10.
    const QString configuration = ConfigurationFileName.right(kConfigurationPathLength);
    auto rows = connection->query(
        QStringLiteral("SELECT [ItemNumber] FROM [Sources] WHERE [CaptureNetworkName]=? AND [ConfigurationFile]=?"),
        {computer, configuration});
    if (!rows) {
        WriteSourceLog("Couldn't read the Sources table: " + connection->lastError().description);
        return false;
    }
    platform::DbRowWriter row(*connection, QStringLiteral("Sources"));
    // Set before the branch because a new row and a known one both record the time of this load,
    // in UTC.
    row.setValue(QStringLiteral("LastUsed"), TimeFunctions::UtcNow());
    if (rows->eof()) {
        rows->close();
        row.setValue(QStringLiteral("CaptureNetworkName"), computer);
        row.setValue(QStringLiteral("ConfigurationFile"), configuration);
        row.setValue(QStringLiteral("Name"), clsSourceConfig->Name);
        const std::optional<qint64> itemNumber = row.insert();
        if (!itemNumber) {
            WriteSourceLog("Couldn't add the Source to the Sources table: " + connection->lastError().description);
            return false;
        }
        clsSourceConfig->SourceDBReference = qint32(*itemNumber);
        return true;
    }
    const qint32 itemNumber = rows->value(0).toInt();
    rows->close();
    clsSourceConfig->SourceDBReference = itemNumber;
    // ItemNumber is the key that update matches on. Only LastUsed changes in a known row; its Name
    // stays as it was first inserted.
    row.setValue(QStringLiteral("ItemNumber"), itemNumber);
    if (!row.update({QStringLiteral("ItemNumber")})) {
        WriteSourceLog("Couldn't update the Source in the Sources table: " + connection->lastError().description);
        return false;
    }
    return true;
}

// Shared by web index pages and by FTP paths for stories or audio. A failed launch sets
// m_sourceError, which keeps beginFinished from showing "Running OK".
bool cSourceRunner::ensurePagewick()
{
    WriteSourceLog(QStringLiteral("Looking for Quensor Pagewick"));
    // A downloader already running serves every source: a second one would only compete for its caption.
    if (platform::findWindow(kDownloaderCaption) != 0 || m_program.LaunchPagewick())
        return true;
    m_sourceError = true;
    return false;
}

void cSourceRunner::readSlotPorts()
{
    m_wire.ReadSlotPorts();
    m_carts.ReadSlotCarts();
}

// Starts what LoadSettings prepared. The configuration may be null, as after a load with slot
// number 0, so it is tested before its type is read.
void cSourceRunner::Begin()
{
    const bool wire = clsSourceConfig && clsSourceConfig->TextConfiguration().SourceType == 4;
    if (m_registrationFailed && !wire) {
        WriteSourceLog(QStringLiteral("Not started: the source is not registered"));
        return;
    }
    m_polling.Start();

    // Noted before the ports open, because portsOpened can raise m_sourceError and the two causes
    // could not be told apart afterwards.
    m_errorBeforePorts = m_sourceError;
    if (wire) {
        m_wire.Open(clsSourceConfig->TextConfiguration());
        // A wire source does not finish here: portsOpened calls beginFinished with the result of
        // the opening.
        return;
    }
    beginFinished();
}

void cSourceRunner::portsOpened(const WireOpens &opens)
{
    if (opens.failed)
        m_sourceError = true;
    // The wire source keeps the bounce's warning for the whole start: every opens tells it.
    beginFinished(opens.bounceWarning);
}

// Last step of a start, for wire and other sources alike. When m_sourceError is set but the source
// is registered, the lamp is left alone and keeps the reason shown during the load.
void cSourceRunner::beginFinished(bool bounceWarning)
{
    if (m_registrationFailed)
        SetDisplayStatus(ledRed, QStringLiteral("The source is not registered in the News Database"));
    else if (!m_sourceError && !bounceWarning)
        SetDisplayStatus(ledGreen, QStringLiteral("Running OK"));
    // The spool's retries register a source that could not be registered at the start.
    WireSpool &spool = m_wire.Spool();
    if (m_registrationFailed)
        spool.ShowSpoolState(QString());
    // Stories kept when the program last ran are filed first, before anything new comes.
    if (spool.SpooledStoryCount() > 0) {
        spool.ShowSpoolState(QString());
        spool.FileSpooledStories();
    }
}

// Saves the slot's ports and carts each time, but writes the configuration file only when it does
// not exist. Returns false, with nothing saved, for a slot without a number or configuration.
bool cSourceRunner::SaveSettings()
{
    WriteSourceLog(QStringLiteral("Starting SaveSettings"), 5, 1);
    if (ConfigurationFileName.isEmpty() || m_sourceNumber == 0) {
        WriteSourceLog(QStringLiteral("Exit SaveSettings as no config"), 5, 2);
        return false;
    }
    m_wire.SaveSlotPorts();
    m_carts.SaveSlotCarts();
    if (!FileFunctions::FileExists(ConfigurationFileName)) {
        // This replaces the configuration in memory as well as filling the new file, so values
        // loaded earlier are gone from the source after this line.
        clsSourceConfig = presetConfiguration(m_program.NewsDatabase(), true);
        WriteSourceLog(QStringLiteral("SaveToINI"));
        clsSourceConfig->SaveToIni(ConfigurationFileName);
        WriteSourceLog(QStringLiteral("Done SaveToINI"));
    }
    WriteSourceLog(QStringLiteral("Finished SaveSettings"), 5, 2);
    return true;
}
