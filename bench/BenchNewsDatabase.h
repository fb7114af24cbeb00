#pragma once

// A benchmark's news database, made and opened as the capture program makes and opens one.

#include "newsdb/cNewsDB.h"
#include "newsmodel/NewsEnums.h"
#include "platform/databases/DatabaseList.h"

#include <QString>

namespace bench {

// Makes the news database name (with a station name, so that nothing is asked) and opens news on it;
// why not, when it fails.
inline QString openNewDatabase(cNewsDB &news, const QString &serverText, const QString &location,
                               const QString &name)
{
    DatabaseList list;
    if (!list.CreateDatabase(DatabaseList::dkNews, location, serverText, name, "Bench", true)
        || !list.StoreDatabaseValue(DatabaseList::vkStationName, "Bench Radio", location, serverText, name))
        return list.LastError();
    news.SetSilentMode(true);
    const qint32 opened = news.OpenNewsDatabase(location, serverText, name, natCapture);
    return opened == 0 ? QString() : QStringLiteral("the news database did not open (%1)").arg(opened);
}

} // namespace bench
