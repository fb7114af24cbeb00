#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Messages between the suite's programs. A program's message windows (MessageWindow) are endpoints on
// local sockets, each with a 32-bit handle and an optional caption, registered in a folder that only
// this user can enter. A message is sent synchronously and returns the receiver's result; it carries
// its data kind, its byte count, its bytes and the sender's wParam unchanged, byte for byte.
//
// All of this runs on the user-interface thread.

namespace platform {

// The messages a window understands.
constexpr quint32 kNullMessage = 0;       // does nothing: tells whether the window still responds
constexpr quint32 kCopyDataMessage = 74;  // carries a CopyDataRecord

// What a copy-data message carries: the data kind, the byte count as the sender gave it, and the bytes.
// A receiver gets its own copy of the bytes, which stays valid after its handler returns.
struct CopyDataRecord
{
    quint32 dwData = 0;
    qint32 cbData = 0;
    QByteArray lpData;
};

// The folder where this user's message windows are registered: below $XDG_RUNTIME_DIR (else
// /tmp/quensor-<uid>), one per suite home folder ($QUENSOR_HOME), so that programs of one home find one
// another and nothing else. It is made with mode 0700 and used only while it is a real folder owned by
// this user that nobody else can enter; otherwise "" and no window can register or be reached.
QString messageFolder();

// The first live window whose caption is exactly caption (letter case counts), the one registered first
// when several bear it; 0 when none does, and for an empty caption. Registrations left behind by a
// program that ended without closing are removed on the way.
qint32 findWindow(const QString &caption);

// True while handle names a window of this user that is still registered and listening.
bool isWindow(qint32 handle);

struct SendResult
{
    bool delivered = false;  // the receiver handled the message
    qint32 result = 0;       // its result; 0 when not delivered
};

// Sends a copy-data message to the window handle and waits for the receiver's result. A window of this
// process gets the message at once, inside this call. While the call waits for another program, the
// messages sent to this program's own windows are still delivered (two programs may call each other
// back), but no timers and no input events run. timeoutMs < 0 waits for as long as the receiver works
// and its program lives.
// Not delivered (result 0): more than 64 MiB of bytes, handle 0 or no such window, a receiver or a connection of another user, a
// receiver that went away before it answered, or the time ran out.
SendResult sendCopyData(qint32 handle, const CopyDataRecord &record, qint32 wParam, int timeoutMs = -1);

// Sends the null message: true when the window answered within timeoutMs.
bool sendNullMessage(qint32 handle, int timeoutMs);

} // namespace platform
