#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "capture/sources/wire/WireSpool.h"
#include "capture/sources/wire/iWireCaptureHost.h"
#include "capture/sources/wire/iWireSourceContext.h"

class RawStoryBox;
class cSourceText;
class cWireCapture;
class uComm3;

// What a start's port opens came to, told once they are done: at once for a serial port, from the event
// loop for a TCP connection.
struct WireOpens
{
    // A port could not be opened (the caption and the lamp say which).
    bool failed = false;
    // The network bounce of this start could not be opened (told by every opens of the start after it):
    // the capture goes on, the lamp says so.
    bool bounceWarning = false;
};

// A wire source: its capture port, whose text is cut into stories (cWireCapture), the network bounce
// beside it and the serial bounce port that get the text again, each reopened when lost; and the journal
// and spool the stories go through (WireSpool). A port that could not be opened at the start is tried
// again, and the start goes on once it opens. The split sees the source through iWireCaptureHost, the
// spool the line through iWireLine: the text goes from the port to the split, and its stories from the
// split to the spool, never back.
class WireSource : public QObject, private iWireCaptureHost, private iWireLine
{
    Q_OBJECT
public:
    WireSource(iWireSourceContext &source, RawStoryBox &rawStory, QObject *parent = nullptr);
    ~WireSource() override;

    uComm3 &CapturePort() { return *m_capturePort; }
    uComm3 &BouncePort() { return *m_bouncePort; }
    WireSpool &Spool() { return m_spool; }
    const WireSpool &Spool() const { return m_spool; }
    // The slot's port keys, read with the settings and written back at a close.
    void ReadSlotPorts();
    void SaveSlotPorts() const;
    void SetDebugLevel(int level);
    // A start's opens: the port settings of text, the journal's rest and the capture port, then the
    // bounces; opensFinished tells what came of them. Nothing opens, and nothing is told, without a
    // capture port; what the journal and the spool of an earlier capture kept is still cut and filed then.
    void Open(const cSourceText &text);
    // The ports closed, a connection under way ended; the bytes the capture port holds are cut first.
    void ClosePorts();
    // Before the source is removed: when nothing waits in the spool or the journal, the open story is
    // filed; then the stories still waiting (0: the journal and the spool were dropped).
    qsizetype PrepareRemoval();

signals:
    void opensFinished(WireOpens opens);
    // A port that failed at the start opened: its failure no longer stands (the opens are told again).
    void startFailureOver();
    // A port could not be opened: the person is told (message), the source goes on.
    void portOpenFailed(const QString &message);

private:
    void fileWithoutAPort();
    void captureOpenFinished();
    void bounceOpenFinished();
    void capturePortLost(const QString &reason);
    void capturePortBack();
    void bouncePortBack();
    // The split of the wire text, made at its first use.
    cWireCapture &capture();
    // iWireCaptureHost
    std::pair<QString, QString> StoryMarkers() const override;
    void BounceChunk(const QString &chunk) override;
    QString DisplayText() const override;
    void SetDisplayText(const QString &text) override;
    void StoryReceived(const WireStory &story) override { m_spool.FileWireStory(story); }
    bool SpoolFull() const override { return m_spool.SpoolFull(); }
    void HoldPort(bool held) override;
    bool LineBytesWaiting() const override;
    void StepEnded() override { m_spool.EndFilingGroup(); }
    void ShowConfigurationError(const QString &reason) override;
    void WriteSourceLog(const QString &text, qint32 level, qint32 indent) override;
    // iWireLine
    bool CapturePortReopening() const override;
    bool HasCapturePort() const override;
    void JournalOpened(const std::shared_ptr<RawLineJournal> &journal) override;
    void JournalClosing(qint64 consumedOffset) override;
    void ResumeStory(const QString &rawStory) override;

    iWireSourceContext &m_source;
    RawStoryBox &m_rawStory;
    uComm3 *m_capturePort;
    uComm3 *m_bouncePort;
    QString m_capturePortName;
    QString m_bouncePortName;
    // A port whose failed open is tried again: once it is open, the start goes on from it.
    bool m_captureOpenRetried = false;
    bool m_bounceOpenRetried = false;
    // The network bounce of this start could not be opened.
    bool m_bounceWarning = false;
    std::unique_ptr<cWireCapture> m_wireCapture;
    WireSpool m_spool{m_source, *this};
};
