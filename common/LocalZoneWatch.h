#pragma once

#include "common/FileStamp.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <sys/types.h>

// While TZ is unset, the C library looks at the zone file on disk at every local time conversion (a
// stat at least, two for a local time made from its fields), which a busy capture pays many times a
// story. The watch names the machine's default zone in TZ once, so that a conversion no longer asks the
// disk, and checks the zone file's stamp itself once a second: a change of the machine's zone is taken up
// within a second, where it was at the next conversion. A TZ set by anyone else is left as it stands.
//
// TZ is only changed through Qt's environment functions, whose lock Qt's own conversions take too.
class LocalZoneWatch : public QObject
{
public:
    // zoneFile: the zone the system uses when TZ is unset.
    explicit LocalZoneWatch(QString zoneFile = QStringLiteral("/etc/localtime"), QObject *parent = nullptr);
    // TZ unset again when this watch set it.
    ~LocalZoneWatch() override;
    LocalZoneWatch(const LocalZoneWatch &) = delete;
    LocalZoneWatch &operator=(const LocalZoneWatch &) = delete;

    // True while TZ names the zone file this watch looks after.
    bool Watching() const;
    // Takes up a change of the zone file now; the watch does so once a second by itself.
    void Check();

    static constexpr int kCheckIntervalMs = 1000;

private:
    using Stamp = FileStamp;
    Stamp zoneFileStamp() const;

    QString m_zoneFile;
    QByteArray m_value;       // TZ while this watch looks after the zone: ":" and the zone file
    bool m_setHere = false;
    Stamp m_stamp;
    QTimer m_timer;
};
