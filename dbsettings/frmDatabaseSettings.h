#pragma once

#include <QDialog>
#include <QString>

class cNewsDBSettings;

// The News Database Settings window of one news database: its story display and warning options,
// categories, destinations, priorities, e-mail, fonts and send-to locations. Only its entry point is
// here so far; the window's pages come with the settings dialogs.
class frmDatabaseSettings : public QDialog
{
    Q_OBJECT
public:
    explicit frmDatabaseSettings(QWidget *parent = nullptr);

    // Shows the window for the news database that Settings belongs to and keeps basePath for the window's
    // own use. Without a settings object it only logs its exit. False in every case: what changed is saved
    // by the window itself.
    bool DisplaySettings(cNewsDBSettings *Settings, const QString &basePath);

    QString BasePath() const { return m_basePath; }

private:
    cNewsDBSettings *m_settings = nullptr;
    QString m_basePath;
};
