#include "capture/sources/wire/cWireCapture.h"

#include "capture/config/CaptureRegistryKey.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/OwnerOnlyFile.h"
#include "platform/registry/Registry.h"
#include "platform/text/AnsiText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kDefaultStoryLimit = 1024 * 1024;

enum class Match { No, Yes, Maybe };

// Whether marker stands at position at of text: Maybe when text ends first, with every character so far
// matching, so that the next bytes decide.
Match matchAt(QStringView text, qsizetype at, const QString &marker)
{
    const QStringView there = text.mid(at, marker.size());
    if (there.compare(QStringView(marker).left(there.size()), Qt::CaseInsensitive) != 0)
        return Match::No;
    return there.size() == marker.size() ? Match::Yes : Match::Maybe;
}

// The first position from from on where text ends in the beginning of either marker; -1 when none.
qsizetype firstUndecided(QStringView text, qsizetype from, const QString &start, const QString &end)
{
    const qsizetype longest = std::max(start.size(), end.size());
    for (qsizetype at = std::max(from, text.size() - longest + 1); at < text.size(); ++at)
        if (matchAt(text, at, end) == Match::Maybe || matchAt(text, at, start) == Match::Maybe)
            return at;
    return -1;
}

qsizetype earliest(std::initializer_list<qsizetype> positions)
{
    qsizetype first = -1;
    for (const qsizetype at : positions)
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    return first;
}

} // namespace

cWireCapture::cWireCapture(iWireCaptureHost &host, QObject *parent)
    : QObject(parent),
      m_host(host),
      m_storyLimit(platform::Registry::readNumber(platform::Hive::Machine, kCaptureKey,
                                                  QStringLiteral("WireStoryLimitBytes"), kDefaultStoryLimit))
{
    if (m_storyLimit <= 0)
        m_storyLimit = kDefaultStoryLimit;
    m_settle.setSingleShot(true);
    m_settle.setInterval(captureMachineMs(QStringLiteral("MarkerSettleMs"), kMarkerSettleMs, 10));
    // Only the line's own pause decides what could still be a marker: while its next bytes are held back
    // they may complete it, and the step is only tried again (a spool that was full may take stories now).
    connect(&m_settle, &QTimer::timeout, this,
            [this] { runStep(!m_host.LineBytesWaiting()); });
}

void cWireCapture::log(const QString &text, qint32 indent) const
{
    m_host.WriteSourceLog(text, dbmNormal, indent);
}

QString cWireCapture::DebugCopyPath() const
{
    return DebugLogFolderPath() + QStringLiteral("commcap.buf");
}

void cWireCapture::DataReceived(const QString &chunk)
{
    log(QStringLiteral("Started Serial Capture DataRecieved"), qnIndent);
    log(QStringLiteral("Bouncing Data"));
    m_host.BounceChunk(chunk);
    if (const qsizetype nul = chunk.indexOf(QChar(0)); nul >= 0)
        log(QStringLiteral("WARNING - Buffer contains NullChar - ") + QString::number(nul + 1));
    log(QStringLiteral("Adding Buffer to Serial Display"));
    Serial_DisplayText(chunk);
    strSerialBuffer += chunk;
    m_newData = true;
    m_settle.stop();
    if (PendingLength() >= kBacklogLimit && !m_flushing)
        m_host.HoldPort(true);
    if (bSerialProcessing) {
        log(QStringLiteral("Already Processing so exiting"), qnOutdent);
        return;
    }
    bSerialProcessing = true;
    if (GeneralFunctions::DebugLevel() != 0) {
        log(QStringLiteral("SerialData Length ") + QString::number(PendingLength()) + QStringLiteral(" - Writing to ")
            + DebugCopyPath());
        writeDebugCopy(chunk);
    }
    if (!m_flushing)
        queueStep();
    log(QStringLiteral("Ended Serial Capture DataRecieved"), qnOutdent);
}

void cWireCapture::writeDebugCopy(const QString &chunk) const
{
    const QString path = DebugCopyPath();
    FileFunctions::CreateFolder(FileFunctions::FolderPart(path));
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_size > kDebugCopyLimit)
        QFile::remove(path);
    WriteOwnerOnlyFile(path, platform::toAnsi(chunk), true);
}

void cWireCapture::queueStep()
{
    // One pending step, however many chunks arrive; the scheduler is a member, so it dies with this object.
    if (!m_steps.isPending())
        m_steps.post([this] { runStep(false); });
}

