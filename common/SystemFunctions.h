#pragma once

#include <QString>

// What the operating system reports of itself. PlatformId 2 is the family that the debug log's memory
// figures need; this system always reports it.
struct OsVersionInfo
{
    qint32 MajorVersion = 0;
    qint32 MinorVersion = 0;
    qint32 BuildNumber = 0;
    qint32 PlatformId = 2;
    QString CsdVersion;
};

// The general functions component's system object.
class SystemFunctions
{
public:
    static QString MachineName();
    // The logged-on user's login name; server and flags are "" and 0 at every call.
    static QString CurrentUserName(const QString &server = {}, int flags = 0);
    static OsVersionInfo OsVersion();
};
