#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

// The stories one user has read, kept in a file of that user under $QUENSOR_HOME/Users/ so that the
// marks outlast the program. The file is a log of "+reference" and "-reference" lines, appended as
// marks change and written afresh (atomically) when it has grown well past what it holds. Only the
// newest MaximumEntries marks are kept: the story list shows every older item as read anyway. A file
// that cannot be read or written leaves the marks in memory; nothing here throws.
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
    void append(const QString &line);
    void compact();

    QString m_file;
    bool m_loaded = false;
    qint64 m_fileLines = 0;
    QHash<qint32, qint64> m_marks;   // reference -> the order in which it was marked
    qint64 m_nextOrder = 0;
};
