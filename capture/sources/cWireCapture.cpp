/*
 * Turns chunks from a capture port into raw stories, which go out through the storyReceived hook.
 * Each chunk is appended to one pending buffer, and a loop takes text or a marker off the head of
 * it. Text is added to the open story, a start marker opens a story and an end marker files it.
 * The loop waits while events are handled, so DataReceived can be entered again during a pass. A
 * flag makes such a nested call leave its chunk in the buffer for the outer loop.
 */
#include "capture/sources/cWireCapture.h"

#include "capture/config/CaptureRegistryKey.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/OwnerOnlyFile.h"
#include "platform/registry/Registry.h"
#include "platform/text/AnsiText.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kDefaultStoryLimit = 1024 * 1024;

// The length of the longest end of text that is the beginning of marker (shorter than the marker).
qsizetype partialMarkerAtEnd(const QString &text, const QString &marker)
{
    // A whole marker would already have been found, so the longest candidate is one character
    // short of it. Trying long before short makes the first match the longest: for the marker
    // "[END]" and the text "abc[EN", length 4 fails and length 3 matches.
    for (qsizetype length = std::min(text.size(), marker.size() - 1); length > 0; --length)
        if (QStringView(text).right(length).compare(QStringView(marker).left(length), Qt::CaseInsensitive) == 0)
            return length;
    return 0;
}
constexpr int kSplitWaitMs = 100;

} // namespace

cWireCapture::cWireCapture(WireCaptureHooks hooks)
    : m_hooks(std::move(hooks)),
      m_storyLimit(platform::Registry::readNumber(platform::Hive::Machine, kCaptureKey,
                                                  QStringLiteral("WireStoryLimitBytes"), kDefaultStoryLimit))
{
    // With a limit of 0 or less, every non-empty piece would be filed as a story of its own.
    if (m_storyLimit <= 0)
        m_storyLimit = kDefaultStoryLimit;
}

void cWireCapture::log(const QString &text, qint32 indent) const
{
    if (m_hooks.log)
        m_hooks.log(text, dbmNormal, indent);
}

QString cWireCapture::DebugCopyPath() const
{
    return DebugLogFolderPath() + QStringLiteral("commcap.buf");
}

void cWireCapture::DataReceived(const QString &chunk)
{
    log(QStringLiteral("Started Serial Capture DataRecieved"), qnIndent);
    if (m_hooks.bounce) {
        log(QStringLiteral("Bouncing Data"));
        m_hooks.bounce(chunk);
    }
    // Only reported here; Serial_AddBuffer strips the character before the text joins a story.
    if (const qsizetype nul = chunk.indexOf(QChar(0)); nul >= 0)
        log(QStringLiteral("WARNING - Buffer contains NullChar - ") + QString::number(nul + 1));
    log(QStringLiteral("Adding Buffer to Serial Display"));
    Serial_DisplayText(chunk);
    // This must come before the test of the flag: a nested call returns there, and the running
    // loop finds its text only in this buffer.
    strSerialBuffer += chunk;
    if (bSerialProcessing) {
        log(QStringLiteral("Already Processing so exiting"), qnOutdent);
        return;
    }
    bSerialProcessing = true;
    if (GeneralFunctions::DebugLevel() != 0) {
        log(QStringLiteral("SerialData Length ") + QString::number(strSerialBuffer.size()) + QStringLiteral(" - Writing to ")
            + DebugCopyPath());
        writeDebugCopy();
    }
    splitLoop();
    bSerialProcessing = false;
    log(QStringLiteral("Ended Serial Capture DataRecieved"), qnOutdent);
}

void cWireCapture::writeDebugCopy() const
{
    const QString path = DebugCopyPath();
    FileFunctions::CreateFolder(FileFunctions::FolderPart(path));
    // lstat looks at the path itself and does not follow a link. The size is tested before the
    // write, so a file of exactly kDebugCopyLimit bytes is still kept.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_size > kDebugCopyLimit)
        QFile::remove(path);
    WriteOwnerOnlyFile(path, platform::toAnsi(strSerialBuffer), true);
}

