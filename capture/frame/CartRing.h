#pragma once

#include <QtGlobal>

class PlaySysAudio;

// The ring of playout carts that captured audio goes into, from start to end: the next cart is the first
// free one after the cart used last, wrapping at the end, else the first one after it that the engine
// lets erase. Carts ahead of the new one are cleared as they fill up. No cart outside the range is ever
// chosen or erased, and a range that starts below cart 1 gives none. An item of negative length is one
// the ring leaves alone (it still counts when clearing ahead).
class CartRing
{
public:
    CartRing(PlaySysAudio *audio, qint32 start, qint32 end) : m_audio(audio), m_start(start), m_end(end) {}

    bool IsSet() const { return m_start >= 1 && m_end >= m_start; }
    // The cart for the next import after last (a last outside the range starts at the range's start); 0
    // when none can be had.
    qint32 NextCart(qint32 last) const;
    // Erases up to count occupied carts from `from` (0: the range's start) to the end, then from the start
    // up to two carts before `from`, so neither the new cart nor the one before it is touched.
    void AutoErase(qint32 from, qint32 count) const;

private:
    qint32 firstFree(qint32 from, qint32 to) const;
    qint32 firstErasable(qint32 from, qint32 to) const;
    void eraseOccupied(qint32 cart, qint32 &counter) const;

    PlaySysAudio *m_audio;
    qint32 m_start;
    qint32 m_end;
};
