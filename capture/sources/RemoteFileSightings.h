#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

// The size and last-write time at which each remote file was listed, check by check, so that a file still
// being uploaded is not fetched: as with a local folder, a file is taken only once two listings a check
// apart show it with the same size and time.
class RemoteFileSightings
{
public:
    // Notes the file as listed at check number check. True when an earlier check listed it with the same
    // size and time; a listing repeated within one check proves nothing.
    bool isSettled(const QString &path, qint64 size, qint64 lastWriteTime, qint64 check);
    // Forgets the files that the listing of check no longer showed, so the notes never outgrow the folder.
    void dropUnseen(qint64 check);

private:
    struct Sighting
    {
        qint64 size = 0;
        qint64 lastWriteTime = 0;
        qint64 firstCheck = 0;   // the first check that saw this size and time
        qint64 lastCheck = 0;
    };
    QHash<QString, Sighting> m_sightings;
};
