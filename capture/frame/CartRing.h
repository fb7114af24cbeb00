#pragma once

#include <QtGlobal>

class PlaySysAudio;

// The ring of playout carts that captured audio goes into, from start to end: the next cart is the first
// free one after the cart used last, wrapping at the end, else the first one after it that the engine
// lets erase. The carts in the positions just ahead of the new one are cleared, so only the oldest carts
// go. No cart outside the range is ever chosen or erased, and a range that starts below cart 1 gives
// none. An item of negative length is one the ring leaves alone.
class CartRing
{
public:
    CartRing(PlaySysAudio *audio, qint32 start, qint32 end) : m_audio(audio), m_start(start), m_end(end) {}

    bool IsSet() const { return m_start >= 1 && m_end >= m_start; }
    // The cart for the next import after last (a last outside the range starts at the range's start); 0
    // when none can be had.
    qint32 NextCart(qint32 last) const;
    // Erases the carts in the count positions from `from` on (0, or a cart past the end: the range's
    // start), wrapping at the range's end; the cart just before `from`, the one written last, is never
    // among them. Empty positions count too: a sparse range loses none of its carts.
    void AutoErase(qint32 from, qint32 count) const;

private:
    qint32 firstFree(qint32 from, qint32 to) const;
    qint32 firstErasable(qint32 from, qint32 to) const;
    void eraseIfNotKept(qint32 cart) const;

    PlaySysAudio *m_audio;
    qint32 m_start;
    qint32 m_end;
};
