#pragma once

#include <QString>
#include <QtGlobal>

// One entry of an FTP folder listing: the fields of a folder-entry record that the FTP client's callers
// read. A record of zeros (the default) stands for "no entry".
struct FtpFindData
{
    static constexpr quint32 kAttributeDirectory = 16;
    static constexpr quint32 kAttributeNormal = 128;

    quint32 dwFileAttributes = 0;  // kAttributeDirectory for a folder, kAttributeNormal for a file
    qint64 ftLastWriteTime = 0;    // 100 ns since 1 January 1601 UTC; 0 when the server gave no time
    qint64 nFileSize = 0;          // bytes; 0 for a folder or when the server gave no size
    QString cFileName;

    bool isDirectory() const { return (dwFileAttributes & kAttributeDirectory) != 0; }
    // The two signed 32-bit halves of the last-write time, as the processed keys write them.
    qint32 lastWriteHigh() const { return static_cast<qint32>(static_cast<quint64>(ftLastWriteTime) >> 32); }
    qint32 lastWriteLow() const { return static_cast<qint32>(static_cast<quint64>(ftLastWriteTime) & 0xFFFFFFFFu); }
};
