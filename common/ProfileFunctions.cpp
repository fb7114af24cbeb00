/*
 * Forwards each read to the platform's INI file and registry readers and keeps no state of its
 * own.
 */
#include "common/ProfileFunctions.h"

#include "platform/ini/IniFile.h"

QString ProfileFunctions::ReadIniText(const QString &section, const QString &key, const QString &defaultValue,
                                      const QString &file)
{
    // The argument order changes here: readText wants the file first, while callers of this method
    // pass it last.
    return platform::IniFile::readText(file, section, key, defaultValue);
}

qint64 ProfileFunctions::ReadRegistryNumber(platform::Hive root, const QString &key, const QString &name,
                                            qint64 defaultValue)
{
    return platform::Registry::readNumber(root, key, name, defaultValue);
}

QString ProfileFunctions::ReadRegistryText(platform::Hive root, const QString &key, const QString &name,
                                           const QString &defaultValue)
{
    return platform::Registry::readText(root, key, name, defaultValue);
}
