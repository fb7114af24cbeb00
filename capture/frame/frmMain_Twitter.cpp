// The main window's control of the Twitter program. The subscriptions are handed to the Twitter program
// by the Twitter and RSS capture, which this program does not carry yet: both calls only log.
#include "capture/frame/frmMain.h"

#include "common/DebugLog.h"

void frmMain::CheckTwitter()
{
    WriteDebugLog(QStringLiteral("CheckTwitter: Twitter and RSS capture is not available"), dbmNormal);
}

void frmMain::RequestTwitterFeedsClear()
{
    WriteDebugLog(QStringLiteral("RequestTwitterFeedsClear: Twitter and RSS capture is not available"), dbmNormal);
}
