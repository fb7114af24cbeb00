#pragma once

#include "capture/sources/StoryLogWriter.h"

#include <QString>
#include <functional>
#include <utility>

// What the wire capture needs of its source window.
struct WireCaptureHooks
{
    // The start and end markers, read afresh on every pass.
    std::function<std::pair<QString, QString>()> markers;
    // The chunk, unchanged, to the bounce port (when one is open).
    std::function<void(const QString &chunk)> bounce;
    std::function<QString()> displayText;
    std::function<void(const QString &text)> setDisplayText;
    // One complete raw story, to be filed.
    std::function<void(const QString &rawStory)> storyReceived;
    // Waits while the window's events go on being handled.
    std::function<void(int milliseconds)> waitWithEvents;
    // The markers cannot cut stories: shown on the window's lamp.
    std::function<void(const QString &reason)> configurationError;
    StoryLogWriter log;
};

// Cuts a continuous wire stream into stories between the source's start and end markers. Every chunk is
// first bounced unchanged and shown; the split loop then takes the pending text apart from its head, a
// run of text ahead of the first marker or one marker at a time, with a short wait before each search so
// the rest of a chunk can arrive. Markers match without regard to case; the end marker is tested first.
// Pending text that ends in the beginning of a marker keeps that beginning until the next chunk, so a
// marker that a slow line delivers in pieces is still found whole.
//
// An empty marker is a configuration error: nothing is captured (the chunk is still bounced and shown).
// A story that never sees its end marker is filed once it passes the size limit, and a new one begins,
// so memory never grows without end.
class cWireCapture
{
public:
    explicit cWireCapture(WireCaptureHooks hooks);

    // The data-received handler of the capture port.
    void DataReceived(const QString &chunk);

    void Serial_NewStory();
    void Serial_AddBuffer(QString &strBuffer);
    void Serial_StoryReceived();
    void Serial_DisplayText(const QString &text);

    bool InStory() const { return bInStory; }
    QString RawStoryText() const { return m_rawStory; }

    // Characters an open story may reach before it is filed; from the machine setting "WireStoryLimitBytes"
    // under the capture program's key, default 1 MB.
    qint64 StoryLimit() const { return m_storyLimit; }
    void SetStoryLimit(qint64 limit) { m_storyLimit = limit; }
    // The debug copy of what arrives, kept while the debug level is not 0.
    QString DebugCopyPath() const;
    static constexpr qint64 kDebugCopyLimit = 1000000;
    static constexpr int kDisplayLimit = 15000;

private:
    void log(const QString &text, qint32 indent = 0) const;
    void writeDebugCopy() const;
    void splitLoop();

    WireCaptureHooks m_hooks;
    QString strSerialBuffer;
    bool bSerialProcessing = false;
    bool bInStory = false;
    bool m_reportedMarkerError = false;
    QString m_rawStory;
    qint64 m_storyLimit;
};
