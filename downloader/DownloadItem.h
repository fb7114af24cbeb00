#pragma once

#include "shared/DownloadMessage.h"

#include <QtGlobal>

// One download request of another program, as the web downloader keeps it in its list: the request's
// pairs and the window that gets the result; the runner fills the result's fields (sizes and last write
// times) in its own copy.
struct DownloadItem : DownloadMessage
{
    qint32 RequesterWindow = 0;             // the message window that gets the result
};
