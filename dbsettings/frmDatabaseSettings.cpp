#include "dbsettings/frmDatabaseSettings.h"

#include "common/DebugLog.h"

frmDatabaseSettings::frmDatabaseSettings(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("News Database Settings"));
    setModal(true);
}

bool frmDatabaseSettings::DisplaySettings(cNewsDBSettings *Settings, const QString &basePath)
{
    m_basePath = basePath;
    if (!Settings) {
        WriteDebugLog(QStringLiteral("Exit frmDatabaseSettings:DisplaySettings - No Settings Object"), dbmMax);
        return false;
    }
    m_settings = Settings;
    return false;
}
