/*
 * Reads a playout profile from the machine-wide registry into this object and passes its import
 * format on to the source configurations as their program-wide default.
 */
#include "capture/frame/AudioSettings.h"

#include "capture/config/cSourceConfig.h"
#include "platform/registry/Registry.h"

using platform::Hive;
using platform::Registry;

bool AudioSettings::LoadProfile(const QString &ProfileName, bool Reserved, qint32 Parts)
{
    Q_UNUSED(Reserved);
    Q_UNUSED(Parts);
    if (ProfileName.isEmpty())
        return false;
    const QString key = QStringLiteral("SOFTWARE\\Quensor\\Playout\\Profiles\\") + ProfileName;
    const qint64 players = Registry::readNumber(Hive::Machine, key, QStringLiteral("NumberPlayers"), 4);
    // A count outside 1 to 32767 becomes 4 before the cast: 40000 does not fit 16 bits and would
    // turn negative.
    m_numberPlayers = players >= 1 && players <= 32767 ? qint16(players) : qint16(4);
    m_defaultFormat = Registry::readText(Hive::Machine, key, QStringLiteral("DefaultFormat"),
                                         cSourceConfig::ProgramDefaultAudioFormat());
    // The source configurations take this format as the default of their "Format" key.
    cSourceConfig::SetProgramDefaultAudioFormat(m_defaultFormat);
    return true;
}
