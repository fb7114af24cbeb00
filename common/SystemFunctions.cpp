/*
 * Answers what the host is called, who runs the process and which kernel is beneath it, through
 * static functions that need no earlier call.
 */
#include "common/SystemFunctions.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

QString SystemFunctions::MachineName()
{
    return QSysInfo::machineHostName();
}

// The effective user id decides; USER is read only when the user database yields no name.
QString SystemFunctions::CurrentUserName(const QString &server, int flags)
{
    Q_UNUSED(server)
    Q_UNUSED(flags)
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

OsVersionInfo SystemFunctions::OsVersion()
{
    // Worked out at the first call and kept for later ones.
    static const OsVersionInfo info = [] {
        OsVersionInfo version;
        // "6.1.0-18-amd64": major, minor and the patch level as the build number.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?")).match(QSysInfo::kernelVersion());
        if (match.hasMatch()) {
            version.MajorVersion = match.captured(1).toInt();
            version.MinorVersion = match.captured(2).toInt();
            // Without a patch level the capture is empty, which toInt turns into 0.
            version.BuildNumber = match.captured(3).toInt();
        }
        version.CsdVersion = QSysInfo::prettyProductName();
        return version;
    }();
    return info;
}