void cWireCapture::runStep(bool final)
{
    m_newData = false;
    const QPointer<cWireCapture> alive(this);
    QElapsedTimer slice;
    slice.start();
    bool more = true;
    // Every piece the text holds, story after story, until a story is filed after the step's slice of time:
    // then the event loop gets its turn. A burst costs the window one layout and paint a slice, not one a
    // story, and nothing waits longer than a slice and a story for its turn.
    while (more) {
        const quint64 storiesBefore = m_storiesHandedOver;
        more = takePiece(final);
        if (!alive)
            return;
        if (m_storiesHandedOver != storiesBefore && slice.elapsed() >= kStepSliceMs)
            break;
    }
    // The port hands over what it holds now (unless the backlog is still full).
    m_host.HoldPort(PendingLength() >= kBacklogLimit);
    if (!alive)
        return;
    m_host.StepEnded();
    if (more || m_newData) {
        queueStep();
        return;
    }
    bSerialProcessing = false;
    if (PendingLength() > 0)
        m_settle.start();   // what could still be a marker is taken as text after a pause
}

bool cWireCapture::markersUsable(const QString &start, const QString &end)
{
    if (!start.isEmpty() && !end.isEmpty()) {
        m_reportedMarkerError = false;
        return true;
    }
    // An empty text is found at the head of every text: no story could ever be cut.
    if (!m_reportedMarkerError) {
        m_reportedMarkerError = true;
        log(QStringLiteral("No start or end of story marker configured - wire text is not captured"));
        m_host.ShowConfigurationError(QStringLiteral("The start and end of story markers are not configured"));
    }
    return false;
}

void cWireCapture::dropTaken(qsizetype length)
{
    m_taken += length;
    // The head is given back in large pieces only, so that many small stories never move the rest again
    // and again.
    if (m_taken >= strSerialBuffer.size()) {
        m_streamBase += strSerialBuffer.size();
        strSerialBuffer.clear();
        m_taken = 0;
        m_plainUntil = 0;
    } else if (m_taken > 65536 && m_taken * 2 > strSerialBuffer.size()) {
        m_streamBase += m_taken;
        strSerialBuffer.remove(0, m_taken);
        m_plainUntil = std::max<qsizetype>(0, m_plainUntil - m_taken);
        m_taken = 0;
    }
}

void cWireCapture::takeText(qsizetype length)
{
    // Never past the story limit, however large the run of text that arrived.
    const qint64 room = bInStory ? m_storyLimit - m_rawStory.size() : m_storyLimit;
    const qsizetype take = qsizetype(std::clamp<qint64>(room, 1, length));
    if (DebugLogTakes(dbmNormal))
        log(QStringLiteral("Serial Data - Add Buffer - Length: ") + QString::number(take));
    QString piece = strSerialBuffer.mid(m_taken, take);
    dropTaken(take);
    Serial_AddBuffer(piece);
}

bool cWireCapture::takePiece(bool final)
{
    if (PendingLength() == 0)
        return false;
    // At a close everything is taken: what the spool cannot hold then waits as the open story.
    if (!m_flushing && m_host.SpoolFull())
        return false;
    const auto [start, end] = m_host.StoryMarkers();
    if (!markersUsable(start, end)) {
        m_streamBase += strSerialBuffer.size();
        strSerialBuffer.clear();
        m_taken = 0;
        m_plainUntil = 0;
        return false;
    }
    if (start != m_plainStart || end != m_plainEnd) {
        m_plainStart = start;
        m_plainEnd = end;
        m_plainUntil = m_taken;
    }
    const QStringView rest = QStringView(strSerialBuffer).mid(m_taken);
    const qsizetype known = std::max<qsizetype>(0, m_plainUntil - m_taken);
    const qsizetype hasClose = rest.indexOf(end, known, Qt::CaseInsensitive);
    const qsizetype hasOpen = rest.indexOf(start, known, Qt::CaseInsensitive);
    // Made for every piece of a burst: built only when the debug log takes them.
    if (DebugLogTakes(dbmNormal)) {
        log(QStringLiteral("HasClose = ") + QString::number(hasClose + 1));
        log(QStringLiteral("HasOpen = ") + QString::number(hasOpen + 1));
        log(QStringLiteral("Serial Data Received - HasClose: %1, HasOpen: %2, LastChar: %3")
                .arg(hasClose + 1)
                .arg(hasOpen + 1)
                .arg(rest.size()));
    }
    qsizetype at = earliest({hasClose, hasOpen, final ? -1 : firstUndecided(rest, known, start, end)});
    if (at < 0)
        at = rest.size();
    m_plainUntil = m_taken + at;
    if (at > 0) {
        takeText(at);
        return true;
    }
    return takeMarkerAtHead(rest, start, end, final);
}

bool cWireCapture::takeMarkerAtHead(QStringView rest, const QString &start, const QString &end, bool final)
{
    // The end marker is tested first.
    const Match closing = matchAt(rest, 0, end);
    if (closing == Match::Yes) {
        dropTaken(end.size());
        if (bInStory)
            Serial_StoryReceived();
        return true;
    }
    if (closing == Match::Maybe && !final)
        return false;
    const Match opening = matchAt(rest, 0, start);
    if (opening == Match::Yes) {
        // A story this marker closes ends before it: after a restart the marker is cut again.
        m_startMarkerAt = StreamOffset();
        dropTaken(start.size());
        Serial_NewStory();
        m_startMarkerAt = -1;
        return true;
    }
    if (opening == Match::Maybe && !final)
        return false;
    takeText(1);   // settled: the beginning of a marker that never came is text
    return true;
}

