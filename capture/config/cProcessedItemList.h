#pragma once

#include <QSet>
#include <QString>

// The list of items a source has already captured (stories or audio files), kept in memory and mirrored
// in a list file beside the source's configuration file, so that a source that restarts does not capture
// the same file twice. The file holds the list text, each key followed by CR LF, plus one more CR LF that
// every write adds; a loaded file's whole contents stay in front of the keys added later. A last line
// without its line break (typed by hand, or an add cut short by a kill) is still a line of the list,
// unless it ends inside a letter.
//
// A lookup matches a whole key without regard to letter case, never part of a longer key: a new file
// whose key lies inside a listed key (a path that ends another listed path) is still captured.
//
// A lookup also tells the list that the item is still at its source: a scan looks up every item of its
// listing once, so a key looked up again means a new listing began. A trim drops the oldest keys of items
// missing from the last two listings and keeps the others, however old, so an item is never captured
// again while it stays at its source.
class cProcessedItemList
{
public:
    // The list is trimmed, before a key is added, while it is this many characters long or longer.
    static constexpr qsizetype kTrimLimit = 500000;

    // Reads the file when it holds anything and remembers its name (also when it is missing). False, with
    // nothing changed, when the file is there but cannot be read.
    bool Load(const QString &fileName);
    // Adds a key and writes it to the file (write errors are ignored; the list in memory keeps the key).
    // An add appends to the file; only a trim, or a file to mend (torn by a kill, or ANSI), rewrites it.
    // False when the key is listed already or is empty. Line breaks inside a key count as blanks, since
    // a key is one line of the file.
    bool Add(const QString &reference);
    bool Contains(const QString &reference) const;
    // The same lookup, without taking the item for one present at the source.
    bool Lists(const QString &reference) const;
    // Empties the list and deletes its file; the name stays, so the next add writes the file again.
    void Clear();

    QString FileName() const { return m_fileName; }
    QString Text() const { return m_text; }

private:
    static QString normalised(const QString &reference);
    void Trim();
    bool dropKeysOfItemsGone();
    void RebuildIndex();
    void WriteFile();
    void appendToFile(const QString &key);

    QString m_text;
    QString m_fileName;
    // Case-folded keys of the list text, for whole-key lookups.
    QSet<QString> m_keys;
    // After a trim the text may start inside a key; that tail is no key of its own.
    bool m_startsInsideKey = false;
    // Case-folded keys looked up in the listing under way and in the one before.
    mutable QSet<QString> m_listed;
    mutable QSet<QString> m_listedBefore;
    // When the keys of present items alone fill the list, it is trimmed again only once it grew this far.
    qsizetype m_nextTrim = kTrimLimit;
    // What the file holds, so that an add writes only its key: its length in bytes, whether it ends in
    // the extra CR LF a write adds, and whether it must be written whole at the next add.
    qint64 m_fileBytes = 0;
    bool m_fileEndsInExtraBreak = false;
    bool m_rewriteFile = false;
};
