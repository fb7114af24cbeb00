// The program's source slots: their runners made, loaded, begun and closed, a slot added or taken away,
// and the capture cart range that spans the sources' ranges.
#include "capture/frame/cCaptureProgram.h"

#include "capture/frame/cSettings.h"
#include "capture/frame/iCaptureAsk.h"
#include "common/DebugLog.h"
#include "platform/ini/IniFile.h"

using platform::PromptButtons;
using platform::PromptIcon;

namespace {

void logLine(const QString &text)
{
    WriteDebugLog(text, dbmNormal);
}

} // namespace

// Slots count from 1, so index 0 and a number past the end give null, as does a slot whose runner
// was never made or has been closed. The program keeps ownership: the pointer must not be held
// across CloseSource.
iSourceRunner *cCaptureProgram::Source(int slot) const
{
    return slot >= 1 && slot < int(m_sources.size()) ? m_sources[slot].get() : nullptr;
}

// Goes by the runners that exist, not by the number of sources in the settings, so a configured
// source that could not be made does not count as open.
bool cCaptureProgram::SourcesOpen() const
{
    for (const auto &runner : m_sources) {
        if (runner)
            return true;
    }
    return false;
}

bool cCaptureProgram::SourceProcessing() const
{
    for (const auto &runner : m_sources) {
        if (runner && runner->bProcessing())
            return true;
    }
    return false;
}

void cCaptureProgram::storiesTakenAgain()
{
    if (bUnloading)
        return;
    // The waiting feed items get their try before the runners are told.
    if (SpooledFeedItemCount() > 0)
        FileSpooledFeedItems();
    for (const auto &runner : m_sources) {
        if (runner)
            runner->StoriesTakenAgain();
    }
}

QString cCaptureProgram::SourceSlotFile(qint16 slot) const
{
    return m_settings ? m_settings->SourceIniFile(slot) : QString();
}

void cCaptureProgram::LoadSources()
{
    logLine(QStringLiteral("Starting LoadSources"));
    // Without settings no runner is wanted, yet the steps after the loop, sourcesLoaded included,
    // still run.
    const int wanted = m_settings ? m_settings->NumberSources() : 0;
    bLoadingSources = true;
    tmrDiskSpace_Timer();
    tmrDiskSpace.start();
    logLine(QStringLiteral("Pre-create sources"));

    if (m_sources.empty())
        m_sources.resize(1);   // index 0 is never used
    for (int slot = 1; slot <= wanted; ++slot) {
        // A slot that has its runner is left alone, which lets AddSource and RemoveSource call
        // this again while other sources are running.
        if (Source(slot))
            continue;
        std::unique_ptr<iSourceRunner> made = m_runnerFactory ? m_runnerFactory(*this) : nullptr;
        if (!made) {
            logLine("Source window " + QString::number(slot) + " could not be made");
            continue;
        }
        // Taken before the move below, which leaves the pointer empty.
        iSourceRunner &runner = *made;
        // Slot 3 needs a size of 4. Slots skipped on the way, because their runner could not be
        // made, stay null.
        if (slot >= int(m_sources.size()))
            m_sources.resize(slot + 1);
        m_sources[slot] = std::move(made);
        runner.SetSourceNumber(qint16(slot));
        runner.WriteSourceLog("Started Loading Source " + QString::number(slot), 5, 1);
        // Sent once the runner is in its slot and has its number, but before its settings are
        // loaded.
        emit sourceMade(slot, runner);
        runner.LoadSettings();
        runner.WriteSourceLog("Finished Loading Source " + QString::number(slot), 5, 2);
    }
    // Waits until the loop is done, since the range spans the sources' own ranges.
    UpdateCaptureAudioRange();
    logLine(QStringLiteral("Sources Created OK"));
    logLine(QStringLiteral("Pre-set window size OK"));
    emit sourcesLoaded();
    logLine(QStringLiteral("Set window size OK"));
    bLoadingSources = false;
    logLine(QStringLiteral("Finished LoadSources"));
}

void cCaptureProgram::BeginSources()
{
    for (int slot = 1; m_settings && slot <= m_settings->NumberSources(); ++slot) {
        if (iSourceRunner *runner = Source(slot))
            runner->Begin();
    }
}

void cCaptureProgram::AddSource()
{
    if (!m_settings)
        return;
    // The count goes up first because LoadSources makes runners up to it: from 2 to 3, slots 1 and
    // 2 are passed over and only slot 3 is made.
    m_settings->SetNumberSources(qint16(m_settings->NumberSources() + 1));
    m_settings->WriteSettings();
    LoadSources();
}

