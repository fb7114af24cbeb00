#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// INI profile functions with the semantics of the Windows profile API:
// - sections and keys match without regard to case; the first match in the file wins;
// - a missing file, section or key reads as the default;
// - lines beginning with ";" or "#" are comments, and lines without "=" are kept but are no keys; a section
//   that stands twice in a file reads as one (new keys go to its first block), and deleting a key removes
//   every line of it, so that no later copy shows through;
// - a read value is trimmed of spaces and tabs, and one pair of enclosing double or single quotes is removed;
// - a write replaces the value of the first matching key and keeps every other line of the file exactly
//   as it was (comments, blank lines, order, unknown keys); a missing key is appended at the end of its
//   section (after the section's last key line); a missing section is appended at the end of the file;
// - files are UTF-8 (a line that is not valid UTF-8 is read as ANSI; a leading byte order mark is kept);
//   lines read keep their own ends, and the lines this code writes take the file's own line end (that of
//   its first line), CR LF in a new file;
// - a write goes through a temporary file in the same folder and an atomic rename, under a lock file
//   beside it, so a crash never leaves half a file and two programs never lose each other's writes; the
//   file's folder is made when missing.
// Writes return false when the file could not be read or written, or when a name or value cannot be
// stored (an empty name, a line break, "]" in a section name, "=" in a key name, a key beginning with
// "[", ";" or "#"); the file is then unchanged. Deleting what is not there succeeds and writes nothing.
// Parsed files are cached by path, size, modification time (in nanoseconds) and inode, so reading many
// keys of one file parses it once.
class IniFile
{
public:
    static QString readText(const QString &file, const QString &section, const QString &key,
                            const QString &defaultValue = {});
    // GetPrivateProfileInt: the leading whole number of the value (sign allowed, held to the int range);
    // the default when the key is missing or its value empty; 0 when the value does not start with a number.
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
    // GetPrivateProfileSection: the lines of the section that are neither blank nor comments, trimmed, in
    // file order (a section that is a list of lines, several of which may begin with the same key).
    static QStringList sectionLines(const QString &file, const QString &section);
    // WritePrivateProfileSection: replaces the section's lines with these, or appends the section. False
    // when a line holds a line break or begins with "[".
    static bool writeSection(const QString &file, const QString &section, const QStringList &lines);
    // Forgets cached copies (for a caller that rewrites a file in place, to the same size, behind
    // the cache's back within one tick of the file system's clock, where its time stamp cannot tell).
    static void clearCache();

    // Gathers the writes to one file made on this thread while it is open, and saves them all by commit()
    // as one change of the file (one temporary file, synced, and one rename), so that a save of many keys
    // writes the file once. Reads of that file meanwhile see the gathered writes; a write that is refused
    // (a bad name) is refused at once. Without commit() nothing is written. One batch per thread: a batch
    // opened inside another one adds nothing (the writes go to the outer one, or straight to another file).
    class Batch
    {
    public:
        explicit Batch(const QString &file);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
        // False when the file could not be read or written; the file is then as it was.
        bool commit();

        struct State;   // the gathered writes (IniFile.cpp)

    private:
        std::unique_ptr<State> m_batch;   // set while this batch is the thread's open one
    };
};

} // namespace platform
