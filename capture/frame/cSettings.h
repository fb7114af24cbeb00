#pragma once

#include <QString>

class QWidget;
class cNewsDB;

// The capture profile's settings file (Settings.ini in the profile's folder): how many capture sources it
// runs, the notification e-mail switch and addresses, the corrupted-story notice and the hand-set capture
// cart range; and the path of each source slot's own settings file. Reading and writing show no message box.
class cSettings
{
public:
    QString INIFile;
    bool EmailNotificationsEnabled = false;
    QString EmailNotifyFrom;
    QString EmailNotifyTo;
    bool NotifyCorruptedStoriesEnabled = false;
    qint16 NotifyCorruptedStoriesThreshold = 0;
    bool AudioCaptureManualRange = false;
    qint32 AudioCaptureStartCartRange = 0;
    qint32 AudioCaptureEndCartRange = 0;

    // Reads the profile's file; a missing file gives the defaults. False (nothing read) for an empty name.
    bool ReadSettings(const QString &ProfileName);
    // Writes every value; an empty name writes the profile read last. False when there is no profile or
    // its folder cannot be made.
    bool WriteSettings(const QString &ProfileName = {});
    // Shows the capture settings dialog modally, with the news database's mail server and automatic range
    // when the database given is open; True when the user confirmed and the file was written, False after
    // Cancel or the close box.
    bool DisplaySettings(const cNewsDB *database, QWidget *parent = nullptr);
    // The slot file of a source: the profile folder + "/Source" + two digits + "/Settings.ini".
    QString SourceIniFile(qint16 SourceNumber) const;
    qint16 NumberSources() const { return m_numberSources; }
    // Takes 1 to 10; any other number is ignored.
    void SetNumberSources(qint16 iNumberSources);

    // The file of a profile's settings.
    static QString ProfileSettingsFile(const QString &ProfileName);
    // The profile read last.
    QString ProfileName() const { return m_profileName; }

private:
    QString m_profileName;
    qint16 m_numberSources = 1;
};

// Writes the key when the value differs from the default (an exact comparison), else removes it, so a
// file holds only what was changed. The result of the writer; callers may ignore it.
qint32 WriteINIValue(const QString &Section, const QString &Key, const QString &Value, const QString &FileName,
                     const QString &Default);
