#pragma once

#include "capture/sources/wire/iWireCaptureHost.h"
#include "common/cStepScheduler.h"

#include <QObject>
#include <QString>
#include <QTimer>

// Cuts a continuous wire stream into stories between the source's start and end markers. Every chunk is
// first bounced unchanged and shown; the split then takes the pending text apart from its head, a run of
// text ahead of the first marker or one marker at a time, in steps queued on the event loop: every piece
// the text holds is taken at once, and the loop gets its turn after each story filed. Markers match
// without regard to case; at each position the end marker is tested first, and a position is decided only
// once enough text has arrived to tell both markers apart there, so the stories cut never depend on how
// the bytes were chunked. Text that could still become a marker waits for the next bytes; after a pause
// of kMarkerSettleMs it is taken as it stands (a partial marker is text), as the original line wait did
// (machine value "MarkerSettleMs" under the capture key, 10 to 60000).
//
// An empty marker is a configuration error: nothing is captured (the chunk is still bounced and shown).
// A story never grows past the story limit, however its bytes arrive: at the limit it is filed, and the
// text after it starts a new one.
class cWireCapture : public QObject
{
    Q_OBJECT
public:
    explicit cWireCapture(iWireCaptureHost &host, QObject *parent = nullptr);

    // The data-received handler of the capture port: never waits, never files; a queued step does.
    void DataReceived(const QString &chunk);

    void Serial_NewStory();
    void Serial_AddBuffer(QString &strBuffer);
    void Serial_StoryReceived();
    void Serial_DisplayText(const QString &text);

    // Takes every piece of the pending text now, a partial marker as text, and with fileOpenStory also
    // files the open story. A source that closes leaves its open story and the unsplit text in the raw
    // line journal instead (Reset), and its next start cuts them again, so a story is never cut in two by
    // a close.
    void Flush(bool fileOpenStory);
    // Opens again a story that an older version kept as a copy of its own at its last close: the next
    // bytes go on with it. When a start marker comes before its end marker, it is handed over cut
    // (WireStory::cut) and the new story begins.
    void ResumeStory(const QString &rawStory);

    // Drops the pending text and the open story, which the raw line journal still holds, and stops the
    // split: the next chunk is the line's byte at streamOffset.
    void Reset(qint64 streamOffset);
    // The line's offset (a character a byte) of the next character to split, and where the line stood
    // after the story handed over last: everything before it is in that story or before it.
    qint64 StreamOffset() const { return m_streamBase + m_taken; }
    qint64 HandedOverTo() const { return m_handedOverTo; }

    bool InStory() const { return bInStory; }
    QString RawStoryText() const { return m_rawStory; }
    // Characters received and not yet split.
    qsizetype PendingLength() const { return strSerialBuffer.size() - m_taken; }
    // A step is queued or running (what could still become a marker may wait with none).
    bool Splitting() const { return bSerialProcessing; }

    // Characters an open story may reach before it is filed; from the machine setting "WireStoryLimitBytes"
    // under the capture program's key, default 1 MB.
    void SetStoryLimit(qint64 limit) { m_storyLimit = limit; }
    // The debug copy of what arrives, kept while the debug level is not 0.
    QString DebugCopyPath() const;
    static constexpr qint64 kDebugCopyLimit = 1000000;
    static constexpr int kDisplayLimit = 15000;
    static constexpr int kMarkerSettleMs = 100;
    // How long one step goes on taking stories that are already here before it yields: each turn between
    // two steps paints the windows the step changed, which at 20 ms took a twentieth of a burst's processor
    // time; the other sources and the window still get a turn every slice and a story.
    static constexpr int kStepSliceMs = 50;
    // Unsplit characters past which the port is asked to hand over no more for now (a serial port goes on
    // being read into its reader meanwhile).
    static constexpr qsizetype kBacklogLimit = 256 * 1024;

private:
    void log(const QString &text, qint32 indent = 0) const;
    void writeDebugCopy(const QString &chunk) const;
    void queueStep();
    void runStep(bool final);
    // One piece from the head of the pending text; false when nothing can be taken now (final: what
    // could still become a marker is decided as it stands).
    bool takePiece(bool final);
    // A marker, or what may become one, stands at the head of rest: the marker taken, or (final) a
    // beginning that never became one taken as text; false while it may still become one.
    bool takeMarkerAtHead(QStringView rest, const QString &start, const QString &end, bool final);
    void takeText(qsizetype length);
    void dropTaken(qsizetype length);
    bool markersUsable(const QString &start, const QString &end);
    // The open story, closed, to the host.
    void handOver(bool cut);

    iWireCaptureHost &m_host;
    QString strSerialBuffer;
    qsizetype m_taken = 0;          // characters at the head of strSerialBuffer already split
    qint64 m_streamBase = 0;        // the line's offset of strSerialBuffer's first character
    qint64 m_handedOverTo = 0;
    qint64 m_startMarkerAt = -1;    // while a start marker closes the story before it: where it stood
    qsizetype m_plainUntil = 0;     // strSerialBuffer up to here is known to hold no marker
    QString m_plainStart;           // the markers m_plainUntil was found with
    QString m_plainEnd;
    bool bSerialProcessing = false;
    bool m_newData = false;
    bool m_flushing = false;
    bool bInStory = false;
    bool m_resumed = false;         // the open story is the one kept at the last close
    quint64 m_storiesHandedOver = 0;
    bool m_reportedMarkerError = false;
    QString m_rawStory;
    qint64 m_storyLimit;
    QTimer m_settle;
    cStepScheduler m_steps;
};
