#pragma once

#include <QString>

class HDItemList;

// A listener of the playout audio object (PlaySysAudio::AddCallback). The engine calls it on the
// user-interface thread, before the operation that caused the report returns. A listener removes
// itself (RemoveCallback) before it is destroyed.
class IAudioCallback
{
public:
    // The event codes of Callback.
    enum AudioEvent : qint32 { aeMediaSaved = 2, aeMediaMoved = 6, aeMediaDeleted = 8 };

    virtual ~IAudioCallback() = default;

    // A change of one media item: saved (2, HDReference1 the id), moved (6, from HDReference1 to
    // HDReference2) or deleted (8, HDReference1 the id). Ids are decimal text. OtherInformation1 and
    // Cancel carry nothing from this engine; a listener ignores codes it does not know.
    virtual void Callback(qint32 EventReference, const QString &HDReference1, const QString &HDReference2,
                          const QString &OtherInformation1, bool &Cancel) = 0;
    // Reports of searches and long operations; this engine makes none of them today.
    virtual void HardDiskItemsFound(HDItemList *clsHDItems, bool &StopSearching) = 0;
    virtual void Progress(qint32 EventReference, const QString &Caption, qint16 PercentProgress, bool &Cancel) = 0;
    virtual void ProgressStart(qint32 EventReference, const QString &Caption, bool UsesProgress, bool &Cancel) = 0;
    virtual void ProgressEnd(qint32 EventReference, const QString &Caption, bool UsedProgress) = 0;
};
