#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace platform {
class DbRecordset;
}

// Where the columns a row is made of stand in a recordset (-1: not there), found once for all its rows.
struct StoryListColumns
{
    int reference = -1, category = -1, priority = -1, flags = -1, title = -1, created = -1, lastModified = -1;
    int author = -1, approvedBy = -1, used = -1, hdReferences = -1, hdReference = -1, hasHighlightWords = -1;
    static StoryListColumns of(const platform::DbRecordset &rs);
};

// The values of one display recordset row, as the list's row is made from them: read wherever the
// recordset is (the list's reader thread), turned into the row on the window thread.
struct StoryListRecord
{
    qint32 reference = 0;
    qint16 category = 0;
    qint16 priority = 0;
    qint32 flags = 0;
    bool hasHighlightWords = false;
    QString title;
    QString author;
    QString approvedBy;
    QString used;
    QString hdReferences;   // a story's media numbers, comma-separated
    QString hdReference;    // an audio item's media number
    QDateTime created;      // UTC; invalid for Null
    QDateTime modified;

    static StoryListRecord read(const platform::DbRecordset &rs, const StoryListColumns &columns);
};
