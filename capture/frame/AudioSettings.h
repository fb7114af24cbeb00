#pragma once

#include <QString>

// The program-wide audio settings of a profile: how many players the profile drives and the format in
// which audio is imported by default. Kept in the machine-wide registry key
// "SOFTWARE\Quensor\Playout\Profiles\<profile>" (NumberPlayers, default 4; DefaultFormat, default the
// source configuration's own default).
class AudioSettings
{
public:
    // Reads the profile's values; True when the profile name is usable.
    bool LoadProfile(const QString &ProfileName, bool Reserved = false, qint32 Parts = 12);
    qint16 NumberPlayers() const { return m_numberPlayers; }
    void SetNumberPlayers(qint16 NumberPlayers) { m_numberPlayers = NumberPlayers; }
    QString DefaultFormat() const { return m_defaultFormat; }
    qint32 DebugMode() const { return m_debugMode; }
    void SetDebugMode(qint32 DebugMode) { m_debugMode = DebugMode; }

private:
    qint16 m_numberPlayers = 4;
    QString m_defaultFormat;
    qint32 m_debugMode = 0;
};
