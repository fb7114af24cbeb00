#pragma once

#include <QString>

// The host's listener of the playout system's base object (PlaySysGeneral::AddCallback), and the
// interface through which the news database object reports its actions to its host. Called on the
// user-interface thread. A listener removes itself before it is destroyed.
class IPlaySysCallback
{
public:
    virtual ~IPlaySysCallback() = default;

    // One action to record: the application's number, an action number (0 opening, 1 closing for the
    // news database), a title, notes, and 1 for success or 0 for failure.
    virtual void LogAction(qint32 ApplicationID, qint32 ActionReference, const QString &Action,
                           const QString &Notes, qint32 Success) = 0;
    // The ending of a media item was changed.
    virtual void LogItemEndingChanged(qint32 Reference, const QString &NewEnding) = 0;
};
