#include "capture/sources/wire/WireSource.h"

#include "capture/config/CaptureRegistryKey.h"
#include "capture/config/cSourceConfig.h"
#include "capture/sources/RawStoryBox.h"
#include "capture/sources/wire/uComm3.h"
#include "capture/sources/wire/RawLineJournal.h"
#include "capture/sources/wire/cWireCapture.h"
#include "platform/ini/IniFile.h"
#include "platform/registry/Registry.h"

#include <QFileInfo>

using platform::IniFile;

namespace {

// The network bounce of source n listens on this port + n: machine value "BouncePortBase" under the
// capture program's key, so that a second station on the machine can move it.
constexpr qint64 kDefaultBouncePortBase = 6970;

qint64 bouncePortBase()
{
    const qint64 base = platform::Registry::readNumber(platform::Hive::Machine, kCaptureKey, QStringLiteral("BouncePortBase"),
                                                       kDefaultBouncePortBase);
    return base >= 1 && base <= 65535 - 100 ? base : kDefaultBouncePortBase;
}

} // namespace

WireSource::WireSource(iWireSourceContext &source, RawStoryBox &rawStory, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_rawStory(rawStory)
    , m_capturePort(new uComm3(this))
    , m_bouncePort(new uComm3(this))
{
    connect(m_capturePort, &uComm3::DataReceived, this, [this](const QString &text) { capture().DataReceived(text); });
    connect(m_capturePort, &uComm3::PortLost, this, &WireSource::capturePortLost);
    connect(m_capturePort, &uComm3::PortBack, this, &WireSource::capturePortBack);
    connect(m_capturePort, &uComm3::OpenFinished, this, &WireSource::captureOpenFinished);
    connect(m_capturePort, &uComm3::LineHeld, &m_spool, &WireSpool::LineHeld);
    connect(m_capturePort, &uComm3::LineFlowing, &m_spool, &WireSpool::LineFlowing);
    connect(m_bouncePort, &uComm3::PortLost, this, [this](const QString &reason) {
        m_source.WriteSourceLog("Bounce port " + m_bouncePort->Address() + " lost: " + reason + " - reopening it", 5, 0);
    });
    connect(m_bouncePort, &uComm3::PortBack, this, &WireSource::bouncePortBack);
    connect(m_bouncePort, &uComm3::OpenFinished, this, &WireSource::bounceOpenFinished);
}

WireSource::~WireSource() = default;

void WireSource::ReadSlotPorts()
{
    const QString slotFile = m_source.SlotFile();
    m_capturePortName = IniFile::readText(slotFile, QStringLiteral("Serial"), QStringLiteral("CapturePort"));
    m_bouncePortName = IniFile::readText(slotFile, QStringLiteral("Serial"), QStringLiteral("BouncePort"));
}

void WireSource::SaveSlotPorts() const
{
    const QString slotFile = m_source.SlotFile();
    IniFile::writeText(slotFile, QStringLiteral("Serial"), QStringLiteral("CapturePort"), m_capturePortName);
    IniFile::writeText(slotFile, QStringLiteral("Serial"), QStringLiteral("BouncePort"), m_bouncePortName);
}

void WireSource::SetDebugLevel(int level)
{
    m_capturePort->SetDebugLevel(level);
    m_bouncePort->SetDebugLevel(level);
}

void WireSource::Open(const cSourceText &text)
{
    m_source.WriteSourceLog(QStringLiteral("Initialising Capture (and bounce) RS232 Settings"), 5, 0);
    for (uComm3 *port : {m_capturePort, m_bouncePort}) {
        port->SetSettings(text.ComPortSettings);
        port->SetHandshaking(text.ComPortHandShake);
    }
    m_bounceWarning = false;
    if (m_capturePortName.isEmpty()) {
        fileWithoutAPort();
        return;
    }
    m_spool.OpenJournal();
    m_spool.ResumeOpenStory();
    m_source.WriteSourceLog("Setting Capture address to " + m_capturePortName, 5, 0);
    m_capturePort->SetAddress(m_capturePortName);
    m_source.WriteSourceLog(QStringLiteral("Opening Capture Port"), 5, 0);
    m_capturePort->Open();
    // A TCP connection is made from the event loop; the start goes on at its OpenFinished.
    if (!m_capturePort->IsOpening())
        captureOpenFinished();
}

void WireSource::fileWithoutAPort()
{
    m_capturePort->SetAddress(QString());
    // A journal is only opened where one was kept: a slot that never had a port gets none.
    if (QFileInfo::exists(m_spool.JournalFile()))
        m_spool.OpenJournal();
    const bool journalRest = m_spool.Journal() && m_spool.Journal()->HasUnread();
    const qsizetype spooled = m_spool.SpooledStoryCount();
    if (!journalRest && spooled == 0)
        return;
    m_source.WriteSourceLog(QStringLiteral("The slot has no capture port, but what an earlier capture kept waits: ")
                                + (journalRest ? QStringLiteral("the raw line journal's rest is cut and filed") : QString())
                                + (journalRest && spooled > 0 ? QStringLiteral(", and ") : QString())
                                + (spooled > 0 ? "the " + QString::number(spooled) + " stories of the spool are filed"
                                               : QString()),
                            5, 0);
    m_capturePort->ReplayJournal();
    if (spooled > 0) {
        m_spool.ShowSpoolState(QString());
        m_spool.FileSpooledStories();
    }
}

qsizetype WireSource::PrepareRemoval()
{
    const auto waiting = [this] {
        const RawLineJournal *journal = m_spool.Journal();
        // Text the journal holds that the split has not had yet counts as one story at least.
        return m_spool.SpooledStoryCount() + (journal && journal->HasUnread() ? 1 : 0);
    };
    if (waiting() > 0)
        return waiting();
    if (m_wireCapture)
        m_wireCapture->Flush(true);
    m_spool.EndFilingGroup();
    if (waiting() > 0)
        return waiting();
    m_spool.Drop();
    return 0;
}

void WireSource::ClosePorts()
{
    // The bytes the port holds join the wire text first: they were captured before the close.
    if (m_wireCapture && m_capturePort->IsOpen())
        m_capturePort->Drain();
    // A connection under way ends here too, so nothing connects behind a closed or reloaded source.
    if (m_capturePort->IsOpen() || m_capturePort->IsOpening() || m_capturePort->IsBouncing()
        || m_capturePort->IsReopening())
        m_capturePort->Close();
    if (m_bouncePort->IsOpen() || m_bouncePort->IsOpening() || m_bouncePort->IsReopening())
        m_bouncePort->Close();
    m_captureOpenRetried = false;
    m_bounceOpenRetried = false;
}

void WireSource::captureOpenFinished()
{
    if (!m_capturePort->IsOpen()) {
        m_source.SetTextCaption("Serial : Problem opening Com Port " + m_capturePortName);
        m_source.SetDisplayStatus(iStoryHost::ledRed, QStringLiteral("Serial port could not be opened"));
        // A port that could not be opened is tried again; the start goes on from here once it opens.
        m_captureOpenRetried = m_capturePort->IsReopening();
        if (m_captureOpenRetried)
            m_source.WriteSourceLog("Capture port " + m_capturePort->Address() + " could not be opened: "
                                        + m_capturePort->LastError() + " - tried again every 5 to 60 seconds",
                                    5, 0);
        emit opensFinished({.failed = true, .bounceWarning = m_bounceWarning});
        // Last: the port may come back while the person is told.
        emit portOpenFailed("Couldn't open port " + m_capturePort->Address() + " for data capture");
        return;
    }
    const int comNumber = m_capturePortName.trimmed().toInt();
    m_source.SetTextCaption(comNumber >= 1 && comNumber <= 4 ? "Serial : Using Com Port " + m_capturePortName
                                                             : "Serial : Using " + m_capturePortName.trimmed());
    m_source.WriteSourceLog(QStringLiteral("Opening TCP Bounce Port"), 5, 0);
    m_capturePort->SetNetworkBouncePort(quint16(bouncePortBase() + m_source.SourceNumber()));
    if (!m_capturePort->StartNetworkBounce()) {
        // The capture goes on; the lamp says what the bounce's clients are missing.
        const QString reason = "Network bounce port " + QString::number(m_capturePort->NetworkBouncePort())
            + " could not be opened: " + m_capturePort->LastError();
        m_source.WriteSourceLog(reason, 5, 0);
        m_source.SetDisplayStatus(iStoryHost::ledYellow, reason);
        m_bounceWarning = true;
    }
    if (m_bouncePortName.isEmpty()) {
        emit opensFinished({.failed = false, .bounceWarning = m_bounceWarning});
        return;
    }
    m_bouncePort->SetAddress(m_bouncePortName);
    m_source.WriteSourceLog(QStringLiteral("Opening RS232 Bounce Port"), 5, 0);
    m_bouncePort->Open();
    if (!m_bouncePort->IsOpening())
        bounceOpenFinished();
}

void WireSource::bounceOpenFinished()
{
    if (m_bouncePort->IsOpen()) {
        emit opensFinished({.failed = false, .bounceWarning = m_bounceWarning});
        return;
    }
    m_source.SetDisplayStatus(iStoryHost::ledRed, QStringLiteral("Bounce Serial Port could not be opened"));
    m_bounceOpenRetried = m_bouncePort->IsReopening();
    emit opensFinished({.failed = true, .bounceWarning = m_bounceWarning});
    emit portOpenFailed("Couldn't open Bounce port " + m_bouncePort->Address() + " for data re-feed");
}

void WireSource::capturePortLost(const QString &reason)
{
    m_source.WriteSourceLog("Capture port " + m_capturePort->Address() + " lost: " + reason
                                + " - reopening it every 5 to 60 seconds",
                            5, 0);
    m_source.SetDisplayStatus(iStoryHost::ledRed, "Capture port lost: " + reason);
}

void WireSource::capturePortBack()
{
    m_source.WriteSourceLog("Capture port " + m_capturePort->Address() + " reopened", 5, 0);
    if (m_captureOpenRetried) {
        // A peer that was not there at the start: its failure no longer stands, and the start goes on.
        m_captureOpenRetried = false;
        emit startFailureOver();
        captureOpenFinished();
        return;
    }
    // Stories still waiting for the database keep the lamp yellow until they are filed.
    if (m_spool.SpooledStoryCount() > 0)
        m_spool.ShowSpoolState(QString());
    else if (!m_source.SourceInError())
        m_source.SetDisplayStatus(iStoryHost::ledGreen, QStringLiteral("Running OK"));
}

void WireSource::bouncePortBack()
{
    m_source.WriteSourceLog("Bounce port " + m_bouncePort->Address() + " reopened", 5, 0);
    if (!m_bounceOpenRetried)
        return;
    m_bounceOpenRetried = false;
    emit startFailureOver();
    // The capture port's own trouble stays on the lamp until it is over.
    if (!m_capturePort->IsReopening())
        emit opensFinished({.failed = false, .bounceWarning = m_bounceWarning});
}

cWireCapture &WireSource::capture()
{
    if (!m_wireCapture)
        m_wireCapture = std::make_unique<cWireCapture>(static_cast<iWireCaptureHost &>(*this));
    return *m_wireCapture;
}

std::pair<QString, QString> WireSource::StoryMarkers() const
{
    const cSourceConfig *config = m_source.SourceConfig();
    if (!config)
        return {};
    const cTextField &story = config->TextConfiguration().story;
    return {story.Prefix(), story.Suffix()};
}

void WireSource::BounceChunk(const QString &chunk)
{
    const QString fresh = chunk.mid(m_capturePort->ReplayedLength());
    if (m_bouncePort->IsOpen() && !fresh.isEmpty())
        m_bouncePort->Send(fresh);
}

// The wire text goes on from the text of the story shown last, as a person read it.
QString WireSource::DisplayText() const
{
    return m_rawStory.WireText();
}

void WireSource::SetDisplayText(const QString &text)
{
    m_rawStory.ShowWireText(text);
}

void WireSource::HoldPort(bool held)
{
    m_capturePort->SetReadHeld(held);
}

bool WireSource::LineBytesWaiting() const
{
    return m_capturePort->LineBytesWaiting();
}

void WireSource::ShowConfigurationError(const QString &reason)
{
    m_source.SetDisplayStatus(iStoryHost::ledRed, reason);
}

void WireSource::WriteSourceLog(const QString &text, qint32 level, qint32 indent)
{
    m_source.WriteSourceLog(text, level, indent);
}

bool WireSource::CapturePortReopening() const
{
    return m_capturePort->IsReopening();
}

bool WireSource::HasCapturePort() const
{
    return !m_capturePort->Address().isEmpty();
}

void WireSource::JournalOpened(const std::shared_ptr<RawLineJournal> &journal)
{
    capture().Reset(journal->ConsumedOffset());
    m_capturePort->SetJournal(journal);
}

void WireSource::JournalClosing(qint64 consumedOffset)
{
    if (m_wireCapture)
        m_wireCapture->Reset(consumedOffset);
    m_capturePort->SetJournal(nullptr);
    m_capturePort->SetReadHeld(false);
}

void WireSource::ResumeStory(const QString &rawStory)
{
    capture().ResumeStory(rawStory);
}
