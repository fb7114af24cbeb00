#pragma once

// A listener of the playout engine that keeps the media items it reports saved.

#include "platform/playout/IAudioCallback.h"

#include <QString>
#include <QStringList>

namespace audiotest {

struct SavedReports : IAudioCallback
{
    QStringList saved;   // the media references, in the order they were saved
    void Callback(qint32 EventReference, const QString &HDReference1, const QString &, const QString &, bool &) override
    {
        if (EventReference == aeMediaSaved)
            saved << HDReference1;
    }
    void HardDiskItemsFound(HDItemList *, bool &) override {}
    void Progress(qint32, const QString &, qint16, bool &) override {}
    void ProgressStart(qint32, const QString &, bool, bool &) override {}
    void ProgressEnd(qint32, const QString &, bool) override {}
};

} // namespace audiotest
