#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QString>

#include "newsmodel/NewsEnums.h"

class StoryListContext;
class cNewsDB;

// How the story list follows its database: the saved and deleted events at once, and items filed by
// other programs on its poll timer, against the newest-item records of the three item types as they
// stood at the last refresh.
class StoryListWatch
{
public:
    explicit StoryListWatch(StoryListContext &context);

    // Follows the database's events; none follows the one bound before.
    void bind(cNewsDB *database);
    void unbind();
    // The newest-item records of the three item types; changed[i] tells whether a highest reference moved.
    void refreshLastItemRecord(bool noteChanges, bool changed[3]);
    // A fill ended: the change marks as they stood before its rows were read are the ones seen.
    void takeChangeMarks(const QString (&marks)[3]);
    void timerUpdateList_Timer();

private:
    void onItemSaved(enNewsItemType type, qint32 Reference);
    void onItemDeleted(enNewsItemType NewsItemType, qint32 Reference);

    StoryListContext &m_context;
    QList<QMetaObject::Connection> m_databaseConnections;
    QDateTime m_lastItemFiled[3];
    qint32 m_lastItemReference[3] = {0, 0, 0};
    // The database's mark of each type's last change at the last refresh: a change shows as another mark.
    QString m_lastItemChange[3];
};
