#include "platform/sql/DbStatementCache.h"

#include <QSqlQuery>

namespace platform {

DbStatementCache::DbStatementCache() = default;
DbStatementCache::~DbStatementCache() = default;

std::unique_ptr<QSqlQuery> DbStatementCache::take(const QString &sql)
{
    const auto it = m_idle.find(sql);
    if (it == m_idle.end())
        return nullptr;
    std::unique_ptr<QSqlQuery> query = std::move(it->second);
    m_idle.erase(it);
    return query;
}

void DbStatementCache::giveBack(const QString &sql, std::unique_ptr<QSqlQuery> query)
{
    if (!query)
        return;
    query->finish();
    if (m_idle.count(sql) > 0)
        return;
    if (m_idle.size() >= maxStatements)
        m_idle.clear();
    m_idle.emplace(sql, std::move(query));
}

void DbStatementCache::clear()
{
    m_idle.clear();
}

} // namespace platform
