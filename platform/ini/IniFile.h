#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// INI profile functions with the semantics of the Windows profile API:
// - sections and keys match without regard to case; the first match in the file wins;
// - a missing file, section or key reads as the default;
// - a read value is trimmed of spaces and tabs, and one pair of enclosing double or single quotes is removed;
// - a write replaces the value of the first matching key and keeps every other line of the file exactly
//   as it was (comments, blank lines, order, unknown keys); a missing key is appended at the end of its
//   section (after the section's last key line); a missing section is appended at the end of the file;
// - files are read and written as UTF-8 with CR LF line ends for the lines this code writes (lines read
//   keep their own ends).
// Writes return false when the file could not be written. Parsed files are cached by path, size and
// modification time, so reading many keys of one file is cheap.
class IniFile
{
public:
    static QString readText(const QString &file, const QString &section, const QString &key,
                            const QString &defaultValue = {});
    // GetPrivateProfileInt: the leading whole number of the value (sign allowed); the default when the
    // key is missing; 0 when the value does not start with a number.
    static int readInt(const QString &file, const QString &section, const QString &key, int defaultValue = 0);
    static bool writeText(const QString &file, const QString &section, const QString &key, const QString &value);
    static bool writeInt(const QString &file, const QString &section, const QString &key, int value);
    // The "write or delete" form: a value equal to its default removes the key instead.
    static bool writeTextOrDelete(const QString &file, const QString &section, const QString &key,
                                  const QString &value, const QString &defaultValue);
    static bool writeIntOrDelete(const QString &file, const QString &section, const QString &key, int value,
                                 int defaultValue);
    static bool deleteKey(const QString &file, const QString &section, const QString &key);
    static bool deleteSection(const QString &file, const QString &section);
    static bool sectionExists(const QString &file, const QString &section);
    static bool keyExists(const QString &file, const QString &section, const QString &key);
    static QStringList sectionNames(const QString &file);
    static QStringList keyNames(const QString &file, const QString &section);
    // Forgets cached copies (for a test that edits a file behind the cache's back within one second).
    static void clearCache();
};

} // namespace platform
