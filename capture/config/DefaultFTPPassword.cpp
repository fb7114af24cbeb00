/*
 * Asks the registry's machine hive anew on each call and hands the reader the built-in address as
 * the fallback value.
 */
#include "capture/config/DefaultFTPPassword.h"
#include "capture/config/CaptureRegistryKey.h"

#include "platform/registry/Registry.h"

namespace {

const QString kBuiltInFTPPassword = QStringLiteral("newsdesk@quensor.localhost");

} // namespace

QString DefaultFTPPassword()
{
    return platform::Registry::readText(platform::Hive::Machine, kCaptureKey, QStringLiteral("DefaultFTPPassword"),
                                        kBuiltInFTPPassword);
}
