// The RSS cart ring: audio that comes with feed items goes into the next usable cart of the RSS cart
// range after the one used last, wrapping at the range's end, and old carts ahead of it are erased.
// No cart outside the range is ever chosen, erased or imported into: a last cart that lies outside it
// starts the search at the range's start, and a range that is not set (or starts at cart 0) gives none.
#include "capture/frame/frmMain.h"

#include "common/DebugLog.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"

namespace {

// The engine's option word for erasing a capture cart.
constexpr qint32 kEraseRSSCart = -32767;

} // namespace

qint32 frmMain::RSSAudio_GetNextRecordCartNumber()
{
    WriteDebugLog(QStringLiteral("Starting RSSAudio_GetNextRecordCartNumber"), dbmNormal);
    const qint32 start = m_rssCartStart;
    const qint32 end = m_rssCartEnd;
    qint32 cart = 0;
    if (start < 1 || end < start) {
        WriteDebugLog("No RSS cart range set (" + QString::number(start) + " to " + QString::number(end)
                          + "): RSS audio is not imported until one is set",
                      dbmNormal);
    } else {
        qint32 last = m_rssLastCart;
        if (last < start || last > end)
            last = start - 1;
        cart = firstFreeRSSCart(last + 1, end);
        if (cart == 0)
            cart = firstFreeRSSCart(start, last - 1);
        if (cart == 0)
            cart = firstErasableRSSCart(last + 1, end);
        if (cart == 0)
            cart = firstErasableRSSCart(start, last - 1);
    }
    WriteDebugLog(QStringLiteral("Finished RSSAudio_GetNextRecordCartNumber"), dbmNormal);
    return cart;
}

qint32 frmMain::firstFreeRSSCart(qint32 from, qint32 to)
{
    PlaySysAudio *audio = m_database ? m_database->PlayoutSysAudio() : nullptr;
    from = qMax(from, m_rssCartStart);
    to = qMin(to, m_rssCartEnd);
    if (!audio || from < 1 || from > to)
        return 0;
    const qint32 cart = audio->GetNextFreeMediaId(QString::number(from), QString::number(to)).toInt();
    return cart >= from && cart <= to ? cart : 0;
}

qint32 frmMain::firstErasableRSSCart(qint32 from, qint32 to)
{
    PlaySysAudio *audio = m_database ? m_database->PlayoutSysAudio() : nullptr;
    if (!audio)
        return 0;
    for (qint32 cart = qMax(qMax(from, m_rssCartStart), 1); cart <= qMin(to, m_rssCartEnd); ++cart) {
        if (audio->EraseCart(cart, kEraseRSSCart))
            return cart;
    }
    return 0;
}

void frmMain::RSSAudio_AutoErase(qint32 FromCartNumber, qint32 NumberCartsToClear)
{
    WriteDebugLog(QStringLiteral("Starting RSSAudio_AutoErase"), dbmNormal);
    if (FromCartNumber == 0)
        FromCartNumber = m_rssCartStart;
    qint32 counter = 0;
    for (qint32 cart = FromCartNumber; cart <= m_rssCartEnd && counter < NumberCartsToClear; ++cart)
        eraseOccupiedRSSCart(cart, counter);
    if (counter >= NumberCartsToClear) {
        WriteDebugLog(QStringLiteral("Finished RSSAudio_AutoErase(1)"), dbmNormal);
        return;
    }
    // Neither the cart just filled nor the one before the first cart is touched.
    for (qint32 cart = m_rssCartStart; cart <= FromCartNumber - 2 && counter < NumberCartsToClear; ++cart)
        eraseOccupiedRSSCart(cart, counter);
    WriteDebugLog(QStringLiteral("Finished RSSAudio_AutoErase(2)"), dbmNormal);
}

void frmMain::eraseOccupiedRSSCart(qint32 cart, qint32 &counter)
{
    PlaySysAudio *audio = m_database ? m_database->PlayoutSysAudio() : nullptr;
    if (!audio || cart < 1 || cart < m_rssCartStart || cart > m_rssCartEnd)
        return;
    const std::shared_ptr<PlayoutMediaItem> item = audio->GetMediaItem(QString::number(cart), PlaySysAudio::lkRead);
    if (!item)
        return;
    // An item of negative length counts but is left alone.
    if (item->AudioLength() >= 0)
        audio->EraseCart(cart, kEraseRSSCart);
    ++counter;
}

void frmMain::RSSAudio_UpdateLastCapturedCart(qint32 CartNumber)
{
    WriteDebugLog(QStringLiteral("Starting RSSAudio_UpdateLastCapturedCart"), dbmNormal);
    m_rssLastCart = CartNumber;
    if (m_database) {
        m_database->SetLastCapturedAudio(QString::number(CartNumber));
        m_database->Settings()->SetDatabaseSetting(QStringLiteral("RSSLastCapturedCart"), QString(),
                                                   QString::number(CartNumber));
    }
    WriteDebugLog(QStringLiteral("Finished - RSSAudio_UpdateLastCapturedCart"), dbmNormal);
}
