#pragma once

#include <QFile>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <map>

// The stories one user has read, kept in a file of that user under $QUENSOR_HOME/Users/ so that the
// marks outlast the program. The file is a log of "+reference" and "-reference" lines, appended as
// marks change and written afresh (atomically) when it has grown well past what it holds. Only the
// newest MaximumEntries marks are kept: the story list shows every older item as read anyway; an older
// mark still in the file is dropped again when it is read. A file that cannot be read or written leaves
// the marks in memory; nothing here throws.
class UserReadList
{
public:
    static constexpr int MaximumEntries = 10000;

    // The list of the user with that login name; the name is encoded into a bare file name, so no
    // login can reach a file outside the folder.
    explicit UserReadList(const QString &LoginName);

    QString FileName() const { return m_file; }
    bool IsStoryRead(qint32 Reference);
    void MarkStoryRead(qint32 Reference);
    void MarkStoryUnread(qint32 Reference);

private:
    void load();
    void addMark(qint32 reference);
    void removeMark(qint32 reference);
    void append(const QString &line);
    bool openForAppending();
    void compact();

    QString m_file;
    QFile m_appended;   // the file, kept open for the next mark
    bool m_loaded = false;
    qint64 m_fileLines = 0;
    QHash<qint32, qint64> m_marks;   // reference -> the order in which it was marked
    std::map<qint64, qint32> m_byOrder;   // the same marks, oldest first
    qint64 m_nextOrder = 0;
};
