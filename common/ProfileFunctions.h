/*
 * Declares static readers for INI text and for registry numbers and text, each handing the
 * caller's default value down with the request.
 */
#pragma once

#include <QString>

#include "platform/registry/Registry.h"

// The general functions component's profile object: INI files and the registry.
class ProfileFunctions
{
public:
    static QString ReadIniText(const QString &section, const QString &key, const QString &defaultValue,
                               const QString &file);
    // A caller that gives no defaultValue hands 0 down to the registry reader.
    static qint64 ReadRegistryNumber(platform::Hive root, const QString &key, const QString &name,
                                     qint64 defaultValue = 0);
    static QString ReadRegistryText(platform::Hive root, const QString &key, const QString &name,
                                    const QString &defaultValue = {});
};
