#pragma once

#include <QtGlobal>

// The capture program's key hook: every window that handles keys hands each pressed key to it first and
// goes on with the key code it returns. It returns the key unchanged and has no other effect; it is the
// one place where a station's build could remap keys. Key codes are Qt's (Qt::Key), which outgrow 16 bits,
// and the shift state is Qt's keyboard modifiers as a number.
int ProcessKeyHook(int &KeyCode, int &Shift, qint32 &ItemNumber, bool &Flag);

class QKeyEvent;

// The key code of a key press after the hook (item number 0 and the given flag).
int HookedKey(const QKeyEvent &event, bool Flag = true);
