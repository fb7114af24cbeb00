#pragma once

#include "newsmodel/NewsEnums.h"

#include <QString>

#include <set>

namespace platform {
class DbConnection;
}

// The mark of the last change per item type that the story lists of every program compare to notice a
// change: a new value at every filing, edit or removal, written in the item's own unit, compared for
// change and never for order, so that no program's clock (or anything it wrote) can hold it still. Like
// the last-filed time it is passed over while another unit holds its row, and written a moment later
// (writeWaiting). Kept in the Settings table ("Stories.LastChangeMark", "Audio.LastChangeMark",
// "Bulletins.LastChangeMark"); handed the connection at each call.
class ItemChangeMarks
{
public:
    enum class Result { Written, Held, Failed };

    // A new mark for the type; Held when another unit holds its row (it is then kept for writeWaiting).
    Result mark(platform::DbConnection &connection, enNewsItemType type);
    // The marks held before; false when some are still held (or a statement failed: they are let go then).
    bool writeWaiting(platform::DbConnection &connection);
    bool waiting() const { return !m_waiting.empty(); }
    void clear() { m_waiting.clear(); }

    // The type's mark as stored; empty when none was written yet (or it could not be read).
    static QString read(platform::DbConnection &connection, enNewsItemType type);

private:
    Result write(platform::DbConnection &connection, const QString &name);

    std::set<qint32> m_waiting;
};
