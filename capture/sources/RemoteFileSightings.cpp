/*
 * Keeps one sighting for each path, begun again whenever the size or time differs, and compares
 * check numbers to tell a later listing from a repeated one.
 */
#include "capture/sources/RemoteFileSightings.h"

bool RemoteFileSightings::isSettled(const QString &path, qint64 size, qint64 lastWriteTime, qint64 check)
{
    const auto found = m_sightings.find(path);
    if (found == m_sightings.end() || found->size != size || found->lastWriteTime != lastWriteTime) {
        m_sightings.insert(path, Sighting{size, lastWriteTime, check, check});
        return false;
    }
    found->lastCheck = check;
    // First seen at check 7, an unchanged file is still unsettled when listed again in check 7 and
    // settled at check 8.
    return found->firstCheck < check;
}

void RemoteFileSightings::dropUnseen(qint64 check)
{
    for (auto it = m_sightings.begin(); it != m_sightings.end();) {
        if (it->lastCheck < check)
            it = m_sightings.erase(it);
        else
            ++it;
    }
}
