/*
 * Copies a key event's code and modifiers into locals for the hook, so only the returned code
 * reaches the caller.
 */
#include "capture/frame/KeyHook.h"

#include <QKeyEvent>

int ProcessKeyHook(int &KeyCode, int &Shift, qint32 &ItemNumber, bool &Flag)
{
    Q_UNUSED(Shift);
    Q_UNUSED(ItemNumber);
    Q_UNUSED(Flag);
    return KeyCode;
}

int HookedKey(const QKeyEvent &event, bool Flag)
{
    int key = event.key();
    int shift = int(event.modifiers());
    qint32 item = 0;
    return ProcessKeyHook(key, shift, item, Flag);
}
