#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class NewsDBContext;

// Following the changes that the playout system reports (cNewsDB::Callback): a media item saved is
// announced; one moved to another id or deleted updates the stories that link it and the Audio rows in
// one transaction, then the stories are announced.
class MediaChanges
{
public:
    explicit MediaChanges(NewsDBContext &context);

    void Follow(qint32 EventReference, const QString &HDReference1, const QString &HDReference2);

private:
    // The change of a moved or deleted media item in one transaction, giving the stories that link it.
    bool applyMediaChange(qint32 EventReference, const QString &oldId, const QString &newId, QList<qint32> &stories);

    NewsDBContext &m_context;
};