void cWireCapture::Flush(bool fileOpenStory)
{
    m_settle.stop();
    m_flushing = true;
    const QPointer<cWireCapture> alive(this);
    m_host.HoldPort(false);   // what the port holds was captured too
    if (!alive)
        return;
    while (takePiece(true)) {
        if (!alive)
            return;
    }
    if (fileOpenStory && bInStory) {
        log(QStringLiteral("Filing the open story as the source closes"));
        Serial_StoryReceived();
        if (!alive)
            return;
    }
    m_flushing = false;
    bSerialProcessing = m_steps.isPending();
    m_host.StepEnded();
}

void cWireCapture::Reset(qint64 streamOffset)
{
    m_steps.stop();
    m_settle.stop();
    strSerialBuffer.clear();
    m_taken = 0;
    m_plainUntil = 0;
    m_streamBase = streamOffset;
    m_handedOverTo = streamOffset;
    m_startMarkerAt = -1;
    bSerialProcessing = false;
    m_newData = false;
    bInStory = false;
    m_resumed = false;
    m_rawStory.clear();
}

void cWireCapture::ResumeStory(const QString &rawStory)
{
    m_rawStory = rawStory;
    bInStory = true;
    m_resumed = true;
}

void cWireCapture::Serial_NewStory()
{
    log(QStringLiteral("Starting Serial_NewStory"), qnIndent);
    if (bInStory && m_resumed) {
        log(QStringLiteral("The story kept at the last close was not continued (a new story began before its end) - "
                           "filed as it stood, marked cut"));
        handOver(true);
    }
    if (bInStory)
        Serial_StoryReceived();
    m_rawStory.clear();
    bInStory = true;
    log(QStringLiteral("Finished Serial_NewStory"), qnOutdent);
}

void cWireCapture::Serial_AddBuffer(QString &strBuffer)
{
    log(QStringLiteral("Starting Serial_AddBuffer"), qnIndent);
    if (!bInStory)
        Serial_NewStory();
    for (qsizetype nul = strBuffer.indexOf(QChar(0)); nul >= 0; nul = strBuffer.indexOf(QChar(0), nul)) {
        log(QStringLiteral("Stripping NullChar From Buffer - pos ") + QString::number(nul + 1));
        strBuffer.remove(nul, 1);
    }
    m_rawStory += strBuffer;
    if (m_rawStory.size() >= m_storyLimit) {
        log(QStringLiteral("Story reached ") + QString::number(m_storyLimit)
            + QStringLiteral(" characters without its end marker - filing it; the text after it starts a new one"));
        Serial_StoryReceived();
        m_rawStory.clear();
    }
    log(QStringLiteral("Finished Serial_AddBuffer"), qnOutdent);
}

void cWireCapture::Serial_StoryReceived()
{
    log(QStringLiteral("Starting Serial_StoryReceived - Capturing? ")
            + (bInStory ? QStringLiteral("Yes") : QStringLiteral("No - so exit")),
        qnIndent);
    if (!bInStory) {
        log(QStringLiteral("Exit Serial_StoryReceived as not in story"), qnOutdent);
        return;
    }
    handOver(false);
    log(QStringLiteral("Finished Serial_StoryReceived"), qnOutdent);
}

void cWireCapture::handOver(bool cut)
{
    // Closed before it is handed over, so that a filing which lets events run never files it twice.
    bInStory = false;
    m_resumed = false;
    ++m_storiesHandedOver;
    m_handedOverTo = m_startMarkerAt >= 0 ? m_startMarkerAt : StreamOffset();
    m_host.StoryReceived({.rawText = m_rawStory, .cut = cut, .lineEnd = m_handedOverTo, .inStep = bSerialProcessing});
}

void cWireCapture::Serial_DisplayText(const QString &text)
{
    log(QStringLiteral("Starting Serial_DisplayText"), qnIndent);
    QString shown = m_host.DisplayText();
    if (shown.size() > kDisplayLimit)
        shown = shown.mid(kDisplayLimit - 1);
    QString filtered;
    filtered.reserve(text.size());
    for (const QChar c : text)
        if (c == '\r' || c == '\n' || c.isPrint())
            filtered += c;
    shown += filtered;
    // However large the chunk, the display keeps only its last characters.
    if (shown.size() > kDisplayLimit)
        shown = shown.right(kDisplayLimit);
    m_host.SetDisplayText(shown);
    log(QStringLiteral("Finished Serial_DisplayText"), qnOutdent);
}
