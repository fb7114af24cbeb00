#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The two hives the suite uses: machine-wide keys (HKEY_LOCAL_MACHINE) and the user's (HKEY_CURRENT_USER).
enum class Hive { Machine, User };

// A small key store in place of the system registry. Each hive is an INI file under
// $QUENSOR_HOME/registry/ ("machine.ini", "user.ini"); a key path such as "SOFTWARE\Quensor\News" is a
// name (compared without regard to case), not a file path; empty elements ("A\\B", a trailing "\") do not
// count. Values are text and keep every character (blanks at either end, quotes, line breaks); numbers are
// stored in decimal, lists as one line per item. A missing key, value or file reads as the caller's
// default; nothing here throws. Writes make the hive's folder and return false when the value could not be
// stored; deleting what is not there succeeds.
class Registry
{
public:
    static QString readText(Hive hive, const QString &key, const QString &name, const QString &defaultValue = {});
    static qint64 readNumber(Hive hive, const QString &key, const QString &name, qint64 defaultValue = 0);
    static bool writeText(Hive hive, const QString &key, const QString &name, const QString &value);
    static bool writeNumber(Hive hive, const QString &key, const QString &name, qint64 value);
    // A list of texts (each without line breaks); a missing value reads as the default.
    static QStringList readList(Hive hive, const QString &key, const QString &name,
                                const QStringList &defaultValue = {});
    static bool writeList(Hive hive, const QString &key, const QString &name, const QStringList &value);
    static bool valueExists(Hive hive, const QString &key, const QString &name);
    // A key exists from the first write of a value into it or into a sub-key until it is deleted. The
    // empty path names the hive itself, which always exists.
    static bool keyExists(Hive hive, const QString &key);
    static bool deleteValue(Hive hive, const QString &key, const QString &name);
    // Removes the key with all its values and sub-keys (never the whole hive: an empty path is refused).
    static bool deleteKey(Hive hive, const QString &key);
    // Direct sub-keys of a key (their last path element), in the order they were first written.
    static QStringList subKeys(Hive hive, const QString &key);
    static QStringList valueNames(Hive hive, const QString &key);
    // The file behind a hive ($QUENSOR_HOME/registry/machine.ini or user.ini).
    static QString hiveFile(Hive hive);
};

} // namespace platform
