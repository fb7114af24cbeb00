#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "capture/sources/iSourceContext.h"
#include "capture/sources/wire/WireSpool.h"

class RawStoryBox;
class cSourceText;
class cWireCapture;
class uComm3;

// What the wire source needs of its source beside what every part sees: whether the source has its row
// in the Sources table, and what its lamp shows.
class iWireSourceContext : public iSourceContext
{
public:
    // True while the source could not be registered in the news database; RegisterSource registers it
    // now, True once it is.
    virtual bool Unregistered() const = 0;
    virtual bool RegisterSource() = 0;
    // The lamp's text as shown, and whether the source's start found a fault it shows there.
    virtual QString LampText() const = 0;
    virtual bool SourceInError() const = 0;
};

// What a start's port opens came to, told once they are done: at once for a serial port, from the event
// loop for a TCP connection.
struct WireOpens
{
    // A port could not be opened (the caption and the lamp say which).
    bool failed = false;
    // The network bounce could not be opened: the capture goes on, the lamp says so.
    bool bounceWarning = false;
};

// A wire source: its capture port, whose text is cut into stories, the network bounce beside it and the
// serial bounce port that get the text again, each reopened when lost; and the journal and spool the
// stories go through (WireSpool). A port that could not be opened at the start is tried again, and the
// start goes on once it opens.
class WireSource : public QObject, private iWireLine
{
    Q_OBJECT
public:
    WireSource(iWireSourceContext &source, RawStoryBox &rawStory, QObject *parent = nullptr);
    ~WireSource() override;

    uComm3 &CapturePort() override { return *m_capturePort; }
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
    // iWireLine
    cWireCapture &Capture() override;
    cWireCapture *CaptureIfMade() override { return m_wireCapture.get(); }
    bool Unregistered() const override { return m_source.Unregistered(); }
    bool RegisterSource() override { return m_source.RegisterSource(); }
    QString LampText() const override { return m_source.LampText(); }
    bool SourceInError() const override { return m_source.SourceInError(); }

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