// False means nothing was closed: the slot is empty, or its runner is still loading and the user
// has been told.
bool cCaptureProgram::CloseSource(int slot)
{
    iSourceRunner *runner = Source(slot);
    if (!runner)
        return false;
    runner->WriteSourceLog(QStringLiteral("Started QueryUnload 0,1"), 5, 1);
    if (runner->Loading()) {
        m_ask.Ask(QStringLiteral("You must wait for the source to finish loading before you can quit"), PromptButtons::Ok,
                  PromptIcon::Exclamation, {});
        runner->WriteSourceLog(QStringLiteral("Exit as still loading"), 5, 2);
        return false;
    }
    runner->Close();
    runner->WriteSourceLog(QStringLiteral("Finished QueryUnload"), 5, 2);
    // The runner is still in its slot here, so a directly connected receiver can reach it through
    // Source.
    emit sourceClosed(slot);
    // The runner goes from the event loop after its window, as the window does, so that no step of it is
    // on the stack when it goes; until then it is the program's child.
    std::unique_ptr<iSourceRunner> closed = std::move(m_sources[slot]);
    // Ownership passes to the event loop, hence the release below, without which the runner would
    // be deleted twice. A runner that is no QObject is deleted when this function returns.
    if (auto *object = dynamic_cast<QObject *>(closed.get())) {
        object->setParent(this);
        object->deleteLater();
        std::erase_if(m_closedSources, [](const QPointer<QObject> &gone) { return gone.isNull(); });
        m_closedSources.emplace_back(object);
        static_cast<void>(closed.release());
    }
    // Drops empty slots from the end but keeps index 0: with slot 2 already empty, closing slot 3
    // shrinks the size from 4 to 2.
    while (m_sources.size() > 1 && !m_sources.back())
        m_sources.pop_back();
    return true;
}

bool cCaptureProgram::CloseSources()
{
    // Runs downwards because CloseSource may shorten the list from its end; the lower slots keep
    // their numbers.
    for (int slot = int(m_sources.size()) - 1; slot >= 1; --slot) {
        if (Source(slot))
            CloseSource(slot);
    }
    return !SourcesOpen();
}

// Only the last slot really goes. Of 3 sources, removing slot 3 leaves a count of 2, while
// removing slot 2 keeps the count at 3 and empties that slot's configuration file name, so slot 3
// keeps its number. A sole source is emptied likewise.
bool cCaptureProgram::RemoveSource(int slot, const QString &entryText)
{
    if (!m_settings)
        return false;
    const QString action = QStringLiteral("removing the Source \"") + entryText + QLatin1Char('"');
    // What the source holds unfiled is filed before it goes: until then it stays.
    if (iSourceRunner *runner = Source(slot)) {
        // An empty answer lets the removal go on; any other text is shown as the reason it cannot.
        if (const QString waiting = runner->PrepareRemoval(); !waiting.isEmpty()) {
            m_ask.Ask(waiting, PromptButtons::Ok, PromptIcon::Exclamation, {});
            return false;
        }
    }
    const int count = m_settings->NumberSources();
    if (slot == count && slot > 1) {
        // A runner that refuses to close (it is still loading) has said why.
        if (!CloseSource(slot))
            return false;
        m_settings->SetNumberSources(qint16(count - 1));
        // The settings writer does not tell a failed key write: the file is read back instead.
        const bool stored = m_settings->WriteSettings()
            && platform::IniFile::readInt(m_settings->INIFile, QStringLiteral("Sources"), QStringLiteral("NumberSources"), 1)
                == count - 1;
        if (!stored) {
            ShowErrorMessage(action, QStringLiteral("The capture settings file \"") + m_settings->INIFile
                                         + QStringLiteral("\" could not be written"),
                             false);
        }
    } else {
        const QString slotFile = m_settings->SourceIniFile(qint16(slot));
        if (!platform::IniFile::writeText(slotFile, QStringLiteral("ConfigurationFile"), QStringLiteral("Filename"), QString())) {
            ShowErrorMessage(action, QStringLiteral("The file \"") + slotFile + QStringLiteral("\" could not be written"), false);
            return false;
        }
        // The running source stays open and takes up the emptied entry.
        if (iSourceRunner *runner = Source(slot))
            runner->LoadSettings();
    }
    // Relies on the count lowered above: with the old one, the slot just closed would be made
    // again. It also works out the cart range anew.
    LoadSources();
    return true;
}

void cCaptureProgram::SourceSettingsSaved(int slot)
{
    iSourceRunner *runner = Source(slot);
    if (!runner)
        return;
    // The new settings must be in before the range is worked out from them, and the source begins
    // only after both.
    runner->LoadSettings();
    UpdateCaptureAudioRange();
    runner->Begin();
}
