#include "common/LocalZoneWatch.h"

#include <QFile>
#include <QtGlobal>

#include <ctime>

#include <sys/stat.h>

LocalZoneWatch::LocalZoneWatch(QString zoneFile, QObject *parent)
    : QObject(parent), m_zoneFile(std::move(zoneFile)), m_value(":" + QFile::encodeName(m_zoneFile))
{
    // A program started by another that watches has its TZ already; it watches as well.
    if (!qEnvironmentVariableIsSet("TZ")) {
        m_stamp = zoneFileStamp();
        qputenv("TZ", m_value);
        tzset();
        m_setHere = true;
    } else if (Watching()) {
        m_stamp = zoneFileStamp();
    } else {
        return;
    }
    connect(&m_timer, &QTimer::timeout, this, &LocalZoneWatch::Check);
    m_timer.start(kCheckIntervalMs);
}

LocalZoneWatch::~LocalZoneWatch()
{
    if (m_setHere && Watching()) {
        qunsetenv("TZ");
        tzset();
    }
}

bool LocalZoneWatch::Watching() const
{
    return qgetenv("TZ") == m_value;
}

LocalZoneWatch::Stamp LocalZoneWatch::zoneFileStamp() const
{
    // Followed as the C library follows it: /etc/localtime is a link to the zone chosen.
    return FileStamp::OfPath(m_zoneFile, true);
}

void LocalZoneWatch::Check()
{
    if (!Watching())
        return;   // someone chose a zone meanwhile
    const Stamp now = zoneFileStamp();
    if (now == m_stamp)
        return;
    m_stamp = now;
    // With TZ unset the C library reads the default zone file again; named once more, it keeps what it read.
    // A conversion meanwhile on another thread reads the same zone.
    qunsetenv("TZ");
    tzset();
    qputenv("TZ", m_value);
    tzset();
}
