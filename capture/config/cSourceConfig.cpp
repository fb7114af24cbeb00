/*
 * Loads and saves the settings of one source, leaving the keys themselves to cSourceConfigFile,
 * and presets the defaults of a new source. A load takes the general settings, then the text part
 * with its story list, then the audio part with its audio list, and stops at the first failure. A
 * save gathers its writes in a batch and commits them together. The default audio format is shared
 * by the whole program, so it must be set before the loads that are to use it.
 */
#include "capture/config/cSourceConfig.h"

#include "capture/config/cSourceConfigFile.h"
#include "common/ScopedCursor.h"
#include "common/DebugLog.h"
#include "common/DirectoryFNShared.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "newsmodel/NewsEnums.h"
#include "platform/category/CategoryItem.h"
#include "platform/ini/IniFile.h"
#include "platform/prompt/iPrompter.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

const QString kLoadErrorAction = QStringLiteral("Loading Source Settings from INI on line 0");

// The text sits inside the function so that it is built at first use, whatever the start-up order
// of other statics; the reference lets the setter replace it.
QString &programDefaultAudioFormat()
{
    static QString format = cSourceAudio::NewAudioFormat().FormatText();
    return format;
}

// Takes back the indent of the procedure's Start line, so an early return that skips this call
// would leave later log lines indented too deep.
void logExit(const QString &procedure, const QString &reason)
{
    WriteDebugLog(QStringLiteral("Exit cSourceConfig:") + procedure + QStringLiteral(" - ") + reason, dbmMax, qnOutdent);
}

} // namespace

cSourceConfig::cSourceConfig() = default;

bool cSourceConfig::LoadFromINI(const QString &IniFileName)
{
    WriteDebugLog(QStringLiteral("Start cSourceConfig:LoadFromINI"), dbmMax, qnIndent);
    if (IniFileName.isEmpty()) {
        logExit(QStringLiteral("LoadFromINI"), QStringLiteral("No File Name"));
        return false;
    }
    // A missing or empty file ends the load quietly, with a log line but no message to the user.
    if (FileFunctions::FileSize(IniFileName) <= 0) {
        logExit(QStringLiteral("LoadFromINI"), QStringLiteral("Missing or Empty File ") + IniFileName);
        return false;
    }

    cSourceConfigFile file(IniFileName);
    // Checked before anything is read, so an incompatible file leaves the settings in this object
    // as they were.
    if (!file.IsCompatible()) {
        platform::Prompter().show(
            QStringLiteral("The Configuration File '") + FileFunctions::FileNamePart(IniFileName)
                + QStringLiteral("' is not compatible with this version of Zephra News Capture"),
            platform::PromptButtons::Ok, platform::PromptIcon::Exclamation, GeneralFunctions::ApplicationTitle());
        logExit(QStringLiteral("LoadFromINI"), QStringLiteral("Incompatible Version ") + IniFileName);
        return false;
    }

    // Set only after the message above has been answered, and held until the function returns,
    // error report included.
    const ScopedCursor busy(Qt::WaitCursor);
    // Read in file order; the first value that cannot be taken stops the load.
    int errorNumber = 0;
    QString errorDescription;
    // Each step runs only when those before it succeeded. Nothing is rolled back: if the audio
    // part fails, the general and text settings already read stay in the object, so after false it
    // may be partly loaded.
    if (!file.ReadGeneral(*this) || !file.ReadText(m_text)) {
        errorNumber = file.ErrorNumber();
        errorDescription = file.ErrorDescription();
    } else if (!m_text.LoadProcessedStoryList(cSourceConfigFile::StoryListFileName(IniFileName))) {
        errorNumber = errPathFileAccess;
        errorDescription = StandardErrorText(errPathFileAccess);
    } else if (!file.ReadAudio(m_audio, ProgramDefaultAudioFormat())) {
        errorNumber = file.ErrorNumber();
        errorDescription = file.ErrorDescription();
    } else if (!m_audio.LoadProcessedAudioList(cSourceConfigFile::AudioListFileName(IniFileName))) {
        // The list answers only true or false, so the error number is chosen here. A missing or
        // empty list file is no failure; one that holds something but cannot be read is.
        errorNumber = errPathFileAccess;
        errorDescription = StandardErrorText(errPathFileAccess);
    }
    if (errorNumber != 0) {
        SetLastError(errorNumber, errorDescription);
        ReportError(kLoadErrorAction, errorNumber, false);
        logExit(QStringLiteral("LoadFromINI"), QStringLiteral("Error ") + QString::number(errorNumber));
        return false;
    }
    WriteDebugLog(QStringLiteral("Finish cSourceConfig:LoadFromINI"), dbmMax, qnOutdent);
    return true;
}

bool cSourceConfig::SaveToIni(const QString &IniFileName)
{
    WriteDebugLog(QStringLiteral("Start cSourceConfig:SaveToIni"), dbmMax, qnIndent);
    if (IniFileName.isEmpty()) {
        logExit(QStringLiteral("SaveToIni"), QStringLiteral("No File Name"));
        return false;
    }
    cSourceConfigFile file(IniFileName);
    // Every key of the save goes to the file in one write.
    platform::IniFile::Batch batch(IniFileName);
    // The version goes first, so that a new file starts with it.
    bool written = file.WriteVersion();
    const ScopedCursor busy(Qt::WaitCursor);
    // The &= does not short-circuit: after a failed write the remaining parts are still written
    // and the batch is still committed. False therefore means that something was not stored, not
    // that the file is unchanged.
    written &= file.WriteGeneral(*this);
    written &= file.WriteText(m_text);
    written &= file.WriteAudio(m_audio);
    written &= batch.commit();
    if (!written) {
        logExit(QStringLiteral("SaveToIni"), QStringLiteral("Not every value could be written to ") + IniFileName);
        return false;
    }
    WriteDebugLog(QStringLiteral("Finish cSourceConfig:SaveToIni"), dbmMax, qnOutdent);
    return true;
}

void cSourceConfig::SetProgramDefaultAudioFormat(const QString &formatText)
{
    // The text is stored unchecked and reaches an audio part only through the next load; sources
    // already loaded are not touched.
    programDefaultAudioFormat() = formatText;
}

QString cSourceConfig::ProgramDefaultAudioFormat()
{
    return programDefaultAudioFormat();
}

// A null or childless category tree leaves DefaultStoryCategory as it was.
void cSourceConfig::PresetStoryDefaults(const platform::CategoryItem *storyCategories,
                                        const platform::CategoryItem *storyPriorities)
{
    // The root stands for no category at all: a story filed under it shows in no category of the tree.
    if (storyCategories && storyCategories->ChildCount() > 0) {
        // Falls back to Child(1) when the tree has no dscWirefeeds item, so the default is always
        // the number of an item in this tree.
        const platform::CategoryItem *wire = storyCategories->FindItem(qint16(dscWirefeeds));
        DefaultStoryCategory = (wire ? wire : storyCategories->Child(1))->ItemNumber();
    }
    if (const platform::CategoryItem *priority = LeastUrgentPriority(storyPriorities))
        DefaultStoryPriority = priority->ItemNumber();
}

// For a source that has not been loaded: called after a load, it would overwrite the categories,
// priority and title position read from the file.
void cSourceConfig::PresetNewSource(const platform::CategoryItem *storyCategories,
                                    const platform::CategoryItem *storyPriorities)
{
    PresetStoryDefaults(storyCategories, storyPriorities);
    cTextField &title = m_text.Title;
    title.LineNumber = 1;
    title.LinesWithText = true;
}
