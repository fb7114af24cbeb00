#pragma once

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <map>

#include "newsdb/ItemChangeMarks.h"
#include "newsmodel/NewsEnums.h"

class NewsDBContext;

// When an item of each type was last filed ("Stories.LastItemFiledXML" and its kin) and the mark of each
// type's last change: what the story lists of other programs watch for news. No save waits for another
// program over these rows: a value whose row another unit holds waits here and is written by the next
// filing or within about a second.
class LastItemsFiled
{
public:
    explicit LastItemsFiled(NewsDBContext &context);

    // SetLastItemFiled with its result: false when the value could not be written.
    bool Store(enNewsItemType NewsItemType, const QDateTime &ItemDate);
    // Records that an item of the type was filed in its "last item filed" setting, only when that is
    // later than what the setting holds, and gives the type a new change mark, both without waiting for
    // another program. The time is the server's where the engine has one shared by every program, else
    // ItemDate (local time). Inside the caller's transaction the rows, once taken, are held to the commit.
    // False only when a statement failed.
    bool Note(enNewsItemType NewsItemType, const QDateTime &ItemDate);
    // Gives the type a new change mark alone (a removal, which files nothing), not waiting for another
    // program either; false only when a statement failed.
    bool MarkChanged(enNewsItemType NewsItemType);
    // The change marks, for a unit that marks its item itself (a deletion's rows); RetryHeld after it,
    // so that a mark another unit held back is written a moment later.
    ItemChangeMarks &ChangeMarks() { return m_changeMarks; }
    void RetryHeld()
    {
        if (m_changeMarks.waiting())
            m_retry.start();
    }
    // Forgets what Note knows of the type's setting (its unit rolled back).
    void Forget(enNewsItemType NewsItemType) { m_known.erase(NewsItemType); }
    // The database closes: a last try at what waits, then nothing is known any more.
    void Close();

private:
    // Writes the times still waiting; starts the retry again for those still held by another unit.
    void writeWaiting();

    NewsDBContext &m_context;
    // The "last item filed" times (UTC text, by item type) that met their row held by another unit.
    std::map<qint32, QString> m_waiting;
    // The latest of those times that this object knows the setting holds (written, or found there): a
    // filing within the same second touches the row no more. Forgotten when this object sets the time
    // itself or a unit that wrote it rolls back.
    std::map<qint32, QString> m_known;
    ItemChangeMarks m_changeMarks;
    QTimer m_retry;
};
