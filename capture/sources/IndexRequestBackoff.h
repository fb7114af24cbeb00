#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

// The names of a story index that were asked of the web downloader and have not become stories: each is
// asked again after a back-off that doubles (the next check, two checks on, four on), and after kTries
// asks it is given up, so that dead links never hold the names listed behind them.
//
// The back-off outlives a restart: the record is a UTF-8 list file, its first line the index passes so
// far and the last pass that found a name asked before filed, then one line per name (tries, the passes
// of its first ask, last ask and last listing, and the name, tab-separated), written whole at each pass.
class IndexRequestBackoff
{
public:
    static constexpr int kTries = 4;
    enum class Turn { Ask, Wait, GiveUp };

    // What to do with a name that the index of check number check lists as new. Notes the name as listed.
    Turn turnOf(const QString &name, qint64 check);
    // The name was asked for at this check.
    void asked(const QString &name, qint64 check);
    // The name is done with (filed, or given up): it is forgotten.
    void forget(const QString &name) { m_names.remove(name); }
    // Forgets the names that the index of check no longer lists (filed meanwhile, or taken off the index).
    void dropUnlisted(qint64 check);
    int tries(const QString &name) const { return m_names.value(name).tries; }

    // Reads the record (a missing or unreadable file is an empty one, at pass 0) and remembers it.
    void Load(const QString &listFile);
    // Writes the record whole, or leaves the one before in place when it cannot; False then. Without a
    // list file there is nothing to write.
    bool Save() const;
    QString listFile() const { return m_listFile; }
    // The index passes so far, and the last one that found a name asked before filed.
    qint64 passes() const { return m_passes; }
    qint64 arrivalPass() const { return m_arrivalPass; }
    // A pass of the index begins.
    void countPass() { ++m_passes; }
    // This pass found a name asked before filed: the downloader brings the index's files.
    void noteArrival() { m_arrivalPass = m_passes; }
    // The check of the name's first ask; 0 for a name never asked.
    qint64 firstAsked(const QString &name) const { return m_names.value(name).firstAsked; }

private:
    struct Asked
    {
        int tries = 0;
        qint64 firstAsked = 0;
        qint64 lastAsked = 0;
        qint64 lastListed = 0;
    };
    QHash<QString, Asked> m_names;
    QString m_listFile;
    qint64 m_passes = 0;
    qint64 m_arrivalPass = 0;
};
