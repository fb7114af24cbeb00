/*
 * Picks the suite's home folder; cleanPath makes "/data//q/" and "/data/q" the same text.
 */
#include "platform/paths/QuensorHome.h"

#include <QDir>

namespace platform {

QString quensorHome()
{
    const QString home = qEnvironmentVariable("QUENSOR_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    return QDir::homePath() + QStringLiteral("/.local/share/quensor");
}

} // namespace platform
