#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

// One profile file held as its lines, for the INI functions and the registry hives built on them.
// Every line keeps its own bytes and line end, so a file written back differs only in the lines an edit
// touched. Names are given already trimmed and checked by the callers (IniFile, Registry).
class IniDocument
{
public:
    enum class Load { Read, Missing, Failed };

    // Reads a file through the cache of parsed files (keyed by absolute path, size, modification time
    // and inode). A missing file gives an empty document; Failed means the file is there but unreadable.
    static Load load(const QString &file, IniDocument &document);
    // Runs one change on the current file under a lock file ("<file>.lock"), so programs writing the same
    // file at once never lose each other's changes, and saves it through a temporary file and an atomic
    // rename. Nothing is written when the change leaves the file as it was. False when the file could not
    // be read or written.
    static bool edit(const QString &file, const std::function<void(IniDocument &)> &change);
    static void clearCache();
    // How many files this process has saved through edit (or caches it dropped): a value read from a
    // file may be kept while this stays the same, for as long as another program's change may wait.
    static quint64 savedCount();

    // Name rules shared by the INI functions and the registry: blanks are spaces and tabs; a section name
    // holds no "]" and a key name no "=" and starts with none of "[", ";" and "#"; no name or value holds a
    // line break (it would split the line and could smuggle in another key).
    static QString trimBlanks(const QString &text);
    static QString fold(const QString &name);
    static bool isSectionName(const QString &name);
    static bool isKeyName(const QString &name);
    static bool hasLineBreak(const QString &text);

    static IniDocument parse(const QByteArray &bytes);
    QByteArray bytes() const;
    bool isEmpty() const { return m_lines.isEmpty() && !m_bom; }

    // The value as it stands after "=": trimmed of blanks, quotes kept. Empty when the key is missing.
    std::optional<QString> storedValue(const QString &section, const QString &key) const;
    bool hasSection(const QString &section) const;
    // Names in file order; a name written twice (in any letter case) is listed once, as first written.
    QStringList sectionNames() const;
    QStringList keyNames(const QString &section) const;
    // Every line of the section that is neither blank nor a comment, trimmed.
    QStringList sectionLines(const QString &section) const;

    void setValue(const QString &section, const QString &key, const QString &value);
    // Removes every line of the key in the section, so that no later copy shows through.
    void removeKey(const QString &section, const QString &key);
    // Removes the section's header and its lines, for every block of that name.
    void removeSection(const QString &section);
    // Replaces the lines of the section (blank lines before the next section stay); the section is
    // appended when missing.
    void replaceSection(const QString &section, const QStringList &lines);

    // One line as parsed; public only so that its type information can be declared below.
    enum class Kind { Blank, Comment, Section, Key, Other };
    struct Line
    {
        QByteArray text;    // without its line end
        QByteArray end;     // "\r\n", "\n", or empty on a last line without one
        Kind kind = Kind::Other;
        bool utf8 = true;   // false: the line's bytes are not UTF-8 and were read as ANSI
        // The section or key name (trimmed) and the value are decoded from the bytes when asked for: a
        // large file is read without a text of its own for every name and value.
        int nameStart = 0;  // byte offsets of the trimmed name
        int nameEnd = 0;
        int equals = -1;    // byte offset of "=" in a key line
        int valueStart = -1;// byte offset of the value's first character
    };

private:
    struct SectionIndex
    {
        QList<int> headers;            // line numbers of every block's header
        QList<int> keyLines;           // every key line of every block, in file order
        // The hash of a folded key name -> its first line; a name whose hash another name took first is
        // found among keyLines instead.
        QHash<quint64, int> firstKey;
    };

    static Line parseLine(const QByteArray &text, const QByteArray &end);
    static QString decode(const Line &line, QByteArrayView bytes);
    static QString nameOf(const Line &line);
    static QString foldedNameOf(const Line &line);
    static quint64 foldedHashOf(const Line &line);
    // Whether the line's name, folded, is folded; without a text for an ASCII name.
    static bool nameIs(const Line &line, QStringView folded);
    // The first line of the key in the section, or -1.
    int firstKeyLine(const SectionIndex &index, const QString &foldedKey) const;
    // The value as it stands after "=", trimmed of blanks, quotes kept.
    static QString valueOf(const Line &line);
    // The index is built when a lookup needs it, so a change of many lines followed by a save (a
    // section written anew) never builds it: it is built once per load of the file.
    void dropIndex() { m_indexStale = true; }
    void ensureIndex() const;
    // Moves every line number from line on by delta in the index (after a line is put in or taken out).
    void shiftIndex(int line, int delta);
    QByteArray lineEnd() const;
    void ensureEndAt(int line);
    // Drops the lines marked true, in one pass.
    void removeLines(const QList<bool> &drop);
    int blockEnd(int header) const;
    const SectionIndex *find(const QString &section) const;
    Line makeLine(const QString &text) const;

    bool m_bom = false;
    quint64 m_revision = 0;   // counts the edits that changed a line (a section written anew always counts)
    QList<Line> m_lines;
    mutable bool m_indexStale = true;
    mutable QHash<QString, SectionIndex> m_sections;
    mutable QStringList m_sectionOrder;   // folded names, in order of first appearance
};

} // namespace platform

// A line is its handles alone: a list of them grows by moving its memory, not line by line.
Q_DECLARE_TYPEINFO(platform::IniDocument::Line, Q_RELOCATABLE_TYPE);
