/*
 * Picks the next cart for captured audio and clears carts ahead of it through the audio engine.
 * The ring holds only its bounds, not a position, so the caller passes in the cart used last or
 * the one to clear from.
 */
#include "capture/frame/CartRing.h"

#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"

namespace {

// The engine's option word for erasing a capture cart: silent, listeners told.
constexpr qint32 kEraseCaptureCart = -32767;

} // namespace

qint32 CartRing::NextCart(qint32 last) const
{
    if (!IsSet())
        return 0;
    // The search runs from last + 1 to the end, then from the start to last - 1: in a ring of 100
    // to 109 with last 105, that is 106 to 109, then 100 to 104. The last cart itself is not
    // offered again. An outside value becomes 99, so the first pass covers the whole ring and the
    // second is empty.
    if (last < m_start || last > m_end)
        last = m_start - 1;
    qint32 cart = firstFree(last + 1, m_end);
    if (cart == 0)
        cart = firstFree(m_start, last - 1);
    if (cart == 0)
        cart = firstErasable(last + 1, m_end);
    if (cart == 0)
        cart = firstErasable(m_start, last - 1);
    return cart;
}

void CartRing::AutoErase(qint32 from, qint32 count) const
{
    if (!IsSet())
        return;
    if (from < m_start || from > m_end)
        from = m_start;
    // Counting occupied carts instead of positions would reach round the ring, behind the write position,
    // while the range is sparse, and erase the carts just filled.
    const qint64 size = qint64(m_end) - m_start + 1;
    // One position short of a full turn: in a ring of 100 to 109, from 108 with count 20 gives 9
    // positions, 108, 109 and 100 to 106, and spares 107.
    const qint64 positions = qMin<qint64>(count, size - 1);
    for (qint64 step = 0; step < positions; ++step)
        eraseIfNotKept(qint32(m_start + (from - m_start + step) % size));
}

qint32 CartRing::firstFree(qint32 from, qint32 to) const
{
    from = qMax(from, m_start);
    to = qMin(to, m_end);
    if (!m_audio || from > to)
        return 0;
    const qint32 cart = m_audio->GetNextFreeMediaId(QString::number(from), QString::number(to)).toInt();
    // Text that is no number turns into 0 and falls outside the range, so it counts as no free
    // cart.
    return cart >= from && cart <= to ? cart : 0;
}

qint32 CartRing::firstErasable(qint32 from, qint32 to) const
{
    if (!m_audio)
        return 0;
    for (qint32 cart = qMax(from, m_start); cart <= qMin(to, m_end); ++cart) {
        const std::shared_ptr<PlayoutMediaItem> item = m_audio->GetMediaItem(QString::number(cart), PlaySysAudio::lkRead);
        if (item && item->AudioLength() < 0)
            continue;
        // A cart without an item is tried too, unlike in eraseIfNotKept; a refusal moves the
        // search on to the next cart.
        if (m_audio->EraseCart(cart, kEraseCaptureCart))
            return cart;
    }
    return 0;
}

void CartRing::eraseIfNotKept(qint32 cart) const
{
    if (!m_audio || cart < m_start || cart > m_end)
        return;
    const std::shared_ptr<PlayoutMediaItem> item = m_audio->GetMediaItem(QString::number(cart), PlaySysAudio::lkRead);
    if (item && item->AudioLength() >= 0)
        m_audio->EraseCart(cart, kEraseCaptureCart);
}
