#pragma once

#include <QtGlobal>
#include <QString>
#include <memory>

class RawLineJournal;

// What the spool and the journal need of the wire source's line: the state of its capture port, and the
// journal that the port reads into and the split goes on from.
class iWireLine
{
public:
    virtual ~iWireLine() = default;
    // The capture port is lost and being reopened: its trouble stays on the lamp until it is back.
    virtual bool CapturePortReopening() const = 0;
    // False for a slot without a capture port, which only files what an earlier capture kept.
    virtual bool HasCapturePort() const = 0;
    // The port reads into the journal from now on, and the split goes on from its consumed mark.
    virtual void JournalOpened(const std::shared_ptr<RawLineJournal> &journal) = 0;
    // The journal closes: the split drops the open story and the unsplit text, which the journal holds
    // from consumedOffset on, and the port reads into memory again, no longer held.
    virtual void JournalClosing(qint64 consumedOffset) = 0;
    // The story open at an older version's last close goes on with the next bytes.
    virtual void ResumeStory(const QString &rawStory) = 0;
};
