// The RSS cart ring: audio that comes with feed items goes into the next usable cart of the RSS cart
// range after the one used last, wrapping at the range's end, and old carts ahead of it are erased.
// No cart outside the range is ever chosen, erased or imported into: a last cart that lies outside it
// starts the search at the range's start, and a range that is not set (or starts at cart 0) gives none.
#include "capture/frame/cCaptureProgram.h"

#include "capture/frame/CartRing.h"

#include "common/DebugLog.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"

qint32 cCaptureProgram::RSSAudio_GetNextRecordCartNumber()
{
    WriteDebugLog(QStringLiteral("Starting RSSAudio_GetNextRecordCartNumber"), dbmNormal);
    const CartRing ring = rssCartRing();
    if (!ring.IsSet())
        WriteDebugLog("No RSS cart range set (" + QString::number(m_rssCartStart) + " to " + QString::number(m_rssCartEnd)
                          + "): RSS audio is not imported until one is set",
                      dbmNormal);
    const qint32 cart = ring.NextCart(m_rssLastCart);
    WriteDebugLog(QStringLiteral("Finished RSSAudio_GetNextRecordCartNumber"), dbmNormal);
    return cart;
}

void cCaptureProgram::RSSAudio_AutoErase(qint32 FromCartNumber, qint32 NumberCartsToClear)
{
    WriteDebugLog(QStringLiteral("Starting RSSAudio_AutoErase"), dbmNormal);
    rssCartRing().AutoErase(FromCartNumber, NumberCartsToClear);
    WriteDebugLog(QStringLiteral("Finished RSSAudio_AutoErase"), dbmNormal);
}

CartRing cCaptureProgram::rssCartRing() const
{
    return CartRing(m_database ? m_database->PlayoutSysAudio() : nullptr, m_rssCartStart, m_rssCartEnd);
}

void cCaptureProgram::RSSAudio_UpdateLastCapturedCart(qint32 CartNumber)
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