void cWireCapture::splitLoop()
{
    while (!strSerialBuffer.isEmpty()) {
        log(QStringLiteral("Waiting for 0.1"));
        if (m_hooks.waitWithEvents)
            m_hooks.waitWithEvents(kSplitWaitMs);
        const auto [start, end] = m_hooks.markers ? m_hooks.markers() : std::pair<QString, QString>();
        if (start.isEmpty() || end.isEmpty()) {
            // An empty text is found at the head of every text: no story could ever be cut.
            if (!m_reportedMarkerError) {
                m_reportedMarkerError = true;
                log(QStringLiteral("No start or end of story marker configured - wire text is not captured"));
                if (m_hooks.configurationError)
                    m_hooks.configurationError(QStringLiteral("The start and end of story markers are not configured"));
            }
            // Dropped, since without markers nothing would ever take this text out and the buffer
            // would grow with each chunk.
            strSerialBuffer.clear();
            return;
        }
        // Lets the error be reported again if the markers are lost later; until then it is
        // reported once, not for each chunk.
        m_reportedMarkerError = false;
        // Both positions count from 1, so 0 means not found.
        const qsizetype hasClose = strSerialBuffer.indexOf(end, 0, Qt::CaseInsensitive) + 1;
        const qsizetype hasOpen = strSerialBuffer.indexOf(start, 0, Qt::CaseInsensitive) + 1;
        log(QStringLiteral("HasClose = ") + QString::number(hasClose));
        log(QStringLiteral("HasOpen = ") + QString::number(hasOpen));
        log(QStringLiteral("Serial Data Received - HasClose: %1, HasOpen: %2, LastChar: %3")
                .arg(hasClose)
                .arg(hasOpen)
                .arg(strSerialBuffer.size()));
        // Becomes the length of the text ahead of the nearest marker. With the markers "[[" and
        // "]]", "ab[[cd]]" gives hasClose 7 and hasOpen 3, so lastChar goes from 8 to 6 to 2 and
        // "ab" is taken. It is 0 when a marker stands at the head.
        qsizetype lastChar = strSerialBuffer.size();
        if (hasClose > 0 && hasClose <= lastChar)
            lastChar = hasClose - 1;
        if (hasOpen > 0 && hasOpen <= lastChar)
            lastChar = hasOpen - 1;
        if (hasClose == 0 && hasOpen == 0) {
            // A marker cut by a chunk boundary waits for its rest, so a slow line never splits one.
            lastChar -= std::max(partialMarkerAtEnd(strSerialBuffer, start), partialMarkerAtEnd(strSerialBuffer, end));
            // All that is pending is the beginning of a marker; the loop has to end here, as only
            // another chunk can settle it.
            if (lastChar == 0)
                return;
        }
        if (lastChar >= 1) {
            log(QStringLiteral("Serial Data - Add Buffer - Length: ") + QString::number(lastChar));
            QString piece = strSerialBuffer.left(lastChar);
            strSerialBuffer.remove(0, lastChar);
            Serial_AddBuffer(piece);
            continue;
        }
        // The marker stays at the head while the story is filed, because chunks arriving meanwhile
        // are added at the end. An end marker outside a story is just dropped.
        if (strSerialBuffer.startsWith(end, Qt::CaseInsensitive)) {
            if (bInStory)
                Serial_StoryReceived();
            strSerialBuffer.remove(0, end.size());
        } else {
            Serial_NewStory();
            strSerialBuffer.remove(0, start.size());
        }
    }
}

void cWireCapture::Serial_NewStory()
{
    log(QStringLiteral("Starting Serial_NewStory"), qnIndent);
    // A start marker inside an open story files that story first, so a missing end marker does not
    // merge two stories.
    if (bInStory)
        Serial_StoryReceived();
    // Cleared here and not at an end marker, so RawStoryText still gives the last story until the
    // next one begins.
    m_rawStory.clear();
    bInStory = true;
    log(QStringLiteral("Finished Serial_NewStory"), qnOutdent);
}

void cWireCapture::Serial_AddBuffer(QString &strBuffer)
{
    log(QStringLiteral("Starting Serial_AddBuffer"), qnIndent);
    // Text outside the markers opens a story too, so even a line end between two stories is filed
    // when the next start marker comes.
    if (!bInStory)
        Serial_NewStory();
    // The search resumes at the same index, since the removal moves the next character there; runs
    // of null characters are caught this way.
    for (qsizetype nul = strBuffer.indexOf(QChar(0)); nul >= 0; nul = strBuffer.indexOf(QChar(0), nul)) {
        log(QStringLiteral("Stripping NullChar From Buffer - pos ") + QString::number(nul + 1));
        strBuffer.remove(nul, 1);
    }
    m_rawStory += strBuffer;
    // Tested after the whole piece is added, so a filed story can exceed the limit: at a limit of
    // 1000, 900 characters plus a piece of 300 are filed as 1200.
    if (m_rawStory.size() > m_storyLimit) {
        log(QStringLiteral("Story passed ") + QString::number(m_storyLimit)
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
    // InStory() is still true while the hook runs. A start marker followed directly by an end
    // marker hands over an empty story.
    if (m_hooks.storyReceived)
        m_hooks.storyReceived(m_rawStory);
    bInStory = false;
    log(QStringLiteral("Finished Serial_StoryReceived"), qnOutdent);
}

void cWireCapture::Serial_DisplayText(const QString &text)
{
    log(QStringLiteral("Starting Serial_DisplayText"), qnIndent);
    if (m_hooks.displayText && m_hooks.setDisplayText) {
        QString shown = m_hooks.displayText();
        if (shown.size() > kDisplayLimit)
            shown = shown.mid(kDisplayLimit - 1);
        QString filtered;
        filtered.reserve(text.size());
        // Only the display is filtered: tabs and other control characters except CR and LF are
        // left out here but stay in the pending buffer.
        for (const QChar c : text)
            if (c == '\r' || c == '\n' || c.isPrint())
                filtered += c;
        m_hooks.setDisplayText(shown + filtered);
    }
    log(QStringLiteral("Finished Serial_DisplayText"), qnOutdent);
}
