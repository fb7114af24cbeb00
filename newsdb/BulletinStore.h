#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

class NewsDBContext;
class cNewsBulletin;

// The news database's bulletins: one loaded with its stories and audio, saved with its ordered items in
// one transaction, deleted with them, and found by its title (cNewsDB tells their contracts).
class BulletinStore
{
public:
    explicit BulletinStore(NewsDBContext &context);

    // cNewsDB::GetBulletin, SaveBulletin, DeleteBulletin, BulletinTitleExists and
    // BulletinTitleExistsInCategory.
    std::shared_ptr<cNewsBulletin> GetBulletin(qint32 Reference);
    bool SaveBulletin(cNewsBulletin *Bulletin);
    bool DeleteBulletin(qint32 Reference);
    bool BulletinTitleExists(const QString &Title, qint32 &ReturnedBulletinReference);
    bool BulletinTitleExistsInCategory(const QString &Title, float Category, qint32 &ReturnedBulletinReference);

private:
    NewsDBContext &m_context;
};
