#pragma once

#include "platform/ipc/WindowMessages.h"

#include <QString>
#include <QtGlobal>

// The one envelope of every text that the suite's programs send one another: a copy-data message to a
// message window of the other program (platform::MessageWindow), carrying one parameter text in one of
// two encodings. The envelope never looks inside the text.
//
//   data kind 3, terminated text: the ANSI bytes of the text and one NUL; byte count = bytes + 1
//   data kind 4, counted text:    the ANSI bytes of the text, no terminator; byte count = bytes
//
// Texts travel in the ANSI code page (Windows-1252, platform/text/AnsiText.h). A text holding a character
// that ANSI cannot hold ("Łódź") travels instead as the UTF-8 byte-order mark followed by its UTF-8 bytes,
// which every program of the suite reads back whole; a text ANSI holds goes byte for byte as ANSI, as
// outside peers expect. A text is never refused. wParam passes through untouched: by custom the handle of
// the window that is to receive an answer, or 0.

// The record a receiver is handed: data kind (dwData), byte count (cbData) and the bytes (lpData).
using CopyDataMessage = platform::CopyDataRecord;

constexpr quint32 kCopyDataTerminated = 3;
constexpr quint32 kCopyDataCounted = 4;

// Sends Text as terminated text to the window hWnd, or when hWnd is 0 to the first window whose
// caption is exactly WindowCaption (the caption is not looked at when hWnd is not 0). An empty text goes
// as counted text with byte count 0. Waits until the receiver has handled it and returns the receiver's
// result; 0 with nothing sent when no window bears the caption or hWnd names no live window.
qint32 SendCopyDataString(qint32 hWnd, const QString &WindowCaption, const QString &Text, qint32 wParam);

// The same, as counted text: no terminator, so a NUL inside Text arrives with it.
qint32 SendCopyData(qint32 hWnd, const QString &WindowCaption, const QString &Text, qint32 wParam);

// The text of a received record: data kind 3 is cut before its first NUL, data kind 4 is taken whole (a
// NUL inside stays); any other data kind, or a byte count of 0 or less, gives the empty text. Never
// reads past the bytes that came, whatever the byte count says.
QString GetCopyDataString(const CopyDataMessage &lParam);

// The same text as GetCopyDataString for every record.
QString ReadCopyDataString(const CopyDataMessage &lParam);
