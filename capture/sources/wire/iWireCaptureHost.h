#pragma once

#include <QString>
#include <QtGlobal>
#include <utility>

// A story the wire capture cut, as it hands it over.
struct WireStory
{
    QString rawText;
    // The story an older version kept at its last close (cWireCapture::ResumeStory) that the next bytes
    // did not continue: a new story began before its end marker. Filed as it stands, marked cut.
    bool cut = false;
    // Where the line stood after it: everything before this offset is in this story or before it.
    qint64 lineEnd = 0;
    // Handed over while the split is under way (cWireCapture::Splitting): StepEnded follows before the
    // event loop runs anything else.
    bool inStep = false;
};

// What the wire capture needs of its source: the markers, the bounce and the display every chunk goes
// to, the filing of the stories it cuts, and the port it holds back while its backlog is large.
class iWireCaptureHost
{
public:
    virtual ~iWireCaptureHost() = default;

    // The start and end markers, read afresh on every pass.
    virtual std::pair<QString, QString> StoryMarkers() const = 0;
    // The chunk, unchanged, to the bounce port (when one is open).
    virtual void BounceChunk(const QString &chunk) = 0;
    virtual QString DisplayText() const = 0;
    virtual void SetDisplayText(const QString &text) = 0;
    // One complete raw story, to be filed.
    virtual void StoryReceived(const WireStory &story) = 0;
    // True: what is filed cannot be kept any more (the spool is at its bound), so the text waits unsplit,
    // and then in the port, until this turns false again.
    virtual bool SpoolFull() const = 0;
    // True: the capture has more unsplit text than it keeps, so the port keeps its bytes for now. False
    // (after every step): the port hands over what it holds at once, since Qt announces no bytes that
    // arrived while a handler of its own ran.
    virtual void HoldPort(bool held) = 0;
    // True: the line's next bytes are kept back for now (the port holds the line, or has bytes to hand
    // over), so what could still become a marker waits for them rather than for a pause of the line.
    virtual bool LineBytesWaiting() const = 0;
    // After every step of the split and every flush: the open story may have changed, and the stories
    // filed in it are committed together.
    virtual void StepEnded() = 0;
    // The markers cannot cut stories: shown on the source's lamp.
    virtual void ShowConfigurationError(const QString &reason) = 0;
    virtual void WriteSourceLog(const QString &text, qint32 level, qint32 indent) = 0;
};
