#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QtGlobal>

// The items of one source that failed to become a story the same way at three checks running (an empty,
// short or broken file): each is set aside with its reason, so that it never costs a check again. A local
// file is moved into the source's set-aside folder; a remote one stays where it is and is only recorded.
// The record is a UTF-8 list file, one line per item: the time, a tab, its key, a tab and the reason.
//
// Failures are counted per key (the item's processed key, so a file that is written again gets a fresh
// count); a failure with another reason, or a check that skips a failure, starts the count again. A
// database that refuses a good story is no failure of the item: its caller never counts it here.
class SetAsideList
{
public:
    static constexpr int kChecksToSetAside = 3;

    // Reads the record (a missing file is an empty record) and remembers where it and the folder are.
    void Load(const QString &listFile, const QString &folder);
    bool Contains(const QString &key) const { return m_keys.contains(key); }

    // One more failure of key at check number check (a failure counted again in the same check counts
    // once). True when this failure is the third one running with the same reason: the caller sets the
    // item aside now.
    bool countFailure(const QString &key, const QString &reason, qint64 check);
    // The item became a story, or is gone: its count goes.
    void forget(const QString &key) { m_failures.remove(key); }

    // Records key with its reason and, for a local file, moves it into the set-aside folder under its own
    // name (a number added when the name is taken there). False when the file could not be moved; the
    // key is recorded all the same, so the item costs no further check.
    bool setAside(const QString &key, const QString &reason, const QString &localFile = QString());

    QString listFile() const { return m_listFile; }
    QString folder() const { return m_folder; }

private:
    struct Failure
    {
        QString reason;
        qint64 lastCheck = 0;
        int count = 0;
    };
    QString m_listFile;
    QString m_folder;
    QSet<QString> m_keys;
    QHash<QString, Failure> m_failures;
};
